#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/recognition/distance_transform.h"
#include "core/recognition/region_split.h"
#include "core/recognition/region_stages.h"
#include "reference/literal_stages.h"
#include "reference/synthetic_nuclei.h"

namespace {

using stages::RegionStageOptions;
using stages::SplitMethod;

// A picture drawn with discs and ellipses (value 1) on 0, its regions numbered, an optional band
// of pixels outside the search area.
struct Picture {
    int width;
    int height;
    std::vector<std::uint8_t> mask;
    std::vector<std::uint8_t> gray;
    std::vector<std::uint8_t> outside;
    bool bright = false; // the cells lighter than what lies between them

    Picture(int w, int h) : width(w), height(h), mask(w * h, 0), gray(w * h, 220), outside(w * h, 0) {}

    void Ellipse(double cx, double cy, double a, double b, double angle = 0.0, int value = 1)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double dx = x - cx, dy = y - cy;
                const double u = (dx * std::cos(angle) + dy * std::sin(angle)) / a;
                const double v = (-dx * std::sin(angle) + dy * std::cos(angle)) / b;
                const double d = u * u + v * v;
                if (d <= 1.0) {
                    mask[y * width + x] = static_cast<std::uint8_t>(value);
                    if (value)
                        gray[y * width + x] = static_cast<std::uint8_t>(std::min<int>(gray[y * width + x], 60 + 100 * d));
                }
            }
    }
    void Disc(double cx, double cy, double r, int value = 1) { Ellipse(cx, cy, r, r, 0.0, value); }
    // The grey turned over: light cells on a dark ground.
    void Invert()
    {
        for (std::uint8_t& v : gray)
            v = static_cast<std::uint8_t>(255 - v);
        bright = !bright;
    }
    // Every pixel of the mask one grey, with uniform noise of +- noise levels.
    void EvenGrey(int level, int noise = 0, unsigned seed = 1)
    {
        std::mt19937 rng(seed);
        for (std::size_t i = 0; i < mask.size(); ++i)
            if (mask[i])
                gray[i] = static_cast<std::uint8_t>(level + (noise ? static_cast<int>(rng() % (2 * noise + 1)) - noise : 0));
    }

    // The map the stages take, and its region count.
    std::vector<int> Map(int& regions) const
    {
        std::vector<std::uint8_t> m(mask);
        for (std::size_t i = 0; i < m.size(); ++i)
            if (outside[i])
                m[i] = 0;
        std::vector<int> labels;
        regions = synth::LabelMask(width, height, m.data(), labels);
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (outside[i])
                labels[i] = stages::kOutsideArea;
        return labels;
    }
};

struct Outcome {
    std::vector<int> map;
    stages::StageResult result;
};

Outcome Stages(const Picture& p, const RegionStageOptions& options, int threads = 4, int minCount = 1,
           int maxCount = 1 << 30, int maxLabels = 9999, bool channel = true)
{
    Outcome run;
    int regions = 0;
    run.map = p.Map(regions);
    stages::StageInput in;
    in.width = p.width;
    in.height = p.height;
    in.map = run.map.data();
    in.regionCount = regions;
    in.channel = channel ? p.gray.data() : nullptr;
    in.darkObjects = !p.bright;
    in.minCount = minCount;
    in.maxCount = maxCount;
    in.maxLabels = maxLabels;
    run.result = stages::RunRegionStages(in, options, threads, std::chrono::milliseconds(0), nullptr);
    return run;
}

Outcome Literal(const Picture& p, const RegionStageOptions& options, int minCount = 1, int maxCount = 1 << 30,
            int maxLabels = 9999, bool channel = true)
{
    Outcome run;
    int regions = 0;
    run.map = p.Map(regions);
    stages::StageInput in;
    in.width = p.width;
    in.height = p.height;
    in.map = run.map.data();
    in.regionCount = regions;
    in.channel = channel ? p.gray.data() : nullptr;
    in.darkObjects = !p.bright;
    in.minCount = minCount;
    in.maxCount = maxCount;
    in.maxLabels = maxLabels;
    run.result = ref::RunRegionStages(in, options);
    return run;
}

void ExpectSame(const Outcome& a, const Outcome& b)
{
    EXPECT_EQ(a.map, b.map);
    EXPECT_EQ(a.result.labelCount, b.result.labelCount);
    EXPECT_EQ(a.result.leftOut, b.result.leftOut);
    EXPECT_EQ(a.result.stopped, b.result.stopped);
    EXPECT_EQ(a.result.splitDistance, b.result.splitDistance);
    EXPECT_EQ(a.result.firstPixel, b.result.firstPixel);
    EXPECT_EQ(a.result.size, b.result.size);
}

