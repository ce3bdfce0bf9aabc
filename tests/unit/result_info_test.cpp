// The information page's result fields and formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include "core/state/analysis_state.h"
#include "core/results/info_fields.h"

namespace {

// Appends after the regions already held, working in place because the sets are members of the
// state.
void AddRegions(RegionSet& set, std::initializer_list<int> sizes)
{
    for (int size : sizes)
        set.pixelCount[static_cast<std::size_t>(set.count++)] = size;
}

TEST(ResultInfo, ThreeRegionsOf25PixelsOnA20By10Image)
{
    AnalysisState state;
    state.m_width = 20;
    state.m_height = 10;
    AddRegions(state.m_manual, {10, 8, 7});
    info::ResultFields f;
    // Without a closed area the whole image is searched: 20 x 10 = 200 pixels. The mask ratio is
    // 25 x 100 / 200 = 12.5. The positive ratio counts regions, not pixels: 3 x 100 / 200 = 1.5.
    ASSERT_TRUE(info::ComputeResultFields(state, f));
    EXPECT_EQ(f.maskPixels, "25");
    EXPECT_EQ(f.searchPixels, "200");
    // The trailing space belongs to the mask ratio's text; the positive ratio has none.
    EXPECT_EQ(f.maskRatio, "12.500000 ");
    EXPECT_EQ(f.positiveRatio, "1.500000");
}

// The regions of each class in the list's order, the first class's share in single precision,
// and the page's text of them; only the regions held count, whatever a slot past them holds.
TEST(ResultInfo, CountsPerClassAndTheFirstClassShare)
{
    AnalysisState state;
    state.m_width = 20;
    state.m_height = 10;
    state.m_classes = {{"陽性", kFillClassColor}, {"陰性", 0}, {"不明", 0}};
    AddRegions(state.m_manual, {1, 1, 1, 1, 1, 1});
    // Seven classes for six regions: the last entry, 1, lies past the count. Were it counted, the
    // second class would show 1 instead of 0.
    const std::uint8_t classes[] = {0, 2, 0, 0, 2, 0, 1};
    for (std::size_t i = 0; i < std::size(classes); ++i)
        state.m_manual.regionClass[i] = classes[i];
    info::ResultFields f;
    ASSERT_TRUE(info::ComputeResultFields(state, f));
    EXPECT_EQ(f.classCounts, (std::vector<long long>{4, 0, 2}));
    EXPECT_EQ(f.positiveClassRatio, "66.666664"); // 4 x 100 / 6 as a float
    EXPECT_EQ(info::ClassCountsText(state, f.classCounts), "陽性 4, 陰性 0, 不明 2");
    // An emptied set still yields one zero per class, and the share is 0 rather than a division by
    // zero.
    state.m_manual.count = 0;
    ASSERT_TRUE(info::ComputeResultFields(state, f));
    EXPECT_EQ(f.classCounts, (std::vector<long long>{0, 0, 0}));
    EXPECT_EQ(f.positiveClassRatio, "0.000000");
}

TEST(ResultInfo, RatiosAreKeptInSinglePrecision)
{
    AnalysisState state;
    state.m_width = 100;
    state.m_height = 100;
    // A closed area replaces the image size as the divisor, so 300 is used here and not 100 x 100.
    state.m_areaClosed = true;
    state.m_areaPixelCount = 300;
    AddRegions(state.m_manual, {60, 40});
    info::ResultFields f;
    ASSERT_TRUE(info::ComputeResultFields(state, f));
    EXPECT_EQ(f.maskPixels, "100");
    EXPECT_EQ(f.searchPixels, "300");
    // 100 x 100 / 300 held as a float prints as 33.333332; a double would print 33.333333.
    // Widening the type would therefore change the text.
    EXPECT_EQ(f.maskRatio, "33.333332 ");
    EXPECT_EQ(f.positiveRatio, "0.666667");
}

TEST(ResultInfo, ClosedAreaNotYetCountedGivesZeros)
{
    AnalysisState state;
    state.m_width = 20;
    state.m_height = 10;
    state.m_areaClosed = true;
    // A count of 0 does not fall back to the image's 200 pixels: the search size stays 0 and both
    // ratios are given as 0 instead of being divided.
    state.m_areaPixelCount = 0;
    AddRegions(state.m_manual, {5});
    info::ResultFields f;
    ASSERT_TRUE(info::ComputeResultFields(state, f));
    EXPECT_EQ(f.maskPixels, "5");
    EXPECT_EQ(f.searchPixels, "0");
    EXPECT_EQ(f.maskRatio, "0.000000 ");
    EXPECT_EQ(f.positiveRatio, "0.000000");
}

TEST(ResultInfo, SetFollowsTheActiveModeNotTheResultMode)
{
    AnalysisState state;
    state.m_width = 10;
    state.m_height = 10;
    AddRegions(state.m_manual, {10});
    AddRegions(state.m_auto, {20, 30});
    // The two modes disagree on purpose. The automatic set gives 20 + 30 = 50 pixels, the manual
    // one would give 10.
    state.m_resultMode = MODE_MANUAL;
    state.m_mode = MODE_AUTO;
    info::ResultFields f;
    ASSERT_TRUE(info::ComputeResultFields(state, f));
    EXPECT_EQ(f.maskPixels, "50");
    EXPECT_EQ(f.positiveRatio, "2.000000");

    state.m_mode = static_cast<Mode>(0);
    // The placeholder texts show that a mode without a region set makes the call return false
    // before it writes the mask field.
    info::ResultFields untouched{"a", "b", "c", "d", {}, {}};
    EXPECT_FALSE(info::ComputeResultFields(state, untouched));
    EXPECT_EQ(untouched.maskPixels, "a");
}

TEST(ResultInfo, Formats)
{
    EXPECT_EQ(info::FormatImageSize(10, 20), "高さ 10 × 幅 20"); // height first, each named
    EXPECT_EQ(info::FormatCursorPos(3, 4), "3 , 4");
    EXPECT_EQ(info::FormatCursorRgb(1, 22, 255), "1 , 22 , 255");
    EXPECT_EQ(info::FormatInt(-7), "-7");
}

} // namespace
