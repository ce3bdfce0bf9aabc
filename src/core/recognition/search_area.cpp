/*
 * Turns the entered control points into a closed, sampled curve and decides which pixels of an
 * image lie inside it. CloseSearchAreaCore repeats the first point at the end, has
 * SampleNaturalSpline compute the samples through SolveTridiagonal, and stores them in the
 * AnalysisState. Masking takes such samples as plain arrays: IsInsideArea states the rule for one
 * pixel, InsideSweep gets the same sums row by row at far less cost, and AreaInside keeps the
 * sweep's answer as one bit a pixel for repeated use. The three must agree, so a change to the
 * crossing rule or its threshold has to be made in both IsInsideArea and the sweep. Work memory is
 * checked at each allocation, and MaskOutsideArea falls back to the per-pixel test when the sweep
 * gets none.
 */
#include "core/recognition/search_area.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/state/analysis_state.h"
#include "core/state/buffers.h"
#include "core/state/message_reporter.h"
#include "res/strings.h"

// Single-precision arrays throughout; every expression is evaluated in double from its float
// operands and rounded to float where it is stored.

void SolveTridiagonal(float* diagonal, float* upper, float* lower, float* rhsX, float* rhsY,
                      int n)
{
    if (n <= 0)
        return;
    // A single equation has no neighbours, and the general path below would read upper[n - 2],
    // which is before the array.
    if (n == 1) {
        rhsX[0] = static_cast<float>(static_cast<double>(rhsX[0]) / diagonal[0]);
        rhsY[0] = static_cast<float>(static_cast<double>(rhsY[0]) / diagonal[0]);
        return;
    }
    // Forward elimination scales each row so that its diagonal counts as 1; upper then holds the
    // scaled values, while diagonal keeps the pivots for the right-hand sides. With diagonal {2,
    // 2}, upper[0] = 1 and lower[1] = 1, upper[0] becomes 0.5 and diagonal[1] becomes 1.5.
    upper[0] = static_cast<float>(static_cast<double>(upper[0]) / diagonal[0]);
    for (int i = 1; i <= n - 2; ++i) {
        diagonal[i] =
            static_cast<float>(diagonal[i] - static_cast<double>(lower[i]) * upper[i - 1]);
        upper[i] = static_cast<float>(static_cast<double>(upper[i]) / diagonal[i]);
    }
    // The last row has a pivot but no upper element to scale, so it stands outside the loop.
    diagonal[n - 1] =
        static_cast<float>(diagonal[n - 1] - static_cast<double>(upper[n - 2]) * lower[n - 1]);

    // Forward substitution with the stored pivots, which must be final by now. In the example
    // above, right-hand sides {30, 30} become 15 and (30 - 15) / 1.5 = 10.
    for (float* r : {rhsX, rhsY}) {
        r[0] = static_cast<float>(static_cast<double>(r[0]) / diagonal[0]);
        for (int i = 1; i <= n - 1; ++i)
            r[i] = static_cast<float>((r[i] - static_cast<double>(lower[i]) * r[i - 1]) /
                                      diagonal[i]);
    }
    // Back substitution runs from the end because each unknown needs the solved one after it: the
    // example gives 15 - 0.5 * 10 = 10 for the first.
    for (float* r : {rhsX, rhsY}) {
        for (int i = n - 2; i >= 0; --i)
            r[i] = static_cast<float>(r[i] - static_cast<double>(upper[i]) * r[i + 1]);
    }
}

