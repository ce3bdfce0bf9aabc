/*
 * Computes the measures of each labelled region by brute force, favouring exact integer sums over
 * speed. For each label value it gathers the pixels once, and from that list come the sums, box,
 * grays and moments. The box-relative mask then yields the border for the perimeter and the
 * candidate pixels for the hull. The hull polygon is rasterised into the convex image, whose
 * contour in turn gives both Feret widths, so these stages must run in this order. Hull and
 * contour points are kept in doubled coordinates, which makes half-pixel positions whole numbers
 * until the final scaling.
 */
#include "reference/literal_measures.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/recognition/primitives.h"

namespace ref {
namespace {

struct Pt {
    std::int64_t r;
    std::int64_t c;
};

// (b - a) x (p - a)
std::int64_t Turn(const Pt& a, const Pt& b, const Pt& p)
{
    // Zero means collinear, and a negative value makes Wrap switch to p. For a = (0, 0), b = (0,
    // 2), p = (1, 0) in (row, column) order it is 0 * 0 - 2 * 1 = -2.
    return (b.r - a.r) * (p.c - a.c) - (b.c - a.c) * (p.r - a.r);
}

std::int64_t Dist2(const Pt& a, const Pt& b)
{
    return (a.r - b.r) * (a.r - b.r) + (a.c - b.c) * (a.c - b.c);
}

// Gift wrapping: from the lowest point, each next vertex the one with every point on its left
// (the farthest among collinear ones), so the hull has no collinear vertices.
std::vector<Pt> Wrap(const std::vector<Pt>& pts)
{
    // Ties on the lowest row go to the lowest column, so the start is a true corner and the walk
    // can return to it. At least two distinct points are needed; even a one-pixel region supplies
    // four.
    std::size_t start = 0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        if (pts[i].r < pts[start].r || (pts[i].r == pts[start].r && pts[i].c < pts[start].c))
            start = i;
    std::vector<Pt> hull;
    std::size_t cur = start;
    do {
        hull.push_back(pts[cur]);
        // Any index other than cur will do as the first guess, since the scan below replaces it
        // whenever a point lies on its negative side.
        std::size_t next = cur == 0 ? 1 : 0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            if (i == cur)
                continue;
            const std::int64_t t = Turn(pts[cur], pts[next], pts[i]);
            if (t < 0 || (t == 0 && Dist2(pts[cur], pts[i]) > Dist2(pts[cur], pts[next])))
                next = i;
        }
        cur = next;
    } while (cur != start && hull.size() <= pts.size());
    return hull;
}

// O'Rourke's crossing test as skimage's point_in_polygon has it: 0 outside, else inside, on a
// vertex or on an edge.
int PointInPolygon(const std::vector<double>& xp, const std::vector<double>& yp, double x, double y)
{
    const std::size_t nr = xp.size();
    unsigned lCross = 0;
    unsigned rCross = 0;
    const double eps = 1e-12;
    // Starting from the last vertex makes the first pass test the closing edge, so the polygon
    // need not repeat its first point.
    double x1 = xp[nr - 1] - x;
    double y1 = yp[nr - 1] - y;
    for (std::size_t i = 0; i < nr; ++i) {
        const double x0 = xp[i] - x;
        const double y0 = yp[i] - y;
        if (-eps < x0 && x0 < eps && -eps < y0 && y0 < eps)
            return 2;
        // The signs of y0 and y1 must differ to get here, so the division is never by zero.
        if ((y0 > 0) != (y1 > 0))
            if ((x0 * y1 - x1 * y0) / (y1 - y0) > 0)
                ++rCross;
        if ((y0 < 0) != (y1 < 0))
            if ((x0 * y1 - x1 * y0) / (y1 - y0) < 0)
                ++lCross;
        x1 = x0;
        y1 = y0;
    }
    // The two counts treat edges touching the point's own level differently, so their parities
    // disagree just when the point lies on an edge.
    if ((rCross & 1) != (lCross & 1))
        return 3;
    return (rCross & 1) ? 1 : 0;
}

} // namespace

