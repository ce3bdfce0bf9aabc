/*
 * Works on row-major int arrays to find, grow and judge connected pixel regions. A search supplies
 * the coordinates of a pixel holding a wanted value, a fill spreads from such a seed and rewrites
 * what it reaches, and the evaluation counts one label, averages its grey and relabels it when its
 * size is out of limits. Both fills run through one template that takes the join test and the
 * marking as callables, so the array being marked doubles as the record of visited pixels. A
 * FillQueue passed in again keeps its memory, but its entries describe the latest fill only.
 */
#include "core/recognition/primitives.h"

#include <algorithm>
#include <cstdint>

#include "core/state/buffers.h"
#include "core/state/message_reporter.h"
#include "res/strings.h"

int Clamp(int value, int max, int min)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

ColorWindow MakeColorWindow(int r, int g, int b, int lowR, int highR, int lowG, int highG,
                            int lowB, int highB)
{
    ColorWindow w;
    // The offsets are signed and added: r = 10 with lowR = -30 and highR = 20 gives 0 .. 30. When
    // both sums pass 255 the range becomes 255 .. 255, which still accepts 255.
    w.loR = Clamp(r + lowR, 255, 0);
    w.hiR = Clamp(r + highR, 255, 0);
    w.loG = Clamp(g + lowG, 255, 0);
    w.hiG = Clamp(g + highG, 255, 0);
    w.loB = Clamp(b + lowB, 255, 0);
    w.hiB = Clamp(b + highB, 255, 0);
    return w;
}

namespace {

// Truncation toward zero. A value beyond the int range gives INT_MIN, as the processor's own
// conversion does, instead of undefined behaviour.
int Truncate(double v)
{
    // The lower limit is one below INT_MIN because -2147483648.5 still truncates to INT_MIN. NaN
    // fails both comparisons and takes the INT32_MIN path too.
    if (v > -2147483649.0 && v < 2147483648.0)
        return static_cast<int>(v);
    return INT32_MIN;
}

// The same for running totals. Byte planes keep a total below 256 * 2^31; only planes far
// outside 0 .. 255 reach the guard.
std::int64_t Truncate64(double v)
{
    if (v > -0x1p63 && v < 0x1p63)
        return static_cast<std::int64_t>(v);
    return INT64_MIN;
}

} // namespace

int CursorGray(int r, int g, int b)
{
    const double sum = (0.587 * g + 0.299 * r) + 0.114 * b;
    return Truncate(sum);
}

std::int64_t AddManualGray(std::int64_t total, int r, int g, int b)
{
    const double gray = (0.587 * g + 0.299 * r) + 0.114 * b;
    // The fraction is dropped at every pixel, not once at the end: pixels of (0, 0, 1) add 0.114
    // each and leave a total of 0 at 0 however many follow.
    return Truncate64(gray + static_cast<double>(total));
}

std::int64_t AddAutoGray(std::int64_t total, int r, int g, int b)
{
    const double gray = (0.299 * r + 0.114 * b) + 0.587 * g;
    return Truncate64(gray + static_cast<double>(total));
}

bool FillQueue::Reserve(std::size_t capacity)
{
    // A larger queue is kept as it is. Growing replaces the arrays without copying, so earlier
    // entries are lost.
    if (capacity <= m_capacity && m_x && m_y)
        return true;
    auto x = buffers::Allocate<int>(capacity);
    if (!x)
        return false;
    auto y = buffers::Allocate<int>(capacity);
    if (!y)
        return false;
    // The members change only after both allocations succeeded, so the two arrays and m_capacity
    // always agree.
    m_x = std::move(x);
    m_y = std::move(y);
    m_capacity = capacity;
    return true;
}

void FillQueue::Release()
{
    m_x.reset();
    m_y.reset();
    m_capacity = 0;
    m_count = 0;
}

// Gives the file-local fill write access to the private arrays and count, while users of the class
// get const pointers.
struct FillQueueAccess {
    static int* X(FillQueue& q) { return q.m_x.get(); }
    static int* Y(FillQueue& q) { return q.m_y.get(); }
    static void SetCount(FillQueue& q, int n) { q.m_count = n; }
};

