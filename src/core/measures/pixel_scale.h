#pragma once

class AnalysisState;

// Which pixel size the measures in micrometres use: the setting's when it has one, else the
// one the image file states, else none.
namespace measures {

// The pixel sizes taken, in micrometres: from a picometre to a metre a pixel, so that every area
// and density worked from one (a pixel's area times the pixels of any image, counts over
// square millimetres) stays a finite number. A size outside, given or stated by a file, is
// taken as none.
inline constexpr double kMinPixelSizeUm = 1e-6;
inline constexpr double kMaxPixelSizeUm = 1e6;
inline bool UsablePixelSize(double um) { return um >= kMinPixelSizeUm && um <= kMaxPixelSizeUm; }

enum class PixelSizeSource { Unknown, File, Setting };

struct PixelScale {
    double width = 0;  // micrometres along a row
    double height = 0; // micrometres along a column
    PixelSizeSource source = PixelSizeSource::Unknown;
    bool Known() const { return source != PixelSizeSource::Unknown; }
    // Square micrometres a pixel covers.
    double Area() const { return width * height; }
};

PixelScale PixelScaleOf(const AnalysisState& state);

} // namespace measures
