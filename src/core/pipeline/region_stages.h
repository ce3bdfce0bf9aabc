#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/pipeline/mode2_options.h"
#include "core/recognition/formed_regions.h"

class AnalysisState;
class AreaInside;
class AutoRunHost;

// The stages of a Mode 2 run that come after its regions are formed (mode2_pipeline.h). A stage
// works at one or both of two places:
//
// - BeforeLimits: on the regions as the fill forms them from the mask, before the size limits,
//   the 9999 stop and the numbering. The map holds, per pixel, the region's number 0 ..
//   count - 1 (in the order of the regions' first pixels) or -2 outside the mask and the search
//   area. A stage may split regions (new numbers up to its new count), join them, remove pixels
//   (-2) or add pixels that the mask left out; numbers need not stay in order, and a number no
//   pixel holds any more is simply empty. After the last stage the regions are taken in the
//   order of their first pixels, kept within the limits, numbered 0, 1 ... and measured exactly
//   as a run without stages does it.
// - AfterNumbering: on the results in state.m_auto (labelMap, count, pixelCount, position,
//   meanGray), painted, before the pages are refreshed: measures and filters of whole regions.
//   On the engine's own path its final pass has by then said its rows final
//   (AutoRunHost::RowsFinal: ostrana-cli's label-map hash has consumed them), so a stage here
//   that changes the map must keep the run from saying so (a host that forwards no RowsFinal).
//
// A run without any stage that works before the limits takes the engine's own path (the fastest);
// one with such a stage forms the regions in full first, unless it is the only one and works on
// the formed regions (BeforeLimitsFormed), which a run on several cores then hands it as the
// engine's bands form them (AutoEngine::RunFormed), with the same results.
namespace mode2 {

struct RegionMap {
    int* labels = nullptr;
    int count = 0; // numbers 0 .. count - 1 may be used
    int width = 0;
    int height = 0;
    const std::uint8_t* red = nullptr;
    const std::uint8_t* green = nullptr;
    const std::uint8_t* blue = nullptr;
    const std::uint8_t* channel = nullptr; // the threshold's channel; null for the colour window
    // The closed search area's inside (null: none), the size limits the run will apply, and
    // the run's host for progress (41 .. 79) and the pump, which a long stage calls now and
    // then; a stage that was cancelled there sets `cancelled` and returns true.
    const AreaInside* inside = nullptr;
    int minCount = 0;
    int maxCount = 0;
    AutoRunHost* host = nullptr;
    bool cancelled = false;
};

// The regions as the engine's bands form them (formed_regions.h), for a stage that works on
// them in place of the whole map: the same inputs as RegionMap's, the pieces it makes in
// `pieces`.
struct FormedRegionMap {
    formed::Regions* regions = nullptr;
    formed::Pieces* pieces = nullptr;
    const std::uint8_t* red = nullptr;
    const std::uint8_t* green = nullptr;
    const std::uint8_t* blue = nullptr;
    const std::uint8_t* channel = nullptr;
    int minCount = 0;
    int maxCount = 0;
    AutoRunHost* host = nullptr;
    bool cancelled = false;
};

class RegionStage {
public:
    virtual ~RegionStage() = default;
    virtual bool WorksBeforeLimits() const { return false; }
    // False when memory ran short: the run ends with the memory message and no results.
    virtual bool BeforeLimits(RegionMap& /*regions*/) { return true; }
    // A stage that gives the same results on the formed regions as on the whole map: when it
    // is the only one before the limits, a run on several cores takes that way (no pass over
    // the whole map between the regions and the final pass).
    virtual bool WorksOnFormedRegions() const { return false; }
    // Whether it fills the regions' holes (the formed regions then say which may have one).
    virtual bool FillsHoles() const { return false; }
    virtual bool BeforeLimitsFormed(FormedRegionMap& /*regions*/) { return true; }
    virtual void AfterNumbering(AnalysisState& /*state*/) {}
};

using RegionStages = std::vector<std::unique_ptr<RegionStage>>;

// The stages the options ask for, in the order they run (region_stages.cpp: one line each).
RegionStages MakeRegionStages(const Options& options);

} // namespace mode2
