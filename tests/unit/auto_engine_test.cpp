#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <algorithm>
#include <bit>
#include <functional>
#include <mutex>
#include <random>

#include "core/state/buffers.h"
#include "core/recognition/auto_engine.h"
#include "core/recognition/gray_sum.h"
#include "core/recognition/primitives.h"
#include "core/results/label_map_hash.h"
#include "core/results/row_ordered_hash.h"
#include "reference/literal_engines.h"
#include "reference/literal_measures.h"
#include "res/strings.h"
#include "unit/engine_test_support.h"

using namespace enginetest;

namespace {

// What a run says of its map's final rows: each row as it was when said final, how often each
// was said, and the hash taken from them in row order.
struct FinalRowsWatch {
    std::mutex mutex;
    std::vector<int> rows;
    std::vector<int> said;
    results::RowOrderedHash hash;

    void Say(const int* labels, int width, int height, int first, int end)
    {
        hash.RowsFinal(labels, width, height, first, end);
        const std::lock_guard lock(mutex);
        const std::size_t w = static_cast<std::size_t>(width);
        if (said.empty()) {
            rows.assign(w * static_cast<std::size_t>(height), INT_MIN);
            said.assign(static_cast<std::size_t>(height), 0);
        }
        for (int y = first; y < end; ++y) {
            ++said[static_cast<std::size_t>(y)];
            std::copy(labels + y * w, labels + (y + 1) * w, rows.begin() + static_cast<std::ptrdiff_t>(y * w));
        }
    }

    // Every row said once, and as the run left it; the hash that of the whole map.
    void ExpectFinal(const AnalysisState& s)
    {
        const int* map = s.m_auto.labelMap.get();
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(said, std::vector<int>(static_cast<std::size_t>(s.m_height), 1)) << "a row not said once";
        EXPECT_TRUE(std::equal(rows.begin(), rows.end(), map)) << "a row changed after it was said final";
        EXPECT_EQ(hash.Value(map, s.m_width, s.m_height), results::HashLabelMap(map, s.PixelCount()));
    }
};

class TestHost : public AutoRunHost {
public:
    FinalRowsWatch* finalRows = nullptr;
    void RowsFinal(const int* labels, int width, int height, int first, int end) override
    {
        if (finalRows)
            finalRows->Say(labels, width, height, first, end);
    }
    int low = -100;
    int high = 100;
    int maxCount = 10000;
    int minCount = 10;
    COLORREF fill = MakeColorRef(0, 255, 0);
    int cancelAtPump = 0; // 1-based; 0 never
    int pumps = 0;
    std::vector<int> progress;
    std::function<void()> onPump;

    void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB,
                             int& highB) override
    {
        lowR = lowG = lowB = low;
        highR = highG = highB = high;
    }
    void GetMaskPixelLimits(int& maxC, int& minC) override
    {
        maxC = maxCount;
        minC = minCount;
    }
    COLORREF GetFillColor() override { return fill; }
    void SetProgress(int p) override { progress.push_back(p); }
    bool PumpMessages() override
    {
        ++pumps;
        if (onPump)
            onPump();
        return pumps == cancelAtPump;
    }
};

struct Pair {
    AnalysisState fast;
    AnalysisState literal;
};

// Runs both with the same host settings; the engine pumps before every region like the literal
// code, so a cancel lands before the same region.
void RunBoth(Pair& p, Surface& fastShown, Surface& literalShown, const TestHost& settings,
             MessageLog& log)
{
    TestHost fastHost = settings;
    TestHost literalHost = settings;
    AutoEngine engine;
    engine.SetPumpInterval(std::chrono::steady_clock::duration::zero());
    log.messages.clear();
    const AutoOutcome fast = engine.Run(p.fast, fastHost, fastShown.view);
    const auto fastMessages = log.messages;
    log.messages.clear();
    const AutoOutcome literal = ref::RecognizeAutomatic(p.literal, literalHost, literalShown.view);
    ASSERT_EQ(fast, literal);
    EXPECT_EQ(fastMessages, log.messages);
    EXPECT_EQ(fastHost.pumps, literalHost.pumps);
    ExpectSameResults(p.fast, p.literal);
    ExpectSameSurface(fastShown, literalShown);
    // The engine's progress is the literal's plus steps between 40 and 80.
    std::vector<int> fixed;
    for (int v : fastHost.progress)
        if (v % 10 == 0 && (v <= 40 || v >= 80))
            fixed.push_back(v);
    EXPECT_EQ(fixed, literalHost.progress);
    EXPECT_TRUE(std::is_sorted(fastHost.progress.begin(), fastHost.progress.end()));
}

// Both states of a pair loaded with one random image (speckled: two colours at random, many
// small regions) and, one time in three, closed around the same random area.
RandomImage LoadRandomPair(std::mt19937& rng, Pair& p, int w, int h, bool speckled)
{
    RandomImage image(rng, w, h);
    if (speckled) {
        image.palette = {{30, 60, 90}, {200, 180, 160}};
        for (int& c : image.index)
            c = rng() % 2;
    }
    LoadImage(p.fast, w, h, image);
    LoadImage(p.literal, w, h, image);
    if (rng() % 3 == 0) {
        const auto points = RandomPoints(rng, w, h);
        CloseArea(p.fast, points);
        CloseArea(p.literal, points);
    }
    return image;
}

