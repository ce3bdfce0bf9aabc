#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/recognition/formed_regions.h"
#include "core/recognition/region_split.h"

// What an automatic run may do to its regions once they are formed and before the size limits:
// fill their holes, cut touching cells apart, leave out those at the edge. Everything off by
// default; with everything off a run never comes here.
namespace stages {

enum class SplitMethod { None, Shape, Intensity };

struct RegionStageOptions {
    SplitMethod split = SplitMethod::None;
    int splitDistance = 0; // the markers' least distance in pixels; 0: estimated from the image
    bool fillHoles = false;
    bool excludeEdges = false;
    bool Any() const { return split != SplitMethod::None || fillHoles || excludeEdges; }
};

// Values of the map besides the regions' numbers.
constexpr int kFree = -1;        // no region, inside the search area (or no area)
constexpr int kOutsideArea = -2; // outside the search area

// The least dynamic of a marker: by shape in pixels of the smoothed distance (a fifth of a
// pixel: what the smoothing leaves of the pixel grid's bumps on the ridge of a long cell, while
// the pass between two touching cells of unequal sizes is often hardly deeper), by intensity in
// grey levels (the grain of the chromatin stays one cell), and by intensity on a level pass in
// pixels of the distance.
constexpr double kShapeDynamic = 0.2;
constexpr double kIntensityDynamic = 4.0;
constexpr double kLevelPassDynamic = 0.5;
// By shape, a maximum whose pass lies below this share of the higher maximum is a cell of its
// own however little it stands above the pass: a small cell on the side of a larger one, whose
// ridge runs into the larger one's with hardly a dip.
constexpr double kNeckRatio = 0.75;
// By shape with a channel, the least dynamic of a cell's centre by its levels, in grey levels:
// above what the noise of an evenly stained cell reaches after the light smoothing.
constexpr double kCentreDynamic = 8.0;

struct StageInput {
    int width = 0;
    int height = 0;
    // In: every pixel's region (0 .. regionCount - 1, numbered in the row-major order of their
    // first pixels), kFree or kOutsideArea. Out: the label of the piece (0, 1, ...), -2 for
    // everything else, -1 for the pieces after the label limit stopped the run.
    int* map = nullptr;
    int regionCount = 0;
    // By intensity: the channel (one byte a pixel) and whether the cells are the dark side.
    const std::uint8_t* channel = nullptr;
    bool darkObjects = true;
    int minCount = 0; // the size limits, inclusive
    int maxCount = 0;
    int maxLabels = 9999;
};

struct StageResult {
    bool cancelled = false;   // the map is then left half done
    int splitDistance = 0;    // the distance used (estimated when the options say 0)
    int labelCount = 0;
    int leftOut = 0;          // pieces within the limits left out at the image's edge or the
                              // search area's boundary
    bool stopped = false;     // the label limit was reached with pieces left
    std::vector<int> firstPixel; // per label: the index y * width + x of its first pixel
    std::vector<int> size;       // per label: its pixels
};

// The minimum centre distance the image suggests: the median of the largest inscribed radii
// (the greatest distance of a pixel to the outside) of the regions whose size lies within the
// size limits, rounded, at least 2. A clump of cells has about the radius of its largest cell,
// so the clumps do not pull it up.
int EstimateSplitDistance(std::vector<int> squaredRadii);

// The stages, in this order on every region: holes filled, the region cut into pieces (one
// piece when not cut), pieces with a pixel on the image's edge or beside a pixel outside the
// search area left out; then the pieces are numbered in the row-major order of their first
// pixel, those outside the size limits dropped, at most maxLabels kept. The regions are shared
// out among `threads` threads (the caller's among them); `pump` is called on the caller's
// thread now and then (at least `pumpInterval` apart, zero: before every region of the
// caller's) with the share of regions done, 0 .. 1, and ends the work when it returns true.
// Results do not depend on the threads.
StageResult RunRegionStages(const StageInput& input, const RegionStageOptions& options, int threads,
                            std::chrono::steady_clock::duration pumpInterval,
                            const std::function<bool(double)>& pump);

// The holes of a patch filled as declump::FillHoles fills them (the same pixels, the same count),
// from the rows' runs: only a pixel between the first and the last inside pixel of its row can
// be in a hole, so the gaps between a row's runs are joined with those above and below them
// that they touch, and a set of gaps touching neither the grid's edge nor a pixel beyond a
// neighbouring row's first or last inside pixel is a hole. The work's memory is kept between
// calls.
struct HoleWork {
    std::vector<int> span;   // per row: its first and last inside pixel
    std::vector<int> rowGap; // per row: its first gap
    std::vector<int> gap;    // per gap: start, end (inclusive), row
    std::vector<int> parent;
    std::vector<std::uint8_t> outside;
    std::vector<std::uint8_t> blocked;
};
int FillHolesByRuns(int w, int h, std::uint8_t* inside, const std::uint8_t* free, HoleWork& work);

// The same stages on the regions as the engine's bands form them (formed_regions.h), without a
// pass over the whole map: each region worked on within its box, the map written only where a
// pixel's piece is not its region's (a hole filled, a piece cut off other than the one of the
// region's first pixel); a region left whole is its own piece, kept or not (the edge told
// from its box, and with a search area from its pixels' neighbours). The pieces come out in
// `out` for the engine to number; splitDistance and leftOut as RunRegionStages gives them (the
// other fields of the result are left empty). The same pieces as RunRegionStages on the map
// of the regions' numbers.
StageResult RunFormedStages(const formed::Regions& regions, const RegionStageOptions& options,
                            const std::uint8_t* channel, bool darkObjects, int minCount, int maxCount, int threads,
                            std::chrono::steady_clock::duration pumpInterval,
                            const std::function<bool(double)>& pump, formed::Pieces& out);

// With the distance estimated, RunFormedStages cuts the regions of more than one maximum once
// every region has been looked at; it keeps their distances and heights until then within
// this many bytes (256 MiB unless set) and the bytes of a label map of the image, and works
// out those of the others again. The same pieces either way.
void SetKeptBytesOfWaitingCuts(std::size_t bytes);
std::size_t KeptBytesOfWaitingCuts();

} // namespace stages
