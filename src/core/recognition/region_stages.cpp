#include "core/recognition/region_stages.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "core/recognition/gray_sum.h"
#include "core/recognition/search_area.h"
#include "core/state/parallel.h"

namespace stages {
namespace {

struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

// A piece found by a worker, before the numbering.
struct Found {
    int first = 0;
    int size = 0;
    bool atEdge = false;
};

// Codes the workers write into the map for pieces not yet numbered: -(3 + temp), temp =
// index in the worker's list * kMaxParts + worker.
constexpr int kCodeBase = 3;

int Load(const int* map, std::size_t i)
{
    return std::atomic_ref<const int>(map[i]).load(std::memory_order_relaxed);
}
void Store(int* map, std::size_t i, int value)
{
    std::atomic_ref<int>(map[i]).store(value, std::memory_order_relaxed);
}

void Widen(Box& b, int x0, int x1, int y)
{
    if (b.x1 < b.x0) {
        b = {x0, y, x1, y};
        return;
    }
    b.x0 = std::min(b.x0, x0);
    b.x1 = std::max(b.x1, x1);
    b.y0 = std::min(b.y0, y);
    b.y1 = std::max(b.y1, y);
}

// The regions' boxes, a run of one region's pixels in a row at a time; on several threads a
// band of rows each, the bands' boxes joined after (when the tables stay small).
std::vector<Box> Boxes(const StageInput& in, int threads)
{
    const std::size_t regions = static_cast<std::size_t>(in.regionCount);
    const std::size_t w = static_cast<std::size_t>(in.width);
    auto scan = [&](std::vector<Box>& boxes, int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const int* row = in.map + y * w;
            for (int x = 0; x < in.width;) {
                const int r = row[x];
                int end = x + 1;
                while (end < in.width && row[end] == r)
                    ++end;
                if (r >= 0)
                    Widen(boxes[static_cast<std::size_t>(r)], x, end - 1, y);
                x = end;
            }
        }
    };
    const int parts = std::clamp(std::min(threads, in.height / 64), 1, parallel::kMaxParts);
    if (parts < 2 || regions * static_cast<std::size_t>(parts) > (std::size_t(1) << 22)) {
        std::vector<Box> boxes(regions);
        scan(boxes, 0, in.height);
        return boxes;
    }
    std::vector<std::vector<Box>> part(static_cast<std::size_t>(parts), std::vector<Box>(regions));
    parallel::RunParts(in.height, parts, [&](int p, int y0, int y1) { scan(part[static_cast<std::size_t>(p)], y0, y1); });
    std::vector<Box>& boxes = part[0];
    for (int p = 1; p < parts; ++p)
        for (std::size_t r = 0; r < regions; ++r) {
            const Box& b = part[static_cast<std::size_t>(p)][r];
            if (b.x1 >= b.x0) {
                Widen(boxes[r], b.x0, b.x1, b.y0);
                Widen(boxes[r], b.x0, b.x1, b.y1);
            }
        }
    return std::move(boxes);
}

// A region's patch: its box with a margin of one pixel.
struct Patch {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<std::uint8_t> inside;
    std::vector<std::uint8_t> free;
    std::vector<std::int32_t> smooth;
    std::vector<std::int32_t> pieces;
    std::vector<std::uint8_t> region;
    HoleWork holes;

    void Take(const StageInput& in, const Box& b, int region, bool wantFree)
    {
        x0 = b.x0 - 1;
        y0 = b.y0 - 1;
        w = b.x1 - b.x0 + 3;
        h = b.y1 - b.y0 + 3;
        const std::size_t n = static_cast<std::size_t>(w) * h;
        inside.assign(n, 0);
        if (wantFree)
            free.assign(n, 0);
        const std::size_t iw = static_cast<std::size_t>(in.width);
        for (int py = 1; py + 1 < h; ++py) {
            const std::size_t row = static_cast<std::size_t>(y0 + py) * iw;
            for (int px = 0; px < w; ++px) {
                const int x = x0 + px;
                if (x < 0 || x >= in.width)
                    continue;
                const int v = Load(in.map, row + x);
                inside[static_cast<std::size_t>(py) * w + px] = v == region;
                if (wantFree)
                    free[static_cast<std::size_t>(py) * w + px] = v == kFree;
            }
        }
        TakeMargins(in, wantFree);
    }

