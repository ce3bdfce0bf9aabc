#include "core/measures/region_measures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>

#include "core/recognition/primitives.h"
#include "core/state/parallel.h"

namespace measures {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The sums one pass over the map gathers for a region.
struct Sums {
    std::int64_t n = 0;
    std::int64_t sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    std::int64_t sr = 0, sg = 0, sb = 0, sgray = 0;
    int minGray = 256, maxGray = -1;
    int x0 = std::numeric_limits<int>::max(), y0 = std::numeric_limits<int>::max();
    int x1 = -1, y1 = -1;

    void Merge(const Sums& o)
    {
        n += o.n;
        sx += o.sx;
        sy += o.sy;
        sxx += o.sxx;
        syy += o.syy;
        sxy += o.sxy;
        sr += o.sr;
        sg += o.sg;
        sb += o.sb;
        sgray += o.sgray;
        minGray = std::min(minGray, o.minGray);
        maxGray = std::max(maxGray, o.maxGray);
        x0 = std::min(x0, o.x0);
        y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1);
        y1 = std::max(y1, o.y1);
    }
};

struct P {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

std::int64_t Cross(const P& o, const P& a, const P& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b)
{
    return -FloorDiv(-a, b);
}

// The convex hull of `pts` counter-clockwise, without collinear points (monotone chain);
// `pts` is sorted in place.
void Hull(std::vector<P>& pts, std::vector<P>& hull)
{
    std::sort(pts.begin(), pts.end(), [](const P& a, const P& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    pts.erase(std::unique(pts.begin(), pts.end(), [](const P& a, const P& b) { return a.x == b.x && a.y == b.y; }),
              pts.end());
    hull.clear();
    if (pts.size() < 3) {
        hull = pts;
        return;
    }
    hull.resize(2 * pts.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], pts[i]) <= 0)
            --k;
        hull[k++] = pts[i];
    }
    for (std::size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && Cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0)
            --k;
        hull[k++] = pts[i - 1];
    }
    hull.resize(k - 1);
}

// The even values 2j of the second coordinate for which (x, 2j) lies in the closed convex
// polygon `hull` (counter-clockwise): j in [lo, hi], empty when lo > hi.
void EvenSpan(const std::vector<P>& hull, std::int64_t x, std::int64_t& lo, std::int64_t& hi)
{
    std::int64_t ymin = std::numeric_limits<std::int64_t>::min() / 4;
    std::int64_t ymax = std::numeric_limits<std::int64_t>::max() / 4;
    const std::size_t m = hull.size();
    for (std::size_t i = 0; i < m; ++i) {
        const P& p = hull[i];
        const P& q = hull[i + 1 == m ? 0 : i + 1];
        const std::int64_t dx = q.x - p.x;
        const std::int64_t dy = q.y - p.y;
        // Inside: dx (y - p.y) - dy (x - p.x) >= 0.
        const std::int64_t rhs = dx * p.y + dy * (x - p.x);
        if (dx > 0)
            ymin = std::max(ymin, CeilDiv(rhs, dx));
        else if (dx < 0)
            ymax = std::min(ymax, FloorDiv(rhs, dx));
        else if (dy * (x - p.x) > 0) {
            lo = 1;
            hi = 0;
            return;
        }
    }
    lo = CeilDiv(ymin, 2);
    hi = FloorDiv(ymax, 2);
}

double PerimeterOfHistogram(const std::int64_t* histogram)
{
    double weights[50] = {};
    for (const int i : {5, 7, 15, 17, 25, 27})
        weights[i] = 1;
    weights[21] = weights[33] = std::sqrt(2.0);
    weights[13] = weights[23] = (1 + std::sqrt(2.0)) / 2;
    double total = 0;
    for (int i = 0; i < 50; ++i)
        total += static_cast<double>(histogram[i]) * weights[i];
    return total;
}

// A worker's buffers, grown as regions need them.
struct Scratch {
    std::vector<std::uint8_t> mask;   // the bounding box with a frame of 0
    std::vector<std::uint8_t> border; // likewise
    std::vector<std::int64_t> rowLo, rowHi, colLo, colHi;
    std::vector<P> pts, hull, flipped;
};

