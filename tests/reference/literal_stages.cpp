/*
 * Cuts the numbered regions of an image map into pieces and renumbers them, by brute force over
 * the whole grid. RunRegionStages gives each region its own mask, fills its holes, settles the
 * split distance, passes the mask to SplitRegion and writes the surviving pieces back into the
 * same map. SplitRegion chains SquaredDistances, Keys, Markers and Flood, and may run the last
 * three again with intensity keys. Grids are row-major arrays of width * height. Scan and queue
 * order settle ties between equal keys, so they are part of the result.
 */
#include "reference/literal_stages.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ref {
namespace {

// Only the first count entries of at are set, so loops must stop at count; a 1 x 1 grid gives
// none.
struct Neighbours {
    int at[4];
    int count = 0;
};

// Yields the order up, right, down, left, leaving out what lies beyond the grid: pixel 0 of a 3 x
// 2 grid gives 1, then 3. Flood queues neighbours in this order, so changing it can change who
// wins among equal keys.
Neighbours Around(int i, int width, int height)
{
    Neighbours n;
    const int x = i % width;
    const int y = i / width;
    if (y > 0)
        n.at[n.count++] = i - width;
    if (x + 1 < width)
        n.at[n.count++] = i + 1;
    if (y + 1 < height)
        n.at[n.count++] = i + width;
    if (x > 0)
        n.at[n.count++] = i - 1;
    return n;
}

} // namespace

// Compares every inside pixel with every pixel that is not inside, so the cost grows with the
// square of the pixel count.
void SquaredDistances(int width, int height, const std::uint8_t* inside, std::int32_t* out)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int i = y * width + x;
            if (!inside[i]) {
                out[i] = 0;
                continue;
            }
            // beyond the grid: the nearest such pixel is straight out of the nearest edge
            long long best = std::min({x + 1, width - x, y + 1, height - y});
            // In a 5 x 5 grid with all pixels inside, the centre (2, 2) starts from min(3, 3, 3,
            // 3) = 3 and ends with 9. This start value also keeps the result finite when no
            // outside pixel exists.
            best *= best;
            for (int qy = 0; qy < height; ++qy)
                for (int qx = 0; qx < width; ++qx)
                    if (!inside[qy * width + qx]) {
                        // The 1LL factors widen each product before it is formed, so large grids
                        // do not overflow int here.
                        const long long d = 1LL * (qx - x) * (qx - x) + 1LL * (qy - y) * (qy - y);
                        best = std::min(best, d);
                    }
            out[i] = static_cast<std::int32_t>(best);
        }
}

// The weights add up to 16 along each axis and the sum is left undivided, so a flat channel of 10
// gives 2560 and the largest result is 255 * 256 = 65280. Keys relies on that maximum.
std::vector<std::int32_t> Smooth(const std::uint8_t* channel, int width, int height)
{
    const int weight[5] = {1, 4, 6, 4, 1};
    std::vector<std::int32_t> out(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    // At x = 0 the offsets -2, -1 and 0 all read column 0, which then carries 1 +
                    // 4 + 6 = 11 of the 16 weights. The total weight thus stays 256 at the edges.
                    const int sx = std::clamp(x + dx, 0, width - 1);
                    const int sy = std::clamp(y + dy, 0, height - 1);
                    sum += weight[dy + 2] * weight[dx + 2] * channel[sy * width + sx];
                }
            out[static_cast<std::size_t>(y) * width + x] = sum;
        }
    return out;
}

