#pragma once
#include <cstdint>
#include <vector>

// One region cut into the cells it is made of, on a patch: the region's bounding box with a
// margin of one pixel, row-major, its pixels (4-connected, as a run forms them) marked in
// `inside`. Everything here is plain,
// single-threaded and deterministic; region_stages.h runs it over the regions of a run.
namespace declump {

// How a region is cut.
//  - By shape: the height of a pixel is its distance to the nearest pixel outside the region
//    (the exact Euclidean distance, edt::SquaredDistances) smoothed over its 3 x 3 neighbours
//    (SmoothedDistances), which levels the steps the pixel grid leaves along a cell's ridge; the
//    cells' centres are its maxima.
//  - By intensity: the height is the lightly smoothed channel (binomial 5 x 5, in 1/256 of a
//    grey level), turned over for dark objects so that the centres are again maxima; ties are
//    broken by the distance.
// The pixels are taken from the highest down (equal heights in row-major order). A maximum, a
// connected set of pixels of one height with no higher pixel beside it (a plateau is one),
// becomes a marker when it stands high enough above the highest pass leading to a higher
// maximum, or, by shape, when that pass is narrow beside the higher maximum (IsMarker); the
// highest maximum always is one. Taken from the highest down, a marker closer than
// `minDistance` pixels to a marker kept before it is dropped. The pieces are then grown from the
// markers by a priority flood of the region (4-neighbours; the higher pixel first, among equal
// ones the one queued first), so every piece is 4-connected.
struct SplitParams {
    bool byIntensity = false;
    bool darkObjects = true;  // by intensity: the cells are darker than what lies between them
    int minDistance = 1;      // pixels
    double minDynamic = 1.0;  // by shape in pixels, by intensity in grey levels
    double neckRatio = 0.0;   // by shape: a pass below this share of the higher maximum
    double shapeDynamic = 0.5; // by intensity, on a level pass: the least dynamic of the distance
    // By shape, with a channel: cells the distance shows no centre of are looked for by their
    // levels too (AddLevelCentres), a centre levelDynamic grey levels above its pass.
    bool levelCentres = false;
    double levelDynamic = 8.0;
};

// A pixel's key orders the pixels as their heights do: by shape its smoothed distance (in
// 1/4096 pixel), by intensity the smoothed level (turned over for dark cells) above it, the
// squared distance below (bits 0 .. 31).
// Whether a maximum of key `peak` whose pass to a higher maximum (of key `higher`) has key
// `pass` is a marker: by shape when it lies minDynamic pixels above the pass, or when it lies
// above the pass at all and the pass is below neckRatio times the higher maximum (a small cell
// on the side of a larger one: the neck is about as wide as the small cell, but much narrower
// than the large one); by intensity when its level lies minDynamic grey levels above it, or, on
// a level pass, when its distance lies shapeDynamic above the pass's (cells of an even stain
// are then cut by their shape).
bool IsMarker(std::uint64_t peak, std::uint64_t pass, std::uint64_t higher, const SplitParams& params);

// The smoothed distance of every pixel of a w x h patch from its squared distances: each
// distance in 1/256 pixel, rounded to the nearest (256 * sqrt), then summed with the weights
// 1 2 1 / 2 4 2 / 1 2 1 over the pixel and its 8 neighbours, those beyond the patch 0: in 1/4096
// pixel. `roots` is working memory.
void SmoothedDistances(int w, int h, const std::int32_t* squares, std::int32_t* out, std::vector<std::int32_t>& roots);

// Working memory kept between patches.
struct Scratch {
    std::vector<std::int32_t> dist;
    std::vector<std::int64_t> edt;
    std::vector<std::uint64_t> keys;
    std::vector<std::int32_t> order;
    std::vector<std::int32_t> parent;
    std::vector<std::int32_t> rank;
    std::vector<std::int32_t> sizes;
    std::vector<std::int32_t> peaks;
    std::vector<std::uint64_t> pass;
    std::vector<std::uint64_t> higher;
    std::vector<std::int32_t> heights;
    std::vector<std::int32_t> roots;
    std::vector<std::int32_t> maxima;
    std::vector<std::int32_t> markers;
    std::vector<std::int32_t> sorted;
    std::vector<std::int32_t> bucket;
    std::vector<std::int32_t> step;
    std::vector<std::int32_t> head;
    std::vector<std::int32_t> tail;
    std::vector<std::int32_t> next;
    std::vector<std::int32_t> queue;
    std::vector<std::int32_t> shapeMarkers;
};

// The binomial 5 x 5 smoothing of an 8-bit channel (weights 1 4 6 4 1 in each direction, the
// image's edge pixels repeated beyond it), in 1/256 of a grey level: 0 .. 65280. For the patch
// whose top-left pixel is (x0, y0) of the image: out has w x h values.
void SmoothPatch(const std::uint8_t* channel, int imageWidth, int imageHeight, int x0, int y0, int w,
                 int h, std::int32_t* out);

// Pixels of the patch that are not in the region and cannot be reached from the patch's edge
// through such pixels (4-neighbours) become region pixels, a hole at a time, when every pixel
// of the hole has free[i] set (background, not another region, not outside the search area).
// Returns the pixels added.
int FillHoles(int w, int h, std::uint8_t* inside, const std::uint8_t* free, Scratch& scratch);

// The largest squared distance of a region pixel to the outside.
std::int32_t LargestSquaredDistance(int w, int h, const std::uint8_t* inside, Scratch& scratch);

// Cuts the region: pieces[i] = the piece (0, 1, ... in the order of the markers) of every
// region pixel, -1 elsewhere. `smooth` (SmoothPatch) is read by intensity, and by shape with
// params.levelCentres (AddLevelCentres). Returns the number of pieces (1 for a region without a
// second marker, 0 for an empty one).
int SplitPatch(int w, int h, const std::uint8_t* inside, const std::int32_t* smooth,
               const SplitParams& params, std::int32_t* pieces, Scratch& scratch);

// SplitPatch in its two steps, for a caller that keeps a region's first step until it knows
// the least distance of the markers: PrepareSplit puts the squared distances (edt) into
// scratch.dist and the heights into scratch.heights, which depend on nothing of the params but
// byIntensity and darkObjects; CutPrepared cuts the region from them as SplitPatch does
// without its second step (AddLevelCentres), leaving the markers in scratch.markers.
void PrepareSplit(int w, int h, const std::uint8_t* inside, const std::int32_t* smooth, const SplitParams& params,
                  Scratch& scratch);
int CutPrepared(int w, int h, const std::uint8_t* inside, const SplitParams& params, std::int32_t* pieces,
                Scratch& scratch);

// From PrepareSplit's distances and heights: the pixels that start a maximum of their own
// (no neighbour higher, nor one as high before it in row-major order), counted up to 2. Below
// 2 the cut is the region whole whatever the params (0: an empty region).
int MaximumStarts(int w, int h, const std::uint8_t* inside, const SplitParams& params, const Scratch& scratch);

// The second step of a cut by shape with params.levelCentres, which SplitPatch takes after the
// flood: a cell that overlaps a larger neighbour by much has no maximum of the distance of its
// own (its ridge rises into the neighbour's), but a stained one has its own dark centre (light
// for bright objects). The region's centres by its levels are its markers by intensity with
// minDynamic = levelDynamic, a level pass not counting (two of them at least, or there is
// none); those lying at least half of minDistance inside the region (its distance) and as far
// from every marker by shape are markers too, and the region is flooded again from all of
// them by its levels, as by intensity. Takes the `count` pieces and the region's squared
// distances (scratch.dist) and markers (scratch.markers) the cut by shape left; returns the
// number of pieces, `count` when no centre is added (the pieces then as they were).
int AddLevelCentres(int w, int h, const std::uint8_t* inside, const std::int32_t* smooth, const SplitParams& params,
                    int count, std::int32_t* pieces, Scratch& scratch);

// Whether a pixel of the region lies at least half of minDistance inside it and as far from
// every marker the cut by shape left (scratch.dist, scratch.markers): without one,
// AddLevelCentres adds nothing, and a caller need not smooth the channel for it.
bool MayHaveLevelCentres(int w, int h, const std::uint8_t* inside, const SplitParams& params, const Scratch& scratch);

} // namespace declump