int RandomLimit(std::mt19937& rng)
{
    static const int values[] = {-1, 0, 1, 2, 3, 5, 12, 60, 400, 10000};
    return values[rng() % std::size(values)];
}

} // namespace

// Random images, target colours, offsets, limits and search areas, and cancels at random
// pumps: every result member, the painted image, the pumps and the messages equal those of
// the literal algorithm.
TEST(AutoEngine, MatchesLiteralOnRandomImages)
{
    std::mt19937 rng(7);
    MessageLog log;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const bool big = round % 20 == 19;
        const int w = big ? 80 + static_cast<int>(rng() % 60) : 1 + static_cast<int>(rng() % 40);
        const int h = big ? 80 + static_cast<int>(rng() % 60) : 1 + static_cast<int>(rng() % 40);
        Pair p;
        const RandomImage image = LoadRandomPair(rng, p, w, h, round % 5 == 4);
        // Results held before the run stay where the run does not write.
        p.fast.m_manual.count = p.literal.m_manual.count = 3;
        p.fast.m_auto.position[5000] = p.literal.m_auto.position[5000] = {1, 2};
        const Rgb target = rng() % 4 ? image(static_cast<int>(rng() % w), static_cast<int>(rng() % h))
                                     : Rgb{static_cast<int>(rng() % 256), static_cast<int>(rng() % 256),
                                           static_cast<int>(rng() % 256)};
        p.fast.m_targetColor = p.literal.m_targetColor = {target.r, target.g, target.b};
        TestHost settings;
        settings.low = -static_cast<int>(rng() % 80);
        settings.high = static_cast<int>(rng() % 80);
        // Mostly limits that accept, but also ones that reject (min above max included).
        settings.maxCount = rng() % 3 ? 10000 : RandomLimit(rng);
        settings.minCount = rng() % 3 ? static_cast<int>(rng() % 4) - 1 : RandomLimit(rng);
        settings.fill = MakeColorRef(rng() % 256, rng() % 256, rng() % 256);
        if (rng() % 4 == 0)
            settings.cancelAtPump = 1 + static_cast<int>(rng() % 12);
        Surface fastShown(p.fast), literalShown(p.literal);
        RunBoth(p, fastShown, literalShown, settings, log);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

// The final pass on several cores: bands of rows paint and count, and the grey sums that need
// the exact running total are taken a region at a time over its extent, or in one row-major
// pass when the extents together are far larger than the image (the rings). Every result and
// the painted image equal the literal run's, at every number of threads.
TEST(AutoEngine, FinalPassOnSeveralCoresMatchesLiteral)
{
    // A colour whose grey value lies just below a whole number, so that its regions need the
    // exact sum, and a neighbour that does not.
    Rgb exact{-1, 0, 0};
    for (int c = 0; c < 256 * 256 * 256 && exact.r < 0; ++c)
        if (AutoGrayWhole(c >> 16, (c >> 8) & 0xFF, c & 0xFF) == kGrayNeedsExact)
            exact = {c >> 16, (c >> 8) & 0xFF, c & 0xFF};
    ASSERT_GE(exact.r, 0);
    const Rgb near{exact.r, exact.g, std::min(255, exact.b + 1)};
    const Rgb far{250, 250, 250};

    struct Case {
        const char* name;
        int threads, width, height;
        std::function<Rgb(int, int)> pixel;
        Rgb target;
        int tolerance;
    };
    std::mt19937 rng(29);
    std::vector<int> blocks(64 * 64);
    for (int& b : blocks)
        b = static_cast<int>(rng() % 3);
    const auto blocky = [&](int x, int y) {
        const int b = blocks[static_cast<std::size_t>((y / 5) % 64 * 64 + (x / 7) % 64)];
        return b == 0 ? exact : b == 1 ? near : far;
    };
    const auto rings = [&](int x, int y) {
        const int ring = std::min({x, y, 95 - x, 95 - y});
        return ring % 2 ? far : ((x + y) % 5 ? near : exact);
    };
    const auto checker = [](int x, int y) { return (x + y) % 2 ? Rgb{0, 0, 0} : Rgb{200, 100, 50}; };
    const Case cases[] = {
        {"blocks, 2 threads", 2, 150, 170, blocky, exact, 1},
        {"blocks, 7 threads", 7, 150, 170, blocky, exact, 1},
        {"blocks, 16 threads", 16, 97, 300, blocky, exact, 1},
        {"exact regions only, 3 threads", 3, 120, 64, blocky, exact, 0},
        {"rings, 4 threads", 4, 96, 96, rings, exact, 1},
        {"stopped after 9999, 5 threads", 5, 142, 142, checker, {200, 100, 50}, 0},
    };
    MessageLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoEngine::SetThreads(c.threads);
        Pair p;
        LoadImage(p.fast, c.width, c.height, c.pixel);
        LoadImage(p.literal, c.width, c.height, c.pixel);
        p.fast.m_targetColor = p.literal.m_targetColor = {c.target.r, c.target.g, c.target.b};
        TestHost settings;
        settings.low = -c.tolerance;
        settings.high = c.tolerance;
        settings.minCount = 1;
        Surface fastShown(p.fast), literalShown(p.literal);
        RunBoth(p, fastShown, literalShown, settings, log);
        EXPECT_GT(p.fast.m_auto.count, 1);
    }
    AutoEngine::SetThreads(0);
}

