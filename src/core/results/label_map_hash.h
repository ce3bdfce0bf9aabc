#pragma once
#include <cstddef>
#include <cstdint>

// The published hash of a label map: FNV-1a 64 over the labels as 32-bit little-endian
// two's-complement integers, row-major.
namespace results {

// Byte by byte the hash is one long chain of multiplications. Here a run of k equal words
// of -1 or -2 (the unlabelled pixels, most of an image) is one step h * P^k + T[h & 0xFF]:
// xor-ing a byte changes only the low byte of h, and the low byte of a product depends only on
// the low bytes of its factors, so what the k words add to h * P^k depends on h's low byte alone.
// A label (a word below 2^16) takes two multiplications instead of four, its two zero bytes
// being one multiplication by P^2, and the runs are found eight words at a time. Equal bit for
// bit to the byte-by-byte hash.
std::uint64_t HashLabelMap(const int* labels, std::size_t n);
// The hash `h` of the labels before these, carried on over n more: the map's hash in pieces.
std::uint64_t ContinueLabelMapHash(std::uint64_t h, const int* labels, std::size_t n);
// The hash of n labels of -1: the map of a mode that has not been needed yet.
std::uint64_t HashUnlabelledMap(std::size_t n);

} // namespace results
