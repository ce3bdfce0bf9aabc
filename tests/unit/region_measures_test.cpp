// The region measures: designed shapes with values worked out by hand, the optimised pass
// against the literal twin bit for bit on many label maps, one thread against many, and
// scikit-image's regionprops itself on the same label images when Python has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/measures/region_measures.h"
#include "reference/literal_measures.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A label map with its planes, drawn from text: '.' background, 'a'.. regions 0..
struct Map {
    int width = 0;
    int height = 0;
    int count = 0;
    std::vector<int> labels;
    std::vector<std::uint8_t> red, green, blue;

    measures::LabelImage View() const
    {
        return {labels.data(), red.data(), green.data(), blue.data(), width, height, count};
    }
};

Map Blank(int w, int h)
{
    Map m;
    m.width = w;
    m.height = h;
    m.labels.assign(static_cast<std::size_t>(w) * h, -1);
    m.red.assign(m.labels.size(), 0);
    m.green.assign(m.labels.size(), 0);
    m.blue.assign(m.labels.size(), 0);
    return m;
}

Map FromRows(const std::vector<std::string>& rows)
{
    Map m = Blank(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            if (c != '.') {
                m.labels[static_cast<std::size_t>(y) * m.width + x] = c - 'a';
                m.count = std::max(m.count, c - 'a' + 1);
            }
        }
    return m;
}

// One region drawn by a predicate on (x, y) in a w x h image.
template <class In> Map Shape(int w, int h, const In& in)
{
    Map m = Blank(w, h);
    m.count = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (in(x, y))
                m.labels[static_cast<std::size_t>(y) * w + x] = 0;
    return m;
}

struct Expected {
    const char* name;
    Map map;
    std::int64_t area;
    double perimeter;
    std::int64_t convexArea;
    double feretMax;
    double feretMin;
    double major;
    double minor;
    double orientation;
};

