#pragma once
#include <vector>

// Polygons made pixels: a pixel belongs to a polygon when its centre (x + 0.5, y + 0.5) lies
// inside by the even-odd rule over the polygon's rings (its outline and its holes), the rule
// by which ImageJ fills polygon selections. A polygon traced along pixel edges so gives back
// exactly the pixels it was traced from.
namespace exchange {

struct PointD {
    double x = 0;
    double y = 0;
};
using RingD = std::vector<PointD>;

// A run [x0, x1) of row y.
struct Span {
    int y = 0;
    int x0 = 0;
    int x1 = 0;
};

// The spans of the pixels inside the rings (even-odd), clipped to width × height, row by row,
// left to right. The coordinates must be finite. Time in proportion to the rows crossed by each
// edge and the spans found.
std::vector<Span> FillRings(const std::vector<RingD>& rings, int width, int height);

// How many times the rings' edges cross the centre lines of rows 0 .. height - 1: the work of
// FillRings beyond its spans, known from the vertices alone.
long long RowCrossings(const std::vector<RingD>& rings, int height);

} // namespace exchange
