#include "loader/bitmap_loader.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImageReader>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "core/state/buffers.h"
#include "core/state/memory.h"

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kLargestInfoHeader = 124;

// Worker threads of a load, and the image size below which one thread does it all. Most of a
// load is the kernel faulting in and clearing fresh pages, which scales with threads; eight
// measured about twice as fast as four on first loads.
constexpr int kMaxBands = 8;
constexpr std::size_t kBandedPixels = std::size_t(1) << 18;
// File bytes a worker reads at a time.
constexpr std::size_t kChunkBytes = std::size_t(1) << 20;

std::atomic<int> g_threads{0};

// The start of a file: the file header and as much of the information header as there is.
struct Header {
    unsigned char bytes[kFileHeaderSize + kLargestInfoHeader] = {};
    int length = 0;

    std::uint32_t U16(int at) const { return bytes[at] | (std::uint32_t(bytes[at + 1]) << 8); }
    std::uint32_t U32(int at) const { return U16(at) | (U16(at + 2) << 16); }
    std::int32_t I32(int at) const { return static_cast<std::int32_t>(U32(at)); }
    bool IsBitmap() const { return length >= 2 && bytes[0] == 'B' && bytes[1] == 'M'; }
};

Header ReadHeader(QFile& file)
{
    Header h;
    const qint64 n = file.read(reinterpret_cast<char*>(h.bytes), sizeof h.bytes);
    h.length = n > 0 ? static_cast<int>(n) : 0;
    return h;
}

// The size the header claims, read before any decoder sees the file, so that an image too
// large for the machine is refused as such.
std::optional<std::pair<std::int64_t, std::int64_t>> ClaimedSize(const Header& h)
{
    if (h.length < 22 || !h.IsBitmap())
        return std::nullopt;
    if (h.U32(14) == 12)
        return std::make_pair(std::int64_t(h.U16(18)), std::int64_t(h.U16(20)));
    if (h.length < 26)
        return std::nullopt;
    return std::make_pair(std::int64_t(h.I32(18)), std::llabs(std::int64_t(h.I32(22))));
}

bool FitsMachine(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0)
        return true; // not a size at all: the decoder refuses it
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    return pixels <= static_cast<std::uint64_t>(INT_MAX) &&
           pixels * kBytesPerLoadedPixel <= memory::AvailableMemoryBytes();
}

// Where the pixels of a file this loader decodes itself lie: uncompressed 24 or 32 bits per
// pixel under a Windows information header. Anything else is left to Qt's reader, as is a
// pixel offset that points into the headers.
struct DirectLayout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bytesPerPixel = 0;
    std::int64_t dataStart = 0;
    std::int64_t stride = 0;
    int xPelsPerMeter = 0;
    int yPelsPerMeter = 0;
};

std::optional<DirectLayout> DirectLayoutOf(const Header& h)
{
    if (h.length < kFileHeaderSize + 40 || !h.IsBitmap())
        return std::nullopt;
    const std::uint32_t infoSize = h.U32(14);
    if (infoSize != 40 && infoSize != 108 && infoSize != 124)
        return std::nullopt;
    if (h.length < kFileHeaderSize + static_cast<int>(infoSize))
        return std::nullopt;
    const std::int64_t width = h.I32(18);
    const std::int64_t height = h.I32(22);
    const std::uint32_t bits = h.U16(28);
    if (h.U16(26) != 1 || (bits != 24 && bits != 32) || h.U32(30) != 0)
        return std::nullopt;
    if (width <= 0 || height == 0 || height == INT_MIN ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(std::llabs(height)) > INT_MAX)
        return std::nullopt;
    if (infoSize == 124 && h.U32(kFileHeaderSize + 120) != 0)
        return std::nullopt; // a reserved field set: Qt's reader decides
    const std::uint32_t offBits = h.U32(10);
    if (offBits < kFileHeaderSize + infoSize)
        return std::nullopt;

    DirectLayout l;
    l.width = static_cast<int>(width);
    l.height = static_cast<int>(std::llabs(height));
    l.topDown = height < 0;
    l.bytesPerPixel = static_cast<int>(bits / 8);
    l.dataStart = offBits;
    l.stride = (width * bits + 31) / 32 * 4;
    l.xPelsPerMeter = h.I32(38);
    l.yPelsPerMeter = h.I32(42);
    return l;
}

