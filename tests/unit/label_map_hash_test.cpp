#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "core/results/label_map_hash.h"

namespace {

// The published format written plainly: FNV-1a 64 over each label's four bytes, low first.
std::uint64_t LiteralHash(const std::vector<int>& labels)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const int label : labels) {
        const auto v = static_cast<std::uint32_t>(label);
        for (int k = 0; k < 4; ++k) {
            h ^= (v >> (8 * k)) & 0xFFu;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

TEST(LabelMapHash, EqualsTheByteByByteHash)
{
    EXPECT_EQ(results::HashLabelMap(nullptr, 0), 0xcbf29ce484222325ull);
    std::mt19937 rng(17);
    // Runs of -1 and -2 of every length around the spans' sizes, labels between them, and
    // values next to the run values that must not be taken for them, and either side of 2^16,
    // below which a word's two high bytes are 0.
    const int values[] = {-1, -2, 0, 5, 9998, -3, 0x7FFFFFFF, static_cast<int>(0x80000000u), 0xFF, 0xFFFF, 0x10000, 0xFF00};
    constexpr int kValues = static_cast<int>(std::size(values));
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<int> labels;
        const int runs = 1 + static_cast<int>(rng() % 12);
        for (int r = 0; r < runs; ++r) {
            const int v = values[rng() % (trial % 2 ? kValues : 3)];
            const int length = static_cast<int>(rng() % (trial % 3 ? 70 : 3)) + 1;
            labels.insert(labels.end(), static_cast<std::size_t>(length), v);
        }
        ASSERT_EQ(results::HashLabelMap(labels.data(), labels.size()), LiteralHash(labels)) << trial;
    }
    // A whole map as a run ends: one long run, then its last pixel changed.
    std::vector<int> map(100003, -1);
    EXPECT_EQ(results::HashLabelMap(map.data(), map.size()), LiteralHash(map));
    map.back() = -2;
    EXPECT_EQ(results::HashLabelMap(map.data(), map.size()), LiteralHash(map));
}

// Maps as regions make them: rows of long runs of one label among many labels and runs of -1
// and -2 of every length.
TEST(LabelMapHash, LongRunsOfManyLabelsEqualTheByteByByteHash)
{
    std::mt19937 rng(23);
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<int> labels;
        const int base = static_cast<int>(rng() % 9000);
        while (labels.size() < 20000) {
            const int pick = static_cast<int>(rng() % 6);
            const int v = pick == 0 ? -1 : pick == 1 ? -2 : base + static_cast<int>(rng() % 4) * 256 + static_cast<int>(rng() % 3);
            const int length = trial % 2 ? 6 + static_cast<int>(rng() % 5) : 1 + static_cast<int>(rng() % 300);
            labels.insert(labels.end(), static_cast<std::size_t>(length), v);
        }
        ASSERT_EQ(results::HashLabelMap(labels.data(), labels.size()), LiteralHash(labels)) << trial;
    }
}

// The map of a mode not needed yet hashes as a map of -1 of the image's size.
TEST(LabelMapHash, UnlabelledMapEqualsAMapOfMinusOne)
{
    for (const std::size_t n : {0u, 1u, 31u, 32u, 33u, 63u, 64u, 65u, 1000u, 100003u}) {
        const std::vector<int> map(n, -1);
        ASSERT_EQ(results::HashUnlabelledMap(n), LiteralHash(map)) << n;
    }
}

} // namespace
