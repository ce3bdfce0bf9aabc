#pragma once
#include <cstddef>
#include <cstdint>

#include "core/state/colorref.h"

// A view of a 32-bit off-screen image in memory: each pixel is 0xFFRRGGBB, rows are `stride`
// pixels apart. The image view hands one to the recognition code so that fills are painted
// straight into its off-screen image without any window code.
struct PixelSurface {
    std::uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;

    static constexpr std::uint32_t FromColorRef(COLORREF c)
    {
        return 0xFF000000u | (static_cast<std::uint32_t>(RedOf(c)) << 16) |
               (static_cast<std::uint32_t>(GreenOf(c)) << 8) | static_cast<std::uint32_t>(BlueOf(c));
    }
    static constexpr COLORREF ToColorRef(std::uint32_t p)
    {
        return MakeColorRef(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                            static_cast<int>(p & 0xFF));
    }

    bool Valid() const { return bits != nullptr && width > 0 && height > 0; }
    std::uint32_t* Row(int y) const { return bits + static_cast<std::ptrdiff_t>(y) * stride; }
    void SetPixel(int x, int y, COLORREF c) const { Row(y)[x] = FromColorRef(c); }
    COLORREF GetPixel(int x, int y) const { return ToColorRef(Row(y)[x]); }
};
