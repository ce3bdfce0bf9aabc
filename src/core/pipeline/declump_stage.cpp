/*
 * Prepares a run's regions for the routines that cut, fill and exclude them, runs those routines
 * and carries the outcome back. There are two ways in: one relabels the background of a plain
 * label map and passes the map on, the other passes on regions already formed and has the pieces
 * written to the caller's object. Both settle which bytes the cutting reads and whether cells are
 * the dark side. Both return false when memory runs out, but true with the cancelled flag set when
 * the run was stopped. The left-out count is kept until numbering is done.
 */
#include "core/pipeline/declump_stage.h"

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "core/pipeline/channel.h"
#include "core/recognition/auto_engine.h"
#include "core/recognition/region_stages.h"
#include "core/recognition/search_area.h"
#include "core/state/analysis_state.h"
#include "core/state/buffers.h"
#include "core/state/parallel.h"

namespace mode2 {
namespace {

stages::RegionStageOptions StageOptions(const Options& o)
{
    stages::RegionStageOptions options;
    options.split = o.split == Split::Shape       ? stages::SplitMethod::Shape
                    : o.split == Split::Intensity ? stages::SplitMethod::Intensity
                                                  : stages::SplitMethod::None;
    options.splitDistance = o.splitDistance;
    options.fillHoles = o.fillHoles;
    options.excludeEdges = o.excludeEdges;
    return options;
}

// The stages' progress, 41 .. 79, and the run's pump.
std::function<bool(double)> Pump(AutoRunHost* host)
{
    // The host pointer is captured by value, so the callable outlives this function, but the host
    // itself must live until the stages return. Without a host nothing is reported and the answer
    // is a constant false.
    return [host](double share) {
        if (!host)
            return false;
        // The cast truncates: a share of 0.5 gives 41 + 19 = 60, and a share of 1 gives 79.
        host->SetProgress(41 + static_cast<int>(38 * share));
        return host->PumpMessages();
    };
}

} // namespace

DeclumpStage::DeclumpStage(const Options& options) : m_options(options) {}

bool DeclumpStage::Wanted(const Options& options)
{
    // Filling holes or excluding edges is reason enough on its own, so the stage can run with no
    // cutting at all.
    return options.split != Split::None || options.fillHoles || options.excludeEdges;
}

bool DeclumpStage::BeforeLimits(RegionMap& regions)
{
    // Reset first, so that an early return, a failure or a cancelled run does not leave the
    // figures of the previous run.
    m_leftOut = 0;
    m_splitDistance = 0;
    const std::size_t pixels = static_cast<std::size_t>(regions.width) * static_cast<std::size_t>(regions.height);
    if (pixels == 0 || regions.count == 0)
        return true;
    int* map = regions.labels;
    // The map as the stages take it: outside the search area apart from the free pixels.
    if (regions.inside) {
        const std::size_t w = static_cast<std::size_t>(regions.width);
        parallel::ForChunks(static_cast<std::size_t>(regions.height), 64, [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y)
                for (std::size_t x = 0; x < w; ++x) {
                    int& v = map[y * w + x];
                    // Whatever negative value an earlier filter left is replaced, so a region it
                    // dropped counts as free ground here. Labels from 0 up are kept.
                    if (v < 0)
                        v = regions.inside->Contains(static_cast<int>(x), static_cast<int>(y)) ? stages::kFree
                                                                                                : stages::kOutsideArea;
                }
        });
    } else {
        // Without a search area no coordinates are needed, so the map is walked as one flat array.
        parallel::ForChunks(pixels, std::size_t(1) << 18, [&](std::size_t a, std::size_t b) {
            for (std::size_t i = a; i < b; ++i)
                if (map[i] < 0)
                    map[i] = stages::kFree;
        });
    }