TEST(DistanceTransform, EqualsTheNearestOutsidePixelOnRandomGrids)
{
    std::mt19937 rng(7);
    std::vector<std::int64_t> scratch;
    for (int round = 0; round < 400; ++round) {
        const int w = 1 + static_cast<int>(rng() % 40);
        const int h = 1 + static_cast<int>(rng() % 40);
        const double density = (rng() % 100) / 100.0;
        std::vector<std::uint8_t> inside(w * h);
        for (auto& v : inside)
            v = (rng() % 1000) < density * 1000 ? 1 : 0;
        if (round % 4 == 0) // now and then blobs, whose distances reach far from the outside
            for (int disc = 0; disc < 3; ++disc) {
                const int cx = static_cast<int>(rng() % w), cy = static_cast<int>(rng() % h);
                const int r = 1 + static_cast<int>(rng() % 20);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                            inside[y * w + x] = 1;
            }
        std::vector<std::int32_t> fast(w * h, -7), slow(w * h, -7);
        edt::SquaredDistances(w, h, inside.data(), fast.data(), scratch);
        ref::SquaredDistances(w, h, inside.data(), slow.data());
        ASSERT_EQ(fast, slow) << w << " x " << h << ", density " << density;
        // the largest alone, the rows that cannot hold it skipped
        std::vector<std::int32_t> work(w * h);
        ASSERT_EQ(edt::LargestSquaredDistance(w, h, inside.data(), work.data(), scratch),
                  *std::max_element(slow.begin(), slow.end()))
            << w << " x " << h << ", density " << density;
    }
}

// Random clumps of discs and ellipses, with and without holes, a search area's band, small
// limits, on one thread and on several: the stages give what the literal code gives.
TEST(RegionStages, EqualTheLiteralStagesOnRandomPictures)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int cut = 0, filled = 0, leftOut = 0, stopped = 0, byLevels = 0; // the rounds reach every stage
    for (int round = 0; round < 60; ++round) {
        // now and then tall enough for the boxes to be found in bands of rows
        const bool tall = round % 20 == 19;
        Picture p(tall ? 30 : 24 + static_cast<int>(rng() % 40), tall ? 140 : 24 + static_cast<int>(rng() % 30));
        const int shapes = 1 + static_cast<int>(rng() % 7);
        for (int s = 0; s < shapes; ++s) {
            const double cx = p.width * u(rng), cy = p.height * u(rng), a = 2 + 7 * u(rng), b = 2 + 7 * u(rng);
            p.Ellipse(cx, cy, a, b, 3 * u(rng));
            if (rng() % 3 == 0) // a hole, with now and then a speck in it
                p.Disc(cx, cy, std::min(a, b) / 2, 0);
            if (rng() % 4 == 0)
                p.Disc(cx, cy, 0.5);
        }
        for (std::size_t i = 0; i < p.gray.size(); ++i)
            p.gray[i] = static_cast<std::uint8_t>(std::clamp<int>(p.gray[i] + static_cast<int>(rng() % 21) - 10, 0, 255));
        if (round % 4 == 3) // light cells on a dark ground
            p.Invert();
        if (rng() % 3 == 0) // pixels outside a search area along a column
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < 3; ++x)
                    p.outside[y * p.width + p.width / 2 + x] = 1;
        for (int i = 0; i < 3; ++i) {
            RegionStageOptions o;
            o.split = static_cast<SplitMethod>(rng() % 3);
            o.splitDistance = rng() % 2 ? 0 : 1 + static_cast<int>(rng() % 8);
            o.fillHoles = rng() % 2;
            o.excludeEdges = rng() % 2;
            const int minCount = rng() % 3 ? 1 : 5 + static_cast<int>(rng() % 30);
            const int maxCount = rng() % 3 ? 1 << 30 : 40 + static_cast<int>(rng() % 200);
            const int maxLabels = rng() % 4 ? 9999 : 1 + static_cast<int>(rng() % 4);
            const Outcome slow = Literal(p, o, minCount, maxCount, maxLabels);
            int regions = 0;
            p.Map(regions);
            cut += o.split != SplitMethod::None && slow.result.labelCount > regions;
            filled += o.fillHoles && Literal(p, RegionStageOptions{}, minCount, maxCount, maxLabels).map != Literal(p, [&] {
                RegionStageOptions h;
                h.fillHoles = true;
                return h;
            }(), minCount, maxCount, maxLabels).map;
            leftOut += slow.result.leftOut > 0;
            stopped += slow.result.stopped;
            // by shape, cells found by the centres of their levels
            byLevels += o.split == SplitMethod::Shape &&
                        slow.result.labelCount != Literal(p, o, minCount, maxCount, maxLabels, false).result.labelCount;
            for (int threads : {1, 3}) {
                SCOPED_TRACE(::testing::Message() << "round " << round << " split " << static_cast<int>(o.split)
                                                  << " distance " << o.splitDistance << " holes " << o.fillHoles
                                                  << " edges " << o.excludeEdges << " threads " << threads);
                ExpectSame(Stages(p, o, threads, minCount, maxCount, maxLabels), slow);
            }
        }
    }
    EXPECT_GT(cut, 5);
    EXPECT_GT(filled, 5);
    EXPECT_GT(leftOut, 5);
    EXPECT_GT(stopped, 5);
    EXPECT_GT(byLevels, 2);
}

