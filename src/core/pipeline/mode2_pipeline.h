#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/pipeline/mode2_options.h"
#include "core/pipeline/region_stages.h"
#include "core/pipeline/threshold_methods.h"
#include "core/recognition/auto_engine.h"
#include "core/recognition/search_area.h"
#include "core/state/analysis_state.h"
#include "core/state/pixel_surface.h"

// Mode 2 as a pipeline of stages, which the workflow drives for both programs:
//
//   channel (channel.h)            the byte per pixel a threshold is taken on
//   -> mask (PlanMask)             the colour window, or the channel's bytes on the objects'
//                                  side of the threshold (threshold_methods.h)
//   -> regions (AutoEngine)        the fill, size limits, search area, 9999 stop and numbering
//   -> region stages               region_stages.h: before the size limits or after the
//      (MakeRegionStages)          numbering
//   -> outputs                     m_auto painted, the MaskReport kept with the results
//
// The colour window takes the engine's path as it always has; a threshold changes only the
// test that makes the mask.
namespace mode2 {

enum class MaskRefusal {
    None,
    NoMemory,    // the channel's bytes could not be had
    NoPixels,    // no pixel to take a method's threshold from (an empty search area)
    NoThreshold, // the method finds none on this histogram
};

// What a run's mask is made from: bytes.bytes null for the colour window.
struct MaskPlan {
    ByteMask bytes;
    MaskReport report;
};

class Pipeline {
public:
    // The channel's bytes of the image in the state: the plane itself for red, green and blue,
    // else computed once for the image and channel and kept until the image goes (Forget).
    // Null without an image or memory.
    const std::uint8_t* ChannelBytes(const AnalysisState& state, Channel channel);
    // The histogram of the channel over the pixels a run counts: those inside a closed search
    // area, else all. False without memory.
    bool Histogram(const AnalysisState& state, Channel channel, mode2::Histogram& out);

    // The mask stage.
    MaskRefusal PlanMask(const AnalysisState& state, const Options& options, MaskPlan& plan);

    // The regions and the stages after them on a planned mask; the run's results in state.m_auto.
    AutoOutcome RunRegions(AnalysisState& state, AutoEngine& engine, AutoRunHost& host,
                           const PixelSurface& surface, const MaskPlan& plan, RegionStages& stages);

    // For tests and benchmarks: false makes every run with a stage before the limits form its
    // regions on the whole map (RunWithStages), as one thread always does. True unless set.
    static void SetFormedPath(bool on);

    // The image went or was replaced: what is kept of it goes.
    void Forget();
    // Changes whenever the kept channel bytes are computed anew or go.
    unsigned Generation() const { return m_generation; }

private:
    AutoOutcome RunWithStages(AnalysisState& state, AutoEngine& engine, AutoRunHost& host, const PixelSurface& surface,
                              const MaskPlan& plan, RegionStages& stages);
    const AreaInside* Inside(const AnalysisState& state, bool& noMemory);

    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::size_t m_size = 0;
    Channel m_channel = Channel::Grey;
    const std::uint8_t* m_planes[3] = {nullptr, nullptr, nullptr};
    int m_width = 0;
    int m_height = 0;
    AreaInside m_area;
    unsigned m_generation = 0;
};

// The text that shows what a run's mask was made from, e.g. "grey 97 (otsu)"; empty for the
// colour window.
std::string ReportText(const MaskReport& report);

} // namespace mode2