    stages::StageInput in;
    in.width = regions.width;
    in.height = regions.height;
    in.map = map;
    in.regionCount = regions.count;
    in.minCount = regions.minCount;
    in.maxCount = regions.maxCount;
    in.maxLabels = 1 << 30; // the run's own numbering applies the stop
    // Declared outside the branch because the stage input only borrows these bytes; they must live
    // until the stages have run.
    std::unique_ptr<std::uint8_t[]> grey;
    if (m_options.split != Split::None) {
        if (regions.channel) {
            in.channel = regions.channel;
            in.darkObjects = m_options.objects == Objects::Dark;
        } else {
            if (!(grey = buffers::Allocate<std::uint8_t>(pixels)))
                return false;
            ComputeChannel(Channel::Grey, regions.red, regions.green, regions.blue, grey.get(), pixels);
            in.channel = grey.get();
            long long inSum = 0, inCount = 0, outSum = 0, outCount = 0;
            for (std::size_t i = 0; i < pixels; ++i) {
                if (map[i] >= 0) {
                    inSum += grey[i];
                    ++inCount;
                } else if (map[i] == stages::kFree) {
                    // Pixels outside the search area enter neither sum, so ground the user
                    // excluded cannot sway the comparison.
                    outSum += grey[i];
                    ++outCount;
                }
            }
            // Compares the two means by cross-multiplying, which avoids division and its rounding.
            // Regions summing to 300 over 3 pixels against 800 over 4 give 1200 <= 2400, so the
            // cells are dark. Equal means, or no other pixels at all, also count as dark.
            in.darkObjects = outCount == 0 || inSum * outCount <= outSum * inCount;
        }
    }
    stages::StageResult result;
    try {
        result = stages::RunRegionStages(in, StageOptions(m_options), std::min(parallel::Cores(), parallel::kMaxParts),
                                         std::chrono::milliseconds(20), Pump(regions.host));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (result.cancelled) {
        // Stopping is not a failure, hence true; the region count is left as it was, so callers
        // must look at the flag.
        regions.cancelled = true;
        return true;
    }
    // Pieces are numbered 0 .. labelCount - 1 in the order of their first pixels, the rest -2.
    regions.count = result.labelCount;
    m_leftOut = result.leftOut;
    m_splitDistance = result.splitDistance;
    return true;
}

// Makes the same choices as BeforeLimits, but reads the map without relabelling it: search area
// membership is asked per pixel instead. The regions and pieces pointers must both be set, as they
// are dereferenced unchecked.
bool DeclumpStage::BeforeLimitsFormed(FormedRegionMap& m)
{
    m_leftOut = 0;
    m_splitDistance = 0;
    formed::Regions& regions = *m.regions;
    const int width = regions.width;
    const int height = regions.height;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const AreaInside* inside = regions.inside;
    const std::uint8_t* channel = nullptr;
    bool dark = true;
    std::unique_ptr<std::uint8_t[]> grey;
    // Only cutting reads a channel. Otherwise the pointer stays null and the grey plane is neither
    // allocated nor computed.
    if (m_options.split != Split::None && pixels > 0 && !regions.regions.empty()) {
        if (m.channel) {
            channel = m.channel;
            dark = m_options.objects == Objects::Dark;
        } else {
            if (!(grey = buffers::Allocate<std::uint8_t>(pixels)))
                return false;
            channel = grey.get();
            // The grey a row at a time, and the regions' pixels against the others inside the
            // search area in the same pass: integer sums, the same in any order.
            std::atomic<long long> inSum{0}, inCount{0}, outSum{0}, outCount{0};
            std::uint8_t* g = grey.get();
            parallel::ForChunks(static_cast<std::size_t>(height), 16, [&](std::size_t y0, std::size_t y1) {
                // Each chunk sums into its own locals and touches the shared atomics once at its
                // end, so threads do not contend for them at every pixel.
                long long is = 0, ic = 0, os = 0, oc = 0;
                for (std::size_t y = y0; y < y1; ++y) {
                    const std::size_t row = y * static_cast<std::size_t>(width);
                    ComputeChannel(Channel::Grey, m.red + row, m.green + row, m.blue + row, g + row,
                                   static_cast<std::size_t>(width));
                    const int* mapRow = regions.map + row;
                    const std::uint8_t* greyRow = g + row;
                    if (!inside) {
                        // without an area every pixel is one side or the other: sums of the row
                        // without branches, which the compiler takes many pixels at a time
                        long long regionGrey = 0, regionPixels = 0, allGrey = 0;
                        for (int x = 0; x < width; ++x) {
                            const long long level = greyRow[x];
                            // Either 0 or 1, used as a factor in place of a branch. Greys 10, 200,
                            // 30 with labels 4, -1, 4 give a region sum of 40 over 2 pixels and a
                            // total of 240, which leaves 200 over 1 pixel for the other side.
                            const long long in = mapRow[x] >= 0;
                            regionGrey += level * in;
                            regionPixels += in;
                            allGrey += level;
                        }
                        is += regionGrey;
                        ic += regionPixels;
                        os += allGrey - regionGrey;
                        oc += width - regionPixels;
                        continue;
                    }
                    for (int x = 0; x < width; ++x) {
                        const int v = mapRow[x];
                        if (v >= 0) {
                            is += greyRow[x];
                            ++ic;
                        } else if (inside->Contains(x, static_cast<int>(y))) {
                            os += greyRow[x];
                            ++oc;
                        }
                    }
                }
                inSum += is;
                inCount += ic;
                outSum += os;
                outCount += oc;
            });
            // Read only after the chunks are done, when the four totals are complete.
            dark = outCount == 0 || inSum * outCount <= outSum * inCount;
        }
    }
    AutoRunHost* host = m.host;
    stages::StageResult result;
    try {
        result = stages::RunFormedStages(regions, StageOptions(m_options), channel, dark, m.minCount, m.maxCount,
                                         std::min(parallel::Cores(), parallel::kMaxParts),
                                         std::chrono::milliseconds(20), Pump(host), *m.pieces);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (result.cancelled) {
        m.cancelled = true;
        return true;
    }
    m_leftOut = result.leftOut;
    m_splitDistance = result.splitDistance;
    return true;
}

void DeclumpStage::AfterNumbering(AnalysisState& state)
{
    // Must follow the stage's run, since it passes on the count that run stored; after a cancelled
    // or failed run that is 0.
    state.m_autoLeftOut = m_leftOut;
}

const char* SplitName(Split split)
{
    switch (split) {
    case Split::Shape:
        return "shape";
    case Split::Intensity:
        return "intensity";
    case Split::None:
        break;
    }
    return "none";
}

std::optional<Split> SplitFromName(std::string_view name)
{
    // Goes through SplitName, so the two directions cannot disagree. The match is exact, so
    // "Shape" gives nullopt, and a new method has to be added to this list as well.
    for (Split s : {Split::None, Split::Shape, Split::Intensity})
        if (name == SplitName(s))
            return s;
    return std::nullopt;
}

} // namespace mode2
