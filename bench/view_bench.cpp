// The image view's whole-image work: a full repaint of the frame (image, highlight of a region
// covering half the image, numbers off) and the restoring of the unpainted image, against a
// literal highlight that sets one pixel at a time through the painter.
#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "core/state/buffers.h"
#include "app/ostrana_app.h"
#include "platform/device_context.h"
#include "view/ostrana_view.h"

namespace {

COstranaApp* g_app = nullptr;

// Installs a synthetic image of size n x n in the image view; the left half of every row is
// region 0 of Mode 1.
COstranaView* ShowImage(int n)
{
    COstranaApp& app = *g_app;
    COstranaView* view = app.FindImageView();
    if (!view) {
        app.NewImageWindow();
        view = app.FindImageView();
    }
    const std::size_t pixels = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    DecodedImage image;
    image.width = n;
    image.height = n;
    image.bitmap = buffers::Allocate<std::uint32_t>(pixels);
    image.red = buffers::Allocate<std::uint8_t>(pixels);
    image.green = buffers::Allocate<std::uint8_t>(pixels);
    image.blue = buffers::Allocate<std::uint8_t>(pixels);
    image.manualLabels = buffers::Allocate<int>(pixels);
    image.autoLabels = buffers::Allocate<int>(pixels);
    for (int y = 0; y < n; ++y) {
        std::uint32_t* line = image.bitmap.get() + static_cast<std::size_t>(y) * n;
        for (int x = 0; x < n; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * n + x;
            image.red[i] = (x * 7) & 0xFF;
            image.green[i] = (y * 3) & 0xFF;
            image.blue[i] = (x + y) & 0xFF;
            image.manualLabels[i] = x < n / 2 ? 0 : -1;
            image.autoLabels[i] = -1;
            line[x] = qRgb(image.red[i], image.green[i], image.blue[i]);
        }
    }
    app.Flow().ReplaceImage(std::move(image), "bench.bmp");
    app.m_mode = MODE_MANUAL;
    app.m_manual.count = 1;
    app.m_manual.selected = 0;
    return view;
}

// The whole frame composed again, as a repaint after Invalidate does.
void BM_RepaintFrame(benchmark::State& state)
{
    COstranaView* view = ShowImage(static_cast<int>(state.range(0)));
    g_app->m_manual.selected = state.range(1) ? 0 : -1;
    for (auto _ : state) {
        view->Invalidate();
        benchmark::DoNotOptimize(view->PresentedFrame().constBits());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
    state.SetLabel(state.range(1) ? "highlight" : "no highlight");
}
BENCHMARK(BM_RepaintFrame)->Args({1024, 1})->Args({4096, 0})->Args({4096, 1})->Unit(benchmark::kMillisecond);

// Invalidate plus the paint of a window-sized part of the view, through its paint event.
void BM_RepaintWindow(benchmark::State& state)
{
    COstranaView* view = ShowImage(static_cast<int>(state.range(0)));
    QImage screen(900, 650, QImage::Format_RGB32);
    for (auto _ : state) {
        view->Invalidate();
        view->render(&screen, QPoint(), QRegion(screen.rect()));
        benchmark::DoNotOptimize(screen.constBits());
    }
}
BENCHMARK(BM_RepaintWindow)->Arg(4096)->Unit(benchmark::kMillisecond);

// The same at a zoom: Invalidate plus the paint of what the window shows (at 1:1 the window is
// the image's size and a 900 x 650 part of it is painted; zoomed it is no larger than the
// workspace). Only the exposed part is scaled; the frame at 1:1 waits until it is read.
void BM_RepaintZoomed(benchmark::State& state)
{
    COstranaView* view = ShowImage(static_cast<int>(state.range(0)));
    const double zoom = state.range(1) > 0 ? static_cast<double>(state.range(1)) : -1.0 / state.range(1);
    view->SetZoom(zoom);
    QImage screen(900, 650, QImage::Format_RGB32);
    const QRegion exposed = QRegion(screen.rect()).intersected(QRegion(view->rect()));
    for (auto _ : state) {
        view->Invalidate();
        view->render(&screen, QPoint(), exposed);
        benchmark::DoNotOptimize(screen.constBits());
    }
    state.SetLabel(QStringLiteral("zoom %1, %2 x %3 painted")
                       .arg(zoom)
                       .arg(exposed.boundingRect().width())
                       .arg(exposed.boundingRect().height())
                       .toStdString());
    view->SetZoom(1.0);
}
BENCHMARK(BM_RepaintZoomed)
    ->Args({4096, -4})
    ->Args({4096, 1})
    ->Args({4096, 4})
    ->Args({4096, -16})
    ->Unit(benchmark::kMillisecond);

void BM_RepaintOriginal(benchmark::State& state)
{
    COstranaView* view = ShowImage(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        g_app->Flow().RestoreImagePixels();
        benchmark::DoNotOptimize(view->OffscreenImage().constBits());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_RepaintOriginal)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// The literal highlight: one SetPixel per highlighted pixel through a painter, as a device
// context without an image behind it would do.
void BM_HighlightLiteral(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    ShowImage(n);
    const int* labels = g_app->m_manual.labelMap.get();
    QImage target(n, n, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        platform::DeviceContext dc(painter, target.rect());
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (labels[static_cast<std::size_t>(y) * n + x] == 0)
                    dc.SetPixel(x, y, 0x0000FF00);
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_HighlightLiteral)->Arg(1024)->Unit(benchmark::kMillisecond);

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
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
