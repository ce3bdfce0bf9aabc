#pragma once
#include "res/text_marker.h"
// The texts of Mode 2's region stages: cutting touching cells apart, holes, regions at the edge.

namespace res {

// The status bar after a run that left out the regions at the edge; %d: how many.
inline constexpr const char kStatusEdgeLeftOut[] = OSTRANA_TEXT("端の領域を %d 個除きました");

} // namespace res
