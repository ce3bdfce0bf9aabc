// The carries of a piece of a label map in byte shuffles: the 16 nibbles of the first carry as
// one vector, and in the second the 16 candidate bytes, which share their low nibble all the way
// (it runs on by itself), as that nibble and a vector of their 16 high nibbles. A run of -1 or -2
// (most of a map) is a few shuffles, by spans of 1, 2, 4 ... 2048 words.
#include "core/results/label_map_chunks.h"

#include <algorithm>

#include "core/results/chunked_fnv.h"
#include "core/results/label_runs.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace results::map_chunks {

#if defined(__x86_64__) || defined(__i386__)
namespace {

constexpr unsigned kC = chunked::kLowPrime;        // the prime's low byte
constexpr unsigned kC2 = (kC * kC) & 0xFF;          // two bytes of 0
constexpr int kSpans = 12;                          // runs of 1 .. 2048 words

// The low byte after the four bytes of v from the low byte l.
constexpr unsigned WordLow(unsigned l, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        l = ((l ^ ((v >> (8 * k)) & 0xFF)) * kC) & 0xFF;
    return l;
}

struct Tables {
    // First pass: the nibble x after a byte of low nibble u, and after two bytes of 0; the
    // nibble after 2^e words of -1 (r = 0) or -2 (r = 1), which is also the second pass's low
    // nibble after them.
    alignas(16) std::uint8_t byteNibble[16][16];
    alignas(16) std::uint8_t zerosNibble[16];
    alignas(16) std::uint8_t runNibble[2][kSpans][16];
    // Second pass, the bytes s + 16 j: the high nibble j after a byte whose xor leaves the low
    // nibble t (its own high nibble already xor-ed into j); after two bytes of 0 from low nibble
    // s; after 2^e words of -1 or -2 from low nibble s.
    alignas(16) std::uint8_t byteHigh[16][16];
    alignas(16) std::uint8_t zerosHigh[16][16];
    alignas(16) std::uint8_t runHigh[2][kSpans][16][16];
    // The nibble after a label below 2^16 whose two low bytes' low nibbles are w & 15 and w >> 4,
    // and after its two low bytes only.
    alignas(16) std::uint8_t shortWordNibble[256][16];
    alignas(16) std::uint8_t twoByteNibble[256][16];
    // Every byte of the vector n.
    alignas(16) std::uint8_t spread[16][16];

    Tables()
    {
        for (unsigned a = 0; a < 16; ++a) {
            zerosNibble[a] = static_cast<std::uint8_t>((a * kC2) & 15);
            for (unsigned j = 0; j < 16; ++j) {
                byteNibble[a][j] = static_cast<std::uint8_t>(((j ^ a) * kC) & 15);
                byteHigh[a][j] = static_cast<std::uint8_t>((((a + 16 * j) * kC) & 0xFF) >> 4);
                zerosHigh[a][j] = static_cast<std::uint8_t>((((a + 16 * j) * kC2) & 0xFF) >> 4);
                spread[a][j] = static_cast<std::uint8_t>(a);
            }
        }
        for (unsigned w = 0; w < 256; ++w) {
            for (unsigned j = 0; j < 16; ++j) {
                twoByteNibble[w][j] = byteNibble[w >> 4][byteNibble[w & 15][j]];
                shortWordNibble[w][j] = zerosNibble[twoByteNibble[w][j]];
            }
        }
        // The low byte after 2^e words from each low byte, each span twice the one before.
        for (int r = 0; r < 2; ++r) {
            const std::uint32_t v = r == 0 ? 0xFFFFFFFFu : 0xFFFFFFFEu;
            std::uint8_t after[256];
            for (unsigned x = 0; x < 256; ++x)
                after[x] = static_cast<std::uint8_t>(WordLow(x, v));
            for (int e = 0; e < kSpans; ++e) {
                for (unsigned x = 0; x < 256; ++x) {
                    if (x < 16)
                        runNibble[r][e][x] = static_cast<std::uint8_t>(after[x] & 15);
                    runHigh[r][e][x & 15][x >> 4] = static_cast<std::uint8_t>(after[x] >> 4);
                }
                std::uint8_t twice[256];
                for (unsigned x = 0; x < 256; ++x)
                    twice[x] = after[after[x]];
                std::copy(twice, twice + 256, after);
            }
        }
    }
};

const Tables& TablesOnce()
{
    static const Tables tables;
    return tables;
}

// A run of -1 or -2 is taken in spans of 2^e words: the longest as often as they fit, then one
// of each power of two the rest has. All are powers of one word's step, so their order does not
// matter.
constexpr std::size_t kLongest = std::size_t(1) << (kSpans - 1);

[[gnu::target("avx2"), gnu::always_inline]] inline __m128i Shuffle(const std::uint8_t* table, __m128i x)
{
    return _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(table)), x);
}