// Solves for the curve's slope at each control point, separately in x and y, then evaluates one
// cubic per segment from its two end points and end slopes. Memory is obtained before the first
// write to the outputs, which is what leaves them untouched on failure.
bool SampleNaturalSpline(const float* xs, const float* ys, int n, float* outX, float* outY,
                         int outCount, int samplesPerSegment)
{
    if (n < 1 || outCount < 1)
        return true;
    // With one point or no samples per segment there is no cubic to evaluate, and only the final
    // element is written.
    if (n >= 2 && samplesPerSegment > 0) {
        const std::size_t un = static_cast<std::size_t>(n);
        // One block holds the five arrays of n floats, laid end to end.
        auto work = buffers::Allocate<float>(5 * un);
        if (!work)
            return false;
        float* diagonal = work.get();
        float* upper = diagonal + un;
        float* lower = upper + un;
        float* dx = lower + un;
        float* dy = dx + un;

        // The inner rows (1, 4, 1) make the second derivative continuous across a control point.
        // The end rows (2, 1) and (1, 2) make it zero at both ends, which is the natural
        // condition.
        for (int i = 0; i < n; ++i) {
            diagonal[i] = (i == 0 || i == n - 1) ? 2.0f : 4.0f;
            upper[i] = i < n - 1 ? 1.0f : 0.0f;
            lower[i] = i > 0 ? 1.0f : 0.0f;
        }
        // The right-hand sides are three times the difference of the neighbouring points, written
        // with the operands swapped and a factor of -3. For xs = {0, 10} both are 30 and both
        // slopes come out as 10, so c and d below are 0 and the segment is a straight line.
        dx[0] = static_cast<float>((static_cast<double>(xs[0]) - xs[1]) * -3.0);
        dy[0] = static_cast<float>((static_cast<double>(ys[0]) - ys[1]) * -3.0);
        for (int i = 1; i <= n - 2; ++i) {
            dx[i] = static_cast<float>((static_cast<double>(xs[i - 1]) - xs[i + 1]) * -3.0);
            dy[i] = static_cast<float>((static_cast<double>(ys[i - 1]) - ys[i + 1]) * -3.0);
        }
        dx[n - 1] = static_cast<float>((static_cast<double>(xs[n - 2]) - xs[n - 1]) * -3.0);
        dy[n - 1] = static_cast<float>((static_cast<double>(ys[n - 2]) - ys[n - 1]) * -3.0);

        SolveTridiagonal(diagonal, upper, lower, dx, dy, n);

        const float h = static_cast<float>(1.0 / samplesPerSegment);
        for (int k = 0; k <= n - 2; ++k) {
            for (int axis = 0; axis < 2; ++axis) {
                const float* p = axis == 0 ? xs : ys;
                const float* dv = axis == 0 ? dx : dy;
                float* out = axis == 0 ? outX : outY;
                // The cubic a + b t + c t^2 + d t^3 starts at p[k] with slope dv[k] and reaches
                // p[k + 1] with slope dv[k + 1] at t = 1.
                const float a = p[k];
                const float b = dv[k];
                const float c = static_cast<float>(
                    3.0 * (static_cast<double>(p[k + 1]) - p[k]) - 2.0 * dv[k] - dv[k + 1]);
                const float d = static_cast<float>(
                    2.0 * (static_cast<double>(p[k]) - p[k + 1]) + dv[k] + dv[k + 1]);
                // The parameter stops one step short of 1, since the next segment's first sample
                // is that end point; this way no control point is sampled twice.
                for (int j = 0; j < samplesPerSegment; ++j) {
                    const long long index =
                        static_cast<long long>(k) * samplesPerSegment + j;
                    if (index >= outCount)
                        break;
                    // Multiplying by j, rather than adding h repeatedly, keeps rounding errors
                    // from building up along the segment.
                    const float t = static_cast<float>(j * static_cast<double>(h));
                    const double v = ((static_cast<double>(d) * t + c) * t + b) * t + a;
                    out[index] = static_cast<float>(v);
                }
            }
        }
    }
    // No segment produces the end of the last one, so it is copied exactly. With 4 points and 20
    // samples a segment the loops fill 0 to 59 and this fills 60; in a shorter output it replaces
    // the sample there.
    outX[outCount - 1] = xs[n - 1];
    outY[outCount - 1] = ys[n - 1];
    return true;
}

