#include <cstdio> // jpeglib.h wants FILE and size_t declared first

#include <jpeglib.h>
// After jpeglib.h: its configuration decides which of the message codes there are.
#include <jerror.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <new>

#include "core/image/decode_support.h"
#include "core/image/decoders.h"
#include "core/image/image_planes.h"
#include "core/state/memory.h"
#include "res/strings.h"
#include "core/image/format_calls.h" // last: the library calls by name

namespace image {
namespace {

using detail::DetailText;
using detail::FdReader;

// A progressive file may have any number of scans, each a pass over the whole coefficient
// buffer; real encoders write about ten.
constexpr int kMaxProgressiveScans = 500;
// Each warning costs a formatted message; a stream broken everywhere is not decoded further.
constexpr long kMaxWarnings = 1000;

// Everything the part that libjpeg may leave by longjmp touches lives here, outside that part's
// stack frame.
struct JpegJob {
    explicit JpegJob(int fd) : reader(fd) {}
    FdReader reader;
    DetailText detail;
    FailReason failure = FailReason::Corrupt; // what a longjmp out of libjpeg means
    std::jmp_buf jump;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::unique_ptr<JSAMPLE[]> row;
    RowFaulter faulter;
    DecodedImage* out = nullptr;
    bool headerOnly = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int precision = 8;
    int components = 3;
};

JpegJob& JobOf(j_common_ptr cinfo)
{
    return *static_cast<JpegJob*>(cinfo->client_data);
}

void AddMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    JobOf(cinfo).detail.Add("libjpeg", text);
}

[[noreturn]] void OnJpegError(j_common_ptr cinfo)
{
    JpegJob& job = JobOf(cinfo);
    AddMessage(cinfo);
    if (job.failure == FailReason::Corrupt) {
        switch (cinfo->err->msg_code) {
        case JERR_BAD_PRECISION:
        case JERR_ARITH_NOTIMPL:
        case JERR_CONVERSION_NOTIMPL:
        case JERR_NOT_COMPILED:
            job.failure = FailReason::Unsupported;
            break;
        case JERR_IMAGE_TOO_BIG:
        case JERR_EMPTY_IMAGE:
            job.failure = FailReason::BadDimensions;
            break;
        case JERR_NO_BACKING_STORE: // the coefficient buffer exceeds max_memory_to_use
            job.failure = FailReason::TooLarge;
            break;
        case JERR_OUT_OF_MEMORY:
            job.failure = FailReason::NoMemory;
            break;
        default:
            break;
        }
    }
    std::longjmp(job.jump, 1);
}

// The warnings that mean blocks of the picture are lost: libjpeg would go on with them grey.
bool LosesPixels(int code)
{
    switch (code) {
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_HIT_MARKER:  // the scan's data ends at a marker before its last blocks
    case JWRN_MUST_RESYNC: // a restart marker missing: the blocks up to the next are skipped
        return true;
    default:
        return false;
    }
}

// Warnings (level -1) go to the detail text; trace messages are dropped; nothing is printed.
// A warning of lost pixels refuses the file at once, as broken.
void OnJpegMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    if (LosesPixels(cinfo->err->msg_code)) {
        AddMessage(cinfo);
        JobOf(cinfo).failure = FailReason::Corrupt;
        std::longjmp(JobOf(cinfo).jump, 1);
    }
    if (++cinfo->err->num_warnings > kMaxWarnings) {
        JobOf(cinfo).failure = FailReason::Corrupt;
        std::longjmp(JobOf(cinfo).jump, 1);
    }
    if (cinfo->err->num_warnings <= 8)
        AddMessage(cinfo);
}

void OnJpegOutput(j_common_ptr) {}

void OnJpegProgress(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->progressive_mode && d->input_scan_number > kMaxProgressiveScans) {
        JpegJob& job = JobOf(cinfo);
        job.detail.Add("libjpeg", "too many progressive scans");
        job.failure = FailReason::Corrupt;
        std::longjmp(job.jump, 1);
    }
}