    // The same from the regions as the bands form them: `inside` the pixels of region
    // `region`, `free` those of no region inside the search area.
    void TakeFormed(const formed::Regions& in, const formed::Region& b, int region, bool wantFree)
    {
        x0 = b.x0 - 1;
        y0 = b.y0 - 1;
        w = b.x1 - b.x0 + 3;
        h = b.y1 - b.y0 + 3;
        const std::size_t n = static_cast<std::size_t>(w) * h;
        inside.assign(n, 0);
        if (wantFree)
            free.assign(n, 0);
        const std::size_t iw = static_cast<std::size_t>(in.width);
        const int xa = std::max(x0, 0);
        const int xb = std::min(x0 + w, in.width);
        for (int py = 0; py < h; ++py) {
            const int y = y0 + py;
            if (y < 0 || y >= in.height || ((py == 0 || py == h - 1) && !wantFree))
                continue;
            const int* row = in.map + static_cast<std::size_t>(y) * iw;
            const int* table = in.rowRegion[static_cast<std::size_t>(y)];
            const int bound = in.rowBound[static_cast<std::size_t>(y)];
            const std::size_t base = static_cast<std::size_t>(py) * w;
            for (int x = xa; x < xb; ++x) {
                const int v = Load(row, static_cast<std::size_t>(x));
                const std::size_t i = base + static_cast<std::size_t>(x - x0);
                inside[i] = v >= 0 && v < bound && table[v] == region;
                if (wantFree)
                    free[i] = v < 0 && (!in.inside || in.inside->Contains(x, y));
            }
        }
    }

private:
    void TakeMargins(const StageInput& in, bool wantFree)
    {
        const std::size_t iw = static_cast<std::size_t>(in.width);
        // the margin rows above and below, where they lie in the image
        for (int py : {0, h - 1}) {
            const int y = y0 + py;
            if (y < 0 || y >= in.height || !wantFree)
                continue;
            for (int px = 0; px < w; ++px) {
                const int x = x0 + px;
                if (x >= 0 && x < in.width)
                    free[static_cast<std::size_t>(py) * w + px] = Load(in.map, static_cast<std::size_t>(y) * iw + x) == kFree;
            }
        }
    }
};

// Asks for the cache lines of rows y0 .. y1, columns x0 .. x1 (clipped to the image) of a plane
// of `width` values of T, so that a region's patch read a little later does not wait for them.
template <class T> void PrefetchBox(const T* plane, int width, int height, int x0, int y0, int x1, int y1)
{
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width - 1);
    y0 = std::max(y0, 0);
    y1 = std::min(y1, height - 1);
    if (x1 < x0)
        return;
    constexpr std::size_t kLine = 64;
    for (int y = y0; y <= y1; ++y) {
        const char* first = reinterpret_cast<const char*>(plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x0);
        const char* last = reinterpret_cast<const char*>(plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x1);
        for (const char* p = first; p <= last; p += kLine)
            __builtin_prefetch(p);
        __builtin_prefetch(last);
    }
}

// Each worker's working memory, kept from one pass over the regions to the next.
struct WorkerMemory {
    std::vector<declump::Scratch> scratch;
    std::vector<Patch> patches;
    explicit WorkerMemory(int workers)
        : scratch(static_cast<std::size_t>(workers)), patches(static_cast<std::size_t>(workers))
    {
    }
};

// Regions are handed out in blocks, so that a thread takes many small ones at a time.
int BlockFor(int regionCount, int workers)
{
    return workers == 1 ? 1 : std::max(1, std::min(64, regionCount / (workers * 16)));
}

// Runs work(worker, r, scratch, patch) for r in 0 .. regionCount - 1, handed out `block` at a
// time; false when the pump cancelled.
template <class Work>
bool ForRegions(int regionCount, int workers, int block, WorkerMemory& memory, std::chrono::steady_clock::duration interval,
                const std::function<bool(double)>& pump, double from, double to, const Work& work)
{
    std::atomic<bool> cancel{false};
    std::atomic<int> done{0};
    auto last = std::chrono::steady_clock::now() - interval;
    bool pumpedFirst = false;
    const int blocks = (regionCount + block - 1) / block;
    std::vector<declump::Scratch>& scratch = memory.scratch;
    std::vector<Patch>& patches = memory.patches;
    // The first pump on the caller before the work is handed out, so that every pass is pumped
    // (and may be cancelled) at its start.
    if (pump && regionCount > 0) {
        pumpedFirst = true;
        if (pump(from))
            return false;
        last = std::chrono::steady_clock::now();
    }
    parallel::RunShared(blocks, workers, [&](int worker, int b) {
        for (int r = b * block; r < std::min(regionCount, (b + 1) * block); ++r) {
            if (cancel.load(std::memory_order_relaxed))
                return;
            if (worker == 0 && pump) {
                const auto now = std::chrono::steady_clock::now();
                if (!pumpedFirst || interval <= std::chrono::steady_clock::duration::zero() || now - last >= interval) {
                    pumpedFirst = true;
                    const double share = regionCount > 0 ? static_cast<double>(done.load(std::memory_order_relaxed)) / regionCount : 1.0;
                    if (pump(from + (to - from) * share)) {
                        cancel.store(true, std::memory_order_relaxed);
                        return;
                    }
                    last = std::chrono::steady_clock::now();
                }
            }
            work(worker, r, scratch[static_cast<std::size_t>(worker)], patches[static_cast<std::size_t>(worker)]);
            done.fetch_add(1, std::memory_order_relaxed);
        }
    });
    return !cancel.load();
}

// Runs work(worker, region, scratch, patch) over all regions; false when the pump cancelled.
template <class Work>
bool ForRegions(int regionCount, int threads, std::chrono::steady_clock::duration interval,
                const std::function<bool(double)>& pump, double from, double to, const Work& work)
{
    const int workers = std::clamp(threads, 1, parallel::kMaxParts);
    WorkerMemory memory(workers);
    return ForRegions(regionCount, workers, BlockFor(regionCount, workers), memory, interval, pump, from, to, work);
}

// The bytes a run may keep of the regions whose cut waits for the estimated distance.
std::atomic<std::size_t> g_keptBytes{std::size_t(256) << 20};

} // namespace

void SetKeptBytesOfWaitingCuts(std::size_t bytes)
{
    g_keptBytes.store(bytes, std::memory_order_relaxed);
}

