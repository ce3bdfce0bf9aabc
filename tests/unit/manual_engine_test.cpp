#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "core/state/buffers.h"
#include "core/recognition/manual_engine.h"
#include "reference/literal_engines.h"
#include "res/strings.h"
#include "unit/engine_test_support.h"

using namespace enginetest;

namespace {

// The window the view would take at (x, y): around the colour shown there, or none when the
// point is refused.
bool ViewWindow(const AnalysisState& s, const Surface& shown, int x, int y, int low, int high,
                ColorWindow& window)
{
    if (!s.m_imageLoaded || x <= 0 || y <= 0 || x >= s.m_width || y >= s.m_height)
        return false;
    const COLORREF c = shown.view.GetPixel(x, y);
    window = MakeColorWindow(RedOf(c), GreenOf(c), BlueOf(c), low, high, low, high, low, high);
    return true;
}

int RandomLimit(std::mt19937& rng)
{
    static const int values[] = {0, 1, 2, 3, 5, 10, 40, 200, 10000};
    return values[rng() % std::size(values)];
}

struct Pair {
    AnalysisState fast;
    AnalysisState literal;
};

void LoadBoth(Pair& p, const RandomImage& image)
{
    LoadImage(p.fast, image.width, image.height, image);
    LoadImage(p.literal, image.width, image.height, image);
}

const ColorWindow kAll{0, 255, 0, 255, 0, 255};

} // namespace

