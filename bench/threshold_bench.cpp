// Mode 2 on a threshold against the colour window on the same 4096 x 4096 image of stained cells:
// the whole run, the channel bytes, the histogram and each method, and one change of the
// preview (the plan of the mask and its blend over the whole image).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/pipeline/channel.h"
#include "core/pipeline/mask_preview.h"
#include "core/pipeline/mode2_pipeline.h"
#include "core/pipeline/threshold_methods.h"
#include "core/recognition/auto_engine.h"
#include "core/state/analysis_state.h"

namespace {

constexpr int kSize = 4096;

// Brown-stained cells (a disc every 48 pixels, radii 6 to 18) on a pale background, with noise.
struct CellImage {
    AnalysisState state;
    std::vector<std::uint32_t> offscreen;
    PixelSurface surface;

    CellImage()
    {
        const std::size_t n = std::size_t(kSize) * kSize;
        state.m_width = state.m_height = kSize;
        state.m_red.reset(new std::uint8_t[n]);
        state.m_green.reset(new std::uint8_t[n]);
        state.m_blue.reset(new std::uint8_t[n]);
        state.m_manual.labelMap.reset(new int[n]);
        state.m_auto.labelMap.reset(new int[n]);
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> noise(-10, 10);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const std::size_t i = std::size_t(y) * kSize + x;
                const int cx = x / 48 * 48 + 24, cy = y / 48 * 48 + 24;
                const int r = 6 + (x / 48 * 7 + y / 48 * 3) % 13;
                const bool in = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
                const int k = noise(rng);
                state.m_red[i] = static_cast<std::uint8_t>(in ? 150 + k : 232 + k);
                state.m_green[i] = static_cast<std::uint8_t>(in ? 100 + k : 226 + k);
                state.m_blue[i] = static_cast<std::uint8_t>(in ? 70 + k : 218 + k);
                state.m_manual.labelMap[i] = state.m_auto.labelMap[i] = -1;
            }
        state.m_imageLoaded = true;
        state.m_targetColor = {150, 100, 70};
        offscreen.resize(n);
        surface = {offscreen.data(), kSize, kSize, kSize};
        Restore();
    }
    void Restore()
    {
        for (std::size_t i = 0; i < offscreen.size(); ++i)
            offscreen[i] = PixelSurface::FromColorRef(MakeColorRef(state.m_red[i], state.m_green[i], state.m_blue[i]));
    }
};

CellImage& Image()
{
    static std::unique_ptr<CellImage> image = std::make_unique<CellImage>();
    return *image;
}

class Host : public AutoRunHost {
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

mode2::Options Threshold(mode2::Channel channel, mode2::Method method)
{
    mode2::Options o;
    o.source = mode2::MaskSource::Threshold;
    o.channel = channel;
    o.method = method;
    o.value = 180;
    return o;
}

// A whole run: arg 0 the colour window; 1 grey on a fixed value, 2 grey on Otsu, 3 DAB on Otsu,
// with the channel kept from the run before (as in the program, image after image of settings);
// 4 DAB on Otsu with the channel computed anew in the run.
void BM_Run(benchmark::State& st)
{
    CellImage& img = Image();
    AutoEngine engine;
    mode2::Pipeline pipeline;
    const int kind = static_cast<int>(st.range(0));
    mode2::Options o;
    if (kind == 1)
        o = Threshold(mode2::Channel::Grey, mode2::Method::Value);
    else if (kind == 2)
        o = Threshold(mode2::Channel::Grey, mode2::Method::Otsu);
    else if (kind >= 3)
        o = Threshold(mode2::Channel::Dab, mode2::Method::Otsu);
    int regions = 0;
    int t = -1;
    for (auto _ : st) {
        st.PauseTiming();
        img.state.ResetResults();
        img.Restore();
        if (kind == 4)
            pipeline.Forget();
        Host host;
        st.ResumeTiming();
        mode2::MaskPlan plan;
        pipeline.PlanMask(img.state, o, plan);
        mode2::RegionStages stages;
        benchmark::DoNotOptimize(pipeline.RunRegions(img.state, engine, host, img.surface, plan, stages));
        regions = img.state.m_auto.count;
        t = plan.report.threshold ? plan.report.value : -1;
    }
    st.counters["regions"] = regions;
    st.counters["T"] = t;
}
BENCHMARK(BM_Run)->Name("Run4096")->ArgName("window0_fixed1_otsu2_dab3_dabcold4")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_Channel(benchmark::State& st)
{
    CellImage& img = Image();
    std::vector<std::uint8_t> out(img.state.PixelCount());
    const auto channel = static_cast<mode2::Channel>(st.range(0));
    for (auto _ : st) {
        mode2::ComputeChannel(channel, img.state.m_red.get(), img.state.m_green.get(), img.state.m_blue.get(), out.data(),
                              out.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Channel)->Name("Channel4096")->ArgName("channel")->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void BM_Histogram(benchmark::State& st)
{
    CellImage& img = Image();
    std::vector<std::uint8_t> bytes(img.state.PixelCount());
    mode2::ComputeChannel(mode2::Channel::Grey, img.state.m_red.get(), img.state.m_green.get(), img.state.m_blue.get(),
                          bytes.data(), bytes.size());
    for (auto _ : st)
        benchmark::DoNotOptimize(mode2::ChannelHistogram(bytes.data(), kSize, kSize, nullptr));
}
BENCHMARK(BM_Histogram)->Name("Histogram4096")->Unit(benchmark::kMillisecond);

void BM_Method(benchmark::State& st)
{
    CellImage& img = Image();
    std::vector<std::uint8_t> bytes(img.state.PixelCount());
    mode2::ComputeChannel(mode2::Channel::Grey, img.state.m_red.get(), img.state.m_green.get(), img.state.m_blue.get(),
                          bytes.data(), bytes.size());
    const mode2::Histogram h = mode2::ChannelHistogram(bytes.data(), kSize, kSize, nullptr);
    const auto method = static_cast<mode2::Method>(st.range(0));
    for (auto _ : st)
        benchmark::DoNotOptimize(mode2::MethodValue(method, h));
}
BENCHMARK(BM_Method)->Name("Method")->ArgName("otsu1_tri2_li3_iso4_yen5_mean6_min7")->DenseRange(1, 7)->Unit(benchmark::kMicrosecond);

// One change in the options dialog at 4096 x 4096: the mask planned again (the histogram and the
// method; the channel computed anew when arg 1: a change of channel to DAB) and the blend over
// the whole image, as the view paints it.
void BM_PreviewChange(benchmark::State& st)
{
    CellImage& img = Image();
    mode2::Pipeline pipeline;
    const bool newChannel = st.range(0) == 1;
    bool flip = false;
    for (auto _ : st) {
        st.PauseTiming();
        if (newChannel)
            pipeline.Forget();
        flip = !flip;
        const mode2::Options o = Threshold(newChannel ? mode2::Channel::Dab : mode2::Channel::Grey,
                                           flip ? mode2::Method::Otsu : mode2::Method::Li);
        st.ResumeTiming();
        mode2::MaskPlan plan;
        pipeline.PlanMask(img.state, o, plan);
        mode2::PaintMaskPreview(plan.bytes, kSize, img.surface, 0, 0, kSize, kSize, 0x00FFFFu);
        benchmark::ClobberMemory();
        st.PauseTiming();
        img.Restore();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_PreviewChange)->Name("PreviewChange4096")->ArgName("new_channel")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
