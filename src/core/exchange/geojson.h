#pragma once
#include <string>
#include <vector>

#include "core/exchange/outlines.h"
#include "core/exchange/shapes.h"

// GeoJSON (RFC 7946) of regions in image coordinates, as QuPath imports and exports objects.
namespace exchange {

// A property of a feature: a name and its value as JSON text (a number, a string literal).
struct FeatureProperty {
    std::string name;
    std::string json;
};

// A FeatureCollection of the regions' outlines: one Feature a region, a Polygon (a
// MultiPolygon for a region of several pieces) with its holes, exterior rings counterclockwise
// by the shoelace sign; properties "objectType": "detection", "number", "classification" when
// the region has a class (its "name", and its "color" [R, G, B] as QuPath writes it when
// `colors[i]`, 0xRRGGBB, is not negative), and "measurements" with the given properties.
// `classes[i]`, `colors[i]` and `measures[i]` belong to region i (any may be empty).
std::string GeoJsonOf(const std::vector<RegionOutline>& outlines, const std::vector<std::string>& classes,
                      const std::vector<std::vector<FeatureProperty>>& measures, const std::vector<int>& colors = {});

// The Polygon and MultiPolygon features of a FeatureCollection, a Feature or a bare geometry;
// other geometries are counted as left out. A classification's colour is read as QuPath
// writes it: "color" [R, G, B], or the older "colorRGB" (a packed ARGB integer). False with the reason (where in the text).
bool ParseGeoJson(const std::string& text, ShapeFile& file, std::string& error);
bool ReadGeoJsonFile(const std::string& path, ShapeFile& file, std::string& error);

} // namespace exchange
