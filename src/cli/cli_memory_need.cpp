#include "cli/cli_memory_need.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "core/image/decoders.h"
#include "core/image/image_file.h"

namespace cli {
namespace {

// Tenths of a byte a pixel: info, auto, auto --overlay, manual (a click whose region is the
// largest the image has). Measured at 2048 x 2048: BMP 5.0, 9.1, 12.9, 15.6; PNG, TIFF and
// baseline JPEG 3.0-3.2, 7.2-7.6, 11.4-11.6, 14.9-15.2; progressive JPEG 6.0, 10.0, 14.0, 15.8;
// 16-bit PNG and TIFF 9.1-9.3, 9.0-9.3, 13.1, 14.8-17.0.
constexpr int kTenths[4][4] = {
    {55, 100, 145, 172}, // Bitmap
    {66, 110, 155, 175}, // Jpeg
    {36, 84, 128, 168},  // Samples8
    {103, 103, 145, 187} // Samples16
};

int CommandColumn(const Options& o)
{
    if (o.command == Command::Info)
        return 0;
    if (o.command == Command::Manual)
        return 3;
    return o.overlayDir.empty() ? 1 : 2;
}

} // namespace

int NeedTenthsPerPixel(NeedKind kind, const Options& options)
{
    // A manual run drawing its overlay holds the painted image too (4 bytes a pixel).
    const int drawn = options.command == Command::Manual && !options.overlayDir.empty() ? 45 : 0;
    return kTenths[static_cast<int>(kind)][CommandColumn(options)] + drawn;
}

std::optional<NeedKind> NeedKindOf(const std::string& path, int page)
{
    unsigned char head[16] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    if (got <= 0)
        return std::nullopt;
    switch (image::SniffFormat(head, static_cast<std::size_t>(got))) {
    case image::Format::Bmp:
        return NeedKind::Bitmap;
    case image::Format::Jpeg:
        return NeedKind::Jpeg;
    case image::Format::Png:
    case image::Format::Tiff: {
        const std::vector<image::PageInfo> pages = image::ListPages(path);
        if (page < 1 || page > static_cast<int>(pages.size()))
            return std::nullopt;
        return pages[static_cast<std::size_t>(page - 1)].bitsPerSample > 8 ? NeedKind::Samples16 : NeedKind::Samples8;
    }
    default:
        return std::nullopt;
    }
}

std::uint64_t EstimateImageBytes(const Options& o, const std::string& path)
{
    const auto size = image::ClaimedSize(path, o.decode.page);
    if (!size || size->first <= 0 || size->second <= 0)
        return 0;
    // A file that does not say is planned as the largest kind.
    const NeedKind kind = NeedKindOf(path, o.decode.page).value_or(NeedKind::Samples16);
    const std::uint64_t pixels = static_cast<std::uint64_t>(size->first) * static_cast<std::uint64_t>(size->second);
    return pixels * static_cast<std::uint64_t>(NeedTenthsPerPixel(kind, o)) / 10;
}

void MemoryGate::Enter(std::size_t index, std::uint64_t bytes)
{
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] {
        return m_turn == index && (m_inUse == 0 || m_budget == 0 || m_inUse + bytes <= m_budget);
    });
    m_inUse += bytes;
    ++m_turn;
    m_cv.notify_all();
}

void MemoryGate::Leave(std::uint64_t bytes)
{
    const std::lock_guard lock(m_mutex);
    m_inUse -= bytes;
    m_cv.notify_all();
}

} // namespace cli
