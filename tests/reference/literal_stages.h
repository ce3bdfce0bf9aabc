#pragma once
#include <cstdint>
#include <vector>

#include "core/recognition/region_stages.h"

// The region stages written plainly on the whole image, a region at a time, as the yardstick
// for core/recognition/region_stages.*, region_split.* and distance_transform.*.
namespace ref {

// For every inside pixel, the least squared distance to any pixel that is not inside, the
// pixels beyond the grid included; 0 elsewhere.
void SquaredDistances(int width, int height, const std::uint8_t* inside, std::int32_t* out);

// The binomial 5 x 5 sum at every pixel of the image, the edge pixels repeated.
std::vector<std::int32_t> Smooth(const std::uint8_t* channel, int width, int height);

// Holes of the inside pixels: non-inside pixels no path of non-inside pixels joins to the grid's
// edge, filled a 4-connected hole at a time when all its pixels are free.
void FillHoles(int width, int height, std::uint8_t* inside, const std::uint8_t* free);

// The cut of one region (see declump::SplitParams) with every step spelt out: dynamics by
// growing the set of pixels one at a time, the flood by a scan of all queued pixels.
int SplitRegion(int width, int height, const std::uint8_t* inside, const std::int32_t* smooth,
                const declump::SplitParams& params, std::int32_t* pieces);

stages::StageResult RunRegionStages(const stages::StageInput& input,
                                    const stages::RegionStageOptions& options);

} // namespace ref