TEST(RegionMeasures, DesignedShapesHaveTheirKnownValues)
{
    // A square of side s: every border pixel has two border 4-neighbours and no border
    // diagonal but at the corners' insides, so each weighs 1: 4 (s - 1). The contour of its
    // convex image (itself) runs half a pixel outside; its longest chord joins the midpoints
    // at opposite corners, sqrt(s^2 + (s - 1)^2); its width is s. Both variances are
    // (s^2 - 1) / 12 and tie: the orientation is pi/4.
    const double squareAxis = 4 * std::sqrt((10.0 * 10.0 - 1) / 12);
    // A line of L pixels: the ends have one border neighbour (weight 0), the rest two: L - 2.
    const double lineAxis = 4 * std::sqrt((7.0 * 7.0 - 1) / 12);
    // The L of five pixels: rows and columns tie, the mixed moment is negative: -pi/4 (the
    // shape lies along the anti-diagonal); its convex image adds the pixel (1, 1).
    // A ring: a disc of radius 6 less the disc of radius 3 (both x^2 + y^2 <= r^2).
    const std::vector<Expected> cases = {
        {"square 10", Shape(14, 14, [](int x, int y) { return x >= 2 && x < 12 && y >= 2 && y < 12; }), 100, 36, 100,
         std::sqrt(181.0), 10, squareAxis, squareAxis, kPi / 4},
        {"line 7 across", Shape(9, 3, [](int x, int y) { return y == 1 && x >= 1 && x <= 7; }), 7, 5, 7, 7, 1, lineAxis,
         0, kPi / 2},
        {"line 7 down", Shape(3, 9, [](int x, int y) { return x == 1 && y >= 1 && y <= 7; }), 7, 5, 7, 7, 1, lineAxis,
         0, 0},
        {"L of five", FromRows({"aaa", "a..", "a.."}), 5, 3, 6, std::sqrt(13.0), 2.1213203435596424,
         4 * std::sqrt(0.64 + 0.36), 4 * std::sqrt(0.64 - 0.36), -kPi / 4},
        {"L of three", FromRows({"aa", "a."}), 3, 1 + std::sqrt(2.0) + 1, 3, std::sqrt(5.0), 1.4142135623730951,
         4 * std::sqrt(2.0 / 9 + 1.0 / 9), 4 * std::sqrt(2.0 / 9 - 1.0 / 9), -kPi / 4},
        {"one pixel", FromRows({"...", ".a.", "..."}), 1, 0, 1, 1, std::sqrt(0.5), 0, 0, kPi / 4},
    };
    for (const Expected& c : cases) {
        const auto got = measures::MeasureRegions(c.map.View(), 1);
        ASSERT_EQ(got.size(), 1u) << c.name;
        const measures::RegionMeasures& m = got[0];
        EXPECT_EQ(m.label, 1) << c.name;
        EXPECT_EQ(m.area, c.area) << c.name;
        EXPECT_NEAR(m.perimeter, c.perimeter, 1e-12) << c.name;
        EXPECT_EQ(m.convexArea, c.convexArea) << c.name;
        EXPECT_DOUBLE_EQ(m.solidity, static_cast<double>(c.area) / static_cast<double>(c.convexArea)) << c.name;
        EXPECT_NEAR(m.feretMax, c.feretMax, 1e-12) << c.name;
        EXPECT_NEAR(m.feretMin, c.feretMin, 1e-12) << c.name;
        EXPECT_NEAR(m.majorAxis, c.major, 1e-12) << c.name;
        EXPECT_NEAR(m.minorAxis, c.minor, 1e-7) << c.name;
        EXPECT_NEAR(m.orientation, c.orientation, 1e-12) << c.name;
        EXPECT_NEAR(m.equivalentDiameter, std::sqrt(4 * static_cast<double>(c.area) / kPi), 1e-12) << c.name;
        const double circ = c.perimeter > 0 ? std::min(1.0, 4 * kPi * static_cast<double>(c.area) / (c.perimeter * c.perimeter)) : 1.0;
        EXPECT_NEAR(m.circularity, circ, 1e-12) << c.name;
    }

    // The ring: the holes make it less solid; its convex image is the outer disc.
    const Map ring = Shape(17, 17, [](int x, int y) {
        const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
        return d <= 36 && d > 9;
    });
    const Map disc = Shape(17, 17, [](int x, int y) { return (x - 8) * (x - 8) + (y - 8) * (y - 8) <= 36; });
    const auto r = measures::MeasureRegions(ring.View(), 1).at(0);
    const auto d = measures::MeasureRegions(disc.View(), 1).at(0);
    EXPECT_EQ(d.area, 113);
    EXPECT_EQ(r.area, 113 - 29);
    EXPECT_EQ(r.convexArea, d.convexArea);
    // The hull runs through the pixels' edge midpoints, so it takes in 8 pixels beyond the
    // disc (scikit-image's figures: 121, 38.627..., 57.941..., 13.1529...).
    EXPECT_EQ(d.convexArea, 121);
    EXPECT_DOUBLE_EQ(r.solidity, 84.0 / 121.0);
    EXPECT_NEAR(d.perimeter, 38.62741699796952, 1e-12);
    EXPECT_NEAR(r.perimeter, 57.94112549695427, 1e-12); // the inner border counts too
    EXPECT_NEAR(d.feretMax, 13.152946437965905, 1e-12);
    EXPECT_EQ(r.feretMax, d.feretMax);
    EXPECT_EQ(r.feretMin, d.feretMin);
    EXPECT_DOUBLE_EQ(d.centroidX, 8);
    EXPECT_DOUBLE_EQ(d.centroidY, 8);
    EXPECT_EQ(d.majorAxis, d.minorAxis);
    EXPECT_DOUBLE_EQ(d.orientation, kPi / 4);
    EXPECT_FALSE(d.touchesEdge);
    EXPECT_EQ(d.bboxX, 2);
    EXPECT_EQ(d.bboxY, 2);
    EXPECT_EQ(d.bboxW, 13);
    EXPECT_EQ(d.bboxH, 13);
}

