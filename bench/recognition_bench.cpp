// Literal against optimised recognition primitives: masking outside the search area (image size
// times curve length against one sweep), the inside object, and the flood fill with a reused
// queue. Run from a Release build.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/state/analysis_state.h"
#include "core/recognition/primitives.h"
#include "core/recognition/search_area.h"
#include "reference/literal_recognition.h"

namespace {

struct Curve {
    std::vector<float> x, y;
    int Count() const { return static_cast<int>(x.size()); }
};

// A closed wobbly loop of `points` control points around the image centre, closed the way
// the program closes it (20 samples per point plus the closing one).
Curve MakeCurve(int size, int points)
{
    AnalysisState state;
    const double c = size / 2.0;
    for (int i = 0; i < points; ++i) {
        const double a = 2 * M_PI * i / points;
        const double r = size * (0.3 + 0.1 * std::sin(5 * a));
        state.m_areaPoints[i] = {static_cast<int>(c + r * std::cos(a)),
                                 static_cast<int>(c + r * std::sin(a))};
    }
    state.m_areaPointCount = points;
    CloseSearchAreaCore(state);
    Curve curve;
    curve.x.assign(state.m_curveX.get(), state.m_curveX.get() + state.m_curveCount);
    curve.y.assign(state.m_curveY.get(), state.m_curveY.get() + state.m_curveCount);
    return curve;
}

template <bool Literal>
void BM_MaskOutsideArea(benchmark::State& st)
{
    const int size = static_cast<int>(st.range(0));
    const Curve curve = MakeCurve(size, static_cast<int>(st.range(1)));
    std::vector<int> mask(static_cast<std::size_t>(size) * size, 1);
    int counter = 0;
    for (auto _ : st) {
        counter = 0;
        if (Literal)
            ref::MaskOutsideArea(size, size, mask.data(), curve.Count(), curve.x.data(),
                                 curve.y.data(), 0, counter);
        else
            MaskOutsideArea(size, size, mask.data(), curve.Count(), curve.x.data(),
                            curve.y.data(), 0, counter);
        benchmark::DoNotOptimize(mask.data());
    }
    st.counters["samples"] = curve.Count();
    st.counters["inside"] = counter;
}

void BM_AreaInsideBuild(benchmark::State& st)
{
    const int size = static_cast<int>(st.range(0));
    const Curve curve = MakeCurve(size, static_cast<int>(st.range(1)));
    AreaInside inside;
    for (auto _ : st) {
        inside.Build(size, size, curve.Count(), curve.x.data(), curve.y.data());
        benchmark::DoNotOptimize(inside.PixelCount());
    }
}

void BM_AreaInsideMask(benchmark::State& st)
{
    const int size = static_cast<int>(st.range(0));
    const Curve curve = MakeCurve(size, static_cast<int>(st.range(1)));
    AreaInside inside;
    inside.Build(size, size, curve.Count(), curve.x.data(), curve.y.data());
    std::vector<int> mask(static_cast<std::size_t>(size) * size, 1);
    for (auto _ : st) {
        int counter = 0;
        inside.MaskOutside(mask.data(), 0, counter);
        benchmark::DoNotOptimize(mask.data());
    }
}

// The literal one gets a single iteration where it takes seconds.
void LiteralArgs(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond);
    for (int size : {1024, 2048, 4096})
        for (int points : {10, 100})
            b->Args({size, points});
    b->Iterations(1);
}

void FastArgs(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond);
    for (int size : {1024, 2048, 4096})
        for (int points : {10, 100})
            b->Args({size, points});
}

BENCHMARK_TEMPLATE(BM_MaskOutsideArea, true)->Apply(LiteralArgs)->Name("MaskOutsideArea/literal");
BENCHMARK_TEMPLATE(BM_MaskOutsideArea, false)->Apply(FastArgs)->Name("MaskOutsideArea/sweep");
BENCHMARK(BM_AreaInsideBuild)->Apply(FastArgs);
BENCHMARK(BM_AreaInsideMask)->Apply(FastArgs);

// Fill of a label map: the whole image as one region (range 1 = 0) or a 32 x 32 block (1).
// The label toggles between two values so no reset is needed between iterations.
enum class FillKind { Literal, Fresh, Reused };

template <FillKind Kind>
void BM_FloodFillLabel(benchmark::State& st)
{
    const int size = static_cast<int>(st.range(0));
    const bool small = st.range(1) != 0;
    std::vector<int> labels(static_cast<std::size_t>(size) * size, small ? -2 : -1);
    const int seed = size / 2;
    if (small)
        for (int y = seed; y < seed + 32; ++y)
            for (int x = seed; x < seed + 32; ++x)
                labels[static_cast<std::size_t>(y) * size + x] = -1;
    FillQueue queue;
    int match = -1;
    for (auto _ : st) {
        const int label = match == -1 ? 0 : -1;
        if (Kind == FillKind::Literal)
            ref::FloodFillLabel(seed, seed, size, size, 0, 0, size, size, labels.data(),
                                labels.data(), match, label);
        else
            FloodFillLabel(seed, seed, size, size, 0, 0, size, size, labels.data(),
                           labels.data(), match, label, Kind == FillKind::Reused ? &queue : nullptr);
        match = label;
        benchmark::DoNotOptimize(labels.data());
    }
}

void FillArgs(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMicrosecond);
    for (int size : {1024, 2048, 4096})
        for (int small : {0, 1})
            b->Args({size, small});
}

BENCHMARK_TEMPLATE(BM_FloodFillLabel, FillKind::Literal)->Apply(FillArgs)->Name("FloodFillLabel/literal");
BENCHMARK_TEMPLATE(BM_FloodFillLabel, FillKind::Fresh)->Apply(FillArgs)->Name("FloodFillLabel/own_queue");
BENCHMARK_TEMPLATE(BM_FloodFillLabel, FillKind::Reused)->Apply(FillArgs)->Name("FloodFillLabel/reused_queue");

} // namespace

BENCHMARK_MAIN();
