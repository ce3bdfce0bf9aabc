#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/image/decode_support.h"
#include "core/image/pixel_size.h"
#include "core/image/decoders.h"
#include "core/image/image_planes.h"
#include "core/image/format_calls.h" // last: the library calls by name

namespace image {
namespace {

using detail::DetailText;
using detail::FdReader;

// Everything the part that libpng may leave by longjmp touches lives here, outside that part's
// stack frame, so nothing with a destructor is skipped and no local is left indeterminate.
struct PngJob {
    explicit PngJob(int fd) : reader(fd) {}
    FdReader reader;
    DetailText detail;
    FailReason failure = FailReason::Corrupt; // what a longjmp out of libpng means
    std::unique_ptr<png_byte[]> row;
    RowFaulter faulter;
    DecodedImage* out = nullptr;
    Range16 range16;
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message)
{
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    job->detail.Add("libpng", message);
    // The image data proper ends while more chunks follow: a file cut and mended, not noise.
    if (job->failure == FailReason::Corrupt && std::strstr(message, "Not enough image data"))
        job->failure = FailReason::CutShort;
    png_longjmp(png, 1);
}

// libpng's allocations: one that fails makes the error that follows a lack of memory, not
// broken data.
png_voidp OnPngMalloc(png_structp png, png_alloc_size_t size)
{
    void* p = std::malloc(size);
    if (!p)
        static_cast<PngJob*>(png_get_mem_ptr(png))->failure = FailReason::NoMemory;
    return p;
}
void OnPngFree(png_structp, png_voidp p) { std::free(p); }

void OnPngWarning(png_structp png, png_const_charp message)
{
    static_cast<PngJob*>(png_get_error_ptr(png))->detail.Add("libpng", message);
}

void OnPngRead(png_structp png, png_bytep data, size_t length)
{
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (job->reader.Read(data, length) == length)
        return;
    job->failure = job->reader.ReadError() ? FailReason::Unreadable : FailReason::CutShort;
    png_error(png, "the file ends before its data");
}

std::uint32_t ReadBigEndian32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The part that runs under libpng's longjmp; its result is the reason for a refusal, None when
// the planes are filled.
FailReason RunPng(png_structp png, png_infop info, PngJob& job)
{
    if (setjmp(png_jmpbuf(png)))
        return job.failure;

    png_set_read_fn(png, &job, OnPngRead);
    // The size is checked against the machine below; libpng's own million-pixel limit would
    // refuse large legitimate images. Ancillary chunks cannot make it hold much memory.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_cache_max(png, 256);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const int interlace = png_get_interlace_type(png, info);
    // Deflate packs at most 1032 bytes into one: a file too small for its claimed rows is cut,
    // and is refused before the planes are made.
    const std::uint64_t filtered = (static_cast<std::uint64_t>(png_get_rowbytes(png, info)) + 1) * height;
    if (filtered / 1032 > job.reader.Size() + 1024) {
        job.detail.Add("libpng", "the file is too small for the image it claims");
        return FailReason::CutShort;
    }

    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // Alpha, whether a channel or a tRNS chunk, is dropped: the colours as stored.
    if ((colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0)
        png_set_strip_alpha(png);
    const int passes = interlace == PNG_INTERLACE_NONE ? 1 : png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int channels = png_get_channels(png, info);
    const int depth = png_get_bit_depth(png, info);
    if ((channels != 1 && channels != 3) || (depth != 8 && depth != 16) ||
        png_get_rowbytes(png, info) != static_cast<size_t>(width) * channels * (depth / 8))
        return FailReason::Unsupported;

    const FailReason sizeCheck = detail::CheckClaimedSize(width, height, png_get_rowbytes(png, info));
    if (sizeCheck != FailReason::None)
        return sizeCheck;
    job.row.reset(new (std::nothrow) png_byte[png_get_rowbytes(png, info)]);
    DecodedImage& d = *job.out;
    if (!job.row || !AllocateDecodedUnfilled(d, static_cast<int>(width), static_cast<int>(height)) ||
        (depth == 16 && !AllocateWide(d)))
        return FailReason::NoMemory;
    // The buffers are faulted in as the rows arrive: a file whose data fails early costs little.
    job.faulter.Start(d);
    png_bytep row = job.row.get();
    png_uint_32 xRes = 0;
    png_uint_32 yRes = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (png_get_pHYs(png, info, &xRes, &yRes, &unit) && unit == PNG_RESOLUTION_METER && xRes <= INT_MAX &&
        yRes <= INT_MAX) {
        d.xPixelsPerMeter = static_cast<int>(xRes);
        d.yPixelsPerMeter = static_cast<int>(yRes);
    }
    if (unit == PNG_RESOLUTION_METER) {
        const PixelSize size = PixelSizeFromPerMetre(xRes, yRes);
        d.pixelWidthUm = size.width;
        d.pixelHeightUm = size.height;
    }

    if (passes == 1 && depth == 8) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row, nullptr);
            job.faulter.Reach(static_cast<int>(y) + 1);
            if (channels == 3)
                StoreRowRgb(d, static_cast<int>(y), row);
            else
                StoreRowGrey(d, static_cast<int>(y), row);
        }
        return FailReason::None;
    }