TEST(RegionMeasures, ColoursGreyAndEdgeOfEachRegion)
{
    Map m = FromRows({"aab.", "a.bb", "...c"});
    const std::uint8_t r[] = {10, 20, 200, 0, 30, 0, 255, 255, 0, 0, 0, 7};
    const std::uint8_t g[] = {40, 50, 100, 0, 60, 0, 255, 0, 0, 0, 0, 7};
    const std::uint8_t b[] = {70, 80, 0, 0, 90, 0, 255, 0, 0, 0, 0, 7};
    m.red.assign(r, r + 12);
    m.green.assign(g, g + 12);
    m.blue.assign(b, b + 12);
    m.labels[4] = 0; // (0, 1) belongs to a
    const auto got = measures::MeasureRegions(m.View(), 1);
    ASSERT_EQ(got.size(), 3u);
    const auto gray = [](int rr, int gg, int bb) { return static_cast<int>((0.587 * gg + 0.299 * rr) + 0.114 * bb); };
    // a: (0,0) (1,0) (0,1)
    EXPECT_DOUBLE_EQ(got[0].meanR, 20);
    EXPECT_DOUBLE_EQ(got[0].meanG, 50);
    EXPECT_DOUBLE_EQ(got[0].meanB, 80);
    EXPECT_EQ(got[0].minGray, gray(10, 40, 70));
    EXPECT_EQ(got[0].maxGray, gray(30, 60, 90));
    EXPECT_EQ(got[0].integratedDensity, gray(10, 40, 70) + gray(20, 50, 80) + gray(30, 60, 90));
    // b: (2,0) (2,1) (3,1): grey of white is 255 exactly, of pure red 76.
    EXPECT_EQ(got[1].maxGray, 255);
    EXPECT_EQ(got[1].minGray, gray(255, 0, 0));
    EXPECT_DOUBLE_EQ(got[1].centroidX, 7.0 / 3);
    EXPECT_DOUBLE_EQ(got[1].centroidY, 2.0 / 3);
    for (const auto& x : got)
        EXPECT_TRUE(x.touchesEdge) << x.label;
    EXPECT_EQ(got[2].integratedDensity, 7);

    // Every pixel value's grey as the cursor's.
    for (int rr = 0; rr < 256; rr += 3)
        for (int gg = 0; gg < 256; gg += 5)
            for (int bb = 0; bb < 256; ++bb)
                ASSERT_EQ(measures::PixelGray(rr, gg, bb), gray(rr, gg, bb)) << rr << ' ' << gg << ' ' << bb;

    // Every colour once, a region a row of 4096 (red and green fixed along the row, blue
    // counting, then the next green): the sums, least and greatest of each region as the
    // cursor's grey values give them pixel by pixel.
    Map all = Blank(4096, 4096);
    all.count = 4096;
    for (int y = 0; y < 4096; ++y)
        for (int x = 0; x < 4096; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * 4096 + static_cast<std::size_t>(x);
            const int c = y * 4096 + x;
            all.labels[i] = y;
            all.red[i] = static_cast<std::uint8_t>(c >> 16);
            all.green[i] = static_cast<std::uint8_t>(c >> 8);
            all.blue[i] = static_cast<std::uint8_t>(c);
        }
    const auto rows = measures::MeasureRegions(all.View());
    ASSERT_EQ(rows.size(), 4096u);
    for (int y = 0; y < 4096; ++y) {
        std::int64_t sum = 0, sr = 0, sg = 0, sb = 0;
        int least = 256, greatest = -1;
        for (int x = 0; x < 4096; ++x) {
            const int c = y * 4096 + x;
            const int v = gray(c >> 16, (c >> 8) & 255, c & 255);
            sum += v;
            sr += c >> 16;
            sg += (c >> 8) & 255;
            sb += c & 255;
            least = std::min(least, v);
            greatest = std::max(greatest, v);
        }
        const measures::RegionMeasures& m = rows[static_cast<std::size_t>(y)];
        ASSERT_EQ(m.integratedDensity, sum) << "row " << y;
        ASSERT_EQ(m.minGray, least) << "row " << y;
        ASSERT_EQ(m.maxGray, greatest) << "row " << y;
        ASSERT_EQ(m.meanR, static_cast<double>(sr) / 4096) << "row " << y;
        ASSERT_EQ(m.meanG, static_cast<double>(sg) / 4096) << "row " << y;
        ASSERT_EQ(m.meanB, static_cast<double>(sb) / 4096) << "row " << y;
    }
}

// Random label maps: blobs grown from seeds, scattered pixels, labels held by several pieces,
// empty labels, pixels at the edges.
Map RandomMap(std::mt19937& rng, int w, int h, int count)
{
    Map m = Blank(w, h);
    m.count = count;
    std::uniform_int_distribution<int> px(0, w - 1), py(0, h - 1), lab(0, count - 1), kind(0, 9), byte(0, 255);
    const int style = kind(rng);
    for (std::size_t i = 0; i < m.labels.size(); ++i) {
        m.red[i] = static_cast<std::uint8_t>(byte(rng));
        m.green[i] = static_cast<std::uint8_t>(byte(rng));
        m.blue[i] = static_cast<std::uint8_t>(byte(rng));
        if (style < 3 && kind(rng) < 3)
            m.labels[i] = lab(rng);
    }
    const int blobs = 1 + count + kind(rng);
    for (int s = 0; s < blobs; ++s) {
        const int label = lab(rng);
        int x = px(rng), y = py(rng);
        const int steps = 1 + kind(rng) * kind(rng) * 3;
        for (int t = 0; t < steps; ++t) {
            m.labels[static_cast<std::size_t>(y) * w + x] = label;
            switch (kind(rng) % 4) {
            case 0: x = std::min(w - 1, x + 1); break;
            case 1: x = std::max(0, x - 1); break;
            case 2: y = std::min(h - 1, y + 1); break;
            default: y = std::max(0, y - 1); break;
            }
        }
    }
    // Negative values other than -1 and labels past the count are background too.
    m.labels[0] = -2;
    m.labels.back() = count + 3;
    return m;
}

