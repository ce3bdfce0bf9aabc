#pragma once
// The image view's zoom: the steps, the mapping between screen and image pixels and the scaling
// of a part of the image for the screen. No Qt: plain pixel arithmetic.
#include <cstdint>

namespace zoom {

inline constexpr double kMin = 1.0 / 16;
inline constexpr double kMax = 16.0;
// The steps of 拡大 and 縮小: powers of two from 1/16 to 16. Above 1:1 every image pixel is then a
// square of whole screen pixels, below it every screen pixel the average of a square of image pixels.
inline constexpr double kSteps[] = {1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1.0, 2.0, 4.0, 8.0, 16.0};

// The zoom within [kMin, kMax].
double Clamp(double zoom);
// The first step above (below) `zoom`, or `zoom` itself at the end of the steps.
double StepIn(double zoom);
double StepOut(double zoom);

// The image pixel shown at a screen coordinate measured from the zoomed image's origin:
// floor(screen / zoom). Painting and pointer input both go through it, so a click lands on the
// pixel drawn under it.
int ScreenToImage(int screen, double zoom);
// The screen extent of `length` image pixels: the first screen coordinate that shows no pixel.
int ZoomedLength(int length, double zoom);
// Where an image coordinate is drawn: the centre of its zoomed pixel, floor((image + 0.5) * zoom)
// (the coordinate itself at 1:1).
int ImageToScreen(int image, double zoom);

// The picture to be scaled: 0xAARRGGBB pixels; where `labels` holds `selected` the pixel shows
// `highlight` instead (the highlighted region).
struct Source {
    const std::uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0; // in pixels
    const int* labels = nullptr;
    int selected = -1;
    std::uint32_t highlight = 0;
};

// Writes the screen pixels [left, left + width) x [top, top + height) of the zoomed picture (in
// the zoomed image's coordinates) to `out` (`outStride` pixels a line). Above 1:1 each screen
// pixel takes its image pixel (nearest neighbour), below 1:1 the rounded mean of the image pixels
// [ScreenToImage(s), ScreenToImage(s + 1)) in both directions; at 1:1 the pixels themselves.
// Screen pixels beyond the image are left as they are. Every pixel depends only on its own
// position, so parts painted one at a time join without seams. Returns false when its working
// memory cannot be had (nothing written).
bool ScaleToScreen(const Source& source, double zoom, int left, int top, int width, int height,
                   std::uint32_t* out, int outStride);

} // namespace zoom