namespace {

// The breadth-first fill shared by both fills. `joins(i)` tells whether the element at index
// i may join; `mark(i)` marks it. The seed is marked unconditionally and never queued.
template <class Joins, class Mark>
bool Fill(int x, int y, int width, int height, int minX, int minY, int maxX, int maxY,
          FillQueue* queue, Joins joins, Mark mark)
{
    // Reset ahead of the early returns, so a reused queue does not report the previous fill's
    // pixels when the seed is rejected.
    if (queue)
        FillQueueAccess::SetCount(*queue, 0);
    if (x < minX || x > maxX || y < minY || y > maxY)
        return true;
    // Outside the array there is nothing to mark.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return true;

    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    FillQueue local;
    FillQueue& q = queue ? *queue : local;
    FillQueueAccess::SetCount(q, 0);
    // Room is made before the seed is marked; a failed allocation therefore leaves the caller's
    // array untouched.
    if (!q.Reserve(n)) {
        ReportMessage(res::kMsgMemoryAllocFailed, res::kCaptionError);
        return false;
    }
    int* qx = FillQueueAccess::X(q);
    int* qy = FillQueueAccess::Y(q);

    // The neighbour bounds are strict. Clipping them to the array only matters for bounds
    // wider than the array, where a step would leave it.
    const int loX = std::max(minX, -1);
    // With width 10, maxX = 9 lets a step to the right reach column 8 at most; column 9 needs maxX
    // = 10 or more, which is cut to 10 here.
    const int hiX = std::min(maxX, width);
    const int loY = std::max(minY, -1);
    const int hiY = std::min(maxY, height);
    const std::ptrdiff_t stride = width;

    std::size_t head = 0;
    std::size_t tail = 0;
    auto visit = [&](int px, int py, std::ptrdiff_t i) {
        // The tail test keeps the writes inside the n reserved entries even if a marked pixel
        // could match again.
        if (tail < n && joins(i)) {
            // Marking on queuing, not on removal, keeps a pixel with two neighbours in the region
            // from being queued twice.
            mark(i);
            qx[tail] = px;
            qy[tail] = py;
            ++tail;
        }
    };

    int px = x;
    int py = y;
    std::ptrdiff_t pi = static_cast<std::ptrdiff_t>(y) * stride + x;
    mark(pi);
    for (;;) {
        if (py - 1 > loY)
            visit(px, py - 1, pi - stride);
        if (px + 1 < hiX)
            visit(px + 1, py, pi + 1);
        if (py + 1 < hiY)
            visit(px, py + 1, pi + stride);
        if (px - 1 > loX)
            visit(px - 1, py, pi - 1);
        // Tested after the four visits because the seed is not queued: a test at the top of the
        // loop would end the fill before its neighbours were seen.
        if (head == tail)
            break;
        px = qx[head];
        py = qy[head];
        pi = static_cast<std::ptrdiff_t>(py) * stride + px;
        ++head;
    }
    // Entries are not removed, only passed by head, so tail is the number of pixels that joined: a
    // region of 5 including its seed gives 4.
    FillQueueAccess::SetCount(q, static_cast<int>(tail));
    return true;
}

} // namespace

bool FloodFillMask(int x, int y, int width, int height, int minX, int minY, int maxX, int maxY,
                   int* mask, FillQueue* queue)
{
    return Fill(
        x, y, width, height, minX, minY, maxX, maxY, queue,
        [mask](std::ptrdiff_t i) { return mask[i] == 1; },
        [mask](std::ptrdiff_t i) { mask[i] = 2; });
}

bool FloodFillLabel(int x, int y, int width, int height, int minX, int minY, int maxX, int maxY,
                    const int* source, int* target, int match, int label, FillQueue* queue)
{
    return Fill(
        x, y, width, height, minX, minY, maxX, maxY, queue,
        [source, match](std::ptrdiff_t i) { return source[i] == match; },
        [target, label](std::ptrdiff_t i) { target[i] = label; });
}

bool FindNextValue(int& outX, int& outY, int width, int height, const int* values, int value,
                   int fromX, int fromY)
{
    // Set first, so every false return leaves (-1, -1).
    outX = -1;
    outY = -1;
    if (width <= 0 || height <= 0)
        return false;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::size_t start = 0;
    // Must come before the start index is computed, which would otherwise lie beyond the array.
    if (fromY >= height)
        return false;
    // A fromX past the row continues at the next one: width 10 and (15, 2) give 20 + 10 = 30, the
    // pixel (0, 3). On the last row this is the end and nothing is found. A negative fromY starts
    // at index 0 whatever fromX is.
    if (fromY >= 0 && fromX > 0)
        start = static_cast<std::size_t>(fromY) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(std::min(fromX, width));
    else if (fromY > 0)
        start = static_cast<std::size_t>(fromY) * static_cast<std::size_t>(width);
    const int* end = values + n;
    const int* hit = std::find(values + start, end, value);
    if (hit == end)
        return false;
    const std::size_t i = static_cast<std::size_t>(hit - values);
    outX = static_cast<int>(i % static_cast<std::size_t>(width));
    outY = static_cast<int>(i / static_cast<std::size_t>(width));
    return true;
}

bool FindFirstValue(int& outX, int& outY, int width, int height, const int* values, int value)
{
    return FindNextValue(outX, outY, width, height, values, value, 0, 0);
}

bool EvaluateRegion(int width, int height, int* labels, int maxCount, int minCount, int label,
                    int tooLargeValue, int tooSmallValue, const std::uint8_t* red, const std::uint8_t* green,
                    const std::uint8_t* blue, int& outMean)
{
    // Sizes of zero or less become an empty scan; a negative int cast to size_t would be huge.
    const std::size_t n = (width > 0 && height > 0)
                              ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height)
                              : 0;
    int count = 0;
    std::int64_t total = 0;
    // With no match, first stays n and the relabelling loop does not run.
    std::size_t first = n;
    std::size_t last = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (labels[i] == label) {
            if (count == 0)
                first = i;
            last = i;
            ++count;
            total = AddAutoGray(total, red[i], green[i], blue[i]);
        }
    }
    // Set before the limits are checked, so a rejected region reports its mean as well. The
    // division drops the remainder: 29 / 3 gives 9.
    outMean = count != 0 ? static_cast<int>(total / count) : 0;

    int replacement;
    // With limits 50 and 500, a count of 49 is too small, 50 and 500 pass, and 501 is too large.
    if (count < minCount)
        replacement = tooSmallValue;
    else if (count <= maxCount)
        return true;
    else
        replacement = tooLargeValue;
    // The region lies between its first and last element; nothing else needs a look.
    for (std::size_t i = first; i <= last && i < n; ++i) {
        // Other labels can lie between the first and last element in row-major order, so each is
        // tested again.
        if (labels[i] == label)
            labels[i] = replacement;
    }
    return false;
}
