#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <random>

#include "core/pipeline/mask_preview.h"
#include "core/pipeline/mode2_pipeline.h"
#include "core/recognition/auto_engine.h"
#include "core/workflow/workflow.h"
#include "res/strings_declump.h"
#include "res/strings_mode2.h"
#include "unit/engine_test_support.h"

using namespace enginetest;

namespace {

class Host : public AutoRunHost {
public:
    int low[3] = {-100, -100, -100};
    int high[3] = {100, 100, 100};
    int maxCount = 10000;
    int minCount = 10;
    COLORREF fill = MakeColorRef(0, 255, 0);
    void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB, int& highB) override
    {
        lowR = low[0];
        highR = high[0];
        lowG = low[1];
        highG = high[1];
        lowB = low[2];
        highB = high[2];
    }
    void GetMaskPixelLimits(int& maxC, int& minC) override
    {
        maxC = maxCount;
        minC = minCount;
    }
    COLORREF GetFillColor() override { return fill; }
    void SetProgress(int) override {}
    bool PumpMessages() override { return false; }
};

// A stage before the limits that changes nothing: the run then forms its regions in full first.
class Unchanged : public mode2::RegionStage {
public:
    bool WorksBeforeLimits() const override { return true; }
    explicit Unchanged(int* seen = nullptr) : m_seen(seen) {}
    bool BeforeLimits(mode2::RegionMap& regions) override
    {
        if (m_seen)
            *m_seen = regions.count;
        return true;
    }

private:
    int* m_seen;
};

// A stage that takes the first region away before the limits.
class DropFirst : public mode2::RegionStage {
public:
    bool WorksBeforeLimits() const override { return true; }
    bool BeforeLimits(mode2::RegionMap& regions) override
    {
        const std::size_t n = static_cast<std::size_t>(regions.width) * static_cast<std::size_t>(regions.height);
        for (std::size_t i = 0; i < n; ++i)
            if (regions.labels[i] == 0)
                regions.labels[i] = -2;
        return true;
    }
};

AutoOutcome RunThreshold(AnalysisState& s, Surface& shown, Host& host, const mode2::Options& o,
                         mode2::RegionStages stages, mode2::MaskReport* report = nullptr)
{
    AutoEngine engine;
    engine.SetPumpInterval(std::chrono::milliseconds(20));
    mode2::Pipeline pipeline;
    mode2::MaskPlan plan;
    EXPECT_EQ(pipeline.PlanMask(s, o, plan), mode2::MaskRefusal::None);
    if (report)
        *report = plan.report;
    return pipeline.RunRegions(s, engine, host, shown.view, plan, stages);
}

int AreaPixelCountOf(const AnalysisState& s)
{
    AreaInside inside;
    EXPECT_TRUE(inside.Build(s.m_width, s.m_height, s.m_curveCount, s.m_curveX.get(), s.m_curveY.get()));
    return inside.PixelCount();
}

} // namespace