// The cut of a few shapes by shape and by intensity, with the distance set and estimated.
TEST(RegionStages, CountsTouchingCellsApart)
{
    struct Case {
        const char* name;
        void (*draw)(Picture&);
        int pieces;
    };
    const Case cases[] = {
        {"one disc", [](Picture& p) { p.Disc(40, 30, 12); }, 1},
        {"two discs touching", [](Picture& p) { p.Disc(28, 30, 12); p.Disc(50, 30, 12); }, 2},
        {"three in a row", [](Picture& p) { p.Disc(20, 30, 10); p.Disc(38, 30, 10); p.Disc(56, 30, 10); }, 3},
        {"an elongated ellipse", [](Picture& p) { p.Ellipse(40, 30, 26, 10, 0.4); }, 1},
        {"a clump of four", [](Picture& p) { p.Disc(28, 20, 10); p.Disc(46, 20, 10); p.Disc(28, 38, 10); p.Disc(46, 39, 11); }, 4},
    };
    for (const Case& c : cases)
        for (SplitMethod method : {SplitMethod::Shape, SplitMethod::Intensity})
            for (int distance : {0, 8}) {
                SCOPED_TRACE(::testing::Message() << c.name << ", method " << static_cast<int>(method) << ", distance " << distance);
                Picture p(80, 60);
                c.draw(p);
                RegionStageOptions o;
                o.split = method;
                o.splitDistance = distance;
                const Outcome run = Stages(p, o);
                EXPECT_EQ(run.result.labelCount, c.pieces);
                // unsplit: one region
                EXPECT_EQ(Stages(p, RegionStageOptions{}).result.labelCount, 1);
            }
}

// By shape, a cell that overlaps a larger neighbour by much has no maximum of the distance of
// its own; with the channel its own dark centre (light, for light cells) finds it, and the cut
// runs between the two. An
// even grey (with or without noise) shows no such centre, and a long cell of one grey stays
// whole.
TEST(RegionStages, FindsACellOnALargerOneByItsDarkCentre)
{
    struct Case {
        const char* name;
        void (*draw)(Picture&);
        int withChannel;
        int withoutChannel;
        int smallX; // the smaller cell's centre (row 30)
    };
    const Case cases[] = {
        {"a smaller nucleus by 45 % on a larger one", [](Picture& p) { p.Disc(34, 30, 12); p.Disc(46.1, 30, 10); }, 2, 1, 46},
        {"a smaller one by 35 %", [](Picture& p) { p.Disc(34, 30, 14); p.Disc(48.95, 30, 9); }, 2, 1, 49},
        {"the same, light on a dark ground", [](Picture& p) { p.Disc(34, 30, 14); p.Disc(48.95, 30, 9); p.Invert(); }, 2, 1, 49},
        {"the same, evenly grey", [](Picture& p) { p.Disc(34, 30, 14); p.Disc(48.95, 30, 9); p.EvenGrey(90); }, 1, 1, 0},
        {"the same, evenly grey with noise", [](Picture& p) { p.Disc(34, 30, 14); p.Disc(48.95, 30, 9); p.EvenGrey(90, 12); }, 1, 1, 0},
        {"a long cell, evenly grey with noise", [](Picture& p) { p.Ellipse(40, 30, 30, 9, 0.3); p.EvenGrey(90, 12, 3); }, 1, 1, 0},
    };
    for (const Case& c : cases)
        for (int distance : {0, 8}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", distance " << distance);
            Picture p(80, 60);
            c.draw(p);
            RegionStageOptions o;
            o.split = SplitMethod::Shape;
            o.splitDistance = distance;
            const Outcome run = Stages(p, o);
            EXPECT_EQ(run.result.labelCount, c.withChannel);
            EXPECT_EQ(Stages(p, o, 4, 1, 1 << 30, 9999, false).result.labelCount, c.withoutChannel);
            if (c.withChannel == 2) {
                // the larger cell's centre and the smaller one's in pieces of their own, each about
                // its cell's share
                const int big = run.map[30 * 80 + 34];
                const int small = run.map[30 * 80 + c.smallX];
                EXPECT_NE(big, small);
                EXPECT_GT(run.result.size[static_cast<std::size_t>(small)], 150);
                EXPECT_GT(run.result.size[static_cast<std::size_t>(big)], run.result.size[static_cast<std::size_t>(small)]);
            }
        }
}

