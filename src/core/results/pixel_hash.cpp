#include "core/results/pixel_hash.h"

#include <algorithm>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/results/chunked_fnv.h"
#include "core/state/parallel.h"

namespace results {
namespace {

using chunked::kGroup;
using chunked::kPrime;
constexpr std::uint64_t kOffset = 0xcbf29ce484222325ull;
constexpr std::uint16_t kLowPrime = chunked::kLowPrime;
constexpr std::size_t kChunk = kPixelHashChunk;

// 16 low bytes, one in each 16-bit lane: the low byte of a lane's product is the low byte of
// the product of the low bytes, whatever the lanes' high bytes hold.
typedef std::uint16_t Lanes __attribute__((vector_size(32)));

// Carries the low bytes `s[k]` of G chunks of `len` pixels each (chunk k from pixel
// k * kChunk) to the chunks' ends.
template <int G>
[[gnu::always_inline]] inline void CarryLowBytesOf(const std::uint8_t* r, const std::uint8_t* g,
                                                   const std::uint8_t* b, std::size_t len, Lanes* s)
{
    Lanes x[G];
    for (int k = 0; k < G; ++k)
        x[k] = s[k];
    for (std::size_t i = 0; i < len; ++i) {
        for (int k = 0; k < G; ++k) {
            const std::size_t at = static_cast<std::size_t>(k) * kChunk + i;
            x[k] = (x[k] ^ static_cast<std::uint16_t>(r[at])) * kLowPrime;
            x[k] = (x[k] ^ static_cast<std::uint16_t>(g[at])) * kLowPrime;
            x[k] = (x[k] ^ static_cast<std::uint16_t>(b[at])) * kLowPrime;
        }
    }
    for (int k = 0; k < G; ++k)
        s[k] = x[k];
}

template <int G>
void CarryLowBytesNarrow(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b, std::size_t len, Lanes* s)
{
    CarryLowBytesOf<G>(r, g, b, len, s);
}

#if defined(__x86_64__) || defined(__i386__)
// A step of the kernel below in AVX2 registers, the byte broadcast from memory straight into
// every lane (its copy in a lane's high byte does not matter).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i WideStep(__m256i v, const std::uint8_t* byte)
{
    return _mm256_mullo_epi16(_mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(*byte))),
                              _mm256_set1_epi16(kLowPrime));
}

template <int G>
[[gnu::target("avx2")]] void CarryLowBytesWide(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                                std::size_t len, Lanes* s)
{
    __m256i x[G];
    for (int k = 0; k < G; ++k)
        x[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&s[k]));
    for (std::size_t i = 0; i < len; ++i) {
        for (int k = 0; k < G; ++k) {
            const std::size_t at = static_cast<std::size_t>(k) * kChunk + i;
            x[k] = WideStep(WideStep(WideStep(x[k], r + at), g + at), b + at);
        }
    }
    for (int k = 0; k < G; ++k)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&s[k]), x[k]);
}

// The first pass needs the low nibbles alone, and a pixel's three bytes take a nibble through
// a map of 16 nibbles that depends only on the bytes' low nibbles: 4096 maps, one a byte
// shuffle. Map (r & 15) << 8 | (g & 15) << 4 | (b & 15) at 16 times that.
struct PixelNibbleMaps {
    alignas(16) std::uint8_t map[4096 * 16];
    PixelNibbleMaps()
    {
        for (unsigned index = 0; index < 4096; ++index)
            for (unsigned x = 0; x < 16; ++x) {
                unsigned l = x;
                for (const unsigned byte : {index >> 8, (index >> 4) & 15, index & 15})
                    l = ((l ^ byte) * kLowPrime) & 15;
                map[index * 16 + x] = static_cast<std::uint8_t>(l);
            }
    }
};

// Carries the 16 low nibbles `s[k]` of G chunks of `len` pixels each (chunk k from pixel
// k * kChunk) to the chunks' ends, a shuffle a pixel; the maps' places for 16 pixels of each
// chunk at a time.
template <int G>
[[gnu::target("avx2")]] void CarryLowNibblesWide(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                                  std::size_t len, std::uint8_t (*s)[16])
{
    static const PixelNibbleMaps maps;
    const std::uint8_t* const map = maps.map;
    __m128i x[G];
    for (int k = 0; k < G; ++k)
        x[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s[k]));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    std::size_t i = 0;
    for (; i + 16 <= len; i += 16) {
        alignas(16) std::uint16_t place[G][16];
        for (int k = 0; k < G; ++k) {
            const std::size_t at = static_cast<std::size_t>(k) * kChunk + i;
            const __m128i rv = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + at)), nibble);
            const __m128i gv = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g + at)), nibble);
            const __m128i bv = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)), nibble);
            // Bytes (g << 4 | b) below r: the words r << 8 | g << 4 | b.
            const __m128i gb = _mm_or_si128(_mm_slli_epi16(gv, 4), bv);
            _mm_store_si128(reinterpret_cast<__m128i*>(place[k]), _mm_slli_epi16(_mm_unpacklo_epi8(gb, rv), 4));
            _mm_store_si128(reinterpret_cast<__m128i*>(place[k] + 8), _mm_slli_epi16(_mm_unpackhi_epi8(gb, rv), 4));
        }
        for (int p = 0; p < 16; ++p)
            for (int k = 0; k < G; ++k)
                x[k] = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(map + place[k][p])), x[k]);
    }
    for (; i < len; ++i)
        for (int k = 0; k < G; ++k) {
            const std::size_t at = static_cast<std::size_t>(k) * kChunk + i;
            const unsigned index = (r[at] & 15u) << 8 | (g[at] & 15u) << 4 | (b[at] & 15u);
            x[k] = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(map + index * 16)), x[k]);
        }
    for (int k = 0; k < G; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s[k]), x[k]);
}

