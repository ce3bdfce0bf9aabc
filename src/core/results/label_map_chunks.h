#pragma once
#include <cstddef>
#include <cstdint>

// A piece of a label map as the chunked FNV-1a (chunked_fnv.h) takes it, for every start at
// once: where the hash's low nibble goes over the piece from each of the 16 low nibbles, and
// where its low byte goes from each of the 16 low bytes of one low nibble. With these, pieces
// hashed apart join into the one hash of the map.
namespace results::map_chunks {

// Whether this processor has the byte shuffles the carries are made of.
bool HaveCarries();
// ends[j]: the low nibble after the n labels from the low nibble j.
void CarryNibbles(const int* labels, std::size_t n, std::uint8_t ends[16]);
// ends[j]: the low byte after the n labels from the low byte nibble + 16 j.
void CarryBytes(const int* labels, std::size_t n, unsigned nibble, std::uint8_t ends[16]);

} // namespace results::map_chunks
