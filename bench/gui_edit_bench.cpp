// One edit of one region on a 4096 x 4096 image holding 8000 regions, and its undo (each timed
// pass does both): in the core
// alone (the workflow with a plain display) and as the window program shows it (the real list,
// histogram and information pages and the image view, through the workflow's funnel). The
// counters give the memory the edit's step holds.
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

#include "app/ostrana_app.h"
#include "core/workflow/workflow.h"

namespace {

constexpr int kSide = 4096;
constexpr int kColumns = 80; // 80 x 100 = 8000 regions of 40 x 30 pixels in cells of 51 x 40
constexpr int kRows = 100;
constexpr int kCellW = 51;
constexpr int kCellH = 40;
constexpr int kRegionW = 40;
constexpr int kRegionH = 30;

COstranaApp* g_app = nullptr;

struct Regions {
    std::vector<int> labels;
    std::vector<int> pixels;
    std::vector<Point> first;
    std::vector<int> mean;
};

const Regions& Grid()
{
    static const Regions grid = [] {
        Regions r;
        r.labels.assign(static_cast<std::size_t>(kSide) * kSide, -1);
        for (int row = 0; row < kRows; ++row)
            for (int col = 0; col < kColumns; ++col) {
                const int k = row * kColumns + col;
                for (int y = row * kCellH; y < row * kCellH + kRegionH; ++y)
                    for (int x = col * kCellW; x < col * kCellW + kRegionW; ++x)
                        r.labels[static_cast<std::size_t>(y) * kSide + x] = k;
                r.pixels.push_back(kRegionW * kRegionH);
                r.first.push_back({col * kCellW, row * kCellH});
                r.mean.push_back(100);
            }
        return r;
    }();
    return grid;
}

// A display of its own for the core alone.
struct Buffer : ImageDisplay {
    std::unique_ptr<std::uint32_t[]> bits;
    void AdoptImage(DecodedImage& image) override { bits = std::move(image.bitmap); }
    PixelSurface Surface() override { return {bits.get(), kSide, kSide, kSide}; }
    bool ShownColor(int, int, COLORREF&) override { return false; }
    void Invalidate() override {}
};

DecodedImage GreyImage()
{
    DecodedImage image;
    image.width = image.height = kSide;
    const std::size_t n = static_cast<std::size_t>(kSide) * kSide;
    image.bitmap.reset(new std::uint32_t[n]);
    image.red.reset(new std::uint8_t[n]);
    image.green.reset(new std::uint8_t[n]);
    image.blue.reset(new std::uint8_t[n]);
    for (std::size_t i = 0; i < n; ++i) {
        image.red[i] = image.green[i] = image.blue[i] = static_cast<std::uint8_t>(i * 7);
        image.bitmap[i] = 0xFF000000u | 0x010101u * image.red[i];
    }
    return image;
}

bool Install(AnalysisState& state, Workflow& flow)
{
    const Regions& g = Grid();
    state.m_mode = MODE_AUTO;
    return flow.InstallAutoRegions(g.labels.data(), static_cast<int>(g.pixels.size()), g.pixels.data(),
                                   g.first.data(), g.mean.data());
}

enum class Edit { Delete, Split, Outline };

edit::EditOutcome EditOne(Workflow& flow, Edit edit, int k)
{
    const int x0 = (k % kColumns) * kCellW;
    const int y0 = (k / kColumns) * kCellH;
    switch (edit) {
    case Edit::Delete:
        return flow.DeleteRegions({k});
    case Edit::Split: // down through the region
        return flow.SplitAlong({x0 + 20, y0 - 1}, {x0 + 24, y0 + kRegionH});
    case Edit::Outline: // the gap beside the region, and a part of it (taken by no one)
        return flow.AddOutline({{x0 + 30, y0 + 2}, {x0 + 50, y0 + 2}, {x0 + 50, y0 + 36}, {x0 + 30, y0 + 36}});
    }
    return edit::EditOutcome::NothingToDo;
}

void RunEdits(benchmark::State& st, Workflow& flow, Edit edit, bool paint)
{
    // The memory of one such step: the history holds it alone.
    flow.StepHistory().Clear();
    if (EditOne(flow, edit, 4321) != edit::EditOutcome::Done) {
        st.SkipWithError("the edit did nothing");
        return;
    }
    const double stepBytes = static_cast<double>(flow.StepHistory().Bytes());
    flow.Undo();
    int k = 0;
    for (auto _ : st) {
        // A different region each time; the edit is shown, then undone (and shown again).
        k = (k + 37) % (kColumns * kRows);
        if (EditOne(flow, edit, k) != edit::EditOutcome::Done) {
            st.SkipWithError("the edit did nothing");
            return;
        }
        if (paint)
            QApplication::processEvents(); // the pages and the view repaint
        if (!flow.Undo()) {
            st.SkipWithError("nothing to undo");
            return;
        }
        if (paint)
            QApplication::processEvents();
    }
    st.counters["step_bytes"] = stepBytes;
    st.counters["image_bytes"] = static_cast<double>(kSide) * kSide * 4;
}

void BM_CoreEditAndUndo(benchmark::State& st)
{
    AnalysisState state;
    Workflow flow(state);
    Buffer display;
    flow.SetDisplay(&display);
    flow.ReplaceImage(GreyImage(), "grid");
    if (!Install(state, flow)) {
        st.SkipWithError("no regions");
        return;
    }
    // The first edit makes the extents of every region (one sweep of the map) once.
    flow.DeleteRegions({0});
    flow.Undo();
    RunEdits(st, flow, static_cast<Edit>(st.range(0)), false);
}
BENCHMARK(BM_CoreEditAndUndo)->Arg(0)->Arg(1)->Arg(2)->ArgName("delete_split_outline")->Unit(benchmark::kMillisecond);

void BM_ShownEditAndUndo(benchmark::State& st)
{
    static bool opened = false;
    static QTemporaryDir dir;
    if (!opened) {
        QImage image(kSide, kSide, QImage::Format_RGB888);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                image.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 3) & 0xFF, 90));
        const QString path = dir.filePath(QStringLiteral("grid.bmp"));
        if (!image.save(path, "BMP") || !g_app->OpenImageFile(path)) {
            st.SkipWithError("the image did not open");
            return;
        }
        QApplication::processEvents();
        opened = true;
    }
    if (!Install(*g_app, g_app->Flow())) {
        st.SkipWithError("no regions");
        return;
    }
    Workflow& flow = g_app->Flow();
    flow.DeleteRegions({0});
    flow.Undo();
    QApplication::processEvents();
    RunEdits(st, flow, static_cast<Edit>(st.range(0)), true);
}
BENCHMARK(BM_ShownEditAndUndo)->Arg(0)->Arg(1)->Arg(2)->ArgName("delete_split_outline")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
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
