#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "core/results/label_map_hash.h"
#include "core/results/row_ordered_hash.h"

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

// Rows of runs of -1, -2 and labels, as a run leaves them.
int FinalValue(std::mt19937& rng)
{
    const int pick = static_cast<int>(rng() % 8);
    return pick < 3 ? -2 : pick < 4 ? -1 : static_cast<int>(rng() % 70000);
}

// Pieces of rows said final on several threads in any order, each hashed where its thread can:
// in order only, or in the chunked form too; rows never said, said again or of another map
// named between them. Rows as wide as several of the longest spans of -1 (2048 words), so
// runs cross pieces and spans.
TEST(RowOrderedHash, PiecesInAnyOrderGiveTheHashOfTheWholeMap)
{
    EXPECT_EQ(results::ContinueLabelMapHash(results::HashLabelMap(nullptr, 0), nullptr, 0),
              LiteralHash({}));
    struct Case {
        const char* what;
        int width, height, threads, chunk;
        bool leaveGaps;    // some rows never said
        bool declareOther; // calls naming another map come too
        bool sayTwice;     // pieces said again, and pieces overlapping others
    };
    const Case cases[] = {
        {"one thread, rows in order", 37, 50, 1, 1, false, false, false},
        {"chunks shared by threads", 64, 300, 6, 7, false, false, false},
        {"one row a chunk, many threads", 5, 400, 8, 1, false, false, false},
        {"rows never said", 33, 120, 4, 5, true, false, false},
        {"another map named", 40, 90, 3, 4, false, true, false},
        {"rows said again", 21, 80, 4, 3, false, false, true},
        {"a single row", 1000, 1, 2, 1, false, false, false},
        {"rows wider than the longest span", 5000, 24, 5, 2, false, false, false},
        {"one piece", 300, 40, 1, 40, false, false, false},
    };
    std::mt19937 rng(41);
    for (const bool inChunks : {true, false})
    for (const Case& c : cases) {
        for (int trial = 0; trial < 6; ++trial) {
            const std::size_t n = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
            // The map starts as something else: rows said final before they are written would
            // hash the wrong values.
            std::vector<int> map(n, 123456789);
            std::vector<int> final(n);
            for (int& v : final)
                v = FinalValue(rng);
            for (std::size_t i = 1; i < n; ++i)
                if (rng() % (c.width > 2048 ? 3000 : 3) != 0)
                    final[i] = final[i - 1]; // runs
            std::vector<int> chunks;
            for (int y = 0; y < c.height; y += c.chunk)
                chunks.push_back(y);
            std::shuffle(chunks.begin(), chunks.end(), rng);
            std::vector<bool> skipped(chunks.size());
            for (std::size_t k = 0; k < chunks.size(); ++k)
                skipped[k] = c.leaveGaps && rng() % 4 == 0;
            std::vector<int> other(n, -1);

            results::RowOrderedHash hash(inChunks);
            std::vector<std::thread> threads;
            for (int t = 0; t < c.threads; ++t)
                threads.emplace_back([&, t] {
                    for (std::size_t k = static_cast<std::size_t>(t); k < chunks.size(); k += static_cast<std::size_t>(c.threads)) {
                        const int first = chunks[k];
                        const int end = std::min(c.height, first + c.chunk);
                        const std::size_t from = static_cast<std::size_t>(first) * static_cast<std::size_t>(c.width);
                        const std::size_t to = static_cast<std::size_t>(end) * static_cast<std::size_t>(c.width);
                        std::copy(final.begin() + static_cast<std::ptrdiff_t>(from),
                                  final.begin() + static_cast<std::ptrdiff_t>(to), map.begin() + static_cast<std::ptrdiff_t>(from));
                        if (c.declareOther && k % 2 == 0)
                            hash.RowsFinal(other.data(), c.width, c.height, first, end);
                        if (!skipped[k])
                            hash.RowsFinal(map.data(), c.width, c.height, first, end);
                        if (c.sayTwice) {
                            hash.RowsFinal(map.data(), c.width, c.height, first, end);
                            hash.RowsFinal(map.data(), c.width, c.height, first - 1, end + 1);
                        }
                    }
                });
            for (std::thread& t : threads)
                t.join();
            ASSERT_EQ(map, final);
            ASSERT_EQ(hash.Value(map.data(), c.width, c.height), LiteralHash(final))
                << c.what << (inChunks ? ", in chunks" : ", in order") << ", trial " << trial;
        }
    }
}

// No rows said at all, rows beyond the map, and a Value for a map other than the one named:
// always the hash of the map asked for.
TEST(RowOrderedHash, ValueIsTheMapsHashWhateverWasSaid)
{
    std::vector<int> map(12 * 10);
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = static_cast<int>(i % 7) - 2;
    {
        results::RowOrderedHash hash;
        EXPECT_EQ(hash.Value(map.data(), 12, 10), LiteralHash(map));
    }
    {
        results::RowOrderedHash hash;
        hash.RowsFinal(map.data(), 12, 10, -5, 3);
        hash.RowsFinal(map.data(), 12, 10, 8, 400);
        EXPECT_EQ(hash.Value(map.data(), 12, 10), LiteralHash(map));
    }
    {
        std::vector<int> copy = map;
        copy[5] = 99;
        results::RowOrderedHash hash;
        hash.RowsFinal(map.data(), 12, 10, 0, 10);
        EXPECT_EQ(hash.Value(copy.data(), 12, 10), LiteralHash(copy));
    }
}

} // namespace