std::size_t KeptBytesOfWaitingCuts()
{
    return g_keptBytes.load(std::memory_order_relaxed);
}

int EstimateSplitDistance(std::vector<int> squaredRadii)
{
    if (squaredRadii.empty())
        return 2;
    const std::size_t mid = squaredRadii.size() / 2;
    std::nth_element(squaredRadii.begin(), squaredRadii.begin() + static_cast<std::ptrdiff_t>(mid), squaredRadii.end());
    const double radius = std::sqrt(static_cast<double>(squaredRadii[mid]));
    return std::max(2, static_cast<int>(std::lround(radius)));
}

StageResult RunRegionStages(const StageInput& in, const RegionStageOptions& options, int threads,
                            std::chrono::steady_clock::duration pumpInterval,
                            const std::function<bool(double)>& pump)
{
    StageResult result;
    const int workers = std::clamp(threads, 1, parallel::kMaxParts);
    const std::vector<Box> boxes = Boxes(in, workers);
    const bool split = options.split != SplitMethod::None;

    // The least centre distance, when not set: a look at every region first.
    int distance = options.splitDistance;
    if (split && distance <= 0) {
        std::vector<int> radii(static_cast<std::size_t>(in.regionCount), -1);
        std::vector<int> sizes(static_cast<std::size_t>(in.regionCount), 0);
        const bool ok = ForRegions(in.regionCount, workers, pumpInterval, pump, 0.0, 0.3,
                                   [&](int, int r, declump::Scratch& scratch, Patch& patch) {
            patch.Take(in, boxes[static_cast<std::size_t>(r)], r, options.fillHoles);
            if (options.fillHoles)
                declump::FillHoles(patch.w, patch.h, patch.inside.data(), patch.free.data(), scratch);
            int size = 0;
            for (const std::uint8_t v : patch.inside)
                size += v;
            sizes[static_cast<std::size_t>(r)] = size;
            radii[static_cast<std::size_t>(r)] = declump::LargestSquaredDistance(patch.w, patch.h, patch.inside.data(), scratch);
        });
        if (!ok) {
            result.cancelled = true;
            return result;
        }
        std::vector<int> kept;
        for (std::size_t r = 0; r < radii.size(); ++r)
            if (sizes[r] >= in.minCount && sizes[r] <= in.maxCount)
                kept.push_back(radii[r]);
        distance = EstimateSplitDistance(std::move(kept));
    }
    result.splitDistance = split ? distance : 0;

    declump::SplitParams params;
    params.byIntensity = options.split == SplitMethod::Intensity && in.channel != nullptr;
    params.darkObjects = in.darkObjects;
    params.minDistance = distance;
    params.minDynamic = params.byIntensity ? kIntensityDynamic : kShapeDynamic;
    params.shapeDynamic = kLevelPassDynamic;
    params.neckRatio = kNeckRatio;
    params.levelCentres = !params.byIntensity && in.channel != nullptr;
    params.levelDynamic = kCentreDynamic;

    std::vector<std::vector<Found>> found(static_cast<std::size_t>(workers));
    const std::size_t iw = static_cast<std::size_t>(in.width);
    const bool ok = ForRegions(in.regionCount, workers, pumpInterval, pump, split && options.splitDistance <= 0 ? 0.3 : 0.0, 1.0,
                               [&](int worker, int r, declump::Scratch& scratch, Patch& patch) {
        const Box& box = boxes[static_cast<std::size_t>(r)];
        if (box.x1 < box.x0)
            return;
        patch.Take(in, box, r, options.fillHoles);
        if (options.fillHoles)
            declump::FillHoles(patch.w, patch.h, patch.inside.data(), patch.free.data(), scratch);
        const std::size_t n = static_cast<std::size_t>(patch.w) * patch.h;
        patch.pieces.resize(n);
        int count = 1;
        if (split) {
            if (params.byIntensity) {
                patch.smooth.resize(n);
                declump::SmoothPatch(in.channel, in.width, in.height, patch.x0, patch.y0, patch.w, patch.h, patch.smooth.data());
            }
            count = declump::SplitPatch(patch.w, patch.h, patch.inside.data(), params.byIntensity ? patch.smooth.data() : nullptr,
                                        params, patch.pieces.data(), scratch);
            // the channel smoothed only for a region that may hold a centre by its levels
            if (params.levelCentres && declump::MayHaveLevelCentres(patch.w, patch.h, patch.inside.data(), params, scratch)) {
                patch.smooth.resize(n);
                declump::SmoothPatch(in.channel, in.width, in.height, patch.x0, patch.y0, patch.w, patch.h, patch.smooth.data());
                count = declump::AddLevelCentres(patch.w, patch.h, patch.inside.data(), patch.smooth.data(), params, count,
                                                 patch.pieces.data(), scratch);
            }
        } else {
            for (std::size_t i = 0; i < n; ++i)
                patch.pieces[i] = patch.inside[i] ? 0 : -1;
        }
        std::vector<Found>& list = found[static_cast<std::size_t>(worker)];
        const std::size_t base = list.size();
        list.resize(base + static_cast<std::size_t>(count), Found{-1, 0, false});
        for (int py = 1; py + 1 < patch.h; ++py) {
            const int y = patch.y0 + py;
            for (int px = 1; px + 1 < patch.w; ++px) {
                const int piece = patch.pieces[static_cast<std::size_t>(py) * patch.w + px];
                if (piece < 0)
                    continue;
                const int x = patch.x0 + px;
                const std::size_t at = static_cast<std::size_t>(y) * iw + x;
                Found& f = list[base + static_cast<std::size_t>(piece)];
                if (f.first < 0)
                    f.first = static_cast<int>(at);
                ++f.size;
                if (options.excludeEdges && !f.atEdge) {
                    f.atEdge = x == 0 || y == 0 || x == in.width - 1 || y == in.height - 1 ||
                               Load(in.map, at - iw) == kOutsideArea || Load(in.map, at + iw) == kOutsideArea ||
                               Load(in.map, at - 1) == kOutsideArea || Load(in.map, at + 1) == kOutsideArea;
                }
                const long long temp = static_cast<long long>(base + static_cast<std::size_t>(piece)) * parallel::kMaxParts + worker;
                Store(in.map, at, static_cast<int>(-(kCodeBase + temp)));
            }
        }
    });
    if (!ok) {
        result.cancelled = true;
        return result;
    }

    // The numbering: pieces in the order of their first pixels.
    struct Ref {
        int first;
        long long temp;
    };
    std::vector<Ref> refs;
    long long temps = 0;
    for (int wk = 0; wk < workers; ++wk) {
        const std::vector<Found>& list = found[static_cast<std::size_t>(wk)];
        for (std::size_t i = 0; i < list.size(); ++i) {
            const long long temp = static_cast<long long>(i) * parallel::kMaxParts + wk;
            temps = std::max(temps, temp + 1);
            if (list[i].first >= 0)
                refs.push_back({list[i].first, temp});
        }
    }
    std::sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) { return a.first < b.first; });
    std::vector<int> table(static_cast<std::size_t>(temps), -2);
    for (const Ref& ref : refs) {
        const Found& f = found[static_cast<std::size_t>(ref.temp % parallel::kMaxParts)][static_cast<std::size_t>(ref.temp / parallel::kMaxParts)];
        int& value = table[static_cast<std::size_t>(ref.temp)];
        if (result.labelCount >= in.maxLabels) {
            result.stopped = true;
            value = -1;
        } else if (f.size < in.minCount || f.size > in.maxCount) {
            // dropped by the limits
        } else if (f.atEdge) {
            ++result.leftOut;
        } else {
            value = result.labelCount++;
            result.firstPixel.push_back(f.first);
            result.size.push_back(f.size);
        }
    }
    const std::size_t total = iw * static_cast<std::size_t>(in.height);
    parallel::ForChunks(total, std::size_t(1) << 18, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
            const int v = in.map[i];
            in.map[i] = v <= -kCodeBase ? table[static_cast<std::size_t>(-(v + kCodeBase))] : -2;
        }
    });
    (void)threads;
    return result;
}


