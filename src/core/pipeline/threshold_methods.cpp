/*
 * Turns one channel's bytes into a threshold and then into the byte range the objects occupy.
 * ChannelHistogram does the counting, ThresholdOf picks either the given number or a computed one,
 * and ObjectBytes splits 0 .. 255 at the result. A computed threshold goes through MethodValue,
 * which trims the histogram to its occupied range once and hands it to one method. The methods
 * work on bin indices or shifted values and add the lowest value back before returning. They rely
 * on the trimmed histogram having nonzero first and last bins, which keeps their cumulative counts
 * above zero.
 */
#include "core/pipeline/threshold_methods.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/recognition/search_area.h"
#include "core/state/parallel.h"

namespace mode2 {
namespace {

// The histogram as scikit-image takes it from an integer image: the bins from the lowest to the
// highest value present, the centres those values.
struct Trimmed {
    int first = 0; // the value of bin 0
    std::vector<double> counts;
    std::size_t Size() const { return counts.size(); }
};

// Counts only at 10 and 12 give first = 10 and three bins, the middle one zero: gaps inside the
// range stay, so that a bin's index plus first is its value.
std::optional<Trimmed> Trim(const Histogram& h)
{
    int lo = 0;
    while (lo < 256 && h[static_cast<std::size_t>(lo)] == 0)
        ++lo;
    // Must come before the downward scan, which has no bound of its own and stops only because
    // some bin is nonzero.
    if (lo == 256)
        return std::nullopt;
    int hi = 255;
    while (h[static_cast<std::size_t>(hi)] == 0)
        --hi;
    Trimmed t;
    t.first = lo;
    for (int v = lo; v <= hi; ++v)
        t.counts.push_back(static_cast<double>(h[static_cast<std::size_t>(v)]));
    return t;
}

// numpy's argmax: the first largest element, or the first NaN.
template <class T> std::size_t ArgMax(const std::vector<T>& v)
{
    std::size_t best = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Tested before the comparison, because comparing with NaN is always false and would pass
        // over it. The strict > below keeps the earliest of equal elements.
        if (std::isnan(v[i]))
            return i;
        if (v[i] > v[best])
            best = i;
    }
    return best;
}

// Picks the split with the largest between-class variance. With first = 10 and counts {2, 0, 2},
// splits after bin 0 and after bin 1 both give 2 * 2 * (10 - 12)^2 = 16, and the first wins: 10.
double Otsu(const Trimmed& t)
{
    const std::size_t n = t.Size();
    // A single value leaves no split to compare, so it is its own threshold.
    if (n == 1)
        return t.first;
    std::vector<double> w1(n), w2(n), m1(n), m2(n);
    double c = 0, s = 0;
    for (std::size_t i = 0; i < n; ++i) {
        c += t.counts[i];
        s += t.counts[i] * static_cast<double>(t.first + static_cast<int>(i));
        w1[i] = c;
        m1[i] = s / c;
    }
    c = 0;
    s = 0;
    // Counts down to 0 with an unsigned index: the test reads i before the decrement, so the body
    // sees n - 1 .. 0. Starting at the nonzero top bin keeps c above zero.
    for (std::size_t i = n; i-- > 0;) {
        c += t.counts[i];
        s += t.counts[i] * static_cast<double>(t.first + static_cast<int>(i));
        w2[i] = c;
        m2[i] = s / c;
    }
    std::vector<double> variance(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // The lower class ends at bin i and the upper starts at i + 1, so the threshold itself
        // belongs to the lower class.
        const double d = m1[i] - m2[i + 1];
        variance[i] = w1[i] * w2[i + 1] * (d * d);
    }
    return t.first + static_cast<int>(ArgMax(variance));
}

// In single precision, as scikit-image computes it. The criterion is the argument of its
// logarithm: the logarithm keeps the order, and numpy's vectorised single-precision logarithm
// rounds differently from one machine to another, at times making two neighbouring criteria
// equal or swapping them.
double Yen(const Trimmed& t)
{
    const std::size_t n = t.Size();
    if (n == 1)
        return t.first;
    double sum = 0;
    for (double v : t.counts)
        sum += v;
    // Summed in double and narrowed once; a running float total could round differently and change
    // the criteria.
    const float total = static_cast<float>(sum);
    std::vector<float> pmf(n), p1(n), p1sq(n), p2sq(n);
    float acc = 0, accSq = 0;
    for (std::size_t i = 0; i < n; ++i) {
        pmf[i] = static_cast<float>(t.counts[i]) / total;
        acc += pmf[i];
        accSq += pmf[i] * pmf[i];
        p1[i] = acc;
        p1sq[i] = accSq;
    }
    // The upper squares are summed afresh from the top, not taken as the total less p1sq, which
    // would round differently.
    accSq = 0;
    for (std::size_t i = n; i-- > 0;) {
        accSq += pmf[i] * pmf[i];
        p2sq[i] = accSq;
    }
    std::vector<float> crit(n - 1);
    // For counts {1, 1} the one split has inverse = 1 / (0.25 * 0.25) = 16 and spread = 0.25, so
    // the criterion is 1.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const float inverse = 1.0f / (p1sq[i] * p2sq[i + 1]);
        const float spread = p1[i] * (1.0f - p1[i]);
        crit[i] = inverse * (spread * spread);
    }
    return t.first + static_cast<int>(ArgMax(crit));
}

