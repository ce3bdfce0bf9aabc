#pragma once
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace results {

// The end of the run of `v` that starts at `i` in `labels[0, n)`: eight words at a time while
// they all match, then word by word.
inline std::size_t RunEnd(const int* labels, std::size_t i, std::size_t n, int v)
{
#if defined(__SSE2__)
    const __m128i value = _mm_set1_epi32(v);
    while (i + 8 <= n) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(labels + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(labels + i + 4));
        if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(a, value), _mm_cmpeq_epi32(b, value))) != 0xFFFF)
            break;
        i += 8;
    }
#endif
    while (i < n && labels[i] == v)
        ++i;
    return i;
}

} // namespace results