bool IsInsideArea(int x, int y, int /*width*/, int /*height*/, int count, const float* curveX,
                  const float* curveY)
{
    // Fewer than two samples make no segment, so nothing is inside.
    if (count < 2)
        return false;
    const double px = x;
    const double py = y;
    int sum = 0;
    // Only the segment's first Y is compared, without interpolating between samples, and a sample
    // exactly on the pixel's row counts nothing. Inside a simple loop the two sides of the curve
    // run in opposite directions on opposite sides of the pixel, so their counts add up to 2 in
    // magnitude; outside they cancel.
    for (int k = 0; k <= count - 2; ++k) {
        const double xk = curveX[k];
        const double yk = curveY[k];
        const double xk1 = curveX[k + 1];
        if (py < yk && xk <= px && px <= xk1)
            ++sum;
        else if (py < yk && xk1 <= px && px <= xk)
            --sum;
        else if (py > yk && xk <= px && px <= xk1)
            --sum;
        else if (py > yk && xk1 <= px && px <= xk)
            ++sum;
    }
    // A sample exactly on the column counts in both segments that share it. Two rightward segments
    // meeting there and one leftward segment, all with Yk > y, give 2 - 1 = 1 for a pixel outside,
    // so a magnitude of 1 must not pass.
    return sum < -1 || sum > 1;
}

