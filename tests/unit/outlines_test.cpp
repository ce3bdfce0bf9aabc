/*
 * Checks region tracing and polygon filling against each other and against plain counting. Small
 * label maps, drawn as letters or generated from a fixed seed, go through TraceOutlines; the
 * signed areas of the rings must match the pixel counts, and filling the rings with FillRings must
 * rebuild the map. That round trip leans on the fill being right, so the PolygonFill tests check
 * it alone, on hand-worked spans, a literal crossing count and coordinates near the limits of
 * double.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "core/exchange/outlines.h"
#include "core/exchange/polygon_fill.h"

namespace {

using exchange::FillRings;
using exchange::RingD;
using exchange::TraceOutlines;

// A label image stored row by row: the pixel at x, y is labels[y * width + x], and a negative
// label is background.
struct Map {
    int width;
    int height;
    std::vector<int> labels;
};

// Reads 'a' as label 0, 'b' as 1 and '.' as -1. The width comes from the first row alone, so the
// rows must be equally long or later pixels shift, and there must be at least one row.
Map FromRows(const std::vector<const char*>& rows)
{
    Map m{static_cast<int>(std::string(rows[0]).size()), static_cast<int>(rows.size()), {}};
    for (const char* r : rows)
        for (const char* c = r; *c; ++c)
            m.labels.push_back(*c == '.' ? -1 : *c - 'a');
    return m;
}

RingD ToDouble(const exchange::Ring& ring)
{
    RingD out;
    for (const auto& v : ring)
        out.push_back({static_cast<double>(v.x), static_cast<double>(v.y)});
    return out;
}

// The pixels each region's polygons cover, filled back, as a label map (a polygon's own rings
// even-odd, the pieces together).
std::vector<int> Refill(const std::vector<exchange::RegionOutline>& outlines, int width, int height)
{
    // Starts as background, so pixels that no polygon covers compare equal to the -1 of the
    // expected map.
    std::vector<int> map(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), -1);
    for (std::size_t label = 0; label < outlines.size(); ++label) {
        for (const exchange::Polygon& p : outlines[label].polygons) {
            std::vector<RingD> rings{ToDouble(p.outer)};
            for (const auto& h : p.holes)
                rings.push_back(ToDouble(h));
            for (const exchange::Span& s : FillRings(rings, width, height))
                for (int x = s.x0; x < s.x1; ++x) {
                    int& cell = map[static_cast<std::size_t>(s.y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
                    // A cell still at -1 has not been filled yet; anything else means two pieces,
                    // of the same region or of two, claim the same pixel.
                    EXPECT_EQ(cell, -1) << "pieces of outlines overlap at " << x << "," << s.y;
                    cell = static_cast<int>(label);
                }
        }
    }
    return map;
}

// Every ring a closed chain of corners: axis-parallel steps, no repeated vertex in a row, no
// three collinear.
void ExpectCorners(const exchange::Ring& ring)
{
    // Fewer than four corners cannot close an axis-parallel ring. A failed ASSERT leaves only this
    // helper, so the caller goes on to its other checks.
    ASSERT_GE(ring.size(), 4u);
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = ring[i];
        const auto& b = ring[(i + 1) % n];
        const auto& c = ring[(i + 2) % n];
        // Exactly one coordinate may change: this rejects a diagonal step (both differ) as well as
        // a repeated vertex (neither differs).
        EXPECT_TRUE((a.x == b.x) != (a.y == b.y)) << "step " << i;
        EXPECT_FALSE((a.x == b.x && b.x == c.x) || (a.y == b.y && b.y == c.y)) << "collinear at " << i;
    }
}

// Checks a traced map in two independent ways, by area per region and by refilling the whole
// image. There must be an entry for each label below count, even one without pixels, whose area
// sum is then 0.
void ExpectExact(const Map& m, int count)
{
    const auto outlines = TraceOutlines(m.labels.data(), m.width, m.height, count);
    ASSERT_EQ(outlines.size(), static_cast<std::size_t>(count));
    for (int label = 0; label < count; ++label) {
        std::int64_t pixels = 0;
        for (int v : m.labels)
            pixels += v == label;
        // Outer rings count positive and holes negative, so their sum is twice the region's pixel
        // count. For the 3 × 3 ring with a hole: 18 - 2 = 16, twice its 8 pixels.
        std::int64_t twice = 0;
        for (const auto& p : outlines[static_cast<std::size_t>(label)].polygons) {
            ExpectCorners(p.outer);
            EXPECT_GT(exchange::TwiceSignedArea(p.outer), 0);
            twice += exchange::TwiceSignedArea(p.outer);
            for (const auto& h : p.holes) {
                ExpectCorners(h);
                EXPECT_LT(exchange::TwiceSignedArea(h), 0);
                twice += exchange::TwiceSignedArea(h);
            }
        }
        EXPECT_EQ(twice, 2 * pixels) << "region " << label;
    }
    // The tracer treats labels outside 0 to count - 1 as background, so they must come back as -1.
    std::vector<int> expected = m.labels;
    for (int& v : expected)
        if (v < 0 || v >= count)
            v = -1;
    EXPECT_EQ(Refill(outlines, m.width, m.height), expected);
}

TEST(Outlines, DesignedShapes)
{
    struct Case {
        const char* name;
        std::vector<const char*> rows;
        int count;
        std::vector<std::pair<int, int>> piecesAndHoles; // per region: pieces, holes in all
    };
    // The counts fix the connectivity: region pixels touching only at a corner form one piece,
    // while background pixels touching only at a corner stay apart. Hence the diagonal pair is one
    // piece, the two diagonal gaps are two holes, and the U's gap does not join the outside
    // through its corner.
    const std::vector<Case> cases = {
        {"one pixel", {"a"}, 1, {{1, 0}}},
        {"square at the border", {"aa.", "aa.", "..."}, 1, {{1, 0}}},
        {"ring with a hole", {"aaa", "a.a", "aaa"}, 1, {{1, 1}}},
        {"other region in the hole", {"aaaa", "abba", "aaaa"}, 2, {{1, 1}, {1, 0}}},
        {"corners joined", {"a.", ".a"}, 1, {{1, 0}}},
        {"U closed at a corner makes a hole", {"aaa.", "a..a", "aaaa"}, 1, {{1, 1}}},
        {"two pieces, one inside the other's hole",
         {"aaaaa", "a...a", "a.a.a", "a...a", "aaaaa"}, 1, {{2, 1}}},
        {"hole touching the hole at a corner", {"aaaa", "a.aa", "aa.a", "aaaa"}, 1, {{1, 2}}},
        {"line one pixel wide", {"aaaaaa"}, 1, {{1, 0}}},
        {"L", {"a..", "a..", "aaa"}, 1, {{1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Map m = FromRows(c.rows);
        ExpectExact(m, c.count);
        const auto outlines = TraceOutlines(m.labels.data(), m.width, m.height, c.count);
        for (std::size_t r = 0; r < c.piecesAndHoles.size(); ++r) {
            std::size_t holes = 0;
            for (const auto& p : outlines[r].polygons)
                holes += p.holes.size();
            EXPECT_EQ(outlines[r].polygons.size(), static_cast<std::size_t>(c.piecesAndHoles[r].first)) << r;
            EXPECT_EQ(holes, static_cast<std::size_t>(c.piecesAndHoles[r].second)) << r;
        }
    }
    // The ring's corners as traced: clockwise as drawn, from the first pixel's top left.
    const Map l = FromRows({"a..", "a..", "aaa"});
    // Compared as an exact sequence, so the starting corner and the direction matter as well as
    // the shape.
    const auto outline = TraceOutlines(l.labels.data(), l.width, l.height, 1);
    const exchange::Ring expected{{0, 0}, {1, 0}, {1, 2}, {3, 2}, {3, 3}, {0, 3}};
    EXPECT_EQ(outline[0].polygons[0].outer, expected);
}

TEST(Outlines, RandomMapsFillBackExactly)
{
    std::mt19937 rng(41);
    for (int round = 0; round < 300; ++round) {
        const int w = 1 + static_cast<int>(rng() % 24);
        const int h = 1 + static_cast<int>(rng() % 24);
        const int count = 1 + static_cast<int>(rng() % 5);
        Map m{w, h, std::vector<int>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h))};
        // Blobs and noise, labels out of range among them (background to the tracer).
        const int density = static_cast<int>(rng() % 100);
        // A drawn label lies between -3 and count, so both negative labels and the first one past
        // the range occur. A density of 0 leaves the map all background.
        for (int& v : m.labels)
            v = static_cast<int>(rng() % 100) < density ? static_cast<int>(rng() % (count + 1)) - (rng() % 2 ? 0 : 3)
                                                        : -1;
        // On odd rounds about two thirds of the pixels copy the one above. Working downwards lets
        // a copy be copied again, which grows vertical runs instead of pure noise.
        if (round % 2)
            for (int y = 1; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (rng() % 3)
                        m.labels[static_cast<std::size_t>(y * w + x)] = m.labels[static_cast<std::size_t>((y - 1) * w + x)];
        SCOPED_TRACE(round);
        ExpectExact(m, count);
        // The EXPECT checks do not stop the loop, so this ends it at the first failing map.
        if (HasFailure())
            return;
    }
}

TEST(PolygonFill, PixelCentresInside)
{
    // A triangle whose edges pass through pixel centres and between them, clipped on the left.
    const std::vector<RingD> triangle{{{-2.0, 0.0}, {4.0, 0.0}, {-2.0, 6.0}}};
    std::vector<exchange::Span> spans = FillRings(triangle, 5, 5);
    // Row y: centre line y + 0.5, inside for x + 0.5 < 3.5 - y; row 3 keeps none.
    ASSERT_EQ(spans.size(), 3u);
    // In row 0 the slanted edge crosses at 3.5, exactly the centre of pixel 3, which is left out:
    // the span is 0 to 3 with x1 exclusive. Rows 1 and 2 end at 2 and 1.
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(spans[static_cast<std::size_t>(y)].y, y);
        EXPECT_EQ(spans[static_cast<std::size_t>(y)].x0, 0);
        EXPECT_EQ(spans[static_cast<std::size_t>(y)].x1, 3 - y);
    }
    // Rings wholly outside, degenerate rings and an empty image give nothing.
    EXPECT_TRUE(FillRings({{{10, 10}, {20, 10}, {20, 20}}}, 5, 5).empty());
    // Two vertices enclose no area.
    EXPECT_TRUE(FillRings({{{0, 0}, {5, 5}}}, 5, 5).empty());
    EXPECT_TRUE(FillRings(triangle, 0, 0).empty());
    // A self-intersecting bow tie: even-odd, each lobe once.
    const auto bow = FillRings({{{0, 0}, {4, 4}, {4, 0}, {0, 4}}}, 4, 4);
    // Rows 0 to 3 hold 1, 3, 3 and 1 pixels. On row 0 the crossings are 0, 0.5, 3.5 and 4: centre
    // 0.5 lies on a right edge and is out, centre 3.5 on a left edge and is in.
    int pixels = 0;
    for (const auto& s : bow)
        pixels += s.x1 - s.x0;
    EXPECT_EQ(pixels, 8); // the lobes' area; a centre on an edge counts on one side only
}

TEST(PolygonFill, RowCrossingsCountEveryEdgeOnEveryCentreLine)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        const int height = 1 + static_cast<int>(rng() % 40);
        std::vector<RingD> rings(1 + rng() % 3);
        // Rings get 0 to 8 vertices, so some are too short to count. Heights are quarters from -10
        // to 39.75, exact in double, so vertices fall right on centre lines and also outside the
        // image.
        for (RingD& ring : rings)
            for (int v = static_cast<int>(rng() % 9); v > 0; --v)
                ring.push_back({static_cast<double>(rng() % 50), (static_cast<int>(rng() % 200) - 40) * 0.25});
        long long literal = 0;
        for (const RingD& ring : rings)
            for (std::size_t i = 0; ring.size() >= 3 && i < ring.size(); ++i) {
                const exchange::PointD a = ring[i], b = ring[(i + 1) % ring.size()];
                // The lower end counts and the upper does not: an edge from 0.5 to 2.5 crosses
                // rows 0 and 1, not 2. A horizontal edge crosses none, and a vertex where two
                // edges continue upwards or downwards is counted once.
                for (int y = 0; y < height; ++y)
                    literal += std::min(a.y, b.y) <= y + 0.5 && y + 0.5 < std::max(a.y, b.y);
            }
        ASSERT_EQ(exchange::RowCrossings(rings, height), literal) << round;
    }
}

TEST(PolygonFill, CoordinatesAtTheEndsOfTheDoubleRange)
{
    // Edges whose plain crossing overflows (0 × inf at a centre line, inf / inf): each ring's
    // pixels in a 10 × 10 image, counted per row. Such coordinates carry no pixel's precision:
    // where the rows are not decided by the shape (empty perRow), only the bounds are asked.
    struct Case {
        const char* what;
        std::vector<RingD> rings;
        std::vector<int> perRow;
    };
    const std::vector<Case> cases{
        {"a wedge whose long edge starts on row 0's centre line",
         {{{-1e308, 0.5}, {1e308, 100.5}, {1e308, 0.5}}},
         std::vector<int>(10, 10)},
        {"a diagonal from one end of the range to the other",
         {{{-1e308, -1e308}, {1e308, 1e308}, {1e308, -1e308}}},
         {}},
        {"the same ring the other way round, with a hole of the same kind",
         {{{1e308, -1e308}, {1e308, 1e308}, {-1e308, -1e308}}, {{-1e308, 1e308}, {1e308, -1e308}, {5, 5}}},
         {}},
        {"a rectangle wider than the range's half on both sides",
         {{{-1.7e308, 2}, {1.7e308, 2}, {1.7e308, 4}, {-1.7e308, 4}}},
         {0, 0, 10, 10, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> perRow(10, 0);
        for (const exchange::Span& s : FillRings(c.rings, 10, 10)) {
            // Must stop the test before s.y is used as an index into perRow.
            ASSERT_TRUE(s.y >= 0 && s.y < 10 && s.x0 >= 0 && s.x0 < s.x1 && s.x1 <= 10)
                << s.y << ": " << s.x0 << " .. " << s.x1;
            perRow[static_cast<std::size_t>(s.y)] += s.x1 - s.x0;
        }
        if (!c.perRow.empty()) {
            EXPECT_EQ(perRow, c.perRow);
        }
    }
}

} // namespace