// Works in two passes: a flood from the grid's edge marks the open background, then each group of
// pixels left over is collected as one hole and filled or kept whole.
void FillHoles(int width, int height, std::uint8_t* inside, const std::uint8_t* free)
{
    const int n = width * height;
    std::vector<int> reached(static_cast<std::size_t>(n), 0);
    std::vector<int> stack;
    for (int i = 0; i < n; ++i) {
        const int x = i % width;
        const int y = i / width;
        // Every edge pixel that is not inside seeds the outer flood. Pixels are marked when
        // pushed, not when popped, so none is stacked twice.
        if (!inside[i] && (x == 0 || y == 0 || x == width - 1 || y == height - 1)) {
            reached[i] = 1;
            stack.push_back(i);
        }
    }
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const Neighbours nb = Around(i, width, height);
        for (int k = 0; k < nb.count; ++k)
            if (!inside[nb.at[k]] && !reached[nb.at[k]]) {
                reached[nb.at[k]] = 1;
                stack.push_back(nb.at[k]);
            }
    }
    std::vector<int> hole(static_cast<std::size_t>(n), 0);
    int holes = 0;
    for (int i = 0; i < n; ++i) {
        if (inside[i] || reached[i] || hole[i])
            continue;
        ++holes;
        std::vector<int> members{i};
        hole[i] = holes;
        // members is both the result and the queue, and it grows during the walk; an index stays
        // valid where an iterator might not after push_back. No test of reached is needed, since a
        // neighbour reached from the edge would have passed the flood on to this pixel.
        for (std::size_t k = 0; k < members.size(); ++k) {
            const Neighbours nb = Around(members[k], width, height);
            for (int j = 0; j < nb.count; ++j)
                if (!inside[nb.at[j]] && !hole[nb.at[j]]) {
                    hole[nb.at[j]] = holes;
                    members.push_back(nb.at[j]);
                }
        }
        // One pixel that is not free, such as one of another region inside the hole, keeps the
        // entire hole open.
        bool allFree = true;
        for (int m : members)
            allFree = allFree && free[m];
        if (allFree)
            for (int m : members)
                inside[m] = 2; // marked, turned to 1 below, so later holes still see the old region
    }
    // Back to plain 0 and 1: RunRegionStages adds these values up to get a region's size, and a 2
    // would count double.
    for (int i = 0; i < n; ++i)
        if (inside[i])
            inside[i] = 1;
}

namespace {

// The keys of the region's pixels that order them as the params' heights do.
std::vector<std::uint64_t> Keys(int width, int height, const std::uint8_t* inside, const std::int32_t* smooth,
                                const std::vector<std::int32_t>& dist, const declump::SplitParams& params)
{
    const int n = width * height;
    std::vector<std::uint64_t> key(static_cast<std::size_t>(n), 0);
    // by shape: each distance in 1/256 pixel, rounded, then 1 2 1 / 2 4 2 / 1 2 1 around
    std::vector<long long> root(static_cast<std::size_t>(n), 0);
    // A squared distance of 2 becomes round(362.04) = 362. Whole numbers keep the sums below
    // exact, so symmetric pixels get equal keys.
    for (int i = 0; i < n; ++i)
        if (dist[i] > 0)
            root[i] = std::lround(256.0 * std::sqrt(static_cast<double>(dist[i])));
    for (int i = 0; i < n; ++i) {
        if (!inside[i])
            continue;
        if (params.byIntensity) {
            // 65280 is the greatest sum Smooth can return, so the inverted level does not go below
            // 0 before the cast to unsigned.
            const int level = params.darkObjects ? 65280 - smooth[i] : smooth[i];
            // The level fills the upper 32 bits and the distance the lower, so distance decides
            // only between equal levels: level 2560 at distance 9 beats 2560 at 4 but loses to
            // 2561 at 1.
            key[i] = (static_cast<std::uint64_t>(level) << 32) + static_cast<std::uint64_t>(dist[i]);
        } else {
            long long sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = i % width + dx;
                    const int y = i / width + dy;
                    // Both coordinates are tested because x = -1 would otherwise read the last
                    // pixel of the row above. Skipped pixels add nothing, like those outside the
                    // region, whose root is 0.
                    if (x >= 0 && y >= 0 && x < width && y < height)
                        sum += (dx == 0 ? 2 : 1) * (dy == 0 ? 2 : 1) * root[y * width + x];
                }
            key[i] = static_cast<std::uint64_t>(sum);
        }
    }
    return key;
}