// The holes found from the rows' runs are the literal flood's, pixel for pixel and in number, on
// random grids of rings, spirals of noise and specks, with free pixels everywhere, nowhere or at
// random (a hole with one pixel that is not free stays).
TEST(RegionStages, HolesByRunsEqualTheLiteralFlood)
{
    std::mt19937 rng(41);
    stages::HoleWork work;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        const int w = 1 + static_cast<int>(rng() % 30);
        const int h = 1 + static_cast<int>(rng() % 30);
        std::vector<std::uint8_t> inside(static_cast<std::size_t>(w) * h, 0);
        const int density = 1 + static_cast<int>(rng() % 9);
        for (auto& v : inside)
            v = static_cast<int>(rng() % 10) < density;
        for (int k = static_cast<int>(rng() % 4); k > 0; --k) {
            const double cx = rng() % w, cy = rng() % h, r = 1 + rng() % 10, t = 0.5 + (rng() % 20) / 10.0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const double d = std::hypot(x - cx, y - cy);
                    if (std::abs(d - r) <= t / 2)
                        inside[static_cast<std::size_t>(y) * w + x] = 1;
                    else if (d < r - t / 2 && rng() % 3 == 0)
                        inside[static_cast<std::size_t>(y) * w + x] = 0;
                }
        }
        std::vector<std::uint8_t> free(inside.size());
        const int freeKind = static_cast<int>(rng() % 3);
        for (auto& v : free)
            v = freeKind == 0 ? 1 : freeKind == 1 ? 0 : rng() % 8 != 0;
        std::vector<std::uint8_t> expected = inside, got = inside;
        ref::FillHoles(w, h, expected.data(), free.data());
        const int added = stages::FillHolesByRuns(w, h, got.data(), free.data(), work);
        ASSERT_EQ(got, expected);
        int count = 0;
        for (std::size_t i = 0; i < inside.size(); ++i)
            count += expected[i] != inside[i];
        ASSERT_EQ(added, count);
    }
}

// Small pictures of stained nuclei, half of them in clumps, cut by shape (the channel given)
// with the distance estimated: nearly every nucleus found whole, and far more than without
// cutting.
TEST(RegionStages, CountsGeneratedNucleiApartByShape)
{
    struct Kind {
        const char* name;
        double overlapMin, overlapMax, elongation, roughness, texture;
        double leastF1;
        double countShare; // the count within this share of the truth
    };
    const Kind kinds[] = {
        {"overlapping by 20 .. 33 %", 0.20, 0.33, 1.35, 0.03, 0.0, 0.97, 0.03},
        {"overlapping by 25 .. 45 %, rough and grainy", 0.25, 0.45, 1.6, 0.06, 10.0, 0.94, 0.05},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        synth::NucleiParams params;
        params.width = params.height = 512;
        params.count = 150;
        params.overlapMin = k.overlapMin;
        params.overlapMax = k.overlapMax;
        params.elongation = k.elongation;
        params.roughness = k.roughness;
        params.texture = k.texture;
        params.seed = 2;
        const synth::NucleiImage img = synth::MakeNuclei(params);
        std::vector<std::uint8_t> mask(img.gray.size());
        for (std::size_t i = 0; i < mask.size(); ++i)
            mask[i] = img.gray[i] <= 160;
        auto cut = [&](SplitMethod method) {
            std::vector<int> map;
            const int regions = synth::LabelMask(img.width, img.height, mask.data(), map);
            stages::StageInput in{img.width, img.height, map.data(), regions, img.gray.data(), true, 20, 1 << 30, 9999};
            RegionStageOptions o;
            o.split = method;
            o.fillHoles = method == SplitMethod::None; // a stage that cuts nothing
            stages::RunRegionStages(in, o, 2, std::chrono::milliseconds(0), nullptr);
            return synth::Compare(map, img.truth);
        };
        const synth::Accuracy whole = cut(SplitMethod::None);
        const synth::Accuracy shape = cut(SplitMethod::Shape);
        EXPECT_GE(shape.F1(), k.leastF1) << shape.found << " found, " << shape.matched << " matched of " << shape.truth;
        EXPECT_LT(whole.F1(), 0.8);
        EXPECT_NEAR(shape.found, shape.truth, shape.truth * k.countShare);
    }
}

