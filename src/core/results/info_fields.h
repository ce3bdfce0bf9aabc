#pragma once
#include <string>
#include <vector>

class AnalysisState;

// The texts of the information page, computed from the analysis state.
namespace info {

struct ResultFields {
    std::string maskPixels;    // P, the pixels of all regions
    std::string searchPixels;  // E, the pixels of the search area or of the whole image
    std::string maskRatio;     // P x 100 / E in single precision, "%f " with a trailing blank
    std::string positiveRatio; // N x 100 / E in single precision, "%f"
    // The regions of each class of the list, in its order, and the first class's share of all
    // regions (N1 x 100 / N in single precision, "%f"; 0 without regions).
    std::vector<long long> classCounts;
    std::string positiveClassRatio;
};

// The classes and their counts as the information page shows them: "陽性 3, 陰性 1".
std::string ClassCountsText(const AnalysisState& state, const std::vector<long long>& counts);

// The four result fields for the result set of the active mode (m_mode). False, and `out` left
// alone, when m_mode names no mode.
bool ComputeResultFields(const AnalysisState& state, ResultFields& out);

// P x 100 / E (or N x 100 / E) computed in double and kept in single precision; 0 when E is 0.
float Ratio(long long part, long long whole);

std::string FormatImageSize(int height, int width);
std::string FormatCursorPos(int x, int y);
std::string FormatCursorRgb(int r, int g, int b);
std::string FormatInt(long long value);

} // namespace info
