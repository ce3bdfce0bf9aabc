#pragma once
#include <cstdint>

// Fill queue entries of the engines: one 32-bit word per pixel. (y << 16) | x while both
// coordinates fit in 16 bits (every practical image), else the pixel index. Both orders of the
// words are row-major, so sorting a region's entries sorts its pixels.
struct PackedQueueCodec {
    static bool Fits(int width, int height) { return width <= 65536 && height <= 65536; }
    std::uint32_t Encode(int x, int y) const
    {
        return (static_cast<std::uint32_t>(y) << 16) | static_cast<std::uint32_t>(x);
    }
    void Decode(std::uint32_t v, int& x, int& y) const
    {
        x = static_cast<int>(v & 0xFFFFu);
        y = static_cast<int>(v >> 16);
    }
};

struct IndexQueueCodec {
    int width;
    std::uint32_t Encode(int x, int y) const
    {
        return static_cast<std::uint32_t>(y) * static_cast<std::uint32_t>(width) +
               static_cast<std::uint32_t>(x);
    }
    void Decode(std::uint32_t v, int& x, int& y) const
    {
        y = static_cast<int>(v / static_cast<std::uint32_t>(width));
        x = static_cast<int>(v - static_cast<std::uint32_t>(y) * static_cast<std::uint32_t>(width));
    }
};
