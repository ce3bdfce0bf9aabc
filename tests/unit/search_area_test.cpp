/*
 * Checks how a search area is made from control points and how it then masks a label map. Control
 * points go into an AnalysisState, CloseSearchAreaCore turns them into a sampled closed spline,
 * and the samples feed MaskOutsideArea, IsInsideArea and AreaInside, which have to agree pixel for
 * pixel. Most expectations come from the slow implementations in the ref namespace; a few small
 * shapes are worked out by hand. Random cases use fixed seeds, so a failing trial can be run
 * again. The last tests cover closing without points and running out of memory at each stage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/state/analysis_state.h"
#include "core/state/buffers.h"
#include "core/state/message_reporter.h"
#include "core/recognition/search_area.h"
#include "reference/literal_recognition.h"
#include "reference/message_recorder.h"
#include "res/strings.h"

namespace {

// The samples of one curve as parallel arrays. Count reads x alone, so x and y must grow together.
struct Curve {
    std::vector<float> x, y;
    int Count() const { return static_cast<int>(x.size()); }
};

// The curve that closing the area builds from these control points.
Curve ClosedCurve(const std::vector<Point>& points)
{
    AnalysisState state;
    // Writes straight into the state's slots. With no points the loop does nothing, and closing
    // falls back on what slot zero holds.
    for (std::size_t i = 0; i < points.size(); ++i)
        state.m_areaPoints[i] = points[i];
    state.m_areaPointCount = static_cast<int>(points.size());
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(CloseSearchAreaCore(state));
    Curve c;
    // The state owns the sample buffers and dies at the return, so the samples are copied out.
    c.x.assign(state.m_curveX.get(), state.m_curveX.get() + state.m_curveCount);
    c.y.assign(state.m_curveY.get(), state.m_curveY.get() + state.m_curveCount);
    return c;
}

// Masking, the inside object and the point test all agree with the literal per-pixel test.
void ExpectSameAsLiteral(int w, int h, const Curve& c, const std::string& what)
{
    SCOPED_TRACE(what + " " + std::to_string(w) + "x" + std::to_string(h) + " count " +
                 std::to_string(c.Count()));
    // The map repeats -2, -1, 0, 1, 2. The mask value -9 is none of these, so a pixel that was
    // masked can be told from one left alone.
    std::vector<int> base(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < base.size(); ++i)
        base[i] = static_cast<int>(i % 5) - 2;
    std::vector<int> expected = base;
    std::vector<int> actual = base;
    // Starting from 17 shows that masking adds the inside pixels to the counter instead of setting
    // it. The number inside is therefore the final counter less 17, which PixelCount has to match
    // below.
    int expectedCounter = 17, actualCounter = 17;
    ref::MaskOutsideArea(w, h, expected.data(), c.Count(), c.x.data(), c.y.data(), -9,
                         expectedCounter);
    MaskOutsideArea(w, h, actual.data(), c.Count(), c.x.data(), c.y.data(), -9, actualCounter);
    // A failed ASSERT leaves just this helper; the calling test goes on to its next curve.
    ASSERT_EQ(actualCounter, expectedCounter);
    ASSERT_EQ(actual, expected);

    AreaInside inside;
    ASSERT_TRUE(inside.Build(w, h, c.Count(), c.x.data(), c.y.data()));
    EXPECT_TRUE(inside.Describes(w, h, c.Count(), c.x.data(), c.y.data()));
    EXPECT_EQ(inside.PixelCount(), expectedCounter - 17);
    // The prebuilt object gets a fresh copy of the same map, since the first one has already been
    // masked.
    std::vector<int> viaInside = base;
    int insideCounter = 17;
    inside.MaskOutside(viaInside.data(), -9, insideCounter);
    ASSERT_EQ(insideCounter, expectedCounter);
    ASSERT_EQ(viaInside, expected);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool in = ref::IsInsideArea(x, y, w, h, c.Count(), c.x.data(), c.y.data());
            ASSERT_EQ(IsInsideArea(x, y, w, h, c.Count(), c.x.data(), c.y.data()), in)
                << x << "," << y;
            ASSERT_EQ(inside.Contains(x, y), in) << x << "," << y;
        }
}

TEST(SearchArea, SplineThroughFourPoints)
{
    const Curve c = ClosedCurve({{5, 5}, {25, 5}, {25, 15}, {5, 15}});
    // Closing repeats the first point, which gives five knots and four pieces. With 20 steps a
    // piece that is 4 * 20 + 1 = 81 samples, and knot i lies at sample 20 * i.
    ASSERT_EQ(c.Count(), 81);
    const float px[] = {5, 25, 25, 5, 5};
    const float py[] = {5, 5, 15, 15, 5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.x[20 * i], px[i]) << i;
        EXPECT_EQ(c.y[20 * i], py[i]) << i;
    }
    // The samples halfway between knots. A cubic piece with end derivatives d0 and d1 passes its
    // middle at (p0 + p1) / 2 + (d0 - d1) / 8. For the first piece x is 15 + (165/7 - 90/7) / 8 =
    // 16.339 and y is 5 + (-45/14 - 45/7) / 8 = 3.795, using the derivatives checked below.
    const double sx[] = {16.339, 28.482, 14.732, 2.589};
    const double sy[] = {3.795, 9.866, 16.741, 10.670};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(c.x[20 * i + 10], sx[i], 1e-3) << i;
        EXPECT_NEAR(c.y[20 * i + 10], sy[i], 1e-3) << i;
    }

    // The derivatives at the control points, from the solver with the natural end rows.
    float diagonal[] = {2, 4, 4, 4, 2};
    // The last upper and the first lower entry are zero, as they would lie outside the 5 x 5
    // matrix.
    float upper[] = {1, 1, 1, 1, 0};
    float lower[] = {0, 1, 1, 1, 1};
    float rx[5], ry[5];
    for (int i = 0; i < 5; ++i) {
        // The neighbours are clamped at the ends, so the first and last rows use a one-sided
        // difference. Each right side is 3 * (p[b] - p[a]); in row 0, x gives 3 * (25 - 5) = 60,
        // and the expected solution fits: 2 * 165/7 + 90/7 = 60.
        const int a = i == 0 ? 0 : i - 1;
        const int b = i == 4 ? 4 : i + 1;
        rx[i] = (px[a] - px[b]) * -3.0f;
        ry[i] = (py[a] - py[b]) * -3.0f;
    }
    // One call solves for x and y together and leaves the derivatives in rx and ry, in place of
    // the right sides.
    SolveTridiagonal(diagonal, upper, lower, rx, ry, 5);
    const double dx[] = {165.0 / 7, 90.0 / 7, -15, -90.0 / 7, 45.0 / 7};
    const double dy[] = {-45.0 / 14, 45.0 / 7, 15.0 / 2, -45.0 / 7, -165.0 / 14};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(rx[i], dx[i], 1e-4) << i;
        EXPECT_NEAR(ry[i], dy[i], 1e-4) << i;
    }
}

TEST(SearchArea, SplineMatchesLiteral)
{
    std::mt19937 rng(5);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 1 + static_cast<int>(rng() % 30);
        const int per = 1 + static_cast<int>(rng() % 25);
        std::vector<float> xs(n), ys(n);
        for (int i = 0; i < n; ++i) {
            xs[i] = static_cast<float>(rng() % 5000);
            ys[i] = static_cast<float>(rng() % 5000);
        }
        // Each of the n - 1 pieces gives per samples and the last knot adds one, so a single point
        // gives exactly one sample whatever per is.
        const int out = per * (n - 1) + 1;
        std::vector<float> ex(out), ey(out), ax(out), ay(out);
        ASSERT_TRUE(ref::SampleNaturalSpline(xs.data(), ys.data(), n, ex.data(), ey.data(), out,
                                             per));
        ASSERT_TRUE(SampleNaturalSpline(xs.data(), ys.data(), n, ax.data(), ay.data(), out, per));
        // Exact comparison, with no tolerance: a change in the order of the float operations that
        // alters the rounding fails here.
        ASSERT_EQ(ax, ex);
        ASSERT_EQ(ay, ey);
    }
}

TEST(SearchArea, OneAndTwoControlPoints)
{
    const int w = 30, h = 20;
    // One point: 21 identical samples; inside exactly in its column, the point itself excepted.
    const Curve one = ClosedCurve({{7, 9}});
    // Closing a single point repeats it, so there is one piece of 20 steps whose ends coincide,
    // plus the last sample.
    ASSERT_EQ(one.Count(), 21);
    for (int i = 0; i < 21; ++i) {
        ASSERT_EQ(one.x[i], 7.0f);
        ASSERT_EQ(one.y[i], 9.0f);
    }
    AreaInside inside;
    ASSERT_TRUE(inside.Build(w, h, one.Count(), one.x.data(), one.y.data()));
    EXPECT_EQ(inside.PixelCount(), h - 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(inside.Contains(x, y), x == 7 && y != 9) << x << "," << y;
    ExpectSameAsLiteral(w, h, one, "one point");

    // Two points: out along the line and back; hardly anything is inside.
    const Curve two = ClosedCurve({{3, 4}, {24, 15}});
    // Three knots, the third being the first again: sample 20 is the far end and the rest lead
    // back.
    ASSERT_EQ(two.Count(), 41);
    EXPECT_EQ(two.x[20], 24.0f);
    EXPECT_EQ(two.y[20], 15.0f);
    ASSERT_TRUE(inside.Build(w, h, two.Count(), two.x.data(), two.y.data()));
    // The way out and the way back nearly cover each other, so just pixels close to the line can
    // count as inside. The distance check below holds each of them to less than 1.5 pixels; (3,
    // 5), for example, is 21 / 23.7 = 0.89 away.
    EXPECT_LE(inside.PixelCount(), 25);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (inside.Contains(x, y)) {
                // Distance from the line through (3, 4) and (24, 15).
                const double d = std::abs(11.0 * (x - 3) - 21.0 * (y - 4)) / std::hypot(11, 21);
                EXPECT_LT(d, 1.5) << x << "," << y;
            }
    ExpectSameAsLiteral(w, h, two, "two points");
}

TEST(SearchArea, RectangleInsideInBothDirections)
{
    const int w = 40, h = 30;
    // The same four corners in opposite orders. What is inside must not depend on the direction in
    // which the points were set.
    const Curve cw = ClosedCurve({{8, 6}, {30, 6}, {30, 22}, {8, 22}});
    const Curve acw = ClosedCurve({{8, 6}, {8, 22}, {30, 22}, {30, 6}});
    for (const Curve* c : {&cw, &acw}) {
        AreaInside inside;
        ASSERT_TRUE(inside.Build(w, h, c->Count(), c->x.data(), c->y.data()));
        // Two pixels in from each side of the rectangle, all must be inside.
        for (int y = 8; y <= 20; ++y)
            for (int x = 10; x <= 28; ++x)
                ASSERT_TRUE(inside.Contains(x, y)) << x << "," << y;
        // The oval bulges a little beyond the rectangle, never far.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Beyond a margin of three to four pixels around the rectangle nothing may be
                // inside; the band between the two checks is left to the comparison with the
                // literal test.
                if (x < 5 || x > 34 || y < 3 || y > 25) {
                    ASSERT_FALSE(inside.Contains(x, y)) << x << "," << y;
                }
            }
        ExpectSameAsLiteral(w, h, *c, "rectangle");
    }
}

TEST(SearchArea, MaskingMatchesLiteralOnSplineCurves)
{
    std::mt19937 rng(2024);
    for (int trial = 0; trial < 150; ++trial) {
        const int w = 2 + static_cast<int>(rng() % 40);
        const int h = 2 + static_cast<int>(rng() % 40);
        // Zero points is among the draws, so the one-sample curve from slot zero is compared too.
        const int m = static_cast<int>(rng() % 9);
        std::vector<Point> points;
        // Both sizes are at least 2, so the coordinates run from 1 to w - 1 and h - 1. The braces
        // fix the order of the two draws, x before y, which keeps the trials the same with every
        // compiler.
        for (int i = 0; i < m; ++i)
            points.push_back({1 + static_cast<int>(rng() % (w - 1 > 0 ? w - 1 : 1)),
                              1 + static_cast<int>(rng() % (h - 1 > 0 ? h - 1 : 1))});
        ExpectSameAsLiteral(w, h, ClosedCurve(points), "spline " + std::to_string(trial));
    }
}

// Curves made to hit the ties: samples on whole and half coordinates, vertical and horizontal
// steps, points level with test rows, off-image samples, self-crossings.
TEST(SearchArea, MaskingMatchesLiteralOnAdversarialCurves)
{
    std::mt19937 rng(77);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int trial = 0; trial < 400; ++trial) {
        const int w = 1 + static_cast<int>(rng() % 24);
        const int h = 1 + static_cast<int>(rng() % 24);
        const int count = static_cast<int>(rng() % 60);
        // Each style gets 100 of the 400 trials.
        const int style = trial % 4;
        Curve c;
        // The start may lie up to two pixels off the image on either side. The draw becomes a
        // float before the 2 is taken off, because the unsigned result would wrap below zero; the
        // cases below cast to int for the same reason.
        float x = static_cast<float>(rng() % (w + 4)) - 2;
        float y = static_cast<float>(rng() % (h + 4)) - 2;
        for (int i = 0; i < count; ++i) {
            switch (style) {
            case 0: // whole coordinates, often repeated
                if (rng() % 3)
                    x = static_cast<float>(static_cast<int>(rng() % (w + 4)) - 2);
                if (rng() % 3)
                    y = static_cast<float>(static_cast<int>(rng() % (h + 4)) - 2);
                break;
            case 1: // half steps, vertical runs
                // Just one coordinate moves at a time, by -1 to 1 in halves, so each step is
                // vertical, horizontal or none, and the values stay exact in binary.
                if (rng() % 2)
                    x += 0.5f * (static_cast<int>(rng() % 5) - 2);
                else
                    y += 0.5f * (static_cast<int>(rng() % 5) - 2);
                break;
            case 2: // anywhere, with fractions that are not exact in binary
                x = static_cast<float>(rng() % 1000) / 37.0f - 3.0f;
                y = static_cast<float>(rng() % 1000) / 41.0f - 3.0f;
                break;
            default: // far away, infinities and NaN now and then
                x = static_cast<float>(static_cast<int>(rng() % (w + 2)) - 1);
                y = static_cast<float>(static_cast<int>(rng() % (h + 2)) - 1);
                // Seven of the twelve draws spoil one coordinate. Both are drawn afresh for the
                // next sample, so the odd value does not carry over.
                switch (rng() % 12) {
                case 0: x = -1e9f; break;
                case 1: x = 1e9f; break;
                case 2: y = -inf; break;
                case 3: y = inf; break;
                case 4: x = nan; break;
                case 5: y = nan; break;
                case 6: x = inf; break;
                default: break;
                }
                break;
            }
            c.x.push_back(x);
            c.y.push_back(y);
        }
        // About half of the curves stay open, which the functions have to treat like the reference
        // as well. The count is tested first because back() and front() need a sample.
        if (count > 0 && rng() % 2) { // closed like the real curves
            c.x.back() = c.x.front();
            c.y.back() = c.y.front();
        }
        ExpectSameAsLiteral(w, h, c, "adversarial " + std::to_string(trial));
    }
}

TEST(SearchArea, NoCurveMeansEverythingOutside)
{
    // Neither no sample nor one sample makes a segment. The pixel asked about, (3, 4), shares the
    // sample's column, which would count as inside if the point were repeated as in the one-point
    // curve above.
    for (int count : {0, 1}) {
        const float x[] = {3.0f};
        const float y[] = {3.0f};
        std::vector<int> mask(6 * 5, 1);
        int counter = 0;
        MaskOutsideArea(6, 5, mask.data(), count, x, y, -2, counter);
        EXPECT_EQ(counter, 0);
        EXPECT_EQ(mask, std::vector<int>(6 * 5, -2));
        EXPECT_FALSE(IsInsideArea(3, 4, 6, 5, count, x, y));
    }
}

TEST(SearchArea, MaskingWithoutWorkMemoryGivesTheSameResult)
{
    // The curve, the maps and the reference result are all made before the failure is switched on,
    // so just the calls under test run short of memory.
    const Curve c = ClosedCurve({{4, 3}, {20, 5}, {17, 18}, {3, 14}});
    std::vector<int> expected(25 * 22, 1), actual(25 * 22, 1);
    int expectedCounter = 0, actualCounter = 0;
    ref::MaskOutsideArea(25, 22, expected.data(), c.Count(), c.x.data(), c.y.data(), 0,
                         expectedCounter);
    {
        AllocationFailure fail(1);
        // Masking must still give the full result here, while Build reports false and leaves the
        // object unbuilt, so a caller of Build has to look at its result.
        MaskOutsideArea(25, 22, actual.data(), c.Count(), c.x.data(), c.y.data(), 0,
                        actualCounter);
        AreaInside inside;
        EXPECT_FALSE(inside.Build(25, 22, c.Count(), c.x.data(), c.y.data()));
        EXPECT_FALSE(inside.IsBuilt());
    }
    EXPECT_EQ(actualCounter, expectedCounter);
    EXPECT_EQ(actual, expected);
}

TEST(SearchArea, InsideKnowsWhichCurveItDescribes)
{
    Curve c = ClosedCurve({{4, 3}, {20, 5}, {17, 18}});
    AreaInside inside;
    ASSERT_TRUE(inside.Build(25, 22, c.Count(), c.x.data(), c.y.data()));
    EXPECT_TRUE(inside.Describes(25, 22, c.Count(), c.x.data(), c.y.data()));
    EXPECT_FALSE(inside.Describes(26, 22, c.Count(), c.x.data(), c.y.data()));
    EXPECT_FALSE(inside.Describes(25, 22, c.Count() - 1, c.x.data(), c.y.data()));
    // The vector is changed in place and its address stays the same, so only a comparison of the
    // sample values can notice this.
    c.y[7] += 0.25f;
    EXPECT_FALSE(inside.Describes(25, 22, c.Count(), c.x.data(), c.y.data()));
    EXPECT_FALSE(inside.Contains(-1, 0));
    EXPECT_FALSE(inside.Contains(25, 0));
    inside.Clear();
    EXPECT_FALSE(inside.Describes(25, 22, c.Count(), c.x.data(), c.y.data()));
}

TEST(CloseSearchArea, WithoutPointsUsesSlotZero)
{
    AnalysisState state;
    ASSERT_TRUE(CloseSearchAreaCore(state));
    EXPECT_TRUE(state.m_areaClosed);
    ASSERT_EQ(state.m_curveCount, 1);
    EXPECT_EQ(state.m_curveX[0], 0.0f);
    EXPECT_EQ(state.m_curveY[0], 0.0f);
    std::vector<int> mask(8 * 8, -1);
    // Masking adds to the counter, so it is set to zero first.
    state.m_areaPixelCount = 0;
    MaskOutsideArea(8, 8, mask.data(), state.m_curveCount, state.m_curveX.get(),
                    state.m_curveY.get(), -2, state.m_areaPixelCount);
    EXPECT_EQ(state.m_areaPixelCount, 0);
    EXPECT_EQ(mask, std::vector<int>(8 * 8, -2));

    // Points left from an earlier area stay in the slots; closing again rebuilds.
    state.m_areaPoints[0] = {6, 2};
    state.m_areaPixelCount = 55;
    ASSERT_TRUE(CloseSearchAreaCore(state));
    EXPECT_EQ(state.m_curveX[0], 6.0f);
    EXPECT_EQ(state.m_curveY[0], 2.0f);
    EXPECT_EQ(state.m_areaPixelCount, 55); // closing does not count pixels
}

TEST(CloseSearchArea, AllocationFailures)
{
    Recorder recorder;
    AnalysisState state;
    for (Point p : {Point{5, 5}, Point{25, 5}, Point{25, 15}})
        state.m_areaPoints[state.m_areaPointCount++] = p;
    ASSERT_TRUE(CloseSearchAreaCore(state));
    // Three points and the repeated first make 3 * 20 + 1 = 61 samples, copied here to compare
    // with after each failure.
    const std::vector<float> oldX(state.m_curveX.get(), state.m_curveX.get() + 61);

    // The point arrays fail: the old curve is untouched and stays in use.
    for (long after : {0L, 1L}) {
        // The number picks the allocation that fails, so these two loops depend on the order in
        // which closing allocates: first the two point arrays, then the rest. A new allocation
        // there shifts the numbers.
        AllocationFailure fail(after);
        EXPECT_FALSE(CloseSearchAreaCore(state));
        EXPECT_TRUE(state.m_areaClosed);
        ASSERT_EQ(state.m_curveCount, 61);
        EXPECT_EQ(std::vector<float>(state.m_curveX.get(), state.m_curveX.get() + 61), oldX);
    }
    // Anything after the old curve was released: the area is left open without a curve.
    for (long after : {2L, 3L, 4L}) {
        // The first pass releases the old curve, so the later ones start from an area already
        // open. Count, pointers and flag must agree each time: no samples, null arrays, not
        // closed.
        AllocationFailure fail(after);
        EXPECT_FALSE(CloseSearchAreaCore(state));
        EXPECT_FALSE(state.m_areaClosed);
        EXPECT_EQ(state.m_curveCount, 0);
        EXPECT_EQ(state.m_curveX, nullptr);
        EXPECT_EQ(state.m_curveY, nullptr);
    }
    // Two failures in the first loop and three in the second, with exactly one message each.
    ASSERT_EQ(recorder.messages.size(), 5u);
    for (const RecordedMessage& msg : recorder.messages) {
        EXPECT_EQ(msg.text, res::kMsgMemoryAllocFailed);
        EXPECT_EQ(msg.caption, "");
    }
    // With memory again the area closes as before.
    ASSERT_TRUE(CloseSearchAreaCore(state));
    EXPECT_TRUE(state.m_areaClosed);
    EXPECT_EQ(std::vector<float>(state.m_curveX.get(), state.m_curveX.get() + 61), oldX);
}

} // namespace
