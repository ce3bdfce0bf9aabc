#pragma once
// Seed inputs of the fuzz targets, made here rather than downloaded: small files of every
// format written by the formats' own libraries (and BMPs by hand), the project's BMP suite,
// command lines, and random choice streams for the engines.
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

// The names of the targets, as their sources are named (decode for decode_fuzz.cpp).
std::vector<std::string> TargetNames();

// The seeds of one target; `testData` is tests/data (for the BMP suite). Empty for an
// unknown name.
std::vector<Bytes> Seeds(const std::string& target, const std::string& testData);

} // namespace fuzz
