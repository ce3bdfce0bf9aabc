#include "core/exchange/polygon_fill.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace exchange {
namespace {

struct Edge {
    double x0, y0, x1, y1;
    int firstRow; // the rows whose centre line the edge crosses, clipped
    int endRow;
};

// The first row r with r + 0.5 >= y, as a clipped int (0 for a NaN).
int RowAtOrAfter(double y, int height)
{
    const double r = std::ceil(y - 0.5);
    if (!(r > 0))
        return 0;
    if (r >= height)
        return height;
    return static_cast<int>(r);
}

// The first column x with x + 0.5 >= v, clipped to [0, width] (0 for a NaN).
int ColumnAtOrAfter(double v, int width)
{
    const double c = std::ceil(v - 0.5);
    if (!(c > 0))
        return 0;
    if (c >= width)
        return width;
    return static_cast<int>(c);
}

// Where the edge crosses the centre line yc. Coordinates near the ends of the double range
// overflow the plain formula (0 × inf, inf - inf: a NaN, which no comparison orders); those
// edges are taken in long double, whose range holds every product of two doubles' differences.
double CrossingX(const Edge& e, double yc)
{
    const double x = e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
    if (std::isfinite(x))
        return x;
    using L = long double;
    const L wide = L(e.x0) + (L(yc) - L(e.y0)) * (L(e.x1) - L(e.x0)) / (L(e.y1) - L(e.y0));
    // Beyond the double range lies beyond every column; a NaN (no finite input gives one)
    // is taken as the left edge.
    if (!(wide == wide))
        return 0;
    return wide > L(1e300) ? 1e300 : wide < L(-1e300) ? -1e300 : static_cast<double>(wide);
}

} // namespace

long long RowCrossings(const std::vector<RingD>& rings, int height)
{
    long long crossings = 0;
    for (const RingD& ring : rings) {
        const std::size_t n = ring.size();
        if (n < 3 || height <= 0)
            continue;
        for (std::size_t i = 0; i < n; ++i) {
            const PointD& a = ring[i];
            const PointD& b = ring[(i + 1) % n];
            if (a.y != b.y)
                crossings += RowAtOrAfter(std::max(a.y, b.y), height) - RowAtOrAfter(std::min(a.y, b.y), height);
        }
    }
    return crossings;
}

std::vector<Span> FillRings(const std::vector<RingD>& rings, int width, int height)
{
    std::vector<Span> spans;
    if (width <= 0 || height <= 0)
        return spans;
    std::vector<Edge> edges;
    for (const RingD& ring : rings) {
        const std::size_t n = ring.size();
        if (n < 3)
            continue;
        for (std::size_t i = 0; i < n; ++i) {
            const PointD& a = ring[i];
            const PointD& b = ring[(i + 1) % n];
            if (a.y == b.y)
                continue; // a horizontal edge crosses no centre line
            Edge e{a.x, a.y, b.x, b.y, 0, 0};
            // A centre line y_c is crossed when exactly one end lies above it: min <= y_c < max.
            e.firstRow = RowAtOrAfter(std::min(a.y, b.y), height);
            e.endRow = RowAtOrAfter(std::max(a.y, b.y), height);
            if (e.firstRow < e.endRow)
                edges.push_back(e);
        }
    }
    if (edges.empty())
        return spans;
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.firstRow < r.firstRow; });

    std::vector<const Edge*> active;
    std::vector<double> xs;
    std::size_t next = 0;
    int row = edges.front().firstRow;
    while (row < height && (next < edges.size() || !active.empty())) {
        if (active.empty() && next < edges.size() && edges[next].firstRow > row)
            row = edges[next].firstRow;
        while (next < edges.size() && edges[next].firstRow <= row)
            active.push_back(&edges[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [row](const Edge* e) { return e->endRow <= row; }),
                     active.end());
        const double yc = row + 0.5;
        xs.clear();
        for (const Edge* e : active)
            xs.push_back(CrossingX(*e, yc));
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            const int x0 = ColumnAtOrAfter(xs[i], width);
            const int x1 = ColumnAtOrAfter(xs[i + 1], width);
            if (x0 < x1) {
                if (!spans.empty() && spans.back().y == row && spans.back().x1 == x0)
                    spans.back().x1 = x1;
                else
                    spans.push_back({row, x0, x1});
            }
        }
        ++row;
    }
    return spans;
}

} // namespace exchange
