#include "core/recognition/region_split.h"

#include <pthread.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <new>

#include "core/recognition/distance_transform.h"

namespace declump {
namespace {

// The smoothing's lines, one pair per thread, kept for its later patches. Not a thread_local
// vector: the C library registers the destructor of such an object the first time a thread
// touches it, and ends the process when memory for that runs out. A thread's buffers are freed
// through a key of the threads' own data instead; without memory for them, bad_alloc.
struct SmoothLines {
    std::vector<std::int32_t> rows;
    std::vector<std::int32_t> line;
};

SmoothLines& ThreadSmoothLines()
{
    thread_local SmoothLines* t_lines = nullptr; // trivially destructible: nothing to register
    if (t_lines)
        return *t_lines;
    static pthread_key_t key;
    static const bool keyMade =
        pthread_key_create(&key, [](void* lines) { delete static_cast<SmoothLines*>(lines); }) == 0;
    auto* lines = new SmoothLines;
    if (!keyMade || pthread_setspecific(key, lines) != 0) {
        delete lines;
        throw std::bad_alloc();
    }
    t_lines = lines;
    return *lines;
}

constexpr std::uint64_t kIntensityShift = 32;
constexpr std::int64_t kDistanceUnit = 256 * 16; // a pixel of the smoothed distance

int Find(std::vector<std::int32_t>& parent, int i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// A distance in 1/256 pixel from its square, rounded to the nearest.
std::int32_t Root256(std::int32_t square)
{
    return square == 0 ? 0 : static_cast<std::int32_t>(std::lround(256.0 * std::sqrt(static_cast<double>(square))));
}

constexpr std::int32_t kRootTableSize = 1 << 14;

const std::int32_t* RootTable()
{
    static const std::vector<std::int32_t> table = [] {
        std::vector<std::int32_t> t(static_cast<std::size_t>(kRootTableSize));
        for (std::int32_t q = 0; q < kRootTableSize; ++q)
            t[static_cast<std::size_t>(q)] = Root256(q);
        return t;
    }();
    return table.data();
}

} // namespace

bool IsMarker(std::uint64_t peak, std::uint64_t pass, std::uint64_t higher, const SplitParams& params)
{
    if (peak <= pass)
        return false;
    if (!params.byIntensity) {
        const double unit = kDistanceUnit;
        return static_cast<double>(peak - pass) / unit >= params.minDynamic ||
               static_cast<double>(pass) < params.neckRatio * static_cast<double>(higher);
    }
    auto distance = [](std::uint64_t key) { return std::sqrt(static_cast<double>(key & 0xffffffffu)); };
    const std::uint64_t peakLevel = peak >> kIntensityShift;
    const std::uint64_t passLevel = pass >> kIntensityShift;
    if (peakLevel == passLevel)
        return distance(peak) - distance(pass) >= params.shapeDynamic;
    return static_cast<double>(peakLevel - passLevel) / 256.0 >= params.minDynamic;
}

void SmoothedDistances(int w, int h, const std::int32_t* squares, std::int32_t* out, std::vector<std::int32_t>& roots)
{
    const std::size_t n = static_cast<std::size_t>(w) * h;
    roots.resize(n);
    // the distances in 1/256 pixel, rounded; those of the squares of cells' sizes from a table
    // of the same roots
    const std::int32_t* table = RootTable();
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t q = squares[i];
        roots[i] = q < kRootTableSize ? table[q] : Root256(q);
    }
    // 1 2 1 across, then down; beyond the patch counts as 0
    for (int y = 0; y < h; ++y) {
        const std::int32_t* r = roots.data() + static_cast<std::size_t>(y) * w;
        std::int32_t* o = out + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x)
            o[x] = (x > 0 ? r[x - 1] : 0) + 2 * r[x] + (x + 1 < w ? r[x + 1] : 0);
    }
    std::int32_t* above = roots.data(); // the row above before this row's sum, kept here
    for (int x = 0; x < w; ++x)
        above[x] = 0;
    for (int y = 0; y < h; ++y) {
        std::int32_t* o = out + static_cast<std::size_t>(y) * w;
        const std::int32_t* below = y + 1 < h ? out + static_cast<std::size_t>(y + 1) * w : nullptr;
        for (int x = 0; x < w; ++x) {
            const std::int32_t mid = o[x];
            o[x] = above[x] + 2 * mid + (below ? below[x] : 0);
            above[x] = mid;
        }
    }
}

