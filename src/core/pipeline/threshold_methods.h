#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/pipeline/mode2_options.h"

class AreaInside;

// The automatic thresholds on a channel's 256-bin histogram, each as scikit-image 0.19 defines
// it on an 8-bit image (the histogram from the lowest to the highest value present, the same
// floating-point types and orders of summation), and the side rule that turns the threshold
// into the bytes the objects have.
namespace mode2 {

using Histogram = std::array<std::uint64_t, 256>;

// The method's value on the histogram; nullopt for an empty histogram or where the method
// finds none: Minimum without exactly two peaks after smoothing (or without settling),
// Triangle on a single value, IsoData without a fixed point, Li with an empty side.
// Method::Value gives nullopt: its threshold is the number itself.
std::optional<double> MethodValue(Method method, const Histogram& histogram);

// The threshold T: the floor of the method's value (clamped to 0 .. 255), or the number.
std::optional<int> ThresholdOf(Method method, int value, const Histogram& histogram);

// The bytes the objects have: dark 0 .. T, bright T + 1 .. 255 (empty, lo > hi, for T = 255).
struct ByteRange {
    int lo = 0;
    int hi = 255;
    bool Holds(int v) const { return (lo <= v) & (v <= hi); }
};
ByteRange ObjectBytes(Objects objects, int threshold);

// The histogram of the channel's bytes over the image, or over the inside of the search area
// when `inside` is given; on the job's cores for a large image.
Histogram ChannelHistogram(const std::uint8_t* channel, int width, int height, const AreaInside* inside);

} // namespace mode2
