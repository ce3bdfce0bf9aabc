// The region stages of an automatic run: how well cells touching in clumps are counted apart
// (stained nuclei of a known truth, OpenCV's water_coins.jpg when opencv-doc is installed) by
// shape and by intensity, and what the stages cost at 4096 x 4096 with 8000
// cells. Run from a Release build; the accuracy figures are counters of one iteration.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/image/decoded_image.h"
#include "core/image/image_file.h"
#include "core/pipeline/mode2_pipeline.h"
#include "core/recognition/auto_engine.h"
#include "core/state/analysis_state.h"
#include "core/state/buffers.h"
#include "core/recognition/region_stages.h"
#include "core/state/parallel.h"
#include "reference/synthetic_nuclei.h"

namespace {

using stages::RegionStageOptions;
using stages::SplitMethod;

// The mask of a dark-object threshold and its regions, the stages on them, the pieces' map.
struct Counted {
    std::vector<int> map;
    stages::StageResult result;
};

Counted Count(int width, int height, const std::vector<std::uint8_t>& gray, int threshold,
              const RegionStageOptions& options, int minCount, int threads)
{
    std::vector<std::uint8_t> mask(gray.size());
    for (std::size_t i = 0; i < gray.size(); ++i)
        mask[i] = gray[i] <= threshold;
    Counted c;
    const int regions = synth::LabelMask(width, height, mask.data(), c.map);
    stages::StageInput in;
    in.width = width;
    in.height = height;
    in.map = c.map.data();
    in.regionCount = regions;
    in.channel = gray.data();
    in.darkObjects = true;
    in.minCount = minCount;
    in.maxCount = width * height;
    in.maxLabels = 1 << 30;
    if (options.Any()) {
        c.result = stages::RunRegionStages(in, options, threads, std::chrono::milliseconds(20), nullptr);
    } else {
        // unsplit: the regions within the limits
        std::vector<int> size(static_cast<std::size_t>(regions), 0);
        for (int v : c.map)
            if (v >= 0)
                ++size[static_cast<std::size_t>(v)];
        std::vector<int> label(static_cast<std::size_t>(regions), -2);
        int next = 0;
        for (int r = 0; r < regions; ++r)
            if (size[static_cast<std::size_t>(r)] >= minCount)
                label[static_cast<std::size_t>(r)] = next++;
        for (int& v : c.map)
            v = v >= 0 ? label[static_cast<std::size_t>(v)] : -2;
        c.result.labelCount = next;
    }
    return c;
}

RegionStageOptions Method(int which)
{
    RegionStageOptions o;
    if (which == 1)
        o.split = SplitMethod::Shape;
    else if (which == 2)
        o.split = SplitMethod::Intensity;
    return o;
}

const char* kMethodNames[] = {"unsplit", "shape", "intensity"};

// Stained nuclei, 400 a picture, half in clumps of 2 to 4: five pictures of each kind. Kind 0:
// clumps overlapping by a fifth to a third; 1: by a quarter to 45 %, longer, rougher and grainy
// nuclei of more sizes.
synth::NucleiParams Kind(int kind, unsigned seed)
{
    synth::NucleiParams params;
    params.seed = seed;
    if (kind == 1) {
        params.overlapMin = 0.25;
        params.overlapMax = 0.45;
        params.elongation = 1.6;
        params.roughness = 0.06;
        params.texture = 10;
        params.radiusMin = 7;
        params.radiusMax = 15;
    }
    return params;
}

void BM_NucleiAccuracy(benchmark::State& st)
{
    const int which = static_cast<int>(st.range(0));
    const int kind = static_cast<int>(st.range(1));
    double found = 0, truth = 0, f1 = 0, worst = 1e9;
    for (auto _ : st) {
        found = truth = f1 = 0;
        for (unsigned seed = 1; seed <= 5; ++seed) {
            const synth::NucleiImage img = synth::MakeNuclei(Kind(kind, seed));
            const Counted c = Count(img.width, img.height, img.gray, 160, Method(which), 20, parallel::Cores());
            const synth::Accuracy a = synth::Compare(c.map, img.truth);
            found += a.found;
            truth += a.truth;
            f1 += a.F1() / 5;
            worst = std::min(worst, a.F1());
        }
    }
    st.SetLabel(kMethodNames[which]);
    st.counters["found"] = found;
    st.counters["truth"] = truth;
    st.counters["count_pct"] = 100.0 * found / truth;
    st.counters["F1"] = f1;
    st.counters["F1_worst"] = worst;
}
BENCHMARK(BM_NucleiAccuracy)->ArgsProduct({{0, 1, 2}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);

// water_coins.jpg: 24 coins touching on a light ground, the grey of the cursor read-out, the
// threshold scikit-image's Otsu gives it (158). Holes are not filled: the gaps a ring of
// coins encloses would be.
void BM_WaterCoins(benchmark::State& st)
{
    const std::string path = "/usr/share/doc/opencv-doc/opencv4/html/water_coins.jpg";
    DecodedImage image;
    if (image::ReadImageFile(path, image).outcome != LoadOutcome::Loaded) {
        st.SkipWithError("water_coins.jpg not found (Debian's opencv-doc)");
        return;
    }
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < gray.size(); ++i)
        gray[i] = static_cast<std::uint8_t>(0.587 * image.green[i] + 0.299 * image.red[i] + 0.114 * image.blue[i]);
    const int which = static_cast<int>(st.range(0));
    const RegionStageOptions o = Method(which);
    int found = 0;
    for (auto _ : st)
        found = Count(image.width, image.height, gray, 158, o, 20, 1).result.labelCount;
    st.SetLabel(kMethodNames[which]);
    st.counters["found"] = found;
    st.counters["truth"] = 24;
}
BENCHMARK(BM_WaterCoins)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

// Long cells alone, cut by shape: ellipses of half axes 18 .. 30 by 8 .. 12 (1.5 to 3.75 times
// as long as wide) at 12 angles, the distance estimated and set to 8; how many stay whole. The
// argument is the channel the cut reads for the cells' centres by their levels: 0 none, 1 an
// even grey, 2 darker towards the centre, 3 an even grey with noise (standard deviation 8).
void BM_LongCellsWhole(benchmark::State& st)
{
    const int grey = static_cast<int>(st.range(0));
    int whole = 0, total = 0;
    for (auto _ : st) {
        whole = total = 0;
        for (double a : {18.0, 22.0, 26.0, 30.0})
            for (double b : {8.0, 10.0, 12.0})
                for (int turn = 0; turn < 12; ++turn)
                    for (int distance : {0, 8}) {
                        const int w = 90, h = 90;
                        const double angle = turn * M_PI / 12;
                        std::vector<std::uint8_t> mask(w * h);
                        std::vector<std::uint8_t> gray(w * h, 215);
                        std::mt19937 rng(static_cast<unsigned>(1000 * a + 100 * b + turn));
                        std::normal_distribution<double> noise(0.0, 8.0);
                        for (int y = 0; y < h; ++y)
                            for (int x = 0; x < w; ++x) {
                                const double dx = x - 45.3, dy = y - 44.7;
                                const double u = (dx * std::cos(angle) + dy * std::sin(angle)) / a;
                                const double v = (-dx * std::sin(angle) + dy * std::cos(angle)) / b;
                                const double d = u * u + v * v;
                                mask[y * w + x] = d <= 1.0;
                                if (d <= 1.0) {
                                    const double shade = (grey == 2 ? 75 + 45 * d : 90) + (grey == 3 ? noise(rng) : 0);
                                    gray[y * w + x] = static_cast<std::uint8_t>(std::clamp(std::lround(shade), 0L, 255L));
                                }
                            }
                        std::vector<int> map;
                        const int regions = synth::LabelMask(w, h, mask.data(), map);
                        stages::StageInput in{w, h, map.data(), regions, grey ? gray.data() : nullptr, true, 1, 1 << 30, 9999};
                        RegionStageOptions o;
                        o.split = SplitMethod::Shape;
                        o.splitDistance = distance;
                        whole += stages::RunRegionStages(in, o, 1, std::chrono::milliseconds(20), nullptr).labelCount == 1;
                        ++total;
                    }
    }
    st.counters["whole"] = whole;
    st.counters["cells"] = total;
}
BENCHMARK(BM_LongCellsWhole)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

// The stages alone on 8000 nuclei at 4096 x 4096, on every core: 0 none (the regions' numbering
// only), 1 holes, 2 edges, 3 shape, 4 shape with the distance set, 5 intensity.
void BM_StagesAt4096(benchmark::State& st)
{
    static const synth::NucleiImage img = [] {
        synth::NucleiParams params;
        params.width = params.height = 4096;
        params.count = 8000;
        params.radiusMin = 6;
        params.radiusMax = 10;
        return synth::MakeNuclei(params);
    }();
    const int which = static_cast<int>(st.range(0));
    RegionStageOptions o;
    o.fillHoles = which == 1;
    o.excludeEdges = which == 2;
    o.split = which == 3 || which == 4 ? SplitMethod::Shape : which == 5 ? SplitMethod::Intensity : SplitMethod::None;
    o.splitDistance = which == 4 ? 8 : 0;
    std::vector<std::uint8_t> mask(img.gray.size());
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = img.gray[i] <= 160;
    std::vector<int> labels;
    const int regions = synth::LabelMask(img.width, img.height, mask.data(), labels);
    std::vector<int> map(labels.size());
    int pieces = 0;
    for (auto _ : st) {
        st.PauseTiming();
        map = labels;
        st.ResumeTiming();
        stages::StageInput in{img.width, img.height, map.data(), regions, img.gray.data(), true, 20, 1 << 30, 1 << 30};
        if (o.Any()) {
            pieces = stages::RunRegionStages(in, o, parallel::Cores(), std::chrono::milliseconds(20), nullptr).labelCount;
        } else {
            pieces = regions;
        }
        benchmark::DoNotOptimize(map.data());
    }
    st.counters["regions"] = regions;
    st.counters["pieces"] = pieces;
    st.counters["truth"] = img.count;
}
BENCHMARK(BM_StagesAt4096)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole Mode 2 run through the pipeline on the same 8000 nuclei, every core: 0 nothing (the
// engine's own path), 1 holes, 2 edges, 3 split by shape, 4 by intensity; the goals are the
// split at most twice, holes and edges at most 1.1 times the plain run. The second argument 0
// makes the run form its regions on the whole map (Pipeline::SetFormedPath(false)), as a run
// with stages did before they took the regions as the bands form them.
class RunHost : public AutoRunHost {
public:
    void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB, int& highB) override
    {
        lowR = lowG = lowB = -100;
        highR = highG = highB = 60;
    }
    void GetMaskPixelLimits(int& maxCount, int& minCount) override
    {
        maxCount = 100000;
        minCount = 20;
    }
    COLORREF GetFillColor() override { return MakeColorRef(0, 255, 0); }
    void SetProgress(int) override {}
    bool PumpMessages() override { return false; }
};

// The processor time the process has taken so far, every thread's, in milliseconds.
double ProcessCpuMs()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
}