void SmoothPatch(const std::uint8_t* channel, int imageWidth, int imageHeight, int x0, int y0, int w,
                 int h, std::int32_t* out)
{
    const std::size_t iw = static_cast<std::size_t>(imageWidth);
    const std::size_t pw = static_cast<std::size_t>(w);
    // Rows first (the patch's rows widened by two above and below), each read once into a line
    // with the image's edge pixels repeated, then columns.
    SmoothLines& lines = ThreadSmoothLines();
    std::vector<std::int32_t>& rows = lines.rows;
    std::vector<std::int32_t>& line = lines.line;
    rows.resize(pw * static_cast<std::size_t>(h + 4));
    line.resize(pw + 4);
    const int inFirst = std::max(0, -(x0 - 2));                      // the line's first pixel in the image
    const int inEnd = std::min(static_cast<int>(pw) + 4, imageWidth - (x0 - 2)); // .. and its end
    for (int ry = 0; ry < h + 4; ++ry) {
        const int y = std::clamp(y0 + ry - 2, 0, imageHeight - 1);
        const std::uint8_t* src = channel + y * iw;
        for (int k = 0; k < static_cast<int>(pw) + 4; ++k) {
            const int x = k < inFirst ? 0 : k >= inEnd ? imageWidth - 1 : x0 - 2 + k;
            line[static_cast<std::size_t>(k)] = src[x];
        }
        std::int32_t* dst = rows.data() + static_cast<std::size_t>(ry) * pw;
        const std::int32_t* l = line.data();
        for (std::size_t px = 0; px < pw; ++px)
            dst[px] = l[px] + 4 * l[px + 1] + 6 * l[px + 2] + 4 * l[px + 3] + l[px + 4];
    }
    for (int py = 0; py < h; ++py) {
        const std::int32_t* r0 = rows.data() + static_cast<std::size_t>(py) * pw;
        const std::int32_t* r1 = r0 + pw;
        const std::int32_t* r2 = r1 + pw;
        const std::int32_t* r3 = r2 + pw;
        const std::int32_t* r4 = r3 + pw;
        std::int32_t* dst = out + static_cast<std::size_t>(py) * pw;
        for (std::size_t px = 0; px < pw; ++px)
            dst[px] = r0[px] + 4 * r1[px] + 6 * r2[px] + 4 * r3[px] + r4[px];
    }
}

int FillHoles(int w, int h, std::uint8_t* inside, const std::uint8_t* free, Scratch& scratch)
{
    const int n = w * h;
    // 0 unseen, 1 reached from the edge (or a hole that stays), 2 filled
    std::vector<std::int32_t>& seen = scratch.parent;
    seen.assign(static_cast<std::size_t>(n), 0);
    std::vector<std::int32_t>& queue = scratch.queue;
    queue.clear();
    auto flood = [&](int start, int mark, bool& clean) {
        std::size_t head = queue.size();
        queue.push_back(start);
        seen[start] = mark;
        clean = free[start] != 0;
        while (head < queue.size()) {
            const int i = queue[head++];
            const int x = i % w;
            const int y = i / w;
            const int next[4] = {y > 0 ? i - w : -1, x + 1 < w ? i + 1 : -1, y + 1 < h ? i + w : -1,
                                 x > 0 ? i - 1 : -1};
            for (int j : next)
                if (j >= 0 && !inside[j] && !seen[j]) {
                    seen[j] = mark;
                    clean &= free[j] != 0;
                    queue.push_back(j);
                }
        }
    };
    bool clean = false;
    for (int x = 0; x < w; ++x) {
        if (!inside[x] && !seen[x])
            flood(x, 1, clean);
        const int b = (h - 1) * w + x;
        if (!inside[b] && !seen[b])
            flood(b, 1, clean);
    }
    for (int y = 0; y < h; ++y) {
        const int a = y * w;
        const int b = y * w + w - 1;
        if (!inside[a] && !seen[a])
            flood(a, 1, clean);
        if (!inside[b] && !seen[b])
            flood(b, 1, clean);
    }
    int added = 0;
    for (int i = 0; i < n; ++i) {
        if (inside[i] || seen[i])
            continue;
        const std::size_t first = queue.size();
        flood(i, 1, clean);
        if (!clean)
            continue;
        for (std::size_t q = first; q < queue.size(); ++q)
            inside[queue[q]] = 1;
        added += static_cast<int>(queue.size() - first);
    }
    return added;
}

