#include "core/recognition/region_split.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "core/recognition/distance_transform.h"

namespace declump {
namespace {

constexpr std::uint64_t kIntensityShift = 32;

int Find(std::vector<std::int32_t>& parent, int i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

struct Entry {
    std::uint64_t key;
    std::uint32_t age;
    std::int32_t pixel;
};
struct Lower {
    bool operator()(const Entry& a, const Entry& b) const
    {
        // the top of the queue: the higher key, then the older entry
        if (a.key != b.key)
            return a.key < b.key;
        return a.age > b.age;
    }
};

} // namespace

bool IsMarker(std::uint64_t peak, std::uint64_t pass, const SplitParams& params)
{
    if (peak <= pass)
        return false;
    auto distance = [](std::uint64_t key) { return std::sqrt(static_cast<double>(key & 0xffffffffu)); };
    if (!params.byIntensity)
        return distance(peak) - distance(pass) >= params.minDynamic;
    const std::uint64_t peakLevel = peak >> kIntensityShift;
    const std::uint64_t passLevel = pass >> kIntensityShift;
    if (peakLevel == passLevel)
        return distance(peak) - distance(pass) >= params.shapeDynamic;
    return static_cast<double>(peakLevel - passLevel) / 256.0 >= params.minDynamic;
}

void SmoothPatch(const std::uint8_t* channel, int imageWidth, int imageHeight, int x0, int y0, int w,
                 int h, std::int32_t* out)
{
    static constexpr int kWeight[5] = {1, 4, 6, 4, 1};
    const std::size_t iw = static_cast<std::size_t>(imageWidth);
    // Rows first (the patch's rows widened by two above and below), then columns.
    std::vector<std::int32_t> rows(static_cast<std::size_t>(w) * (h + 4));
    for (int ry = 0; ry < h + 4; ++ry) {
        const int y = std::clamp(y0 + ry - 2, 0, imageHeight - 1);
        const std::uint8_t* src = channel + y * iw;
        for (int px = 0; px < w; ++px) {
            int sum = 0;
            for (int k = 0; k < 5; ++k)
                sum += kWeight[k] * src[std::clamp(x0 + px + k - 2, 0, imageWidth - 1)];
            rows[static_cast<std::size_t>(ry) * w + px] = sum;
        }
    }
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            int sum = 0;
            for (int k = 0; k < 5; ++k)
                sum += kWeight[k] * rows[static_cast<std::size_t>(py + k) * w + px];
            out[static_cast<std::size_t>(py) * w + px] = sum;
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
    const std::size_t n = static_cast<std::size_t>(w) * h;
    scratch.dist.resize(n);
    edt::SquaredDistances(w, h, inside, scratch.dist.data(), scratch.edt);
    std::int32_t best = 0;
    for (std::size_t i = 0; i < n; ++i)
        best = std::max(best, scratch.dist[i]);
    return best;
}

int SplitPatch(int w, int h, const std::uint8_t* inside, const std::int32_t* smooth,
               const SplitParams& params, std::int32_t* pieces, Scratch& scratch)
{
    const int n = w * h;
    std::fill(pieces, pieces + n, -1);
    scratch.dist.resize(static_cast<std::size_t>(n));
    std::int32_t* dist = scratch.dist.data();
    edt::SquaredDistances(w, h, inside, dist, scratch.edt);

    // The heights as keys that order like them.
    std::vector<std::uint64_t>& keys = scratch.keys;
    keys.assign(static_cast<std::size_t>(n), 0);
    std::vector<std::int32_t>& order = scratch.order;
    order.clear();
    for (int i = 0; i < n; ++i) {
        if (!inside[i])
            continue;
        std::uint64_t key = static_cast<std::uint64_t>(dist[i]);
        if (params.byIntensity) {
            const std::uint64_t level = static_cast<std::uint64_t>(params.darkObjects ? 65280 - smooth[i] : smooth[i]);
            key |= level << kIntensityShift;
        }
        keys[i] = key;
        order.push_back(i);
    }
    if (order.empty())
        return 0;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return keys[a] != keys[b] ? keys[a] > keys[b] : a < b;
    });

    // The maxima and their dynamics, by joining the pixels from the highest down.
    std::vector<std::int32_t>& parent = scratch.parent;
    parent.assign(static_cast<std::size_t>(n), -1);
    std::vector<std::int32_t>& rank = scratch.rank;
    rank.assign(static_cast<std::size_t>(n), 0);
    std::vector<std::int32_t>& peaks = scratch.peaks; // per root: its first pixel
    peaks.assign(static_cast<std::size_t>(n), -1);
    std::vector<std::uint64_t>& pass = scratch.pass; // per peak pixel: the key where it joins a higher one
    pass.assign(static_cast<std::size_t>(n), 0);
    for (std::size_t r = 0; r < order.size(); ++r)
        rank[order[r]] = static_cast<std::int32_t>(r);
    std::vector<std::int32_t> maxima;
    for (const int q : order) {
        const int x = q % w;
        const int y = q / w;
        const int next[4] = {y > 0 ? q - w : -1, x + 1 < w ? q + 1 : -1, y + 1 < h ? q + w : -1,
                             x > 0 ? q - 1 : -1};
        int roots[4];
        int rootCount = 0;
        for (int j : next) {
            if (j < 0 || parent[j] < 0)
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
            maxima.push_back(q);
            continue;
        }
        int winner = roots[0];
        for (int k = 1; k < rootCount; ++k)
            if (rank[peaks[roots[k]]] < rank[peaks[winner]])
                winner = roots[k];
        for (int k = 0; k < rootCount; ++k) {
            if (roots[k] == winner)
                continue;
            pass[peaks[roots[k]]] = keys[q];
            parent[roots[k]] = winner;
        }
        parent[q] = winner;
    }

    // The markers: from the highest maximum down, those high enough above their pass and far
    // enough from the markers kept before.
    std::vector<std::int32_t>& markers = scratch.markers;
    markers.clear();
    const long long minSquare = static_cast<long long>(params.minDistance) * params.minDistance;
    for (const int m : maxima) {
        if (m != order[0] && !IsMarker(keys[m], pass[m], params))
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

    // The flood from the markers.
    std::priority_queue<Entry, std::vector<Entry>, Lower> queue;
    std::uint32_t age = 0;
    for (std::size_t k = 0; k < markers.size(); ++k) {
        pieces[markers[k]] = static_cast<std::int32_t>(k);
        queue.push({keys[markers[k]], age++, markers[k]});
    }
    while (!queue.empty()) {
        const int q = queue.top().pixel;
        queue.pop();
        const int x = q % w;
        const int y = q / w;
        const int next[4] = {y > 0 ? q - w : -1, x + 1 < w ? q + 1 : -1, y + 1 < h ? q + w : -1,
                             x > 0 ? q - 1 : -1};
        for (int j : next)
            if (j >= 0 && inside[j] && pieces[j] < 0) {
                pieces[j] = pieces[q];
                queue.push({keys[j], age++, j});
            }
    }
    return static_cast<int>(markers.size());
}

} // namespace declump