void ExpectSame(const measures::RegionMeasures& a, const measures::RegionMeasures& b, const std::string& what)
{
    EXPECT_EQ(a.label, b.label) << what;
    EXPECT_EQ(a.area, b.area) << what;
    EXPECT_EQ(a.bboxX, b.bboxX) << what;
    EXPECT_EQ(a.bboxY, b.bboxY) << what;
    EXPECT_EQ(a.bboxW, b.bboxW) << what;
    EXPECT_EQ(a.bboxH, b.bboxH) << what;
    EXPECT_EQ(a.convexArea, b.convexArea) << what;
    EXPECT_EQ(a.minGray, b.minGray) << what;
    EXPECT_EQ(a.maxGray, b.maxGray) << what;
    EXPECT_EQ(a.integratedDensity, b.integratedDensity) << what;
    EXPECT_EQ(a.touchesEdge, b.touchesEdge) << what;
    const double* fa[] = {&a.centroidX, &a.centroidY, &a.perimeter, &a.circularity, &a.equivalentDiameter,
                          &a.majorAxis, &a.minorAxis, &a.orientation, &a.feretMax, &a.feretMin,
                          &a.solidity, &a.meanR, &a.meanG, &a.meanB};
    const double* fb[] = {&b.centroidX, &b.centroidY, &b.perimeter, &b.circularity, &b.equivalentDiameter,
                          &b.majorAxis, &b.minorAxis, &b.orientation, &b.feretMax, &b.feretMin,
                          &b.solidity, &b.meanR, &b.meanG, &b.meanB};
    const char* names[] = {"centroidX", "centroidY", "perimeter", "circularity", "equivalentDiameter",
                           "majorAxis", "minorAxis", "orientation", "feretMax", "feretMin",
                           "solidity", "meanR", "meanG", "meanB"};
    for (std::size_t i = 0; i < std::size(fa); ++i)
        EXPECT_EQ(std::memcmp(fa[i], fb[i], sizeof(double)), 0) << what << ' ' << names[i] << ": " << *fa[i] << " vs " << *fb[i];
}

TEST(RegionMeasures, EqualToTheLiteralTwinBitForBit)
{
    std::mt19937 rng(2411);
    for (int trial = 0; trial < 300; ++trial) {
        std::uniform_int_distribution<int> side(1, 40), cnt(1, 25);
        const Map m = RandomMap(rng, side(rng), side(rng), cnt(rng));
        const auto fast = measures::MeasureRegions(m.View(), 1 + trial % 4);
        const auto plain = ref::MeasureRegions(m.View());
        ASSERT_EQ(fast.size(), plain.size());
        for (std::size_t k = 0; k < fast.size(); ++k)
            ExpectSame(fast[k], plain[k], "trial " + std::to_string(trial) + " region " + std::to_string(k + 1));
        if (HasFailure())
            return;
    }
}

// Cells as a run finds them, on an image large enough to be cut into chunks of rows for
// several threads: discs and ellipses of radii up to 20 at every angle, thin lines, shapes
// that overlap (the later one over the earlier, so some are bitten into or cut in two) and
// pieces of one label far apart; many of them cross the rows where the chunks meet.
Map CellsMap(std::mt19937& rng, int w, int h)
{
    Map m = Blank(w, h);
    std::uniform_int_distribution<int> byte(0, 255), kind(0, 9);
    for (std::size_t i = 0; i < m.labels.size(); ++i) {
        m.red[i] = static_cast<std::uint8_t>(byte(rng));
        m.green[i] = static_cast<std::uint8_t>(byte(rng));
        m.blue[i] = static_cast<std::uint8_t>(byte(rng));
    }
    std::uniform_real_distribution<double> angle(0, kPi), radius(0.5, 20), unit(0, 1);
    for (double gy = 12; gy < h + 10; gy += 34)
        for (double gx = 12; gx < w + 10; gx += 34) {
            const double a = angle(rng);
            const double ra = radius(rng);
            const double rb = kind(rng) < 2 ? 0.6 : std::min(ra, radius(rng));
            const double cx = gx + 8 * unit(rng), cy = gy + 8 * unit(rng);
            const int label = kind(rng) == 0 && m.count > 0 ? m.count / 2 : m.count++;
            for (int y = std::max(0, static_cast<int>(cy) - 22); y <= std::min(h - 1, static_cast<int>(cy) + 22); ++y)
                for (int x = std::max(0, static_cast<int>(cx) - 22); x <= std::min(w - 1, static_cast<int>(cx) + 22); ++x) {
                    const double u = (x - cx) * std::cos(a) + (y - cy) * std::sin(a);
                    const double v = -(x - cx) * std::sin(a) + (y - cy) * std::cos(a);
                    if ((u / ra) * (u / ra) + (v / rb) * (v / rb) <= 1)
                        m.labels[static_cast<std::size_t>(y) * w + x] = label;
                }
        }
    return m;
}

