#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <random>

#include "core/pipeline/declump_stage.h"
#include "core/pipeline/mode2_pipeline.h"
#include "core/recognition/auto_engine.h"
#include "core/recognition/gray_sum.h"
#include "core/recognition/region_stages.h"
#include "core/recognition/search_area.h"
#include "core/state/parallel.h"
#include "reference/literal_recognition.h"
#include "reference/literal_stages.h"
#include "unit/engine_test_support.h"

using namespace enginetest;

namespace {

class Host : public AutoRunHost {
public:
    int low = -30;
    int high = 30;
    int maxCount = 100000;
    int minCount = 1;
    int cancelAtPump = 0; // 1-based; 0 never
    bool cancelInStages = false; // at the first pump after the progress passed 40
    int cancelFrom = 0;          // at the first pump with the progress at least this; 0 never
    int pumps = 0;
    std::vector<int> progress;

    void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB, int& highB) override
    {
        lowR = lowG = lowB = low;
        highR = highG = highB = high;
    }
    void GetMaskPixelLimits(int& maxC, int& minC) override
    {
        maxC = maxCount;
        minC = minCount;
    }
    COLORREF GetFillColor() override { return MakeColorRef(0, 255, 0); }
    void SetProgress(int p) override { progress.push_back(p); }
    bool PumpMessages() override
    {
        ++pumps;
        if (replaceIn && !progress.empty() && progress.back() > 40) {
            // a command the window layer should have refused: the image's planes replaced
            const std::size_t n = replaceIn->PixelCount();
            for (auto* plane : {&replaceIn->m_red, &replaceIn->m_green, &replaceIn->m_blue}) {
                plane->reset(new std::uint8_t[n]);
                std::fill_n(plane->get(), n, std::uint8_t(7));
            }
            replaceIn = nullptr;
        }
        return pumps == cancelAtPump || (cancelInStages && !progress.empty() && progress.back() > 40) ||
               (cancelFrom > 0 && !progress.empty() && progress.back() >= cancelFrom);
    }
    AnalysisState* replaceIn = nullptr; // at the first pump of the stage
};

AutoOutcome RunPipeline(AnalysisState& state, Host& host, Surface& surface, const mode2::Options& options,
                        bool* banded = nullptr, std::chrono::steady_clock::duration pumpInterval = {})
{
    state.m_mode2 = options;
    mode2::Pipeline pipeline;
    mode2::MaskPlan plan;
    EXPECT_EQ(pipeline.PlanMask(state, options, plan), mode2::MaskRefusal::None);
    mode2::RegionStages stages = mode2::MakeRegionStages(options);
    AutoEngine engine;
    if (pumpInterval > std::chrono::steady_clock::duration::zero())
        engine.SetPumpInterval(pumpInterval);
    const AutoOutcome outcome = pipeline.RunRegions(state, engine, host, surface.view, plan, stages);
    if (banded)
        *banded = engine.LastRunBanded();
    return outcome;
}

// Dark discs on a light ground.
struct Discs {
    std::vector<std::array<double, 3>> discs; // x, y, r
    Rgb operator()(int x, int y) const
    {
        for (const auto& d : discs)
            if ((x - d[0]) * (x - d[0]) + (y - d[1]) * (y - d[1]) <= d[2] * d[2])
                return {60, 50, 90};
        return {230, 225, 220};
    }
};

void LoadDiscs(AnalysisState& s, const Discs& discs, int w, int h)
{
    LoadImage(s, w, h, discs);
    s.m_targetColor = {60, 50, 90};
}

// A stage that cuts nothing (a least distance no two maxima reach): the results, the painting
// and the area's count equal those of the engine's own path, on random images and areas.
TEST(DeclumpStage, CuttingNothingGivesTheEnginesResults)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const int w = 2 + static_cast<int>(rng() % 50);
        const int h = 2 + static_cast<int>(rng() % 50);
        const RandomImage image(rng, w, h);
        AnalysisState a, b;
        LoadImage(a, w, h, image);
        LoadImage(b, w, h, image);
        if (rng() % 3 == 0) {
            const auto points = RandomPoints(rng, w, h);
            CloseArea(a, points);
            CloseArea(b, points);
        }
        const Rgb target = image(static_cast<int>(rng() % w), static_cast<int>(rng() % h));
        a.m_targetColor = b.m_targetColor = {target.r, target.g, target.b};
        Host hostA, hostB;
        hostA.minCount = hostB.minCount = static_cast<int>(rng() % 6);
        Surface shownA(a), shownB(b);
        mode2::Options cut;
        cut.split = rng() % 2 ? mode2::Split::Shape : mode2::Split::Intensity;
        cut.splitDistance = 1 << 20;
        ASSERT_EQ(RunPipeline(a, hostA, shownA, mode2::Options{}), AutoOutcome::Completed);
        ASSERT_EQ(RunPipeline(b, hostB, shownB, cut), AutoOutcome::Completed);
        ExpectSameResults(a, b);
        ExpectSameSurface(shownA, shownB);
    }
}

