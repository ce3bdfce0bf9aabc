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

// A region's bounding box, which one pass over the map finds.
struct Box {
    int x0 = std::numeric_limits<int>::max();
    int y0 = std::numeric_limits<int>::max();
    int x1 = -1;
    int y1 = -1;

    void Merge(const Box& o)
    {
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

// The convex hull of `pts` (sorted by x, then y, no point twice) counter-clockwise without
// collinear points (monotone chain): from the leftmost point along the lower chain to the
// rightmost, hull[lowerEnd], and back along the upper chain. Returns lowerEnd.
std::size_t HullOfSorted(const std::vector<P>& pts, std::vector<P>& hull)
{
    hull.clear();
    if (pts.size() < 3) {
        hull = pts;
        return hull.empty() ? 0 : hull.size() - 1;
    }
    hull.resize(2 * pts.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], pts[i]) <= 0)
            --k;
        hull[k++] = pts[i];
    }
    const std::size_t lowerEnd = k - 1;
    for (std::size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && Cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0)
            --k;
        hull[k++] = pts[i - 1];
    }
    hull.resize(k - 1);
    return lowerEnd;
}

void SortUnique(std::vector<P>& pts)
{
    std::sort(pts.begin(), pts.end(), [](const P& a, const P& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    pts.erase(std::unique(pts.begin(), pts.end(), [](const P& a, const P& b) { return a.x == b.x && a.y == b.y; }),
              pts.end());
}

// Appends (x, lo) and (x, hi), keeping the points sorted as the caller goes by x; nothing when
// lo > hi.
void PushColumn(std::vector<P>& pts, std::int64_t x, std::int64_t lo, std::int64_t hi)
{
    if (lo > hi)
        return;
    pts.push_back({x, lo});
    if (hi != lo)
        pts.push_back({x, hi});
}

// For x = x0, x0 + 2, ... (n values strictly between the hull's leftmost and rightmost x), the
// even values 2j of y with (x, 2j) in the closed hull: j in [lo[i], hi[i]]. The lower chain
// bounds y from below, the upper chain from above; both are walked once.
void EvenSpans(const std::vector<P>& hull, std::size_t lowerEnd, std::int64_t x0, int n, std::int64_t* lo,
               std::int64_t* hi)
{
    const std::size_t m = hull.size();
    // Lower edges hull[a] -> hull[a + 1]; upper edges u(b) -> u(b + 1) with u(0) = hull[0] and
    // u(i) = hull[m - i], from the leftmost point to the rightmost as well.
    const std::size_t upperEnd = m - lowerEnd;
    const auto upper = [&](std::size_t i) -> const P& { return i == 0 ? hull[0] : hull[m - i]; };
    std::size_t a = 0;
    std::size_t b = 0;
    for (int i = 0; i < n; ++i) {
        const std::int64_t x = x0 + 2 * static_cast<std::int64_t>(i);
        while (a + 1 < lowerEnd && hull[a + 1].x <= x)
            ++a;
        while (b + 1 < upperEnd && upper(b + 1).x <= x)
            ++b;
        const P& p = hull[a];
        const P& q = hull[a + 1];
        const P& u = upper(b);
        const P& v = upper(b + 1);
        // Above p -> q: y >= p.y + (x - p.x) dy / dx; below u -> v likewise (dx > 0 on both).
        const std::int64_t ymin = CeilDiv(p.y * (q.x - p.x) + (x - p.x) * (q.y - p.y), q.x - p.x);
        const std::int64_t ymax = FloorDiv(u.y * (v.x - u.x) + (x - u.x) * (v.y - u.y), v.x - u.x);
        lo[i] = CeilDiv(ymin, 2);
        hi[i] = FloorDiv(ymax, 2);
    }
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
    std::vector<std::int64_t> rowLo, rowHi, colLo, colHi, extLo, extHi;
    std::vector<P> pts, hull, flipped;
};

void MeasureOne(const LabelImage& im, int k, const Box& box, Scratch& w, RegionMeasures& m)
{
    m.label = k + 1;
    if (box.x1 < 0)
        return; // no pixel
    m.bboxX = box.x0;
    m.bboxY = box.y0;
    m.bboxW = box.x1 - box.x0 + 1;
    m.bboxH = box.y1 - box.y0 + 1;
    m.touchesEdge = box.x0 == 0 || box.y0 == 0 || box.x1 == im.width - 1 || box.y1 == im.height - 1;

    // The box with a frame of background, and the sums over the region's pixels (coordinates
    // within the box).
    const int bw = m.bboxW;
    const int bh = m.bboxH;
    const std::size_t stride = static_cast<std::size_t>(bw) + 2;
    const std::size_t boxSize = stride * (static_cast<std::size_t>(bh) + 2);
    w.mask.assign(boxSize, 0);
    w.border.assign(boxSize, 0);
    w.rowLo.assign(static_cast<std::size_t>(bh), -1);
    w.rowHi.assign(static_cast<std::size_t>(bh), -1);
    std::int64_t count = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    std::int64_t sr = 0, sg = 0, sb = 0, sgray = 0;
    int minGray = 256, maxGray = -1;
    for (int y = 0; y < bh; ++y) {
        const std::size_t at = static_cast<std::size_t>(box.y0 + y) * static_cast<std::size_t>(im.width) +
                               static_cast<std::size_t>(box.x0);
        const int* row = im.labels + at;
        std::uint8_t* out = w.mask.data() + (static_cast<std::size_t>(y) + 1) * stride + 1;
        int first = -1;
        int last = -1;
        std::int64_t rowCount = 0, rowX = 0, rowXX = 0;
        for (int x = 0; x < bw; ++x) {
            const bool in = row[x] == k;
            out[x] = in;
            if (!in)
                continue;
            if (first < 0)
                first = x;
            last = x;
            ++rowCount;
            rowX += x;
            rowXX += static_cast<std::int64_t>(x) * x;
            const int r = im.red[at + x];
            const int g = im.green[at + x];
            const int b = im.blue[at + x];
            const int gray = PixelGray(r, g, b);
            sr += r;
            sg += g;
            sb += b;
            sgray += gray;
            minGray = std::min(minGray, gray);
            maxGray = std::max(maxGray, gray);
        }
        w.rowLo[static_cast<std::size_t>(y)] = first;
        w.rowHi[static_cast<std::size_t>(y)] = last;
        count += rowCount;
        sx += rowX;
        sxx += rowXX;
        sy += rowCount * y;
        syy += rowCount * y * y;
        sxy += rowX * y;
    }
    const double n = static_cast<double>(count);
    m.area = count;
    m.centroidX = static_cast<double>(sx + count * box.x0) / n;
    m.centroidY = static_cast<double>(sy + count * box.y0) / n;
    m.meanR = static_cast<double>(sr) / n;
    m.meanG = static_cast<double>(sg) / n;
    m.meanB = static_cast<double>(sb) / n;
    m.minGray = minGray;
    m.maxGray = maxGray;
    m.integratedDensity = sgray;
    m.equivalentDiameter = std::sqrt(4.0 * n / kPi);
    const __int128 nn = count;
    const Axes axes = AxesOf(count, nn * syy - static_cast<__int128>(sy) * sy, nn * sxx - static_cast<__int128>(sx) * sx,
                             nn * sxy - static_cast<__int128>(sx) * sy);
    m.majorAxis = axes.major;
    m.minorAxis = axes.minor;
    m.orientation = axes.orientation;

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
    // 2 column): those of the first and last pixel of each row span it. At an even x = 2y the
    // row's ends reach out half a pixel; at an odd x = 2y + 1 the ends of rows y and y + 1 meet.
    w.pts.clear();
    const auto rowLo = [&](int y) { return y >= 0 && y < bh ? w.rowLo[static_cast<std::size_t>(y)] : -1; };
    const auto rowHi = [&](int y) { return y >= 0 && y < bh ? w.rowHi[static_cast<std::size_t>(y)] : -1; };
    for (int y = -1; y < bh; ++y) {
        if (y >= 0 && rowLo(y) >= 0)
            PushColumn(w.pts, 2 * y, 2 * rowLo(y) - 1, 2 * rowHi(y) + 1);
        std::int64_t lo = std::numeric_limits<std::int64_t>::max();
        std::int64_t hi = std::numeric_limits<std::int64_t>::min();
        for (const int r : {y, y + 1})
            if (rowLo(r) >= 0) {
                lo = std::min(lo, 2 * rowLo(r));
                hi = std::max(hi, 2 * rowHi(r));
            }
        PushColumn(w.pts, 2 * y + 1, lo, hi);
    }
    std::size_t lowerEnd = HullOfSorted(w.pts, w.hull);

    // The convex image: the pixel centres in the closed hull, row by row and column by column.
    EvenSpans(w.hull, lowerEnd, 0, bh, w.rowLo.data(), w.rowHi.data());
    std::int64_t convex = 0;
    for (int y = 0; y < bh; ++y) {
        std::int64_t& lo = w.rowLo[static_cast<std::size_t>(y)];
        std::int64_t& hi = w.rowHi[static_cast<std::size_t>(y)];
        lo = std::max<std::int64_t>(lo, 0);
        hi = std::min<std::int64_t>(hi, bw - 1);
        if (lo <= hi)
            convex += hi - lo + 1;
    }
    m.convexArea = convex;
    m.solidity = n / static_cast<double>(convex);
    // The same hull with the axes swapped, for the columns.
    w.flipped.clear();
    for (const P& v : w.hull)
        w.flipped.push_back({v.y, v.x});
    SortUnique(w.flipped);
    w.pts.swap(w.flipped);
    lowerEnd = HullOfSorted(w.pts, w.flipped);
    w.colLo.resize(static_cast<std::size_t>(bw));
    w.colHi.resize(static_cast<std::size_t>(bw));
    EvenSpans(w.flipped, lowerEnd, 0, bw, w.colLo.data(), w.colHi.data());
    for (int x = 0; x < bw; ++x) {
        w.colLo[static_cast<std::size_t>(x)] = std::max<std::int64_t>(w.colLo[static_cast<std::size_t>(x)], 0);
        w.colHi[static_cast<std::size_t>(x)] = std::min<std::int64_t>(w.colHi[static_cast<std::size_t>(x)], bh - 1);
    }

    // The 0.5-level contour of the convex image crosses every edge between a pixel in it and a
    // pixel out of it at its midpoint; as the image is convex, those are the ends of its rows
    // and columns: (2y, 2 lo - 1) and (2y, 2 hi + 1) of the rows, (2 top - 1, 2x) and
    // (2 bottom + 1, 2x) of the columns. Only the least and greatest y at each x can be on
    // the hull.
    w.extLo.assign(static_cast<std::size_t>(bh) + 1, std::numeric_limits<std::int64_t>::max());
    w.extHi.assign(static_cast<std::size_t>(bh) + 1, std::numeric_limits<std::int64_t>::min());
    for (int x = 0; x < bw; ++x) {
        const std::int64_t top = w.colLo[static_cast<std::size_t>(x)];
        const std::int64_t bottom = w.colHi[static_cast<std::size_t>(x)];
        if (top > bottom)
            continue;
        for (const std::int64_t k : {top, bottom + 1}) { // at x = 2k - 1
            std::int64_t& lo = w.extLo[static_cast<std::size_t>(k)];
            std::int64_t& hi = w.extHi[static_cast<std::size_t>(k)];
            lo = std::min<std::int64_t>(lo, 2 * x);
            hi = std::max<std::int64_t>(hi, 2 * x);
        }
    }
    w.pts.clear();
    for (int k = 0; k <= bh; ++k) {
        PushColumn(w.pts, 2 * k - 1, w.extLo[static_cast<std::size_t>(k)], w.extHi[static_cast<std::size_t>(k)]);
        if (k < bh && w.rowLo[static_cast<std::size_t>(k)] <= w.rowHi[static_cast<std::size_t>(k)])
            PushColumn(w.pts, 2 * k, 2 * w.rowLo[static_cast<std::size_t>(k)] - 1,
                       2 * w.rowHi[static_cast<std::size_t>(k)] + 1);
    }
    HullOfSorted(w.pts, w.hull);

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
    std::vector<std::vector<Box>> partial;
    try {
        out.resize(count);
        partial.resize(static_cast<std::size_t>(parts));
        for (auto& p : partial)
            p.resize(count);
    } catch (const std::bad_alloc&) {
        return {};
    }
    // The boxes, a run of one label at a time.
    parallel::RunParts(im.height, parts, [&](int part, int first, int end) {
        Box* boxes = partial[static_cast<std::size_t>(part)].data();
        const auto labels = static_cast<unsigned>(im.count);
        for (int y = first; y < end; ++y) {
            const int* row = im.labels + static_cast<std::size_t>(y) * static_cast<std::size_t>(im.width);
            for (int x = 0; x < im.width;) {
                const int k = row[x];
                if (static_cast<unsigned>(k) >= labels) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < im.width && row[x] == k)
                    ++x;
                Box& b = boxes[k];
                b.x0 = std::min(b.x0, start);
                b.x1 = std::max(b.x1, x - 1);
                b.y0 = std::min(b.y0, y);
                b.y1 = std::max(b.y1, y);
            }
        }
    });
    for (std::size_t p = 1; p < partial.size(); ++p)
        for (std::size_t k = 0; k < count; ++k)
            partial[0][k].Merge(partial[p][k]);
    const std::vector<Box>& sums = partial[0];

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
