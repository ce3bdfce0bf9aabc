#pragma once
#include <cstddef>
#include <cstdint>

// Pixels of three interleaved byte samples (B, G, R in a bitmap's rows; R, G, B in TIFF, PNG
// and JPEG rows and in packed arrays) split into three planes: first[i] = src[3 i],
// second[i] = src[3 i + 1], third[i] = src[3 i + 2]. Sixteen pixels at a time by SSSE3 byte
// shuffles where the processor has them; the same bytes either way.
namespace image {

void SplitTriples(const std::uint8_t* src, std::size_t n, std::uint8_t* first, std::uint8_t* second,
                  std::uint8_t* third);

} // namespace image
