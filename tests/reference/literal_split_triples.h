#pragma once
#include <cstddef>
#include <cstdint>

namespace literal {

// Interleaved triples into three planes, one pixel at a time.
inline void SplitTriples(const std::uint8_t* src, std::size_t n, std::uint8_t* first, std::uint8_t* second,
                         std::uint8_t* third)
{
    for (std::size_t i = 0; i < n; ++i) {
        first[i] = src[3 * i];
        second[i] = src[3 * i + 1];
        third[i] = src[3 * i + 2];
    }
}

} // namespace literal