// Where a threshold's mask equals the colour window's (red at or below T, or above it, against
// a window of the whole range on green and blue), every result, the search area's count and
// the painted image are those of the window run, bit for bit: by the engine on one thread and
// on several, and by the path that forms the regions in full for stages before the limits.
TEST(Mode2Pipeline, ThresholdMaskEqualToTheWindowsGivesTheSameResults)
{
    std::mt19937 rng(17);
    MessageLog log;
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        const bool big = round % 10 == 9;
        const int w = big ? 500 + static_cast<int>(rng() % 200) : 1 + static_cast<int>(rng() % 50);
        const int h = big ? 520 + static_cast<int>(rng() % 100) : 1 + static_cast<int>(rng() % 50);
        AutoEngine::SetThreads(round % 3 == 0 ? 1 : round % 3 == 1 ? 4 : 0);
        const RandomImage image(rng, w, h);
        AnalysisState window, threshold, full;
        for (AnalysisState* s : {&window, &threshold, &full})
            LoadImage(*s, w, h, image);
        if (rng() % 3 == 0) {
            const auto points = RandomPoints(rng, w, h);
            for (AnalysisState* s : {&window, &threshold, &full})
                CloseArea(*s, points);
        }
        const int t = static_cast<int>(rng() % 256);
        const bool dark = rng() % 2;
        Host host;
        host.maxCount = rng() % 3 ? 10000 : static_cast<int>(rng() % 500);
        host.minCount = static_cast<int>(rng() % 20) - 1;
        host.fill = MakeColorRef(rng() % 256, rng() % 256, rng() % 256);
        // The window: red 0 .. T (dark) or T + 1 .. 255 (bright), green and blue whole.
        Host windowHost = host;
        const int target = dark ? t : std::min(t + 1, 255);
        window.m_targetColor = {target, 128, 128};
        windowHost.low[0] = dark ? -255 : 0;
        windowHost.high[0] = dark ? 0 : 255;
        windowHost.low[1] = windowHost.low[2] = -255;
        windowHost.high[1] = windowHost.high[2] = 255;
        if (!dark && t == 255)
            windowHost.low[0] = 1; // the bright side of 255 is empty: a window of nothing
        Surface windowShown(window), thresholdShown(threshold), fullShown(full);
        AutoEngine engine;
        ASSERT_EQ(engine.Run(window, windowHost, windowShown.view), AutoOutcome::Completed);

        mode2::Options o;
        o.source = mode2::MaskSource::Threshold;
        o.channel = mode2::Channel::Red;
        o.method = mode2::Method::Value;
        o.value = t;
        o.objects = dark ? mode2::Objects::Dark : mode2::Objects::Bright;
        mode2::MaskReport report;
        ASSERT_EQ(RunThreshold(threshold, thresholdShown, host, o, {}, &report), AutoOutcome::Completed);
        EXPECT_TRUE(report.threshold);
        EXPECT_EQ(report.value, t);
        ExpectSameResults(threshold, window);
        ExpectSameSurface(thresholdShown, windowShown);

        mode2::RegionStages stages;
        stages.push_back(std::make_unique<Unchanged>());
        ASSERT_EQ(RunThreshold(full, fullShown, host, o, std::move(stages)), AutoOutcome::Completed);
        ExpectSameResults(full, window);
        ExpectSameSurface(fullShown, windowShown);
        if (testing::Test::HasFatalFailure())
            break;
    }
    AutoEngine::SetThreads(0);
}

// A stage before the limits sees every region the fill forms, whatever the limits, and what it
// changes is numbered and measured: without the first region the rest keep their order.
TEST(Mode2Pipeline, StageBeforeTheLimitsSeesAllRegionsAndItsChangesCount)
{
    // Four squares of dark pixels, of 4, 9, 16 and 25 pixels, on white.
    const auto pixel = [](int x, int y) {
        const int sizes[4] = {2, 3, 4, 5};
        for (int k = 0; k < 4; ++k) {
            const int x0 = 2 + 8 * k;
            if (x >= x0 && x < x0 + sizes[k] && y >= 2 && y < 2 + sizes[k])
                return Rgb{20, 20, 20};
        }
        return Rgb{250, 250, 250};
    };
    mode2::Options o;
    o.source = mode2::MaskSource::Threshold;
    o.method = mode2::Method::Otsu;
    AnalysisState plain, dropped;
    LoadImage(plain, 40, 10, pixel);
    LoadImage(dropped, 40, 10, pixel);
    Surface plainShown(plain), droppedShown(dropped);
    Host host;
    host.minCount = 5; // the 4-pixel square is below the limit
    mode2::RegionStages seeing;
    int seen = -1;
    seeing.push_back(std::make_unique<Unchanged>(&seen));
    ASSERT_EQ(RunThreshold(plain, plainShown, host, o, std::move(seeing)), AutoOutcome::Completed);
    EXPECT_EQ(seen, 4);
    ASSERT_EQ(plain.m_auto.count, 3);
    EXPECT_EQ(plain.m_auto.pixelCount[0], 9);

    mode2::RegionStages dropping;
    dropping.push_back(std::make_unique<DropFirst>());
    host.minCount = 0;
    ASSERT_EQ(RunThreshold(dropped, droppedShown, host, o, std::move(dropping)), AutoOutcome::Completed);
    ASSERT_EQ(dropped.m_auto.count, 3);
    EXPECT_EQ(dropped.m_auto.pixelCount[0], 9);
    EXPECT_EQ(dropped.m_auto.position[0], (Point{10, 2}));
    EXPECT_EQ(dropped.m_auto.labelMap[2 * 40 + 2], -2);
}

