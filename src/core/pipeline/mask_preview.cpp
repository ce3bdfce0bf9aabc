/*
 * Blends a colour half and half into the surface pixels whose mask byte lies within the mask's
 * inclusive range, in place. The rectangle is clipped first, then its rows are shared among
 * threads, each row written by one of them. The loop repeats PreviewPixel's arithmetic with the
 * colour halved beforehand, so the two must change together.
 */
#include "core/pipeline/mask_preview.h"

#include <algorithm>
#include <cstddef>

#include "core/state/parallel.h"

namespace mode2 {

std::uint32_t PreviewPixel(std::uint32_t pixel, std::uint32_t color)
{
    // Half of each channel of both, added: no channel carries into the next.
    return (pixel & 0xFF000000u) | (((pixel >> 1) & 0x7F7F7Fu) + ((color >> 1) & 0x7F7F7Fu));
}

void PaintMaskPreview(const ByteMask& mask, int width, const PixelSurface& target, int x0, int y0, int x1,
                      int y1, std::uint32_t color)
{
    if (!mask.bytes || !target.Valid())
        return;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min({x1, width, target.width});
    // The mask brings no height to clip against, so it must have rows up to here.
    y1 = std::min(y1, target.height);
    if (x0 >= x1 || y0 >= y1)
        return;
    const std::uint32_t half = (color >> 1) & 0x7F7F7Fu;
    const int lo = mask.lo;
    const int hi = mask.hi;
    // About 65536 pixels per chunk: 65 rows at a width of 1000, and at least one row however wide.
    const std::size_t rowsPerChunk = std::max<std::size_t>(1, (std::size_t(1) << 16) / static_cast<std::size_t>(x1 - x0));
    parallel::ForChunks(static_cast<std::size_t>(y1 - y0), rowsPerChunk, [&](std::size_t first, std::size_t end) {
        for (std::size_t r = first; r < end; ++r) {
            const int y = y0 + static_cast<int>(r);
            const std::uint8_t* in = mask.bytes + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            std::uint32_t* out = target.Row(y);
            // Branch-free, so that the loop is vectorised.
            for (int x = x0; x < x1; ++x) {
                const int v = in[x];
                // All ones when the byte is in range, else zero, so it selects the blended or the
                // old pixel.
                const std::uint32_t taken = 0u - static_cast<std::uint32_t>((lo <= v) & (v <= hi));
                const std::uint32_t p = out[x];
                const std::uint32_t blended = (p & 0xFF000000u) | (((p >> 1) & 0x7F7F7Fu) + half);
                out[x] = (blended & taken) | (p & ~taken);
            }
        }
    });
}

} // namespace mode2