bool HaveWideVectors()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#else
template <int G>
void CarryLowBytesWide(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b, std::size_t len, Lanes* s)
{
    CarryLowBytesOf<G>(r, g, b, len, s);
}

template <int G>
void CarryLowNibblesWide(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t (*)[16])
{
}

bool HaveWideVectors() { return false; }
#endif

template <int G>
void CarryLowBytes(bool wide, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b, std::size_t len,
                   Lanes* s)
{
    if (wide)
        CarryLowBytesWide<G>(r, g, b, len, s);
    else
        CarryLowBytesNarrow<G>(r, g, b, len, s);
}

// The plain hashes `h[k]` of G chunks of `len` pixels each (chunk k from pixel k * kChunk)
// carried to the chunks' ends.
template <int G>
void CarryHashes(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b, std::size_t len,
                 std::uint64_t* h)
{
    std::uint64_t x[G];
    for (int k = 0; k < G; ++k)
        x[k] = h[k];
    for (std::size_t i = 0; i < len; ++i) {
        for (int k = 0; k < G; ++k) {
            const std::size_t at = static_cast<std::size_t>(k) * kChunk + i;
            x[k] = (x[k] ^ r[at]) * kPrime;
            x[k] = (x[k] ^ g[at]) * kPrime;
            x[k] = (x[k] ^ b[at]) * kPrime;
        }
    }
    for (int k = 0; k < G; ++k)
        h[k] = x[k];
}

// The planes as chunked::Hash reads them.
struct PixelSource {
    static constexpr std::size_t kChunk = kPixelHashChunk;
    static constexpr std::size_t kBytes = 3;
    const std::uint8_t* red;
    const std::uint8_t* green;
    const std::uint8_t* blue;
    bool wide;

    // Either kGroup chunks or one.
    template <class Kernel> void Run(std::size_t first, int count, const Kernel& kernel) const
    {
        const std::size_t at = first * kChunk;
        if (count == kGroup)
            kernel(std::integral_constant<int, kGroup>{}, red + at, green + at, blue + at);
        else
            kernel(std::integral_constant<int, 1>{}, red + at, green + at, blue + at);
    }

    void Nibbles(std::size_t first, int count, std::size_t len, std::uint8_t (*ends)[16]) const
    {
        if (wide) {
            for (int k = 0; k < count; ++k)
                for (int j = 0; j < 16; ++j)
                    ends[k][j] = static_cast<std::uint8_t>(j);
            Run(first, count, [&](auto g, auto... planes) { CarryLowNibblesWide<g>(planes..., len, ends); });
            return;
        }
        CarryLanes(first, count, len, [](int, int j) { return j; }, 0x0F, ends);
    }

    void Bytes(std::size_t first, int count, std::size_t len, const std::uint8_t* nibbles, std::uint8_t (*ends)[16]) const
    {
        CarryLanes(first, count, len, [&](int k, int j) { return nibbles[k] + 16 * j; }, 0xFF, ends);
    }

    void Plain(std::size_t first, int count, std::size_t len, std::uint64_t* h) const
    {
        Run(first, count, [&](auto g, auto... planes) { CarryHashes<g>(planes..., len, h); });
    }

private:
    // Lane j of chunk k from start(k, j), its end masked by `keep`.
    template <class Start>
    void CarryLanes(std::size_t first, int count, std::size_t len, const Start& start, std::uint8_t keep,
                    std::uint8_t (*ends)[16]) const
    {
        Lanes s[kGroup];
        for (int k = 0; k < count; ++k)
            for (int j = 0; j < 16; ++j)
                s[k][j] = static_cast<std::uint16_t>(start(k, j));
        Run(first, count, [&](auto g, auto... planes) { CarryLowBytes<g>(wide, planes..., len, s); });
        for (int k = 0; k < count; ++k)
            for (int j = 0; j < 16; ++j)
                ends[k][j] = static_cast<std::uint8_t>(s[k][j] & keep);
    }
};

} // namespace

std::uint64_t HashRgbPlanes(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                            std::size_t n)
{
    return HashRgbPlanesOn(red, green, blue, n, std::min(parallel::Cores(), parallel::kMaxParts));
}

std::uint64_t HashRgbPlanesOn(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                              std::size_t n, int threads, bool wideVectors)
{
    const PixelSource source{red, green, blue, wideVectors && HaveWideVectors()};
    // On one core the three passes beat the one chain only with the wide registers.
    if (threads <= 1 && !source.wide) {
        std::uint64_t h = kOffset;
        source.Plain(0, 1, n, &h);
        return h;
    }
    return chunked::Hash(source, kOffset, n, threads);
}

} // namespace results
