/*
 * Computes the 64-bit FNV-1a hash of a label map, replacing runs of -1 and -2 by table steps.
 * ContinueLabelMapHash does the work: single labels go through AddShortWord or AddWord, while
 * RunEnd delimits a run and TablesOf supplies its steps. HashLabelMap starts it from the offset
 * basis, and HashUnlabelledMap applies the same steps without an array. Each shortcut has to equal
 * AddWord bit for bit, with arithmetic modulo 2^64.
 */
#include "core/results/label_map_hash.h"
#include "core/results/label_runs.h"

#include <array>

namespace results {
namespace {

constexpr std::uint64_t kOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kPrime = 0x100000001b3ull;

// Shifts pick the bytes, lowest first, so the result doesn't depend on the machine's byte order.
constexpr std::uint64_t AddWord(std::uint64_t h, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k) {
        h ^= (v >> (8 * k)) & 0xFFu;
        h *= kPrime;
    }
    return h;
}

// A word below 2^16 (every label): its two high bytes are 0, and xor-ing 0 changes nothing, so
// their two steps are one multiplication by P^2.
constexpr std::uint64_t kPrime3 = kPrime * kPrime * kPrime;
constexpr std::uint64_t AddShortWord(std::uint64_t h, std::uint32_t v)
{
    // Needs v below 2^16, so that v >> 8 is a single byte. The last factor is that byte's own
    // multiplication and the two of the zero bytes.
    return ((h ^ (v & 0xFFu)) * kPrime ^ (v >> 8)) * kPrime3;
}
static_assert(AddShortWord(kOffset, 0x1234u) == AddWord(kOffset, 0x1234u));
static_assert(AddShortWord(0x0123456789abcdefull, 0xFFFFu) == AddWord(0x0123456789abcdefull, 0xFFFFu));

// Runs of 1, 2, 4 ... 32 words of one value.
constexpr int kSpans = 6;

struct RunTables {
    std::array<std::uint64_t, kSpans> power{}; // P^(4k) for a run of k words
    std::array<std::array<std::uint64_t, 256>, kSpans> add{};
};

constexpr RunTables MakeTables(std::uint32_t v)
{
    RunTables t;
    for (int s = 0; s < kSpans; ++s) {
        const int words = 1 << s;
        std::uint64_t power = 1;
        for (int k = 0; k < 4 * words; ++k)
            power *= kPrime;
        t.power[static_cast<std::size_t>(s)] = power;
        for (std::uint64_t low = 0; low < 256; ++low) {
            std::uint64_t h = low;
            for (int k = 0; k < words; ++k)
                h = AddWord(h, v);
            // What the run adds beyond low * power. The bits of h above its low byte are only
            // multiplied, so this one value serves every h with that low byte. The subtraction may
            // wrap; the later addition wraps back.
            t.add[static_cast<std::size_t>(s)][low] = h - low * power;
        }
    }
    return t;
}

// Built once, on first use. Any value but -1 gets the table of -2, so callers must pass one of the
// two.
const RunTables& TablesOf(int v)
{
    static const RunTables minusOne = MakeTables(0xFFFFFFFFu);
    static const RunTables minusTwo = MakeTables(0xFFFFFFFEu);
    return v == -1 ? minusOne : minusTwo;
}

} // namespace

std::uint64_t HashLabelMap(const int* labels, std::size_t n) { return ContinueLabelMapHash(kOffset, labels, n); }

// Because each step equals its words taken one by one, a map may be cut anywhere, even inside a
// run, if the pieces follow in order. With n = 0, h comes back unchanged.
std::uint64_t ContinueLabelMapHash(std::uint64_t h, const int* labels, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        const int v = labels[i];
        if (v != -1 && v != -2) {
            const auto u = static_cast<std::uint32_t>(v);
            h = u < 0x10000u ? AddShortWord(h, u) : AddWord(h, u);
            ++i;
            continue;
        }
        const std::size_t end = RunEnd(labels, i + 1, n, v);
        const RunTables& t = TablesOf(v);
        // The run in the largest spans first.
        for (int s = kSpans - 1; s >= 0; --s) {
            const std::size_t words = std::size_t(1) << s;
            const auto si = static_cast<std::size_t>(s);
            // A run of 77 words goes as 32, 32, 8, 4 and 1. The span of one word takes whatever is
            // left, so i ends exactly at `end`.
            while (end - i >= words) {
                h = h * t.power[si] + t.add[si][h & 0xFF];
                i += words;
            }
        }
    }
    return h;
}

// Counts n down instead of reading labels; n = 0 gives the offset basis, as HashLabelMap does for
// an empty map.
std::uint64_t HashUnlabelledMap(std::size_t n)
{
    std::uint64_t h = kOffset;
    const RunTables& t = TablesOf(-1);
    for (int s = kSpans - 1; s >= 0; --s) {
        const std::size_t words = std::size_t(1) << s;
        const auto si = static_cast<std::size_t>(s);
        for (; n >= words; n -= words)
            h = h * t.power[si] + t.add[si][h & 0xFF];
    }
    return h;
}

} // namespace results
