/*
 * Provides the pixel and curve primitives of recognition in plain form: weighted grays, two flood
 * fills, a value search, a region size test, and an outline sampled from a spline.
 * SampleNaturalSpline sets up the equations that SolveTridiagonal solves in place, and its samples
 * can serve as the curve that MaskOutsideArea tests pixel by pixel through IsInsideArea.
 * EvaluateRegion sums grays with AddAutoGray and relabels regions of the wrong size. Images are
 * row-major arrays indexed y * width + x, and results go into the caller's buffers. The order of
 * floating-point operations and the narrowing to float are part of the result.
 */
#include "reference/literal_recognition.h"

#include <cstddef>
#include <cstdint>

#include "core/state/buffers.h"
#include "core/state/message_reporter.h"
#include "res/strings.h"

namespace ref {

namespace {
int Truncate(double v)
{
    // Converting an out-of-range double to int is undefined in C++, so such values, and NaN, which
    // fails both comparisons, give INT32_MIN. The lower bound is one below the minimum because
    // -2147483648.5 still truncates into range.
    if (v > -2147483649.0 && v < 2147483648.0)
        return static_cast<int>(v);
    return INT32_MIN;
}

long long TruncateTotal(double v)
{
    // A value of exactly -2^63 fails this test but gets the same number from the fallback.
    if (v > -9223372036854775808.0 && v < 9223372036854775808.0)
        return static_cast<long long>(v);
    return INT64_MIN;
}
} // namespace

// Green and red are added before blue, and another order can round differently just below a whole
// number. For (10, 20, 30) it is 11.74 + 2.99 + 3.42 = 18.15, so 18.
int CursorGray(int r, int g, int b) { return Truncate((0.587 * g + 0.299 * r) + 0.114 * b); }

long long AddManualGray(long long total, int r, int g, int b)
{
    // The fraction is dropped at every pixel, not once at the end: two pixels of gray 18.72 give
    // 18, then 36, where the plain sum 37.44 would give 37.
    return TruncateTotal(((0.587 * g + 0.299 * r) + 0.114 * b) + static_cast<double>(total));
}

long long AddAutoGray(long long total, int r, int g, int b)
{
    // Red and blue come first here, unlike in AddManualGray, so the two sums must not be merged
    // into one function.
    return TruncateTotal(((0.299 * r + 0.114 * b) + 0.587 * g) + static_cast<double>(total));
}

bool FloodFillMask(int x, int y, int width, int height, int minX, int minY, int maxX, int maxY,
                   int* mask)
{
    // The seed may lie on the bounds themselves, while the spread below stays strictly between
    // them: with minX = 1 and maxX = 9 a seed can be at 1, but neighbours are entered only from 2
    // to 8. A seed outside changes nothing and still counts as success; false means only that
    // allocation failed.
    if (x < minX || x > maxX || y < minY || y > maxY)
        return true;
    if (x < 0 || y < 0 || x >= width || y >= height)
        return true;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    auto qx = buffers::Allocate<int>(n);
    auto qy = buffers::Allocate<int>(n);
    if (!qx || !qy) {
        ReportMessage(res::kMsgMemoryAllocFailed, res::kCaptionError);
        return false;
    }
    // The seed is marked whatever its value was, so the caller must choose it.
    mask[y * width + x] = 2;
    std::size_t head = 0;
    std::size_t tail = 0;
    int px = x;
    int py = y;
    for (;;) {
        // Each pixel is marked as it is queued, not when it is taken out, so none enters twice and
        // n slots are enough. minY and minX must be at least -1, and maxX and maxY at most width
        // and height, to keep the indexes inside the mask.
        if (py - 1 > minY && mask[(py - 1) * width + px] == 1) {
            mask[(py - 1) * width + px] = 2;
            qx[tail] = px;
            qy[tail] = py - 1;
            ++tail;
        }
        if (px + 1 < maxX && mask[py * width + px + 1] == 1) {
            mask[py * width + px + 1] = 2;
            qx[tail] = px + 1;
            qy[tail] = py;
            ++tail;
        }
        if (py + 1 < maxY && mask[(py + 1) * width + px] == 1) {
            mask[(py + 1) * width + px] = 2;
            qx[tail] = px;
            qy[tail] = py + 1;
            ++tail;
        }
        if (px - 1 > minX && mask[py * width + px - 1] == 1) {
            mask[py * width + px - 1] = 2;
            qx[tail] = px - 1;
            qy[tail] = py;
            ++tail;
        }
        // The current pixel's neighbours are queued before this test, so an empty queue means the
        // region is exhausted.
        if (head == tail)
            break;
        px = qx[head];
        py = qy[head];
        ++head;
    }
    return true;
}

bool FloodFillLabel(int x, int y, int width, int height, int minX, int minY, int maxX, int maxY,
                    const int* source, int* target, int match, int label)
{
    if (x < minX || x > maxX || y < minY || y > maxY)
        return true;
    if (x < 0 || y < 0 || x >= width || y >= height)
        return true;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    auto qx = buffers::Allocate<int>(n);
    auto qy = buffers::Allocate<int>(n);
    if (!qx || !qy) {
        ReportMessage(res::kMsgMemoryAllocFailed, res::kCaptionError);
        return false;
    }
    // With bounds 0, 0, width, height the strict tests below never enter row 0 or column 0, so a
    // pixel there is labelled only as the seed.
    target[y * width + x] = label;
    std::size_t head = 0;
    std::size_t tail = 0;
    int px = x;
    int py = y;
    for (;;) {
        // Matches are read from source but labels go to target. A labelled pixel must stop
        // matching, or neighbours would queue each other again; this holds when both are the same
        // array and label differs from match.
        if (py - 1 > minY && source[(py - 1) * width + px] == match) {
            target[(py - 1) * width + px] = label;
            qx[tail] = px;
            qy[tail] = py - 1;
            ++tail;
        }
        if (px + 1 < maxX && source[py * width + px + 1] == match) {
            target[py * width + px + 1] = label;
            qx[tail] = px + 1;
            qy[tail] = py;
            ++tail;
        }
        if (py + 1 < maxY && source[(py + 1) * width + px] == match) {
            target[(py + 1) * width + px] = label;
            qx[tail] = px;
            qy[tail] = py + 1;
            ++tail;
        }
        if (px - 1 > minX && source[py * width + px - 1] == match) {
            target[py * width + px - 1] = label;
            qx[tail] = px - 1;
            qy[tail] = py;
            ++tail;
        }
        if (head == tail)
            break;
        px = qx[head];
        py = qy[head];
        ++head;
    }
    return true;
}

bool FindFirstValue(int& outX, int& outY, int width, int height, const int* values, int value)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (values[y * width + x] == value) {
                outX = x;
                outY = y;
                return true;
            }
        }
    }
    // The -1 pair overwrites earlier coordinates, so they must not be used as an index after a
    // false return.
    outX = -1;
    outY = -1;
    return false;
}