namespace {

// The inside test as a sweep down the image. For a fixed column, segment k contributes
// s * sign(Yk - y): s = +1 on the columns Xk <= x <= X(k+1) (the first two rules win a tie),
// s = -1 on X(k+1) <= x <= Xk otherwise. So each segment changes the sums of its columns at no
// more than three rows: row 0, the first row not above Yk and the first row below it. The sweep
// keeps the per-column sums of the current row and applies those changes as it goes.
struct SumChange {
    // Both column bounds are inclusive and already clipped to the image.
    int lo;
    int hi;
    int delta;
};

// Prepare must have returned true before NextRow is called, and NextRow may be called at most
// `height` times. The pointer it returns is to the sweep's own array, which the next call changes
// in place.
class InsideSweep {
public:
    // False when the work arrays cannot be allocated.
    bool Prepare(int width, int height, int count, const float* curveX, const float* curveY);
    // Moves to the next row (the first call gives row 0) and returns the column sums.
    const int* NextRow();

private:
    int m_row = -1;
    std::unique_ptr<int[]> m_sums;
    // The changes of row r are m_changes[m_rowStart[r]] up to, not including,
    // m_changes[m_rowStart[r + 1]].
    std::unique_ptr<int[]> m_rowStart; // height + 1 offsets into m_changes
    std::unique_ptr<SumChange[]> m_changes;
};

bool InsideSweep::Prepare(int width, int height, int count, const float* curveX,
                          const float* curveY)
{
    m_row = -1;
    const std::size_t segments = count >= 2 ? static_cast<std::size_t>(count) - 1 : 0;
    m_sums = buffers::Allocate<int>(static_cast<std::size_t>(width));
    m_rowStart = buffers::Allocate<int>(static_cast<std::size_t>(height) + 1);
    // Three changes a segment is the upper bound; the extra element keeps the size above zero
    // without segments.
    m_changes = buffers::Allocate<SumChange>(3 * segments + 1);
    if (!m_sums || !m_rowStart || !m_changes)
        return false;
    std::fill_n(m_sums.get(), width, 0);
    std::fill_n(m_rowStart.get(), static_cast<std::size_t>(height) + 1, 0);

    // Two passes over the segments: count the changes per row, then place them.
    const double lastColumn = static_cast<double>(width) - 1;
    const double lastRow = static_cast<double>(height) - 1;
    // Called once to count and once to place, so it must emit the same changes both times.
    auto forEachChange = [&](auto&& emit) {
        for (std::size_t k = 0; k < segments; ++k) {
            const double x0 = curveX[k];
            const double x1 = curveX[k + 1];
            const double yk = curveY[k];
            int s;
            double a, b;
            // Equal X values take this branch, as the first matching rule does in IsInsideArea.
            if (x0 <= x1) {
                s = 1;
                a = x0;
                b = x1;
            } else if (x1 <= x0) {
                s = -1;
                a = x1;
                b = x0;
            } else {
                continue; // NaN: no rule holds
            }
            if (std::isnan(yk))
                continue;
            // Whole columns within the segment: 2.3 to 5.7 gives 3 to 5, while 2.3 to 2.8 gives 3
            // to 2, which is none. Clipping happens in double, before the casts, so coordinates
            // beyond the range of int do no harm.
            const double loD = std::max(std::ceil(a), 0.0);
            const double hiD = std::min(std::floor(b), lastColumn);
            if (loD > hiD)
                continue;
            const int lo = static_cast<int>(loD);
            const int hi = static_cast<int>(hiD);
            auto value = [&](double row) { return s * ((row < yk) - (row > yk)); };
            const int first = value(0.0);
            if (first != 0)
                emit(0, SumChange{lo, hi, first});
            // For a rightward segment, Yk = 4.5 gives +1 at row 0 and one change of -2 at row 5.
            // Yk = 4 gives -1 at row 4, where the sample counts nothing, and another -1 at row 5.
            const double r1 = std::ceil(yk);           // first row not above Yk
            const double r2 = std::floor(yk) + 1.0;    // first row below Yk
            // r1 == r2 unless Yk is a whole number (then the row y = Yk gets no change).
            const int rows = r1 == r2 ? 1 : 2;
            for (int i = 0; i < rows; ++i) {
                const double r = i == 0 ? r1 : r2;
                // Rows before 1 are already covered by the value emitted for row 0, and rows past
                // the image are never reached.
                if (r < 1.0 || r > lastRow)
                    continue;
                const int delta = value(r) - value(r - 1.0);
                if (delta != 0)
                    emit(static_cast<int>(r), SumChange{lo, hi, delta});
            }
        }
    };
    int* rowStart = m_rowStart.get();
    // Counts go one slot further on, so that the running sum turns them into starts: 2, 0 and 1
    // changes in three rows give 0, 2, 2, 3.
    forEachChange([&](int row, const SumChange&) { ++rowStart[row + 1]; });
    for (int r = 0; r < height; ++r)
        rowStart[r + 1] += rowStart[r];
    // A separate write position per row, because placing the changes advances it while m_rowStart
    // has to stay as it is for NextRow.
    auto fill = buffers::Allocate<int>(static_cast<std::size_t>(height));
    if (!fill)
        return false;
    std::copy_n(rowStart, height, fill.get());
    SumChange* changes = m_changes.get();
    forEachChange([&](int row, const SumChange& c) { changes[fill[row]++] = c; });
    return true;
}

const int* InsideSweep::NextRow()
{
    ++m_row;
    int* sums = m_sums.get();
    // The sums carry over from the row before, so a row without changes costs nothing here.
    for (int i = m_rowStart[m_row]; i < m_rowStart[m_row + 1]; ++i) {
        const SumChange& c = m_changes[i];
        for (int x = c.lo; x <= c.hi; ++x)
            sums[x] += c.delta;
    }
    return sums;
}

// The same threshold as in IsInsideArea.
inline bool SumIsInside(int sum) { return sum < -1 || sum > 1; }

void MaskOutsideAreaPerPixel(int width, int height, int* mask, int count, const float* curveX,
                             const float* curveY, int outsideValue, int& counter)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (IsInsideArea(x, y, width, height, count, curveX, curveY))
                ++counter;
            else
                mask[static_cast<std::size_t>(y) * width + x] = outsideValue;
        }
    }
}

} // namespace

