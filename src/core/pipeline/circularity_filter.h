#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "core/pipeline/region_stages.h"

// Mode 2's circularity filter: before the size limits, every region whose circularity
// (4 pi area / perimeter^2 at most 1, the measures' definition) lies outside [min, max] is left
// out (its pixels -2), so that only round enough regions are numbered and counted.
namespace mode2 {

std::unique_ptr<RegionStage> MakeCircularityFilter(double min, double max);

// "MIN,MAX" with 0 <= MIN <= MAX <= 1, as the command line and the settings file write it.
bool ParseCircularity(std::string_view text, double& min, double& max);
std::string CircularityText(double min, double max);

} // namespace mode2
