#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "core/results/label_map_chunks.h"

namespace {

// FNV-1a 64 written plainly, over each label's four bytes, low first, from the hash h.
std::uint64_t LiteralHashFrom(std::uint64_t h, const std::vector<int>& labels)
{
    for (const int label : labels) {
        const auto v = static_cast<std::uint32_t>(label);
        for (int k = 0; k < 4; ++k) {
            h ^= (v >> (8 * k)) & 0xFFu;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

// Where the low nibble and the low byte go over a piece, for every start: the low four and
// eight bits of the whole hash carried byte by byte from a hash of that low part (and any high
// part). Pieces of runs of -1 and -2 of every length up to past the longest span (2048 words),
// labels either side of 2^16 and values next to the run values.
TEST(LabelMapChunks, CarriesAreTheLowBitsOfTheByteByByteHash)
{
    if (!results::map_chunks::HaveCarries())
        GTEST_SKIP() << "this processor has no byte shuffles: the hash is taken in order only";
    std::mt19937 rng(31);
    const int values[] = {-1, -2, 0, 7, 9998, 0xFF, 0xFFFF, 0x10000, -3, 0x7FFFFFFF, static_cast<int>(0x80000000u)};
    for (int trial = 0; trial < 120; ++trial) {
        std::vector<int> labels;
        const std::size_t n = trial == 0 ? 0 : trial % 5 == 0 ? 9000 : 1 + rng() % 600;
        while (labels.size() < n) {
            const int v = values[rng() % (trial % 3 == 0 ? 3 : std::size(values))];
            const std::size_t length = rng() % 15 == 0 ? 2040 + rng() % 3000 : 1 + rng() % 80;
            labels.insert(labels.end(), std::min(length, n - labels.size()), v);
        }
        const std::uint64_t high = (std::uint64_t(rng()) << 32 | rng()) & ~std::uint64_t{0xFF};
        std::uint8_t nibbles[16];
        results::map_chunks::CarryNibbles(labels.data(), labels.size(), nibbles);
        for (unsigned j = 0; j < 16; ++j)
            ASSERT_EQ(nibbles[j], LiteralHashFrom(high + j + 16 * (rng() % 16), labels) & 0x0F)
                << "trial " << trial << ", nibble " << j;
        const unsigned nibble = rng() % 16;
        std::uint8_t bytes[16];
        results::map_chunks::CarryBytes(labels.data(), labels.size(), nibble, bytes);
        for (unsigned j = 0; j < 16; ++j)
            ASSERT_EQ(bytes[j], LiteralHashFrom(high + nibble + 16 * j, labels) & 0xFF)
                << "trial " << trial << ", byte " << nibble + 16 * j;
    }
}

} // namespace