std::int32_t LargestSquaredDistance(int w, int h, const std::uint8_t* inside, Scratch& scratch)
{
    scratch.dist.resize(static_cast<std::size_t>(w) * h);
    return edt::LargestSquaredDistance(w, h, inside, scratch.dist.data(), scratch.edt);
}

void PrepareSplit(int w, int h, const std::uint8_t* inside, const std::int32_t* smooth, const SplitParams& params,
                  Scratch& scratch)
{
    const int n = w * h;
    // The margin holds no region pixel, so every region pixel has its four neighbours on the patch.
    assert([&] {
        for (int x = 0; x < w; ++x)
            if (inside[x] || inside[(h - 1) * w + x])
                return false;
        for (int y = 0; y < h; ++y)
            if (inside[y * w] || inside[y * w + w - 1])
                return false;
        return true;
    }());
    scratch.dist.resize(static_cast<std::size_t>(n));
    std::int32_t* dist = scratch.dist.data();
    edt::SquaredDistances(w, h, inside, dist, scratch.edt);

    // By shape the height is the distance smoothed (SmoothedDistances); by intensity the level.
    std::vector<std::int32_t>& heights = scratch.heights;
    heights.resize(static_cast<std::size_t>(n));
    if (!params.byIntensity)
        SmoothedDistances(w, h, dist, heights.data(), scratch.roots);
    else
        for (int i = 0; i < n; ++i)
            heights[i] = inside[i] ? (params.darkObjects ? 65280 - smooth[i] : smooth[i]) : 0;
}

namespace {

// The key of pixel i as RankPixels makes it, from scratch.heights and scratch.dist.
struct PixelKey {
    const std::int32_t* heights;
    const std::int32_t* dist;
    bool byIntensity;
    PixelKey(const SplitParams& params, const Scratch& scratch)
        : heights(scratch.heights.data()), dist(scratch.dist.data()), byIntensity(params.byIntensity)
    {
    }
    std::uint64_t operator()(int i) const
    {
        return byIntensity ? static_cast<std::uint64_t>(heights[i]) << kIntensityShift | static_cast<std::uint64_t>(dist[i])
                           : static_cast<std::uint64_t>(heights[i]);
    }
};

// Whether region pixel i starts a maximum of its own: in the pixels' order (highest key first,
// equal keys in row-major order), taken without sorting them, no neighbour comes before it: a
// neighbour before it in rows has to be lower, one after it no higher.
bool StartsAMaximum(int w, int i, const std::uint8_t* inside, const PixelKey& key)
{
    const std::uint64_t k = key(i);
    return !(inside[i - w] && key(i - w) >= k) && !(inside[i - 1] && key(i - 1) >= k) &&
           !(inside[i + 1] && key(i + 1) > k) && !(inside[i + w] && key(i + w) > k);
}

} // namespace

int MaximumStarts(int w, int h, const std::uint8_t* inside, const SplitParams& params, const Scratch& scratch)
{
    const int n = w * h;
    const PixelKey key(params, scratch);
    int starts = 0;
    for (int i = 0; i < n && starts < 2; ++i)
        starts += inside[i] && StartsAMaximum(w, i, inside, key);
    return starts;
}

int SplitPatch(int w, int h, const std::uint8_t* inside, const std::int32_t* smooth,
               const SplitParams& params, std::int32_t* pieces, Scratch& scratch)
{
    PrepareSplit(w, h, inside, smooth, params, scratch);
    const int count = CutPrepared(w, h, inside, params, pieces, scratch);
    if (params.byIntensity || !params.levelCentres || smooth == nullptr)
        return count;
    return AddLevelCentres(w, h, inside, smooth, params, count, pieces, scratch);
}

