// Manual and automatic recognition: the engines against their literal twins on synthetic cell
// images, time per pixel as the image grows, and the peak of live heap memory per pixel
// (planes, label maps, the off-screen image and the engines' buffers, counted by replacing the
// global allocation functions).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "core/state/analysis_state.h"
#include "core/state/pixel_surface.h"
#include "core/recognition/auto_engine.h"
#include "core/recognition/manual_engine.h"
#include "core/recognition/search_area.h"
#include "core/results/label_map_hash.h"
#include "core/results/row_ordered_hash.h"
#include "reference/literal_engines.h"

// ---- live heap bytes ------------------------------------------------------------------------

namespace {
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
constexpr std::size_t kHeader = 16;

void* CountedAlloc(std::size_t n)
{
    void* p = std::malloc(n + kHeader);
    if (!p)
        return nullptr;
    *static_cast<std::size_t*>(p) = n;
    const std::size_t live = g_live.fetch_add(n) + n;
    std::size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(p) + kHeader;
}

void CountedFree(void* p)
{
    if (!p)
        return;
    char* base = static_cast<char*>(p) - kHeader;
    g_live.fetch_sub(*reinterpret_cast<std::size_t*>(base));
    std::free(base);
}

void ResetPeak() { g_peak.store(g_live.load()); }
} // namespace

void* operator new(std::size_t n)
{
    if (void* p = CountedAlloc(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }

// ---- synthetic cell images ------------------------------------------------------------------

namespace {

constexpr int kStain[3] = {150, 60, 160};
constexpr int kBackground[3] = {235, 230, 225};
constexpr int kCellRadius = 12; // about 450 pixels

struct Rng {
    std::uint64_t s;
    std::uint32_t Next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<std::uint32_t>(s >> 11);
    }
    int Noise(int amplitude) { return static_cast<int>(Next() % (2 * amplitude + 1)) - amplitude; }
};

// A light, noisy background with stained discs (2000 per 2048 x 2048, one of them at the
// centre), as many small stained specks of 5 pixels and single stained pixels (one in a
// thousand), which the size limits reject (a speck that lands on a cell joins it).
struct CellImage {
    AnalysisState state;
    std::vector<std::uint32_t> offscreen;
    PixelSurface surface;
    Point centre;

    explicit CellImage(int size)
    {
        const int w = size;
        const int h = size;
        const std::size_t n = static_cast<std::size_t>(w) * h;
        state.m_width = w;
        state.m_height = h;
        state.m_red.reset(new std::uint8_t[n]);
        state.m_green.reset(new std::uint8_t[n]);
        state.m_blue.reset(new std::uint8_t[n]);
        state.m_manual.labelMap.reset(new int[n]);
        state.m_auto.labelMap.reset(new int[n]);
        Rng rng{0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(size)};
        for (std::size_t i = 0; i < n; ++i) {
            // One background pixel in a thousand is a dark speck of the stain's colour.
            const bool speck = rng.Next() % 1000 == 0;
            const int* base = speck ? kStain : kBackground;
            state.m_red[i] = base[0] + rng.Noise(10);
            state.m_green[i] = base[1] + rng.Noise(10);
            state.m_blue[i] = base[2] + rng.Noise(10);
        }
        auto stain = [&](int cx, int cy, int r) {
            for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y)
                for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                        const std::size_t i = static_cast<std::size_t>(y) * w + x;
                        state.m_red[i] = kStain[0] + rng.Noise(12);
                        state.m_green[i] = kStain[1] + rng.Noise(12);
                        state.m_blue[i] = kStain[2] + rng.Noise(12);
                    }
        };
        // Cells on a jittered grid, apart from each other: 2000 per 2048 x 2048.
        const double spacing = std::sqrt(2048.0 * 2048.0 / 2000.0);
        const int jitter = static_cast<int>(spacing / 2) - kCellRadius - 1;
        for (double gy = spacing / 2; gy < h; gy += spacing)
            for (double gx = spacing / 2; gx < w; gx += spacing) {
                stain(static_cast<int>(gx) + rng.Noise(jitter), static_cast<int>(gy) + rng.Noise(jitter),
                      kCellRadius);
                stain(static_cast<int>(rng.Next() % w), static_cast<int>(rng.Next() % h), 1);
            }
        centre = {w / 2, h / 2};
        // The clicked cell stands alone.
        for (int y = centre.y - 2 * kCellRadius; y <= centre.y + 2 * kCellRadius; ++y)
            for (int x = centre.x - 2 * kCellRadius; x <= centre.x + 2 * kCellRadius; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                state.m_red[i] = kBackground[0];
                state.m_green[i] = kBackground[1];
                state.m_blue[i] = kBackground[2];
            }
        stain(centre.x, centre.y, kCellRadius);
        for (std::size_t i = 0; i < n; ++i)
            state.m_manual.labelMap[i] = state.m_auto.labelMap[i] = -1;
        state.m_imageLoaded = true;
        state.m_targetColor = {kStain[0], kStain[1], kStain[2]};
        offscreen.resize(n);
        surface = {offscreen.data(), w, h, w};
        Restore();
    }

    void Restore()
    {
        for (std::size_t i = 0; i < offscreen.size(); ++i)
            offscreen[i] = PixelSurface::FromColorRef(
                MakeColorRef(state.m_red[i], state.m_green[i], state.m_blue[i]));
    }

    // 100 control points on a circle around most of the image.
    void CloseArea()
    {
        const double r = 0.45 * state.m_width;
        for (int k = 0; k < 100; ++k) {
            const double a = 2 * M_PI * k / 100;
            state.m_areaPoints[k] = {static_cast<int>(centre.x + r * std::cos(a)),
                                     static_cast<int>(centre.y + r * std::sin(a))};
        }
        state.m_areaPointCount = 100;
        CloseSearchAreaCore(state);
    }
};

