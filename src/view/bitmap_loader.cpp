#include "view/bitmap_loader.h"

#include <QFileInfo>
#include <QImageReader>
#include <QFile>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>

#include "app/buffers.h"
#include "platform/handlers.h"

namespace {

// The size a bitmap file's header claims, read before any decoder sees the file, so that an
// image too large for the machine is refused as such.
std::optional<std::pair<std::int64_t, std::int64_t>> HeaderSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray h = file.read(26);
    if (h.size() < 22 || h[0] != 'B' || h[1] != 'M')
        return std::nullopt;
    auto u16 = [&](int at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(h[at]) | (static_cast<unsigned char>(h[at + 1]) << 8)); };
    auto u32 = [&](int at) { return u16(at) | (u16(at + 2) << 16); };
    const std::uint32_t headerSize = u32(14);
    if (headerSize == 12)
        return std::make_pair(std::int64_t(u16(18)), std::int64_t(u16(20)));
    if (h.size() < 26)
        return std::nullopt;
    const auto width = static_cast<std::int32_t>(u32(18));
    const auto height = static_cast<std::int32_t>(u32(22));
    return std::make_pair(std::int64_t(width), std::llabs(std::int64_t(height)));
}

bool FitsMachine(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0)
        return true; // not a size at all: the decoder refuses it
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    return pixels <= static_cast<std::uint64_t>(INT_MAX) &&
           pixels * kBytesPerLoadedPixel <= platform::AvailableMemoryBytes();
}

bool AllocatePlanes(DecodedImage& d, std::size_t n)
{
    d.red = buffers::Allocate<int>(n);
    if (d.red)
        d.green = buffers::Allocate<int>(n);
    if (d.green)
        d.blue = buffers::Allocate<int>(n);
    if (d.blue)
        d.manualLabels = buffers::Allocate<int>(n);
    if (d.manualLabels)
        d.autoLabels = buffers::Allocate<int>(n);
    if (!d.autoLabels) {
        d.red.reset();
        d.green.reset();
        d.blue.reset();
        d.manualLabels.reset();
        return false;
    }
    return true;
}

} // namespace

LoadOutcome ReadBitmapFile(const QString& path, DecodedImage& out)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return LoadOutcome::NotBitmap;

    if (const auto claimed = HeaderSize(path); claimed && !FitsMachine(claimed->first, claimed->second))
        return LoadOutcome::NoMemory;

    QImageReader reader(path, "bmp");
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead())
        return LoadOutcome::NotBitmap;
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        return LoadOutcome::NotBitmap;

    // Index arithmetic is in int, and the whole image must fit the machine's free memory.
    if (!FitsMachine(size.width(), size.height()))
        return LoadOutcome::NoMemory;
    const std::uint64_t pixels = static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height());

    // The check above replaces the reader's own limit. Written only when it differs, so that
    // loaders on several threads (the command-line counter) only read it.
    if (QImageReader::allocationLimit() != 0)
        QImageReader::setAllocationLimit(0);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return LoadOutcome::NotBitmap;
    if (image.width() != size.width() || image.height() != size.height())
        return LoadOutcome::NotBitmap;

    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        break; // read as is: an alpha channel is ignored, never multiplied into the colour
    case QImage::Format_ARGB32_Premultiplied:
        image = image.convertToFormat(QImage::Format_ARGB32);
        break;
    default:
        image = image.convertToFormat(QImage::Format_RGB32);
        break;
    }
    if (image.isNull())
        return LoadOutcome::NoMemory;

    DecodedImage d;
    d.width = image.width();
    d.height = image.height();
    const std::size_t n = static_cast<std::size_t>(pixels);
    if (!AllocatePlanes(d, n))
        return LoadOutcome::NoMemory;

    // One pass over the scan lines: planes from the file's channels, the off-screen image made
    // opaque in place.
    for (int y = 0; y < d.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width);
        int* r = d.red.get() + row;
        int* g = d.green.get() + row;
        int* b = d.blue.get() + row;
        for (int x = 0; x < d.width; ++x) {
            const QRgb p = line[x];
            r[x] = qRed(p);
            g[x] = qGreen(p);
            b[x] = qBlue(p);
            line[x] = p | 0xFF000000u;
        }
    }
    if (image.format() != QImage::Format_RGB32)
        image.reinterpretAsFormat(QImage::Format_RGB32);
    std::fill_n(d.manualLabels.get(), n, -1);
    std::fill_n(d.autoLabels.get(), n, -1);
    d.bitmap = std::move(image);
    out = std::move(d);
    return LoadOutcome::Loaded;
}
