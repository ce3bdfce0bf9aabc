#include "core/image/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "core/image/decode_support.h"
#include "core/image/decoders.h"
#include "core/image/format_libraries.h"
#include "core/image/image_planes.h"
#include "res/strings.h"

namespace image {
namespace {

// An open file, closed when it goes.
class File {
public:
    explicit File(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        m_error = m_fd < 0 ? errno : 0;
    }
    ~File()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int Fd() const { return m_fd; }
    int Error() const { return m_error; }

private:
    int m_fd;
    int m_error = 0;
};

// Up to `length` bytes from offset `at`; the number read, -1 on a read error.
long ReadSome(int fd, unsigned char* to, std::size_t length, off_t at)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, to + done, length - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

// The library that reads the format, loaded now if it is not yet; nullopt when it is there (or
// the format needs none), else the refusal: the memory message when the address space ran
// short, the loader's words beside an unreadable file otherwise.
std::optional<LoadResult> LibraryMissing(Format format)
{
    formats::Library library;
    switch (format) {
    case Format::Tiff:
        library = formats::Library::Tiff;
        break;
    case Format::Png:
        library = formats::Library::Png;
        break;
    case Format::Jpeg:
        library = formats::Library::Jpeg;
        break;
    default:
        return std::nullopt;
    }
    bool noMemory = false;
    std::string error;
    if (formats::Load(library, &noMemory, &error))
        return std::nullopt;
    return noMemory ? detail::Refused(FailReason::NoMemory) : detail::Refused(FailReason::Unreadable, error);
}

// The format of an open regular file; Unknown also when it cannot be read.
Format FormatOf(int fd)
{
    unsigned char head[16];
    const long n = ReadSome(fd, head, sizeof head, 0);
    return n < 0 ? Format::Unknown : SniffFormat(head, static_cast<std::size_t>(n));
}

bool IsRegularFile(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

std::uint64_t FileBytes(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::optional<std::pair<std::int64_t, std::int64_t>> ClaimedSizeOf(int fd, Format format, int page)
{
    if (format == Format::Tiff)
        return ClaimedTiffSize(fd, page);
    if (page != 1)
        return std::nullopt;
    switch (format) {
    case Format::Bmp:
        return ClaimedBmpSize(fd);
    case Format::Png:
        return ClaimedPngSize(fd);
    case Format::Jpeg:
        return ClaimedJpegSize(fd);
    default:
        return std::nullopt;
    }
}

// How a page stores its colours, from the headers: PNG by its IHDR chunk, JPEG by its frame
// header. False when the headers do not say.
bool DescribePng(int fd, PageInfo& p)
{
    unsigned char h[26];
    if (ReadSome(fd, h, sizeof h, 0) != static_cast<long>(sizeof h) || std::memcmp(h + 12, "IHDR", 4) != 0)
        return false;
    p.bitsPerSample = h[24];
    switch (h[25]) {
    case 0:
        p.channels = 1;
        p.kind = res::kPageKindGrey;
        return true;
    case 2:
        p.channels = 3;
        p.kind = res::kPageKindRgb;
        return true;
    case 3:
        p.channels = 1;
        p.kind = res::kPageKindPalette;
        return true;
    case 4:
        p.channels = 2;
        p.kind = res::kPageKindGreyAlpha;
        return true;
    case 6:
        p.channels = 4;
        p.kind = res::kPageKindRgba;
        return true;
    default:
        return false;
    }
}

} // namespace

Format SniffFormat(const unsigned char* b, std::size_t n)
{
    if (n >= 2 && b[0] == 'B' && b[1] == 'M')
        return Format::Bmp;
    if (n >= 4 && ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
                   (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43))))
        return Format::Tiff;
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n >= 8 && std::memcmp(b, kPng, 8) == 0)
        return Format::Png;
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return Format::Jpeg;
    return Format::Unknown;
}

