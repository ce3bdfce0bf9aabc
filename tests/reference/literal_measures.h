#pragma once
// The region measures written step by step as scikit-image's regionprops takes them: a mask of
// the bounding box per region, erosion and the weighted 3x3 convolution for the perimeter, the
// candidate pixels' edge midpoints wrapped by gift wrapping, a point-in-polygon test of every
// pixel centre for the convex image, the crossings of the padded convex image for the contour,
// every pair of its points for the diameter; the yardstick for src/core/measures.

#include <vector>

#include "core/measures/region_measures.h"

namespace ref {

std::vector<measures::RegionMeasures> MeasureRegions(const measures::LabelImage& image);

} // namespace ref
