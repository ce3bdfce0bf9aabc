// The list page filled with a full automatic run of 9999 regions, and painted once.
#include <QApplication>
#include <QTableView>
#include <benchmark/benchmark.h>

#include "app/ostrana_app.h"
#include "panels/result/result_dlg.h"

namespace {

// Set by main() before the benchmarks run and pointing at its local, so it is valid only while
// main() is running.
COstranaApp* g_app = nullptr;

// Writes the results straight into the state, with no image or recognition. Row 300, for example,
// gets 400 pixels and mean grey 300 % 256 = 44, so values differ between rows while the grey stays
// within 0 to 255.
void FillAuto(COstranaApp& app, int count)
{
    app.m_mode = MODE_AUTO;
    for (int i = 0; i < count; ++i) {
        app.m_auto.pixelCount[static_cast<std::size_t>(i)] = 100 + i;
        app.m_auto.meanGray[static_cast<std::size_t>(i)] = i % 256;
    }
    app.m_auto.count = count;
}

void BM_FillAutoRows(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    FillAuto(*g_app, count);
    // The results are made once, outside the timing; each pass clears the list first, so it
    // refills from the same start.
    for (auto _ : state) {
        g_app->m_pTabList->ClearList();
        g_app->m_pTabList->SetupColumns();
        g_app->m_pTabList->FillAutoRows();
        g_app->m_pTabList->RedrawPage();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FillAutoRows)->Arg(1000)->Arg(9999)->Unit(benchmark::kMillisecond);

void BM_FillAndPaint(benchmark::State& state)
{
    FillAuto(*g_app, 9999);
    auto* panel = dynamic_cast<ResultDlg*>(g_app->m_pResultDlg);
    QTableView* list = panel->ListPage().List();
    for (auto _ : state) {
        g_app->m_pTabList->ClearList();
        g_app->m_pTabList->SetupColumns();
        g_app->m_pTabList->FillAutoRows();
        // grab() renders the table into a pixmap at once, so painting is timed without waiting for
        // a repaint event.
        benchmark::DoNotOptimize(list->grab());
    }
}
BENCHMARK(BM_FillAndPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    COstranaApp app;
    if (!app.InitInstance())
        return 1;
    g_app = &app;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