// Random images, windows, limits, search areas and click positions (painted pixels, row 0,
// column 0 and outside the image included), with undos in between: every result member, the
// messages and the painted image equal those of the literal algorithm after every step.
TEST(ManualEngine, MatchesLiteralOnRandomClicks)
{
    std::mt19937 rng(20240611);
    MessageLog log;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const bool big = round % 10 == 9;
        const int w = big ? 60 + static_cast<int>(rng() % 70) : 1 + static_cast<int>(rng() % 40);
        const int h = big ? 60 + static_cast<int>(rng() % 70) : 1 + static_cast<int>(rng() % 40);
        const RandomImage image(rng, w, h);
        Pair p;
        LoadBoth(p, image);
        if (rng() % 2) {
            const auto points = RandomPoints(rng, w, h);
            CloseArea(p.fast, points);
            CloseArea(p.literal, points);
        }
        p.fast.m_areaPixelCount = p.literal.m_areaPixelCount = 7;
        Surface fastShown(p.fast);
        Surface literalShown(p.literal);
        ManualEngine engine;

        const int steps = 1 + static_cast<int>(rng() % 14);
        for (int step = 0; step < steps; ++step) {
            SCOPED_TRACE(step);
            if (p.fast.m_manual.count > 0 && rng() % 6 == 0) {
                engine.UndoLast(p.fast, fastShown.view);
                ref::UndoLastManual(p.literal, literalShown.view);
            } else {
                // Mostly inside the image, sometimes on its edges or beyond them.
                const int x = static_cast<int>(rng() % (w + 2)) - 1;
                const int y = static_cast<int>(rng() % (h + 2)) - 1;
                const int low = -static_cast<int>(rng() % 60);
                const int high = static_cast<int>(rng() % 60);
                ColorWindow window;
                bool haveWindow = ViewWindow(p.fast, fastShown, x, y, low, high, window);
                if (haveWindow && rng() % 8 == 0) // any six bounds, empty channels included
                    window = {static_cast<int>(rng() % 256), static_cast<int>(rng() % 256),
                              static_cast<int>(rng() % 256), static_cast<int>(rng() % 256),
                              static_cast<int>(rng() % 256), static_cast<int>(rng() % 256)};
                // Mostly limits that accept, but also ones that reject (min above max included).
                const int maxCount = rng() % 3 ? 10000 : RandomLimit(rng);
                const int minCount = rng() % 3 ? static_cast<int>(rng() % 3) : RandomLimit(rng);
                const COLORREF fill = MakeColorRef(rng() % 256, rng() % 256, rng() % 256);

                log.messages.clear();
                const ManualResult fast = engine.Recognize(p.fast, x, y, haveWindow ? &window : nullptr,
                                                           maxCount, minCount, fill, fastShown.view);
                const auto fastMessages = log.messages;
                log.messages.clear();
                const ManualOutcome literal =
                    ref::RecognizeManual(p.literal, x, y, haveWindow ? &window : nullptr, maxCount,
                                         minCount, fill, literalShown.view);
                ASSERT_EQ(fast.outcome, literal);
                ASSERT_EQ(fastMessages, log.messages);
                if (fast.outcome == ManualOutcome::Stored) {
                    EXPECT_EQ(fast.slot, p.fast.m_manual.count - 1);
                }
            }
            ExpectSameResults(p.fast, p.literal);
            ExpectSameSurface(fastShown, literalShown);
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

// A click on a painted pixel takes the window around the paint; the region still holds the
// clicked pixel, which passes to the new slot while the older region keeps its pixel count.
TEST(ManualEngine, ClickOnPaintedPixelTakesItIntoTheNewSlot)
{
    MessageLog log;
    AnalysisState s;
    LoadImage(s, 12, 10, [](int x, int) { return x < 6 ? Rgb{200, 40, 40} : Rgb{40, 40, 200}; });
    Surface shown(s);
    ManualEngine engine;
    const ColorWindow red = MakeColorWindow(200, 40, 40, -10, 10, -10, 10, -10, 10);
    const COLORREF green = MakeColorRef(0, 255, 0);
    ASSERT_EQ(engine.Recognize(s, 3, 4, &red, 10000, 1, green, shown.view).outcome,
              ManualOutcome::Stored);
    // Columns 2 .. 5 of rows 2 .. 8: the fill never steps onto row or column 1 (or 9).
    EXPECT_EQ(s.m_manual.pixelCount[0], 4 * 7);
    EXPECT_EQ(shown.view.GetPixel(3, 4), green);

    const ColorWindow aroundPaint = MakeColorWindow(0, 255, 0, -10, 10, -10, 10, -10, 10);
    const ManualResult second = engine.Recognize(s, 3, 4, &aroundPaint, 10000, 1,
                                                 MakeColorRef(9, 9, 9), shown.view);
    ASSERT_EQ(second.outcome, ManualOutcome::Stored);
    EXPECT_EQ(second.slot, 1);
    EXPECT_EQ(s.m_manual.pixelCount[1], 1);
    EXPECT_EQ(s.m_manual.pixelCount[0], 28);
    EXPECT_EQ(s.m_manual.labelMap[4 * 12 + 3], 1);
    EXPECT_EQ(s.m_manual.meanGray[1], AddManualGray(0, 200, 40, 40));
    EXPECT_EQ(s.m_manual.count, 2);
    EXPECT_TRUE(log.messages.empty());

    engine.UndoLast(s, shown.view);
    EXPECT_EQ(s.m_manual.labelMap[4 * 12 + 3], -1);
    EXPECT_EQ(shown.view.GetPixel(3, 4), MakeColorRef(200, 40, 40));
    EXPECT_EQ(shown.view.GetPixel(3, 5), green);
    EXPECT_EQ(s.m_manual.count, 1);
}

// A white region whose grey total passes 2^31 keeps the mean 255, as the literal click has it.
TEST(ManualEngine, GreyTotalPastTwoToThe31)
{
    MessageLog log;
    AnalysisState s;
    LoadImage(s, BrightImage::kSize, BrightImage::kSize, BrightImage{});
    // The fill's bounds leave out the two outer rows and columns on each side but the seed's.
    const int inner = BrightImage::kSize - 3;
    ManualEngine engine;
    ASSERT_EQ(engine.Recognize(s, 2, 2, &kAll, INT_MAX, 1, 0, PixelSurface{}).outcome,
              ManualOutcome::Stored);
    EXPECT_EQ(s.m_manual.pixelCount[0], inner * inner);
    EXPECT_EQ(s.m_manual.meanGray[0], 255);

    // The literal click on the same state, which keeps the memory to one image.
    s.ResetResults();
    ASSERT_EQ(ref::RecognizeManual(s, 2, 2, &kAll, INT_MAX, 1, 0, PixelSurface{}),
              ManualOutcome::Stored);
    EXPECT_EQ(s.m_manual.pixelCount[0], inner * inner);
    EXPECT_EQ(s.m_manual.meanGray[0], 255);
    EXPECT_TRUE(log.messages.empty());
}

// The rejections that store nothing and paint nothing.
TEST(ManualEngine, RejectedClicksChangeNothing)
{
    struct Case {
        const char* name;
        int x, y;
        bool window;
        int maxCount, minCount;
        bool area;
    } const cases[] = {
        {"column 0", 0, 5, false, 10000, 0, false},
        {"row 0", 5, 0, false, 10000, 0, false},
        {"beyond the image", 20, 5, false, 10000, 0, false},
        {"below minCount", 5, 5, true, 10000, 500, false},
        {"above maxCount", 5, 5, true, 10, 0, false},
        {"minCount above maxCount", 5, 5, true, 10, 20, false},
        {"outside the closed area", 15, 8, true, 10000, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        AnalysisState s;
        LoadImage(s, 20, 10, [](int, int) { return Rgb{90, 90, 90}; });
        if (c.area)
            CloseArea(s, {{2, 2}, {8, 2}, {8, 7}, {2, 7}});
        Surface shown(s);
        const auto before = shown.bits;
        ManualEngine engine;
        const ManualResult r =
            engine.Recognize(s, c.x, c.y, c.window ? &kAll : nullptr, c.maxCount, c.minCount,
                             MakeColorRef(1, 2, 3), shown.view);
        EXPECT_EQ(r.outcome, ManualOutcome::Rejected);
        EXPECT_EQ(r.slot, -1);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].first, res::kMsgMaskRegionZero);
        EXPECT_EQ(log.messages[0].second, "");
        EXPECT_EQ(s.m_manual.count, 0);
        EXPECT_EQ(s.m_manual.pixelCount[0], 0);
        EXPECT_EQ(shown.bits, before);
        for (std::size_t i = 0; i < s.PixelCount(); ++i)
            ASSERT_EQ(s.m_manual.labelMap[i], -1);
    }
}

// The closed area confines the region and its pixel count is set on the click, whether or
// not the region is accepted.
TEST(ManualEngine, ClosedAreaCutsTheRegionAndCountsItsInside)
{
    MessageLog log;
    Pair p;
    const RandomImage uniform = [] {
        std::mt19937 rng(3);
        RandomImage img(rng, 40, 30);
        img.palette = {{100, 150, 200}};
        img.index.assign(img.index.size(), 0);
        return img;
    }();
    LoadBoth(p, uniform);
    const std::vector<Point> points{{10, 5}, {30, 8}, {28, 25}, {8, 20}};
    CloseArea(p.fast, points);
    CloseArea(p.literal, points);
    Surface fastShown(p.fast), literalShown(p.literal);
    ManualEngine engine;
    ASSERT_EQ(engine.Recognize(p.fast, 18, 15, &kAll, 0, 0, 0, fastShown.view).outcome,
              ManualOutcome::Rejected);
    ASSERT_EQ(ref::RecognizeManual(p.literal, 18, 15, &kAll, 0, 0, 0, literalShown.view),
              ManualOutcome::Rejected);
    EXPECT_GT(p.fast.m_areaPixelCount, 300);
    ExpectSameResults(p.fast, p.literal);

    ASSERT_EQ(engine.Recognize(p.fast, 18, 15, &kAll, 10000, 0, 5, fastShown.view).outcome,
              ManualOutcome::Stored);
    ref::RecognizeManual(p.literal, 18, 15, &kAll, 10000, 0, 5, literalShown.view);
    ExpectSameResults(p.fast, p.literal);
    ExpectSameSurface(fastShown, literalShown);
    EXPECT_GT(p.fast.m_manual.pixelCount[0], 300);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (p.fast.m_manual.labelMap[y * 40 + x] == 0) {
                ASSERT_TRUE(IsInsideArea(x, y, 40, 30, p.fast.m_curveCount, p.fast.m_curveX.get(),
                                         p.fast.m_curveY.get()));
            }

    // A new curve replaces the kept inside.
    CloseArea(p.fast, {{2, 2}, {12, 2}, {12, 12}, {2, 12}});
    CloseArea(p.literal, {{2, 2}, {12, 2}, {12, 12}, {2, 12}});
    engine.Recognize(p.fast, 6, 6, &kAll, 10000, 0, 6, fastShown.view);
    ref::RecognizeManual(p.literal, 6, 6, &kAll, 10000, 0, 6, literalShown.view);
    ExpectSameResults(p.fast, p.literal);
    ExpectSameSurface(fastShown, literalShown);
}

// All 1000 slots can be held; the next click is refused with its own message until an undo
// frees the newest slot.
TEST(ManualEngine, ThousandRegionsHoldAllSlots)
{
    MessageLog log;
    AnalysisState s;
    LoadImage(s, 8, 6, [](int x, int y) { return Rgb{x * 20, y * 30, 50}; });
    Surface shown(s);
    ManualEngine engine;
    for (int k = 0; k < 1000; ++k) {
        const int x = 1 + k % 7;
        const int y = 1 + (k / 7) % 5;
        const ManualResult r = engine.Recognize(s, x, y, &kAll, 10000, 1, MakeColorRef(k, k, k), shown.view);
        ASSERT_EQ(r.outcome, ManualOutcome::Stored) << k;
        ASSERT_EQ(r.slot, k);
    }
    EXPECT_EQ(s.m_manual.count, 1000);
    EXPECT_EQ(s.m_manual.position[999], (Point{1 + 999 % 7, 1 + (999 / 7) % 5}));
    EXPECT_TRUE(log.messages.empty());

    const auto labels = std::vector<int>(s.m_manual.labelMap.get(), s.m_manual.labelMap.get() + 48);
    const auto counts = s.m_manual.pixelCount;
    const auto paint = shown.bits;
    const ManualResult refused = engine.Recognize(s, 3, 3, &kAll, 10000, 1, 0, shown.view);
    EXPECT_EQ(refused.outcome, ManualOutcome::LimitReached);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].first, res::kMsgRegionLimit);
    EXPECT_EQ(s.m_manual.count, 1000);
    EXPECT_EQ(std::vector<int>(s.m_manual.labelMap.get(), s.m_manual.labelMap.get() + 48), labels);
    EXPECT_EQ(s.m_manual.pixelCount, counts);
    EXPECT_EQ(shown.bits, paint);

    engine.UndoLast(s, shown.view);
    EXPECT_EQ(s.m_manual.count, 999);
    EXPECT_EQ(s.m_manual.pixelCount[999], 0);
    const ManualResult again = engine.Recognize(s, 2, 2, &kAll, 10000, 1, 0, shown.view);
    EXPECT_EQ(again.outcome, ManualOutcome::Stored);
    EXPECT_EQ(again.slot, 999);
    EXPECT_EQ(s.m_manual.pixelCount[999], 5 * 3);
    EXPECT_EQ(s.m_manual.count, 1000);
}