LoadResult ReadImageFile(const std::string& path, DecodedImage& out, const DecodeOptions& options)
{
    const File file(path);
    if (file.Fd() < 0)
        return detail::Refused(file.Error() == ENOENT || file.Error() == ENOTDIR ? FailReason::NotFound
                                                                          : FailReason::Unreadable);
    if (!IsRegularFile(file.Fd()))
        return detail::Refused(FailReason::Unreadable); // a folder, a device, a pipe
    unsigned char head[16];
    const long n = ReadSome(file.Fd(), head, sizeof head, 0);
    if (n < 0)
        return detail::Refused(FailReason::Unreadable);
    const Format format = SniffFormat(head, static_cast<std::size_t>(n));
    if (format == Format::Unknown)
        return detail::Refused(FailReason::UnknownFormat);
    if (options.page < 1)
        return detail::Refused(FailReason::NoPage);
    if (auto missing = LibraryMissing(format))
        return *missing;
    // An image too large for the machine is refused as such before any decoder allocates.
    // So is a file far too small for what it claims, before any decoder allocates or spends
    // time on it.
    if (const auto claimed = ClaimedSizeOf(file.Fd(), format, options.page)) {
        if (!FitsMachine(claimed->first, claimed->second))
            return detail::Refused(FailReason::TooLarge);
        if (ClaimsTooMuchForItsSize(claimed->first, claimed->second, FileBytes(file.Fd())))
            return detail::Refused(FailReason::Bomb);
    }

    DecodedImage decoded;
    LoadResult result;
    const BufferPlanScope plan({options.offscreenImage, options.manualLabels, options.autoLabels});
    // A decoder's work shared among the cores passes on an allocation that failed on any of
    // them: the file is refused for memory, as one that failed on the caller's thread is.
    try {
        switch (format) {
        case Format::Bmp:
            result = DecodeBmp(file.Fd(), decoded, options);
            break;
        case Format::Tiff:
            result = DecodeTiff(file.Fd(), decoded, options);
            break;
        case Format::Png:
            result = DecodePng(file.Fd(), decoded, options);
            break;
        case Format::Jpeg:
            result = DecodeJpeg(file.Fd(), decoded, options);
            break;
        case Format::Unknown:
            break;
        }
    } catch (const std::bad_alloc&) {
        return detail::Refused(FailReason::NoMemory);
    }
    if (result.outcome == LoadOutcome::Loaded)
        out = std::move(decoded);
    return result;
}

std::vector<PageInfo> ListPages(const std::string& path)
{
    const File file(path);
    if (file.Fd() < 0 || !IsRegularFile(file.Fd()))
        return {};
    const Format format = FormatOf(file.Fd());
    if (LibraryMissing(format))
        return {};
    if (format == Format::Tiff)
        return ListTiffPages(file.Fd());
    if (format == Format::Unknown)
        return {};
    if (format == Format::Bmp) {
        if (const auto page = BmpPage(file.Fd()))
            return {*page};
        return {};
    }
    if (format == Format::Jpeg) {
        if (const auto page = JpegPage(file.Fd()))
            return {*page};
        return {};
    }
    const auto size = ClaimedSizeOf(file.Fd(), format, 1);
    if (!size)
        return {};
    PageInfo page;
    page.width = static_cast<int>(std::clamp<std::int64_t>(size->first, INT_MIN, INT_MAX));
    page.height = static_cast<int>(std::clamp<std::int64_t>(size->second, INT_MIN, INT_MAX));
    const bool described = DescribePng(file.Fd(), page);
    if (!described)
        return {};
    return {page};
}

std::optional<std::pair<std::int64_t, std::int64_t>> ClaimedSize(const std::string& path, int page)
{
    const File file(path);
    if (file.Fd() < 0 || !IsRegularFile(file.Fd()))
        return std::nullopt;
    const Format format = FormatOf(file.Fd());
    if (LibraryMissing(format))
        return std::nullopt;
    return ClaimedSizeOf(file.Fd(), format, page);
}

const char* ReasonText(FailReason reason)
{
    switch (reason) {
    case FailReason::None:
        return "";
    case FailReason::NotFound:
        return res::kReasonNotFound;
    case FailReason::Unreadable:
        return res::kReasonUnreadable;
    case FailReason::UnknownFormat:
        return res::kReasonUnknownFormat;
    case FailReason::Unsupported:
        return res::kReasonUnsupported;
    case FailReason::CutShort:
        return res::kReasonCutShort;
    case FailReason::Corrupt:
        return res::kReasonCorrupt;
    case FailReason::BadDimensions:
        return res::kReasonBadDimensions;
    case FailReason::TooLarge:
        return res::kReasonTooLarge;
    case FailReason::NoPage:
        return res::kReasonNoPage;
    case FailReason::NoMemory:
        return res::kMsgMemoryAllocFailed;
    case FailReason::Bomb:
        return res::kReasonBomb;
    case FailReason::PagePastLimit:
        return res::kReasonPagePastLimit;
    }
    return "";
}

} // namespace image
