#include "view/view_zoom.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/state/buffers.h"

namespace zoom {

namespace {
// A zoom within this relative distance of a step counts as that step, so that a fitted zoom
// that is a step but for rounding does not step to itself.
constexpr double kStepTolerance = 1e-9;

std::uint32_t Shown(const std::uint32_t* row, const int* labels, int selected, std::uint32_t highlight, int x)
{
    return labels && labels[x] == selected ? highlight : row[x];
}
// Adds one image row to the sums of the screen pixels [runBegin, runEnd), each over its columns.
template <bool WithLabels>
void SumRow(const std::uint32_t* row, const int* labels, int selected, std::uint32_t highlight, const int* begin,
            const int* end, int runBegin, int runEnd, std::uint64_t* sumsRB, std::uint32_t* sumsG)
{
    for (int dx = runBegin; dx < runEnd; ++dx) {
        std::uint64_t rb = 0;
        std::uint32_t g = 0;
        for (int x = begin[dx]; x < end[dx]; ++x) {
            const std::uint32_t p = WithLabels && labels[x] == selected ? highlight : row[x];
            rb += static_cast<std::uint64_t>(p & 0xFF0000u) << 16 | (p & 0xFFu);
            g += p & 0xFF00u;
        }
        sumsRB[dx - runBegin] += rb;
        sumsG[dx - runBegin] += g;
    }
}
} // namespace

double Clamp(double zoom)
{
    if (!(zoom > 0)) // also NaN
        return 1.0;
    return std::clamp(zoom, kMin, kMax);
}

double StepIn(double zoom)
{
    for (double step : kSteps)
        if (step > zoom * (1 + kStepTolerance))
            return step;
    return Clamp(zoom);
}

double StepOut(double zoom)
{
    for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it)
        if (*it < zoom * (1 - kStepTolerance))
            return *it;
    return Clamp(zoom);
}

int ScreenToImage(int screen, double zoom)
{
    return static_cast<int>(std::floor(static_cast<double>(screen) / zoom));
}

int ZoomedLength(int length, double zoom)
{
    if (length <= 0)
        return 0;
    // ceil(length * zoom), made consistent with ScreenToImage whatever the rounding.
    int end = static_cast<int>(std::ceil(static_cast<double>(length) * zoom));
    while (end > 0 && ScreenToImage(end - 1, zoom) >= length)
        --end;
    while (ScreenToImage(end, zoom) < length)
        ++end;
    return end;
}

int ImageToScreen(int image, double zoom)
{
    return static_cast<int>(std::floor((static_cast<double>(image) + 0.5) * zoom));
}

bool ScaleToScreen(const Source& source, double zoom, int left, int top, int width, int height,
                   std::uint32_t* out, int outStride)
{
    if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0 || !source.bits)
        return true;
    const int* labels = source.selected >= 0 ? source.labels : nullptr;
    // The image columns of every screen column: [begin, end), clipped to the image.
    auto begin = buffers::Allocate<int>(static_cast<std::size_t>(width));
    auto end = buffers::Allocate<int>(static_cast<std::size_t>(width));
    if (!begin || !end)
        return false;
    const bool nearest = zoom >= 1.0;
    for (int dx = 0; dx < width; ++dx) {
        const int first = ScreenToImage(left + dx, zoom);
        begin[dx] = std::max(first, 0);
        end[dx] = nearest ? first + 1 : std::min(ScreenToImage(left + dx + 1, zoom), source.width);
        if (first < 0 || first >= source.width)
            end[dx] = begin[dx]; // beyond the image
    }
    // The columns are in order, so the screen columns that show the image are one run.
    int runBegin = 0;
    while (runBegin < width && begin[runBegin] >= end[runBegin])
        ++runBegin;
    int runEnd = runBegin;
    while (runEnd < width && begin[runEnd] < end[runEnd])
        ++runEnd;
    if (runBegin == runEnd)
        return true;

    if (nearest) {
        int previousRow = -1;
        const std::uint32_t* previousLine = nullptr;
        for (int dy = 0; dy < height; ++dy) {
            const int y = ScreenToImage(top + dy, zoom);
            if (y < 0 || y >= source.height)
                continue;
            std::uint32_t* line = out + static_cast<std::ptrdiff_t>(dy) * outStride;
            if (y == previousRow) {
                // The same image row again: a copy of the screen line above.
                std::memcpy(line + runBegin, previousLine + runBegin,
                            static_cast<std::size_t>(runEnd - runBegin) * sizeof(std::uint32_t));
            } else {
                const std::uint32_t* row = source.bits + static_cast<std::ptrdiff_t>(y) * source.stride;
                const int* rowLabels = labels ? labels + static_cast<std::ptrdiff_t>(y) * source.width : nullptr;
                for (int dx = runBegin; dx < runEnd; ++dx)
                    line[dx] = Shown(row, rowLabels, source.selected, source.highlight, begin[dx]);
            }
            previousRow = y;
            previousLine = line;
        }
        return true;
    }

    // Below 1:1: per screen pixel the sums of its square of image pixels, red and blue in the
    // two halves of one 64-bit sum (a square holds at most 17 x 17 pixels).
    const std::size_t run = static_cast<std::size_t>(runEnd - runBegin);
    auto sumsRB = buffers::Allocate<std::uint64_t>(run);
    auto sumsG = buffers::Allocate<std::uint32_t>(run);
    if (!sumsRB || !sumsG)
        return false;
    for (int dy = 0; dy < height; ++dy) {
        const int y0 = std::max(ScreenToImage(top + dy, zoom), 0);
        const int y1 = std::min(ScreenToImage(top + dy + 1, zoom), source.height);
        if (y0 >= y1)
            continue;
        std::fill(sumsRB.get(), sumsRB.get() + run, std::uint64_t{0});
        std::fill(sumsG.get(), sumsG.get() + run, 0u);
        for (int y = y0; y < y1; ++y) {
            const std::uint32_t* row = source.bits + static_cast<std::ptrdiff_t>(y) * source.stride;
            if (labels)
                SumRow<true>(row, labels + static_cast<std::ptrdiff_t>(y) * source.width, source.selected,
                             source.highlight, begin.get(), end.get(), runBegin, runEnd, sumsRB.get(), sumsG.get());
            else
                SumRow<false>(row, nullptr, 0, 0, begin.get(), end.get(), runBegin, runEnd, sumsRB.get(), sumsG.get());
        }
        std::uint32_t* line = out + static_cast<std::ptrdiff_t>(dy) * outStride;
        for (int dx = runBegin; dx < runEnd; ++dx) {
            const std::size_t k = static_cast<std::size_t>(dx - runBegin);
            const std::uint32_t n = static_cast<std::uint32_t>((end[dx] - begin[dx]) * (y1 - y0));
            const std::uint32_t r = static_cast<std::uint32_t>(sumsRB[k] >> 32);
            const std::uint32_t b = static_cast<std::uint32_t>(sumsRB[k] & 0xFFFFFFFFu);
            const std::uint32_t g = sumsG[k] >> 8;
            line[dx] = 0xFF000000u | ((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | ((b + n / 2) / n);
        }
    }
    return true;
}

} // namespace zoom