// Up to the 999th region the slots advance exactly as in the literal algorithm, which then
// wraps to 0 where the engine holds 1000.
TEST(ManualEngine, SlotsFollowTheLiteralUpToTheLastOne)
{
    MessageLog log;
    Pair p;
    std::mt19937 rng(5);
    const RandomImage image(rng, 9, 9);
    LoadBoth(p, image);
    Surface fastShown(p.fast), literalShown(p.literal);
    ManualEngine engine;
    for (int k = 0; k < 1000; ++k) {
        const int x = 1 + k % 8;
        const int y = 1 + (k / 8) % 8;
        engine.Recognize(p.fast, x, y, &kAll, 10000, 0, MakeColorRef(k, 0, 0), fastShown.view);
        ref::RecognizeManual(p.literal, x, y, &kAll, 10000, 0, MakeColorRef(k, 0, 0), literalShown.view);
        if (k == 998) {
            ExpectSameResults(p.fast, p.literal);
            ASSERT_EQ(p.fast.m_manual.count, 999);
        }
    }
    EXPECT_EQ(p.literal.m_manual.count, 0);
    EXPECT_EQ(p.fast.m_manual.count, 1000);
    p.literal.m_manual.count = 1000;
    ExpectSameResults(p.fast, p.literal);
    ExpectSameSurface(fastShown, literalShown);
}

