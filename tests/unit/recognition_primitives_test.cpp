/*
 * Checks the building blocks of region recognition: colour windows, running gray sums, two flood
 * fills, the scan for a value and the count-and-mean evaluation of a labelled region. Seeded
 * random inputs go through both the code under test and its plain twin in `ref`, and results,
 * output coordinates and whole maps must agree. Hand-worked cases pin down borders, truncation and
 * failed allocations. The fills and the evaluation change their map in place, so the comparisons
 * start each run from its own copy. Maps are stored row by row, pixel (x, y) at y * w + x.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/state/buffers.h"
#include "core/state/message_reporter.h"
#include "core/recognition/primitives.h"
#include "reference/literal_recognition.h"
#include "reference/message_recorder.h"
#include "res/strings.h"

namespace {

TEST(ColorWindow, ClampAndBounds)
{
    // The upper limit comes before the lower one, the reverse of std::clamp; swapped arguments
    // would still compile.
    EXPECT_EQ(Clamp(300, 255, 0), 255);
    EXPECT_EQ(Clamp(-5, 255, 0), 0);
    EXPECT_EQ(Clamp(17, 255, 0), 17);

    // Each channel takes a pair of offsets, low then high, added to the colour and clamped to 0 ..
    // 255: red 200 + 100 = 300 becomes 255, green 30 - 100 = -70 becomes 0.
    const ColorWindow w = MakeColorWindow(200, 30, 30, -100, 100, -100, 100, -100, 100);
    EXPECT_EQ(w.loR, 100);
    EXPECT_EQ(w.hiR, 255);
    EXPECT_EQ(w.loG, 0);
    EXPECT_EQ(w.hiG, 130);
    EXPECT_EQ(w.loB, 0);
    EXPECT_EQ(w.hiB, 130);
    // Inclusive on every bound.
    EXPECT_TRUE(w.Contains(100, 0, 130));
    EXPECT_TRUE(w.Contains(255, 130, 0));
    EXPECT_FALSE(w.Contains(99, 50, 50));
    EXPECT_FALSE(w.Contains(150, 131, 50));
    EXPECT_FALSE(w.Contains(150, 50, 131));

    // lo > hi on one channel accepts nothing.
    const ColorWindow empty = MakeColorWindow(50, 50, 50, 10, -10, -255, 255, -255, 255);
    // Red must be at least 50 + 10 = 60 and at most 50 - 10 = 40, which no value meets. Green and
    // blue span 0 .. 255, so red alone causes the refusal.
    for (int v = 0; v < 256; ++v)
        ASSERT_FALSE(empty.Contains(v, 0, 0)) << v;
}

TEST(GrayValue, SummationOrderDecidesTheTruncation)
{
    struct Case {
        int v, cursor, manual, automatic;
    };
    // With all three channels equal to v the exact gray is v, so a result one lower comes from
    // rounding in the weighted sum. Neither order is the higher one throughout: 128 loses a unit
    // in the manual order, 63 in the automatic one. Reordering the additions in either function
    // would therefore change published means.
    for (const Case& c : {Case{128, 127, 127, 128}, Case{1, 0, 0, 1}, Case{63, 63, 63, 62}}) {
        EXPECT_EQ(CursorGray(c.v, c.v, c.v), c.cursor) << c.v;
        EXPECT_EQ(AddManualGray(0, c.v, c.v, c.v), c.manual) << c.v;
        EXPECT_EQ(AddAutoGray(0, c.v, c.v, c.v), c.automatic) << c.v;
    }
    // The total is truncated after every pixel: three (1,1,1) pixels in the manual order stay 0.
    std::int64_t total = 0;
    for (int i = 0; i < 3; ++i)
        total = AddManualGray(total, 1, 1, 1);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(AddAutoGray(AddAutoGray(0, 1, 1, 1), 1, 1, 1), 2);
    // One channel at a time shows its own weight, truncated. The three results add up to 254, not
    // 255, because each drops its fraction.
    EXPECT_EQ(CursorGray(255, 0, 0), 76);
    EXPECT_EQ(CursorGray(0, 255, 0), 149);
    EXPECT_EQ(CursorGray(0, 0, 255), 29);
}

// A mask of 0/1/2 values with a given share of 1s.
std::vector<int> RandomMask(std::mt19937& rng, int w, int h, double ones)
{
    // Pixels that fail this draw become 2 one time in six and 0 otherwise. For a share of 0.6 that
    // makes about 60% ones, 7% twos and 33% zeros. The twos matter because 2 is also the fill's
    // mark, so a fill meets pixels that look marked before it starts.
    std::bernoulli_distribution one(ones);
    std::uniform_int_distribution<int> other(0, 5);
    std::vector<int> m(static_cast<std::size_t>(w) * h);
    for (int& v : m)
        v = one(rng) ? 1 : (other(rng) == 0 ? 2 : 0);
    return m;
}

// A seed may lie on any of the four limits, but a step must land strictly between the two limits
// of the coordinate it changes.
struct Bounds {
    int minX, minY, maxX, maxY;
};

std::vector<Bounds> BoundsFor(std::mt19937& rng, int w, int h)
{
    // The corners are drawn independently from -1 up to the width or height, so a minimum may
    // exceed its maximum, which admits no seed, or a limit may lie outside the array.
    std::uniform_int_distribution<int> bx(-1, w);
    std::uniform_int_distribution<int> by(-1, h);
    return {{1, 1, w - 1, h - 1}, {0, 0, w, h}, {bx(rng), by(rng), bx(rng), by(rng)}};
}

// Seeds at every corner and edge, a few inside and a few just outside the array.
std::vector<std::pair<int, int>> SeedsFor(std::mt19937& rng, int w, int h)
{
    std::vector<std::pair<int, int>> seeds;
    // In a map one pixel wide this list is 0, 1, -1, 0, so it repeats seeds and leaves the array.
    // That is harmless, as the callers fill a new copy for each seed.
    for (int x : {0, 1, w - 2, w - 1})
        for (int y : {0, 1, h - 2, h - 1})
            seeds.push_back({x, y});
    std::uniform_int_distribution<int> sx(0, w - 1);
    std::uniform_int_distribution<int> sy(0, h - 1);
    for (int i = 0; i < 4; ++i)
        seeds.push_back({sx(rng), sy(rng)});
    seeds.push_back({-1, sy(rng)});
    seeds.push_back({w, sy(rng)});
    seeds.push_back({sx(rng), h});
    return seeds;
}

// The queue holds exactly the pixels that joined, the seed excluded.
void ExpectQueueIsJoinedPixels(const FillQueue& q, const std::vector<int>& before,
                               const std::vector<int>& after, int w, int seedIndex, int joinValue,
                               int markValue)
{
    // A pixel joined if it went from the join value to the mark. One that held the mark beforehand
    // is left out, since the fill did not put it there.
    std::set<int> joined;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] == joinValue && after[i] == markValue && static_cast<int>(i) != seedIndex)
            joined.insert(static_cast<int>(i));
    std::set<int> queued;
    for (int i = 0; i < q.Count(); ++i)
        queued.insert(q.Y()[i] * w + q.X()[i]);
    // Equal sizes prove that no pixel was queued twice, which the comparison of sets alone would
    // hide. ASSERT macros return from the enclosing function, so this helper has to return void.
    ASSERT_EQ(static_cast<std::size_t>(q.Count()), queued.size());
    ASSERT_EQ(queued, joined);
}

TEST(FloodFillMask, MatchesLiteralFillOnRandomMasks)
{
    std::mt19937 rng(1234);
    // One queue serves every size and seed, so entries left by an earlier, larger fill must not
    // show up in a later one.
    FillQueue reused;
    int cases = 0;
    for (int w : {1, 2, 3, 5, 8, 13, 24})
        for (int h : {1, 2, 4, 7, 16}) {
            for (double ones : {0.3, 0.6, 0.9, 1.0}) {
                const std::vector<int> base = RandomMask(rng, w, h, ones);
                for (const Bounds& b : BoundsFor(rng, w, h))
                    for (auto [x, y] : SeedsFor(rng, w, h)) {
                        std::vector<int> expected = base;
                        std::vector<int> fresh = base;
                        std::vector<int> viaQueue = base;
                        ASSERT_TRUE(ref::FloodFillMask(x, y, w, h, b.minX, b.minY, b.maxX,
                                                       b.maxY, expected.data()));
                        ASSERT_TRUE(FloodFillMask(x, y, w, h, b.minX, b.minY, b.maxX, b.maxY,
                                                  fresh.data()));
                        ASSERT_TRUE(FloodFillMask(x, y, w, h, b.minX, b.minY, b.maxX, b.maxY,
                                                  viaQueue.data(), &reused));
                        ASSERT_EQ(fresh, expected) << w << "x" << h << " seed " << x << "," << y
                                                   << " bounds " << b.minX << "," << b.minY
                                                   << "," << b.maxX << "," << b.maxY;
                        ASSERT_EQ(viaQueue, expected);
                        // A seed counts only if it lies in the array and within the limits, both
                        // ends included. Otherwise the fill still returns true, but has to reset
                        // the queue's count to 0.
                        const bool seeded = x >= 0 && y >= 0 && x < w && y < h &&
                                            x >= b.minX && x <= b.maxX && y >= b.minY &&
                                            y <= b.maxY;
                        if (seeded)
                            ExpectQueueIsJoinedPixels(reused, base, viaQueue, w, y * w + x, 1, 2);
                        else
                            ASSERT_EQ(reused.Count(), 0);
                        ++cases;
                    }
            }
        }
    // The loops give 7 widths x 5 heights x 4 shares x 3 windows x 23 seeds = 9660 cases; the
    // check guards against loops that silently run empty.
    EXPECT_GT(cases, 5000);
}

TEST(FloodFillLabel, MatchesLiteralFillOnRandomMasks)
{
    std::mt19937 rng(99);
    FillQueue reused;
    for (int w : {1, 2, 3, 6, 11, 20})
        for (int h : {1, 2, 5, 9, 17}) {
            for (double free : {0.4, 0.7, 1.0}) {
                std::bernoulli_distribution isFree(free);
                std::uniform_int_distribution<int> other(-2, 3);
                std::vector<int> base(static_cast<std::size_t>(w) * h);
                for (int& v : base) {
                    // A -1 must pass a second draw, whichever way it arose, so the share of free
                    // pixels is lower than `free`: for 0.4 it is (0.4 + 0.6 / 6) x 0.4 = 0.2, for
                    // 0.7 it is 0.525, and for 1.0 every pixel is free.
                    v = isFree(rng) ? -1 : other(rng);
                    if (v == -1 && !isFree(rng))
                        v = -2;
                }
                for (const Bounds& b : BoundsFor(rng, w, h))
                    for (auto [x, y] : SeedsFor(rng, w, h)) {
                        // The base map can already hold 0 but never 4, so one label meets pixels
                        // that carry it before the fill and the other is new to the map.
                        for (int label : {0, 4}) {
                            std::vector<int> expected = base;
                            std::vector<int> fresh = base;
                            std::vector<int> viaQueue = base;
                            // Both pointers name the same array, so a label written through one is
                            // at once seen through the other.
                            ASSERT_TRUE(ref::FloodFillLabel(x, y, w, h, b.minX, b.minY, b.maxX,
                                                            b.maxY, expected.data(),
                                                            expected.data(), -1, label));
                            ASSERT_TRUE(FloodFillLabel(x, y, w, h, b.minX, b.minY, b.maxX,
                                                       b.maxY, fresh.data(), fresh.data(), -1,
                                                       label));
                            ASSERT_TRUE(FloodFillLabel(x, y, w, h, b.minX, b.minY, b.maxX,
                                                       b.maxY, viaQueue.data(), viaQueue.data(),
                                                       -1, label, &reused));
                            ASSERT_EQ(fresh, expected) << w << "x" << h << " seed " << x << ","
                                                       << y;
                            ASSERT_EQ(viaQueue, expected);
                        }
                    }
            }
        }
}

std::vector<int> Mask(int w, int h, int value) { return std::vector<int>(w * h, value); }

TEST(FloodFillMask, SeedJoinsWhateverItsValue)
{
    // Seed outside the window, neighbours all 0: the region is the seed alone.
    std::vector<int> m = Mask(6, 6, 0);
    ASSERT_TRUE(FloodFillMask(3, 3, 6, 6, 1, 1, 5, 5, m.data()));
    EXPECT_EQ(std::count(m.begin(), m.end(), 2), 1);
    EXPECT_EQ(m[3 * 6 + 3], 2);
    // A seed of value 0 still spreads into the 1s around it (no step enters row or column 0).
    m = Mask(6, 6, 1);
    m[3 * 6 + 3] = 0;
    // Steps reach columns 1 .. 5 and rows 1 .. 5, which makes 5 x 5 = 25 marked pixels with the
    // seed among them; the 11 pixels of row 0 and column 0 stay 1.
    ASSERT_TRUE(FloodFillMask(3, 3, 6, 6, 0, 0, 6, 6, m.data()));
    EXPECT_EQ(std::count(m.begin(), m.end(), 2), 25);
}

TEST(FloodFillMask, ManualBoundsKeepTheBorderRowsAndColumnsOut)
{
    const int w = 12, h = 9;
    std::vector<int> m = Mask(w, h, 1);
    ASSERT_TRUE(FloodFillMask(5, 5, w, h, 1, 1, w - 1, h - 1, m.data()));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The limits are 1 and w - 1 = 11 across, 1 and h - 1 = 8 down. Steps land strictly
            // between them, so the region spans columns 2 .. 10 and rows 2 .. 7.
            const bool inRegion = x >= 2 && x <= w - 2 && y >= 2 && y <= h - 2;
            ASSERT_EQ(m[y * w + x], inRegion ? 2 : 1) << x << "," << y;
        }
    // A seed outside the inclusive seed bounds marks nothing and reports nothing.
    Recorder recorder;
    m = Mask(w, h, 1);
    // Column 0 is below the minimum of 1. A refused seed is not an error: the call returns true,
    // and false is kept for a failed allocation.
    ASSERT_TRUE(FloodFillMask(0, 5, w, h, 1, 1, w - 1, h - 1, m.data()));
    EXPECT_EQ(m, Mask(w, h, 1));
    EXPECT_TRUE(recorder.messages.empty());
}

TEST(FloodFillLabel, StepLeftIntoColumnZeroIsNeverTaken)
{
    const int w = 6, h = 8;
    std::vector<int> m = Mask(w, h, -2);
    for (auto [x, y] : {std::pair{2, 4}, {1, 5}, {2, 5}, {3, 5}, {0, 5}})
        m[y * w + x] = -1;
    // The fill goes down from (2, 4) to (2, 5), then left to (1, 5) and right to (3, 5). The next
    // step left would land on column 0, which is not greater than the minimum 0, so (0, 5) stays
    // free although it touches the region.
    ASSERT_TRUE(FloodFillLabel(2, 4, w, h, 0, 0, w, h, m.data(), m.data(), -1, 0));
    for (auto [x, y] : {std::pair{2, 4}, {1, 5}, {2, 5}, {3, 5}})
        EXPECT_EQ(m[y * w + x], 0) << x << "," << y;
    EXPECT_EQ(m[5 * w + 0], -1);
    int sx, sy;
    // The pixel left over is found by the next scan and would seed a region of its own.
    ASSERT_TRUE(FindFirstValue(sx, sy, w, h, m.data(), -1));
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 5);

    // From (0, 0) a uniform image fills completely: row 0 by steps right, column 0 by steps down.
    m = Mask(w, h, -1);
    // Each step tests only the coordinate it changes, so moving right along row 0 is allowed
    // although row 0 cannot be entered by a step up.
    ASSERT_TRUE(FloodFillLabel(0, 0, w, h, 0, 0, w, h, m.data(), m.data(), -1, 3));
    EXPECT_EQ(m, Mask(w, h, 3));
}

TEST(FloodFill, QueueAllocationFailureMarksNothing)
{
    Recorder recorder;
    std::vector<int> m = Mask(7, 5, 1);
    {
        // The failure is limited to this block, so that the checks after it run with normal
        // allocation.
        AllocationFailure fail(1); // the second queue array fails
        EXPECT_FALSE(FloodFillMask(3, 2, 7, 5, 0, 0, 7, 5, m.data()));
    }
    // Even the seed is unmarked: the queue must get its memory before the fill writes to the map.
    EXPECT_EQ(m, Mask(7, 5, 1));
    std::vector<int> labels = Mask(7, 5, -1);
    {
        AllocationFailure fail(0);
        EXPECT_FALSE(FloodFillLabel(3, 2, 7, 5, 0, 0, 7, 5, labels.data(), labels.data(), -1, 0));
    }
    EXPECT_EQ(labels, Mask(7, 5, -1));
    ASSERT_EQ(recorder.messages.size(), 2u);
    for (const RecordedMessage& msg : recorder.messages) {
        EXPECT_EQ(msg.text, res::kMsgMemoryAllocFailed);
        EXPECT_EQ(msg.caption, res::kCaptionError);
    }

    // A queue that already has room needs no allocation; one that must grow and cannot fails
    // the same way and keeps its arrays.
    FillQueue queue;
    ASSERT_TRUE(FloodFillMask(3, 2, 7, 5, 0, 0, 7, 5, m.data(), &queue));
    // Room for 7 x 5 = 35 entries, one for each pixel of the map.
    EXPECT_EQ(queue.Capacity(), 35u);
    {
        // The vectors built in this block must still get their memory, so the injected failure has
        // to leave ordinary allocations alone.
        AllocationFailure fail(0);
        m = Mask(7, 5, 1);
        EXPECT_TRUE(FloodFillMask(3, 2, 7, 5, 0, 0, 7, 5, m.data(), &queue));
        EXPECT_EQ(std::count(m.begin(), m.end(), 2), 6 * 4);
        std::vector<int> big = Mask(8, 8, 1);
        // 8 x 8 needs 64 entries and the queue has 35, so it must grow and cannot. The call
        // reports the third message; the successful fill before it adds none.
        EXPECT_FALSE(FloodFillMask(3, 2, 8, 8, 0, 0, 8, 8, big.data(), &queue));
        EXPECT_EQ(big, Mask(8, 8, 1));
    }
    EXPECT_EQ(queue.Capacity(), 35u);
    EXPECT_EQ(recorder.messages.size(), 3u);
}

TEST(FindFirstValue, MatchesLiteralScan)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 2000; ++trial) {
        const int w = 1 + static_cast<int>(rng() % 12);
        const int h = 1 + static_cast<int>(rng() % 12);
        std::vector<int> a(w * h);
        // An element matches with a chance of 1 in `spread`: at 1 the whole map matches, while
        // near 60 a small map often has no match, so both outcomes are exercised.
        const int spread = 1 + static_cast<int>(rng() % 60);
        for (int& v : a)
            v = static_cast<int>(rng() % spread) == 0 ? -1 : -2;
        int ex, ey, px, py;
        const bool expected = ref::FindFirstValue(ex, ey, w, h, a.data(), -1);
        ASSERT_EQ(FindFirstValue(px, py, w, h, a.data(), -1), expected);
        ASSERT_EQ(px, ex);
        ASSERT_EQ(py, ey);
        // Resuming anywhere up to the first match finds the same element.
        const int upTo = expected ? ey * w + ex : w * h - 1;
        // With w = 5 and the first match at (2, 1), its index is 7 and the resumed scan starts at
        // any index from 0 to 7; 6 means (1, 1). Without a match any element may be the start.
        const int from = static_cast<int>(rng() % (upTo + 1));
        ASSERT_EQ(FindNextValue(px, py, w, h, a.data(), -1, from % w, from / w), expected);
        ASSERT_EQ(px, ex);
        ASSERT_EQ(py, ey);
    }
}

TEST(FindFirstValue, LastElementAndNone)
{
    std::vector<int> a(5 * 4, 0);
    // Starting values other than -1 prove that a failed search writes both outputs.
    int x = 9, y = 9;
    EXPECT_FALSE(FindFirstValue(x, y, 5, 4, a.data(), 7));
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    a.back() = 7;
    EXPECT_TRUE(FindFirstValue(x, y, 5, 4, a.data(), 7));
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 3);
    // Row 4 is one past the last row, so the scan has nothing left to read and must report no
    // match.
    EXPECT_FALSE(FindNextValue(x, y, 5, 4, a.data(), 7, 0, 4));
    EXPECT_EQ(x, -1);
}

TEST(EvaluateRegion, MatchesLiteralEvaluation)
{
    std::mt19937 rng(42);
    for (int trial = 0; trial < 3000; ++trial) {
        const int w = 1 + static_cast<int>(rng() % 15);
        const int h = 1 + static_cast<int>(rng() % 15);
        const std::size_t n = static_cast<std::size_t>(w) * h;
        std::vector<int> labels(n);
        std::vector<std::uint8_t> red(n), green(n), blue(n);
        const int share = 1 + static_cast<int>(rng() % 4);
        for (std::size_t i = 0; i < n; ++i) {
            labels[i] = static_cast<int>(rng() % (share + 1)) == 0 ? 3 : -2;
            red[i] = static_cast<std::uint8_t>(rng() % 256);
            green[i] = static_cast<std::uint8_t>(rng() % 256);
            blue[i] = static_cast<std::uint8_t>(rng() % 256);
        }
        const int count = static_cast<int>(std::count(labels.begin(), labels.end(), 3));
        // Both limits lie within 2 of the true count, so equality and near misses on either side
        // come up often, as does a minimum above the maximum. For a count of 10 each limit is 8 ..
        // 12.
        const int minCount = count + static_cast<int>(rng() % 5) - 2;
        const int maxCount = count + static_cast<int>(rng() % 5) - 2;
        std::vector<int> expected = labels;
        // Both means start at the same odd value, so a result that one version writes and the
        // other leaves alone shows up as a difference.
        int expectedMean = -7, mean = -7;
        const bool accepted =
            ref::EvaluateRegion(w, h, expected.data(), maxCount, minCount, 3, -5, -6, red.data(),
                                green.data(), blue.data(), expectedMean);
        ASSERT_EQ(EvaluateRegion(w, h, labels.data(), maxCount, minCount, 3, -5, -6, red.data(),
                                 green.data(), blue.data(), mean),
                  accepted);
        ASSERT_EQ(mean, expectedMean);
        ASSERT_EQ(labels, expected);
    }
}

// Running totals go on past 2^31 (where an int total ended), in both orders and in the literal
// twins alike. Up there doubles are 2^-22 apart, so the manual order's 0.99999... of (1, 1, 1)
// and 127.99999... of (128, 128, 128) round up to whole units.
TEST(GrayValue, TotalsPassTwoToThe31)
{
    struct Case {
        std::int64_t total;
        int v;
        std::int64_t manual, automatic;
    };
    // Held in 64 bits so that sums such as intMax + 1 below do not overflow int.
    const std::int64_t intMax = INT32_MAX;
    // The first case crosses 2^31 within one pixel: 2147483547 + 255 = 2147483802. In the third,
    // 128 adds its full 128 in the manual order, where a total of 0 gains only 127.
    for (const Case& c : {Case{intMax - 100, 255, intMax + 155, intMax + 155},
                          Case{intMax, 1, intMax + 1, intMax + 1},
                          Case{intMax + 1, 128, intMax + 129, intMax + 129},
                          Case{std::int64_t{1} << 38, 255, (std::int64_t{1} << 38) + 255,
                               (std::int64_t{1} << 38) + 255}}) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(AddManualGray(c.total, c.v, c.v, c.v), c.manual);
        EXPECT_EQ(AddAutoGray(c.total, c.v, c.v, c.v), c.automatic);
        EXPECT_EQ(ref::AddManualGray(c.total, c.v, c.v, c.v), c.manual);
        EXPECT_EQ(ref::AddAutoGray(c.total, c.v, c.v, c.v), c.automatic);
    }
}

// A 3000 x 3000 white region sums to 2.3e9 and keeps the mean 255.
TEST(EvaluateRegion, WhiteRegionPastTwoToThe31)
{
    const int w = 3000, h = 3000;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    std::vector<int> labels(n, 0);
    std::vector<std::uint8_t> white(n, 255);
    int mean = -1, literalMean = -1;
    // The sum is 9,000,000 x 255 = 2,295,000,000, above the int maximum of 2,147,483,647. The
    // count equals the upper limit exactly and is still accepted.
    EXPECT_TRUE(EvaluateRegion(w, h, labels.data(), w * h, 1, 0, -5, -6, white.data(),
                               white.data(), white.data(), mean));
    EXPECT_TRUE(ref::EvaluateRegion(w, h, labels.data(), w * h, 1, 0, -5, -6, white.data(),
                                    white.data(), white.data(), literalMean));
    EXPECT_EQ(mean, 255);
    EXPECT_EQ(literalMean, 255);
}

TEST(EvaluateRegion, LimitsAreInclusiveAndEmptyRegionHasMeanZero)
{
    const int w = 4, h = 3;
    std::vector<std::uint8_t> red(w * h, 128), green(w * h, 128), blue(w * h, 128);
    std::vector<int> base(w * h, -2);
    // Pixels (1, 0), (1, 1) and (3, 2), the last element of the map. They are not all connected: a
    // region here is whatever carries the label.
    base[1] = base[5] = base[11] = 0;
    struct Case {
        int maxCount, minCount;
        bool accepted;
        int replaced;
    };
    // The count is 3. Above the maximum the region's pixels become -5, below the minimum -6, and
    // an accepted region keeps its label 0.
    for (const Case& c : {Case{3, 3, true, 0}, Case{3, 0, true, 0}, Case{10, 3, true, 0},
                          Case{2, 0, false, -5}, Case{10, 4, false, -6}}) {
        std::vector<int> labels = base;
        int mean = -1;
        EXPECT_EQ(EvaluateRegion(w, h, labels.data(), c.maxCount, c.minCount, 0, -5, -6,
                                 red.data(), green.data(), blue.data(), mean),
                  c.accepted);
        // The mean is written for refused regions too.
        EXPECT_EQ(mean, 128); // the automatic order gives 128 per (128,128,128) pixel
        EXPECT_EQ(labels[1], c.replaced);
        EXPECT_EQ(labels[5], c.replaced);
        EXPECT_EQ(labels[11], c.replaced);
        EXPECT_EQ(std::count(labels.begin(), labels.end(), -2), w * h - 3);
    }
    // Count 0: mean 0, accepted only if minCount <= 0 <= maxCount.
    std::vector<int> none(w * h, -2);
    int mean = -1;
    EXPECT_TRUE(EvaluateRegion(w, h, none.data(), 5, 0, 0, -5, -6, red.data(), green.data(),
                               blue.data(), mean));
    EXPECT_EQ(mean, 0);
    EXPECT_FALSE(EvaluateRegion(w, h, none.data(), 5, 1, 0, -5, -6, red.data(), green.data(),
                                blue.data(), mean));
    // Here 0 exceeds the maximum of -1, whereas the call before fails on the minimum of 1. With no
    // pixel carrying the label, neither refusal changes the map.
    EXPECT_FALSE(EvaluateRegion(w, h, none.data(), -1, -3, 0, -5, -6, red.data(), green.data(),
                                blue.data(), mean));
    EXPECT_EQ(none, std::vector<int>(w * h, -2));
}

} // namespace
