#pragma once

class AnalysisState;

// Which pixel size the measures in micrometres use: the setting's when it has one, else the
// one the image file states, else none.
namespace measures {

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
