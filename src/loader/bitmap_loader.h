#pragma once
#include <QString>
#include <cstdint>
#include <memory>

#include "core/image/decoded_image.h"
#include <optional>
#include <utility>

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
