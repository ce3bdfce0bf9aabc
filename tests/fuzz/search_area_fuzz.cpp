// The search area against its literal twins: the spline through input-chosen control points
// (or raw curve samples from the input, crossing and degenerate ones included), the masking
// of the outside, the inside object and the point test, over an input-chosen image size.
#include <cmath>

#include "core/recognition/search_area.h"
#include "reference/literal_recognition.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Both branches draw from this one stream and end with a curve in cx and cy, so the checks
    // further down run the same way for a spline and for raw samples.
    fuzz::Input in(data, size);
    fuzz::MessageLog log;
    const int w = in.Range(1, 64);
    const int h = in.Range(1, 64);
    std::vector<float> cx, cy;
    if (in.Flag()) {
        AnalysisState s;
        const auto points = fuzz::Points(in, w, h, 12);
        for (std::size_t i = 0; i < points.size(); ++i)
            s.m_areaPoints[i] = points[i];
        s.m_areaPointCount = static_cast<int>(points.size());
        fuzz::Expect(CloseSearchAreaCore(s));
        cx.assign(s.m_curveX.get(), s.m_curveX.get() + s.m_curveCount);
        cy.assign(s.m_curveY.get(), s.m_curveY.get() + s.m_curveCount);
        // The spline itself, against the literal one.
        const int n = static_cast<int>(points.size());
        // With no points the sample count would be 1 - per, which is negative for per above 1 and
        // unusable as a vector size.
        if (n >= 1) {
            std::vector<float> xs(n), ys(n);
            for (int i = 0; i < n; ++i)
                xs[i] = static_cast<float>(points[i].x), ys[i] = static_cast<float>(points[i].y);
            const int per = in.Range(1, 30);
            // Each gap between neighbouring points gets per steps, and the last point adds one
            // sample: 4 points with per = 10 give 31, and a single point gives 1.
            const int out = (n - 1) * per + 1;
            std::vector<float> ax(out), ay(out), ex(out), ey(out);
            fuzz::Expect(SampleNaturalSpline(xs.data(), ys.data(), n, ax.data(), ay.data(), out, per) ==
                         ref::SampleNaturalSpline(xs.data(), ys.data(), n, ex.data(), ey.data(), out, per));
            // Compared as bytes, not with ==, so 0.0 and -0.0 count as different and a NaN matches
            // only the same NaN.
            for (int i = 0; i < out; ++i)
                fuzz::Expect(std::memcmp(&ax[i], &ex[i], sizeof(float)) == 0 &&
                             std::memcmp(&ay[i], &ey[i], sizeof(float)) == 0);
        }
    } else {
        // Raw samples: on pixel centres, between them, on the edges and beyond.
        const int count = in.Range(0, 40);
        for (int k = 0; k < count; ++k) {
            // Quarter-pixel steps: the lowest draw, -8, gives -3, and the highest, 4 * w + 8,
            // gives w + 1, so the curve can leave the image on either side.
            cx.push_back(static_cast<float>(in.Range(-8, 4 * w + 8)) / 4.0f - 1.0f);
            cy.push_back(static_cast<float>(in.Range(-8, 4 * h + 8)) / 4.0f - 1.0f);
        }
    }
    const int count = static_cast<int>(cx.size());
    std::vector<int> base(static_cast<std::size_t>(w) * h);
    // Values cycle through -2 .. 2, so negative labels are present before masking and the mask
    // value -9 can't be mistaken for one of them.
    for (std::size_t i = 0; i < base.size(); ++i)
        base[i] = static_cast<int>(i % 5) - 2;
    std::vector<int> expected = base, actual = base, viaInside = base;
    // A start other than zero shows whether a function adds to the counter or overwrites it. What
    // the masking adds must equal PixelCount() below.
    int expectedCounter = 17, actualCounter = 17, insideCounter = 17;
    ref::MaskOutsideArea(w, h, expected.data(), count, cx.data(), cy.data(), -9, expectedCounter);
    MaskOutsideArea(w, h, actual.data(), count, cx.data(), cy.data(), -9, actualCounter);
    fuzz::Expect(actualCounter == expectedCounter);
    fuzz::Expect(actual == expected);
    AreaInside inside;
    fuzz::Expect(inside.Build(w, h, count, cx.data(), cy.data()));
    fuzz::Expect(inside.Describes(w, h, count, cx.data(), cy.data()));
    fuzz::Expect(inside.PixelCount() == expectedCounter - 17);
    // Takes neither size nor curve, so it depends on what Build stored above.
    inside.MaskOutside(viaInside.data(), -9, insideCounter);
    fuzz::Expect(insideCounter == expectedCounter);
    fuzz::Expect(viaInside == expected);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool want = ref::IsInsideArea(x, y, w, h, count, cx.data(), cy.data());
            fuzz::Expect(IsInsideArea(x, y, w, h, count, cx.data(), cy.data()) == want);
            fuzz::Expect(inside.Contains(x, y) == want);
        }
    return 0;
}
