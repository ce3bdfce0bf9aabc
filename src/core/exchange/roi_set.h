#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/exchange/outlines.h"
#include "core/exchange/shapes.h"

// ImageJ's ROI files (the "Iout" format of its RoiEncoder, version 228) and the ROI Manager's
// RoiSet.zip of them.
namespace exchange {

// One region's outline as an ROI file: a traced polygon for a region of one piece without
// holes, else a composite ROI of its rings; `name` goes into the ROI. Empty when the region has
// no outline or its coordinates do not fit the format (0 .. 65535).
// `group` (0 .. 255, 0 none) and the stroke colour `rgb` (0xRRGGBB; -1: ImageJ's own) go into
// the ROI as ImageJ keeps a class of ROIs.
std::vector<std::uint8_t> EncodeRoi(const RegionOutline& outline, const std::string& name, int group = 0,
                                    int rgb = -1);

// A RoiSet.zip of the regions' outlines, named and ordered by their numbers 1, 2, ...; written
// beside `path` and put in its place only when whole; region i in group `groups[i]` with the
// stroke colour `colors[i]` where given (see EncodeRoi). False with the reason.
bool WriteRoiSet(const std::string& path, const std::vector<RegionOutline>& outlines, std::string& error,
                 const std::vector<int>& groups = {}, const std::vector<int>& colors = {});

// One ROI file's region: polygon, freehand and traced ROIs, rectangles and ovals, composite
// ROIs. False with the reason when the bytes are no ROI; `hasArea` false for an ROI that holds
// no area (a line, points). Its name, group and stroke colour go into the region.
bool DecodeRoi(const std::uint8_t* data, std::size_t size, ShapeRegion& region, bool& hasArea, std::string& error);

// A RoiSet.zip, or a single .roi file; false with the reason.
bool ReadRoiFile(const std::string& path, ShapeFile& file, std::string& error);

} // namespace exchange
