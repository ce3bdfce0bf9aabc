#pragma once
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>

// A bitmap file read into memory: the off-screen image (32-bit, opaque) and the three pixel
// planes with two label maps filled with -1, all of width x height elements, row-major.
struct DecodedImage {
    QImage bitmap;
    int width = 0;
    int height = 0;
    std::unique_ptr<int[]> red;
    std::unique_ptr<int[]> green;
    std::unique_ptr<int[]> blue;
    std::unique_ptr<int[]> manualLabels;
    std::unique_ptr<int[]> autoLabels;
};

enum class LoadOutcome {
    Loaded,
    NotBitmap, // missing, unreadable, a folder, not a bitmap, or broken
    NoMemory,  // too large for this machine, or an allocation failed
};

// Bytes a loaded image costs per pixel: three planes, two label maps and the off-screen image.
inline constexpr std::uint64_t kBytesPerLoadedPixel = 24;

// Reads a bitmap file (any bitmap Qt's reader accepts: palette, RLE, 16, 24 and 32 bits,
// top-down, OS/2 headers). Before decoding, the size in the header is checked against the
// memory the machine can give. Nothing is kept when it fails.
LoadOutcome ReadBitmapFile(const QString& path, DecodedImage& out);
