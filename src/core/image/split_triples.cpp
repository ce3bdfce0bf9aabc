/*
 * Splits interleaved three-byte pixels into three planes. On x86, SplitTriples asks once whether
 * the processor has SSSE3 and, if so, takes the shuffle path, which leaves the last pixels to the
 * plain loop. Elsewhere the plain loop does all the work.
 */
#include "core/image/split_triples.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace image {
namespace {

// Starts at pixel `from`, so it can finish what the shuffle loop left; __restrict requires that
// source and planes do not overlap.
void SplitPlain(const std::uint8_t* __restrict src, std::size_t from, std::size_t n, std::uint8_t* __restrict first,
                std::uint8_t* __restrict second, std::uint8_t* __restrict third)
{
    for (std::size_t i = from; i < n; ++i) {
        first[i] = src[3 * i];
        second[i] = src[3 * i + 1];
        third[i] = src[3 * i + 2];
    }
}

#if defined(__x86_64__) || defined(__i386__)
// For sample c of three and block k of the three 16-byte blocks that hold sixteen pixels, the
// shuffle that moves the block's bytes of sample c to their pixel's place: pixel i's sample c
// is byte 3 i + c of the 48; -128 leaves a zero.
struct Shuffles {
    alignas(16) std::int8_t mask[3][3][16];
    constexpr Shuffles() : mask{}
    {
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < 16; ++i) {
                    // For c = 0, pixel 5 is byte 15, in block 0; pixel 6 is byte 18, so block 1
                    // takes it from place 2.
                    const int at = 3 * i + c - 16 * k;
                    mask[c][k][i] = static_cast<std::int8_t>(at >= 0 && at < 16 ? at : -128);
                }
    }
};
constexpr Shuffles kShuffles;

// The attribute allows SSSE3 in this function alone, so call it only after HaveByteShuffle returns
// true.
[[gnu::target("ssse3")]] void SplitShuffled(const std::uint8_t* __restrict src, std::size_t n, std::uint8_t* first,
                                             std::uint8_t* second, std::uint8_t* third)
{
    // m + 3 * s + k is mask[s][k]; the table's 16-byte alignment is what the aligned loads need.
    const auto* m = reinterpret_cast<const __m128i*>(&kShuffles.mask[0][0][0]);
    std::uint8_t* planes[3] = {first, second, third};
    std::size_t i = 0;
    // Each round reads 48 bytes and writes 16 to each plane. With n = 35 it covers pixels 0 to 31,
    // and SplitPlain does 32 to 34.
    for (; i + 16 <= n; i += 16) {
        const std::uint8_t* at = src + 3 * i;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 32));
        for (int s = 0; s < 3; ++s) {
            // Each output byte comes from just one block and is zero in the other two shuffles, so
            // OR joins them without loss.
            const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, _mm_load_si128(m + 3 * s)),
                                                        _mm_shuffle_epi8(b, _mm_load_si128(m + 3 * s + 1))),
                                           _mm_shuffle_epi8(c, _mm_load_si128(m + 3 * s + 2)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[s] + i), v);
        }
    }
    SplitPlain(src, i, n, first, second, third);
}

bool HaveByteShuffle()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

} // namespace

void SplitTriples(const std::uint8_t* src, std::size_t n, std::uint8_t* first, std::uint8_t* second,
                  std::uint8_t* third)
{
#if defined(__x86_64__) || defined(__i386__)
    if (HaveByteShuffle()) {
        SplitShuffled(src, n, first, second, third);
        return;
    }
#endif
    SplitPlain(src, 0, n, first, second, third);
}

} // namespace image