// Memory failures: the click's working memory (nothing stored, empty caption) and the fill's
// queue when it has to grow (its own "ERROR" message, then an empty region, exactly as the
// literal algorithm when its queue cannot be allocated).
TEST(ManualEngine, AllocationFailures)
{
    MessageLog log;
    for (const int minCount : {0, 1}) {
        SCOPED_TRACE(minCount);
        Pair p;
        // A small patch on the left and a large uniform field on the right, larger than the
        // queue the engine starts with.
        const auto pixel = [](int x, int) { return x < 8 ? Rgb{200, 0, 0} : Rgb{0, 0, 200}; };
        LoadImage(p.fast, 300, 80, pixel);
        LoadImage(p.literal, 300, 80, pixel);
        Surface fastShown(p.fast), literalShown(p.literal);
        ManualEngine engine;
        const ColorWindow red{190, 210, 0, 10, 0, 10};
        const ColorWindow blue{0, 10, 0, 10, 190, 210};

        log.messages.clear();
        buffers::FailAllocationsAfter(0);
        EXPECT_EQ(engine.Recognize(p.fast, 5, 5, &red, 100000, minCount, 7, fastShown.view).outcome,
                  ManualOutcome::NoMemory);
        buffers::FailAllocationsAfter(-1);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0], std::make_pair(std::string(res::kMsgMemoryAllocFailed), std::string()));
        ExpectSameResults(p.fast, p.literal);

        // A first small region leaves the engine with its markers and a small queue.
        ASSERT_EQ(engine.Recognize(p.fast, 5, 5, &red, 100000, 0, 7, fastShown.view).outcome,
                  ManualOutcome::Stored);
        ref::RecognizeManual(p.literal, 5, 5, &red, 100000, 0, 7, literalShown.view);

        log.messages.clear();
        buffers::FailAllocationsAfter(0);
        const ManualOutcome fast =
            engine.Recognize(p.fast, 100, 40, &blue, 100000, minCount, 8, fastShown.view).outcome;
        buffers::FailAllocationsAfter(-1);
        const auto fastMessages = log.messages;
        log.messages.clear();
        buffers::FailAllocationsAfter(1); // the literal's mask, then its queue fails
        const ManualOutcome literal =
            ref::RecognizeManual(p.literal, 100, 40, &blue, 100000, minCount, 8, literalShown.view);
        buffers::FailAllocationsAfter(-1);
        EXPECT_EQ(fast, minCount == 0 ? ManualOutcome::EmptyRegion : ManualOutcome::Rejected);
        EXPECT_EQ(fast, literal);
        EXPECT_EQ(fastMessages, log.messages);
        ASSERT_EQ(fastMessages.size(), 2u);
        EXPECT_EQ(fastMessages[0].second, res::kCaptionError);
        EXPECT_EQ(p.fast.m_manual.count, 1);
        ExpectSameResults(p.fast, p.literal);
        ExpectSameSurface(fastShown, literalShown);

        // Nothing is left marked: the same click succeeds afterwards.
        EXPECT_EQ(engine.Recognize(p.fast, 100, 40, &blue, 100000, 0, 8, fastShown.view).outcome,
                  ManualOutcome::Stored);
        ref::RecognizeManual(p.literal, 100, 40, &blue, 100000, 0, 8, literalShown.view);
        ExpectSameResults(p.fast, p.literal);
    }
}