void MeasureOne(const LabelImage& im, int k, const Sums& s, Scratch& w, RegionMeasures& m)
{
    m.label = k + 1;
    m.area = s.n;
    if (s.n == 0)
        return;
    const double n = static_cast<double>(s.n);
    m.centroidX = static_cast<double>(s.sx) / n;
    m.centroidY = static_cast<double>(s.sy) / n;
    m.bboxX = s.x0;
    m.bboxY = s.y0;
    m.bboxW = s.x1 - s.x0 + 1;
    m.bboxH = s.y1 - s.y0 + 1;
    m.meanR = static_cast<double>(s.sr) / n;
    m.meanG = static_cast<double>(s.sg) / n;
    m.meanB = static_cast<double>(s.sb) / n;
    m.minGray = s.minGray;
    m.maxGray = s.maxGray;
    m.integratedDensity = s.sgray;
    m.touchesEdge = s.x0 == 0 || s.y0 == 0 || s.x1 == im.width - 1 || s.y1 == im.height - 1;
    m.equivalentDiameter = std::sqrt(4.0 * n / kPi);

    const __int128 nn = s.n;
    const Axes axes = AxesOf(s.n, nn * s.syy - static_cast<__int128>(s.sy) * s.sy,
                             nn * s.sxx - static_cast<__int128>(s.sx) * s.sx,
                             nn * s.sxy - static_cast<__int128>(s.sx) * s.sy);
    m.majorAxis = axes.major;
    m.minorAxis = axes.minor;
    m.orientation = axes.orientation;

    // The box with a frame of background.
    const int bw = m.bboxW;
    const int bh = m.bboxH;
    const std::size_t stride = static_cast<std::size_t>(bw) + 2;
    const std::size_t boxSize = stride * (static_cast<std::size_t>(bh) + 2);
    w.mask.assign(boxSize, 0);
    w.border.assign(boxSize, 0);
    w.rowLo.assign(static_cast<std::size_t>(bh), -1);
    w.rowHi.assign(static_cast<std::size_t>(bh), -1);
    for (int y = 0; y < bh; ++y) {
        const int* row = im.labels + static_cast<std::size_t>(s.y0 + y) * static_cast<std::size_t>(im.width) + s.x0;
        std::uint8_t* out = w.mask.data() + (static_cast<std::size_t>(y) + 1) * stride + 1;
        int first = -1;
        int last = -1;
        for (int x = 0; x < bw; ++x) {
            const bool in = row[x] == k;
            out[x] = in;
            if (in) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        w.rowLo[static_cast<std::size_t>(y)] = first;
        w.rowHi[static_cast<std::size_t>(y)] = last;
    }

    // Perimeter: the pixels with a 4-neighbour outside, weighted by how their neighbours are.
    for (int y = 1; y <= bh; ++y) {
        const std::uint8_t* mr = w.mask.data() + static_cast<std::size_t>(y) * stride;
        std::uint8_t* br = w.border.data() + static_cast<std::size_t>(y) * stride;
        for (int x = 1; x <= bw; ++x)
            br[x] = mr[x] & static_cast<std::uint8_t>(!(mr[x - 1] & mr[x + 1] & mr[x - stride] & mr[x + stride]));
    }
    std::int64_t histogram[50] = {};
    for (int y = 1; y <= bh; ++y) {
        const std::uint8_t* b = w.border.data() + static_cast<std::size_t>(y) * stride;
        for (int x = 1; x <= bw; ++x) {
            if (!b[x])
                continue;
            const int v = 1 + 2 * (b[x - 1] + b[x + 1] + b[x - stride] + b[x + stride]) +
                          10 * (b[x - stride - 1] + b[x - stride + 1] + b[x + stride - 1] + b[x + stride + 1]);
            ++histogram[v];
        }
    }
    m.perimeter = PerimeterOfHistogram(histogram);
    m.circularity = std::min(1.0, 4.0 * kPi * n / (m.perimeter * m.perimeter));

    // The convex hull of the pixels' edge midpoints, in doubled local coordinates (2 row,
    // 2 column): those of the first and last pixel of each row span it.
    w.pts.clear();
    for (int y = 0; y < bh; ++y) {
        const std::int64_t lo = w.rowLo[static_cast<std::size_t>(y)];
        if (lo < 0)
            continue;
        for (const std::int64_t x : {lo, w.rowHi[static_cast<std::size_t>(y)]}) {
            const std::int64_t r = 2 * y;
            const std::int64_t c = 2 * x;
            w.pts.push_back({r - 1, c});
            w.pts.push_back({r + 1, c});
            w.pts.push_back({r, c - 1});
            w.pts.push_back({r, c + 1});
        }
    }
    Hull(w.pts, w.hull);

    // The convex image: the pixel centres in the closed hull, row by row and column by column.
    std::int64_t convex = 0;
    for (int y = 0; y < bh; ++y) {
        std::int64_t lo = 0;
        std::int64_t hi = 0;
        EvenSpan(w.hull, 2 * y, lo, hi);
        lo = std::max<std::int64_t>(lo, 0);
        hi = std::min<std::int64_t>(hi, bw - 1);
        w.rowLo[static_cast<std::size_t>(y)] = lo;
        w.rowHi[static_cast<std::size_t>(y)] = hi;
        if (lo <= hi)
            convex += hi - lo + 1;
    }
    m.convexArea = convex;
    m.solidity = n / static_cast<double>(convex);
    // Swapping the axes turns the hull clockwise: reversed, it runs counter-clockwise again.
    w.flipped.clear();
    for (auto it = w.hull.rbegin(); it != w.hull.rend(); ++it)
        w.flipped.push_back({it->y, it->x});
    w.colLo.assign(static_cast<std::size_t>(bw), 0);
    w.colHi.assign(static_cast<std::size_t>(bw), -1);
    for (int x = 0; x < bw; ++x) {
        std::int64_t lo = 0;
        std::int64_t hi = 0;
        EvenSpan(w.flipped, 2 * x, lo, hi);
        w.colLo[static_cast<std::size_t>(x)] = std::max<std::int64_t>(lo, 0);
        w.colHi[static_cast<std::size_t>(x)] = std::min<std::int64_t>(hi, bh - 1);
    }

    // The 0.5-level contour of the convex image crosses every edge between a pixel in it and a
    // pixel out of it at its midpoint; as the image is convex, those are the ends of its rows
    // and columns.
    w.pts.clear();
    for (int y = 0; y < bh; ++y) {
        const std::int64_t lo = w.rowLo[static_cast<std::size_t>(y)];
        const std::int64_t hi = w.rowHi[static_cast<std::size_t>(y)];
        if (lo > hi)
            continue;
        w.pts.push_back({2 * y, 2 * lo - 1});
        w.pts.push_back({2 * y, 2 * hi + 1});
    }
    for (int x = 0; x < bw; ++x) {
        const std::int64_t lo = w.colLo[static_cast<std::size_t>(x)];
        const std::int64_t hi = w.colHi[static_cast<std::size_t>(x)];
        if (lo > hi)
            continue;
        w.pts.push_back({2 * lo - 1, 2 * x});
        w.pts.push_back({2 * hi + 1, 2 * x});
    }
    Hull(w.pts, w.hull);

    // Rotating calipers over the contour's hull: for each edge the farthest vertex gives the
    // width across that edge; the diameter is the largest distance of the antipodal pairs.
    const std::vector<P>& h = w.hull;
    const std::size_t hn = h.size();
    auto dist2 = [](const P& a, const P& b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); };
    std::int64_t best2 = 0;
    double width = std::numeric_limits<double>::infinity();
    if (hn < 3) {
        for (std::size_t i = 0; i < hn; ++i)
            for (std::size_t j = i + 1; j < hn; ++j)
                best2 = std::max(best2, dist2(h[i], h[j]));
        width = 0;
    } else {
        std::size_t j = 1;
        for (std::size_t i = 0; i < hn; ++i) {
            const P& a = h[i];
            const P& b = h[(i + 1) % hn];
            while (Cross(a, b, h[(j + 1) % hn]) > Cross(a, b, h[j]))
                j = (j + 1) % hn;
            const P& c = h[j];
            const P& d = h[(j + 1) % hn];
            best2 = std::max({best2, dist2(a, c), dist2(b, c), dist2(a, d), dist2(b, d)});
            const double len = std::sqrt(static_cast<double>(dist2(a, b)));
            width = std::min(width, static_cast<double>(Cross(a, b, c)) / len * 0.5);
        }
    }
    m.feretMax = std::sqrt(static_cast<double>(best2)) * 0.5;
    m.feretMin = width;
}

} // namespace