class QuietHost : public AutoRunHost {
public:
    void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB,
                             int& highB) override
    {
        lowR = lowG = lowB = -40;
        highR = highG = highB = 40;
    }
    void GetMaskPixelLimits(int& maxCount, int& minCount) override
    {
        maxCount = 5000;
        minCount = 50;
    }
    COLORREF GetFillColor() override { return MakeColorRef(0, 255, 0); }
    void SetProgress(int) override {}
    bool PumpMessages() override
    {
        ++pumps;
        return false;
    }
    int pumps = 0;
};

std::unique_ptr<CellImage>& Image(int size)
{
    static std::unique_ptr<CellImage> image;
    if (!image || image->state.m_width != size) {
        image.reset();
        image = std::make_unique<CellImage>(size);
    }
    return image;
}

// ---- automatic recognition ------------------------------------------------------------------

template <bool kLiteral>
void BM_Auto(benchmark::State& st)
{
    CellImage& img = *Image(static_cast<int>(st.range(0)));
    const double pixels = static_cast<double>(img.state.PixelCount());
    AutoEngine engine;
    double peak = 0;
    double seconds = 0;
    int regions = 0;
    for (auto _ : st) {
        st.PauseTiming();
        img.state.ResetResults();
        img.Restore();
        QuietHost host;
        ResetPeak();
        st.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const AutoOutcome r = kLiteral ? ref::RecognizeAutomatic(img.state, host, img.surface)
                                       : engine.Run(img.state, host, img.surface);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(r);
        st.PauseTiming();
        seconds += std::chrono::duration<double>(t1 - t0).count();
        peak = std::max(peak, static_cast<double>(g_peak.load()) / pixels);
        regions = img.state.m_auto.count;
        st.ResumeTiming();
    }
    st.counters["regions"] = regions;
    st.counters["peak_B_per_px"] = peak;
    st.counters["ns_per_px"] = seconds * 1e9 / static_cast<double>(st.iterations()) / pixels;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    st.counters["maxrss_B_per_px"] = static_cast<double>(usage.ru_maxrss) * 1024.0 / pixels;
}

BENCHMARK(BM_Auto<true>)->Name("AutoLiteral")->Arg(1024)->Arg(2048)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Auto<false>)->Name("AutoEngine")->Arg(1024)->Arg(2048)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);