// Returns the lowest value that lies less than 1 below the midpoint of the two class means. With
// first = 10 and counts {2, 0, 2} the midpoint is 11 for both splits: value 10 is off by exactly 1
// and fails, 11 is off by 0 and is returned.
std::optional<double> IsoData(const Trimmed& t)
{
    const std::size_t n = t.Size();
    if (n == 1)
        return t.first;
    std::vector<float> low(n);
    std::vector<double> intensity(n);
    float acc = 0;
    double accIntensity = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float count = static_cast<float>(t.counts[i]);
        acc += count;
        low[i] = acc;
        accIntensity += static_cast<double>(count) * static_cast<double>(t.first + static_cast<int>(i));
        intensity[i] = accIntensity;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const float high = low[n - 1] - low[i];
        const double lower = intensity[i] / static_cast<double>(low[i]);
        const double higher = (intensity[n - 1] - intensity[i]) / static_cast<double>(high);
        const double mean = (lower + higher) / 2.0;
        const double distance = mean - static_cast<double>(t.first + static_cast<int>(i));
        if (distance >= 0 && distance < 1)
            return t.first + static_cast<int>(i);
    }
    return std::nullopt;
}

// On the values less the lowest, as scikit-image shifts the image; tolerance one half.
std::optional<double> Li(const Trimmed& t)
{
    const std::size_t n = t.Size();
    if (n == 1)
        return t.first;
    double total = 0, weighted = 0;
    for (std::size_t i = 0; i < n; ++i) {
        total += t.counts[i];
        weighted += t.counts[i] * static_cast<double>(i);
    }
    const double tolerance = 0.5;
    double next = weighted / total;
    // Starts at -1 while next is at least 0, so the loop body runs at least once.
    double current = -2 * tolerance;
    while (std::fabs(next - current) > tolerance) {
        current = next;
        double foreCount = 0, foreSum = 0, backCount = 0, backSum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double centre = static_cast<double>(i);
            if (centre > current) {
                foreCount += t.counts[i];
                foreSum += centre * t.counts[i];
            } else {
                backCount += t.counts[i];
                backSum += centre * t.counts[i];
            }
        }
        if (foreCount == 0 || backCount == 0)
            return std::nullopt;
        const double meanFore = foreSum / foreCount;
        const double meanBack = backSum / backCount;
        // When the lower side holds only bin 0 its mean is 0 and its logarithm minus infinity,
        // which makes next 0 rather than an error. Counts {2, 0, 2} go from 1 to 0, stay there,
        // and give the lowest value. The means cannot be equal, as one lies above current and the
        // other does not.
        next = (meanBack - meanFore) / (std::log(meanBack) - std::log(meanFore));
    }
    return next + t.first;
}

