// The region measures of every region of a Mode 2 run on a 4096 x 4096 image of about 8000
// cells, against the run itself (both on every core, and on one thread): by the separate pass
// after the run, and taken in the run's own final pass; and the literal twin on a smaller
// image. The counter "of_run" is the measures' time over the run's.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/measures/region_measures.h"
#include "core/recognition/auto_engine.h"
#include "core/state/analysis_state.h"
#include "core/state/parallel.h"
#include "core/state/pixel_surface.h"
#include "reference/literal_measures.h"

namespace {

constexpr int kStain[3] = {150, 60, 160};
constexpr int kBackground[3] = {235, 230, 225};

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

// Stained ellipses of radii 6 .. 18 at all angles on a jittered grid (2000 per 2048 x 2048) on
// a noisy background with specks, as the engine benchmark's cells but of many shapes.
struct Cells {
    AnalysisState state;
    std::vector<std::uint32_t> offscreen;
    PixelSurface surface;

    explicit Cells(int size)
    {
        const int w = size, h = size;
        const std::size_t n = static_cast<std::size_t>(w) * h;
        state.m_width = w;
        state.m_height = h;
        state.m_red.reset(new std::uint8_t[n]);
        state.m_green.reset(new std::uint8_t[n]);
        state.m_blue.reset(new std::uint8_t[n]);
        state.m_auto.labelMap.reset(new int[n]);
        Rng rng{0x51ED2700ull ^ static_cast<std::uint64_t>(size)};
        for (std::size_t i = 0; i < n; ++i) {
            const int* base = rng.Next() % 1000 == 0 ? kStain : kBackground;
            state.m_red[i] = static_cast<std::uint8_t>(base[0] + rng.Noise(10));
            state.m_green[i] = static_cast<std::uint8_t>(base[1] + rng.Noise(10));
            state.m_blue[i] = static_cast<std::uint8_t>(base[2] + rng.Noise(10));
        }
        const double spacing = std::sqrt(2048.0 * 2048.0 / 2000.0);
        for (double gy = spacing / 2; gy < h; gy += spacing)
            for (double gx = spacing / 2; gx < w; gx += spacing) {
                const double a = (rng.Next() % 3600) * M_PI / 1800;
                const double ra = 6 + rng.Next() % 13;
                const double rb = 6 + rng.Next() % 13;
                const int cx = static_cast<int>(gx) + rng.Noise(2), cy = static_cast<int>(gy) + rng.Noise(2);
                for (int y = std::max(0, cy - 19); y <= std::min(h - 1, cy + 19); ++y)
                    for (int x = std::max(0, cx - 19); x <= std::min(w - 1, cx + 19); ++x) {
                        const double u = (x - cx) * std::cos(a) + (y - cy) * std::sin(a);
                        const double v = -(x - cx) * std::sin(a) + (y - cy) * std::cos(a);
                        if ((u / ra) * (u / ra) + (v / rb) * (v / rb) <= 1) {
                            const std::size_t i = static_cast<std::size_t>(y) * w + x;
                            state.m_red[i] = static_cast<std::uint8_t>(kStain[0] + rng.Noise(12));
                            state.m_green[i] = static_cast<std::uint8_t>(kStain[1] + rng.Noise(12));
                            state.m_blue[i] = static_cast<std::uint8_t>(kStain[2] + rng.Noise(12));
                        }
                    }
            }
        state.m_imageLoaded = true;
        state.m_targetColor = {kStain[0], kStain[1], kStain[2]};
        offscreen.resize(n);
        surface = {offscreen.data(), w, h, w};
    }
};

class QuietHost : public AutoRunHost {
public:
    void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB, int& highB) override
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
    bool PumpMessages() override { return false; }
};

Cells& Image(int size)
{
    static std::unique_ptr<Cells> image;
    if (!image || image->state.m_width != size)
        image = std::make_unique<Cells>(size);
    return *image;
}

