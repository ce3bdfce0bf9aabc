/*
 * Redirects plain library calls to function tables, so decoder and writer code keeps the usual
 * spelling without linking to the libraries directly. Each use of a name first fetches its table
 * through Tiff(), Png() or Jpeg(), which loads the library if needed and aborts the process if
 * that fails. Code that wants to refuse a file instead must call Load beforehand and check its
 * result. The two inline wrappers come before the macros, because inside them the libpng names
 * must still mean the table's members.
 */
#pragma once
// The calls of the decoders and writers into libtiff, libpng and libjpeg go to the libraries
// loaded on first use (format_libraries.h): each name below stands for its loaded function.
// Included after every other header, by the files that call these libraries only; a function
// newly called there is added to its library's list and here.
#include "core/image/format_libraries.h"

namespace image::formats {
// libpng's two calls that never return, kept so for the callers that rely on it.
[[noreturn]] inline void PngLongJump(png_const_structrp png, int value)
{
    Png().png_longjmp(png, value);
    // A call through a function pointer need not tell the compiler that it never returns, so this
    // line does. Reaching it would be undefined behaviour, which is why the loaded function must
    // really jump away.
    __builtin_unreachable();
}
// Keeps the promise callers depend on: code after png_error is treated as unreachable, so no
// return or dummy value is needed there.
[[noreturn]] inline void PngError(png_const_structrp png, png_const_charp message)
{
    // The error handler normally leaves by longjmp, straight through this frame. The wrapper
    // therefore holds no object with a destructor that would be skipped.
    Png().png_error(png, message);
    __builtin_unreachable();
}
} // namespace image::formats

// The macros take no parameters, so a name works both in a call and where only the function's
// address is wanted. TIFFClose(t) becomes (::image::formats::Tiff().TIFFClose)(t). The member name
// inside is not expanded again, since the preprocessor does not re-expand a macro within its own
// replacement.
#define TIFFClientOpenExt (::image::formats::Tiff().TIFFClientOpenExt)
#define TIFFClose (::image::formats::Tiff().TIFFClose)
#define TIFFComputeStrip (::image::formats::Tiff().TIFFComputeStrip)
#define TIFFComputeTile (::image::formats::Tiff().TIFFComputeTile)
#define TIFFDefaultStripSize (::image::formats::Tiff().TIFFDefaultStripSize)
// The arguments follow the closing parenthesis unchanged, so the variable argument list of this
// call needs no special macro. Their types must still match the tag, as with a direct call.
#define TIFFGetField (::image::formats::Tiff().TIFFGetField)
#define TIFFGetFieldDefaulted (::image::formats::Tiff().TIFFGetFieldDefaulted)
#define TIFFGetStrileByteCountWithErr (::image::formats::Tiff().TIFFGetStrileByteCountWithErr)
#define TIFFGetStrileOffsetWithErr (::image::formats::Tiff().TIFFGetStrileOffsetWithErr)
#define TIFFIsCODECConfigured (::image::formats::Tiff().TIFFIsCODECConfigured)
#define TIFFIsTiled (::image::formats::Tiff().TIFFIsTiled)
#define TIFFNumberOfDirectories (::image::formats::Tiff().TIFFNumberOfDirectories)
#define TIFFNumberOfStrips (::image::formats::Tiff().TIFFNumberOfStrips)
#define TIFFNumberOfTiles (::image::formats::Tiff().TIFFNumberOfTiles)
#define TIFFOpen (::image::formats::Tiff().TIFFOpen)
#define TIFFOpenExt (::image::formats::Tiff().TIFFOpenExt)
// Options made by this call go back through TIFFOpenOptionsFree, so that the same library
// allocates and releases them.
#define TIFFOpenOptionsAlloc (::image::formats::Tiff().TIFFOpenOptionsAlloc)
#define TIFFOpenOptionsFree (::image::formats::Tiff().TIFFOpenOptionsFree)
#define TIFFOpenOptionsSetErrorHandlerExtR (::image::formats::Tiff().TIFFOpenOptionsSetErrorHandlerExtR)
#define TIFFOpenOptionsSetMaxSingleMemAlloc (::image::formats::Tiff().TIFFOpenOptionsSetMaxSingleMemAlloc)
#define TIFFOpenOptionsSetWarningHandlerExtR (::image::formats::Tiff().TIFFOpenOptionsSetWarningHandlerExtR)
#define TIFFReadBufferSetup (::image::formats::Tiff().TIFFReadBufferSetup)
#define TIFFReadDirectory (::image::formats::Tiff().TIFFReadDirectory)
#define TIFFReadEncodedStrip (::image::formats::Tiff().TIFFReadEncodedStrip)
#define TIFFReadEncodedTile (::image::formats::Tiff().TIFFReadEncodedTile)
#define TIFFReadScanline (::image::formats::Tiff().TIFFReadScanline)
#define TIFFReadTile (::image::formats::Tiff().TIFFReadTile)
#define TIFFScanlineSize (::image::formats::Tiff().TIFFScanlineSize)
// This handler and the warning handler below are global to the loaded library, unlike those set
// through the open options, which belong to one handle.
#define TIFFSetErrorHandler (::image::formats::Tiff().TIFFSetErrorHandler)
#define TIFFSetField (::image::formats::Tiff().TIFFSetField)
#define TIFFSetWarningHandler (::image::formats::Tiff().TIFFSetWarningHandler)
#define TIFFStripSize64 (::image::formats::Tiff().TIFFStripSize64)
#define TIFFTileSize (::image::formats::Tiff().TIFFTileSize)
#define TIFFTileSize64 (::image::formats::Tiff().TIFFTileSize64)
#define TIFFWriteDirectory (::image::formats::Tiff().TIFFWriteDirectory)
#define TIFFWriteScanline (::image::formats::Tiff().TIFFWriteScanline)
// Memory from _TIFFmalloc must be released here and not with another allocator; both names go to
// the same table.
#define _TIFFfree (::image::formats::Tiff()._TIFFfree)
#define _TIFFmalloc (::image::formats::Tiff()._TIFFmalloc)