// The markers from the keys.
std::vector<int> Markers(int width, int height, const std::uint8_t* inside, const std::vector<std::uint64_t>& key,
                         const declump::SplitParams& params)
{
    const int n = width * height;
    std::vector<int> order;
    for (int i = 0; i < n; ++i)
        if (inside[i])
            order.push_back(i);
    // Highest first; equal keys in row-major order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key[a] > key[b]; });
    // Ranks give a strict order even on a plateau of equal keys. Pixels outside the region stay at
    // -1 and would compare as highest, so inside must be tested before any rank is used.
    std::vector<int> rank(static_cast<std::size_t>(n), -1);
    for (std::size_t r = 0; r < order.size(); ++r)
        rank[order[r]] = static_cast<int>(r);

    // A maximum: a pixel no neighbour of which comes before it.
    std::vector<int> maxima;
    // Walking in rank order leaves maxima sorted highest first, with the region's top pixel at
    // index 0. The dynamic and the distance test below both depend on that.
    for (const int p : order) {
        const Neighbours nb = Around(p, width, height);
        bool top = true;
        for (int k = 0; k < nb.count; ++k)
            if (inside[nb.at[k]] && rank[nb.at[k]] < rank[p])
                top = false;
        if (top)
            maxima.push_back(p);
    }
    // Its dynamic: take the pixels one after another after it; the first one after which the
    // maximum's set joins a pixel before it is its pass.
    std::vector<std::uint64_t> pass(maxima.size(), 0);
    // Entry 0 stays 0, having nothing above it. So do the entries of a maximum whose connected
    // part of the region holds no higher pixel.
    std::vector<std::uint64_t> higher(maxima.size(), 0);
    for (std::size_t m = 1; m < maxima.size(); ++m) {
        const int p = maxima[m];
        // Each k admits one more pixel and the fill restarts from p. In a row with keys 9 5 7, the
        // maximum 7 has rank 1; k = 2 admits the 5, whose neighbour 9 ranks higher, so pass is 5
        // and higher is 9.
        for (std::size_t k = static_cast<std::size_t>(rank[p]) + 1; k < order.size(); ++k) {
            std::vector<int> seen(static_cast<std::size_t>(n), 0);
            std::vector<int> stack{p};
            seen[p] = 1;
            bool joined = false;
            while (!stack.empty() && !joined) {
                const int q = stack.back();
                stack.pop_back();
                const Neighbours nb = Around(q, width, height);
                for (int j = 0; j < nb.count; ++j) {
                    const int t = nb.at[j];
                    if (!inside[t] || seen[t] || rank[t] > static_cast<int>(k))
                        continue;
                    if (rank[t] < rank[p]) {
                        joined = true;
                        break;
                    }
                    seen[t] = 1;
                    stack.push_back(t);
                }
            }
            if (joined) {
                pass[m] = key[order[k]];
                // the higher maximum: the highest pixel of everything joined at that pass
                std::vector<int> joinedSet{p};
                // The search above stopped at the first higher pixel it met, which need not be the
                // highest, so the joined set is walked again in full.
                std::vector<int> in(static_cast<std::size_t>(n), 0);
                in[p] = 1;
                int top = p;
                for (std::size_t j = 0; j < joinedSet.size(); ++j) {
                    const Neighbours nb = Around(joinedSet[j], width, height);
                    for (int c = 0; c < nb.count; ++c) {
                        const int t = nb.at[c];
                        if (!inside[t] || in[t] || rank[t] > static_cast<int>(k))
                            continue;
                        in[t] = 1;
                        joinedSet.push_back(t);
                        if (rank[t] < rank[top])
                            top = t;
                    }
                }
                higher[m] = key[top];
                break;
            }
        }
    }
    std::vector<int> markers;
    for (std::size_t m = 0; m < maxima.size(); ++m) {
        // The first maximum is not tested, and no marker precedes it to be too close, so a region
        // with any pixel gets at least one marker.
        if (m > 0 && !declump::IsMarker(key[maxima[m]], pass[m], higher[m], params))
            continue;
        const int p = maxima[m];
        bool far = true;
        for (const int k : markers) {
            const double dx = k % width - p % width;
            const double dy = k / width - p / width;
            // Only markers already accepted count, so the higher of two close maxima wins. With
            // minDistance 5 an offset of (3, 4) is kept and one of (3, 3), about 4.24, is dropped.
            if (std::sqrt(dx * dx + dy * dy) < params.minDistance)
                far = false;
        }
        if (far)
            markers.push_back(p);
    }
    return markers;
}

// The pieces grown from the markers by the keys.
void Flood(int width, int height, const std::uint8_t* inside, const std::vector<std::uint64_t>& key,
           const std::vector<int>& markers, std::int32_t* pieces)
{
    for (int i = 0; i < width * height; ++i)
        pieces[i] = -1;
    // The flood: every step takes the queued pixel of the highest key, the earliest queued of
    // equal ones.
    struct Queued {
        int pixel;
        bool done;
    };
    // Entries are flagged done but not removed, so an index is also the time of queueing. The
    // strict > in the scan then leaves the earliest of equal keys in place.
    std::vector<Queued> queue;
    for (std::size_t k = 0; k < markers.size(); ++k) {
        pieces[markers[k]] = static_cast<int>(k);
        queue.push_back({markers[k], false});
    }
    for (;;) {
        int best = -1;
        for (std::size_t q = 0; q < queue.size(); ++q)
            if (!queue[q].done && (best < 0 || key[queue[q].pixel] > key[queue[static_cast<std::size_t>(best)].pixel]))
                best = static_cast<int>(q);
        if (best < 0)
            break;
        queue[static_cast<std::size_t>(best)].done = true;
        const int p = queue[static_cast<std::size_t>(best)].pixel;
        const Neighbours nb = Around(p, width, height);
        for (int j = 0; j < nb.count; ++j)
            if (inside[nb.at[j]] && pieces[nb.at[j]] < 0) {
                // The piece is set on queueing, so a pixel is queued once and belongs to the first
                // piece that touches it. Inside pixels that no marker connects to stay at -1.
                pieces[nb.at[j]] = pieces[p];
                queue.push_back({nb.at[j], false});
            }
    }
}

} // namespace

