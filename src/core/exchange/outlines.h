#pragma once
#include <cstdint>
#include <vector>

// The outlines of labelled regions as polygons along the pixels' edges: vertices at pixel
// corners (x, y from 0 .. width, 0 .. height), so that a region's polygon area is its pixel
// count exactly.
namespace exchange {

struct Vertex {
    int x = 0;
    int y = 0;
    friend bool operator==(const Vertex&, const Vertex&) = default;
};

// A closed ring of corners (the last vertex joins the first; no vertex repeats the one before
// it and no three in a row are collinear). Outer rings run with the region on the right as the
// image is drawn (y down), so their shoelace area on the coordinates is positive; holes run
// the other way and have a negative area.
using Ring = std::vector<Vertex>;

struct Polygon {
    Ring outer;
    std::vector<Ring> holes;
};

// One region's outline: a polygon for each of its pieces (one for a connected region).
// Pixels of the region that touch only at a corner are joined there, so a hole is a
// 4-connected part of the background that the region encloses.
struct RegionOutline {
    std::vector<Polygon> polygons;
};

// The outlines of the regions 0 .. count - 1 of a label map (row-major, width × height; a
// label outside 0 .. count - 1 is background). Pieces in the order of their first pixel, holes
// in the order of theirs. Time in proportion to the pixels and the outlines' lengths.
std::vector<RegionOutline> TraceOutlines(const int* labels, int width, int height, int count);

// Twice the signed area of a ring (shoelace), exact in 64 bits.
std::int64_t TwiceSignedArea(const Ring& ring);

} // namespace exchange
