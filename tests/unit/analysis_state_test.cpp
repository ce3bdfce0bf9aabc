/*
 * Checks the analysis state's start values, what its resets clear and keep, and the injected
 * allocation failures. The reset tests spoil the region sets with Dirty first and then apply
 * ExpectEmpty, so a reset that does nothing fails.
 */
#include <gtest/gtest.h>

#include "core/state/analysis_state.h"
#include "core/state/buffers.h"

namespace {

void ExpectEmpty(const RegionSet& set)
{
    EXPECT_EQ(set.count, 0);
    EXPECT_EQ(set.selected, -1);
    // Walks the whole capacity, not just count entries, so leftovers beyond the count are found;
    // the ASSERTs leave the helper at the first bad entry.
    for (int i = 0; i < set.Capacity(); ++i) {
        ASSERT_EQ(set.pixelCount[i], 0) << i;
        ASSERT_EQ(set.meanGray[i], -1) << i;
    }
}

void Dirty(RegionSet& set)
{
    set.count = 7;
    set.selected = 3;
    set.pixelCount[5] = 12;
    // The last entry, 999 or 9999 here, catches a reset that stops short of the capacity.
    set.meanGray[set.Capacity() - 1] = 99;
    set.position[2] = {4, 5};
}

TEST(AnalysisState, StartValues)
{
    AnalysisState s;
    EXPECT_FALSE(s.m_imageLoaded);
    EXPECT_EQ(s.m_width, -1);
    EXPECT_EQ(s.m_height, -1);
    EXPECT_EQ(s.m_mode, MODE_MANUAL);
    EXPECT_EQ(s.m_resultMode, RESULT_NONE);
    EXPECT_EQ(s.m_manual.Capacity(), 1000);
    EXPECT_EQ(s.m_auto.Capacity(), 10000);
    EXPECT_TRUE(s.m_functionDlgVisible);
    EXPECT_TRUE(s.m_resultDlgVisible);
    EXPECT_FALSE(s.m_functionDlgCreated);
    EXPECT_EQ(s.m_manual.labelMap, nullptr);
    ExpectEmpty(s.m_manual);
    ExpectEmpty(s.m_auto);
}

TEST(AnalysisState, ResetResultsWithoutImageTouchesNoMap)
{
    // The size is still -1 by -1, whose product is 1, so a refill going by that product alone
    // would write through the null manual map.
    AnalysisState s;
    Dirty(s.m_manual);
    Dirty(s.m_auto);
    s.ResetResults();
    ExpectEmpty(s.m_manual);
    ExpectEmpty(s.m_auto);
    EXPECT_EQ(s.m_manual.position[2], (Point{4, 5})); // positions are left alone
}

TEST(AnalysisState, ResetResultsKeepsMapsAndRefillsThem)
{
    AnalysisState s;
    s.m_width = 3;
    s.m_height = 2;
    for (RegionSet* set : {&s.m_manual, &s.m_auto}) {
        set->labelMap = buffers::Allocate<int>(6);
        // 0 to 5 all differ from -1, so every entry shows whether it was refilled.
        for (int i = 0; i < 6; ++i)
            set->labelMap[i] = i;
        Dirty(*set);
    }
    s.m_resultMode = MODE_AUTO;
    s.m_histogramReady = true;
    s.m_areaClosed = true;
    s.ResetResults();
    for (RegionSet* set : {&s.m_manual, &s.m_auto}) {
        ASSERT_NE(set->labelMap, nullptr);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(set->labelMap[i], -1);
        ExpectEmpty(*set);
    }
    EXPECT_EQ(s.m_resultMode, MODE_AUTO);
    EXPECT_TRUE(s.m_histogramReady);
    EXPECT_TRUE(s.m_areaClosed);

    s.ReleaseResults();
    EXPECT_EQ(s.m_manual.labelMap, nullptr);
    EXPECT_EQ(s.m_auto.labelMap, nullptr);
    // Resetting must also work once the maps are released, in a state that was given a size.
    s.ResetResults();
    ExpectEmpty(s.m_manual);
}

TEST(AnalysisState, ClearSearchAreaKeepsPointsAndCurveArrays)
{
    AnalysisState s;
    s.m_areaPoints[0] = {3, 4};
    s.m_areaPointCount = 1;
    s.m_areaClosed = true;
    s.m_curveCount = 21;
    s.m_curveX = buffers::Allocate<float>(21);
    s.m_curveY = buffers::Allocate<float>(21);
    s.m_areaPixelCount = 9;
    s.ClearSearchArea();
    EXPECT_EQ(s.m_areaPointCount, 0);
    EXPECT_FALSE(s.m_areaClosed);
    EXPECT_EQ(s.m_curveCount, 0);
    EXPECT_EQ(s.m_areaPixelCount, 0);
    // Only the count drops to 0; the old point stays in the array.
    EXPECT_EQ(s.m_areaPoints[0], (Point{3, 4}));
    EXPECT_NE(s.m_curveX, nullptr);
}

TEST(Buffers, InjectedFailure)
{
    // One more allocation succeeds, then each fails until -1 lifts the limit.
    buffers::FailAllocationsAfter(1);
    EXPECT_NE(buffers::Allocate<int>(4), nullptr);
    EXPECT_EQ(buffers::Allocate<int>(4), nullptr);
    EXPECT_EQ(buffers::Allocate<int>(4), nullptr);
    buffers::FailAllocationsAfter(-1);
    EXPECT_NE(buffers::Allocate<int>(4), nullptr);
}

} // namespace