[[gnu::target("avx2")]] void Nibbles(const int* labels, std::size_t n, std::uint8_t* ends)
{
    const Tables& t = TablesOnce();
    __m128i s = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (std::size_t i = 0; i < n;) {
        const int v = labels[i];
        if (v == -1 || v == -2) {
            const std::size_t end = RunEnd(labels, i + 1, n, v);
            const auto run = t.runNibble[v == -1 ? 0 : 1];
            std::size_t words = end - i;
            for (; words >= 2 * kLongest; words -= kLongest)
                s = Shuffle(run[kSpans - 1], s);
            for (; words; words &= words - 1)
                s = Shuffle(run[__builtin_ctzll(words)], s);
            i = end;
            continue;
        }
        const auto u = static_cast<std::uint32_t>(v);
        if (u < 0x10000u) {
            s = Shuffle(t.shortWordNibble[(u & 15) | ((u >> 4) & 0xF0)], s);
        } else {
            s = Shuffle(t.byteNibble[u & 15], s);
            s = Shuffle(t.byteNibble[(u >> 8) & 15], s);
            s = Shuffle(t.byteNibble[(u >> 16) & 15], s);
            s = Shuffle(t.byteNibble[(u >> 24) & 15], s);
        }
        ++i;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ends), s);
}

// The byte b on the candidates' shared low nibble and their high nibbles.
[[gnu::target("avx2"), gnu::always_inline]] inline void AddByte(const Tables& t, unsigned b, unsigned& low, __m128i& high)
{
    const unsigned x = low ^ (b & 15);
    high = Shuffle(t.byteHigh[x], _mm_xor_si128(high, _mm_load_si128(reinterpret_cast<const __m128i*>(t.spread[b >> 4]))));
    low = (x * kC) & 15;
}

[[gnu::target("avx2")]] void Bytes(const int* labels, std::size_t n, unsigned nibble, std::uint8_t* ends)
{
    const Tables& t = TablesOnce();
    unsigned low = nibble;
    __m128i high = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (std::size_t i = 0; i < n;) {
        const int v = labels[i];
        if (v == -1 || v == -2) {
            const std::size_t end = RunEnd(labels, i + 1, n, v);
            const int r = v == -1 ? 0 : 1;
            std::size_t words = end - i;
            for (; words >= 2 * kLongest; words -= kLongest) {
                high = Shuffle(t.runHigh[r][kSpans - 1][low], high);
                low = t.runNibble[r][kSpans - 1][low];
            }
            for (; words; words &= words - 1) {
                const int e = __builtin_ctzll(words);
                high = Shuffle(t.runHigh[r][e][low], high);
                low = t.runNibble[r][e][low];
            }
            i = end;
            continue;
        }
        const auto u = static_cast<std::uint32_t>(v);
        if (u < 0x10000u) {
            // The nibble before each of its steps straight from the one it starts with, so that
            // only one table step a word waits for the word before.
            const unsigned w = (u & 15) | ((u >> 4) & 0xF0);
            const unsigned first = low ^ (u & 15);
            const unsigned second = t.byteNibble[u & 15][low] ^ ((u >> 8) & 15);
            const unsigned zeros = t.twoByteNibble[w][low];
            low = t.shortWordNibble[w][low];
            high = _mm_xor_si128(high, _mm_load_si128(reinterpret_cast<const __m128i*>(t.spread[(u >> 4) & 15])));
            high = Shuffle(t.byteHigh[first], high);
            high = _mm_xor_si128(high, _mm_load_si128(reinterpret_cast<const __m128i*>(t.spread[(u >> 12) & 15])));
            high = Shuffle(t.byteHigh[second], high);
            high = Shuffle(t.zerosHigh[zeros], high);
        } else {
            AddByte(t, u & 0xFF, low, high);
            AddByte(t, (u >> 8) & 0xFF, low, high);
            AddByte(t, (u >> 16) & 0xFF, low, high);
            AddByte(t, u >> 24, low, high);
        }
        ++i;
    }
    alignas(16) std::uint8_t h[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(h), high);
    for (int j = 0; j < 16; ++j)
        ends[j] = static_cast<std::uint8_t>(low + 16 * h[j]);
}

} // namespace

bool HaveCarries()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

void CarryNibbles(const int* labels, std::size_t n, std::uint8_t ends[16]) { Nibbles(labels, n, ends); }

void CarryBytes(const int* labels, std::size_t n, unsigned nibble, std::uint8_t ends[16])
{
    Bytes(labels, n, nibble & 15, ends);
}
#else
bool HaveCarries() { return false; }
void CarryNibbles(const int*, std::size_t, std::uint8_t*) {}
void CarryBytes(const int*, std::size_t, unsigned, std::uint8_t*) {}
#endif

} // namespace results::map_chunks