// Past the 9999 stop (12100 dots): the regions beyond those the engine's run forms are filled
// on, so that a stage sees them all, and the stop leaves the same pixels unreached.
TEST(DeclumpStage, CuttingNothingPastTheRegionLimitGivesTheEnginesResults)
{
    const auto dots = [](int x, int y) { return x % 2 == 0 && y % 2 == 0 ? Rgb{20, 20, 20} : Rgb{250, 250, 250}; };
    AnalysisState a, b;
    LoadImage(a, 220, 220, dots);
    LoadImage(b, 220, 220, dots);
    a.m_targetColor = b.m_targetColor = {20, 20, 20};
    Host hostA, hostB;
    Surface shownA(a), shownB(b);
    mode2::Options cut;
    cut.split = mode2::Split::Shape;
    cut.splitDistance = 1 << 20;
    ASSERT_EQ(RunPipeline(a, hostA, shownA, mode2::Options{}), AutoOutcome::Completed);
    ASSERT_EQ(RunPipeline(b, hostB, shownB, cut), AutoOutcome::Completed);
    EXPECT_EQ(a.m_auto.count, 9999);
    ExpectSameResults(a, b);
    ExpectSameSurface(shownA, shownB);
}

// With every stage on: the run's map is the literal stages' on the regions the engine forms,
// and the counts, positions and mean greys are those of that map.
TEST(DeclumpStage, RunsTheLiteralStagesOnTheEnginesRegions)
{
    std::mt19937 rng(9);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const int w = 30 + static_cast<int>(rng() % 40);
        const int h = 30 + static_cast<int>(rng() % 40);
        Discs discs;
        for (int k = 0; k < 6; ++k)
            discs.discs.push_back({double(rng() % w), double(rng() % h), 3.0 + rng() % 8});
        AnalysisState regions, run;
        LoadDiscs(regions, discs, w, h);
        LoadDiscs(run, discs, w, h);
        if (rng() % 2) {
            const auto points = RandomPoints(rng, w, h);
            CloseArea(regions, points);
            CloseArea(run, points);
        }
        Host all;
        all.minCount = 0;
        all.maxCount = INT_MAX;
        Surface shown0(regions), shown(run);
        ASSERT_EQ(RunPipeline(regions, all, shown0, mode2::Options{}), AutoOutcome::Completed);

        mode2::Options options;
        options.split = static_cast<mode2::Split>(1 + rng() % 2);
        options.splitDistance = static_cast<int>(rng() % 2 ? 0 : 3 + rng() % 6);
        options.fillHoles = rng() % 2;
        options.excludeEdges = rng() % 2;
        Host host;
        host.minCount = static_cast<int>(rng() % 20);
        ASSERT_EQ(RunPipeline(run, host, shown, options), AutoOutcome::Completed);

        // The literal stages on the regions.
        std::vector<int> map(regions.PixelCount());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int v = regions.m_auto.labelMap[y * w + x];
                const bool in = !regions.m_areaClosed ||
                                ref::IsInsideArea(x, y, w, h, regions.m_curveCount, regions.m_curveX.get(), regions.m_curveY.get());
                map[y * w + x] = v >= 0 ? v : in ? stages::kFree : stages::kOutsideArea;
            }
        std::vector<std::uint8_t> grey(map.size());
        for (std::size_t i = 0; i < grey.size(); ++i)
            grey[i] = static_cast<std::uint8_t>(ref::CursorGray(run.m_red[i], run.m_green[i], run.m_blue[i]));
        stages::StageInput in{w, h, map.data(), regions.m_auto.count, grey.data(), true, host.minCount, host.maxCount, 9999};
        stages::RegionStageOptions o;
        o.split = options.split == mode2::Split::Shape ? stages::SplitMethod::Shape : stages::SplitMethod::Intensity;
        o.splitDistance = options.splitDistance;
        o.fillHoles = options.fillHoles;
        o.excludeEdges = options.excludeEdges;
        const stages::StageResult expected = ref::RunRegionStages(in, o);

        ASSERT_EQ(run.m_auto.count, expected.labelCount);
        EXPECT_EQ(run.m_autoLeftOut, expected.leftOut);
        for (std::size_t i = 0; i < map.size(); ++i)
            ASSERT_EQ(run.m_auto.labelMap[i], map[i]) << "pixel " << i;
        for (int k = 0; k < expected.labelCount; ++k) {
            EXPECT_EQ(run.m_auto.position[k], (Point{expected.firstPixel[k] % w, expected.firstPixel[k] / w}));
            EXPECT_EQ(run.m_auto.pixelCount[k], expected.size[k]);
            long long total = 0;
            for (std::size_t i = 0; i < map.size(); ++i)
                if (map[i] == k)
                    total = ref::AddAutoGray(total, run.m_red[i], run.m_green[i], run.m_blue[i]);
            EXPECT_EQ(run.m_auto.meanGray[k], static_cast<int>(total / expected.size[k]));
        }
    }
}