// The workflow refuses a threshold run with no pixel to take it from (a search area that holds
// none) or no threshold found, with a message, and keeps the results it holds; a run keeps
// the channel and the threshold with its results.
TEST(Mode2Pipeline, WorkflowRefusesWithoutPixelsOrThresholdAndKeepsTheReport)
{
    MessageLog log;
    AnalysisState s;
    LoadImage(s, 30, 20, [](int x, int) { return x < 15 ? Rgb{30, 30, 30} : Rgb{220, 220, 220}; });
    s.m_mode = MODE_AUTO;
    s.m_mode2.source = mode2::MaskSource::Threshold;
    s.m_mode2.method = mode2::Method::Otsu;
    struct Panel : FunctionDlgOps {
        bool IsAreaEntryOn() override { return false; }
        void GetToleranceOffsets(int&, int&, int&, int&, int&, int&) override {}
        void GetMaskPixelLimits(int& maxCount, int& minCount) override
        {
            maxCount = 100000;
            minCount = 1;
        }
        void ClearAreaEntry() override {}
        void ClearActivePageCheck() override {}
        void ShowPanel(bool) override {}
    } panel;
    s.m_pFunctionDlg = &panel;
    Workflow flow(s);
    struct Progress : RunProgress {
        void SetProgress(int) override {}
        bool PumpMessages() override { return false; }
    } progress;
    ASSERT_EQ(flow.RunAutomatic(progress), AutoOutcome::Completed);
    EXPECT_TRUE(s.m_autoMask.threshold);
    EXPECT_EQ(s.m_autoMask.channel, mode2::Channel::Grey);
    EXPECT_EQ(s.m_autoMask.value, 30); // Otsu of two values: the lower
    EXPECT_EQ(mode2::ReportText(s.m_autoMask), "grey 30 (otsu)");
    const int held = s.m_auto.count;
    EXPECT_EQ(held, 1);

    // Minimum finds no two peaks in two values.
    s.m_mode2.method = mode2::Method::Minimum;
    log.messages.clear();
    EXPECT_EQ(flow.RunAutomatic(progress), AutoOutcome::Refused);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].first, res::kMode2NoThreshold);
    EXPECT_EQ(s.m_auto.count, held);
    EXPECT_TRUE(s.m_autoMask.threshold);

    // An area through three points on a line holds no pixel.
    s.m_mode2.method = mode2::Method::Otsu;
    CloseArea(s, {{3, 3}, {6, 3}, {9, 3}});
    ASSERT_EQ(s.m_areaClosed ? AreaPixelCountOf(s) : -1, 0);
    log.messages.clear();
    EXPECT_EQ(flow.RunAutomatic(progress), AutoOutcome::Refused);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].first, res::kMode2NoPixels);
}

// The preview's blend over a rectangle equals the literal blend pixel by pixel, taking exactly the
// pixels whose byte lies on the objects' side, and leaves everything outside the rectangle.
TEST(Mode2Pipeline, PreviewBlendsTheTakenPixelsOfTheRectangle)
{
    std::mt19937 rng(23);
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + static_cast<int>(rng() % 300), h = 1 + static_cast<int>(rng() % 200);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * h);
        std::vector<std::uint32_t> pixels(bytes.size()), want;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(rng());
            pixels[i] = 0xFF000000u | (rng() & 0xFFFFFFu);
        }
        want = pixels;
        const int lo = static_cast<int>(rng() % 257), hi = static_cast<int>(rng() % 256);
        const int x0 = static_cast<int>(rng() % (w + 2)) - 1, x1 = static_cast<int>(rng() % (w + 2));
        const int y0 = static_cast<int>(rng() % (h + 2)) - 1, y1 = static_cast<int>(rng() % (h + 2));
        const std::uint32_t color = rng() & 0xFFFFFFu;
        for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                if (lo <= bytes[i] && bytes[i] <= hi)
                    want[i] = mode2::PreviewPixel(pixels[i], color);
            }
        mode2::PaintMaskPreview(ByteMask{bytes.data(), lo, hi}, w, PixelSurface{pixels.data(), w, h, w}, x0, y0, x1, y1,
                                color);
        ASSERT_EQ(pixels, want) << round;
    }
    // Half of each channel of both: white over black is grey, no carry between channels.
    EXPECT_EQ(mode2::PreviewPixel(0xFF000000u, 0xFFFFFFu), 0xFF7F7F7Fu);
    EXPECT_EQ(mode2::PreviewPixel(0xFFFF0000u, 0x0000FFu), 0xFF7F007Fu);
}