// Returns the number of pieces and numbers them from 0 in marker order; an empty region gives 0
// with every entry -1. smooth may be null unless params.byIntensity is set, as Keys reads it then.
int SplitRegion(int width, int height, const std::uint8_t* inside, const std::int32_t* smooth,
                const declump::SplitParams& params, std::int32_t* pieces)
{
    const int n = width * height;
    std::vector<std::int32_t> dist(static_cast<std::size_t>(n));
    SquaredDistances(width, height, inside, dist.data());
    bool any = false;
    for (int i = 0; i < n; ++i) {
        pieces[i] = -1;
        any = any || inside[i];
    }
    if (!any)
        return 0;
    const std::vector<std::uint64_t> key = Keys(width, height, inside, smooth, dist, params);
    const std::vector<int> markers = Markers(width, height, inside, key, params);
    Flood(width, height, inside, key, markers, pieces);
    if (params.byIntensity || !params.levelCentres || !smooth)
        return static_cast<int>(markers.size());
    // The centres by the levels: the markers by intensity of at least levelDynamic, never on a
    // level pass, two at least; kept where they lie half the least distance inside and as far
    // from every marker by shape.
    declump::SplitParams level = params;
    // Only the kind of key and the two dynamics are replaced; minDistance, neckRatio and
    // darkObjects carry over from the shape cut.
    level.byIntensity = true;
    level.minDynamic = params.levelDynamic;
    level.shapeDynamic = std::numeric_limits<double>::infinity();
    const std::vector<std::uint64_t> levelKey = Keys(width, height, inside, smooth, dist, level);
    const std::vector<int> centres = Markers(width, height, inside, levelKey, level);
    if (centres.size() < 2)
        return static_cast<int>(markers.size());
    // The shape markers come first and so keep their piece numbers; added centres take the numbers
    // after them.
    std::vector<int> all = markers;
    const double half = params.minDistance / 2.0;
    for (const int c : centres) {
        // With minDistance 10, half is 5: a centre needs a squared distance of at least 25 and
        // must lie 5 or more from each shape marker. Centres need no test against one another,
        // since Markers already spaced them.
        bool keep = std::sqrt(static_cast<double>(dist[c])) >= half;
        for (const int m : markers)
            keep = keep && std::hypot(m % width - c % width, m / width - c / width) >= half;
        if (keep)
            all.push_back(c);
    }
    if (all.size() == markers.size())
        return static_cast<int>(markers.size());
    // Flood resets pieces first, so the cut by shape is discarded and all markers, old and new,
    // grow by intensity.
    Flood(width, height, inside, levelKey, all, pieces);
    return static_cast<int>(all.size());
}

