#pragma once
#include <cstdio> // jpeglib.h wants FILE and size_t declared first

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <string>

// libtiff, libpng and libjpeg, each loaded the first time a file of its format is read or
// written: a program that opens only bitmaps starts without them and without the libraries
// libtiff brings (libwebp, libzstd, liblzma, libLerc, libjbig, libdeflate, libz), whose loading
// was most of ostrana-cli's start. The decoders and writers call the functions by their usual
// names through format_calls.h, which names each function listed here.

#define OSTRANA_TIFF_FUNCTIONS(X) \
    X(TIFFClientOpenExt) X(TIFFClose) X(TIFFComputeStrip) X(TIFFComputeTile) X(TIFFDefaultStripSize) \
    X(TIFFGetField) X(TIFFGetFieldDefaulted) X(TIFFGetStrileByteCountWithErr) X(TIFFGetStrileOffsetWithErr) \
    X(TIFFIsCODECConfigured) X(TIFFIsTiled) X(TIFFNumberOfDirectories) X(TIFFNumberOfStrips) \
    X(TIFFNumberOfTiles) X(TIFFOpen) X(TIFFOpenExt) X(TIFFOpenOptionsAlloc) X(TIFFOpenOptionsFree) \
    X(TIFFOpenOptionsSetErrorHandlerExtR) X(TIFFOpenOptionsSetMaxSingleMemAlloc) \
    X(TIFFOpenOptionsSetWarningHandlerExtR) X(TIFFReadBufferSetup) X(TIFFReadDirectory) \
    X(TIFFReadEncodedStrip) X(TIFFReadEncodedTile) X(TIFFReadScanline) X(TIFFReadTile) X(TIFFScanlineSize) \
    X(TIFFSetErrorHandler) X(TIFFSetField) X(TIFFSetWarningHandler) X(TIFFStripSize64) X(TIFFTileSize) \
    X(TIFFTileSize64) X(TIFFWriteDirectory) X(TIFFWriteScanline) \
    X(_TIFFfree) X(_TIFFmalloc)

#define OSTRANA_PNG_FUNCTIONS(X) \
    X(png_create_info_struct) X(png_create_read_struct) X(png_create_read_struct_2) \
    X(png_create_write_struct) X(png_destroy_read_struct) X(png_destroy_write_struct) X(png_error) \
    X(png_get_bit_depth) X(png_get_channels) X(png_get_color_type) X(png_get_error_ptr) \
    X(png_get_image_height) X(png_get_image_width) X(png_get_interlace_type) X(png_get_io_ptr) \
    X(png_get_mem_ptr) X(png_get_pHYs) X(png_get_rowbytes) X(png_get_valid) X(png_init_io) X(png_longjmp) \
    X(png_read_info) X(png_read_row) X(png_read_update_info) X(png_set_IHDR) X(png_set_chunk_cache_max) \
    X(png_set_chunk_malloc_max) X(png_set_expand_gray_1_2_4_to_8) X(png_set_interlace_handling) \
    X(png_set_longjmp_fn) X(png_set_palette_to_rgb) X(png_set_read_fn) X(png_set_strip_alpha) \
    X(png_set_user_limits) X(png_sig_cmp) X(png_write_end) X(png_write_info) X(png_write_row)

#define OSTRANA_JPEG_FUNCTIONS(X) \
    X(jpeg_CreateDecompress) X(jpeg_destroy_decompress) X(jpeg_read_header) X(jpeg_read_scanlines) \
    X(jpeg_resync_to_restart) X(jpeg_start_decompress) X(jpeg_std_error)

namespace image::formats {

#define OSTRANA_FORMAT_MEMBER(f) decltype(&::f) f;
struct TiffLibrary {
    OSTRANA_TIFF_FUNCTIONS(OSTRANA_FORMAT_MEMBER)
};
struct PngLibrary {
    OSTRANA_PNG_FUNCTIONS(OSTRANA_FORMAT_MEMBER)
};
struct JpegLibrary {
    OSTRANA_JPEG_FUNCTIONS(OSTRANA_FORMAT_MEMBER)
};
#undef OSTRANA_FORMAT_MEMBER

enum class Library { Tiff, Png, Jpeg };

// Loads the library if it is not loaded yet (once for the process, on any thread); true when it
// is there. False when it cannot be, with `noMemory` telling a lack of memory (address space
// under a limit) from a library that is missing or broken, and `error` the loader's words; a
// later call tries again. Every way into the decoders and writers asks this first.
bool Load(Library library, bool* noMemory = nullptr, std::string* error = nullptr);
bool Loaded(Library library);

// The loaded library's functions. Asked of a library that Load has not made available, the call
// loads it and, should that fail, says why on standard error and ends the process.
const TiffLibrary& Tiff();
const PngLibrary& Png();
const JpegLibrary& Jpeg();

} // namespace image::formats