// Dark discs, some of them rings (a light disc inside), touching in clumps, with specks of
// noise: regions to cut, holes to fill, regions on the border.
struct Clumps {
    std::vector<std::array<double, 4>> discs; // x, y, r, the hole's radius (0: none)
    std::vector<std::uint8_t> noise;
    int width = 0;
    Clumps(std::mt19937& rng, int w, int h) : noise(static_cast<std::size_t>(w) * h), width(w)
    {
        const int n = 1 + static_cast<int>(rng() % 14);
        for (int k = 0; k < n; ++k) {
            const double r = 2.0 + rng() % 9;
            discs.push_back({double(rng() % w), double(rng() % h), r, rng() % 3 == 0 ? r / 3 : 0.0});
        }
        for (std::uint8_t& v : noise)
            v = rng() % 40 == 0 ? static_cast<std::uint8_t>(1 + rng() % 2) : 0;
    }
    Rgb operator()(int x, int y) const
    {
        const std::uint8_t speck = noise[static_cast<std::size_t>(y) * width + x];
        if (speck)
            return speck == 1 ? Rgb{60, 50, 90} : Rgb{230, 225, 220};
        int shade = 230;
        bool hole = false;
        for (const auto& d : discs) {
            const double q = (x - d[0]) * (x - d[0]) + (y - d[1]) * (y - d[1]);
            if (q <= d[2] * d[2] && q > d[3] * d[3])
                shade = std::min(shade, 40 + static_cast<int>(std::sqrt(q) * 6)); // darker at the centre
            hole = hole || q <= d[3] * d[3];
        }
        // A hole's grey (223, 223, 223) is one whose mean takes the exact running sum.
        if (shade == 230 && hole)
            return {223, 223, 223};
        return {shade, shade - 5, std::min(255, shade + 20)};
    }
};

