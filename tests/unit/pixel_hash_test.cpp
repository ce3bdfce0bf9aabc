#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/results/pixel_hash.h"
#include "core/results/record_lines.h"

namespace {

constexpr std::size_t kChunk = results::kPixelHashChunk;

// The published format written plainly: FNV-1a 64 over R, G, B of each pixel in turn.
std::uint64_t LiteralHash(const std::vector<std::uint8_t>& r, const std::vector<std::uint8_t>& g,
                          const std::vector<std::uint8_t>& b)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < r.size(); ++i)
        for (const std::uint8_t byte : {r[i], g[i], b[i]}) {
            h ^= byte;
            h *= 0x100000001b3ull;
        }
    return h;
}

struct Planes {
    std::vector<std::uint8_t> r, g, b;
};

// Random bytes, or (kind 1, 2) one byte everywhere, or (kind 3) few values in long runs, as an
// image of cells has them.
Planes MakePlanes(std::size_t n, int kind, std::mt19937& rng)
{
    Planes p{std::vector<std::uint8_t>(n), std::vector<std::uint8_t>(n), std::vector<std::uint8_t>(n)};
    std::uint8_t run[3] = {};
    for (std::size_t i = 0; i < n; ++i) {
        if (kind == 3 && rng() % 97 == 0)
            for (std::uint8_t& v : run)
                v = static_cast<std::uint8_t>(rng() % 4 * 60);
        for (int c = 0; c < 3; ++c) {
            std::uint8_t& v = (c == 0 ? p.r : c == 1 ? p.g : p.b)[i];
            v = kind == 0 ? static_cast<std::uint8_t>(rng()) : kind == 1 ? 0 : kind == 2 ? 0xFF : run[c];
        }
    }
    return p;
}

// Every length around the chunks and the groups of eight chunks the cores carry together, on
// one thread and many, with and without the wide vectors: the value of the byte-by-byte hash.
TEST(PixelHash, EqualsTheByteByByteHash)
{
    std::mt19937 rng(41);
    const std::size_t lengths[] = {0,          1,          2,          kChunk - 1,     kChunk,
                                   kChunk + 1, 2 * kChunk, 3 * kChunk + 5, 8 * kChunk - 1, 8 * kChunk,
                                   8 * kChunk + 1, 9 * kChunk + 7, 17 * kChunk + 3};
    for (const std::size_t n : lengths) {
        for (int kind = 0; kind < 4; ++kind) {
            // The long lengths with random bytes only.
            if (kind != 0 && n > 9 * kChunk)
                continue;
            const Planes p = MakePlanes(n, kind, rng);
            const std::uint64_t expected = LiteralHash(p.r, p.g, p.b);
            for (const int threads : {1, 3, 16})
                for (const bool wide : {true, false})
                    ASSERT_EQ(results::HashRgbPlanesOn(p.r.data(), p.g.data(), p.b.data(), n, threads, wide), expected)
                        << "n " << n << " kind " << kind << " threads " << threads << " wide " << wide;
            ASSERT_EQ(records::HashRgbPlanes(p.r.data(), p.g.data(), p.b.data(), n), expected) << n;
        }
    }
    // No pixel: the offset basis.
    EXPECT_EQ(results::HashRgbPlanes(nullptr, nullptr, nullptr, 0), 0xcbf29ce484222325ull);
}

// Many random images of random sizes up to a few groups, each chunk's content differing.
TEST(PixelHash, RandomSizesEqualTheByteByByteHash)
{
    std::mt19937 rng(43);
    for (int trial = 0; trial < 24; ++trial) {
        const std::size_t n = rng() % (trial % 3 ? 3 * kChunk : 20 * kChunk);
        const Planes p = MakePlanes(n, trial % 4 == 3 ? 3 : 0, rng);
        const int threads = 1 + static_cast<int>(rng() % 16);
        ASSERT_EQ(results::HashRgbPlanesOn(p.r.data(), p.g.data(), p.b.data(), n, threads, trial % 2 == 0),
                  LiteralHash(p.r, p.g, p.b))
            << "trial " << trial << " n " << n << " threads " << threads;
    }
}

} // namespace
