// The arithmetic of the histogram page: range, bins with the overflow rule, scale, markers.
#include <gtest/gtest.h>

#include "core/state/analysis_state.h"
#include "core/results/histogram_bins.h"

namespace {

// Fills the slots in list order from the front and raises count once per size, so count ends as
// the list's length and an empty list leaves the set as constructed.
RegionSet Regions(std::initializer_list<int> sizes)
{
    RegionSet set(kAutoCapacity);
    for (int size : sizes)
        set.pixelCount[static_cast<std::size_t>(set.count++)] = size;
    return set;
}

TEST(ResultHistogram, RangeIsTheNextHundredAboveTheLargestUpToTheCap)
{
    struct Case {
        int largest;
        int range;
    };
    // The range is strictly above the largest size, so 99 gives 100 but 100 gives 200. The cap is
    // tested against the size, not against the range: 100000 is not over it and still gives
    // 100100, while 100001 falls back to 100000.
    const Case cases[] = {{0, 100},         {99, 100},         {100, 200},       {250, 300},
                          {99999, 100000}, {100000, 100100}, {100001, 100000}, {2000000000, 100000}};
    for (const Case& c : cases)
        EXPECT_EQ(histogram::RangeAbove(c.largest, 100000, 100), c.range) << c.largest;
}

TEST(ResultHistogram, OneRegionOf250Pixels)
{
    // A largest size of 250 gives range 300, and 300 / 100 bins makes each bin 3 pixels wide. The
    // region lands in bin 250 / 3 = 83, and a tallest bin of 1 gets the whole plot height of 200
    // as its scale.
    const histogram::Bins b = histogram::BinRegionSizes(Regions({250}), 200);
    EXPECT_EQ(b.range, 300);
    EXPECT_EQ(b.binWidth, 3);
    EXPECT_EQ(b.scale, 200);
    for (int i = 0; i < histogram::kBinCount; ++i)
        EXPECT_EQ(b.counts[static_cast<std::size_t>(i)], i == 83 ? 1 : 0) << i;
    EXPECT_EQ(histogram::BarHeight(b.counts[83], b.scale, b.top, 200), 200);
}

TEST(ResultHistogram, NoRegionsGiveRange100AndNoScale)
{
    const histogram::Bins b = histogram::BinRegionSizes(Regions({}), 200);
    EXPECT_EQ(b.range, 100);
    EXPECT_EQ(b.binWidth, 1);
    // With no region the tallest bin is 0, so there is nothing to divide the plot height by; the
    // scale must come out as 0.
    EXPECT_EQ(b.scale, 0);
    EXPECT_EQ(b.top, 0);
    for (int count : b.counts)
        EXPECT_EQ(count, 0);
}

TEST(ResultHistogram, RegionsPastTheCappedRangeGoToTheLastBin)
{
    // 150000 is over the cap, so the range is 100000 and a bin is 1000 wide. Division puts 98999
    // in bin 98, 5000 in bin 5 and 999 in bin 0; 100000 / 1000 would be index 100, one past the
    // end. Three regions in the tallest bin give scale 200 / 3 = 66.
    const histogram::Bins b =
        histogram::BinRegionSizes(Regions({150000, 100000, 99000, 98999, 5000, 999}), 200);
    EXPECT_EQ(b.range, 100000);
    EXPECT_EQ(b.binWidth, 1000);
    EXPECT_EQ(b.counts[99], 3); // 99000 by its size, 100000 and 150000 by overflow
    EXPECT_EQ(b.counts[98], 1);
    EXPECT_EQ(b.counts[5], 1);
    EXPECT_EQ(b.counts[0], 1);
    EXPECT_EQ(b.top, 3);
    EXPECT_EQ(b.scale, 66);
}

TEST(ResultHistogram, OnlyRegionsBelowTheCountAreBinned)
{
    RegionSet set = Regions({10, 20});
    // If this slot were read, the range would grow to 5100 and the bins to 51 pixels, and both
    // real regions would fall into bin 0.
    set.pixelCount[2] = 5000; // a slot past the count
    const histogram::Bins b = histogram::BinRegionSizes(set, 200);
    EXPECT_EQ(b.range, 100);
    EXPECT_EQ(b.counts[10] + b.counts[20], 2);
}

TEST(ResultHistogram, ScaleUpTo200RegionsInTheTallestBin)
{
    struct Case {
        int top;
        int scale;
    };
    // The scale is the whole-number quotient of plot height and tallest bin: 200 / 7 = 28, so that
    // bar is 7 x 28 = 196 high and stays within the plot.
    for (const Case& c : {Case{1, 200}, Case{3, 66}, Case{7, 28}, Case{200, 1}}) {
        RegionSet set(kAutoCapacity);
        for (int i = 0; i < c.top; ++i)
            set.pixelCount[static_cast<std::size_t>(set.count++)] = 42;
        const histogram::Bins b = histogram::BinRegionSizes(set, 200);
        EXPECT_EQ(b.scale, c.scale) << c.top;
        EXPECT_LE(histogram::BarHeight(c.top, b.scale, b.top, 200), 200);
    }
}

TEST(ResultHistogram, BinsTallerThanThePlotAreScaledInProportion)
{
    // 300 regions of one size and 150, 2 and 1 of others.
    RegionSet set(kAutoCapacity);
    auto add = [&set](int n, int size) {
        for (int i = 0; i < n; ++i)
            set.pixelCount[static_cast<std::size_t>(set.count++)] = size;
    };
    add(300, 50);
    add(150, 20);
    add(2, 10);
    add(1, 5);
    const histogram::Bins b = histogram::BinRegionSizes(set, 200);
    EXPECT_EQ(b.top, 300);
    // With 300 in the tallest bin, 200 / 300 is 0 in whole numbers, so heights come from count x
    // 200 / 300 instead: 150 gives 100 and 2 gives 1. A count of 1 would round down to 0 and is
    // raised to 1.
    auto height = [&b](int bin) { return histogram::BarHeight(b.counts[static_cast<std::size_t>(bin)], b.scale, b.top, 200); };
    EXPECT_EQ(height(50), 200); // the tallest reaches the top of the plot
    EXPECT_EQ(height(20), 100);
    EXPECT_EQ(height(10), 1);
    EXPECT_EQ(height(5), 1); // a bin holding a region stays visible
    EXPECT_EQ(height(0), 0);
    // Monotone in the count, never above the plot.
    int previous = 0;
    // Passing scale 0 with a top of 300 selects the proportional heights directly, for each count
    // from empty to tallest.
    for (int n = 0; n <= 300; ++n) {
        const int h = histogram::BarHeight(n, 0, 300, 200);
        EXPECT_GE(h, previous);
        EXPECT_LE(h, 200);
        previous = h;
    }
}

TEST(ResultHistogram, CountCoversTheBinsFromTheLowerMarkerUpToBeforeTheUpper)
{
    std::array<int, histogram::kBinCount> counts{};
    // Bin i holds i + 1, so bins 0 to 9 add up to 1 + ... + 10 = 55, and a bin wrongly taken in or
    // left out changes the sum.
    for (int i = 0; i < histogram::kBinCount; ++i)
        counts[static_cast<std::size_t>(i)] = i + 1;
    EXPECT_EQ(histogram::CountBetweenMarkers(counts, 0, 10), 55);
    EXPECT_EQ(histogram::CountBetweenMarkers(counts, 10, 0), 55);
    EXPECT_EQ(histogram::CountBetweenMarkers(counts, 7, 7), 0);
    // Bin 99 is never counted: the markers reach 99 at most.
    EXPECT_EQ(histogram::CountBetweenMarkers(counts, 0, 99), 99 * 100 / 2);
}

TEST(ResultHistogram, MarkerHitBandIncludesItsEdges)
{
    // Marker on bin 10, spacing 3, plot height 200: x 30 .. 40, y 205 .. 225.
    struct Case {
        int x, y;
        bool hit;
    };
    // The band is centred on x = 5 + 10 x 3 = 35 and reaches 5 to each side; the misses lie one
    // pixel beyond each edge.
    const Case cases[] = {{30, 205, true},  {40, 225, true},  {35, 215, true}, {29, 215, false},
                          {41, 215, false}, {35, 204, false}, {35, 226, false}};
    for (const Case& c : cases)
        EXPECT_EQ(histogram::HitsMarker(c.x, c.y, 10, 3, 200), c.hit) << c.x << "," << c.y;
}

TEST(ResultHistogram, DraggedMarkerBinIsClamped)
{
    struct Case {
        int x, bin;
    };
    // The bin is (x - 5) / 3 rounded down: 7 gives 0, 8 gives 1, 304 gives 99 and 305 gives 100.
    // Positions left of the plot give 0, and the last argument is the highest result allowed.
    const Case cases[] = {{5, 0}, {7, 0}, {8, 1}, {3, 0}, {-100, 0}, {302, 99}, {304, 99}, {305, 100}, {1000, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(histogram::MarkerBinAt(c.x, 3, 100), c.bin) << c.x;
}

} // namespace