int FillHolesByRuns(int w, int h, std::uint8_t* inside, const std::uint8_t* free, HoleWork& work)
{
    if (w <= 0 || h <= 0)
        return 0;
    const std::size_t rows = static_cast<std::size_t>(h);
    work.span.resize(2 * rows);
    work.rowGap.resize(rows + 1);
    work.gap.clear();
    int* spanL = work.span.data();
    int* spanR = spanL + rows;
    std::vector<int>& gap = work.gap;
    std::vector<int>& rowGap = work.rowGap;
    int gaps = 0;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = inside + static_cast<std::size_t>(y) * w;
        rowGap[static_cast<std::size_t>(y)] = gaps;
        int l = 0;
        while (l < w && !row[l])
            ++l;
        int r = w - 1;
        while (r >= l && !row[r])
            --r;
        spanL[y] = l;
        spanR[y] = r; // r < l: no inside pixel
        for (int x = l; x <= r;) {
            if (row[x]) {
                ++x;
                continue;
            }
            const int a = x;
            while (!row[x])
                ++x;
            gap.insert(gap.end(), {a, x - 1, y});
            ++gaps;
        }
    }
    rowGap[rows] = gaps;
    if (gaps == 0)
        return 0;
    std::vector<int>& parent = work.parent;
    parent.resize(static_cast<std::size_t>(gaps));
    for (int g = 0; g < gaps; ++g)
        parent[static_cast<std::size_t>(g)] = g;
    std::vector<std::uint8_t>& outside = work.outside;
    outside.assign(static_cast<std::size_t>(gaps), 0);
    const auto find = [&](int g) {
        while (parent[static_cast<std::size_t>(g)] != g) {
            parent[static_cast<std::size_t>(g)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(g)])];
            g = parent[static_cast<std::size_t>(g)];
        }
        return g;
    };
    for (int g = 0; g < gaps; ++g) {
        const int a = gap[3 * static_cast<std::size_t>(g)];
        const int b = gap[3 * static_cast<std::size_t>(g) + 1];
        const int y = gap[3 * static_cast<std::size_t>(g) + 2];
        for (const int n : {y - 1, y + 1}) {
            // beyond the grid, a row of no inside pixel, or past that row's span: the outside
            if (n < 0 || n >= h || spanR[n] < spanL[n]) {
                outside[static_cast<std::size_t>(g)] = 1;
                continue;
            }
            if (a < spanL[n] || b > spanR[n])
                outside[static_cast<std::size_t>(g)] = 1;
            if (n < y)
                continue;
            // the gaps of the next row that share a column with this one
            for (int k = rowGap[static_cast<std::size_t>(n)]; k < rowGap[static_cast<std::size_t>(n) + 1]; ++k) {
                const int ka = gap[3 * static_cast<std::size_t>(k)];
                const int kb = gap[3 * static_cast<std::size_t>(k) + 1];
                if (ka > b)
                    break;
                if (kb >= a) {
                    const int ra = find(g);
                    const int rb = find(k);
                    if (ra != rb)
                        parent[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
                }
            }
        }
    }
    // A set is a hole when none of its gaps touches the outside; it is filled when all its
    // pixels are free.
    std::vector<std::uint8_t>& blocked = work.blocked;
    blocked.assign(static_cast<std::size_t>(gaps), 0);
    for (int g = 0; g < gaps; ++g) {
        const int root = find(g);
        std::uint8_t& b = blocked[static_cast<std::size_t>(root)];
        if (outside[static_cast<std::size_t>(g)]) {
            b = 1;
            continue;
        }
        const int ga = gap[3 * static_cast<std::size_t>(g)];
        const int gb = gap[3 * static_cast<std::size_t>(g) + 1];
        const std::uint8_t* f = free + static_cast<std::size_t>(gap[3 * static_cast<std::size_t>(g) + 2]) * w;
        for (int x = ga; x <= gb && !b; ++x)
            b = !f[x];
    }
    int added = 0;
    for (int g = 0; g < gaps; ++g) {
        if (blocked[static_cast<std::size_t>(find(g))])
            continue;
        const int ga = gap[3 * static_cast<std::size_t>(g)];
        const int gb = gap[3 * static_cast<std::size_t>(g) + 1];
        std::uint8_t* row = inside + static_cast<std::size_t>(gap[3 * static_cast<std::size_t>(g) + 2]) * w;
        std::fill(row + ga, row + gb + 1, std::uint8_t(1));
        added += gb - ga + 1;
    }
    return added;
}