// Options changed while a run pumps (the options dialog stays open beside the progress window):
// the run counts with the options it started with and its status says so, and the preview asked
// for meanwhile is the one planned after it.
TEST(Mode2Pipeline, OptionsChangedDuringARunTakeEffectAfterIt)
{
    struct Log : MessageReporter {
        Log() { SetMessageReporter(this); }
        ~Log() override { SetMessageReporter(nullptr); }
        void Report(std::string_view, std::string_view) override {}
        void ShowStatus(std::string_view text) override { status.emplace_back(text); }
        std::vector<std::string> status;
    } log;
    AnalysisState s;
    LoadImage(s, 30, 20, [](int x, int y) { return x < 15 && y > 2 ? Rgb{30, 30, 30} : Rgb{220, 220, 220}; });
    s.m_mode = MODE_AUTO;
    s.m_mode2.source = mode2::MaskSource::Threshold;
    s.m_mode2.method = mode2::Method::Value;
    s.m_mode2.value = 100;
    struct Progress : RunProgress {
        std::function<void()> onPump;
        void SetProgress(int) override {}
        bool PumpMessages() override
        {
            if (onPump)
                std::exchange(onPump, nullptr)();
            return false;
        }
    } progress;
    struct Panel : FunctionDlgOps {
        bool IsAreaEntryOn() override { return false; }
        void GetToleranceOffsets(int&, int&, int&, int&, int&, int&) override {}
        void GetMaskPixelLimits(int& maxCount, int& minCount) override
        {
            maxCount = 100000;
            minCount = 1;
        }
        void ClearAreaEntry() override {}
        void ClearActivePageCheck() override {}
        void ShowPanel(bool) override {}
    } panel;
    s.m_pFunctionDlg = &panel;
    Workflow flow(s);
    mode2::Options bright = s.m_mode2;
    bright.objects = mode2::Objects::Bright;
    bright.excludeEdges = true;
    progress.onPump = [&] {
        ASSERT_TRUE(flow.IsRunning());
        s.m_mode2 = bright;
        flow.SetMaskPreview(true, bright);
    };
    ASSERT_EQ(flow.RunAutomatic(progress), AutoOutcome::Completed);
    ASSERT_EQ(progress.onPump, nullptr); // the run pumped
    // The dark object of the options the run began with, and no word of edges it did not leave out.
    EXPECT_EQ(s.m_auto.count, 1);
    EXPECT_EQ(s.m_auto.pixelCount[0], 15 * 17);
    ASSERT_FALSE(log.status.empty());
    const std::string edges = std::string(res::kStatusEdgeLeftOut).substr(0, 9); // 端の領域を
    for (const std::string& line : log.status)
        EXPECT_EQ(line.find(edges), std::string::npos) << line;
    // The preview is the bright side's, planned now.
    mode2::MaskRefusal refusal = mode2::MaskRefusal::NoPixels;
    const mode2::MaskPlan* plan = flow.MaskPreview(&refusal);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(refusal, mode2::MaskRefusal::None);
    mode2::MaskPlan want;
    mode2::Pipeline pipeline;
    ASSERT_EQ(pipeline.PlanMask(s, bright, want), mode2::MaskRefusal::None);
    EXPECT_EQ(plan->report.value, want.report.value);
    EXPECT_EQ(plan->bytes.lo, want.bytes.lo);
    EXPECT_EQ(plan->bytes.hi, want.bytes.hi);
}
