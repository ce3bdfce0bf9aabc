#pragma once
#include <cstdint>
#include <memory>

// An image file read into memory: the off-screen image (one 0xFFRRGGBB word per pixel, rows
// `width` words apart) and the three pixel planes with two label maps filled with -1, all of
// width x height elements, row-major.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::unique_ptr<std::uint32_t[]> bitmap;
    std::unique_ptr<std::uint8_t[]> red;
    std::unique_ptr<std::uint8_t[]> green;
    std::unique_ptr<std::uint8_t[]> blue;
    // A 16-bit page's samples before the 16-bit rule makes the planes of them (red, green,
    // blue after each other); empty otherwise and once the planes are made.
    std::unique_ptr<std::uint16_t[]> wide;
    std::unique_ptr<int[]> manualLabels;
    std::unique_ptr<int[]> autoLabels;
    // The resolution the file states, in pixels per metre; 0 when it states none.
    int xPixelsPerMeter = 0;
    int yPixelsPerMeter = 0;
    // The pixel's size the file states in micrometres (TIFF, PNG); 0 when unknown.
    double pixelWidthUm = 0;
    double pixelHeightUm = 0;
};

enum class LoadOutcome {
    Loaded,
    NotBitmap, // missing, unreadable, a folder, not an image, broken or cut short
    NoMemory,  // too large for this machine, or an allocation failed
};

// Bytes a loaded image costs per pixel at most: three planes of bytes, two label maps and the
// off-screen image, and while a 16-bit page is read its samples.
inline constexpr std::uint64_t kBytesPerLoadedPixel = 21;