namespace {

// The region's pixels ranked by scratch.heights (scratch.dist holding their squared distances):
// their keys, which order like the heights, in scratch.keys, and the pixels in scratch.order
// from the highest key down, equal keys in row-major order.
void RankPixels(int w, int h, const std::uint8_t* inside, const SplitParams& params, Scratch& scratch)
{
    const int n = w * h;
    const std::int32_t* dist = scratch.dist.data();
    const std::vector<std::int32_t>& heights = scratch.heights;
    // The heights as keys that order like them.
    std::vector<std::uint64_t>& keys = scratch.keys;
    keys.resize(static_cast<std::size_t>(n));
    std::vector<std::int32_t>& order = scratch.order;
    order.clear();
    std::int32_t largest = 0;
    std::int32_t low = std::numeric_limits<std::int32_t>::max();
    std::int32_t high = 0;
    for (int i = 0; i < n; ++i) {
        if (!inside[i])
            continue;
        largest = std::max(largest, dist[i]);
        low = std::min(low, heights[i]);
        high = std::max(high, heights[i]);
        keys[i] = params.byIntensity
                      ? static_cast<std::uint64_t>(heights[i]) << kIntensityShift | static_cast<std::uint64_t>(dist[i])
                      : static_cast<std::uint64_t>(heights[i]);
        order.push_back(i);
    }
    if (order.empty())
        return;
    // Highest key first, equal keys in row-major order: by intensity a counting sort (stable) by
    // the distance first (no square is above a quarter of the patch); then by the height, in one
    // counting sort when its range is narrow, a byte at a time otherwise.
    const std::size_t count = order.size();
    std::vector<std::int32_t>& sorted = scratch.sorted;
    sorted.resize(count);
    std::vector<std::int32_t>& bucket = scratch.bucket;
    // into `sorted` by digit(i) (0 .. range - 1) descending, stable; then back into `order`
    auto countingSort = [&](std::size_t range, const auto& digit) {
        bucket.assign(range + 1, 0);
        for (const int i : order)
            ++bucket[range - digit(i)];
        for (std::size_t b = 1; b <= range; ++b)
            bucket[b] += bucket[b - 1];
        for (const int i : order)
            sorted[static_cast<std::size_t>(bucket[range - 1 - digit(i)]++)] = i;
        order.swap(sorted);
    };
    if (params.byIntensity)
        countingSort(static_cast<std::size_t>(largest) + 1, [&](int i) { return static_cast<std::size_t>(dist[i]); });
    {
        const std::uint32_t range = static_cast<std::uint32_t>(high - low) + 1;
        const std::int32_t* height = heights.data();
        if (range <= 2 * count + 256) {
            countingSort(range, [&](int i) { return static_cast<std::size_t>(height[i] - low); });
        } else {
            for (int shift = 0; shift < 32 && (range - 1) >> shift; shift += 8)
                countingSort(256, [&](int i) { return static_cast<std::size_t>((static_cast<std::uint32_t>(height[i] - low) >> shift) & 0xff); });
        }
    }
}

// The markers (scratch.markers) from the ranked pixels: the highest maximum, and from the
// highest down the maxima that IsMarker takes and that lie at least minDistance from every
// marker kept before.
void ChooseMarkers(int w, int h, const SplitParams& params, Scratch& scratch)
{
    const int n = w * h;
    const std::vector<std::int32_t>& order = scratch.order;
    const std::vector<std::uint64_t>& keys = scratch.keys;
    std::vector<std::int32_t>& markers = scratch.markers;
    // The maxima and their dynamics, by joining the pixels from the highest down.
    std::vector<std::int32_t>& parent = scratch.parent;
    parent.assign(static_cast<std::size_t>(n), -1);
    std::vector<std::int32_t>& rank = scratch.rank;
    rank.resize(static_cast<std::size_t>(n));
    std::vector<std::int32_t>& peaks = scratch.peaks; // per root: its first pixel
    peaks.resize(static_cast<std::size_t>(n));
    std::vector<std::uint64_t>& pass = scratch.pass; // per peak pixel: the key where it joins a higher one
    pass.assign(static_cast<std::size_t>(n), 0);
    std::vector<std::uint64_t>& higher = scratch.higher; // .. and the key of that higher one's peak
    higher.resize(static_cast<std::size_t>(n));
    for (std::size_t r = 0; r < order.size(); ++r)
        rank[order[r]] = static_cast<std::int32_t>(r);
    std::vector<std::int32_t>& maxima = scratch.maxima;
    maxima.clear();
    // Components joined by size (the larger one's root stays), each root knowing its peak.
    std::vector<std::int32_t>& sizes = scratch.sizes;
    sizes.resize(static_cast<std::size_t>(n));
    for (const int q : order) {
        const int next[4] = {q - w, q + 1, q + w, q - 1};
        int roots[4];
        int rootCount = 0;
        for (int j : next) {
            if (parent[j] < 0)
                continue;
            const int root = Find(parent, j);
            bool seen = false;
            for (int k = 0; k < rootCount; ++k)
                seen |= roots[k] == root;
            if (!seen)
                roots[rootCount++] = root;
        }
        if (rootCount == 0) {
            parent[q] = q;
            peaks[q] = q;
            sizes[q] = 1;
            maxima.push_back(q);
            continue;
        }
        int winner = roots[0]; // the component of the highest peak
        int bigger = roots[0];
        for (int k = 1; k < rootCount; ++k) {
            if (rank[peaks[roots[k]]] < rank[peaks[winner]])
                winner = roots[k];
            if (sizes[roots[k]] > sizes[bigger])
                bigger = roots[k];
        }
        const int peak = peaks[winner];
        for (int k = 0; k < rootCount; ++k) {
            if (roots[k] != winner) {
                pass[peaks[roots[k]]] = keys[q];
                higher[peaks[roots[k]]] = keys[peak];
            }
            if (roots[k] != bigger) {
                parent[roots[k]] = bigger;
                sizes[bigger] += sizes[roots[k]];
            }
        }
        peaks[bigger] = peak;
        parent[q] = bigger;
        ++sizes[bigger];
    }

    // The markers: from the highest maximum down, those high enough above their pass and far
    // enough from the markers kept before.
    markers.clear();
    const long long minSquare = static_cast<long long>(params.minDistance) * params.minDistance;
    for (const int m : maxima) {
        if (m != order[0] && !IsMarker(keys[m], pass[m], higher[m], params))
            continue;
        const long long mx = m % w;
        const long long my = m / w;
        bool farEnough = true;
        for (const int k : markers) {
            const long long dx = k % w - mx;
            const long long dy = k / w - my;
            if (dx * dx + dy * dy < minSquare) {
                farEnough = false;
                break;
            }
        }
        if (farEnough)
            markers.push_back(m);
    }
}

// The pieces grown from scratch.markers over the ranked pixels; returns their number.
int FloodFromMarkers(int w, int h, const std::uint8_t* inside, std::int32_t* pieces, Scratch& scratch)
{
    const int n = w * h;
    const std::vector<std::int32_t>& order = scratch.order;
    const std::vector<std::uint64_t>& keys = scratch.keys;
    const std::vector<std::int32_t>& markers = scratch.markers;
    const std::size_t count = order.size();
    std::fill(pieces, pieces + n, -1);
    if (markers.size() == 1) {
        for (int i = 0; i < n; ++i)
            pieces[i] = inside[i] ? 0 : -1;
        return 1;
    }

    // The flood from the markers: the queued pixel of the highest key first, the one queued first
    // among equal keys. A queue for every key (by its place among the keys, 0 the highest), each
    // first in, first out; every pixel is queued once.
    std::vector<std::int32_t>& step = scratch.step; // per pixel: the place of its key
    step.resize(static_cast<std::size_t>(n));
    int steps = 0;
    for (std::size_t r = 0; r < count; ++r) {
        if (r > 0 && keys[order[r]] != keys[order[r - 1]])
            ++steps;
        step[order[r]] = steps;
    }
    ++steps;
    std::vector<std::int32_t>& head = scratch.head;
    std::vector<std::int32_t>& tail = scratch.tail;
    std::vector<std::int32_t>& next = scratch.next;
    head.assign(static_cast<std::size_t>(steps), -1);
    tail.resize(static_cast<std::size_t>(steps));
    next.resize(static_cast<std::size_t>(n));
    int top = steps;
    auto push = [&](int p) {
        const int b = step[p];
        next[p] = -1;
        if (head[b] < 0)
            head[b] = p;
        else
            next[tail[b]] = p;
        tail[b] = p;
        top = std::min(top, b);
    };
    for (std::size_t k = 0; k < markers.size(); ++k) {
        pieces[markers[k]] = static_cast<std::int32_t>(k);
        push(markers[k]);
    }
    for (;;) {
        while (top < steps && head[top] < 0)
            ++top;
        if (top == steps)
            break;
        const int q = head[top];
        head[top] = next[q];
        const int piece = pieces[q];
        for (const int j : {q - w, q + 1, q + w, q - 1})
            if (inside[j] && pieces[j] < 0) {
                pieces[j] = piece;
                push(j);
            }
    }
    return static_cast<int>(markers.size());
    return static_cast<int>(markers.size());
}

// Whether pixel i lies at least half of minDistance inside the region and as far from every
// marker.
bool CentreCandidate(int w, int i, const std::vector<std::int32_t>& markers, const SplitParams& params,
                     const Scratch& scratch)
{
    const long long least = static_cast<long long>(params.minDistance) * params.minDistance;
    if (4LL * scratch.dist[static_cast<std::size_t>(i)] < least)
        return false;
    for (const int m : markers) {
        const long long dx = m % w - i % w;
        const long long dy = m / w - i / w;
        if (4 * (dx * dx + dy * dy) < least)
            return false;
    }
    return true;
}

} // namespace

