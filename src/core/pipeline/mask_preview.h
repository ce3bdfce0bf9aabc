#pragma once
#include <cstdint>

#include "core/recognition/band_labels.h"
#include "core/state/pixel_surface.h"

// The preview of a threshold's mask over the image, as the threshold dialogs of the image tools
// show it: every pixel the mask takes, within the rectangle [x0, x1) x [y0, y1) of the image,
// becomes half its own colour and half `color` (0x00RRGGBB). `bytes` are the channel's bytes of
// an image `width` pixels wide; the surface holds the image's pixels at image coordinates.
namespace mode2 {

void PaintMaskPreview(const ByteMask& mask, int width, const PixelSurface& target, int x0, int y0, int x1,
                      int y1, std::uint32_t color);

// The same, literally: one pixel at a time, for the tests.
std::uint32_t PreviewPixel(std::uint32_t pixel, std::uint32_t color);

} // namespace mode2