int PixelGray(int r, int g, int b)
{
    const unsigned v = 299u * static_cast<unsigned>(r) + 587u * static_cast<unsigned>(g) + 114u * static_cast<unsigned>(b);
    const unsigned whole = v / 1000u;
    // Off a multiple of 1000 the double sum's whole part is v / 1000 (it differs by < 1e-12).
    return v - whole * 1000u != 0u ? static_cast<int>(whole) : CursorGray(r, g, b);
}

Axes AxesOf(std::int64_t n, __int128 rows, __int128 cols, __int128 mixed)
{
    Axes a;
    if (n <= 0)
        return a;
    const double n2 = static_cast<double>(n) * static_cast<double>(n);
    // The inertia tensor [[cols, -mixed], [-mixed, rows]] / n^2 and its eigenvalues.
    const double tc = static_cast<double>(cols) / n2;
    const double tr = static_cast<double>(rows) / n2;
    const double tm = static_cast<double>(mixed) / n2;
    const double mean = (tc + tr) / 2;
    const double half = (tc - tr) / 2;
    const double root = std::sqrt(half * half + tm * tm);
    const double l1 = std::max(0.0, mean + root);
    const double l2 = std::max(0.0, mean - root);
    a.major = 4 * std::sqrt(l1);
    a.minor = 4 * std::sqrt(l2);
    if (rows == cols)
        a.orientation = mixed < 0 ? -kPi / 4 : kPi / 4;
    else
        a.orientation = 0.5 * std::atan2(2.0 * static_cast<double>(mixed), static_cast<double>(rows - cols));
    return a;
}

