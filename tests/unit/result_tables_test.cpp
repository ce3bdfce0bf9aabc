// The two clipboard tables of the result pages.
#include <gtest/gtest.h>

#include "core/state/analysis_state.h"
#include "core/results/clipboard_tables.h"

namespace {

// Appends one region by filling the same slot of both parallel arrays and then raising count, so
// count is the next free slot. Nothing here checks the array size; the largest use below is 9999
// regions.
void AddRegion(RegionSet& set, int pixels, int gray)
{
    set.pixelCount[static_cast<std::size_t>(set.count)] = pixels;
    set.meanGray[static_cast<std::size_t>(set.count)] = gray;
    ++set.count;
}

TEST(ResultTables, InfoTableHeaderAndLines)
{
    std::string table = tables::InfoTableHeader();
    EXPECT_EQ(table, "ファイル名\tマスク率(%)\t陽性割合\tコメント\r\n");
    ASSERT_TRUE(tables::AppendInfoLine(table, "cells01.bmp", "12.500000 ", "1.500000", ""));
    // Empty fields still keep their tabs, so a line with just a comment starts with three of them
    // and stays in the fourth column.
    ASSERT_TRUE(tables::AppendInfoLine(table, "", "", "", "メモ"));
    EXPECT_EQ(table, "ファイル名\tマスク率(%)\t陽性割合\tコメント\r\n"
                     "cells01.bmp\t12.500000 \t1.500000\t\r\n"
                     "\t\t\tメモ\r\n");
}

TEST(ResultTables, RegionTableFollowsTheResultMode)
{
    AnalysisState state;
    AddRegion(state.m_manual, 120, 143);
    AddRegion(state.m_manual, 85, 97);
    AddRegion(state.m_auto, 7, 200);
    const std::string header = "ラベル\tピクセル数\tグレースケール値\r\n";

    // The old text must be gone after the first build: the table replaces the string, it is not
    // appended.
    std::string out = "stale";
    state.m_resultMode = RESULT_NONE;
    ASSERT_TRUE(tables::BuildRegionTable(state, out));
    EXPECT_EQ(out, "");

    state.m_resultMode = MODE_MANUAL;
    state.m_mode = MODE_AUTO; // the list shows Mode 2; the copy still takes the results held
    ASSERT_TRUE(tables::BuildRegionTable(state, out));
    EXPECT_EQ(out, header + "1\t120\t143\r\n2\t85\t97\r\n");

    state.m_resultMode = MODE_AUTO;
    ASSERT_TRUE(tables::BuildRegionTable(state, out));
    EXPECT_EQ(out, header + "1\t7\t200\r\n");

    // After a reset the table is the bare header, unlike the empty text of RESULT_NONE.
    state.ResetResults();
    ASSERT_TRUE(tables::BuildRegionTable(state, out));
    EXPECT_EQ(out, header);
}

TEST(ResultTables, RegionTableOfAFullAutomaticRun)
{
    AnalysisState state;
    for (int i = 0; i < 9999; ++i)
        AddRegion(state.m_auto, 100000 + i, i % 256);
    state.m_resultMode = MODE_AUTO;
    std::string out;
    ASSERT_TRUE(tables::BuildRegionTable(state, out));
    // The last region has i = 9998: label 9999, 100000 + 9998 = 109998 pixels and gray 9998 % 256
    // = 14.
    const std::string last = "9999\t109998\t14\r\n";
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last);
    // One line end for the header and one for each of the 9999 regions.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 10000);
}

} // namespace