void MaskOutsideArea(int width, int height, int* mask, int count, const float* curveX,
                     const float* curveY, int outsideValue, int& counter)
{
    if (width <= 0 || height <= 0)
        return;
    const std::size_t w = static_cast<std::size_t>(width);
    // The counter stays as it was, since no pixel is inside.
    if (count < 2) {
        std::fill_n(mask, w * static_cast<std::size_t>(height), outsideValue);
        return;
    }
    InsideSweep sweep;
    if (!sweep.Prepare(width, height, count, curveX, curveY)) {
        // Without work memory the plain test gives the same result, only slower.
        MaskOutsideAreaPerPixel(width, height, mask, count, curveX, curveY, outsideValue, counter);
        return;
    }
    int inside = 0;
    for (int y = 0; y < height; ++y) {
        const int* sums = sweep.NextRow();
        int* row = mask + static_cast<std::size_t>(y) * w;
        // Branch-free so that the compiler can vectorise the one pass over the image.
        for (int x = 0; x < width; ++x) {
            const bool in = SumIsInside(sums[x]);
            inside += in;
            // Inside pixels get their own value back, so what the mask held there survives.
            row[x] = in ? row[x] : outsideValue;
        }
    }
    counter += inside;
}

void AreaInside::Clear()
{
    m_built = false;
    m_width = 0;
    m_height = 0;
    m_count = 0;
    m_pixelCount = 0;
    m_wordsPerRow = 0;
    m_bits.reset();
    m_curveX.reset();
    m_curveY.reset();
}

// The members are set only after the last step that can fail, so a failed call leaves the object
// as Clear made it.
bool AreaInside::Build(int width, int height, int count, const float* curveX,
                       const float* curveY)
{
    Clear();
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Each row starts on a new word: a width of 70 takes two, and column 70 - 1 = 69 is bit 5 of
    // the second.
    const std::size_t words = (static_cast<std::size_t>(width) + 63) / 64;
    const std::size_t samples = count > 0 ? static_cast<std::size_t>(count) : 0;
    auto bits = buffers::Allocate<std::uint64_t>(words * static_cast<std::size_t>(height) + 1);
    auto cx = buffers::Allocate<float>(samples + 1);
    auto cy = buffers::Allocate<float>(samples + 1);
    if (!bits || !cx || !cy)
        return false;
    std::fill_n(bits.get(), words * static_cast<std::size_t>(height) + 1, 0);
    std::copy_n(curveX, samples, cx.get());
    std::copy_n(curveY, samples, cy.get());

    int inside = 0;
    // Without a curve or an image the zeroed bits stand, and the result still counts as built,
    // with nothing inside.
    if (count >= 2 && width > 0 && height > 0) {
        InsideSweep sweep;
        if (!sweep.Prepare(width, height, count, curveX, curveY))
            return false;
        for (int y = 0; y < height; ++y) {
            const int* sums = sweep.NextRow();
            std::uint64_t* row = bits.get() + static_cast<std::size_t>(y) * words;
            for (std::size_t word = 0; word < words; ++word) {
                const int begin = static_cast<int>(word * 64);
                const int end = std::min(begin + 64, width);
                std::uint64_t v = 0;
                // Bits past the image's width stay 0, so the popcount below counts real pixels
                // only.
                for (int x = begin; x < end; ++x)
                    v |= static_cast<std::uint64_t>(SumIsInside(sums[x])) << (x - begin);
                row[word] = v;
                inside += std::popcount(v);
            }
        }
    }
    m_bits = std::move(bits);
    m_curveX = std::move(cx);
    m_curveY = std::move(cy);
    m_width = width;
    m_height = height;
    m_count = count;
    m_wordsPerRow = words;
    m_pixelCount = inside;
    m_built = true;
    return true;
}

