/*
 * Turns a pixel surface, a label map or a ready string into a file through one shared path. The
 * image writers check their input, have HaveLibrary load libpng or libtiff, and allocate a single
 * row that is refilled for each line, so no second copy of the image is held. Output goes to the
 * name PartPath gives; Finish then renames it over the target, and a failed write removes it
 * instead. WriteFileWhole takes the same path without a library or a row. The library must be
 * loaded before its first call, and the output closed before Finish runs.
 */
#include "core/image/image_writer.h"

#include <png.h>
#include <tiffio.h>

#include <cerrno>
#include <cstdarg>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/state/buffers.h"
#include "core/image/format_calls.h" // last: the library calls by name

namespace image {
namespace {

// What the part under libpng's longjmp touches lives here, outside its stack frame.
struct PngWriteJob {
    // Opened and closed by WritePngFile; png_init_io only lends it to libpng.
    std::FILE* file = nullptr;
    // Stays empty when the failure did not come from libpng, as when only the fclose fails.
    std::string message;
};

// libpng requires that its error handler does not return. The text is copied into the job first,
// because the jump abandons the libpng frames it may live in.
[[noreturn]] void OnWriteError(png_structp png, png_const_charp message)
{
    static_cast<PngWriteJob*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which prints to standard error; a warning does not stop the
// write.
void OnWriteWarning(png_structp, png_const_charp) {}

// The libpng part; false after a longjmp.
bool WriteRows(png_structp png, png_infop info, const PixelSurface& s, png_bytep row)
{
    // An error in a libpng call below comes back here as a nonzero setjmp. This frame holds no
    // object with a destructor, and no local changed after setjmp is read after the jump; keep
    // both true when adding code.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < s.height; ++y) {
        const std::uint32_t* src = s.Row(y);
        for (int x = 0; x < s.width; ++x) {
            // A pixel holds red in bits 16-23, green in 8-15 and blue in 0-7; the casts cut off
            // the rest, so the top byte is dropped. 0xFF102030 becomes the bytes 0x10, 0x20, 0x30.
            row[3 * x] = static_cast<png_byte>(src[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(src[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(src[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

// The file written first, beside the target.
std::string PartPath(const std::string& path)
{
    // Being in the target's own directory keeps the later rename within one file system.
    return path + ".part";
}

// Puts the written file in the target's place; false (and the part removed) otherwise.
bool Finish(const std::string& part, const std::string& path, std::string& error)
{
    if (std::rename(part.c_str(), path.c_str()) == 0)
        return true;
    // errno is read before the remove below, which may change it.
    error = path + ": " + std::strerror(errno);
    std::remove(part.c_str());
    return false;
}

// libtiff's words would go to standard error; the failure itself is what is reported.
int OnTiffMessage(TIFF*, void*, const char*, const char*, va_list)
{
    // Nonzero tells libtiff the message is dealt with, so its global handler is not called as
    // well.
    return 1;
}

// Sets the message handlers for this one handle, leaving libtiff's global ones alone. Null when
// either the options or the file cannot be made.
TIFF* CreateTiff(const std::string& path)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffMessage, nullptr);
    TIFF* tif = TIFFOpenExt(path.c_str(), "w", options);
    // The open handle keeps nothing of the options, so they are freed whether or not the open
    // succeeded.
    TIFFOpenOptionsFree(options);
    return tif;
}

// The library a writer needs, loaded now if it is not yet; false, with `error` saying why, when
// it cannot be.
bool HaveLibrary(formats::Library library, std::string& error)
{
    bool noMemory = false;
    std::string why;
    if (formats::Load(library, &noMemory, &why))
        return true;
    error = noMemory ? std::string("out of memory") : why;
    return false;
}

} // namespace

bool WritePngFile(const std::string& path, const PixelSurface& surface, std::string& error)
{
    if (!surface.Valid()) {
        error = "no image to write";
        return false;
    }
    if (!HaveLibrary(formats::Library::Png, error))
        return false;
    // The width is widened before the multiplication, so the product is not computed in int.
    // Allocating before the fopen means a lack of memory leaves no part file to remove.
    std::unique_ptr<png_byte[]> row = buffers::Allocate<png_byte>(static_cast<std::size_t>(surface.width) * 3);
    if (!row) {
        error = "out of memory";
        return false;
    }
    PngWriteJob job;
    const std::string part = PartPath(path);
    job.file = std::fopen(part.c_str(), "wb");
    if (!job.file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, OnWriteError, OnWriteWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok) {
        png_init_io(png, job.file);
        ok = WriteRows(png, info, surface, row.get());
    }
    // Reached after success, a longjmp or a failed creation alike, hence the null checks on both
    // structures.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Buffered bytes may reach the disk only at fclose, so a full disk can first show here; its
    // result counts as much as that of WriteRows.
    const bool closed = std::fclose(job.file) == 0;
    if (!ok || !closed) {
        error = path + ": " + (job.message.empty() ? std::string("write error") : job.message);
        std::remove(part.c_str());
        return false;
    }
    return Finish(part, path, error);
}

bool WriteTiffFile(const std::string& path, const PixelSurface& surface, std::string& error)
{
    if (!surface.Valid()) {
        error = "no image to write";
        return false;
    }
    if (!HaveLibrary(formats::Library::Tiff, error))
        return false;
    std::unique_ptr<unsigned char[]> row = buffers::Allocate<unsigned char>(static_cast<std::size_t>(surface.width) * 3);
    if (!row) {
        error = "out of memory";
        return false;
    }
    const std::string part = PartPath(path);
    TIFF* tif = CreateTiff(part);
    bool ok = tif != nullptr;
    if (ok) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(surface.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(surface.height));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        // Set after the size and sample tags, since libtiff works out the default strip from the
        // length of a scanline.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        for (int y = 0; ok && y < surface.height; ++y) {
            const std::uint32_t* src = surface.Row(y);
            for (int x = 0; x < surface.width; ++x) {
                row[3 * x] = static_cast<unsigned char>(src[x] >> 16);
                row[3 * x + 1] = static_cast<unsigned char>(src[x] >> 8);
                row[3 * x + 2] = static_cast<unsigned char>(src[x]);
            }
            ok = TIFFWriteScanline(tif, row.get(), static_cast<std::uint32_t>(y), 0) == 1;
        }
        // TIFFClose returns no result, so the directory is written explicitly to learn of a
        // failure. With `&& ok` last, the call is made even after a failed row, and that earlier
        // failure is kept.
        ok = TIFFWriteDirectory(tif) == 1 && ok;
        TIFFClose(tif);
    }
    if (!ok) {
        error = path + ": " + (tif ? "write error" : std::strerror(errno));
        std::remove(part.c_str());
        return false;
    }
    return Finish(part, path, error);
}

bool WriteLabelTiffFile(const std::string& path, const int* labels, int width, int height, int count,
                        double pixelWidthUm, double pixelHeightUm, std::string& error)
{
    // `count` is not checked here: with 0 every pixel is written as background.
    if (!labels || width <= 0 || height <= 0) {
        error = "no image to write";
        return false;
    }
    if (!HaveLibrary(formats::Library::Tiff, error))
        return false;
    // The largest stored value is `count` itself, because labels are shifted up by one. With 65535
    // regions, label 65534 becomes 65535 and still fits 16 bits; one region more needs 32.
    const bool wide = count > 65535;
    const int bytes = wide ? 4 : 2;
    std::unique_ptr<unsigned char[]> row =
        buffers::Allocate<unsigned char>(static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes));
    if (!row) {
        error = "out of memory";
        return false;
    }
    const std::string part = PartPath(path);
    TIFF* tif = CreateTiff(part);
    bool ok = tif != nullptr;
    if (ok) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bytes * 8);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        // Centimetres hold 1e4 micrometres: a pixel 0.5 wide gives 20000 pixels per centimetre.
        // Unless both sizes are positive, no resolution is written.
        if (pixelWidthUm > 0 && pixelHeightUm > 0) {
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(1e4 / pixelWidthUm));
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(1e4 / pixelHeightUm));
        }
        for (int y = 0; ok && y < height; ++y) {
            // The product is taken in size_t, as the pixel offset of a large map can exceed an
            // int.
            const int* src = labels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int x = 0; x < width; ++x) {
                // Labels outside 0 .. count-1 become background. With a count of 3, the labels -1,
                // 0, 2, 3 are stored as 0, 1, 3, 0.
                const std::uint32_t v = src[x] >= 0 && src[x] < count ? static_cast<std::uint32_t>(src[x]) + 1 : 0;
                if (wide) {
                    const std::uint32_t w32 = v;
                    // memcpy puts the sample into the byte buffer in the machine's own byte order,
                    // which is what libtiff expects from its caller.
                    std::memcpy(row.get() + 4 * static_cast<std::size_t>(x), &w32, 4);
                } else {
                    const auto w16 = static_cast<std::uint16_t>(v);
                    std::memcpy(row.get() + 2 * static_cast<std::size_t>(x), &w16, 2);
                }
            }
            ok = TIFFWriteScanline(tif, row.get(), static_cast<std::uint32_t>(y), 0) == 1;
        }
        ok = TIFFWriteDirectory(tif) == 1 && ok;
        TIFFClose(tif);
    }
    if (!ok) {
        error = path + ": " + (tif ? "write error" : std::strerror(errno));
        std::remove(part.c_str());
        return false;
    }
    return Finish(part, path, error);
}

// An empty `bytes` is no failure: zero bytes written equals the size asked for, and an empty file
// takes the target's place.
bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string& error)
{
    const std::string part = PartPath(path);
    FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Kept because the fclose below may overwrite the errno of a short write.
    const int savedErrno = errno;
    // fclose stands first so that the file is closed even when the write fell short.
    if (std::fclose(f) != 0 || !written) {
        error = path + ": " + std::strerror(written ? errno : savedErrno);
        std::remove(part.c_str());
        return false;
    }
    return Finish(part, path, error);
}

} // namespace image
