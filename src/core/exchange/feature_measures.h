#pragma once
#include <vector>

#include "core/exchange/geojson.h"
#include "core/measures/region_measures.h"

namespace exchange {

// The measures of each region as a GeoJSON feature's measurements, named as the measures
// table's columns (area_px, ...): numbers, touches_edge 1 or 0, area_um2 only when the pixel
// size is known (`pixelArea` > 0).
std::vector<std::vector<FeatureProperty>> MeasurementProperties(const std::vector<measures::RegionMeasures>& regions,
                                                                 double pixelArea);

} // namespace exchange