void BM_RunAt4096(benchmark::State& st)
{
    static AnalysisState state;
    const std::size_t n = std::size_t(4096) * 4096;
    if (!state.m_imageLoaded) {
        synth::NucleiParams params;
        params.width = params.height = 4096;
        params.count = 8000;
        params.radiusMin = 6;
        params.radiusMax = 10;
        const synth::NucleiImage img = synth::MakeNuclei(params);
        state.m_width = state.m_height = 4096;
        state.m_red.reset(new std::uint8_t[n]);
        state.m_green.reset(new std::uint8_t[n]);
        state.m_blue.reset(new std::uint8_t[n]);
        state.m_manual.labelMap.reset(new int[n]);
        state.m_auto.labelMap.reset(new int[n]);
        // 2 MiB pages where the system has them, as the program asks for its planes and maps
        for (const std::uint8_t* plane : {state.m_red.get(), state.m_green.get(), state.m_blue.get()})
            buffers::AdviseHugePages(plane, n);
        buffers::AdviseHugePages(state.m_manual.labelMap.get(), n * sizeof(int));
        buffers::AdviseHugePages(state.m_auto.labelMap.get(), n * sizeof(int));
        for (std::size_t i = 0; i < n; ++i) {
            state.m_red[i] = state.m_green[i] = state.m_blue[i] = img.gray[i];
            state.m_manual.labelMap[i] = state.m_auto.labelMap[i] = -1;
        }
        state.m_imageLoaded = true;
        state.m_targetColor = {100, 100, 100};
    }
    const int which = static_cast<int>(st.range(0));
    mode2::Options options;
    options.fillHoles = which == 1;
    options.excludeEdges = which == 2;
    options.split = which == 3 ? mode2::Split::Shape : which == 4 ? mode2::Split::Intensity : mode2::Split::None;
    mode2::Pipeline pipeline;
    mode2::Pipeline::SetFormedPath(st.range(1) != 0);
    AutoEngine engine;
    RunHost host;
    const double cpu0 = ProcessCpuMs();
    for (auto _ : st) {
        st.PauseTiming();
        state.ResetResults();
        mode2::MaskPlan plan;
        pipeline.PlanMask(state, options, plan);
        mode2::RegionStages stages = mode2::MakeRegionStages(options);
        st.ResumeTiming();
        benchmark::DoNotOptimize(pipeline.RunRegions(state, engine, host, PixelSurface{}, plan, stages));
    }
    mode2::Pipeline::SetFormedPath(true);
    // The processor time of all threads a run takes (with the untimed resets between runs),
    // which a loaded machine stretches less than the time on the clock.
    st.counters["cpu_ms"] = (ProcessCpuMs() - cpu0) / static_cast<double>(st.iterations());
    st.counters["regions"] = state.m_auto.count;
    st.counters["left_out"] = state.m_autoLeftOut;
}
BENCHMARK(BM_RunAt4096)->ArgsProduct({{0, 1, 2, 3, 4}, {1}})->Args({1, 0})->Args({2, 0})->Args({3, 0})->Args({4, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
