#pragma once
#include <string>
#include <string_view>

class AnalysisState;

// The two tab-separated tables the result pages put on the clipboard: cells separated by TAB,
// every line ended by CR LF.
namespace tables {

// Header line of the information page's table.
std::string InfoTableHeader();

// Appends one line of the information page's table to `table`: the texts exactly as the page
// shows them. False, with `table` unchanged, when memory ran out.
bool AppendInfoLine(std::string& table, std::string_view fileName, std::string_view maskRatio,
                    std::string_view positiveRatio, std::string_view comment);

// The list page's table for the results held, chosen by m_resultMode: the header and one line
// per region, or empty for RESULT_NONE. False when memory ran out.
bool BuildRegionTable(const AnalysisState& state, std::string& out);

} // namespace tables
