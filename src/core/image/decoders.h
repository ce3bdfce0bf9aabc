#pragma once
#include <string>
#include <vector>

#include "core/image/image_file.h"

// The decoders behind ReadImageFile, one a format. Each reads page options.page of an open
// file (a descriptor the caller owns and closes; read with pread from offset 0, or dup'ed for a
// library that wants a FILE*), checks the claimed size with FitsMachine before it allocates
// anything, stores the rows through image_planes.h and gives its reason when it refuses.
namespace image {

enum class Format { Unknown, Bmp, Tiff, Png, Jpeg };

// From the first bytes of the file (at least 8 of them, fewer at the end of a short file).
Format SniffFormat(const unsigned char* bytes, std::size_t length);

LoadResult DecodeBmp(int fd, DecodedImage& out, const DecodeOptions& options);
LoadResult DecodeTiff(int fd, DecodedImage& out, const DecodeOptions& options);
LoadResult DecodePng(int fd, DecodedImage& out, const DecodeOptions& options);
LoadResult DecodeJpeg(int fd, DecodedImage& out, const DecodeOptions& options);

std::vector<PageInfo> ListTiffPages(int fd);
// Width and height from the headers alone; nullopt when the file is not of that format.
std::optional<std::pair<std::int64_t, std::int64_t>> ClaimedBmpSize(int fd);
std::optional<std::pair<std::int64_t, std::int64_t>> ClaimedTiffSize(int fd, int page);
std::optional<std::pair<std::int64_t, std::int64_t>> ClaimedPngSize(int fd);
std::optional<std::pair<std::int64_t, std::int64_t>> ClaimedJpegSize(int fd);

// The one page of a BMP file as stored; nullopt when the decoder would refuse the file for its
// headers.
std::optional<PageInfo> BmpPage(int fd);
// The one page of a JPEG file as libjpeg reads its headers (skipping stray bytes between the
// markers as the decode does); nullopt when they do not read.
std::optional<PageInfo> JpegPage(int fd);

// For tests and benchmarks of the BMP decoder: whether the file is one whose rows take the
// fast route (uncompressed 24 bits, or 32 bits with the usual channels); the number of worker
// threads a load of uncompressed rows may use (0: the default, one a core up to 8).
bool DecodesBitmapDirectly(int fd);
void SetBitmapLoaderThreads(int count);

// For tests and benchmarks of the TIFF decoder: the threads a page of several rows of strips or
// tiles is decoded on, however small it is (0: the default, one a core the process may use, up
// to parallel::kMaxParts, and fewer for a small image).
void SetTiffDecoderThreads(int count);

} // namespace image