// On several cores a run with the stages takes the regions as the engine's bands form them and
// writes the map only where a stage changes it; on one thread (and with that way switched off)
// it forms them in full on the whole map. Both give the same results, bit for bit, and the same
// count of regions left out, on random images with every combination of the stages, both mask
// sources, search areas and limits.
TEST(DeclumpStage, StagesOnTheBandsRegionsEqualThoseOnTheWholeMap)
{
    std::mt19937 rng(31);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        const int w = 32 + static_cast<int>(rng() % 90);
        const int h = 32 + static_cast<int>(rng() % 90);
        const bool clumps = round % 4 != 3;
        const Clumps clumpImage(rng, w, h);
        const RandomImage randomImage(rng, w, h);
        std::vector<Point> points;
        if (rng() % 3 == 0)
            points = RandomPoints(rng, w, h);
        mode2::Options options;
        options.split = static_cast<mode2::Split>(rng() % 3);
        options.splitDistance = rng() % 2 ? 0 : static_cast<int>(2 + rng() % 8);
        options.fillHoles = rng() % 2;
        options.excludeEdges = rng() % 2;
        if (options.split == mode2::Split::None && !options.fillHoles && !options.excludeEdges)
            options.excludeEdges = true;
        if (rng() % 2) {
            options.source = mode2::MaskSource::Threshold;
            options.method = rng() % 2 ? mode2::Method::Otsu : mode2::Method::Value;
            options.value = 100 + static_cast<int>(rng() % 100);
            options.objects = clumps || rng() % 2 ? mode2::Objects::Dark : mode2::Objects::Bright;
        }
        const int minCount = static_cast<int>(rng() % 25) - 1;
        const int maxCount = rng() % 4 ? 100000 : static_cast<int>(20 + rng() % 200);
        const int threads[] = {1, 2, 3 + static_cast<int>(rng() % 6)};
        AnalysisState states[3];
        std::vector<Surface> shown;
        shown.reserve(3);
        for (int k = 0; k < 3; ++k) {
            AnalysisState& s = states[k];
            if (clumps) {
                LoadImage(s, w, h, clumpImage);
                s.m_targetColor = {60, 50, 90};
            } else {
                LoadImage(s, w, h, randomImage);
                const Rgb target = randomImage(static_cast<int>(rng() % w), static_cast<int>(rng() % h));
                s.m_targetColor = {target.r, target.g, target.b};
            }
            if (k > 0)
                s.m_targetColor = states[0].m_targetColor;
            if (!points.empty())
                CloseArea(s, points);
            shown.emplace_back(s);
            AutoEngine::SetThreads(threads[k]);
            Host host;
            host.low = -60;
            host.high = 60;
            host.minCount = minCount;
            host.maxCount = maxCount;
            s.m_mode2 = options;
            mode2::Pipeline pipeline;
            mode2::MaskPlan plan;
            ASSERT_EQ(pipeline.PlanMask(s, options, plan), mode2::MaskRefusal::None);
            mode2::RegionStages stages = mode2::MakeRegionStages(options);
            AutoEngine engine;
            ASSERT_EQ(pipeline.RunRegions(s, engine, host, shown.back().view, plan, stages), AutoOutcome::Completed);
            if (clumps) { // a random image of many tiny pieces takes the one fill queue
                EXPECT_EQ(engine.LastRunBanded(), threads[k] > 1) << "threads " << threads[k];
            }
        }
        AutoEngine::SetThreads(0);
        for (int k = 1; k < 3; ++k) {
            SCOPED_TRACE(threads[k]);
            ExpectSameResults(states[0], states[k]);
            ExpectSameSurface(shown[0], shown[static_cast<std::size_t>(k)]);
            EXPECT_EQ(states[0].m_autoLeftOut, states[k].m_autoLeftOut);
        }
        if (testing::Test::HasFatalFailure())
            break;
    }
    AutoEngine::SetThreads(0);
}

// Both ways of a run (the regions as the bands form them, on four threads; on the whole map, on
// one): two touching discs are two, and a cancel at the stage's first pump leaves nothing.
TEST(DeclumpStage, TwoTouchingDiscsAreTwoAndACancelDuringTheCutLeavesNothing)
{
    const Discs pair{{{{30, 30, 12}}, {{52, 30, 12}}}};
    for (const int threads : {1, 4})
        for (const mode2::Split split : {mode2::Split::Shape, mode2::Split::Intensity}) {
            SCOPED_TRACE(threads);
            AutoEngine::SetThreads(threads);
            AnalysisState s;
            LoadDiscs(s, pair, 90, 60);
            Host host;
            Surface shown(s);
            mode2::Options options;
            options.split = split;
            // Pumped after every band of rows, so the progress seen is every step a run can show.
            ASSERT_EQ(RunPipeline(s, host, shown, options, nullptr, std::chrono::nanoseconds(1)),
                      AutoOutcome::Completed);
            EXPECT_EQ(s.m_auto.count, 2);
            EXPECT_TRUE(std::is_sorted(host.progress.begin(), host.progress.end()))
                << testing::PrintToString(host.progress);

            // Cancelled at the stage's first pump, its progress past the regions' 40.
            AnalysisState c;
            LoadDiscs(c, pair, 90, 60);
            Host cancel;
            cancel.cancelInStages = true;
            Surface shownC(c);
            bool banded = false;
            EXPECT_EQ(RunPipeline(c, cancel, shownC, options, &banded), AutoOutcome::Cancelled);
            EXPECT_EQ(banded, threads > 1);
            EXPECT_EQ(cancel.progress.back(), 41);
            EXPECT_EQ(c.m_auto.count, 0);
            for (std::size_t i = 0; i < c.PixelCount(); ++i)
                ASSERT_EQ(c.m_auto.labelMap[i], -1) << "pixel " << i;
        }
    AutoEngine::SetThreads(0);
}

