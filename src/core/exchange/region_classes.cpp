/*
 * Carries region classes both ways between the program's class list and the tags of region files.
 * On the way out, each region's class index becomes a name, a 0xRRGGBB colour and a one-based
 * group. On the way in, a name is tried first, then the group, then the caller's current class,
 * and unknown names may lengthen the caller's list.
 */
#include "core/exchange/region_classes.h"

#include <algorithm>

#include "core/state/settings_file.h"

namespace exchange {

namespace {
// Colours for classes a file brings without one: distinct from the default red and blue.
constexpr COLORREF kAddedColors[] = {MakeColorRef(0, 170, 0),   MakeColorRef(230, 160, 0), MakeColorRef(160, 0, 200),
                                     MakeColorRef(0, 170, 190), MakeColorRef(120, 80, 40), MakeColorRef(255, 90, 180),
                                     MakeColorRef(128, 128, 128)};
} // namespace

RegionClassTags ClassTagsOf(const AnalysisState& state, COLORREF fill)
{
    const RegionSet& set = state.ActiveSet();
    const int n = std::clamp(set.count, 0, set.Capacity());
    RegionClassTags tags;
    tags.names.reserve(static_cast<std::size_t>(n));
    tags.colors.reserve(static_cast<std::size_t>(n));
    tags.groups.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // An index past the list falls back to class 0; with an empty list the name is empty and
        // the group is still 1.
        int c = set.regionClass[static_cast<std::size_t>(i)];
        if (static_cast<std::size_t>(c) >= state.m_classes.size())
            c = 0;
        const COLORREF color = ClassDrawColor(state.m_classes, c, fill);
        tags.names.push_back(state.m_classes.empty() ? std::string() : state.m_classes[static_cast<std::size_t>(c)].name);
        // COLORREF keeps red in the low byte, so the channels are repacked: (230, 160, 0) gives
        // 0xE6A000.
        tags.colors.push_back((RedOf(color) << 16) | (GreenOf(color) << 8) | BlueOf(color));
        tags.groups.push_back(c + 1);
    }
    return tags;
}

std::vector<std::uint8_t> ResolveImportedClasses(const ImportedRegions& regions, std::vector<CellClass>& classes,
                                                 int current)
{
    if (current < 0 || static_cast<std::size_t>(current) >= classes.size())
        current = 0;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(regions.count, 0)),
                                  static_cast<std::uint8_t>(current));
    std::size_t added = 0;
    // The search covers classes added earlier in this loop, so regions sharing a new name share
    // one class, coloured by the first of them.
    for (std::size_t k = 0; k < out.size(); ++k) {
        const std::string name = k < regions.classes.size() ? regions.classes[k] : std::string();
        if (!name.empty()) {
            const auto held = std::find_if(classes.begin(), classes.end(),
                                           [&](const CellClass& c) { return c.name == name; });
            if (held != classes.end()) {
                out[k] = static_cast<std::uint8_t>(held - classes.begin());
                continue;
            }
            // A name refused here, or met when the list is full, falls through to the group.
            if (settings::IsClassName(name) && classes.size() < static_cast<std::size_t>(kMaxClasses)) {
                const int rgb = k < regions.classColors.size() ? regions.classColors[k] : -1;
                // The counter advances only for classes without a colour; the eighth such class
                // reuses the first colour.
                const COLORREF color = rgb >= 0 ? MakeColorRef((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)
                                                : kAddedColors[added++ % std::size(kAddedColors)];
                classes.push_back({name, color});
                out[k] = static_cast<std::uint8_t>(classes.size() - 1);
                continue;
            }
        }
        // Group 3 selects index 2; 0 or a group past the list leaves `current` in place.
        const int group = k < regions.groups.size() ? regions.groups[k] : 0;
        if (group >= 1 && static_cast<std::size_t>(group) <= classes.size())
            out[k] = static_cast<std::uint8_t>(group - 1);
    }
    return out;
}

} // namespace exchange