// Regions in row 0 and column 0 under the fill's bounds 0, 0, width, height: row 0 is
// reached by steps right, column 0 by steps down, and a pixel of column 0 reached only by a
// step to the left is a region of its own.
TEST(AutoEngine, RowZeroAndColumnZero)
{
    MessageLog log;
    Pair p;
    const auto pixel = [](int x, int y) {
        const bool in = y == 0 || (x == 0 && (y == 2 || y == 3)) || (y == 5 && x <= 3) ||
                        (x == 2 && y == 4);
        return in ? Rgb{10, 10, 10} : Rgb{250, 250, 250};
    };
    LoadImage(p.fast, 8, 8, pixel);
    LoadImage(p.literal, 8, 8, pixel);
    p.fast.m_targetColor = p.literal.m_targetColor = {10, 10, 10};
    TestHost settings;
    settings.low = -5;
    settings.high = 5;
    settings.minCount = 1;
    Surface fastShown(p.fast), literalShown(p.literal);
    RunBoth(p, fastShown, literalShown, settings, log);
    ASSERT_EQ(p.fast.m_auto.count, 4);
    const int sizes[] = {8, 2, 4, 1};
    const Point seeds[] = {{0, 0}, {0, 2}, {2, 4}, {0, 5}};
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(p.fast.m_auto.pixelCount[l], sizes[l]) << l;
        EXPECT_EQ(p.fast.m_auto.position[l], seeds[l]) << l;
    }
}

// More than 9999 acceptable regions: the run stops after the 9999th and the pixels not reached
// stay -1 and unpainted.
TEST(AutoEngine, StopsAfter9999Regions)
{
    MessageLog log;
    Pair p;
    const auto pixel = [](int x, int y) {
        return (x + y) % 2 ? Rgb{0, 0, 0} : Rgb{200, 100, 50};
    };
    LoadImage(p.fast, 142, 142, pixel);
    LoadImage(p.literal, 142, 142, pixel);
    p.fast.m_targetColor = p.literal.m_targetColor = {200, 100, 50};
    TestHost settings;
    settings.low = settings.high = 0;
    settings.minCount = 1;
    Surface fastShown(p.fast), literalShown(p.literal);
    RunBoth(p, fastShown, literalShown, settings, log);
    EXPECT_EQ(p.fast.m_auto.count, 9999);
    EXPECT_EQ(p.fast.m_auto.labelMap[142 * 142 - 1], -1);
    EXPECT_EQ(fastShown.view.GetPixel(141, 141), MakeColorRef(200, 100, 50));
    EXPECT_EQ(p.fast.m_auto.position[9998], (Point{116, 140})); // 71 a row: 140 rows, then 59
}

// The default pump interval: the first pump comes before the first region, and a cancel there
// leaves no results and an unpainted image.
TEST(AutoEngine, ThrottledPumpStillCancels)
{
    MessageLog log;
    AnalysisState s;
    LoadImage(s, 64, 64, [](int x, int y) { return (x / 3 + y / 3) % 2 ? Rgb{9, 9, 9} : Rgb{99, 99, 99}; });
    s.m_targetColor = {99, 99, 99};
    s.m_manual.count = 2;
    s.m_manual.pixelCount[1] = 5;
    Surface shown(s);
    const auto unpainted = shown.bits;
    AutoEngine engine;
    TestHost host;
    host.low = host.high = 0;
    host.minCount = 1;
    host.cancelAtPump = 1;
    EXPECT_EQ(engine.Run(s, host, shown.view), AutoOutcome::Cancelled);
    EXPECT_EQ(host.pumps, 1);
    EXPECT_EQ(s.m_auto.count, 0);
    EXPECT_EQ(s.m_manual.count, 0);
    EXPECT_EQ(s.m_manual.pixelCount[1], 0);
    EXPECT_EQ(shown.bits, unpainted);
    for (std::size_t i = 0; i < s.PixelCount(); ++i)
        ASSERT_EQ(s.m_auto.labelMap[i], -1);

    // Without a cancel the same image completes with fewer pumps than regions.
    TestHost quiet = host;
    quiet.cancelAtPump = 0;
    quiet.pumps = 0;
    EXPECT_EQ(engine.Run(s, quiet, shown.view), AutoOutcome::Completed);
    EXPECT_GE(quiet.pumps, 1);
    EXPECT_LT(quiet.pumps, s.m_auto.count);
}

TEST(AutoEngine, NoImageExaminesNothing)
{
    MessageLog log;
    AnalysisState s;
    s.m_width = 5;
    s.m_height = 5; // a size from an earlier image, but no planes or maps
    s.m_auto.count = 4;
    AutoEngine engine;
    TestHost host;
    EXPECT_EQ(engine.Run(s, host, PixelSurface{}), AutoOutcome::Completed);
    EXPECT_EQ(s.m_auto.count, 0);
    EXPECT_EQ(host.pumps, 0);
    EXPECT_TRUE(log.messages.empty());
}