StageResult RunFormedStages(const formed::Regions& in, const RegionStageOptions& options, const std::uint8_t* channel,
                            bool darkObjects, int minCount, int maxCount, int threads,
                            std::chrono::steady_clock::duration pumpInterval,
                            const std::function<bool(double)>& pump, formed::Pieces& out)
{
    StageResult result;
    const int workers = std::clamp(threads, 1, parallel::kMaxParts);
    const int regionCount = static_cast<int>(in.regions.size());
    const bool split = options.split != SplitMethod::None;
    const bool estimate = split && options.splitDistance <= 0;
    const std::size_t iw = static_cast<std::size_t>(in.width);

    declump::SplitParams params;
    params.byIntensity = options.split == SplitMethod::Intensity && channel != nullptr;
    params.darkObjects = darkObjects;
    params.minDistance = options.splitDistance;
    params.minDynamic = params.byIntensity ? kIntensityDynamic : kShapeDynamic;
    params.shapeDynamic = kLevelPassDynamic;
    params.neckRatio = kNeckRatio;
    params.levelCentres = !params.byIntensity && channel != nullptr;
    params.levelDynamic = kCentreDynamic;

    // A piece found: its number and what the engine needs of it, and whether it is at the edge.
    struct Made {
        int number;
        formed::Piece piece;
        bool atEdge;
    };
    std::vector<std::vector<Made>> made(static_cast<std::size_t>(workers));
    std::atomic<int> numbers{0};
    out.regionPiece.assign(static_cast<std::size_t>(regionCount), -1);
    // Whether pixel (x, y) of a piece lies on the image's edge or beside a pixel outside the area.
    const auto atEdge = [&](int x, int y) {
        return x == 0 || y == 0 || x == in.width - 1 || y == in.height - 1 ||
               (in.inside && (!in.inside->Contains(x, y - 1) || !in.inside->Contains(x, y + 1) ||
                              !in.inside->Contains(x - 1, y) || !in.inside->Contains(x + 1, y)));
    };
    // Whether region r's own pixels touch the edge: its box on the image's edge, or with a
    // search area a pixel beside one outside it. Filled holes never do (their pixels lie inside
    // the area, off the image's edge, with only the region's and the hole's beside).
    const auto regionAtEdge = [&](int r) {
        const formed::Region& region = in.regions[static_cast<std::size_t>(r)];
        if (!options.excludeEdges)
            return false;
        if (region.x0 == 0 || region.y0 == 0 || region.x1 == in.width - 1 || region.y1 == in.height - 1)
            return true;
        for (int y = region.y0; y <= region.y1 && in.inside; ++y) {
            const int* row = in.map + static_cast<std::size_t>(y) * iw;
            for (int x = region.x0; x <= region.x1; ++x)
                if (in.RegionOf(y, Load(row, static_cast<std::size_t>(x))) == r && atEdge(x, y))
                    return true;
        }
        return false;
    };
    // Region r as its own piece, `added` pixels filled in.
    const auto whole = [&](int worker, int r, int added) {
        const formed::Region& region = in.regions[static_cast<std::size_t>(r)];
        const int number = numbers.fetch_add(1, std::memory_order_relaxed);
        out.regionPiece[static_cast<std::size_t>(r)] = number;
        made[static_cast<std::size_t>(worker)].push_back(
            {number, formed::Piece{region.first, region.size + added, false, r}, regionAtEdge(r)});
        return number;
    };
    const auto holesOf = [&](int r) {
        return options.fillHoles && in.regions[static_cast<std::size_t>(r)].MayHaveHoles();
    };
    // The patch of region r, its holes filled (their count returned); when cutting, its own
    // pixels before the holes kept in patch.region.
    const auto take = [&](int r, Patch& patch) {
        const bool holes = holesOf(r);
        patch.TakeFormed(in, in.regions[static_cast<std::size_t>(r)], r, holes);
        if (holes && split)
            patch.region = patch.inside; // the region's own pixels, before its holes
        return holes ? FillHolesByRuns(patch.w, patch.h, patch.inside.data(), patch.free.data(), patch.holes) : 0;
    };
    // The cut's first step on the patch: the smoothed channel, the distances and heights.
    const auto prepare = [&](Patch& patch, declump::Scratch& scratch) {
        const std::size_t n = static_cast<std::size_t>(patch.w) * patch.h;
        if (params.byIntensity) {
            patch.smooth.resize(n);
            declump::SmoothPatch(channel, in.width, in.height, patch.x0, patch.y0, patch.w, patch.h, patch.smooth.data());
        }
        declump::PrepareSplit(patch.w, patch.h, patch.inside.data(), patch.smooth.data(), params, scratch);
    };
    // The cut from the prepared patch into patch.pieces, with the centres by the levels (the
    // channel smoothed only for a region that may hold one); the number of pieces.
    const auto cut = [&](Patch& patch, declump::Scratch& scratch) {
        const std::size_t n = static_cast<std::size_t>(patch.w) * patch.h;
        patch.pieces.resize(n);
        int count = declump::CutPrepared(patch.w, patch.h, patch.inside.data(), params, patch.pieces.data(), scratch);
        if (params.levelCentres && declump::MayHaveLevelCentres(patch.w, patch.h, patch.inside.data(), params, scratch)) {
            patch.smooth.resize(n);
            declump::SmoothPatch(channel, in.width, in.height, patch.x0, patch.y0, patch.w, patch.h, patch.smooth.data());
            count = declump::AddLevelCentres(patch.w, patch.h, patch.inside.data(), patch.smooth.data(), params, count,
                                             patch.pieces.data(), scratch);
        }
        return count;
    };
    // The pieces of region r from the cut in patch.pieces (count of them), written and listed.
    const auto finish = [&](int worker, int r, Patch& patch, int added, int count) {
        const formed::Region& region = in.regions[static_cast<std::size_t>(r)];
        std::vector<Made>& list = made[static_cast<std::size_t>(worker)];
        const int firstX = region.first % in.width;
        const int firstY = region.first / in.width;
        const int home = patch.pieces[static_cast<std::size_t>(firstY - patch.y0) * patch.w + (firstX - patch.x0)];
        if (count <= 0)
            return;
        if (count == 1 && added == 0 && home == 0) {
            whole(worker, r, 0);
            return;
        }
        const int base = numbers.fetch_add(count, std::memory_order_relaxed);
        const std::size_t at0 = list.size();
        list.resize(at0 + static_cast<std::size_t>(count), Made{0, formed::Piece{-1, 0, false, -1}, false});
        for (int k = 0; k < count; ++k)
            list[at0 + static_cast<std::size_t>(k)].number = base + k;
        out.regionPiece[static_cast<std::size_t>(r)] = home >= 0 ? base + home : -1;
        int dropped = -1;
        const std::uint8_t* own = added > 0 ? patch.region.data() : patch.inside.data();
        for (int py = 1; py + 1 < patch.h; ++py) {
            const int y = patch.y0 + py;
            int* row = in.map + static_cast<std::size_t>(y) * iw;
            const std::size_t at = static_cast<std::size_t>(py) * patch.w;
            for (int px = 1; px + 1 < patch.w; ++px) {
                const int piece = patch.pieces[at + px];
                const int x = patch.x0 + px;
                if (piece < 0) {
                    // A pixel of the region that no piece holds leaves the results: it takes a
                    // piece of no pixels, which no one keeps (and which no other region's
                    // patch takes for a free pixel).
                    if (own[at + px]) {
                        if (dropped < 0) {
                            dropped = numbers.fetch_add(1, std::memory_order_relaxed);
                            list.push_back({dropped, formed::Piece{0, 0, false, -1}, false});
                        }
                        Store(row, static_cast<std::size_t>(x), in.Code(y, dropped));
                    }
                    continue;
                }
                Made& m = list[at0 + static_cast<std::size_t>(piece)];
                if (m.piece.first < 0)
                    m.piece.first = y * in.width + x;
                ++m.piece.size;
                const std::size_t i = static_cast<std::size_t>(y) * iw + static_cast<std::size_t>(x);
                int whole = AutoGrayWholeQuick(in.red[i], in.green[i], in.blue[i]);
                if (whole == kGrayNeedsExact)
                    whole = AutoGrayWhole(in.red[i], in.green[i], in.blue[i]);
                m.piece.gray += whole & 0xFF;
                m.piece.grayBits |= whole;
                if (options.excludeEdges && !m.atEdge)
                    m.atEdge = atEdge(x, y);
                if (piece != home || !own[at + px])
                    Store(row, static_cast<std::size_t>(x), in.Code(y, base + piece));
            }
        }
    };
    // The region whole when its heights have fewer than two maxima, whatever the distance.
    const auto finishOneStart = [&](int worker, int r, Patch& patch, int added, int starts) {
        if (starts == 0)
            return;
        if (added == 0) {
            whole(worker, r, 0);
            return;
        }
        const std::size_t n = static_cast<std::size_t>(patch.w) * patch.h;
        patch.pieces.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            patch.pieces[i] = patch.inside[i] ? 0 : -1;
        finish(worker, r, patch, added, 1);
    };

    // The regions whose cut waits for the distance estimated from all of them: the patch, its
    // distances and heights kept (while the bytes allowed last), or only the region's number.
    // A record a region (made before the work is shared out, so that no thread need allocate
    // one), and each worker's kept bytes.
    struct Waiting {
        bool waits = false;
        bool kept = false;
        int worker = 0; // whose bytes keep it
        int added = 0;
        int x0 = 0, y0 = 0, w = 0, h = 0;
        std::size_t bytes = 0; // where its inside (and own) pixels start in the worker's bytes
        std::size_t ints = 0;  // .. and its distances and heights in its ints
    };
    struct Kept {
        std::vector<std::uint8_t> bytes;
        std::vector<std::int32_t> ints;
    };
    std::vector<Waiting> waiting(estimate ? static_cast<std::size_t>(regionCount) : 0);
    std::vector<Kept> stores(static_cast<std::size_t>(estimate ? workers : 0));
    // at most the bytes of a label map of the image, so that the cut never takes more memory
    // besides the run's than that
    const std::size_t mapBytes = static_cast<std::size_t>(in.width) * static_cast<std::size_t>(in.height) * sizeof(int);
    const std::size_t keepShare = std::min(KeptBytesOfWaitingCuts(), mapBytes) / static_cast<std::size_t>(workers);
    std::vector<int> radii(estimate ? static_cast<std::size_t>(regionCount) : 0, -1);
    std::vector<int> sizes(estimate ? static_cast<std::size_t>(regionCount) : 0, 0);

    // Every region: holes filled, cut when the distance is set (or when it cannot be cut at
    // all), else made ready to cut once the distance is known.
    WorkerMemory memory(workers);
    bool ok = ForRegions(regionCount, workers, BlockFor(regionCount, workers), memory, pumpInterval, pump, 0.0,
                         estimate ? 0.5 : 1.0, [&](int worker, int r, declump::Scratch& scratch, Patch& patch) {
        const formed::Region& region = in.regions[static_cast<std::size_t>(r)];
        if (r + 1 < regionCount) {
            const formed::Region& next = in.regions[static_cast<std::size_t>(r) + 1];
            if (split || holesOf(r + 1))
                PrefetchBox(in.map, in.width, in.height, next.x0 - 1, next.y0 - 1, next.x1 + 1, next.y1 + 1);
        }
        if (estimate) {
            sizes[static_cast<std::size_t>(r)] = region.size;
            radii[static_cast<std::size_t>(r)] = 0;
        }
        if (region.x1 < region.x0)
            return;
        const bool holes = holesOf(r);
        if (!split && !holes) {
            whole(worker, r, 0);
            return;
        }
        const int added = take(r, patch);
        if (!split) {
            const int number = whole(worker, r, added);
            if (added == 0)
                return;
            // the holes' pixels written as the piece's, their grey whole parts summed
            std::int64_t gray = 0;
            int exact = 0;
            for (int py = 1; py + 1 < patch.h; ++py) {
                const int y = patch.y0 + py;
                int* row = in.map + static_cast<std::size_t>(y) * iw;
                const std::uint8_t* insideRow = patch.inside.data() + static_cast<std::size_t>(py) * patch.w;
                for (int px = 1; px + 1 < patch.w; ++px) {
                    const std::size_t x = static_cast<std::size_t>(patch.x0 + px);
                    if (insideRow[px] && in.RegionOf(y, Load(row, x)) != r) {
                        Store(row, x, in.Code(y, number));
                        const std::size_t i = static_cast<std::size_t>(y) * iw + x;
                        int w = AutoGrayWholeQuick(in.red[i], in.green[i], in.blue[i]);
                        if (w == kGrayNeedsExact)
                            w = AutoGrayWhole(in.red[i], in.green[i], in.blue[i]);
                        gray += w & 0xFF;
                        exact |= w;
                    }
                }
            }
            std::vector<Made>& list = made[static_cast<std::size_t>(worker)];
            list.back().piece.gray = gray;
            list.back().piece.grayBits = exact;
            return;
        }
        prepare(patch, scratch);
        const std::size_t n = static_cast<std::size_t>(patch.w) * patch.h;
        if (!estimate) {
            finish(worker, r, patch, added, cut(patch, scratch));
            return;
        }
        // The estimate's look at the region: its size with the holes, its largest distance.
        sizes[static_cast<std::size_t>(r)] = region.size + added;
        std::int32_t largest = 0;
        for (std::size_t i = 0; i < n; ++i)
            largest = std::max(largest, patch.inside[i] ? scratch.dist[i] : 0);
        radii[static_cast<std::size_t>(r)] = largest;
        // (a region of one maximum may still hold a centre by its levels, which the distance decides)
        const int starts = declump::MaximumStarts(patch.w, patch.h, patch.inside.data(), params, scratch);
        if (starts == 0 || (starts < 2 && !params.levelCentres)) {
            finishOneStart(worker, r, patch, added, starts);
            return;
        }
        Kept& keep = stores[static_cast<std::size_t>(worker)];
        Waiting& w = waiting[static_cast<std::size_t>(r)];
        w = {true, false, worker, added, patch.x0, patch.y0, patch.w, patch.h, keep.bytes.size(), keep.ints.size()};
        const std::size_t byteCount = n * (added > 0 ? 2 : 1);
        if (keep.bytes.size() + keep.ints.size() * sizeof(std::int32_t) + byteCount + 2 * n * sizeof(std::int32_t) > keepShare)
            return;
        try {
            keep.bytes.insert(keep.bytes.end(), patch.inside.begin(), patch.inside.end());
            if (added > 0)
                keep.bytes.insert(keep.bytes.end(), patch.region.begin(), patch.region.end());
            keep.ints.insert(keep.ints.end(), scratch.dist.begin(), scratch.dist.begin() + static_cast<std::ptrdiff_t>(n));
            keep.ints.insert(keep.ints.end(), scratch.heights.begin(), scratch.heights.begin() + static_cast<std::ptrdiff_t>(n));
            w.kept = true;
        } catch (const std::bad_alloc&) {
            // no memory to keep it: it is worked out again
            keep.bytes.resize(w.bytes);
            keep.ints.resize(w.ints);
        }
    });
    if (!ok) {
        result.cancelled = true;
        return result;
    }
    int distance = options.splitDistance;
    if (estimate) {
        std::vector<int> kept;
        for (std::size_t r = 0; r < radii.size(); ++r)
            if (sizes[r] >= minCount && sizes[r] <= maxCount)
                kept.push_back(radii[r]);
        distance = EstimateSplitDistance(std::move(kept));
        params.minDistance = distance;

        // The waiting cuts, the largest patches first so that no thread is left with a large
        // one at the end.
        struct Ref {
            std::size_t area;
            int region;
        };
        std::vector<Ref> refs;
        for (int r = 0; r < regionCount; ++r) {
            const Waiting& w = waiting[static_cast<std::size_t>(r)];
            if (w.waits)
                refs.push_back({static_cast<std::size_t>(w.w) * static_cast<std::size_t>(w.h), r});
        }
        std::sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) {
            return a.area != b.area ? a.area > b.area : a.region < b.region;
        });
        ok = ForRegions(static_cast<int>(refs.size()), workers, 1, memory, pumpInterval, pump, 0.5, 1.0,
                        [&](int worker, int k, declump::Scratch& scratch, Patch& patch) {
            const int r = refs[static_cast<std::size_t>(k)].region;
            const Waiting& w = waiting[static_cast<std::size_t>(r)];
            const Kept& keep = stores[static_cast<std::size_t>(w.worker)];
            if (k + 1 < static_cast<int>(refs.size())) {
                // the next one's rows of the map and the planes, which its pieces are written to
                // and measured from
                const Waiting& next = waiting[static_cast<std::size_t>(refs[static_cast<std::size_t>(k) + 1].region)];
                const int x1 = next.x0 + next.w - 1;
                const int y1 = next.y0 + next.h - 1;
                PrefetchBox(in.map, in.width, in.height, next.x0, next.y0, x1, y1);
                for (const std::uint8_t* plane : {in.red, in.green, in.blue})
                    PrefetchBox(plane, in.width, in.height, next.x0, next.y0, x1, y1);
            }
            const std::size_t n = static_cast<std::size_t>(w.w) * static_cast<std::size_t>(w.h);
            int added = w.added;
            if (w.kept) {
                patch.x0 = w.x0;
                patch.y0 = w.y0;
                patch.w = w.w;
                patch.h = w.h;
                const auto bytes = keep.bytes.begin() + static_cast<std::ptrdiff_t>(w.bytes);
                patch.inside.assign(bytes, bytes + static_cast<std::ptrdiff_t>(n));
                if (w.added > 0)
                    patch.region.assign(bytes + static_cast<std::ptrdiff_t>(n), bytes + static_cast<std::ptrdiff_t>(2 * n));
                const auto ints = keep.ints.begin() + static_cast<std::ptrdiff_t>(w.ints);
                scratch.dist.assign(ints, ints + static_cast<std::ptrdiff_t>(n));
                scratch.heights.assign(ints + static_cast<std::ptrdiff_t>(n), ints + static_cast<std::ptrdiff_t>(2 * n));
            } else {
                added = take(r, patch);
                prepare(patch, scratch);
            }
            finish(worker, r, patch, added, cut(patch, scratch));
        });
        if (!ok) {
            result.cancelled = true;
            return result;
        }
    }
    result.splitDistance = split ? distance : 0;
    out.pieces.assign(static_cast<std::size_t>(numbers.load()), formed::Piece{});
    for (const std::vector<Made>& list : made)
        for (const Made& m : list) {
            formed::Piece piece = m.piece;
            const bool within = piece.size >= minCount && piece.size <= maxCount && piece.size > 0;
            piece.kept = within && !m.atEdge;
            if (within && m.atEdge)
                ++result.leftOut;
            out.pieces[static_cast<std::size_t>(m.number)] = piece;
        }
    return result;
}

} // namespace stages