#define png_create_info_struct (::image::formats::Png().png_create_info_struct)
#define png_create_read_struct (::image::formats::Png().png_create_read_struct)
#define png_create_read_struct_2 (::image::formats::Png().png_create_read_struct_2)
#define png_create_write_struct (::image::formats::Png().png_create_write_struct)
#define png_destroy_read_struct (::image::formats::Png().png_destroy_read_struct)
#define png_destroy_write_struct (::image::formats::Png().png_destroy_write_struct)
// Names the wrapper instead of the table member, since the pointer alone would lose the no-return
// promise. There are no outer parentheses, yet calls and taking the address both work.
#define png_error ::image::formats::PngError
#define png_get_bit_depth (::image::formats::Png().png_get_bit_depth)
#define png_get_channels (::image::formats::Png().png_get_channels)
#define png_get_color_type (::image::formats::Png().png_get_color_type)
#define png_get_error_ptr (::image::formats::Png().png_get_error_ptr)
#define png_get_image_height (::image::formats::Png().png_get_image_height)
#define png_get_image_width (::image::formats::Png().png_get_image_width)
#define png_get_interlace_type (::image::formats::Png().png_get_interlace_type)
#define png_get_io_ptr (::image::formats::Png().png_get_io_ptr)
#define png_get_mem_ptr (::image::formats::Png().png_get_mem_ptr)
#define png_get_pHYs (::image::formats::Png().png_get_pHYs)
#define png_get_rowbytes (::image::formats::Png().png_get_rowbytes)
#define png_get_valid (::image::formats::Png().png_get_valid)
#define png_init_io (::image::formats::Png().png_init_io)
// Goes through its wrapper for the same reason as png_error.
#define png_longjmp ::image::formats::PngLongJump
#define png_read_info (::image::formats::Png().png_read_info)
#define png_read_row (::image::formats::Png().png_read_row)
#define png_read_update_info (::image::formats::Png().png_read_update_info)
#define png_set_IHDR (::image::formats::Png().png_set_IHDR)
#define png_set_chunk_cache_max (::image::formats::Png().png_set_chunk_cache_max)
#define png_set_chunk_malloc_max (::image::formats::Png().png_set_chunk_malloc_max)
#define png_set_expand_gray_1_2_4_to_8 (::image::formats::Png().png_set_expand_gray_1_2_4_to_8)
#define png_set_interlace_handling (::image::formats::Png().png_set_interlace_handling)
// libpng's png_jmpbuf macro expands to a call of this name, so setjmp(png_jmpbuf(png)) also
// reaches the loaded library without an entry of its own.
#define png_set_longjmp_fn (::image::formats::Png().png_set_longjmp_fn)
#define png_set_palette_to_rgb (::image::formats::Png().png_set_palette_to_rgb)
#define png_set_read_fn (::image::formats::Png().png_set_read_fn)
#define png_set_strip_alpha (::image::formats::Png().png_set_strip_alpha)
#define png_set_user_limits (::image::formats::Png().png_set_user_limits)
#define png_sig_cmp (::image::formats::Png().png_sig_cmp)
#define png_write_end (::image::formats::Png().png_write_end)
#define png_write_info (::image::formats::Png().png_write_info)
#define png_write_row (::image::formats::Png().png_write_row)

// jpeglib.h defines jpeg_create_decompress as a macro around this function that adds the header's
// version and structure size. Redirecting this name is enough to cover it.
#define jpeg_CreateDecompress (::image::formats::Jpeg().jpeg_CreateDecompress)
#define jpeg_destroy_decompress (::image::formats::Jpeg().jpeg_destroy_decompress)
#define jpeg_read_header (::image::formats::Jpeg().jpeg_read_header)
#define jpeg_read_scanlines (::image::formats::Jpeg().jpeg_read_scanlines)
// Commonly stored in a source manager as its resync callback rather than called, which works
// because the macro yields the function pointer itself.
#define jpeg_resync_to_restart (::image::formats::Jpeg().jpeg_resync_to_restart)
#define jpeg_start_decompress (::image::formats::Jpeg().jpeg_start_decompress)
#define jpeg_std_error (::image::formats::Jpeg().jpeg_std_error)
