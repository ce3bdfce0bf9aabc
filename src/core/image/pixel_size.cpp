/*
 * Derives micrometres per pixel from the resolution an image states. A unit, from an ImageJ
 * description or the TIFF's own tag, becomes micrometres per unit, which Size divides by pixels
 * per unit. Zero means unknown throughout, and a result with only one known side is returned as
 * unknown.
 */
#include "core/image/pixel_size.h"

#include <cmath>

namespace image {
namespace {

// The value of one `key=` line of a description of such lines.
std::string_view LineValue(std::string_view text, std::string_view key)
{
    // The first match wins. A last line without a line end sets `at` past the size, which ends the
    // loop.
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The '=' must follow the key directly, so `unit` does not match a line `units=3`.
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=')
            return line.substr(key.size() + 1);
        at = end + 1;
    }
    return {};
}

double Size(double perUnit, double micronsPerUnit)
{
    // Written as !(x > 0) so that NaN is refused too.
    if (!(perUnit > 0) || !(micronsPerUnit > 0) || !std::isfinite(perUnit))
        return 0;
    const double size = micronsPerUnit / perUnit;
    // A tiny resolution can overflow the division to infinity, which becomes 0.
    return std::isfinite(size) && size > 0 ? size : 0;
}

} // namespace

double MicronsPerUnit(std::string_view unit)
{
    // Strips one enclosing pair of quotes; the names below must then match exactly, case included.
    if (unit.size() >= 2 && unit.front() == '"' && unit.back() == '"')
        unit = unit.substr(1, unit.size() - 2);
    struct Known {
        std::string_view name;
        double microns;
    };
    static constexpr Known kUnits[] = {
        {"micron", 1},   {"microns", 1}, {"um", 1},      {"\xC2\xB5m", 1}, {"\xCE\xBCm", 1}, {"\\u00B5m", 1},
        {"micrometer", 1}, {"micrometre", 1}, {"nm", 1e-3}, {"nanometer", 1e-3}, {"mm", 1e3},
        {"millimeter", 1e3}, {"cm", 1e4}, {"centimeter", 1e4}, {"m", 1e6}, {"meter", 1e6},
        {"inch", 25400}, {"in", 25400},
    };
    for (const Known& k : kUnits)
        if (unit == k.name)
            return k.microns;
    return 0;
}

double ImageJMicronsPerUnit(std::string_view description)
{
    if (description.substr(0, 7) != "ImageJ=")
        return 0;
    return MicronsPerUnit(LineValue(description, "unit"));
}

PixelSize TiffPixelSize(double xResolution, double yResolution, int resolutionUnit, std::string_view description)
{
    // ImageJ's own unit first, as ImageJ reads its files; then the TIFF's.
    double perUnit = ImageJMicronsPerUnit(description);
    // The tag counts only when ImageJ gave no length: 254 pixels per inch make 25400 / 254 = 100
    // micrometres.
    if (perUnit == 0 && resolutionUnit == 2)
        perUnit = 25400;
    else if (perUnit == 0 && resolutionUnit == 3)
        perUnit = 10000;
    // Without a usable vertical resolution the pixels are taken as square.
    if (!(yResolution > 0))
        yResolution = xResolution;
    PixelSize s{Size(xResolution, perUnit), Size(yResolution, perUnit)};
    return s.Known() ? s : PixelSize{};
}

PixelSize PixelSizeFromPerMetre(double xPerMetre, double yPerMetre)
{
    // A metre is 1e6 micrometres: 4000 pixels per metre give 250.
    PixelSize s{Size(xPerMetre, 1e6), Size(yPerMetre, 1e6)};
    return s.Known() ? s : PixelSize{};
}

} // namespace image