bool EvaluateRegion(int width, int height, int* labels, int maxCount, int minCount, int label,
                    int tooLargeValue, int tooSmallValue, const std::uint8_t* red, const std::uint8_t* green,
                    const std::uint8_t* blue, int& outMean)
{
    int count = 0;
    long long total = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int i = y * width + x;
            if (labels[i] == label) {
                ++count;
                total = AddAutoGray(total, red[i], green[i], blue[i]);
            }
        }
    }
    // The mean is an integer division and is set before the size tests, so rejected regions report
    // it too; a label without pixels gives 0.
    outMean = count == 0 ? 0 : static_cast<int>(total / count);
    // Both limits are inclusive: with 5 and 100, counts of 5 and 100 pass, while 4 and 101 have
    // their pixels rewritten. Too small is tested first and wins if the limits cross.
    if (count < minCount) {
        for (int i = 0; i < width * height; ++i)
            if (labels[i] == label)
                labels[i] = tooSmallValue;
        return false;
    }
    if (count <= maxCount)
        return true;
    for (int i = 0; i < width * height; ++i)
        if (labels[i] == label)
            labels[i] = tooLargeValue;
    return false;
}

void SolveTridiagonal(float* diagonal, float* upper, float* lower, float* rhsX, float* rhsY,
                      int n)
{
    if (n <= 0)
        return;
    // One equation needs its own path, since the general one would read upper[n - 2] before the
    // array.
    if (n == 1) {
        rhsX[0] = static_cast<float>(static_cast<double>(rhsX[0]) / diagonal[0]);
        rhsY[0] = static_cast<float>(static_cast<double>(rhsY[0]) / diagonal[0]);
        return;
    }
    // Elimination without row swaps: upper is scaled by the pivots and diagonal replaced by them,
    // so all inputs are overwritten and no pivot may be 0. Diagonals 2, 4, 2 with ones beside them
    // become 2, 3.5 and about 1.71.
    upper[0] = static_cast<float>(static_cast<double>(upper[0]) / diagonal[0]);
    for (int i = 1; i <= n - 2; ++i) {
        diagonal[i] =
            static_cast<float>(diagonal[i] - static_cast<double>(lower[i]) * upper[i - 1]);
        upper[i] = static_cast<float>(static_cast<double>(upper[i]) / diagonal[i]);
    }
    diagonal[n - 1] =
        static_cast<float>(diagonal[n - 1] - static_cast<double>(upper[n - 2]) * lower[n - 1]);
    float* rhs[2] = {rhsX, rhsY};
    // Both right sides reuse the same factors and end up holding the solutions. The forward pass
    // must finish before the backward one, which starts from the last unknown.
    for (float* r : rhs) {
        r[0] = static_cast<float>(static_cast<double>(r[0]) / diagonal[0]);
        for (int i = 1; i <= n - 1; ++i)
            r[i] = static_cast<float>((r[i] - static_cast<double>(lower[i]) * r[i - 1]) /
                                      diagonal[i]);
    }
    for (float* r : rhs)
        for (int i = n - 2; i >= 0; --i)
            r[i] = static_cast<float>(r[i] - static_cast<double>(upper[i]) * r[i + 1]);
}