// A run whose bands take several slabs, pumping between them: its progress only grows, the
// bands' up to 40, the stage's 41 .. 79, then 80 and 90.
TEST(DeclumpStage, ProgressOfARunOfSeveralSlabsOnlyGrows)
{
    Discs discs;
    for (int k = 0; k < 40; ++k)
        discs.discs.push_back({50.0 + (k % 8) * 250, 50.0 + (k / 8) * 400, 20.0 + k % 7});
    AnalysisState s;
    LoadDiscs(s, discs, 2100, 2100);
    Host host;
    Surface shown(s);
    mode2::Options options;
    options.split = mode2::Split::Shape;
    options.fillHoles = true;
    s.m_mode2 = options;
    AutoEngine::SetThreads(2);
    AutoEngine engine;
    engine.SetPumpInterval(std::chrono::nanoseconds(1));
    mode2::Pipeline pipeline;
    mode2::MaskPlan plan;
    ASSERT_EQ(pipeline.PlanMask(s, options, plan), mode2::MaskRefusal::None);
    mode2::RegionStages stages = mode2::MakeRegionStages(options);
    ASSERT_EQ(pipeline.RunRegions(s, engine, host, shown.view, plan, stages), AutoOutcome::Completed);
    AutoEngine::SetThreads(0);
    EXPECT_TRUE(engine.LastRunBanded());
    EXPECT_EQ(s.m_auto.count, 40);
    EXPECT_TRUE(std::is_sorted(host.progress.begin(), host.progress.end()));
    EXPECT_GT(host.pumps, 3);
    ASSERT_GE(host.progress.size(), 2u);
    EXPECT_EQ(host.progress.end()[-2], 80);
    EXPECT_EQ(host.progress.back(), 90);
}

// Should a command pumped during the stage replace the image anyway (the window layer refuses
// such commands during a run), the stage reads it no further and the run says it was
// abandoned, on both ways of a run (the stage on one thread, so that no other one is still at
// work when the pump returns).
TEST(DeclumpStage, AnImageReplacedDuringTheStageAbandonsTheRun)
{
    const Discs pair{{{{30, 30, 12}}, {{52, 30, 12}}, {{30, 70, 12}}, {{52, 70, 12}}}};
    parallel::SetJobsAtOnce(1 << 20);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        AutoEngine::SetThreads(threads);
        AnalysisState s;
        LoadDiscs(s, pair, 90, 100);
        Host host;
        host.replaceIn = &s;
        Surface shown(s);
        mode2::Options options;
        options.split = mode2::Split::Intensity;
        options.fillHoles = true;
        bool banded = false;
        EXPECT_EQ(RunPipeline(s, host, shown, options, &banded), AutoOutcome::Abandoned);
        EXPECT_EQ(banded, threads > 1);
        EXPECT_EQ(host.replaceIn, nullptr);
        EXPECT_EQ(s.m_auto.count, 0);
    }
    AutoEngine::SetThreads(0);
    parallel::SetJobsAtOnce(1);
}