int CutPrepared(int w, int h, const std::uint8_t* inside, const SplitParams& params, std::int32_t* pieces,
                Scratch& scratch)
{
    const int n = w * h;
    std::fill(pieces, pieces + n, -1);
    // A pixel with no neighbour before it starts a maximum of its own; with one alone there is
    // one marker, the region's highest pixel (the first of the highest in rows).
    const int starts = MaximumStarts(w, h, inside, params, scratch);
    if (starts == 0) {
        scratch.markers.clear();
        return 0;
    }
    if (starts < 2) {
        int top = -1;
        for (int i = 0; i < n; ++i)
            if (inside[i] && (top < 0 || scratch.heights[i] > scratch.heights[top] ||
                              (params.byIntensity && scratch.heights[i] == scratch.heights[top] && scratch.dist[i] > scratch.dist[top])))
                top = i;
        scratch.markers.assign(1, top);
        for (int i = 0; i < n; ++i)
            pieces[i] = inside[i] ? 0 : -1;
        return 1;
    }
    RankPixels(w, h, inside, params, scratch);
    ChooseMarkers(w, h, params, scratch);
    return FloodFromMarkers(w, h, inside, pieces, scratch);
}

bool MayHaveLevelCentres(int w, int h, const std::uint8_t* inside, const SplitParams& params, const Scratch& scratch)
{
    const int n = w * h;
    for (int i = 0; i < n; ++i)
        if (inside[i] && CentreCandidate(w, i, scratch.markers, params, scratch))
            return true;
    return false;
}

