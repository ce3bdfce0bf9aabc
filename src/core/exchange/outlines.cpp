#include "core/exchange/outlines.h"

#include <cstddef>
#include <cstdlib>
#include <limits>

namespace exchange {
namespace {

// Directions of travel along pixel edges, y down: east, south, west, north.
constexpr int kDx[4] = {1, 0, -1, 0};
constexpr int kDy[4] = {0, 1, 0, -1};

struct Tracer {
    const int* labels;
    int width;
    int height;

    bool In(int x, int y, int label) const
    {
        return x >= 0 && y >= 0 && x < width && y < height &&
               labels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] == label;
    }
};

// Whether the pixel centre (px + 0.5, py + 0.5) lies inside the ring (even-odd; a centre is
// never on an edge along pixel boundaries).
bool ContainsCentre(const Ring& ring, int px, int py)
{
    // Doubled coordinates keep the test in integers.
    const std::int64_t cx = 2 * static_cast<std::int64_t>(px) + 1;
    const std::int64_t cy = 2 * static_cast<std::int64_t>(py) + 1;
    bool inside = false;
    const std::size_t n = ring.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const std::int64_t yi = 2 * static_cast<std::int64_t>(ring[i].y);
        const std::int64_t yj = 2 * static_cast<std::int64_t>(ring[j].y);
        if ((yi > cy) == (yj > cy))
            continue;
        // Only vertical edges cross a horizontal line through a centre.
        const std::int64_t x = 2 * static_cast<std::int64_t>(ring[i].x);
        if (x > cx)
            inside = !inside;
    }
    return inside;
}

} // namespace

std::int64_t TwiceSignedArea(const Ring& ring)
{
    std::int64_t sum = 0;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vertex& a = ring[i];
        const Vertex& b = ring[(i + 1) % n];
        sum += static_cast<std::int64_t>(a.x) * b.y - static_cast<std::int64_t>(b.x) * a.y;
    }
    return sum;
}

std::vector<RegionOutline> TraceOutlines(const int* labels, int width, int height, int count)
{
    std::vector<RegionOutline> out(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count <= 0 || width <= 0 || height <= 0 || !labels)
        return out;
    const Tracer t{labels, width, height};
    const std::size_t w = static_cast<std::size_t>(width);
    // Every ring runs east along at least one top edge of a region pixel, so the rings are
    // found by their unvisited top edges; only those need a mark.
    std::vector<std::uint8_t> topVisited(w * static_cast<std::size_t>(height), 0);
    struct HoleRing {
        int label;
        int px, py; // a background pixel inside the hole
        Ring ring;
    };
    std::vector<HoleRing> holes;

    for (int y = 0; y < height; ++y) {
        const int* row = labels + static_cast<std::size_t>(y) * w;
        const int* above = y > 0 ? row - w : nullptr;
        for (int x = 0; x < width; ++x) {
            const int label = row[x];
            if (label < 0 || label >= count)
                continue;
            if (above && above[x] == label)
                continue;
            const std::size_t at = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
            if (topVisited[at])
                continue;
            Ring ring;
            int vx = x, vy = y, d = 0;
            int prevDir = -1;
            do {
                if (d != prevDir) {
                    ring.push_back({vx, vy});
                    prevDir = d;
                }
                if (d == 0)
                    topVisited[static_cast<std::size_t>(vy) * w + static_cast<std::size_t>(vx)] = 1;
                vx += kDx[d];
                vy += kDy[d];
                // The pixels ahead on the left and on the right of the direction of travel.
                int alx, aly, arx, ary;
                switch (d) {
                case 0: alx = vx; aly = vy - 1; arx = vx; ary = vy; break;
                case 1: alx = vx; aly = vy; arx = vx - 1; ary = vy; break;
                case 2: alx = vx - 1; aly = vy; arx = vx - 1; ary = vy - 1; break;
                default: alx = vx - 1; aly = vy - 1; arx = vx; ary = vy - 1; break;
                }
                if (t.In(alx, aly, label))
                    d = (d + 3) & 3; // left, also where the region goes on across a corner
                else if (!t.In(arx, ary, label))
                    d = (d + 1) & 3; // right
            } while (!(vx == x && vy == y && d == 0));
            // The walk starts mid-edge of a straight run when it closes going the same way.
            if (ring.size() > 1 && prevDir == 0)
                ring.erase(ring.begin());
            RegionOutline& region = out[static_cast<std::size_t>(label)];
            if (TwiceSignedArea(ring) > 0)
                region.polygons.push_back({std::move(ring), {}});
            else
                holes.push_back({label, x, y - 1, std::move(ring)});
        }
    }

    // Each hole goes to the smallest of its region's pieces that contains it.
    for (HoleRing& h : holes) {
        RegionOutline& region = out[static_cast<std::size_t>(h.label)];
        Polygon* best = nullptr;
        if (region.polygons.size() == 1) {
            best = &region.polygons.front();
        } else {
            std::int64_t bestArea = std::numeric_limits<std::int64_t>::max();
            for (Polygon& p : region.polygons) {
                const std::int64_t area = TwiceSignedArea(p.outer);
                if (area < bestArea && ContainsCentre(p.outer, h.px, h.py)) {
                    best = &p;
                    bestArea = area;
                }
            }
        }
        if (best)
            best->holes.push_back(std::move(h.ring));
    }
    return out;
}

} // namespace exchange