TEST(RegionMeasures, CellsAcrossChunksEqualToTheLiteralTwin)
{
    std::mt19937 rng(8141);
    const Map cells = CellsMap(rng, 800, 720);
    ASSERT_GT(cells.count, 400);
    // A row, cut into more chunks than it has rows: a region every 10000 columns, of pixels
    // in some of its 40 columns.
    const Map strip = [&] {
        Map m = Blank(600000, 1);
        m.count = 60;
        std::uniform_int_distribution<int> coin(0, 2);
        for (int x = 0; x < m.width; ++x)
            if (x % 10000 < 40 && coin(rng) != 0)
                m.labels[static_cast<std::size_t>(x)] = x / 10000;
        return m;
    }();
    for (const Map* m : {&cells, &strip}) {
        const auto plain = ref::MeasureRegions(m->View());
        for (const int threads : {1, 3, 16}) {
            const auto fast = measures::MeasureRegions(m->View(), threads);
            ASSERT_EQ(fast.size(), plain.size());
            for (std::size_t k = 0; k < fast.size(); ++k)
                ExpectSame(fast[k], plain[k],
                           std::to_string(m->width) + " wide, " + std::to_string(threads) + " threads, region " +
                               std::to_string(k + 1));
            if (HasFailure())
                return;
        }
    }
}

TEST(RegionMeasures, ManyThreadsGiveTheSameAsOne)
{
    std::mt19937 rng(77);
    const Map m = RandomMap(rng, 1024, 520, 900);
    const auto one = measures::MeasureRegions(m.View(), 1);
    const auto many = measures::MeasureRegions(m.View(), 8);
    ASSERT_EQ(one.size(), many.size());
    for (std::size_t k = 0; k < one.size(); ++k)
        ExpectSame(one[k], many[k], "region " + std::to_string(k + 1));
}

// A pass over the map as a run's final pass makes it: the rows cut into `chunks`, each taken
// by one of `workers` workers (a worker's chunks in increasing order), the workers' rows
// interleaved at random. A row holds other values (background where a region is, region 0
// elsewhere; labels from count on are background too) until its chunk makes it final; its runs are given split at random points, as
// the pieces of a band give them. The measures the pass gathers.
std::vector<measures::RegionMeasures> MeasureInPass(const Map& m, int workers, int chunks, std::mt19937& rng)
{
    Map pass = m;
    for (int& v : pass.labels)
        v = v >= 0 && v < m.count ? -1 : 0;
    measures::PassMeasures measures;
    if (!measures.Start(pass.View(), workers))
        return {};
    struct Lane {
        std::vector<int> chunks;
        std::size_t next = 0;
        int row = 0;
        int end = 0;
    };
    std::vector<Lane> lanes(static_cast<std::size_t>(workers));
    for (int c = 0; c < chunks; ++c)
        lanes[rng() % lanes.size()].chunks.push_back(c);
    const auto rowOf = [&](int chunk) { return static_cast<int>(static_cast<std::int64_t>(m.height) * chunk / chunks); };
    const std::size_t w = static_cast<std::size_t>(m.width);
    for (;;) {
        std::vector<int> busy;
        for (int i = 0; i < workers; ++i) {
            const Lane& l = lanes[static_cast<std::size_t>(i)];
            if (l.row < l.end || l.next < l.chunks.size())
                busy.push_back(i);
        }
        if (busy.empty())
            break;
        const int worker = busy[rng() % busy.size()];
        Lane& l = lanes[static_cast<std::size_t>(worker)];
        if (l.row >= l.end) {
            const int chunk = l.chunks[l.next++];
            l.row = rowOf(chunk);
            l.end = rowOf(chunk + 1);
            measures.BeginChunk(worker, l.row, l.end);
            continue;
        }
        const int y = l.row++;
        int* row = pass.labels.data() + static_cast<std::size_t>(y) * w;
        std::copy_n(m.labels.data() + static_cast<std::size_t>(y) * w, w, row);
        for (std::size_t x = 0; x < w;) {
            const int v = row[x];
            std::size_t end = x + 1;
            while (end < w && row[end] == v)
                ++end;
            if (v >= 0 && v < m.count) {
                std::size_t at = x;
                while (at < end) {
                    const std::size_t cut = rng() % 4 == 0 ? at + 1 + rng() % (end - at) : end;
                    measures.AddRun(worker, y, v, static_cast<int>(at), static_cast<int>(cut));
                    at = cut;
                }
            }
            x = end;
        }
        measures.EndRow(worker, y);
    }
    return measures.Finish();
}