// A mask, a queue or a search-area inside that cannot be allocated ends the run at once with
// one message and no results written.
TEST(AutoEngine, AllocationFailuresEndTheRunOnce)
{
    for (const bool area : {false, true}) {
        for (long fail = 0; fail < 5; ++fail) {
            SCOPED_TRACE(fail);
            MessageLog log;
            AnalysisState s;
            LoadImage(s, 30, 20, [](int x, int) { return x % 5 ? Rgb{50, 50, 50} : Rgb{0, 0, 0}; });
            if (area)
                CloseArea(s, {{3, 3}, {25, 3}, {25, 17}, {3, 17}});
            s.m_targetColor = {50, 50, 50};
            s.m_areaPixelCount = 123;
            Surface shown(s);
            const auto unpainted = shown.bits;
            AutoEngine engine;
            TestHost host;
            host.low = host.high = 0;
            host.minCount = 1;
            buffers::FailAllocationsAfter(fail);
            const AutoOutcome r = engine.Run(s, host, shown.view);
            buffers::FailAllocationsAfter(-1);
            if (r == AutoOutcome::Completed) {
                EXPECT_GT(s.m_auto.count, 0);
                continue;
            }
            EXPECT_EQ(r, AutoOutcome::NoMemory);
            ASSERT_EQ(log.messages.size(), 1u);
            EXPECT_EQ(log.messages[0].first, res::kMsgMemoryAllocFailed);
            EXPECT_EQ(log.messages[0].second, "");
            EXPECT_EQ(s.m_auto.count, 0);
            EXPECT_EQ(host.pumps, 0);
            EXPECT_EQ(shown.bits, unpainted);
        }
    }
}

// A pumped command that replaces the image ends the run without touching the new buffers.
TEST(AutoEngine, ReplacedImageAbandonsTheRun)
{
    MessageLog log;
    AnalysisState s;
    LoadImage(s, 40, 40, [](int x, int y) { return (x / 4 + y / 4) % 2 ? Rgb{9, 9, 9} : Rgb{99, 99, 99}; });
    s.m_targetColor = {99, 99, 99};
    Surface shown(s);
    AutoEngine engine;
    engine.SetPumpInterval(std::chrono::steady_clock::duration::zero());
    TestHost host;
    host.low = host.high = 0;
    host.minCount = 1;
    host.onPump = [&] {
        if (host.pumps == 3)
            LoadImage(s, 7, 5, [](int, int) { return Rgb{99, 99, 99}; });
    };
    EXPECT_EQ(engine.Run(s, host, shown.view), AutoOutcome::Abandoned);
    EXPECT_EQ(s.m_auto.count, 0);
    for (std::size_t i = 0; i < s.PixelCount(); ++i)
        ASSERT_EQ(s.m_auto.labelMap[i], -1);
}

// The grey whole parts behind the automatic means: the integer classification agrees with the
// double one wherever it decides, for every colour, and a decided pixel adds exactly its whole
// part to any running total up to the limit.
TEST(AutoEngine, GrayWholePartsAreExact)
{
    std::mt19937 rng(99);
    long long undecided = 0;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const int quick = AutoGrayWholeQuick(r, g, b);
                const int whole = AutoGrayWhole(r, g, b);
                if (quick != kGrayNeedsExact) {
                    ASSERT_EQ(quick, whole) << r << " " << g << " " << b;
                } else {
                    ++undecided;
                }
                if (whole == kGrayNeedsExact || (g & 7) != (r & 7))
                    continue; // the sums below on one colour in eight
                // Around 2^31, where an int total used to end, and up to the limit.
                const long long totals[] = {0,
                                            static_cast<long long>(rng() % 1000000),
                                            INT_MAX - static_cast<long long>(rng() % 1000),
                                            kQuickGrayTotalLimit - static_cast<long long>(rng() % 1000),
                                            kQuickGrayTotalLimit};
                for (const long long t : totals)
                    ASSERT_EQ(AddAutoGray(t, r, g, b), t + whole) << r << " " << g << " " << b << " " << t;
            }
    // Only multiples of 1000 (about one colour in a thousand) are left to the doubles.
    EXPECT_LT(undecided, 256 * 256 * 256 / 500);
    EXPECT_EQ(AutoGrayWhole(63, 63, 63), kGrayNeedsExact); // 62.99999... in the automatic order
    EXPECT_EQ(AutoGrayWhole(128, 128, 128), 128);
    EXPECT_EQ(AutoGrayWholeQuick(300, 0, 0), kGrayNeedsExact);
    EXPECT_EQ(AutoGrayWhole(-1, 0, 0), kGrayNeedsExact);
}

// A region whose grey total passes 2^31 keeps a mean within 0 .. 255, through the quick sum
// (all white) and through the exact one (a few pixels that need it), as the literal run has it.
// One case a test, so that they can run side by side.
struct GreyTotalCase {
    bool sprinkled;
    int mean;
};

class AutoEngineGreyTotal : public testing::TestWithParam<GreyTotalCase> {};