// With the distance estimated, the regions of more than one maximum are cut once every region
// has been looked at, from the distances and heights kept since, or, past the bytes that may
// be kept, worked out again: the same pieces however many are kept, on random clumps with and
// without holes filled, by shape and by intensity, as on one thread. A cancel once the
// waiting cuts have begun (the progress at 60) leaves nothing.
TEST(DeclumpStage, WaitingCutsKeptOrWorkedOutAgainGiveTheSamePieces)
{
    const std::size_t keptBefore = stages::KeptBytesOfWaitingCuts();
    std::mt19937 rng(57);
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        const int w = 60 + static_cast<int>(rng() % 80);
        const int h = 60 + static_cast<int>(rng() % 80);
        const Clumps image(rng, w, h);
        mode2::Options options;
        options.split = round % 2 ? mode2::Split::Shape : mode2::Split::Intensity;
        options.fillHoles = rng() % 2;
        options.excludeEdges = rng() % 2;
        Host host;
        host.low = -60;
        host.high = 60;
        host.minCount = static_cast<int>(rng() % 20);
        // as many kept as a label map's bytes allow, some (a patch of 40 x 40 pixels' worth on
        // each thread), none; on one thread the whole map's way
        const std::size_t kept[] = {std::size_t(256) << 20, 40 * 40 * 10 * 4, 0, 0};
        const int threads[] = {4, 4, 4, 1};
        AnalysisState states[4];
        std::vector<Surface> shown;
        shown.reserve(4);
        for (int k = 0; k < 4; ++k) {
            LoadImage(states[k], w, h, image);
            states[k].m_targetColor = {60, 50, 90};
            shown.emplace_back(states[k]);
            stages::SetKeptBytesOfWaitingCuts(kept[k]);
            AutoEngine::SetThreads(threads[k]);
            Host run = host;
            ASSERT_EQ(RunPipeline(states[k], run, shown.back(), options), AutoOutcome::Completed);
        }
        for (int k = 1; k < 4; ++k) {
            SCOPED_TRACE(k);
            ExpectSameResults(states[0], states[k]);
            ExpectSameSurface(shown[0], shown[static_cast<std::size_t>(k)]);
            EXPECT_EQ(states[0].m_autoLeftOut, states[k].m_autoLeftOut);
        }
        for (const std::size_t bytes : {std::size_t(256) << 20, std::size_t(0)}) {
            stages::SetKeptBytesOfWaitingCuts(bytes);
            AutoEngine::SetThreads(4);
            AnalysisState c;
            LoadImage(c, w, h, image);
            c.m_targetColor = {60, 50, 90};
            Surface shownC(c);
            Host cancel = host;
            cancel.cancelFrom = 60;
            const AutoOutcome outcome = RunPipeline(c, cancel, shownC, options);
            // a picture whose regions all have one maximum has no cuts to wait for
            if (std::find(cancel.progress.begin(), cancel.progress.end(), 60) == cancel.progress.end())
                continue;
            EXPECT_EQ(outcome, AutoOutcome::Cancelled);
            EXPECT_EQ(c.m_auto.count, 0);
            for (std::size_t i = 0; i < c.PixelCount(); ++i)
                ASSERT_EQ(c.m_auto.labelMap[i], -1) << "pixel " << i;
        }
        if (testing::Test::HasFatalFailure())
            break;
    }
    stages::SetKeptBytesOfWaitingCuts(keptBefore);
    AutoEngine::SetThreads(0);
}

// Past the 9999 stop (10816 squares of 2 x 2, some with a pixel cut out, some touching in
// pairs), on four threads as on one: the same pieces numbered, the same left -1 beyond the
// stop, the same left out, for each of the stages.
TEST(DeclumpStage, PastTheRegionLimitBothWaysGiveTheSameResults)
{
    const auto squares = [](int x, int y) {
        const int cx = x % 5, cy = y % 5, k = (x / 5) * 7 + (y / 5) * 3;
        const bool in = (cx < 2 && cy < 2 && !(k % 11 == 0 && cx == 1 && cy == 1)) || (k % 13 == 0 && cx == 2 && cy == 0);
        return in ? Rgb{20, 20, 20} : Rgb{250, 250, 250};
    };
    struct Case {
        mode2::Split split;
        int distance;
        bool holes;
        bool edges;
    };
    for (const Case c : {Case{mode2::Split::Shape, 1, false, false}, Case{mode2::Split::None, 0, true, true},
                         Case{mode2::Split::Intensity, 0, true, false}, Case{mode2::Split::None, 0, false, true}}) {
        SCOPED_TRACE(static_cast<int>(c.split) * 100 + c.distance * 10 + c.holes * 2 + c.edges);
        AnalysisState a, b;
        mode2::Options options;
        options.split = c.split;
        options.splitDistance = c.distance;
        options.fillHoles = c.holes;
        options.excludeEdges = c.edges;
        for (AnalysisState* s : {&a, &b}) {
            LoadImage(*s, 520, 520, squares);
            s->m_targetColor = {20, 20, 20};
        }
        Surface viewA(a), viewB(b);
        Host hostA, hostB;
        AutoEngine::SetThreads(1);
        ASSERT_EQ(RunPipeline(a, hostA, viewA, options), AutoOutcome::Completed);
        AutoEngine::SetThreads(4);
        bool banded = false;
        ASSERT_EQ(RunPipeline(b, hostB, viewB, options, &banded), AutoOutcome::Completed);
        AutoEngine::SetThreads(0);
        EXPECT_TRUE(banded);
        EXPECT_EQ(a.m_auto.count, 9999);
        ExpectSameResults(a, b);
        ExpectSameSurface(viewA, viewB);
        EXPECT_EQ(a.m_autoLeftOut, b.m_autoLeftOut);
        int beyond = 0;
        for (std::size_t i = 0; i < a.PixelCount(); ++i)
            beyond += a.m_auto.labelMap[i] == -1;
        EXPECT_GT(beyond, 0);
    }
}

} // namespace