// The same on the calling thread alone (1: the one fill queue), on 2, 4 and 8 threads and on
// every core (0), side by side: arguments size, threads.
void BM_AutoThreads(benchmark::State& st)
{
    AutoEngine::SetThreads(static_cast<int>(st.range(1)));
    BM_Auto<false>(st);
    AutoEngine::SetThreads(0);
}
BENCHMARK(BM_AutoThreads)
    ->Name("AutoEngineThreads")
    ->Args({4096, 1})
    ->Args({4096, 2})
    ->Args({4096, 4})
    ->Args({4096, 8})
    ->Args({4096, 0})
    ->Args({8192, 1})
    ->Args({8192, 0})
    ->Unit(benchmark::kMillisecond);

// The label-map hash of a run's map (4096 x 4096, 7921 regions) against FNV-1a written byte
// by byte: argument 1 the program's, 0 the plain one.
void BM_LabelMapHash(benchmark::State& st)
{
    CellImage& img = *Image(4096);
    img.state.ResetResults();
    img.Restore();
    QuietHost host;
    AutoEngine engine;
    engine.Run(img.state, host, img.surface);
    const int* map = img.state.m_auto.labelMap.get();
    const std::size_t n = img.state.PixelCount();
    for (auto _ : st) {
        std::uint64_t h = 0xcbf29ce484222325ull;
        if (st.range(0)) {
            h = results::HashLabelMap(map, n);
        } else {
            for (std::size_t i = 0; i < n; ++i)
                for (int k = 0; k < 4; ++k) {
                    h ^= (static_cast<std::uint32_t>(map[i]) >> (8 * k)) & 0xFFu;
                    h *= 0x100000001b3ull;
                }
        }
        benchmark::DoNotOptimize(h);
    }
    st.counters["ns_per_px"] = benchmark::Counter(static_cast<double>(n) * static_cast<double>(st.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert) ;
}
BENCHMARK(BM_LabelMapHash)->Name("LabelMapHash")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The run (4096 x 4096, every core) with the summary's label-map hash taken from the rows it
// makes final and asked for at its end, as ostrana-cli's summary takes it, side by side with
// the run alone: argument 0 no hash (the region table's run), 1 the pieces hashed in order only,
// 2 in chunks where they come before the rows above them (the program's). cpu_ms: the process's
// processor time a run, every thread's.
class HashingHost : public QuietHost {
public:
    results::RowOrderedHash* hash = nullptr;
    void RowsFinal(const int* labels, int width, int height, int first, int end) override
    {
        if (hash)
            hash->RowsFinal(labels, width, height, first, end);
    }
};

double ProcessSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void BM_AutoMapHash(benchmark::State& st)
{
    CellImage& img = *Image(4096);
    AutoEngine engine;
    double cpu = 0;
    for (auto _ : st) {
        st.PauseTiming();
        img.state.ResetResults();
        img.Restore();
        std::optional<results::RowOrderedHash> hash;
        if (st.range(0))
            hash.emplace(st.range(0) == 2);
        HashingHost host;
        host.hash = hash ? &*hash : nullptr;
        const double cpu0 = ProcessSeconds();
        st.ResumeTiming();
        benchmark::DoNotOptimize(engine.Run(img.state, host, img.surface));
        if (hash)
            benchmark::DoNotOptimize(hash->Value(img.state.m_auto.labelMap.get(), img.state.m_width, img.state.m_height));
        st.PauseTiming();
        cpu += ProcessSeconds() - cpu0;
        st.ResumeTiming();
    }
    st.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(st.iterations());
}
BENCHMARK(BM_AutoMapHash)->Name("AutoEngineMapHash")->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// One white region over a whole 4096 x 4096 image: its grey total (255 a pixel) passes 2^31.
class WideHost : public QuietHost {
public:
    void GetMaskPixelLimits(int& maxCount, int& minCount) override
    {
        maxCount = INT_MAX;
        minCount = 1;
    }
};

void BM_AutoBright(benchmark::State& st)
{
    constexpr int kSize = 4096;
    static AnalysisState state;
    const std::size_t n = static_cast<std::size_t>(kSize) * kSize;
    if (!state.m_imageLoaded) {
        state.m_width = state.m_height = kSize;
        state.m_red.reset(new std::uint8_t[n]);
        state.m_green.reset(new std::uint8_t[n]);
        state.m_blue.reset(new std::uint8_t[n]);
        state.m_manual.labelMap.reset(new int[n]);
        state.m_auto.labelMap.reset(new int[n]);
        for (std::size_t i = 0; i < n; ++i) {
            state.m_red[i] = state.m_green[i] = state.m_blue[i] = 255;
            state.m_manual.labelMap[i] = state.m_auto.labelMap[i] = -1;
        }
        state.m_imageLoaded = true;
        state.m_targetColor = {255, 255, 255};
    }
    AutoEngine engine;
    for (auto _ : st) {
        st.PauseTiming();
        state.ResetResults();
        WideHost host;
        st.ResumeTiming();
        benchmark::DoNotOptimize(engine.Run(state, host, PixelSurface{}));
    }
    st.counters["mean_gray"] = state.m_auto.meanGray[0];
    st.counters["ns_per_px"] = benchmark::Counter(static_cast<double>(n),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

BENCHMARK(BM_AutoBright)->Name("AutoEngineBright4096")->Unit(benchmark::kMillisecond);

// ---- manual recognition ---------------------------------------------------------------------

// One click on the ~450-pixel cell at the centre of a 4096 x 4096 image, with or without a
// closed area of 100 control points. The engine's click is timed alone (its undo is not); the
// first click after closing, which computes the inside of the curve, is reported apart.
template <bool kLiteral>
void BM_ManualClick(benchmark::State& st)
{
    CellImage& img = *Image(4096);
    const bool area = st.range(0) != 0;
    img.state.ResetResults();
    img.state.ClearSearchArea();
    if (area)
        img.CloseArea();
    img.Restore();
    const Point c = img.centre;
    const COLORREF shown = img.surface.GetPixel(c.x, c.y);
    const ColorWindow window = MakeColorWindow(RedOf(shown), GreenOf(shown), BlueOf(shown), -40, 40,
                                               -40, 40, -40, 40);
    ManualEngine engine;
    if (!kLiteral) {
        const auto t0 = std::chrono::steady_clock::now();
        engine.Recognize(img.state, c.x, c.y, &window, 10000, 10, 0, img.surface);
        const auto t1 = std::chrono::steady_clock::now();
        st.counters["first_click_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
        engine.UndoLast(img.state, img.surface);
    }
    int pixels = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        if (kLiteral)
            ref::RecognizeManual(img.state, c.x, c.y, &window, 10000, 10, 0, img.surface);
        else
            engine.Recognize(img.state, c.x, c.y, &window, 10000, 10, 0, img.surface);
        const auto t1 = std::chrono::steady_clock::now();
        st.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        pixels = img.state.m_manual.pixelCount[0];
        if (kLiteral)
            ref::UndoLastManual(img.state, img.surface);
        else
            engine.UndoLast(img.state, img.surface);
    }
    st.counters["region_px"] = pixels;
    img.state.ClearSearchArea();
}

BENCHMARK(BM_ManualClick<true>)->Name("ManualLiteral4096")->ArgName("area")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManualClick<false>)->Name("ManualEngine4096")->ArgName("area")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Peak of live heap memory as the program holds it: both engines kept by the view, a closed
// search area, a manual click (the manual engine keeps its markers and queue), then an
// automatic run, all on one 4096 x 4096 image.
void BM_PeakBothEngines(benchmark::State& st)
{
    CellImage& img = *Image(4096);
    const double pixels = static_cast<double>(img.state.PixelCount());
    double peak = 0;
    for (auto _ : st) {
        img.state.ResetResults();
        img.Restore();
        img.CloseArea();
        ResetPeak();
        const std::size_t before = g_live.load();
        ManualEngine manual;
        AutoEngine automatic;
        const Point c = img.centre;
        const ColorWindow window = MakeColorWindow(kStain[0], kStain[1], kStain[2], -40, 40, -40,
                                                   40, -40, 40);
        manual.Recognize(img.state, c.x, c.y, &window, 10000, 10, 0, img.surface);
        img.state.ResetResults();
        img.Restore();
        QuietHost host;
        automatic.Run(img.state, host, img.surface);
        peak = static_cast<double>(g_peak.load()) / pixels;
        st.counters["engines_B_per_px"] = static_cast<double>(g_peak.load() - before) / pixels;
        img.state.ClearSearchArea();
    }
    st.counters["peak_B_per_px"] = peak;
}

BENCHMARK(BM_PeakBothEngines)->Name("PeakBothEngines4096")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