std::vector<measures::RegionMeasures> MeasureRegions(const measures::LabelImage& im)
{
    const double pi = 3.14159265358979323846;
    std::vector<measures::RegionMeasures> out(static_cast<std::size_t>(im.count));
    const int W = im.width;
    const int H = im.height;
    for (int k = 0; k < im.count; ++k) {
        measures::RegionMeasures& m = out[static_cast<std::size_t>(k)];
        // Stored labels count from 0 and reported ones from 1: pixels holding 2 become entry 2
        // with label 3.
        m.label = k + 1;
        // The region's pixels, row-major.
        std::vector<Pt> coords;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (im.labels[static_cast<std::size_t>(y) * W + x] == k)
                    coords.push_back({y, x});
        // A label value without pixels keeps its number and default measures; going on would
        // divide by n = 0 and wrap an empty list.
        if (coords.empty())
            continue;
        const std::int64_t n = static_cast<std::int64_t>(coords.size());
        m.area = n;
        // The box starts inside out, so the first pixel sets all four sides.
        int y0 = H, y1 = -1, x0 = W, x1 = -1;
        std::int64_t sr = 0, sc = 0, red = 0, green = 0, blue = 0, grays = 0;
        int gmin = 1000, gmax = -1;
        for (const Pt& p : coords) {
            y0 = std::min<int>(y0, static_cast<int>(p.r));
            y1 = std::max<int>(y1, static_cast<int>(p.r));
            x0 = std::min<int>(x0, static_cast<int>(p.c));
            x1 = std::max<int>(x1, static_cast<int>(p.c));
            sr += p.r;
            sc += p.c;
            const std::size_t at = static_cast<std::size_t>(p.r) * W + static_cast<std::size_t>(p.c);
            red += im.red[at];
            green += im.green[at];
            blue += im.blue[at];
            const int g = CursorGray(im.red[at], im.green[at], im.blue[at]);
            grays += g;
            gmin = std::min(gmin, g);
            gmax = std::max(gmax, g);
        }
        m.centroidX = static_cast<double>(sc) / static_cast<double>(n);
        m.centroidY = static_cast<double>(sr) / static_cast<double>(n);
        m.bboxX = x0;
        m.bboxY = y0;
        // Both ends are inclusive, hence the + 1: columns 3 to 5 give a width of 3.
        m.bboxW = x1 - x0 + 1;
        m.bboxH = y1 - y0 + 1;
        m.meanR = static_cast<double>(red) / static_cast<double>(n);
        m.meanG = static_cast<double>(green) / static_cast<double>(n);
        m.meanB = static_cast<double>(blue) / static_cast<double>(n);
        m.minGray = gmin;
        m.maxGray = gmax;
        m.integratedDensity = grays;
        m.touchesEdge = x0 == 0 || y0 == 0 || x1 == W - 1 || y1 == H - 1;
        m.equivalentDiameter = std::sqrt(4.0 * static_cast<double>(n) / pi);

        // n^2 times the second central moments, as half the sums over all pairs of pixels.
        __int128 rows = 0, cols = 0, mixed = 0;
        // Differences between pixels need no centroid, so nothing is rounded before AxesOf. Each
        // pair is met in both orders, which the halving undoes: two pixels side by side give cols
        // = 2, then 1, and that is 4 times their variance of 0.25. The cost grows with the square
        // of the area.
        for (const Pt& a : coords)
            for (const Pt& b : coords) {
                rows += (a.r - b.r) * (a.r - b.r);
                cols += (a.c - b.c) * (a.c - b.c);
                mixed += (a.r - b.r) * (a.c - b.c);
            }
        const measures::Axes axes = measures::AxesOf(n, rows / 2, cols / 2, mixed / 2);
        m.majorAxis = axes.major;
        m.minorAxis = axes.minor;
        m.orientation = axes.orientation;

        // The region's image over its box.
        const int bh = m.bboxH;
        const int bw = m.bboxW;
        auto inImage = [&](int r, int c) {
            return r >= 0 && r < bh && c >= 0 && c < bw &&
                   im.labels[static_cast<std::size_t>(r + y0) * W + static_cast<std::size_t>(c + x0)] == k;
        };
        // Erosion with the cross (outside the box counts as 0), the border, the convolution.
        std::vector<int> border(static_cast<std::size_t>(bh) * bw, 0);
        for (int r = 0; r < bh; ++r)
            for (int c = 0; c < bw; ++c) {
                // A pixel survives erosion only if its four direct neighbours also belong to the
                // region, so those left in the border touch the outside through a side.
                const bool eroded = inImage(r, c) && inImage(r - 1, c) && inImage(r + 1, c) && inImage(r, c - 1) &&
                                    inImage(r, c + 1);
                border[static_cast<std::size_t>(r) * bw + c] = (inImage(r, c) ? 1 : 0) - (eroded ? 1 : 0);
            }
        auto b = [&](int r, int c) {
            return r >= 0 && r < bh && c >= 0 && c < bw ? border[static_cast<std::size_t>(r) * bw + c] : 0;
        };
        // The sum encodes the neighbourhood: 1 for the pixel itself, 2 per direct and 10 per
        // diagonal border neighbour. The largest is 1 + 4 * 2 + 4 * 10 = 49, which is why 50 bins
        // suffice.
        const int kernel[3][3] = {{10, 2, 10}, {2, 1, 2}, {10, 2, 10}};
        std::int64_t histogram[50] = {};
        for (int r = 0; r < bh; ++r)
            for (int c = 0; c < bw; ++c) {
                int v = 0;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                        v += kernel[dr + 1][dc + 1] * b(r + dr, c + dc);
                ++histogram[v];
            }
        // Only odd sums carry weight, so pixels off the border add nothing. In a 2x2 square each
        // pixel has 1 + 2 + 2 + 10 = 15, weight 1, and the perimeter is 4.
        double weights[50] = {};
        for (const int i : {5, 7, 15, 17, 25, 27})
            weights[i] = 1;
        weights[21] = weights[33] = std::sqrt(2.0);
        weights[13] = weights[23] = (1 + std::sqrt(2.0)) / 2;
        double perimeter = 0;
        for (int i = 0; i < 50; ++i)
            perimeter += static_cast<double>(histogram[i]) * weights[i];
        m.perimeter = perimeter;
        // The cap matters for small regions: the 2x2 square would reach 4 * pi * 4 / 16 = 3.14. A
        // single pixel has perimeter 0, and the resulting infinity also becomes 1.
        m.circularity = std::min(1.0, 4.0 * pi * static_cast<double>(n) / (perimeter * perimeter));

        // Candidate pixels: the first and last of each row and column; their edge midpoints,
        // doubled.
        std::vector<Pt> candidates;
        // Pixels between the first and last of a row cannot shape the hull, because their edge
        // midpoints lie between those of the two ends.
        for (int r = 0; r < bh; ++r) {
            int first = -1, last = -1;
            for (int c = 0; c < bw; ++c)
                if (inImage(r, c)) {
                    if (first < 0)
                        first = c;
                    last = c;
                }
            if (first >= 0) {
                candidates.push_back({r, first});
                candidates.push_back({r, last});
            }
        }
        for (int c = 0; c < bw; ++c) {
            int first = -1, last = -1;
            for (int r = 0; r < bh; ++r)
                if (inImage(r, c)) {
                    if (first < 0)
                        first = r;
                    last = r;
                }
            if (first >= 0) {
                candidates.push_back({first, c});
                candidates.push_back({last, c});
            }
        }
        std::vector<Pt> midpoints;
        for (const Pt& p : candidates)
            for (const Pt& d : {Pt{-1, 0}, Pt{1, 0}, Pt{0, -1}, Pt{0, 1}}) {
                // A midpoint half a pixel away becomes one unit in doubled coordinates. Neighbours
                // share them: (0, 0) and (0, 1) both produce (0, 1), so repeats are dropped.
                const Pt q{2 * p.r + d.r, 2 * p.c + d.c};
                bool seen = false;
                for (const Pt& s : midpoints)
                    seen = seen || (s.r == q.r && s.c == q.c);
                if (!seen)
                    midpoints.push_back(q);
            }
        const std::vector<Pt> hull = Wrap(midpoints);
        std::vector<double> xp, yp;
        for (const Pt& v : hull) {
            // Halving returns to box coordinates; rows go in as x and columns as y, matching the
            // call with (r, c) below.
            xp.push_back(static_cast<double>(v.r) / 2);
            yp.push_back(static_cast<double>(v.c) / 2);
        }
        // The convex image, padded by 2 as for the contour.
        const int ph = bh + 4;
        const int pw = bw + 4;
        std::vector<int> convex(static_cast<std::size_t>(ph) * pw, 0);
        std::int64_t convexArea = 0;
        for (int r = 0; r < bh; ++r)
            for (int c = 0; c < bw; ++c)
                if (PointInPolygon(xp, yp, r, c) != 0) {
                    convex[static_cast<std::size_t>(r + 2) * pw + c + 2] = 1;
                    ++convexArea;
                }
        m.convexArea = convexArea;
        m.solidity = static_cast<double>(n) / static_cast<double>(convexArea);

        // The 0.5-level contour: the midpoint of every edge between grid points of which one
        // is in the convex image and the other not (doubled coordinates).
        std::vector<Pt> contour;
        // The empty margin guarantees a change of value on every side, even where the shape fills
        // its box. The shift by 2 does not matter, as only distances between contour points are
        // used.
        for (int r = 0; r < ph; ++r)
            for (int c = 0; c < pw; ++c) {
                const int v = convex[static_cast<std::size_t>(r) * pw + c];
                if (c + 1 < pw && v != convex[static_cast<std::size_t>(r) * pw + c + 1])
                    contour.push_back({2 * r, 2 * c + 1});
                if (r + 1 < ph && v != convex[static_cast<std::size_t>(r + 1) * pw + c])
                    contour.push_back({2 * r + 1, 2 * c});
            }
        std::int64_t best2 = 0;
        for (const Pt& a : contour)
            for (const Pt& q : contour)
                best2 = std::max(best2, Dist2(a, q));
        // The factor 0.5 undoes the doubling. A single pixel has contour points (4, 3) and (4, 5),
        // squared distance 4, hence 1.
        m.feretMax = std::sqrt(static_cast<double>(best2)) * 0.5;
        // The narrowest caliper: over the contour's hull edges, the farthest contour point.
        const std::vector<Pt> ch = Wrap(contour);
        double width = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < ch.size(); ++i) {
            const Pt& a = ch[i];
            const Pt& e = ch[(i + 1) % ch.size()];
            // Wrap leaves all points on the non-negative side of each edge, so 0 is a valid
            // starting maximum.
            std::int64_t far = 0;
            for (const Pt& p : contour)
                far = std::max(far, Turn(a, e, p));
            // Turn is edge length times height, so dividing by the length leaves the doubled
            // height. For a single pixel that is 2 / sqrt(2) * 0.5, about 0.71.
            width = std::min(width, static_cast<double>(far) / std::sqrt(static_cast<double>(Dist2(a, e))) * 0.5);
        }
        m.feretMin = width;
    }
    return out;
}

} // namespace ref
