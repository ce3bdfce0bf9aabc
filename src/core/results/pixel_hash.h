#pragma once
#include <cstddef>
#include <cstdint>

// The published hash of an image's pixels: FNV-1a 64 over the bytes R, G, B of each pixel,
// row-major (ostrana-cli info's rgb_fnv1a64).
//
// Byte by byte FNV-1a is one chain of multiplications, each waiting for the one before; here it
// is taken in chunks on all cores with the same value, bit for bit (core/results/chunked_fnv.h),
// eight chunks at a time on one core so that the multiplications of one core overlap.
namespace results {

// Pixels in a chunk of the parallel form (the last chunk may be shorter).
inline constexpr std::size_t kPixelHashChunk = 16000;

// The hash of n pixels of the planes, on the cores this job may use (parallel::Cores).
std::uint64_t HashRgbPlanes(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                            std::size_t n);

// The same on `threads` threads (1 .. parallel::kMaxParts). `wideVectors` false keeps the low
// bytes of steps 1 and 3 in SSE2 registers even where AVX2 is at hand; without AVX2, one thread
// takes the byte-by-byte chain, which is quicker there.
std::uint64_t HashRgbPlanesOn(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                              std::size_t n, int threads, bool wideVectors = true);

} // namespace results
