/*
 * Draws marks, lines and digits by setting pixels directly in a surface, using integer arithmetic
 * to choose them. Every write is tested against the clip, but the clip is not compared with the
 * surface, so a caller must pass one that lies inside it; WholeSurface gives the largest.
 * DrawSearchArea and DrawRegionNumbers check that the target is valid before they draw, while the
 * primitives beneath them leave that to their caller.
 */
#include "core/results/overlay.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/state/analysis_state.h"
#include "res/defaults.h"

namespace overlay {
namespace {

// Right and bottom are exclusive, so an empty clip lets nothing through.
void Put(const PixelSurface& target, const Clip& clip, int x, int y, std::uint32_t pixel)
{
    if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
        target.Row(y)[x] = pixel;
}

// floor(n / d) for d > 0.
long long FloorDiv(long long n, long long d)
{
    // Integer division truncates toward zero, which is wrong for negative n: -3 / 2 gives -1,
    // while -((3 + 1) / 2) gives the floor, -2.
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// The digits 0 to 9, 6 x 10 pixels each, one row per entry, the leftmost pixel in bit 5.
constexpr unsigned char kDigitRows[10][10] = {
    {0x1E, 0x33, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x33, 0x1E}, // 0
    {0x0C, 0x1C, 0x2C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x3F}, // 1
    {0x1E, 0x33, 0x01, 0x01, 0x03, 0x06, 0x0C, 0x18, 0x30, 0x3F}, // 2
    {0x1E, 0x33, 0x01, 0x03, 0x0E, 0x03, 0x01, 0x01, 0x33, 0x1E}, // 3
    {0x06, 0x0E, 0x0A, 0x12, 0x12, 0x22, 0x3F, 0x02, 0x02, 0x02}, // 4
    {0x3F, 0x20, 0x20, 0x3E, 0x33, 0x01, 0x01, 0x01, 0x33, 0x1E}, // 5
    {0x0E, 0x18, 0x30, 0x3E, 0x33, 0x21, 0x21, 0x21, 0x33, 0x1E}, // 6
    {0x3F, 0x01, 0x03, 0x02, 0x06, 0x04, 0x0C, 0x08, 0x18, 0x18}, // 7
    {0x1E, 0x33, 0x21, 0x33, 0x1E, 0x33, 0x21, 0x21, 0x33, 0x1E}, // 8
    {0x1E, 0x33, 0x21, 0x21, 0x33, 0x1F, 0x01, 0x03, 0x06, 0x1C}, // 9
};
constexpr int kDigitWidth = 6;
constexpr int kDigitRowsCount = 10;
// The window asks for "arial" in a 16-pixel cell and gets Liberation Sans at 14 pixels: a
// digit advances 1139/2048 em, the digits stand on the baseline 13 pixels below the top, 10
// pixels high.
constexpr int kEmPixels = 14;
constexpr int kDigitAdvanceUnits = 1139;
constexpr int kUnitsPerEm = 2048;
// The baseline at 13 less the digit height of 10.
constexpr int kDigitTop = 3;

// Where digit `i` of a number starts, from the box's left edge.
int DigitOffset(int i)
{
    // Rounded to the nearest pixel from the start of the number each time, so rounding errors do
    // not add up: digits start at 0, 8, 16, 23, 31.
    return (i * kDigitAdvanceUnits * kEmPixels + kUnitsPerEm / 2) / kUnitsPerEm;
}

} // namespace

Clip WholeSurface(const PixelSurface& target)
{
    return Clip{0, 0, target.width, target.height};
}

void DrawLine(const PixelSurface& target, const Clip& clip, int x0, int y0, int x1, int y1, COLORREF color)
{
    const std::uint32_t pixel = PixelSurface::FromColorRef(color);
    // Stepping along the longer axis leaves no gaps; an exact diagonal steps along x.
    const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    // a: the longer axis, b: the other one.
    long long a0 = steep ? y0 : x0, a1 = steep ? y1 : x1;
    long long b0 = steep ? x0 : y0, b1 = steep ? x1 : y1;
    // Both directions now start from the same end, which the one-sided rounding of halves below
    // depends on.
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const long long da = a1 - a0;
    const long long db = b1 - b0;
    // From (0, 0) to (2, 1) the middle step gives FloorDiv(3, 4) = 0, so the half rounds down and
    // the pixels are (0, 0), (1, 0), (2, 1). A line of zero length takes the da == 0 case and sets
    // one pixel.
    for (long long a = a0; a <= a1; ++a) {
        // b0 + (a - a0) db / da rounded with halves down, in integers: ceil(t - 1/2).
        const long long b = da == 0 ? b0 : b0 + FloorDiv(2 * (a - a0) * db + da - 1, 2 * da);
        const long long x = steep ? b : a;
        const long long y = steep ? a : b;
        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
            target.Row(static_cast<int>(y))[x] = pixel;
    }
}

void DrawPointMark(const PixelSurface& target, const Clip& clip, int x, int y, int radius, COLORREF color)
{
    const std::uint32_t pixel = PixelSurface::FromColorRef(color);
    // Doubled coordinates make the squared radius 4r². For r = 2 the limit is 16: a corner with 9
    // + 9 = 18 drops out, its neighbour with 9 + 1 = 10 stays, and 12 of the 16 pixels are set.
    const long long limit = 4LL * radius * radius;
    for (int dy = -radius; dy < radius; ++dy)
        for (int dx = -radius; dx < radius; ++dx) {
            // The pixel's centre (x + dx + 1/2, y + dy + 1/2), in half pixels.
            const long long hx = 2LL * dx + 1;
            const long long hy = 2LL * dy + 1;
            if (hx * hx + hy * hy <= limit)
                Put(target, clip, x + dx, y + dy, pixel);
        }
}

void DrawSearchArea(const AnalysisState& state, const PixelSurface& target, const Clip& clip)
{
    if (!target.Valid())
        return;
    const COLORREF color = res::defaults::kAreaColor;
    const int points = std::min(state.m_areaPointCount, kAreaPointCapacity);
    for (int i = 0; i < points; ++i) {
        const Point& p = state.m_areaPoints[static_cast<std::size_t>(i)];
        DrawPointMark(target, clip, p.x, p.y, res::defaults::kAreaPointRadius, color);
    }
    if (state.m_areaClosed && state.m_curveX && state.m_curveY) {
        // Fewer than two samples draw nothing, and no segment is added from the last sample back
        // to the first.
        for (int i = 0; i + 1 < state.m_curveCount; ++i)
            DrawLine(target, clip, static_cast<int>(state.m_curveX[i]), static_cast<int>(state.m_curveY[i]),
                     static_cast<int>(state.m_curveX[i + 1]), static_cast<int>(state.m_curveY[i + 1]), color);
    }
}

int NumberBoxWidth(int digits)
{
    // Where the digit after the last would start: two digits give 16.
    return DigitOffset(digits);
}

int NumberBoxHeight()
{
    return res::defaults::kNumberHeight;
}

void DrawNumber(const PixelSurface& target, const Clip& clip, int x, int y, int value)
{
    const std::string digits = std::to_string(value);
    const int n = static_cast<int>(digits.size());
    const std::uint32_t back = PixelSurface::FromColorRef(res::defaults::kNumberBackColor);
    const std::uint32_t ink = PixelSurface::FromColorRef(res::defaults::kNumberTextColor);
    const int width = NumberBoxWidth(n);
    // The box goes first, as the digits are drawn over it.
    for (int row = 0; row < NumberBoxHeight(); ++row)
        for (int col = 0; col < width; ++col)
            Put(target, clip, x + col, y + row, back);
    for (int i = 0; i < n; ++i) {
        const int d = digits[static_cast<std::size_t>(i)] - '0';
        if (d < 0 || d > 9)
            continue; // the minus sign of a negative number: not a label
        // Cells are 7 or 8 pixels wide, so one blank column and six of digit fit without touching
        // the next cell.
        const int left = x + DigitOffset(i) + 1;
        for (int row = 0; row < kDigitRowsCount; ++row)
            for (int col = 0; col < kDigitWidth; ++col)
                if (kDigitRows[d][row] & (1u << (kDigitWidth - 1 - col)))
                    Put(target, clip, left + col, y + kDigitTop + row, ink);
    }
}

void DrawRegionNumbers(const AnalysisState& state, const PixelSurface& target, const Clip& clip)
{
    if (!target.Valid())
        return;
    const RegionSet& set = state.ActiveSet();
    const int count = std::min(set.count, set.Capacity());
    for (int i = 0; i < count; ++i) {
        if (!set.Holds(i))
            continue;
        const Point& p = set.position[static_cast<std::size_t>(i)];
        // The number is the slot plus one, so emptied slots leave gaps and the others keep the
        // label RegionsOf gives them.
        DrawNumber(target, clip, p.x, p.y, i + 1);
    }
}

} // namespace overlay