TEST_P(AutoEngineGreyTotal, PastTwoToThe31)
{
    const GreyTotalCase c = GetParam();
    MessageLog log;
    AnalysisState s;
    LoadImage(s, BrightImage::kSize, BrightImage::kSize, BrightImage{c.sprinkled});
    s.m_targetColor = {255, 255, 255};
    TestHost host;
    host.low = -255;
    host.high = 0;
    host.minCount = 1;
    host.maxCount = INT_MAX;
    AutoEngine engine;
    ASSERT_EQ(engine.Run(s, host, PixelSurface{}), AutoOutcome::Completed);
    ASSERT_EQ(s.m_auto.count, 1);
    EXPECT_EQ(s.m_auto.pixelCount[0], BrightImage::kSize * BrightImage::kSize);
    EXPECT_EQ(s.m_auto.meanGray[0], c.mean);

    // The literal run on the same state, which keeps the memory to one image.
    s.ResetResults();
    TestHost literalHost = host;
    ASSERT_EQ(ref::RecognizeAutomatic(s, literalHost, PixelSurface{}), AutoOutcome::Completed);
    ASSERT_EQ(s.m_auto.count, 1);
    EXPECT_EQ(s.m_auto.meanGray[0], c.mean);
    EXPECT_TRUE(log.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Regions, AutoEngineGreyTotal,
                         testing::Values(GreyTotalCase{false, 255}, GreyTotalCase{true, 254}),
                         [](const testing::TestParamInfo<GreyTotalCase>& info) {
                             return info.param.sprinkled ? "QuickAndExactSum" : "QuickSum";
                         });

// One engine over several runs keeps the inside of the curve only while the curve stays the
// same: a new curve, or a new image size, is taken up.
TEST(AutoEngine, KeptCurveInsideFollowsTheCurve)
{
    MessageLog log;
    std::mt19937 rng(17);
    AutoEngine engine;
    engine.SetPumpInterval(std::chrono::steady_clock::duration::zero());
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE(run);
        const int w = run < 6 ? 30 : 37;
        const int h = 25;
        RandomImage image(rng, w, h);
        image.palette = {{40, 40, 40}, {220, 220, 220}};
        for (int& c : image.index)
            c = rng() % 4 == 0;
        Pair p;
        LoadImage(p.fast, w, h, image);
        LoadImage(p.literal, w, h, image);
        // Curves change every other run.
        const std::vector<Point> points =
            (run / 2) % 2 ? std::vector<Point>{{3, 3}, {25, 4}, {20, 20}}
                          : std::vector<Point>{{5, 2}, {28, 12}, {6, 22}, {2, 10}};
        CloseArea(p.fast, points);
        CloseArea(p.literal, points);
        p.fast.m_targetColor = p.literal.m_targetColor = {40, 40, 40};
        TestHost fastHost, literalHost;
        fastHost.low = literalHost.low = fastHost.high = literalHost.high = 0;
        fastHost.minCount = literalHost.minCount = 1;
        Surface fastShown(p.fast), literalShown(p.literal);
        ASSERT_EQ(engine.Run(p.fast, fastHost, fastShown.view), AutoOutcome::Completed);
        ASSERT_EQ(ref::RecognizeAutomatic(p.literal, literalHost, literalShown.view),
                  AutoOutcome::Completed);
        ExpectSameResults(p.fast, p.literal);
        ExpectSameSurface(fastShown, literalShown);
        EXPECT_GT(p.fast.m_areaPixelCount, 0);
    }
}

// A run started from a pumped command while one is going does nothing.
TEST(AutoEngine, NestedRunIsRefused)
{
    MessageLog log;
    AnalysisState s;
    LoadImage(s, 20, 20, [](int x, int y) { return (x / 3 + y / 3) % 2 ? Rgb{9, 9, 9} : Rgb{99, 99, 99}; });
    s.m_targetColor = {99, 99, 99};
    Surface shown(s);
    AutoEngine engine;
    TestHost host;
    host.low = host.high = 0;
    host.minCount = 1;
    AutoOutcome nested = AutoOutcome::Completed;
    bool runningInside = false;
    host.onPump = [&] {
        runningInside = engine.IsRunning();
        TestHost other;
        nested = engine.Run(s, other, shown.view);
    };
    EXPECT_EQ(engine.Run(s, host, shown.view), AutoOutcome::Completed);
    EXPECT_EQ(nested, AutoOutcome::Abandoned);
    EXPECT_TRUE(runningInside);
    EXPECT_FALSE(engine.IsRunning());
    EXPECT_GT(s.m_auto.count, 0);
}

