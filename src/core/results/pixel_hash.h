#pragma once
#include <cstddef>
#include <cstdint>

// The published hash of an image's pixels: FNV-1a 64 over the bytes R, G, B of each pixel,
// row-major (ostrana-cli info's rgb_fnv1a64).
//
// Byte by byte FNV-1a is one chain of multiplications, each waiting for the one before. Here
// it is taken in chunks on all cores with the same value, bit for bit. Xor-ing a byte into h
// changes only h's low byte, and the low byte of a product depends only on the low bytes of
// its factors, so the low byte of h runs on by itself, l' = (l ^ b) * 0xb3 mod 256. And for
// h = H + l (H a multiple of 256), a chunk of L bytes started at h ends at
//     FNV(chunk from l) + H * P^L  (mod 2^64),
// FNV(chunk from l) being the plain hash of the chunk started at the value l. So:
//   1. each chunk carries the 16 values of a low nibble to its end (bit k of the low byte
//      depends only on bits 0 .. k, so the low nibble runs on by itself too);
//   2. one pass over the chunks in order gives each chunk's starting low nibble;
//   3. each chunk carries the 16 low bytes of that nibble to its end;
//   4. a second pass in order gives each chunk's starting low byte;
//   5. each chunk's plain hash from its starting low byte;
//   6. the chunks' hashes joined in order by the formula above.
// Steps 1, 3 and 5 run on all chunks at once (and eight chunks at a time on one core, so the
// multiplications of one core overlap); 2, 4 and 6 are a few steps a chunk.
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