    // Samples go into the planes as they are (16-bit ones mapped afterwards); each pass of an
    // interlaced image writes only its own pixels, so no full-image buffer is needed.
    int low = INT_MAX;
    int high = INT_MIN;
    for (int pass = 0; pass < passes; ++pass) {
        const png_uint_32 firstColumn = passes == 1 ? 0 : PNG_PASS_START_COL(pass);
        const png_uint_32 columnStep = passes == 1 ? 1 : (1u << PNG_PASS_COL_SHIFT(pass));
        for (png_uint_32 y = 0; y < height; ++y) {
            if (passes > 1 && !PNG_ROW_IN_INTERLACE_PASS(y, pass)) {
                png_read_row(png, nullptr, nullptr);
                continue;
            }
            png_read_row(png, row, nullptr);
            job.faulter.Reach(static_cast<int>(y) + 1);
            const std::size_t base = static_cast<std::size_t>(y) * width;
            for (png_uint_32 x = firstColumn; x < width; x += columnStep) {
                int v[3];
                for (int c = 0; c < channels; ++c) {
                    const std::size_t s = static_cast<std::size_t>(x) * channels + c;
                    v[c] = depth == 16 ? (row[2 * s] << 8) | row[2 * s + 1] : row[s];
                    low = std::min(low, v[c]);
                    high = std::max(high, v[c]);
                }
                if (channels == 1)
                    v[1] = v[2] = v[0];
                if (depth == 16) {
                    StoreWide(d, base + x, v[0], v[1], v[2]);
                } else {
                    d.red[base + x] = static_cast<std::uint8_t>(v[0]);
                    d.green[base + x] = static_cast<std::uint8_t>(v[1]);
                    d.blue[base + x] = static_cast<std::uint8_t>(v[2]);
                }
            }
        }
    }
    job.faulter.Finish();
    if (depth == 16) {
        if (!detail::Finish16(d, job.range16, low, high))
            return FailReason::NoMemory;
    } else {
        detail::FinishBitmap(d);
    }
    return FailReason::None;
}

} // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> ClaimedPngSize(int fd)
{
    // Read straight from the file: a reader's buffer that cannot be allocated would make a
    // good file look broken.
    unsigned char head[24];
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) || png_sig_cmp(head, 0, 8) != 0 ||
        std::memcmp(head + 12, "IHDR", 4) != 0)
        return std::nullopt;
    return std::pair<std::int64_t, std::int64_t>(ReadBigEndian32(head + 16), ReadBigEndian32(head + 20));
}

LoadResult DecodePng(int fd, DecodedImage& out, const DecodeOptions& options)
{
    out = DecodedImage{};
    {
        // The header's size is judged before libpng sees it, which would call a zero side
        // broken data rather than an impossible size.
        FdReader head(fd);
        unsigned char signature[8];
        const std::size_t got = head.Ok() ? head.Read(signature, sizeof signature) : 0;
        if (got == sizeof signature && png_sig_cmp(signature, 0, 8) != 0)
            return detail::Refused(FailReason::UnknownFormat);
        const auto claimed = ClaimedPngSize(fd);
        if (!claimed)
            return detail::Refused(head.Size() < 24 ? FailReason::CutShort : FailReason::Corrupt);
        if (claimed->first == 0 || claimed->second == 0 || claimed->first > PNG_UINT_31_MAX ||
            claimed->second > PNG_UINT_31_MAX)
            return detail::Refused(FailReason::BadDimensions);
        if (options.page != 1) // one image a file, as a bitmap
            return detail::Refused(FailReason::NoPage);
        if (!FitsMachine(claimed->first, claimed->second))
            return detail::Refused(FailReason::TooLarge);
    }

    PngJob job(fd);
    if (!job.reader.Ok())
        return detail::Refused(FailReason::NoMemory);
    job.out = &out;
    job.range16 = options.range16;
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning, &job,
                                               OnPngMalloc, OnPngFree);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
        return detail::Refused(FailReason::NoMemory);
    }
    const FailReason reason = RunPng(png, info, job);
    png_destroy_read_struct(&png, &info, nullptr);
    if (reason != FailReason::None) {
        out = DecodedImage{};
        return detail::Refused(reason, job.detail.Take());
    }
    return detail::Loaded(job.detail.Take());
}

} // namespace image
