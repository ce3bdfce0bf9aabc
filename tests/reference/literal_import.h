#pragma once
#include <vector>

#include "core/exchange/shapes.h"

namespace literal {

// The shapes' pixels as the plain rule gives them: every pixel of every shape in the file's
// order (its polygons' fill, then its own spans), taken by the first shape that holds it. The
// index of that shape per pixel, row-major; -1 for a pixel of none.
std::vector<int> ShapeOfEachPixel(const exchange::ShapeFile& file, int width, int height);

} // namespace literal
