#pragma once
#include <string_view>

// The size of a pixel that an image file states, in micrometres; 0 where it states none.
namespace image {

struct PixelSize {
    double width = 0;  // along a row
    double height = 0; // along a column
    bool Known() const { return width > 0 && height > 0; }
};

// Micrometres in one `unit` as ImageJ writes it in a TIFF's ImageDescription ("micron", "um",
// "µm", "\u00B5m", "nm", "mm", "cm", "m", "inch"); 0 for anything else (pixel, none, ...).
double MicronsPerUnit(std::string_view unit);
// The `unit=` line of an ImageJ ImageDescription ("ImageJ=..." first), micrometres per unit;
// 0 when the description is no ImageJ one or names no length.
double ImageJMicronsPerUnit(std::string_view description);
// A TIFF page's pixel size from its resolution (pixels per unit) in the unit of an ImageJ
// description (`description` may be empty) or else of ResolutionUnit (2 inch, 3 centimetre).
PixelSize TiffPixelSize(double xResolution, double yResolution, int resolutionUnit, std::string_view description);
// A PNG's pHYs in pixels per metre.
PixelSize PixelSizeFromPerMetre(double xPerMetre, double yPerMetre);

} // namespace image