bool SampleNaturalSpline(const float* xs, const float* ys, int n, float* outX, float* outY,
                         int outCount, int samplesPerSegment)
{
    if (n < 1 || outCount < 1)
        return true;
    if (n >= 2 && samplesPerSegment > 0) {
        const std::size_t un = static_cast<std::size_t>(n);
        auto diagonal = buffers::Allocate<float>(un);
        auto upper = buffers::Allocate<float>(un);
        auto lower = buffers::Allocate<float>(un);
        auto dx = buffers::Allocate<float>(un);
        auto dy = buffers::Allocate<float>(un);
        if (!diagonal || !upper || !lower || !dx || !dy)
            return false;
        // The unknowns are the slopes at the points. For xs = 0, 1, 2 the right side is 3, 6, 3
        // and each slope comes out as 1, a straight line.
        diagonal[0] = 2.0f;
        upper[0] = 1.0f;
        lower[0] = 0.0f;
        dx[0] = static_cast<float>((static_cast<double>(xs[0]) - xs[1]) * -3.0);
        dy[0] = static_cast<float>((static_cast<double>(ys[0]) - ys[1]) * -3.0);
        for (int i = 1; i <= n - 2; ++i) {
            diagonal[i] = 4.0f;
            upper[i] = 1.0f;
            lower[i] = 1.0f;
            dx[i] = static_cast<float>((static_cast<double>(xs[i - 1]) - xs[i + 1]) * -3.0);
            dy[i] = static_cast<float>((static_cast<double>(ys[i - 1]) - ys[i + 1]) * -3.0);
        }
        diagonal[n - 1] = 2.0f;
        upper[n - 1] = 0.0f;
        lower[n - 1] = 1.0f;
        dx[n - 1] = static_cast<float>((static_cast<double>(xs[n - 2]) - xs[n - 1]) * -3.0);
        dy[n - 1] = static_cast<float>((static_cast<double>(ys[n - 2]) - ys[n - 1]) * -3.0);

        SolveTridiagonal(diagonal.get(), upper.get(), lower.get(), dx.get(), dy.get(), n);

        const float h = static_cast<float>(1.0 / samplesPerSegment);
        // From here dx and dy hold slopes. The four coefficients make each cubic meet both end
        // points with the solved slopes, so neighbouring segments join smoothly.
        for (int k = 0; k <= n - 2; ++k) {
            const float ax = xs[k];
            const float bx = dx[k];
            const float cx = static_cast<float>(3.0 * (static_cast<double>(xs[k + 1]) - xs[k]) -
                                                2.0 * dx[k] - dx[k + 1]);
            const float ddx = static_cast<float>(2.0 * (static_cast<double>(xs[k]) - xs[k + 1]) +
                                                 dx[k] + dx[k + 1]);
            const float ay = ys[k];
            const float by = dy[k];
            const float cy = static_cast<float>(3.0 * (static_cast<double>(ys[k + 1]) - ys[k]) -
                                                2.0 * dy[k] - dy[k + 1]);
            const float ddy = static_cast<float>(2.0 * (static_cast<double>(ys[k]) - ys[k + 1]) +
                                                 dy[k] + dy[k + 1]);
            // t stays below 1 because the next segment supplies the shared point. Samples beyond
            // outCount are dropped.
            for (int j = 0; j < samplesPerSegment; ++j) {
                const long long index = static_cast<long long>(k) * samplesPerSegment + j;
                if (index >= outCount)
                    break;
                const float t = static_cast<float>(j * static_cast<double>(h));
                outX[index] =
                    static_cast<float>(((static_cast<double>(ddx) * t + cx) * t + bx) * t + ax);
                outY[index] =
                    static_cast<float>(((static_cast<double>(ddy) * t + cy) * t + by) * t + ay);
            }
        }
    }
    // The last slot gets the exact end point. With n = 3 and 10 samples per segment the loops fill
    // 0 to 19, so outCount = 21 fits without a gap. With one point, or no samples per segment,
    // this is the only slot written.
    outX[outCount - 1] = xs[n - 1];
    outY[outCount - 1] = ys[n - 1];
    return true;
}