// The engine keeps nothing that ties it to one image: another size or another label map is
// handled, and undo falls back to a full scan for a region it did not store.
TEST(ManualEngine, NewImageAndForeignRegions)
{
    MessageLog log;
    ManualEngine engine;
    for (const int size : {10, 23, 10}) {
        Pair p;
        std::mt19937 rng(static_cast<unsigned>(size));
        const RandomImage image(rng, size, size + 3);
        LoadBoth(p, image);
        Surface fastShown(p.fast), literalShown(p.literal);
        engine.Recognize(p.fast, 4, 4, &kAll, 10000, 0, 1, fastShown.view);
        ref::RecognizeManual(p.literal, 4, 4, &kAll, 10000, 0, 1, literalShown.view);
        // A region written by the literal code into the engine's state.
        ref::RecognizeManual(p.fast, 6, 6, &kAll, 10000, 0, 2, fastShown.view);
        ref::RecognizeManual(p.literal, 6, 6, &kAll, 10000, 0, 2, literalShown.view);
        ExpectSameResults(p.fast, p.literal);
        engine.UndoLast(p.fast, fastShown.view);
        ref::UndoLastManual(p.literal, literalShown.view);
        engine.UndoLast(p.fast, fastShown.view);
        ref::UndoLastManual(p.literal, literalShown.view);
        ExpectSameResults(p.fast, p.literal);
        ExpectSameSurface(fastShown, literalShown);
    }
}