// Reads and overwrites in.map. Afterwards a kept piece holds its new label, pieces met after the
// label limit hold -1, and everything else, rejected pieces included, holds -2.
stages::StageResult RunRegionStages(const stages::StageInput& in, const stages::RegionStageOptions& options)
{
    const int w = in.width;
    const int h = in.height;
    const int n = w * h;
    // A copy is needed because the edge test looks for kOutsideArea after the map has been
    // overwritten.
    const std::vector<int> original(in.map, in.map + n);
    const bool split = options.split != stages::SplitMethod::None;
    std::vector<std::int32_t> smooth;
    if (split && in.channel)
        smooth = Smooth(in.channel, w, h);
    std::vector<std::uint8_t> free(static_cast<std::size_t>(n));
    // Only pixels free in the incoming map may be filled, so filling one region cannot take pixels
    // from another.
    for (int i = 0; i < n; ++i)
        free[i] = original[i] == stages::kFree;

    // Every region's pixels after its holes are filled.
    std::vector<std::vector<std::uint8_t>> regions;
    for (int r = 0; r < in.regionCount; ++r) {
        std::vector<std::uint8_t> inside(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            inside[i] = original[i] == r;
        if (options.fillHoles)
            FillHoles(w, h, inside.data(), free.data());
        regions.push_back(std::move(inside));
    }

    stages::StageResult result;
    int distance = options.splitDistance;
    if (split && distance <= 0) {
        std::vector<int> radii;
        for (const auto& inside : regions) {
            int size = 0;
            for (int i = 0; i < n; ++i)
                size += inside[i];
            // Regions outside the size limits have no say in the automatic distance.
            if (size < in.minCount || size > in.maxCount)
                continue;
            std::vector<std::int32_t> dist(static_cast<std::size_t>(n));
            SquaredDistances(w, h, inside.data(), dist.data());
            radii.push_back(*std::max_element(dist.begin(), dist.end()));
        }
        std::sort(radii.begin(), radii.end());
        // The median of the largest squared distances, the upper one for an even count: 9, 16, 25,
        // 36 picks 25 and gives 5. The result is at least 2, also when no region qualifies.
        distance = radii.empty() ? 2 : std::max(2, static_cast<int>(std::lround(std::sqrt(static_cast<double>(radii[radii.size() / 2])))));
    }
    result.splitDistance = split ? distance : 0;
    declump::SplitParams params;
    // Without a channel there are no levels to compare, so a split by intensity falls back to
    // shape.
    params.byIntensity = options.split == stages::SplitMethod::Intensity && in.channel != nullptr;
    params.darkObjects = in.darkObjects;
    params.minDistance = distance;
    params.minDynamic = params.byIntensity ? stages::kIntensityDynamic : stages::kShapeDynamic;
    params.shapeDynamic = stages::kLevelPassDynamic;
    params.neckRatio = stages::kNeckRatio;
    params.levelCentres = !params.byIntensity && in.channel != nullptr;
    params.levelDynamic = stages::kCentreDynamic;

    // Every piece: its pixels.
    std::vector<std::vector<int>> pieces;
    for (const auto& inside : regions) {
        std::vector<std::int32_t> cut(static_cast<std::size_t>(n), -1);
        int count = 0;
        if (split) {
            count = SplitRegion(w, h, inside.data(), smooth.empty() ? nullptr : smooth.data(), params, cut.data());
        } else {
            // Without a split the whole mask is one piece, even if its parts do not touch; a
            // region with no pixels leaves count at 0.
            for (int i = 0; i < n; ++i)
                if (inside[i]) {
                    cut[i] = 0;
                    count = 1;
                }
        }
        for (int k = 0; k < count; ++k) {
            std::vector<int> pixels;
            for (int i = 0; i < n; ++i)
                if (cut[i] == k)
                    pixels.push_back(i);
            if (!pixels.empty())
                pieces.push_back(pixels);
        }
    }
    // Labels follow each piece's first pixel in row-major order, not the region numbers. Empty
    // pieces were not stored, so front() is valid.
    std::sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });

    for (int i = 0; i < n; ++i)
        in.map[i] = -2;
    for (const auto& pixels : pieces) {
        // This comes before the size and edge tests, so once the limit is reached even a piece
        // those would reject is set to -1 and raises stopped.
        if (result.labelCount >= in.maxLabels) {
            result.stopped = true;
            for (int i : pixels)
                in.map[i] = -1;
            continue;
        }
        bool atEdge = false;
        if (options.excludeEdges)
            for (int i : pixels) {
                const int x = i % w;
                const int y = i / w;
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                    atEdge = true;
                const Neighbours nb = Around(i, w, h);
                for (int k = 0; k < nb.count; ++k)
                    if (original[nb.at[k]] == stages::kOutsideArea)
                        atEdge = true;
            }
        const int size = static_cast<int>(pixels.size());
        // Tested before the edge result, so leftOut counts only edge pieces of an acceptable size.
        if (size < in.minCount || size > in.maxCount)
            continue;
        if (atEdge) {
            ++result.leftOut;
            continue;
        }
        for (int i : pixels)
            in.map[i] = result.labelCount;
        // Pushed together with the label's increment, so entry k of firstPixel and of size belongs
        // to label k.
        result.firstPixel.push_back(pixels.front());
        result.size.push_back(size);
        ++result.labelCount;
    }
    return result;
}

} // namespace ref