void OnSourceInit(j_decompress_ptr) {}
void OnSourceTerm(j_decompress_ptr) {}

// The end of the file is an error here, not a fake end marker: a cut file is refused.
boolean OnSourceFill(j_decompress_ptr cinfo)
{
    JpegJob& job = JobOf(reinterpret_cast<j_common_ptr>(cinfo));
    const unsigned char* data = nullptr;
    const std::size_t n = job.reader.Peek(data, std::size_t(1) << 16);
    if (n == 0) {
        job.failure = job.reader.ReadError() ? FailReason::Unreadable : FailReason::CutShort;
        ERREXIT(cinfo, JERR_INPUT_EOF);
    }
    job.reader.Skip(n);
    cinfo->src->next_input_byte = data;
    cinfo->src->bytes_in_buffer = n;
    return TRUE;
}

void OnSourceSkip(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    const auto n = static_cast<std::size_t>(count);
    if (n <= src->bytes_in_buffer) {
        src->next_input_byte += n;
        src->bytes_in_buffer -= n;
        return;
    }
    JobOf(reinterpret_cast<j_common_ptr>(cinfo)).reader.Skip(n - src->bytes_in_buffer);
    src->next_input_byte = nullptr;
    src->bytes_in_buffer = 0;
}

// The part that runs under libjpeg's longjmp; its result is the reason for a refusal, None when
// done.
FailReason RunJpeg(JpegJob& job)
{
    jpeg_decompress_struct& cinfo = job.cinfo;
    if (setjmp(job.jump))
        return job.failure;

    cinfo.err = jpeg_std_error(&job.errors);
    job.errors.error_exit = OnJpegError;
    job.errors.emit_message = OnJpegMessage;
    job.errors.output_message = OnJpegOutput;
    cinfo.client_data = &job;
    jpeg_create_decompress(&cinfo);

    job.source.init_source = OnSourceInit;
    job.source.fill_input_buffer = OnSourceFill;
    job.source.skip_input_data = OnSourceSkip;
    job.source.resync_to_restart = jpeg_resync_to_restart;
    job.source.term_source = OnSourceTerm;
    cinfo.src = &job.source;
    job.progress.progress_monitor = OnJpegProgress;
    cinfo.progress = &job.progress;

    // No marker is saved (APPn and COM are skipped unread), so their size costs nothing.
    jpeg_read_header(&cinfo, TRUE);
    job.width = cinfo.image_width;
    job.height = cinfo.image_height;
    job.precision = cinfo.data_precision;
    job.components = cinfo.num_components;
    if (job.headerOnly)
        return FailReason::None;

    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo.out_color_space = JCS_RGB;
        break;
    default: // CMYK, YCCK and unknown component sets
        return FailReason::Unsupported;
    }
    const FailReason sizeCheck = detail::CheckClaimedSize(job.width, job.height);
    if (sizeCheck != FailReason::None)
        return sizeCheck;
    // Huffman coding spends at least one bit on every block's DC value: a file smaller than
    // that is cut, and is refused before the planes are made.
    if (!cinfo.arith_code) {
        std::uint64_t blocks = 0;
        for (int c = 0; c < cinfo.num_components; ++c)
            blocks += static_cast<std::uint64_t>(cinfo.comp_info[c].width_in_blocks) *
                      cinfo.comp_info[c].height_in_blocks;
        if (blocks / 8 > job.reader.Size()) {
            job.detail.Add("libjpeg", "the file is too small for the image it claims");
            return FailReason::CutShort;
        }
    }
    // The library's own defaults, written out: what other programs show for the file.
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    // A progressive file keeps all its coefficients; they must fit beside the planes.
    const std::uint64_t planes =
        static_cast<std::uint64_t>(job.width) * static_cast<std::uint64_t>(job.height) * kBytesPerLoadedPixel;
    const std::uint64_t available = memory::AvailableMemoryBytes();
    cinfo.mem->max_memory_to_use =
        static_cast<long>(std::min<std::uint64_t>(available > planes ? available - planes : 0, LONG_MAX / 2));
    cinfo.mem->max_memory_to_use = std::max<long>(cinfo.mem->max_memory_to_use, 16L << 20);

    jpeg_start_decompress(&cinfo);
    DecodedImage& d = *job.out;
    const int components = cinfo.output_components;
    if ((components != 1 && components != 3) || cinfo.output_width != cinfo.image_width ||
        cinfo.output_height != cinfo.image_height)
        return FailReason::Unsupported;
    job.row.reset(new (std::nothrow) JSAMPLE[static_cast<std::size_t>(cinfo.output_width) * components]);
    if (!job.row ||
        !AllocateDecodedUnfilled(d, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height)))
        return FailReason::NoMemory;
    job.faulter.Start(d);
    // JFIF density: 1 dots per inch, 2 dots per centimetre; 0 states only an aspect ratio.
    if (cinfo.saw_JFIF_marker && (cinfo.density_unit == 1 || cinfo.density_unit == 2)) {
        const double perMetre = cinfo.density_unit == 1 ? 100.0 / 2.54 : 100.0;
        d.xPixelsPerMeter = static_cast<int>(cinfo.X_density * perMetre + 0.5);
        d.yPixelsPerMeter = static_cast<int>(cinfo.Y_density * perMetre + 0.5);
    }
    JSAMPROW rows[1] = {job.row.get()};
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1)
            return FailReason::CutShort; // only a suspending source returns no line
        job.faulter.Reach(y + 1);
        if (components == 3)
            StoreRowRgb(d, y, rows[0]);
        else
            StoreRowGrey(d, y, rows[0]);
    }
    // The end marker is not required: every line has been read.
    return FailReason::None;
}