// The processor time of every thread of the process so far, in seconds.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// A run's time; its processor time (all threads) is added to *cpu when given.
double RunSeconds(Cells& img, bool measure = false, double* cpu = nullptr)
{
    img.state.ResetResults();
    QuietHost host;
    AutoEngine engine;
    engine.GatherMeasures(measure);
    const double c0 = cpu ? CpuSeconds() : 0;
    const auto t0 = std::chrono::steady_clock::now();
    engine.Run(img.state, host, img.surface);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (cpu)
        *cpu += CpuSeconds() - c0;
    return seconds;
}

measures::LabelImage View(const Cells& img)
{
    return {img.state.m_auto.labelMap.get(), img.state.m_red.get(), img.state.m_green.get(), img.state.m_blue.get(),
            img.state.m_width, img.state.m_height, img.state.m_auto.count};
}

// Arguments: size, threads (0: every core the run may use). The run goes first, on as many
// threads, then the measures of its regions; both timed, the ratio a counter.
void BM_MeasuresOfRun(benchmark::State& st)
{
    Cells& img = Image(static_cast<int>(st.range(0)));
    const int threads = st.range(1) > 0 ? static_cast<int>(st.range(1)) : parallel::Cores();
    AutoEngine::SetThreads(static_cast<int>(st.range(1)));
    double run = 0;
    double measure = 0;
    for (auto _ : st) {
        st.PauseTiming();
        run += RunSeconds(img);
        st.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const auto m = measures::MeasureRegions(View(img), threads);
        measure += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(m.data());
    }
    AutoEngine::SetThreads(0);
    const double it = static_cast<double>(st.iterations());
    st.counters["regions"] = img.state.m_auto.count;
    st.counters["threads"] = threads;
    st.counters["run_ms"] = run / it * 1e3;
    st.counters["measures_ms"] = measure / it * 1e3;
    st.counters["of_run"] = measure / run;
}
BENCHMARK(BM_MeasuresOfRun)
    ->Name("MeasuresOfRun")
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same measures taken in the run's own final pass: runs that measure and runs that do not,
// one after the other, both timed; "of_run" is the measuring run's extra time over the plain
// run's, "of_run_cpu" that of their processor time. Arguments as above.
void BM_MeasuresInRun(benchmark::State& st)
{
    Cells& img = Image(static_cast<int>(st.range(0)));
    AutoEngine::SetThreads(static_cast<int>(st.range(1)));
    double plain = 0;
    double measuring = 0;
    double plainCpu = 0;
    double measuringCpu = 0;
    for (auto _ : st) {
        plain += RunSeconds(img, false, &plainCpu);
        measuring += RunSeconds(img, true, &measuringCpu);
        benchmark::DoNotOptimize(img.state.m_autoMeasures.regions.data());
    }
    AutoEngine::SetThreads(0);
    const double it = static_cast<double>(st.iterations());
    st.counters["regions"] = static_cast<double>(img.state.m_autoMeasures.regions.size());
    st.counters["run_ms"] = plain / it * 1e3;
    st.counters["measuring_run_ms"] = measuring / it * 1e3;
    st.counters["of_run"] = (measuring - plain) / plain;
    // The same of the processor time of all threads, which a loaded machine sways less.
    st.counters["of_run_cpu"] = (measuringCpu - plainCpu) / plainCpu;
}
BENCHMARK(BM_MeasuresInRun)
    ->Name("MeasuresInRun")
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The literal twin on a small image, for scale.
template <bool kLiteral> void BM_Measures(benchmark::State& st)
{
    Cells& img = Image(static_cast<int>(st.range(0)));
    RunSeconds(img);
    for (auto _ : st) {
        const auto m = kLiteral ? ref::MeasureRegions(View(img)) : measures::MeasureRegions(View(img), 1);
        benchmark::DoNotOptimize(m.data());
    }
    st.counters["regions"] = img.state.m_auto.count;
}
BENCHMARK(BM_Measures<true>)->Name("MeasuresLiteral")->Arg(512)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Measures<false>)->Name("MeasuresOneThread")->Arg(512)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
