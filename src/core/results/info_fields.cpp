/*
 * Turns the analysis state into display texts. ComputeResultFields picks the region set by m_mode,
 * adds up the slots still held, and sends the totals through Ratio and Format. Its classCounts run
 * parallel to m_classes, and ClassCountsText relies on that to pair counts with names. The
 * remaining functions format the numbers they are given, and nothing is kept between calls.
 */
#include "core/results/info_fields.h"

#include <algorithm>
#include <cstdio>

#include "core/state/analysis_state.h"
#include "core/state/text_lookup.h"
#include "res/strings_result.h"

namespace info {

namespace {
// Format strings come from the resource table, so the compiler cannot check them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <class... Args>
std::string Format(const char* format, Args... args)
{
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n <= 0)
        return std::string();
    // snprintf returns the length the whole text would have had, so n may exceed the buffer: a
    // text of 200 characters gives n = 200 and is cut to the 127 that were stored.
    return std::string(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
}
#pragma GCC diagnostic pop
} // namespace

float Ratio(long long part, long long whole)
{
    if (whole == 0)
        return 0.0f;
    // Narrowing to float comes last and shows in the printed digits: 1 of 3 prints as 33.333332,
    // where a double would give 33.333333.
    return static_cast<float>(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
}

bool ComputeResultFields(const AnalysisState& state, ResultFields& out)
{
    const RegionSet* set = nullptr;
    if (state.m_mode == MODE_MANUAL)
        set = &state.m_manual;
    else if (state.m_mode == MODE_AUTO)
        set = &state.m_auto;
    else
        return false;

    // The area the results were counted in; a state whose results were not stored through a
    // recognition (none yet) refers to the area as it is.
    const long long searchPixels = state.m_resultSearchPixels >= 0 ? state.m_resultSearchPixels
                                   : state.m_areaClosed
                                       ? static_cast<long long>(state.m_areaPixelCount)
                                       : static_cast<long long>(state.m_width) * state.m_height;
    const int n = std::clamp(set->count, 0, set->Capacity());
    // Summed in 64 bits, since the total of many int counts can exceed an int.
    long long maskPixels = 0;
    for (int i = 0; i < n; ++i)
        if (set->Holds(i))
            maskPixels += set->pixelCount[static_cast<std::size_t>(i)];

    // The floats are widened back to double for printing: six decimals of single precision.
    const float maskRatio = Ratio(maskPixels, searchPixels);
    // Regions per hundred pixels of area, not a share of pixels: 3 regions in 1000 pixels give
    // 0.300000.
    const float positiveRatio = Ratio(set->Held(), searchPixels);
    out.maskPixels = FormatInt(maskPixels);
    out.searchPixels = FormatInt(searchPixels);
    out.maskRatio = Format("%f ", static_cast<double>(maskRatio));
    out.positiveRatio = Format("%f", static_cast<double>(positiveRatio));
    // Starts every class at 0, so an `out` used before carries no old counts over.
    out.classCounts.assign(state.m_classes.size(), 0);
    for (int i = 0; i < n; ++i) {
        if (!set->Holds(i))
            continue;
        const std::size_t c = set->regionClass[static_cast<std::size_t>(i)];
        // A region whose class index lies past the list is left out of the class counts but still
        // counts in Held(), the divisor below, so the shares of the classes can add up to less
        // than 100.
        if (c < out.classCounts.size())
            ++out.classCounts[c];
    }
    const long long first = out.classCounts.empty() ? 0 : out.classCounts[0];
    out.positiveClassRatio = Format("%f", static_cast<double>(Ratio(first, set->Held())));
    return true;
}

std::string ClassCountsText(const AnalysisState& state, const std::vector<long long>& counts)
{
    std::string out;
    // Stops at the shorter list, so counts taken for a class list of another length can't be read
    // past their end.
    for (std::size_t c = 0; c < state.m_classes.size() && c < counts.size(); ++c) {
        if (c > 0)
            out += ", ";
        out += state.m_classes[c].name;
        out += ' ';
        out += FormatInt(counts[c]);
    }
    return out;
}

std::string FormatImageSize(int height, int width)
{
    // Format copies the text within this same expression, so the c_str() pointer isn't used after
    // the looked-up string is gone.
    return Format(LookupText(res::kFmtImageSize).c_str(), height, width);
}
std::string FormatCursorPos(int x, int y) { return Format(res::kFmtCursorPos, x, y); }
std::string FormatCursorRgb(int r, int g, int b) { return Format(res::kFmtCursorRgb, r, g, b); }
std::string FormatInt(long long value) { return Format("%lld", value); }

} // namespace info