bool AreaInside::Describes(int width, int height, int count, const float* curveX,
                           const float* curveY) const
{
    if (!m_built || width != m_width || height != m_height || count != m_count)
        return false;
    const std::size_t samples = count > 0 ? static_cast<std::size_t>(count) : 0;
    // Compares the samples byte for byte, so 0.0 and -0.0 count as different; the effect is at
    // most a rebuild that was not needed.
    return samples == 0 || (std::memcmp(curveX, m_curveX.get(), samples * sizeof(float)) == 0 &&
                            std::memcmp(curveY, m_curveY.get(), samples * sizeof(float)) == 0);
}

// The mask must have the width and height given to Build, as its rows are stepped by m_width.
// Without a built area neither mask nor counter changes.
void AreaInside::MaskOutside(int* mask, int outsideValue, int& counter) const
{
    if (!m_built)
        return;
    for (int y = 0; y < m_height; ++y) {
        const std::uint64_t* bits = m_bits.get() + static_cast<std::size_t>(y) * m_wordsPerRow;
        int* row = mask + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
        for (std::size_t word = 0; word < m_wordsPerRow; ++word) {
            const std::uint64_t v = bits[word];
            // Whole words inside or outside are settled at once, so only words that the boundary
            // crosses, or a partly used last word, are tested bit by bit.
            if (v == ~std::uint64_t{0})
                continue;
            const int begin = static_cast<int>(word * 64);
            const int end = std::min(begin + 64, m_width);
            if (v == 0) {
                std::fill(row + begin, row + end, outsideValue);
                continue;
            }
            for (int x = begin; x < end; ++x) {
                if (!((v >> (x - begin)) & 1u))
                    row[x] = outsideValue;
            }
        }
    }
    counter += m_pixelCount;
}

bool CloseSearchAreaCore(AnalysisState& state)
{
    const int m = state.m_areaPointCount;
    // One more than the entered points, for the return to the first. That point is read whatever
    // the count, so at least one must have been entered.
    const std::size_t points = static_cast<std::size_t>(m) + 1;
    auto xs = buffers::Allocate<float>(points);
    auto ys = buffers::Allocate<float>(points);
    // Nothing in the state has changed yet, so the previous curve and its closed flag remain valid
    // on this failure.
    if (!xs || !ys) {
        ReportMessage(res::kMsgMemoryAllocFailed, "");
        return false;
    }
    for (int i = 0; i < m; ++i) {
        xs[i] = static_cast<float>(state.m_areaPoints[i].x);
        ys[i] = static_cast<float>(state.m_areaPoints[i].y);
    }
    xs[m] = static_cast<float>(state.m_areaPoints[0].x);
    ys[m] = static_cast<float>(state.m_areaPoints[0].y);

    // m points give m segments including the closing one: 3 points make 61 samples. The 20 here
    // must match the samples per segment passed to SampleNaturalSpline.
    state.m_curveCount = 20 * m + 1;
    // From here on the old curve cannot be restored, which is why the failure path below resets
    // the whole curve state. The spline treats the seam as two free ends, so the curve meets at
    // the first point but its direction may turn there.
    state.m_curveX.reset();
    state.m_curveY.reset();
    state.m_curveX = buffers::Allocate<float>(static_cast<std::size_t>(state.m_curveCount));
    state.m_curveY = buffers::Allocate<float>(static_cast<std::size_t>(state.m_curveCount));
    if (!state.m_curveX || !state.m_curveY ||
        !SampleNaturalSpline(xs.get(), ys.get(), m + 1, state.m_curveX.get(),
                             state.m_curveY.get(), state.m_curveCount, 20)) {
        // The old curve is gone: leave the area open rather than closed on no curve.
        state.m_curveX.reset();
        state.m_curveY.reset();
        state.m_curveCount = 0;
        state.m_areaClosed = false;
        ReportMessage(res::kMsgMemoryAllocFailed, "");
        return false;
    }
    state.m_areaClosed = true;
    return true;
}