TEST(RegionStages, FillsHolesEnclosedByOneRegionOnly)
{
    Picture p(60, 40);
    p.Disc(15, 20, 10);
    p.Disc(15, 20, 4, 0); // a ring
    p.Disc(45, 20, 10);
    p.Disc(45, 20, 6, 0);
    p.Disc(45, 20, 2); // another region in the hole of a ring: that hole stays
    RegionStageOptions holes;
    holes.fillHoles = true;
    const Outcome off = Stages(p, RegionStageOptions{});
    const Outcome on = Stages(p, holes);
    ASSERT_EQ(off.result.labelCount, 3);
    ASSERT_EQ(on.result.labelCount, 3);
    EXPECT_EQ(off.map[20 * 60 + 15], -2);
    EXPECT_EQ(on.map[20 * 60 + 15], 0);
    const int hole = on.result.size[0] - off.result.size[0];
    int expected = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 30; ++x)
            expected += (x - 15) * (x - 15) + (y - 20) * (y - 20) <= 16;
    EXPECT_EQ(hole, expected);
    EXPECT_EQ(on.result.size[1], off.result.size[1]); // the ring round a region keeps its hole
    EXPECT_EQ(on.map[20 * 60 + 41], -2);
}

TEST(RegionStages, LeavesOutRegionsAtTheEdgeAndTheSearchAreasBoundary)
{
    Picture p(80, 60);
    p.Disc(0, 30, 6);  // left edge
    p.Disc(79, 30, 6); // right
    p.Disc(40, 0, 6);  // top
    p.Disc(40, 59, 6); // bottom
    p.Disc(20, 20, 6); // inside, untouched
    p.Disc(60, 40, 6); // cut by the search area
    for (int y = 0; y < 60; ++y)
        for (int x = 64; x < 80; ++x)
            if (y > 36)
                p.outside[y * 80 + x] = 1;
    RegionStageOptions edges;
    edges.excludeEdges = true;
    const Outcome run = Stages(p, edges);
    EXPECT_EQ(Stages(p, RegionStageOptions{}).result.labelCount, 6);
    EXPECT_EQ(run.result.labelCount, 1);
    EXPECT_EQ(run.result.leftOut, 5);
    EXPECT_EQ(run.map[20 * 80 + 20], 0);
}

TEST(RegionStages, EstimatesTheDistanceFromTheCellsSizes)
{
    for (int radius : {5, 9, 14}) {
        Picture p(200, 200);
        std::mt19937 rng(radius);
        int y = radius + 3;
        for (int row = 0; y + radius < 200; ++row, y += 2 * radius + 6) {
            for (int x = radius + 3; x + radius < 200; x += 2 * radius + 6)
                p.Disc(x, y, radius);
            if (row % 2) // a pair touching in every other row
                p.Disc(radius + 3 + 1.6 * radius, y, radius);
        }
        RegionStageOptions o;
        o.split = SplitMethod::Shape;
        const Outcome run = Stages(p, o);
        EXPECT_NEAR(run.result.splitDistance, radius, 1) << radius;
    }
}

TEST(RegionStages, StopsWhenThePumpSaysSo)
{
    Picture p(120, 60);
    for (int x = 10; x < 120; x += 22)
        p.Disc(x, 30, 10);
    int regions = 0;
    std::vector<int> map = p.Map(regions);
    stages::StageInput in{p.width, p.height, map.data(), regions, p.gray.data(), true, 1, 1 << 30, 9999};
    RegionStageOptions o;
    o.split = SplitMethod::Shape;
    int calls = 0;
    std::vector<double> shares;
    const auto r = stages::RunRegionStages(in, o, 1, std::chrono::milliseconds(0), [&](double share) {
        shares.push_back(share);
        return ++calls == 3;
    });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(calls, 3);
    for (std::size_t i = 1; i < shares.size(); ++i)
        EXPECT_GE(shares[i], shares[i - 1]);
}

} // namespace