double Mean(const Trimmed& t)
{
    double total = 0, weighted = 0;
    for (std::size_t i = 0; i < t.Size(); ++i) {
        total += t.counts[i];
        weighted += t.counts[i] * static_cast<double>(t.first + static_cast<int>(i));
    }
    return weighted / total;
}

// Draws a line from the foot of the longer tail to the peak and takes the bin farthest below it.
// Counts {8, 1, 1, 1} are reversed to {1, 1, 1, 8}; the lengths are about -0.35, 0.58 and 1.52, so
// level 2 wins and turns back into bin 1.
std::optional<double> Triangle(const Trimmed& t)
{
    const int n = static_cast<int>(t.Size());
    std::vector<double> hist = t.counts;
    int peak = static_cast<int>(ArgMax(hist));
    const double peakHeight = hist[static_cast<std::size_t>(peak)];
    int low = 0;
    const int high = n - 1;
    const bool flip = peak - low < high - peak;
    // Mirrored so that the longer tail is on the left and one formula serves both cases; level
    // must be mirrored back below.
    if (flip) {
        std::reverse(hist.begin(), hist.end());
        low = n - high - 1;
        peak = n - peak - 1;
    }
    const int width = peak - low;
    // The peak now has the longer side to its left, so a zero width means a single bin.
    if (width == 0)
        return std::nullopt;
    const double norm = std::sqrt(peakHeight * peakHeight + static_cast<double>(width) * width);
    const double h = peakHeight / norm;
    const double w = width / norm;
    std::vector<double> length(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        length[static_cast<std::size_t>(x)] = h * x - w * hist[static_cast<std::size_t>(x + low)];
    int level = static_cast<int>(ArgMax(length)) + low;
    if (flip)
        level = n - level - 1;
    return t.first + level;
}

// The local maxima of scikit-image's minimum method (a plateau counts once, at its start).
std::vector<std::size_t> LocalMaxima(const std::vector<double>& h)
{
    std::vector<std::size_t> maxima;
    // Starting as if rising makes a fall from bin 0 a peak, while a rise that runs to the last bin
    // is not one: {5, 3, 4} gives only index 0.
    int direction = 1;
    for (std::size_t i = 0; i + 1 < h.size(); ++i) {
        if (direction > 0) {
            if (h[i + 1] < h[i]) {
                direction = -1;
                maxima.push_back(i);
            }
        } else if (h[i + 1] > h[i]) {
            direction = 1;
        }
    }
    return maxima;
}

// scipy's uniform_filter1d of size 3 with the edges repeated: a running sum over the window,
// divided by 3 at each step.
void SmoothThree(std::vector<double>& h)
{
    const std::size_t n = h.size();
    // A copy of the input, because h is overwritten while the window still needs its old values.
    // {3, 0, 6} becomes {3, 3, 0, 6, 6}, with sums 6, 9, 12 and results {2, 3, 4}.
    std::vector<double> ext(n + 2);
    ext[0] = h[0];
    std::copy(h.begin(), h.end(), ext.begin() + 1);
    ext[n + 1] = h[n - 1];
    double sum = ext[0] + ext[1] + ext[2];
    h[0] = sum / 3.0;
    for (std::size_t i = 1; i < n; ++i) {
        sum += ext[i + 2] - ext[i - 1];
        h[i] = sum / 3.0;
    }
}

std::optional<double> Minimum(const Trimmed& t)
{
    constexpr int kMaxIterations = 10000;
    std::vector<double> smooth = t.counts;
    std::vector<std::size_t> maxima;
    int counter = 0;
    // Smooths before the first count of peaks, so even a histogram that already has two is
    // smoothed once.
    for (counter = 0; counter < kMaxIterations; ++counter) {
        SmoothThree(smooth);
        maxima = LocalMaxima(smooth);
        if (maxima.size() < 3)
            break;
    }
    // Reaching two peaks only on the last permitted pass also counts as not settling.
    if (maxima.size() != 2 || counter >= kMaxIterations - 1)
        return std::nullopt;
    // The lowest bin between the two peaks; the strict < keeps the leftmost of equals.
    std::size_t best = maxima[0];
    for (std::size_t i = maxima[0]; i <= maxima[1]; ++i)
        if (smooth[i] < smooth[best])
            best = i;
    return t.first + static_cast<int>(best);
}

} // namespace