bool IsRunLengthEncoded(const Header& h)
{
    if (h.length < kFileHeaderSize + 40)
        return false;
    const std::uint32_t infoSize = h.U32(14);
    if (infoSize != 40 && infoSize != 64 && infoSize != 108 && infoSize != 124)
        return false; // Qt's reader takes other headers as uncompressed
    const std::uint32_t bits = h.U16(28);
    const std::uint32_t compression = h.U32(30);
    return (bits == 8 && compression == 1) || (bits == 4 && compression == 2);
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

// --- the pass over the pixels, in bands of rows ---

int BandCount(std::size_t pixels, int rows)
{
    if (pixels < kBandedPixels)
        return 1;
    int n = g_threads.load(std::memory_order_relaxed);
    if (n <= 0) {
        const unsigned cores = std::thread::hardware_concurrency();
        n = cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(kMaxBands, cores));
    }
    return std::clamp(n, 1, std::min(kMaxBands, rows));
}

// Runs band(index, firstRow, endRow) over [0, rows) cut into `bands` bands, each on a thread of
// its own. The threads start and end within this call and touch nothing but this load's
// buffers, so to the rest of the program (single-threaded) a load is one call like any other.
// A band whose thread cannot be started runs on the caller. Fresh memory is faulted in by the
// thread that first writes it, so the bands share that cost as well as the conversion. True
// when every band succeeded.
template <class Band> bool RunBands(int rows, int bands, const Band& band)
{
    bool ok[kMaxBands] = {};
    bool started[kMaxBands] = {};
    std::thread threads[kMaxBands];
    auto run = [&](int i) {
        const int first = static_cast<int>(std::int64_t(rows) * i / bands);
        const int end = static_cast<int>(std::int64_t(rows) * (i + 1) / bands);
        ok[i] = band(i, first, end);
    };
    for (int i = 1; i < bands; ++i) {
        try {
            threads[i] = std::thread(run, i);
            started[i] = true;
        } catch (...) {
            started[i] = false;
        }
    }
    run(0);
    bool all = ok[0];
    for (int i = 1; i < bands; ++i) {
        if (started[i])
            threads[i].join();
        else
            run(i);
        all = all && ok[i];
    }
    return all;
}

// Both label maps start as -1 everywhere: every byte 0xFF.
void FillLabels(DecodedImage& d, int firstRow, int endRow)
{
    const std::size_t w = static_cast<std::size_t>(d.width);
    const std::size_t from = static_cast<std::size_t>(firstRow) * w;
    const std::size_t bytes = static_cast<std::size_t>(endRow - firstRow) * w * sizeof(int);
    std::memset(d.manualLabels.get() + from, 0xFF, bytes);
    std::memset(d.autoLabels.get() + from, 0xFF, bytes);
}

struct PlaneRows {
    int* red;
    int* green;
    int* blue;
};

PlaneRows RowOf(DecodedImage& d, int y)
{
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width);
    return {d.red.get() + at, d.green.get() + at, d.blue.get() + at};
}

// An image line read in place: planes from its channels, the line made opaque.
void ConvertLineInPlace(std::uint32_t* __restrict line, int width, PlaneRows p)
{
    int* __restrict red = p.red;
    int* __restrict green = p.green;
    int* __restrict blue = p.blue;
    for (int x = 0; x < width; ++x) {
        const std::uint32_t v = line[x];
        red[x] = static_cast<int>((v >> 16) & 0xFF);
        green[x] = static_cast<int>((v >> 8) & 0xFF);
        blue[x] = static_cast<int>(v & 0xFF);
        line[x] = v | 0xFF000000u;
    }
}

// A file row of blue, green, red bytes per pixel: first widened into the image line, four
// pixels from three 32-bit words at a time, then split into the planes from there (the line is
// still in cache; both loops run far faster than one that does it all per pixel).
void ConvertRow24(const unsigned char* __restrict src, int width, PlaneRows p, std::uint32_t* __restrict line)
{
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        std::uint32_t w[3];
        std::memcpy(w, src + 3 * x, 12);
        line[x] = w[0];
        line[x + 1] = (w[0] >> 24) | (w[1] << 8);
        line[x + 2] = (w[1] >> 16) | (w[2] << 16);
        line[x + 3] = w[2] >> 8;
    }
    for (; x < width; ++x)
        line[x] = src[3 * x] | (std::uint32_t(src[3 * x + 1]) << 8) | (std::uint32_t(src[3 * x + 2]) << 16);
    ConvertLineInPlace(line, width, p);
}