namespace {

// One state run band by band at `threads` threads, the other by the one fill queue (one
// thread); both pump only before the first region and at the end (an interval of an hour).
// Every result member, the painted image, the outcome and the messages are the same.
// The measures a run gathered in its final pass, bit for bit those the literal twin takes on
// the map and planes the run left.
void ExpectMeasuresOfTheMap(const AnalysisState& s)
{
    const measures::LabelImage image{s.m_auto.labelMap.get(), s.m_red.get(), s.m_green.get(), s.m_blue.get(),
                                     s.m_width, s.m_height, s.m_auto.count};
    const std::vector<measures::RegionMeasures> plain = ref::MeasureRegions(image);
    const std::vector<measures::RegionMeasures>& got = s.m_autoMeasures.regions;
    ASSERT_EQ(got.size(), plain.size());
    EXPECT_EQ(s.m_autoMeasures.labelMap, s.m_auto.labelMap.get());
    const auto bits = [](const measures::RegionMeasures& m) {
        const double reals[] = {m.centroidX,   m.centroidY, m.perimeter, m.circularity, m.equivalentDiameter,
                                m.majorAxis,   m.minorAxis, m.orientation, m.feretMax,  m.feretMin,
                                m.solidity,    m.meanR,     m.meanG,     m.meanB};
        std::vector<std::int64_t> v = {m.label,  m.area,    m.bboxX,   m.bboxY,   m.bboxW, m.bboxH, m.convexArea,
                                       m.minGray, m.maxGray, m.integratedDensity, m.touchesEdge};
        for (const double r : reals)
            v.push_back(std::bit_cast<std::int64_t>(r));
        return v;
    };
    for (std::size_t k = 0; k < plain.size(); ++k)
        EXPECT_EQ(bits(got[k]), bits(plain[k])) << "region " << k + 1;
}

// `measuring`: 1 the run on several cores measures its regions as it goes, 2 the fill
// queue's run does; the results are the same either way.
void RunBandsAndQueue(Pair& p, Surface& bandsShown, Surface& queueShown, const TestHost& settings, int threads,
                      MessageLog& log, bool& banded, int measuring = 0)
{
    TestHost bandsHost = settings;
    TestHost queueHost = settings;
    FinalRowsWatch bandsRows, queueRows;
    bandsHost.finalRows = &bandsRows;
    queueHost.finalRows = &queueRows;
    AutoEngine bands;
    AutoEngine queue;
    bands.GatherMeasures((measuring & 1) != 0);
    queue.GatherMeasures((measuring & 2) != 0);
    bands.SetPumpInterval(std::chrono::hours(1));
    queue.SetPumpInterval(std::chrono::hours(1));
    log.messages.clear();
    AutoEngine::SetThreads(threads);
    const AutoOutcome a = bands.Run(p.fast, bandsHost, bandsShown.view);
    const auto bandsMessages = log.messages;
    log.messages.clear();
    AutoEngine::SetThreads(1);
    const AutoOutcome b = queue.Run(p.literal, queueHost, queueShown.view);
    AutoEngine::SetThreads(0);
    banded = bands.LastRunBanded();
    EXPECT_FALSE(queue.LastRunBanded());
    ASSERT_EQ(a, b);
    EXPECT_EQ(bandsMessages, log.messages);
    ExpectSameResults(p.fast, p.literal);
    ExpectSameSurface(bandsShown, queueShown);
    if (a == AutoOutcome::Completed) {
        bandsRows.ExpectFinal(p.fast);
        queueRows.ExpectFinal(p.literal);
    }
    for (const auto& [state, on] : {std::pair{&p.fast, (measuring & 1) != 0}, std::pair{&p.literal, (measuring & 2) != 0}})
        if (a == AutoOutcome::Completed && on && state->m_auto.count > 0)
            ExpectMeasuresOfTheMap(*state);
        else
            EXPECT_TRUE(state->m_autoMeasures.regions.empty());
    EXPECT_TRUE(std::is_sorted(bandsHost.progress.begin(), bandsHost.progress.end()));
    EXPECT_EQ(bandsHost.progress.back(), 90);
}

} // namespace

// Regions found band by band on several cores equal those of the one fill queue: the one-way
// steps out of row 0 and column 0, units that meet across the bands' edges, the stop at 9999
// regions, search areas, limits that turn regions away and grey sums that need the exact order.
TEST(AutoEngine, BandsMatchTheFillQueue)
{
    Rgb exact{-1, 0, 0};
    for (int c = 0; c < 256 * 256 * 256 && exact.r < 0; ++c)
        if (AutoGrayWhole(c >> 16, (c >> 8) & 0xFF, c & 0xFF) == kGrayNeedsExact)
            exact = {c >> 16, (c >> 8) & 0xFF, c & 0xFF};
    ASSERT_GE(exact.r, 0);
    const Rgb in{40, 80, 120};
    const Rgb out{250, 250, 250};
    const auto pick = [&](bool inside) { return inside ? in : out; };
    struct Case {
        const char* name;
        int threads, width, height;
        std::function<Rgb(int, int)> pixel;
        int minCount = 1;
        int maxCount = 10000;
        std::vector<Point> area = {};
        int expectedCount = -1; // -1: not checked
    };
    const Case cases[] = {
        // Row 0 takes every stripe hanging from it; column 0 the rows it reaches, except the
        // one whose own first pixel comes before column 0's piece reaches it.
        {"comb from row 0", 3, 61, 90, [&](int x, int y) { return pick(y == 0 || x % 4 == 2); }, 1, 10000, {}, 1},
        {"rows from column 0", 4, 50, 120,
         [&](int x, int y) { return pick((x == 0 && y >= 10) || (y % 6 == 3 && x <= 40) || (x == 30 && y >= 8 && y <= 16)); }},
        {"corner, row 0 and column 0 apart", 2, 40, 40,
         [&](int x, int y) { return pick((x == 0 && y <= 5) || (y == 0 && x <= 5) || (x == 1 && y >= 3 && y <= 30)); }},
        {"serpentine across every band", 7, 64, 240,
         [&](int x, int y) { return pick(y % 4 != 0 || (y / 4 % 2 ? x == 0 || x == 1 : x >= 62)); }},
        {"rings of units meeting below", 5, 90, 160,
         [&](int x, int y) {
             const int d = std::abs(x - 45) + std::abs(y - 80);
             return pick(d % 10 < 3 || (x % 17 == 0 && y > 5));
         }},
        {"stop at 9999 regions", 4, 400, 400, [&](int x, int y) { return pick(y % 2 ? x % 16 >= 8 && x % 16 < 15 : x % 16 < 7); },
         1, 10000, {}, 9999},
        {"limits turn regions away", 3, 120, 100,
         [&](int x, int y) { return pick((x / 6 + y / 5) % 3 == 0); }, 12, 40},
        {"min above max", 3, 120, 100, [&](int x, int y) { return pick((x / 6 + y / 5) % 3 == 0); }, 50, 40, {}, 0},
        {"search area", 6, 150, 130, [&](int x, int y) { return pick((x / 9 + y / 7) % 2 == 0 || y == 0); }, 1, 10000,
         {{10, 10}, {140, 20}, {120, 120}, {15, 100}}},
        {"exact grey sums", 3, 97, 150, [&](int x, int y) { return (x / 5 + y / 3) % 2 ? exact : (x + y) % 7 ? in : out; }},
        // Stripes whose pixels needing the exact sum lie in later bands only.
        {"exact grey sums below the first band", 3, 60, 150,
         [&](int x, int y) { return x % 6 >= 3 ? out : y < 60 ? Rgb{exact.r, exact.g, std::min(255, exact.b + 1)} : exact; }},
        {"one column", 2, 1, 80, [&](int, int y) { return pick(y % 5 != 2); }},
        {"two columns", 3, 2, 100, [&](int x, int y) { return pick((x + y) % 7 != 0); }},
        {"nothing in the window", 4, 60, 90, [&](int, int) { return out; }, 1, 10000, {}, 0},
    };
    MessageLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p;
        LoadImage(p.fast, c.width, c.height, c.pixel);
        LoadImage(p.literal, c.width, c.height, c.pixel);
        if (!c.area.empty()) {
            CloseArea(p.fast, c.area);
            CloseArea(p.literal, c.area);
        }
        p.fast.m_targetColor = p.literal.m_targetColor = {in.r, in.g, in.b};
        TestHost settings;
        settings.low = -2;
        settings.high = 2;
        if (std::string(c.name).rfind("exact grey sums", 0) == 0) {
            p.fast.m_targetColor = p.literal.m_targetColor = {exact.r, exact.g, exact.b};
            settings.low = -100;
            settings.high = 100;
        }
        settings.minCount = c.minCount;
        settings.maxCount = c.maxCount;
        Surface bandsShown(p.fast), queueShown(p.literal);
        bool banded = false;
        RunBandsAndQueue(p, bandsShown, queueShown, settings, c.threads, log, banded);
        EXPECT_TRUE(banded);
        if (c.expectedCount >= 0) {
            EXPECT_EQ(p.fast.m_auto.count, c.expectedCount);
        }
    }
}