FailReason RunJpegJob(JpegJob& job)
{
    if (!job.reader.Ok())
        return FailReason::NoMemory;
    const FailReason reason = RunJpeg(job);
    jpeg_destroy_decompress(&job.cinfo);
    return reason;
}

} // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> ClaimedJpegSize(int fd)
{
    JpegJob job(fd);
    job.headerOnly = true;
    if (RunJpegJob(job) != FailReason::None)
        return std::nullopt;
    return std::pair<std::int64_t, std::int64_t>(job.width, job.height);
}

std::optional<PageInfo> JpegPage(int fd)
{
    JpegJob job(fd);
    job.headerOnly = true;
    if (RunJpegJob(job) != FailReason::None)
        return std::nullopt;
    PageInfo p;
    p.width = static_cast<int>(std::clamp<std::int64_t>(job.width, INT_MIN, INT_MAX));
    p.height = static_cast<int>(std::clamp<std::int64_t>(job.height, INT_MIN, INT_MAX));
    p.bitsPerSample = job.precision;
    p.channels = job.components;
    p.kind = job.components == 1 ? res::kPageKindGrey : (job.components == 4 ? res::kPageKindCmyk : res::kPageKindRgb);
    return p;
}

LoadResult DecodeJpeg(int fd, DecodedImage& out, const DecodeOptions& options)
{
    // Eight-bit samples only: no 16-bit rule applies. One image a file: a file whose headers
    // read has no page but the first; a broken one keeps the reason its decode gives.
    out = DecodedImage{};
    if (options.page != 1 && ClaimedJpegSize(fd))
        return detail::Refused(FailReason::NoPage);
    JpegJob job(fd);
    job.out = &out;
    const FailReason reason = RunJpegJob(job);
    if (reason != FailReason::None) {
        out = DecodedImage{};
        return detail::Refused(reason, job.detail.Take());
    }
    return detail::Loaded(job.detail.Take());
}

} // namespace image
