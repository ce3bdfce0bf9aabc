#pragma once
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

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
    NotBitmap, // missing, unreadable, a folder, not a bitmap, broken or cut short
    NoMemory,  // too large for this machine, or an allocation failed
};

// Bytes a loaded image costs per pixel: three planes, two label maps and the off-screen image.
inline constexpr std::uint64_t kBytesPerLoadedPixel = 24;

// Reads a bitmap file (any bitmap Qt's reader accepts: palette, RLE, 16, 24 and 32 bits,
// top-down, OS/2 headers). Before decoding, the size in the header is checked against the
// memory the machine can give. A file whose pixel data ends early is refused. Nothing is kept
// when it fails. Safe to call from several threads at once.
//
// Uncompressed 24- and 32-bit files with a Windows header (40, 108 or 124 bytes) are decoded
// here in one pass from the file into the planes and the image; every other file goes through
// Qt's reader. Both routes give the same pixels. A load may use a few worker threads of its
// own, which end before it returns.
LoadOutcome ReadBitmapFile(const QString& path, DecodedImage& out);

// The width and height a bitmap file's header claims (positive for top-down files too), or
// nothing when the file is no bitmap; the file is not decoded.
std::optional<std::pair<std::int64_t, std::int64_t>> BitmapHeaderSize(const QString& path);

// For tests and benchmarks: whether ReadBitmapFile decodes the file itself rather than through
// Qt's reader; the route through Qt's reader alone; the number of worker threads a load may use
// (0: the default, one per core up to 8). The buffers are advised into huge pages
// (buffers::AdviseHugePages).
bool DecodesBitmapDirectly(const QString& path);
LoadOutcome ReadBitmapFileWithQt(const QString& path, DecodedImage& out);
void SetBitmapLoaderThreads(int count);