// Random images, windows, limits and areas at 2 to 16 threads give the fill queue's results.
TEST(AutoEngine, BandsMatchTheFillQueueOnRandomImages)
{
    std::mt19937 rng(41);
    MessageLog log;
    int bandedRuns = 0;
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        const int w = round % 10 == 0 ? 1 + static_cast<int>(rng() % 3) : 4 + static_cast<int>(rng() % 180);
        const int h = 32 + static_cast<int>(rng() % 170);
        Pair p;
        const RandomImage image = LoadRandomPair(rng, p, w, h, round % 6 == 5);
        const Rgb target = image(static_cast<int>(rng() % w), static_cast<int>(rng() % h));
        p.fast.m_targetColor = p.literal.m_targetColor = {target.r, target.g, target.b};
        TestHost settings;
        settings.low = -static_cast<int>(rng() % 60);
        settings.high = static_cast<int>(rng() % 60);
        settings.maxCount = rng() % 3 ? 10000 : RandomLimit(rng);
        settings.minCount = rng() % 3 ? static_cast<int>(rng() % 4) - 1 : RandomLimit(rng);
        settings.fill = MakeColorRef(rng() % 256, rng() % 256, rng() % 256);
        Surface bandsShown(p.fast), queueShown(p.literal);
        bool banded = false;
        RunBandsAndQueue(p, bandsShown, queueShown, settings, 2 + static_cast<int>(rng() % 15), log, banded);
        if (testing::Test::HasFatalFailure())
            return;
        bandedRuns += banded ? 1 : 0;
    }
    EXPECT_GT(bandedRuns, 100);
}

