/*
 * Writes a pixel surface to disk as a PNG through libpng, one row at a time. WritePngFile checks
 * the surface, makes the row buffer and opens the file, then WriteRows packs and writes the rows.
 * A libpng error while writing leaves its text in the job and jumps back into WriteRows, which
 * returns false so that the caller can still clean up.
 */
#include "core/image/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/state/buffers.h"

namespace image {
namespace {

// What the part under libpng's longjmp touches lives here, outside its stack frame.
struct PngWriteJob {
    std::FILE* file = nullptr;
    std::string message;
};

[[noreturn]] void OnWriteError(png_structp png, png_const_charp message)
{
    static_cast<PngWriteJob*>(png_get_error_ptr(png))->message = message;
    // libpng forbids its error handler to return, so this jumps to the setjmp in WriteRows.
    png_longjmp(png, 1);
}

// An empty handler keeps libpng's default one from printing to stderr.
void OnWriteWarning(png_structp, png_const_charp) {}

// The libpng part; false after a longjmp.
bool WriteRows(png_structp png, png_infop info, const PixelSurface& s, png_bytep row)
{
    // The jump skips destructors, so this frame owns nothing: the row buffer belongs to the
    // caller.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < s.height; ++y) {
        const std::uint32_t* src = s.Row(y);
        for (int x = 0; x < s.width; ++x) {
            // 0x00112233 gives the bytes 0x11, 0x22, 0x33; the top byte is dropped.
            row[3 * x] = static_cast<png_byte>(src[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(src[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(src[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

} // namespace

bool WritePngFile(const std::string& path, const PixelSurface& surface, std::string& error)
{
    if (!surface.Valid()) {
        error = "no image to write";
        return false;
    }
    // Made before fopen, which truncates: running out of memory here leaves an existing file as it
    // was.
    std::unique_ptr<png_byte[]> row = buffers::Allocate<png_byte>(static_cast<std::size_t>(surface.width) * 3);
    if (!row) {
        error = "out of memory";
        return false;
    }
    PngWriteJob job;
    job.file = std::fopen(path.c_str(), "wb");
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
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Closing flushes buffered bytes, so a full disk may show only here.
    const bool closed = std::fclose(job.file) == 0;
    if (!ok || !closed) {
        error = path + ": " + (job.message.empty() ? std::string("write error") : job.message);
        std::remove(path.c_str());
        return false;
    }
    return true;
}

} // namespace image