// Measured in a pass, as a run's final pass measures, the regions have the values the
// separate pass and the literal twin give, bit for bit: small random maps cut into chunks of
// every size down to one row, cells across many chunks of a large map, and one long row.
TEST(RegionMeasures, GatheredInAPassEqualToTheLiteralTwin)
{
    std::mt19937 rng(5150);
    const auto check = [&](const Map& m, int workers, int chunks, const std::string& what) {
        const auto gathered = MeasureInPass(m, workers, chunks, rng);
        const auto plain = ref::MeasureRegions(m.View());
        ASSERT_EQ(gathered.size(), plain.size()) << what;
        for (std::size_t k = 0; k < plain.size(); ++k)
            ExpectSame(gathered[k], plain[k], what + ", region " + std::to_string(k + 1));
    };
    for (int trial = 0; trial < 300; ++trial) {
        std::uniform_int_distribution<int> side(1, 40), cnt(1, 25);
        const Map m = RandomMap(rng, side(rng), side(rng), cnt(rng));
        const int chunks = 1 + static_cast<int>(rng() % static_cast<unsigned>(m.height));
        check(m, 1 + trial % 5, chunks,
              "trial " + std::to_string(trial) + ", " + std::to_string(chunks) + " chunks of " + std::to_string(m.height) +
                  " rows");
        if (HasFailure())
            return;
    }
    const Map cells = CellsMap(rng, 800, 720);
    for (const auto& [workers, chunks] : {std::pair{16, 64}, std::pair{3, 45}, std::pair{1, 1}, std::pair{5, 240}}) {
        check(cells, workers, chunks, "cells, " + std::to_string(workers) + " workers, " + std::to_string(chunks) + " chunks");
        if (HasFailure())
            return;
    }
    Map strip = Blank(50000, 1);
    strip.count = 5;
    for (int x = 0; x < strip.width; ++x)
        if (x % 10000 < 40 && rng() % 3 != 0)
            strip.labels[static_cast<std::size_t>(x)] = x / 10000;
    check(strip, 2, 1, "one row");
}