// A run asked to measure its regions in its final pass, on several cores or by the fill queue
// on one, gives the same results as one that is not, and measures every region as the
// literal twin does on the map it leaves.
TEST(AutoEngine, MeasuringRunsMeasureTheirRegionsAndKeepTheirResults)
{
    std::mt19937 rng(1624);
    MessageLog log;
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        const int w = round % 10 == 0 ? 1 + static_cast<int>(rng() % 3) : 4 + static_cast<int>(rng() % 180);
        const int h = 16 + static_cast<int>(rng() % 190);
        Pair p;
        const RandomImage image = LoadRandomPair(rng, p, w, h, round % 3 == 2);
        const Rgb target = image(static_cast<int>(rng() % w), static_cast<int>(rng() % h));
        p.fast.m_targetColor = p.literal.m_targetColor = {target.r, target.g, target.b};
        TestHost settings;
        settings.low = -static_cast<int>(rng() % 60);
        settings.high = static_cast<int>(rng() % 60);
        settings.maxCount = rng() % 3 ? 10000 : RandomLimit(rng);
        settings.minCount = rng() % 3 ? static_cast<int>(rng() % 4) - 1 : RandomLimit(rng);
        Surface bandsShown(p.fast), queueShown(p.literal);
        bool banded = false;
        RunBandsAndQueue(p, bandsShown, queueShown, settings, 2 + static_cast<int>(rng() % 15), log, banded,
                         1 + round % 2);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

// On several cores a cancel at the first pump and a pumped command that replaces the image end
// the run as the fill queue's would; memory running short at any allocation of the bands, and
// an image of tiny pieces (a checkerboard), hand the run over to the fill queue.
TEST(AutoEngine, BandsCancelAbandonAndHandOver)
{
    const auto cells = [](int x, int y) { return (x / 5 + y / 4) % 3 ? Rgb{9, 9, 9} : Rgb{99, 99, 99}; };
    MessageLog log;
    AutoEngine::SetThreads(4);
    {
        SCOPED_TRACE("cancel");
        AnalysisState s;
        LoadImage(s, 100, 80, cells);
        s.m_targetColor = {99, 99, 99};
        Surface shown(s);
        const auto unpainted = shown.bits;
        AutoEngine engine;
        engine.SetPumpInterval(std::chrono::hours(1));
        TestHost host;
        host.low = host.high = 0;
        host.minCount = 1;
        host.cancelAtPump = 1;
        EXPECT_EQ(engine.Run(s, host, shown.view), AutoOutcome::Cancelled);
        EXPECT_EQ(s.m_auto.count, 0);
        for (std::size_t i = 0; i < s.PixelCount(); ++i)
            ASSERT_EQ(s.m_auto.labelMap[i], -1);
        EXPECT_EQ(shown.bits, unpainted);
    }
    {
        SCOPED_TRACE("abandon");
        AnalysisState s;
        LoadImage(s, 100, 80, cells);
        s.m_targetColor = {99, 99, 99};
        Surface shown(s);
        AutoEngine engine;
        engine.SetPumpInterval(std::chrono::hours(1));
        TestHost host;
        host.low = host.high = 0;
        host.minCount = 1;
        host.onPump = [&] { LoadImage(s, 7, 5, [](int, int) { return Rgb{99, 99, 99}; }); };
        EXPECT_EQ(engine.Run(s, host, shown.view), AutoOutcome::Abandoned);
        EXPECT_EQ(s.m_auto.count, 0);
        for (std::size_t i = 0; i < s.PixelCount(); ++i)
            ASSERT_EQ(s.m_auto.labelMap[i], -1);
    }
    AutoEngine::SetThreads(0);
    {
        SCOPED_TRACE("checkerboard");
        Pair p;
        const auto checker = [](int x, int y) { return (x + y) % 2 ? Rgb{9, 9, 9} : Rgb{99, 99, 99}; };
        LoadImage(p.fast, 400, 200, checker);
        LoadImage(p.literal, 400, 200, checker);
        p.fast.m_targetColor = p.literal.m_targetColor = {99, 99, 99};
        TestHost settings;
        settings.low = settings.high = 0;
        settings.minCount = 1;
        Surface bandsShown(p.fast), queueShown(p.literal);
        bool banded = true;
        RunBandsAndQueue(p, bandsShown, queueShown, settings, 4, log, banded);
        EXPECT_FALSE(banded);
        EXPECT_EQ(p.fast.m_auto.count, 9999);
    }
    // Memory running short at any allocation of a run on several cores: the bands hand over
    // to the fill queue, whose queue cannot be had then either, so the run ends with the
    // memory message and an unlabelled map; short at the final pass's tallies, the final pass
    // runs on one thread with the same results.
    bool shortOfMemory = false;
    bool finishedAlone = false;
    for (long fail = 0; fail <= 12; ++fail) {
        SCOPED_TRACE(fail);
        Pair p;
        LoadImage(p.fast, 100, 80, cells);
        LoadImage(p.literal, 100, 80, cells);
        p.fast.m_targetColor = p.literal.m_targetColor = {99, 99, 99};
        TestHost settings;
        settings.low = settings.high = 0;
        settings.minCount = 1;
        Surface bandsShown(p.fast), queueShown(p.literal);
        const auto unpainted = bandsShown.bits;
        TestHost bandsHost = settings;
        AutoEngine bands;
        bands.SetPumpInterval(std::chrono::hours(1));
        AutoEngine::SetThreads(4);
        log.messages.clear();
        buffers::FailAllocationsAfter(fail);
        const AutoOutcome outcome = bands.Run(p.fast, bandsHost, bandsShown.view);
        buffers::FailAllocationsAfter(-1);
        AutoEngine::SetThreads(1);
        TestHost queueHost = settings;
        AutoEngine queue;
        EXPECT_EQ(queue.Run(p.literal, queueHost, queueShown.view), AutoOutcome::Completed);
        AutoEngine::SetThreads(0);
        if (outcome == AutoOutcome::NoMemory) {
            shortOfMemory = true;
            ASSERT_EQ(log.messages.size(), 1u);
            EXPECT_EQ(log.messages[0].first, res::kMsgMemoryAllocFailed);
            EXPECT_EQ(p.fast.m_auto.count, 0);
            for (std::size_t i = 0; i < p.fast.PixelCount(); ++i)
                ASSERT_EQ(p.fast.m_auto.labelMap[i], -1);
            EXPECT_EQ(bandsShown.bits, unpainted);
        } else {
            ASSERT_EQ(outcome, AutoOutcome::Completed);
            finishedAlone = finishedAlone || bands.LastRunBanded();
            EXPECT_TRUE(log.messages.empty());
            ExpectSameResults(p.fast, p.literal);
            ExpectSameSurface(bandsShown, queueShown);
        }
    }
    EXPECT_TRUE(shortOfMemory);
    EXPECT_TRUE(finishedAlone);
}