// A 32-bit file row (blue, green, red, and a fourth byte that is ignored) likewise.
void ConvertRow32(const unsigned char* __restrict src, int width, PlaneRows p, std::uint32_t* __restrict line)
{
    int* __restrict red = p.red;
    int* __restrict green = p.green;
    int* __restrict blue = p.blue;
    for (int x = 0; x < width; ++x) {
        std::uint32_t v;
        std::memcpy(&v, src + 4 * x, 4);
        red[x] = static_cast<int>((v >> 16) & 0xFF);
        green[x] = static_cast<int>((v >> 8) & 0xFF);
        blue[x] = static_cast<int>(v & 0xFF);
        line[x] = v | 0xFF000000u;
    }
}

bool ReadAt(int fd, unsigned char* to, std::size_t bytes, std::int64_t offset)
{
    while (bytes > 0) {
        const ssize_t n = ::pread(fd, to, bytes, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        to += n;
        bytes -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// The five buffers in huge pages before the bands first write them.
void AdviseHugePages(DecodedImage& d, std::size_t n)
{
    for (const int* plane :
         {d.red.get(), d.green.get(), d.blue.get(), d.manualLabels.get(), d.autoLabels.get()})
        buffers::AdviseHugePages(plane, n * sizeof(int));
}

// The file's pixels straight into the planes and the image, each worker reading its own rows.
LoadOutcome ReadDirect(QFile& file, const DirectLayout& l, DecodedImage& out)
{
    if (l.dataStart + l.stride * l.height > file.size())
        return LoadOutcome::NotBitmap; // cut short: the missing rows would be undefined

    DecodedImage d;
    d.width = l.width;
    d.height = l.height;
    const std::size_t n = static_cast<std::size_t>(l.width) * static_cast<std::size_t>(l.height);
    d.bitmap = buffers::Allocate<std::uint32_t>(n);
    if (!d.bitmap)
        return LoadOutcome::NoMemory;
    buffers::AdviseHugePages(d.bitmap.get(), n * sizeof(std::uint32_t));
    if (!AllocatePlanes(d, n))
        return LoadOutcome::NoMemory;
    AdviseHugePages(d, n);
    d.xPixelsPerMeter = l.xPelsPerMeter;
    d.yPixelsPerMeter = l.yPelsPerMeter;

    const int bands = BandCount(n, l.height);
    const int chunkRows = static_cast<int>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(kChunkBytes) / l.stride, 1, l.height));
    std::unique_ptr<unsigned char[]> chunks[kMaxBands];
    for (int i = 0; i < bands; ++i) {
        chunks[i] = buffers::Allocate<unsigned char>(static_cast<std::size_t>(chunkRows * l.stride));
        if (!chunks[i])
            return LoadOutcome::NoMemory;
    }

    const int fd = file.handle();
    std::uint32_t* bits = d.bitmap.get();
    const auto convert = l.bytesPerPixel == 3 ? ConvertRow24 : ConvertRow32;
    const bool read = RunBands(l.height, bands, [&](int band, int firstRow, int endRow) {
        FillLabels(d, firstRow, endRow);
        unsigned char* chunk = chunks[band].get();
        for (int y = firstRow; y < endRow; y += chunkRows) {
            const int rows = std::min(chunkRows, endRow - y);
            // Image rows y .. y + rows - 1 are one run of file rows: in this order in a
            // top-down file, reversed in a bottom-up one.
            const std::int64_t firstFileRow = l.topDown ? y : l.height - (y + rows);
            if (!ReadAt(fd, chunk, static_cast<std::size_t>(rows * l.stride),
                        l.dataStart + firstFileRow * l.stride))
                return false;
            for (int k = 0; k < rows; ++k) {
                const unsigned char* src = chunk + (l.topDown ? k : rows - 1 - k) * l.stride;
                std::uint32_t* line = bits + static_cast<std::size_t>(y + k) * static_cast<std::size_t>(l.width);
                convert(src, l.width, RowOf(d, y + k), line);
            }
        }
        return true;
    });
    if (!read)
        return LoadOutcome::NotBitmap; // the file changed or failed while it was read
    out = std::move(d);
    return LoadOutcome::Loaded;
}

// Forwards reads to the file and notes when the decoder asks for bytes beyond its end: Qt's
// reader then stops without an error and leaves the pixels it did not reach undefined.
class EndWatchingDevice final : public QIODevice {
public:
    explicit EndWatchingDevice(QFile& file) : m_file(file) {}
    bool ReadPastEnd() const { return m_pastEnd; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && m_file.seek(pos); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = m_file.read(data, maxSize);
        if (n < maxSize)
            m_pastEnd = true;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile& m_file;
    bool m_pastEnd = false;
};

LoadOutcome ReadWithQt(QFile& file, const Header& header, DecodedImage& out)
{
    if (!file.seek(0))
        return LoadOutcome::NotBitmap;
    EndWatchingDevice device(file);
    if (!device.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return LoadOutcome::NotBitmap;
    QImageReader reader(&device, "bmp");
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead())
        return LoadOutcome::NotBitmap;
    // The reader gives the height as stored: negative for a top-down file.
    const QSize claimed = reader.size();
    if (claimed.width() <= 0 || claimed.height() == 0 || claimed.height() == INT_MIN)
        return LoadOutcome::NotBitmap;
    const int width = claimed.width();
    const int height = std::abs(claimed.height());

    // Index arithmetic is in int, and the whole image must fit the machine's free memory.
    if (!FitsMachine(width, height))
        return LoadOutcome::NoMemory;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

    // The check above replaces the reader's own limit. Written only when it differs, so that
    // loaders on several threads (the command-line counter) only read it.
    if (QImageReader::allocationLimit() != 0)
        QImageReader::setAllocationLimit(0);
    // Run-length data may skip pixels (deltas, early ends of line or bitmap), which the reader
    // leaves as they are in the image it is given: index 0 here, as in a fresh bitmap.
    QImage image;
    const uchar* given = nullptr;
    if (IsRunLengthEncoded(header)) {
        image = QImage(width, height, QImage::Format_Indexed8);
        if (image.isNull())
            return LoadOutcome::NoMemory;
        image.fill(0);
        given = image.constBits();
    }
    if (!reader.read(&image) || image.isNull() || device.ReadPastEnd())
        return LoadOutcome::NotBitmap;
    if (image.width() != width || image.height() != height)
        return LoadOutcome::NotBitmap;
    if (given && image.constBits() != given)
        return LoadOutcome::NotBitmap; // decoded elsewhere: the skipped pixels are undefined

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
    d.width = width;
    d.height = height;
    if (!AllocatePlanes(d, n))
        return LoadOutcome::NoMemory;
    AdviseHugePages(d, n);

    // Planes from the image's channels, the image made opaque in place.
    uchar* bits = image.bits();
    const std::size_t bytesPerLine = static_cast<std::size_t>(image.bytesPerLine());
    RunBands(height, BandCount(n, height), [&](int, int firstRow, int endRow) {
        FillLabels(d, firstRow, endRow);
        for (int y = firstRow; y < endRow; ++y) {
            ConvertLineInPlace(
                reinterpret_cast<std::uint32_t*>(bits + static_cast<std::size_t>(y) * bytesPerLine), width,
                RowOf(d, y));
        }
        return true;
    });
    d.bitmap = buffers::Allocate<std::uint32_t>(n);
    if (!d.bitmap)
        return LoadOutcome::NoMemory;
    for (int y = 0; y < height; ++y)
        std::memcpy(d.bitmap.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                    bits + static_cast<std::size_t>(y) * bytesPerLine, static_cast<std::size_t>(width) * 4);
    if (header.length >= kFileHeaderSize + 40 && header.U32(14) >= 40) {
        d.xPixelsPerMeter = header.I32(38);
        d.yPixelsPerMeter = header.I32(42);
    }
    out = std::move(d);
    return LoadOutcome::Loaded;
}

enum class Route { Any, QtOnly };

std::optional<std::pair<std::int64_t, std::int64_t>> HeaderSizeOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ClaimedSize(ReadHeader(file));
}

LoadOutcome Read(const QString& path, DecodedImage& out, Route route)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return LoadOutcome::NotBitmap;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LoadOutcome::NotBitmap;
    const Header header = ReadHeader(file);

    if (const auto claimed = ClaimedSize(header); claimed && !FitsMachine(claimed->first, claimed->second))
        return LoadOutcome::NoMemory;
    if (route == Route::Any) {
        if (const auto layout = DirectLayoutOf(header))
            return ReadDirect(file, *layout, out);
    }
    return ReadWithQt(file, header, out);
}

} // namespace

LoadOutcome ReadBitmapFile(const QString& path, DecodedImage& out)
{
    return Read(path, out, Route::Any);
}

LoadOutcome ReadBitmapFileWithQt(const QString& path, DecodedImage& out)
{
    return Read(path, out, Route::QtOnly);
}

bool DecodesBitmapDirectly(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return DirectLayoutOf(ReadHeader(file)).has_value();
}

void SetBitmapLoaderThreads(int count)
{
    g_threads.store(std::clamp(count, 0, kMaxBands));
}

std::optional<std::pair<std::int64_t, std::int64_t>> BitmapHeaderSize(const QString& path)
{
    return HeaderSizeOf(path);
}
