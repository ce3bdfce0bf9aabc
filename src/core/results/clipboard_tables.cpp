/*
 * Builds the tab-separated text of two tables. The information table grows in its caller's string:
 * InfoTableHeader gives the first line and each AppendInfoLine call adds one finished line. The
 * region table is rebuilt whole by BuildRegionTable from the region set that m_resultMode selects.
 * Both bool functions turn a failed allocation into false, while InfoTableHeader lets the
 * exception through.
 */
#include "core/results/clipboard_tables.h"

#include <algorithm>
#include <new>

#include "core/state/analysis_state.h"
#include "res/strings_result.h"

namespace tables {

namespace {
constexpr char kTab = '\t';
constexpr const char kLineEnd[] = "\r\n";

void AppendInt(std::string& s, int value) { s += std::to_string(value); }
} // namespace

std::string InfoTableHeader()
{
    std::string s;
    s += res::kInfoTableFileName;
    s += kTab;
    s += res::kInfoTableMaskRatio;
    s += kTab;
    s += res::kInfoTablePositiveRatio;
    s += kTab;
    s += res::kInfoTableComment;
    s += kLineEnd;
    return s;
}

bool AppendInfoLine(std::string& table, std::string_view fileName, std::string_view maskRatio,
                    std::string_view positiveRatio, std::string_view comment)
{
    try {
        std::string line;
        // The 5 covers the three tabs and CR LF.
        line.reserve(fileName.size() + maskRatio.size() + positiveRatio.size() + comment.size() + 5);
        line += fileName;
        line += kTab;
        line += maskRatio;
        line += kTab;
        line += positiveRatio;
        line += kTab;
        line += comment;
        line += kLineEnd;
        // The line is complete before `table` is touched, and a string append that throws leaves
        // its target as it was, so a failure adds no partial line.
        table += line;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool BuildRegionTable(const AnalysisState& state, std::string& out)
{
    out.clear();
    const RegionSet* set = nullptr;
    if (state.m_resultMode == MODE_MANUAL)
        set = &state.m_manual;
    else if (state.m_resultMode == MODE_AUTO)
        set = &state.m_auto;
    else
        return true;

    try {
        // Clamped so that a count outside the arrays can't lead the loop past them.
        const int n = std::clamp(set->count, 0, set->Capacity());
        // Each line holds at most 3 numbers of 11 characters, two tabs and CR LF.
        out.reserve(64 + static_cast<std::size_t>(n) * 37);
        out += res::kListTableLabel;
        out += kTab;
        out += res::kListTablePixels;
        out += kTab;
        out += res::kListTableGray;
        out += kLineEnd;
        for (int i = 0; i < n; ++i) {
            if (!set->Holds(i))
                continue;
            const auto slot = static_cast<std::size_t>(i);
            // Numbers follow the slot, not the line: with slots 0 and 2 held and 1 emptied, the
            // lines read 1 and 3.
            AppendInt(out, i + 1);
            out += kTab;
            AppendInt(out, set->pixelCount[slot]);
            out += kTab;
            AppendInt(out, set->meanGray[slot]);
            out += kLineEnd;
        }
        return true;
    } catch (const std::bad_alloc&) {
        // Drops the lines already written, so false comes with an empty `out`.
        out.clear();
        return false;
    }
}

} // namespace tables
