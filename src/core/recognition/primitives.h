#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// Building blocks of both recognition modes: the colour window, the grey value, the two flood
// fills, the seed search and the evaluation of one labelled region. All of them work on
// row-major int arrays owned by the caller (index y * width + x).

// min if value < min, else max if value > max, else value (note the argument order).
int Clamp(int value, int max, int min);

// Inclusive per-channel range of plane values. A channel with lo > hi accepts nothing.
struct ColorWindow {
    int loR = 0;
    int hiR = 0;
    int loG = 0;
    int hiG = 0;
    int loB = 0;
    int hiB = 0;

    bool Contains(int r, int g, int b) const
    {
        return loR <= r && r <= hiR && loG <= g && g <= hiG && loB <= b && b <= hiB;
    }
    // The same without branches, for whole-image loops the compiler turns into vector code.
    bool Holds(int r, int g, int b) const
    {
        return (loR <= r) & (r <= hiR) & (loG <= g) & (g <= hiG) & (loB <= b) & (b <= hiB);
    }
};

// Index of the first element from `i` on (up to `end`) for which `hit` holds, else `end`.
// Blocks of 16 are tested without an early exit, which the compiler turns into vector code.
template <class Hit>
std::size_t FindFrom(const int* values, std::size_t i, std::size_t end, Hit hit)
{
    constexpr std::size_t kBlock = 16;
    while (i + kBlock <= end) {
        bool any = false;
        for (std::size_t k = 0; k < kBlock; ++k)
            any |= hit(values[i + k]);
        if (any)
            break;
        i += kBlock;
    }
    while (i < end && !hit(values[i]))
        ++i;
    return i;
}

// The window around a reference colour: each bound is Clamp(reference + offset, 255, 0).
ColorWindow MakeColorWindow(int r, int g, int b, int lowR, int highR, int lowG, int highG,
                            int lowB, int highB);

// Grey value 0.299 R + 0.587 G + 0.114 B in double precision. The order of the sum decides the
// last bit and so the truncated result; each use has its own order.
// Cursor read-out: trunc((0.587 G + 0.299 R) + 0.114 B).
int CursorGray(int r, int g, int b);
// The running grey total of a region is 64-bit: a region of more than about 8.4 million bright
// pixels passes 2^31. Below 2^53 the total converts to double exactly, so the step is the same
// double sum as with an int total, and a total that fits an int gets the same value.
// Running total of a manual region: trunc(((0.587 G + 0.299 R) + 0.114 B) + total).
std::int64_t AddManualGray(std::int64_t total, int r, int g, int b);
// Running total of an automatic region: trunc(((0.299 R + 0.114 B) + 0.587 G) + total).
std::int64_t AddAutoGray(std::int64_t total, int r, int g, int b);

// The queue of a flood fill: one array of x and one of y coordinates. A caller that fills many
// times keeps one queue and passes it to every fill, so the arrays are allocated once and only
// grow when a larger image comes. After a fill, entries 0 .. Count() - 1 are the pixels that
// joined the region, in the order they joined (the seed is not among them).
class FillQueue {
public:
    // Makes room for at least `capacity` entries; false when the arrays cannot be allocated
    // (the queue then keeps what it had).
    bool Reserve(std::size_t capacity);
    void Release();

    std::size_t Capacity() const { return m_capacity; }
    int Count() const { return m_count; }
    const int* X() const { return m_x.get(); }
    const int* Y() const { return m_y.get(); }

private:
    friend struct FillQueueAccess;
    std::unique_ptr<int[]> m_x;
    std::unique_ptr<int[]> m_y;
    std::size_t m_capacity = 0;
    int m_count = 0;
};

// 4-connected breadth-first fill of the mask pixels whose value is 1, starting at the seed
// (x, y). The seed test is inclusive of minX..maxX, minY..maxY; a neighbour step must land
// strictly between the bounds (only the coordinate that changes is tested). The seed becomes
// 2 whatever its value; every neighbour of value 1 becomes 2 and is queued. Neighbours in the
// order up, right, down, left. A seed outside the bounds or outside the array marks nothing.
// Without a queue the fill allocates one of width * height entries for this call. Returns
// false only when the queue cannot be allocated: "メモリ確保に失敗しました" / "ERROR" has then
// been reported and nothing is marked.
bool FloodFillMask(int x, int y, int width, int height, int minX, int minY, int maxX, int maxY,
                   int* mask, FillQueue* queue = nullptr);

// The same fill over `source`: a neighbour joins when its source element equals `match`, and
// joining (as the seed does) writes `label` into target. Source and target must be the same
// array (with label != match), so that a joined pixel never matches again.
bool FloodFillLabel(int x, int y, int width, int height, int minX, int minY, int maxX, int maxY,
                    const int* source, int* target, int match, int label,
                    FillQueue* queue = nullptr);

// The first element equal to value in row-major order (leftmost pixel of the topmost row that
// has one); (-1, -1) and false when there is none.
bool FindFirstValue(int& outX, int& outY, int width, int height, const int* values, int value);

// As FindFirstValue, but the scan starts at (fromX, fromY) in row-major order. A caller that
// knows no match lies before that point gets the same answer without rescanning.
bool FindNextValue(int& outX, int& outY, int width, int height, const int* values, int value,
                   int fromX, int fromY);

// Counts the elements equal to label and their grey total (automatic order, row-major);
// outMean = total / count, or 0 for an empty region. Below minCount the region's elements
// become tooSmallValue, above maxCount tooLargeValue, and false is returned; within both
// (inclusive) limits the labels stay and true is returned.
bool EvaluateRegion(int width, int height, int* labels, int maxCount, int minCount, int label,
                    int tooLargeValue, int tooSmallValue, const std::uint8_t* red, const std::uint8_t* green,
                    const std::uint8_t* blue, int& outMean);
