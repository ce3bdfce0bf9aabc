#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/exchange/region_import.h"
#include "core/state/analysis_state.h"

// The classes of regions as the region files carry them: GeoJSON's classification (name and
// colour), an ImageJ ROI's group (the class's place in the list, from 1) and stroke colour.
namespace exchange {

struct RegionClassTags {
    std::vector<std::string> names;
    std::vector<int> colors; // 0xRRGGBB as the region is drawn
    std::vector<int> groups; // class + 1
};

// The tags of the active mode's regions, `fill` the colour of the mode's fill.
RegionClassTags ClassTagsOf(const AnalysisState& state, COLORREF fill);

// The class of each imported region: the class of its name (a name not in the list is added to
// it while it has room, with the file's colour or else one of its own), else the class of its
// ImageJ group, else `current`. `classes` may grow.
std::vector<std::uint8_t> ResolveImportedClasses(const ImportedRegions& regions, std::vector<CellClass>& classes,
                                                 int current);

} // namespace exchange