int AddLevelCentres(int w, int h, const std::uint8_t* inside, const std::int32_t* smooth, const SplitParams& params,
                    int count, std::int32_t* pieces, Scratch& scratch)
{
    if (!MayHaveLevelCentres(w, h, inside, params, scratch))
        return count;
    std::vector<std::int32_t>& shape = scratch.shapeMarkers;
    shape = scratch.markers;
    // The channel's centres: by its smoothed levels as by intensity, each at least levelDynamic
    // grey levels above its pass (a level pass does not count), two of them at least.
    SplitParams level = params;
    level.byIntensity = true;
    level.minDynamic = params.levelDynamic;
    level.shapeDynamic = std::numeric_limits<double>::infinity();
    const int n = w * h;
    std::vector<std::int32_t>& heights = scratch.heights;
    heights.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        heights[i] = inside[i] ? (params.darkObjects ? 65280 - smooth[i] : smooth[i]) : 0;
    if (MaximumStarts(w, h, inside, level, scratch) < 2)
        return count;
    // The markers ChooseMarkers picks are maxima, pixels that start one of their own: when no
    // such pixel is a candidate, no marker is, and the region stays as the shape cut it.
    {
        const PixelKey key(level, scratch);
        bool candidate = false;
        for (int i = 0; i < n && !candidate; ++i)
            candidate = inside[i] && StartsAMaximum(w, i, inside, key) && CentreCandidate(w, i, shape, params, scratch);
        if (!candidate)
            return count;
    }
    RankPixels(w, h, inside, level, scratch);
    ChooseMarkers(w, h, level, scratch);
    std::vector<std::int32_t>& markers = scratch.markers;
    if (markers.size() < 2)
        return count;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < markers.size(); ++k)
        if (CentreCandidate(w, markers[k], shape, params, scratch))
            markers[kept++] = markers[k];
    if (kept == 0)
        return count;
    markers.resize(kept);
    markers.insert(markers.begin(), shape.begin(), shape.end());
    return FloodFromMarkers(w, h, inside, pieces, scratch);
}

} // namespace declump
