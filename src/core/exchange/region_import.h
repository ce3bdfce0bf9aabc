#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/exchange/shapes.h"
#include "core/state/analysis_state.h"

// Regions from other tools made the image's regions: a label image (8-, 16- or 32-bit TIFF or
// PNG, 0 the background), an ImageJ RoiSet.zip or .roi, or a GeoJSON file.
namespace exchange {

enum class RegionFileKind { Unknown, LabelImage, Roi, GeoJson };

// The kind by the file's first bytes.
RegionFileKind KindOfRegionFile(const std::string& path);

// A label image's values, row-major; false with the reason. The image must be width × height
// (the size of the image the regions belong to), which is checked before any pixel is read.
bool ReadLabelImage(const std::string& path, int width, int height, std::vector<std::uint32_t>& values, std::string& error);

// The regions as Mode 2 holds them: a label per pixel (-1 background, 0 .. count - 1), numbered
// in the row-major order of their first pixel; each region's pixel count, first pixel and mean
// grey value as a run computes them; its class and name from the file.
struct ImportedRegions {
    std::vector<int> labels;
    int count = 0;
    std::vector<int> pixelCount;
    std::vector<Point> position;
    std::vector<int> meanGray;
    std::vector<std::string> classes;
    std::vector<std::string> names;
    // Each region's class colour (0xRRGGBB, -1: none) and ImageJ group (0: none).
    std::vector<int> classColors;
    std::vector<int> groups;
    // What the user is told besides: regions left out (no area, nothing inside the image,
    // more than the results hold).
    std::string note;
};

// At most this many regions, as a run keeps.
inline constexpr int kImportCapacity = kAutoCapacity - 1;

// Reads any of the three kinds for an image of width × height with its planes; false with the
// reason (the file's kind and what is wrong with it). A pixel claimed by two shapes stays with
// the first.
bool ImportRegionFile(const std::string& path, int width, int height, const std::uint8_t* red,
                      const std::uint8_t* green, const std::uint8_t* blue, ImportedRegions& out, std::string& error);

// The same from shapes already read, and from a label image's values.
void RegionsFromShapes(const ShapeFile& file, int width, int height, const std::uint8_t* red,
                       const std::uint8_t* green, const std::uint8_t* blue, ImportedRegions& out);
void RegionsFromValues(const std::vector<std::uint32_t>& values, int width, int height, const std::uint8_t* red,
                       const std::uint8_t* green, const std::uint8_t* blue, ImportedRegions& out);

} // namespace exchange