// Regions wider than a machine word: long runs with notches and holes at random columns,
// combs (rows of many runs of one region), steep and shallow staircases, wide ellipses, all
// overlapping at random, on maps up to a few hundred columns wide.
Map WideMap(std::mt19937& rng, int w, int h, int shapes)
{
    Map m = Blank(w, h);
    std::uniform_int_distribution<int> byte(0, 255), kind(0, 4), coin(0, 5);
    std::uniform_int_distribution<int> px(0, w - 1), py(0, h - 1);
    for (std::size_t i = 0; i < m.labels.size(); ++i) {
        m.red[i] = static_cast<std::uint8_t>(byte(rng));
        m.green[i] = static_cast<std::uint8_t>(byte(rng));
        m.blue[i] = static_cast<std::uint8_t>(byte(rng));
    }
    const auto set = [&](int x, int y, int label) {
        if (x >= 0 && x < w && y >= 0 && y < h)
            m.labels[static_cast<std::size_t>(y) * w + x] = label;
    };
    for (int s = 0; s < shapes; ++s) {
        const int label = m.count++;
        const int x0 = px(rng), y0 = py(rng), x1 = px(rng), y1 = py(rng);
        const int left = std::min(x0, x1), right = std::max(x0, x1), top = std::min(y0, y1), bottom = std::max(y0, y1);
        switch (kind(rng)) {
        case 0: // a block with notches and holes
            for (int y = top; y <= bottom; ++y)
                for (int x = left; x <= right; ++x)
                    if (coin(rng) != 0 || (x - left) % 7 != 3)
                        set(x, y, label);
            break;
        case 1: { // a comb
            const int step = 2 + coin(rng);
            for (int y = top; y <= bottom; ++y)
                for (int x = left; x <= right; ++x)
                    if (y == top || (x - left) % step == 0)
                        set(x, y, label);
            break;
        }
        case 2: // a staircase from corner to corner, one to a few pixels thick
            for (int t = 0, thick = 1 + coin(rng) % 3; t <= 400; ++t) {
                const int x = left + (right - left) * t / 400, y = top + (bottom - top) * t / 400;
                for (int d = 0; d < thick; ++d)
                    set(x + d, y, label);
            }
            break;
        case 3: { // a wide ellipse
            const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
            const double rx = std::max(0.6, (right - left) / 2.0), ry = std::max(0.6, (bottom - top) / 2.0);
            for (int y = top; y <= bottom; ++y)
                for (int x = left; x <= right; ++x)
                    if ((x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1)
                        set(x, y, label);
            break;
        }
        default: // a full-width band of one to three rows
            for (int y = top; y <= std::min(bottom, top + coin(rng) % 3); ++y)
                for (int x = 0; x < w; ++x)
                    set(x, y, label);
            break;
        }
    }
    return m;
}

TEST(RegionMeasures, WideRegionsEqualToTheLiteralTwin)
{
    std::mt19937 rng(6064);
    for (int trial = 0; trial < 60; ++trial) {
        std::uniform_int_distribution<int> side(60, 330), tall(1, 70), cnt(1, 12);
        const Map m = WideMap(rng, side(rng), tall(rng), cnt(rng));
        const auto plain = ref::MeasureRegions(m.View());
        const int chunks = 1 + static_cast<int>(rng() % static_cast<unsigned>(m.height));
        const std::vector<measures::RegionMeasures> ways[] = {measures::MeasureRegions(m.View(), 1 + trial % 4),
                                                              MeasureInPass(m, 1 + trial % 3, chunks, rng)};
        for (const auto& got : ways) {
            ASSERT_EQ(got.size(), plain.size()) << "trial " << trial;
            for (std::size_t k = 0; k < plain.size(); ++k)
                ExpectSame(got[k], plain[k], "trial " + std::to_string(trial) + " (" + std::to_string(m.width) + " x " +
                                                 std::to_string(m.height) + "), region " + std::to_string(k + 1));
        }
        if (HasFailure())
            return;
    }
}

// Random tiles side by side in one image (each tile's labels after the previous tile's), and
// a tile of ellipses and lines at many angles, as cells and debris look.
Map TiledMap(std::mt19937& rng)
{
    const int tile = 40;
    const int across = 8;
    const int down = 6;
    Map m = Blank(tile * across, tile * down);
    std::uniform_int_distribution<int> side(1, tile), cnt(1, 25), byte(0, 255);
    for (std::size_t i = 0; i < m.labels.size(); ++i) {
        m.red[i] = static_cast<std::uint8_t>(byte(rng));
        m.green[i] = static_cast<std::uint8_t>(byte(rng));
        m.blue[i] = static_cast<std::uint8_t>(byte(rng));
    }
    for (int t = 0; t < across * down - 1; ++t) {
        const Map part = RandomMap(rng, side(rng), side(rng), cnt(rng));
        const int ox = (t % across) * tile;
        const int oy = (t / across) * tile;
        for (int y = 0; y < part.height; ++y)
            for (int x = 0; x < part.width; ++x) {
                const int v = part.labels[static_cast<std::size_t>(y) * part.width + x];
                if (v >= 0 && v < part.count)
                    m.labels[static_cast<std::size_t>(oy + y) * m.width + ox + x] = m.count + v;
            }
        m.count += part.count;
    }
    // The last tile: an ellipse or a thick line per 10 x 10 cell, at random angles.
    std::uniform_real_distribution<double> angle(0, kPi), axis(0.5, 4.8);
    const int ox = (across - 1) * tile;
    const int oy = (down - 1) * tile;
    for (int cell = 0; cell < 16; ++cell) {
        const double a = angle(rng), major = axis(rng), minor = std::min(major, axis(rng)) * (cell % 3 == 0 ? 0.2 : 1);
        const double cx = ox + (cell % 4) * 10 + 4.5, cy = oy + (cell / 4) * 10 + 4.5;
        bool any = false;
        for (int y = oy + (cell / 4) * 10; y < oy + (cell / 4) * 10 + 10; ++y)
            for (int x = ox + (cell % 4) * 10; x < ox + (cell % 4) * 10 + 10; ++x) {
                const double u = (x - cx) * std::cos(a) + (y - cy) * std::sin(a);
                const double v = -(x - cx) * std::sin(a) + (y - cy) * std::cos(a);
                if ((u / major) * (u / major) + (v / std::max(minor, 0.5)) * (v / std::max(minor, 0.5)) <= 1) {
                    m.labels[static_cast<std::size_t>(y) * m.width + x] = m.count;
                    any = true;
                }
            }
        if (any)
            ++m.count;
    }
    return m;
}

bool Near(double a, double b, double scale)
{
    return std::fabs(a - b) <= 1e-9 * scale;
}

TEST(RegionMeasures, EqualToScikitImageRegionprops)
{
    const char* python = "/usr/bin/python3";
    if (std::system("/usr/bin/python3 -c 'import skimage.measure, scipy.spatial' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no scikit-image for " << python << " (Debian's python3-skimage)";
    char dir[] = "/tmp/ostrana-measures-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string base = dir;
    std::mt19937 rng(524);
    int compared = 0;
    for (int round = 0; round < 2; ++round) {
        const Map m = TiledMap(rng);
        {
            std::ofstream labels(base + "/labels", std::ios::binary);
            std::ofstream rgb(base + "/rgb", std::ios::binary);
            for (std::size_t i = 0; i < m.labels.size(); ++i) {
                const int v = m.labels[i];
                const std::int32_t l = v >= 0 && v < m.count ? v + 1 : 0;
                labels.write(reinterpret_cast<const char*>(&l), 4);
                const char px[3] = {static_cast<char>(m.red[i]), static_cast<char>(m.green[i]),
                                    static_cast<char>(m.blue[i])};
                rgb.write(px, 3);
            }
        }
        const std::string command = std::string(python) + " " + OSTRANA_TEST_DATA "/measures/regionprops.py " +
                                    std::to_string(m.width) + " " + std::to_string(m.height) + " " + base +
                                    "/labels " + base + "/rgb > " + base + "/out";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const auto ours = measures::MeasureRegions(m.View());
        std::ifstream in(base + "/out");
        std::string line;
        int lines = 0;
        while (std::getline(in, line)) {
            ++lines;
            std::istringstream f(line);
            int label;
            f >> label;
            ASSERT_GE(label, 1);
            ASSERT_LE(label, static_cast<int>(ours.size()));
            const measures::RegionMeasures& o = ours[static_cast<std::size_t>(label - 1)];
            std::int64_t area, convex, integrated;
            int bx, by, bw, bh, minGray, maxGray, edge, tie, mixed;
            double cx, cy, perim, circ, eqd, major, minor, orient, fmax, fmin, solidity, mr, mg, mb;
            f >> area >> cx >> cy >> bx >> by >> bw >> bh >> perim >> circ >> eqd >> major >> minor >> orient >>
                fmax >> fmin >> convex >> solidity >> mr >> mg >> mb >> minGray >> maxGray >> integrated >> edge >>
                tie >> mixed;
            ASSERT_TRUE(f) << line;
            const std::string what = "label " + std::to_string(label) + ": " + line;
            EXPECT_EQ(o.area, area) << what;
            EXPECT_EQ(o.bboxX, bx) << what;
            EXPECT_EQ(o.bboxY, by) << what;
            EXPECT_EQ(o.bboxW, bw) << what;
            EXPECT_EQ(o.bboxH, bh) << what;
            EXPECT_EQ(o.convexArea, convex) << what;
            EXPECT_EQ(o.minGray, minGray) << what;
            EXPECT_EQ(o.maxGray, maxGray) << what;
            EXPECT_EQ(o.integratedDensity, integrated) << what;
            EXPECT_EQ(o.touchesEdge, edge != 0) << what;
            const std::pair<double, double> relative[] = {
                {o.centroidX, cx}, {o.centroidY, cy}, {o.perimeter, perim}, {o.circularity, circ},
                {o.equivalentDiameter, eqd}, {o.majorAxis, major}, {o.feretMax, fmax}, {o.feretMin, fmin},
                {o.solidity, solidity}, {o.meanR, mr}, {o.meanG, mg}, {o.meanB, mb}};
            for (const auto& [a, b] : relative)
                EXPECT_TRUE(Near(a, b, std::max(std::fabs(a), std::fabs(b)))) << what << ": " << a << " vs " << b;
            // An eigenvalue solver is exact to the tensor's size, not to the smaller value's: the
            // smaller eigenvalue (minor^2 / 16) is compared on the scale of the larger.
            EXPECT_TRUE(Near(o.minorAxis * o.minorAxis, minor * minor, std::max(1.0, major * major)))
                << what << ": " << o.minorAxis;
            // An axis: pi/2 and -pi/2 are one. Where the variances tie exactly, scikit-image
            // 0.19 returns -pi/4 for a negative mixed moment's inverse; the formula's own limit
            // is taken instead (see the README).
            const double expected = tie && mixed != 0 ? (mixed > 0 ? kPi / 4 : -kPi / 4) : orient;
            const double turn = std::fmod(std::fabs(o.orientation - expected), kPi);
            EXPECT_LE(std::min(turn, kPi - turn), 1e-9) << what << ": " << o.orientation;
            ++compared;
        }
        EXPECT_GT(lines, 100);
    }
    std::system(("rm -rf " + base).c_str());
    EXPECT_GT(compared, 0);
}

} // namespace