std::optional<double> MethodValue(Method method, const Histogram& histogram)
{
    const std::optional<Trimmed> t = Trim(histogram);
    if (!t)
        return std::nullopt;
    switch (method) {
    case Method::Value:
        return std::nullopt;
    case Method::Otsu:
        return Otsu(*t);
    case Method::Triangle:
        return Triangle(*t);
    case Method::Li:
        return Li(*t);
    case Method::IsoData:
        return IsoData(*t);
    case Method::Yen:
        return Yen(*t);
    case Method::Mean:
        return Mean(*t);
    case Method::Minimum:
        return Minimum(*t);
    }
    return std::nullopt;
}

std::optional<int> ThresholdOf(Method method, int value, const Histogram& histogram)
{
    // Handled before the histogram is looked at, so a given number works even when the histogram
    // is empty; 300 becomes 255.
    if (method == Method::Value)
        return std::clamp(value, 0, 255);
    const std::optional<double> v = MethodValue(method, histogram);
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return static_cast<int>(std::clamp(std::floor(*v), 0.0, 255.0));
}

// The threshold byte itself counts as dark, so the two ranges share no byte and together cover 0
// .. 255.
ByteRange ObjectBytes(Objects objects, int threshold)
{
    return objects == Objects::Dark ? ByteRange{0, threshold} : ByteRange{threshold + 1, 255};
}

Histogram ChannelHistogram(const std::uint8_t* channel, int width, int height, const AreaInside* inside)
{
    Histogram total{};
    if (!channel || width <= 0 || height <= 0)
        return total;
    // At most one part for every 64 rows: 200 rows allow 3, and fewer than 64 give 0, which the
    // clamp raises to 1.
    const int parts = std::clamp(std::min(parallel::Cores(), height / 64), 1, parallel::kMaxParts);
    std::vector<Histogram> partial(static_cast<std::size_t>(parts), Histogram{});
    const std::size_t w = static_cast<std::size_t>(width);
    parallel::RunParts(height, parts, [&](int part, int first, int end) {
        // Each part adds to its own histogram, so the counting needs no locks.
        Histogram& h = partial[static_cast<std::size_t>(part)];
        // Four tables, so that runs of one value do not wait on one counter.
        std::array<std::array<std::uint32_t, 256>, 4> c{};
        std::uint64_t since = 0;
        auto flush = [&] {
            for (std::size_t v = 0; v < 256; ++v) {
                // Widened before adding, since the sum of four 32-bit counters may not fit in 32
                // bits.
                h[v] += std::uint64_t(c[0][v]) + c[1][v] + c[2][v] + c[3][v];
                c[0][v] = c[1][v] = c[2][v] = c[3][v] = 0;
            }
            since = 0;
        };
        for (int y = first; y < end; ++y) {
            // Rows lie end to end, exactly width bytes apart.
            const std::uint8_t* row = channel + static_cast<std::size_t>(y) * w;
            if (inside) {
                for (int x = 0; x < width; ++x)
                    if (inside->Contains(x, y))
                        ++c[0][row[x]];
            } else {
                std::size_t x = 0;
                for (; x + 4 <= w; x += 4) {
                    ++c[0][row[x]];
                    ++c[1][row[x + 1]];
                    ++c[2][row[x + 2]];
                    ++c[3][row[x + 3]];
                }
                for (; x < w; ++x)
                    ++c[0][row[x]];
            }
            // Counts whole rows, even where the area leaves pixels out, so it is an upper bound on
            // any counter. Checked once a row, it can reach at most 2^30 plus one int-sized width,
            // which still fits in 32 bits.
            since += w;
            if (since > (1u << 30))
                flush();
        }
        // Brings in what was counted since the last flush; for most images this is the only one.
        flush();
    });
    for (const Histogram& h : partial)
        for (std::size_t v = 0; v < 256; ++v)
            total[v] += h[v];
    return total;
}

} // namespace mode2