std::vector<RegionMeasures> MeasureRegions(const LabelImage& im, int threads)
{
    std::vector<RegionMeasures> out;
    if (im.count <= 0 || !im.labels || im.width <= 0 || im.height <= 0)
        return out;
    const auto count = static_cast<std::size_t>(im.count);
    threads = std::clamp(threads, 1, parallel::kMaxParts);
    // Rows of a few hundred thousand pixels a part at least, so a small image stays on one.
    const std::int64_t pixels = static_cast<std::int64_t>(im.width) * im.height;
    const int parts = static_cast<int>(std::clamp<std::int64_t>(pixels / (1 << 18), 1, threads));
    std::vector<std::vector<Sums>> partial;
    try {
        out.resize(count);
        partial.resize(static_cast<std::size_t>(parts));
        for (auto& p : partial)
            p.resize(count);
    } catch (const std::bad_alloc&) {
        return {};
    }
    parallel::RunParts(im.height, parts, [&](int part, int first, int end) {
        Sums* sums = partial[static_cast<std::size_t>(part)].data();
        for (int y = first; y < end; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(im.width);
            const int* row = im.labels + at;
            for (int x = 0; x < im.width; ++x) {
                const int k = row[x];
                if (k < 0 || k >= im.count)
                    continue;
                Sums& s = sums[k];
                const int r = im.red[at + x];
                const int g = im.green[at + x];
                const int b = im.blue[at + x];
                const int gray = PixelGray(r, g, b);
                ++s.n;
                s.sx += x;
                s.sy += y;
                s.sxx += static_cast<std::int64_t>(x) * x;
                s.syy += static_cast<std::int64_t>(y) * y;
                s.sxy += static_cast<std::int64_t>(x) * y;
                s.sr += r;
                s.sg += g;
                s.sb += b;
                s.sgray += gray;
                s.minGray = std::min(s.minGray, gray);
                s.maxGray = std::max(s.maxGray, gray);
                s.x0 = std::min(s.x0, x);
                s.x1 = std::max(s.x1, x);
                s.y0 = std::min(s.y0, y);
                s.y1 = std::max(s.y1, y);
            }
        }
    });
    for (std::size_t p = 1; p < partial.size(); ++p)
        for (std::size_t k = 0; k < count; ++k)
            partial[0][k].Merge(partial[p][k]);
    const std::vector<Sums>& sums = partial[0];

    std::atomic<bool> failed{false};
    const int workers = static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(threads)));
    std::vector<Scratch> scratch(static_cast<std::size_t>(workers));
    parallel::RunShared(im.count, workers, [&](int worker, int k) {
        try {
            MeasureOne(im, k, sums[static_cast<std::size_t>(k)], scratch[static_cast<std::size_t>(worker)],
                       out[static_cast<std::size_t>(k)]);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    });
    if (failed)
        return {};
    return out;
}

std::vector<RegionMeasures> MeasureRegions(const LabelImage& image)
{
    return MeasureRegions(image, parallel::Cores());
}

} // namespace measures
