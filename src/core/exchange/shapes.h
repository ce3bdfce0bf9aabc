#pragma once
#include <string>
#include <vector>

#include "core/exchange/polygon_fill.h"

namespace exchange {

// A region as another tool gives it: polygons in image coordinates, each a list of rings
// filled even-odd (an outline and its holes), the pieces together; its name and class when
// the file has them.
struct ShapeRegion {
    std::vector<std::vector<RingD>> polygons;
    // Pixels given as such (an oval's), besides the polygons.
    std::vector<Span> spans;
    std::string name;
    std::string className;
    // The class's colour the file gives (0xRRGGBB; -1: none), and an ImageJ ROI's group
    // (0: none).
    int classColor = -1;
    int group = 0;
};

// What a region file gives: its regions in the file's order, how many of its objects were left
// out because they hold no area (lines, points) and why.
struct ShapeFile {
    std::vector<ShapeRegion> regions;
    int leftOut = 0;
    std::string leftOutReason;
};

// At most this many objects are read from one file; more are refused as a broken file.
inline constexpr int kMaxShapeObjects = 1000000;
// At most this many vertices in all, so a small file cannot claim unbounded work.
inline constexpr long long kMaxShapeVertices = 100000000;

} // namespace exchange