bool IsInsideArea(int x, int y, int /*width*/, int /*height*/, int count, const float* curveX,
                  const float* curveY)
{
    if (count < 2)
        return false;
    // Exact comparison of the int coordinates with the float samples.
    const double px = x;
    const double py = y;
    int sum = 0;
    // No segment joins the last sample to the first, so a closed outline must repeat its starting
    // point.
    for (int k = 0; k <= count - 2; ++k) {
        const double xk = curveX[k];
        const double yk = curveY[k];
        const double xk1 = curveX[k + 1];
        // Height is compared with the segment's first sample only, so samples should lie close
        // together. On the square (0, 0), (4, 0), (4, 4), (0, 4), (0, 0), point (2, 2) gets -1
        // from the top and -1 from the bottom, -2 in all; for (2, 5) they cancel to 0.
        if (py < yk && xk <= px && px <= xk1)
            sum += 1;
        else if (py < yk && xk1 <= px && px <= xk)
            sum -= 1;
        else if (py > yk && xk <= px && px <= xk1)
            sum -= 1;
        else if (py > yk && xk1 <= px && px <= xk)
            sum += 1;
    }
    // Both segment ends are inclusive, so a sample exactly at px can count twice; a leftover of 1
    // either way is therefore still outside.
    return !(sum == -1 || sum == 0 || sum == 1);
}

void MaskOutsideArea(int width, int height, int* mask, int count, const float* curveX,
                     const float* curveY, int outsideValue, int& counter)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The counter is added to, not reset, and counts inside pixels whatever their mask
            // value. With fewer than two curve samples the whole mask becomes outsideValue.
            if (IsInsideArea(x, y, width, height, count, curveX, curveY))
                ++counter;
            else
                mask[y * width + x] = outsideValue;
        }
    }
}

} // namespace ref
