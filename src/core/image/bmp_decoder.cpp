// The BMP decoder: palette (1, 2, 4, 8 bits), run-length (RLE4, RLE8), 16, 24 and 32 bits with
// or without bit fields, under OS/2 1.x and 2.x and Windows 3 to 5 headers, bottom-up and
// top-down. Uncompressed files are read in chunks of rows by a few worker threads, each reading
// the chunks it takes with pread and writing (so faulting in) their part of the buffers.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>


#include "core/image/decode_support.h"
#include "core/image/decoders.h"
#include "core/image/image_planes.h"
#include "core/image/split_triples.h"
#include "core/state/buffers.h"
#include "core/state/parallel.h"
#include "res/strings.h"

namespace image {
namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kLargestInfoHeader = 124;
// The header, the largest information header and room for the masks that follow a 40-byte one.
constexpr int kHeadBytes = kFileHeaderSize + kLargestInfoHeader + 16;

// Worker threads of a load, and the image size below which one thread does it all. Most of a
// load is the kernel faulting in and clearing fresh pages, which scales with threads; eight
// measured about twice as fast as four on first loads.
constexpr int kMaxBands = 8;
static_assert(kMaxBands <= parallel::kMaxParts);
constexpr std::size_t kBandedPixels = std::size_t(1) << 18;
// File bytes a worker reads at a time.
constexpr std::size_t kChunkBytes = std::size_t(1) << 20;

std::atomic<int> g_threads{0};

enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitFields = 6,
};

// Reads all `bytes` at `offset`; 0 on success, else the errno (0 replaced by -1 at the end of
// the file).
int ReadAt(int fd, unsigned char* to, std::size_t bytes, std::int64_t offset)
{
    while (bytes > 0) {
        const ssize_t n = ::pread(fd, to, bytes, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno == 0 ? EIO : errno;
        if (n == 0)
            return -1;
        to += n;
        bytes -= static_cast<std::size_t>(n);
        offset += n;
    }
    return 0;
}

LoadResult ReadFailure(int error)
{
    return detail::Refused(error < 0 ? FailReason::CutShort : FailReason::Unreadable);
}

// The start of a file: as much of the headers as there is.
struct Head {
    unsigned char bytes[kHeadBytes] = {};
    int length = 0;

    std::uint32_t U16(int at) const { return bytes[at] | (std::uint32_t(bytes[at + 1]) << 8); }
    std::uint32_t U32(int at) const { return U16(at) | (U16(at + 2) << 16); }
    std::int32_t I32(int at) const { return static_cast<std::int32_t>(U32(at)); }
};

bool ReadHead(int fd, Head& h)
{
    std::int64_t at = 0;
    while (at < kHeadBytes) {
        const ssize_t n = ::pread(fd, h.bytes + at, static_cast<std::size_t>(kHeadBytes - at), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        at += n;
    }
    h.length = static_cast<int>(at);
    return true;
}

// Information header sizes: OS/2 1.x (12), OS/2 2.x (16 to 64, cut after any field), Windows
// 3 (40), with masks (52, 56), 4 (108) and 5 (124).
bool KnownInfoSize(std::uint32_t size)
{
    return size == 12 || (size >= 16 && size <= 64) || size == 108 || size == 124;
}

// A field of the information header at `at` (from its start), 0 when the header is too short
// to hold it (OS/2 2.x headers end after any field).
std::uint32_t Field(const Head& h, std::uint32_t infoSize, int at, int bytes)
{
    if (static_cast<std::uint32_t>(at + bytes) > infoSize)
        return 0;
    return bytes == 2 ? h.U16(kFileHeaderSize + at) : h.U32(kFileHeaderSize + at);
}

// One colour channel of a bit-field pixel: where it lies and how its values widen to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0; // the largest value, mask >> shift

    int Of(std::uint32_t pixel) const
    {
        if (max == 0)
            return 0;
        const std::uint32_t v = (pixel & mask) >> shift;
        if (max == 255)
            return static_cast<int>(v);
        return static_cast<int>((static_cast<std::uint64_t>(v) * 255 + max / 2) / max);
    }
};

// False when the mask is not one run of bits.
bool MakeChannel(std::uint32_t mask, Channel& c)
{
    c = Channel{};
    if (mask == 0)
        return true;
    c.mask = mask;
    c.shift = std::countr_zero(mask);
    c.max = mask >> c.shift;
    return (c.max & (c.max + 1)) == 0;
}

struct Layout {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t infoSize = 0;
    std::int64_t dataStart = 0;
    Channel red, green, blue;
    bool defaultMasks = true; // 8-bit channels at 16, 8 and 0 (24 and 32 bits)
    std::uint32_t palette[256] = {}; // 0x00RRGGBB; entries the file lacks are black
    std::int64_t paletteAt = 0;
    int paletteCount = 0;
    int xPels = 0;
    int yPels = 0;
};

// The file's layout from its headers, or why it is refused.
FailReason ParseLayout(const Head& h, std::int64_t fileSize, Layout& l)
{
    if (h.length < 2 || h.bytes[0] != 'B' || h.bytes[1] != 'M')
        return FailReason::UnknownFormat;
    if (h.length < kFileHeaderSize + 4)
        return FailReason::CutShort;
    const std::uint32_t infoSize = h.U32(14);
    if (!KnownInfoSize(infoSize))
        return FailReason::Corrupt;
    if (h.length < kFileHeaderSize + static_cast<int>(infoSize))
        return FailReason::CutShort;
    l.infoSize = infoSize;

    const std::uint32_t offBits = h.U32(10);
    std::uint32_t planes = 0;
    int paletteEntry = 4;
    std::uint32_t coloursUsed = 0;
    if (infoSize == 12) {
        l.width = h.U16(18);
        l.height = h.U16(20);
        planes = h.U16(22);
        l.bits = static_cast<int>(h.U16(24));
        paletteEntry = 3;
    } else {
        l.width = h.I32(18);
        const std::int64_t height = h.I32(22);
        l.topDown = height < 0;
        l.height = height < 0 ? -height : height;
        planes = h.U16(26);
        l.bits = static_cast<int>(h.U16(28));
        l.compression = Field(h, infoSize, 16, 4);
        coloursUsed = Field(h, infoSize, 32, 4);
        l.xPels = static_cast<std::int32_t>(Field(h, infoSize, 24, 4));
        l.yPels = static_cast<std::int32_t>(Field(h, infoSize, 28, 4));
    }
    if (l.width <= 0 || l.height <= 0 || l.height > INT_MAX || l.width > INT_MAX)
        return FailReason::BadDimensions;
    if (planes != 1)
        return FailReason::Corrupt;

    // OS/2 2.x headers give other meanings to compression 3 (Huffman) and 4 (24-bit RLE).
    const bool os2v2 = infoSize >= 16 && infoSize <= 64 && infoSize != 40 && infoSize != 52 && infoSize != 56;
    switch (l.compression) {
    case kRgb:
        if (l.bits != 1 && l.bits != 2 && l.bits != 4 && l.bits != 8 && l.bits != 16 && l.bits != 24 &&
            l.bits != 32)
            return l.bits == 64 ? FailReason::Unsupported : FailReason::Corrupt;
        break;
    case kRle8:
    case kRle4:
        if (l.bits != (l.compression == kRle8 ? 8 : 4))
            return FailReason::Corrupt;
        if (l.topDown)
            return FailReason::Corrupt; // run-length rows run bottom-up only
        break;
    case kBitFields:
    case kAlphaBitFields:
        if (os2v2)
            return FailReason::Unsupported;
        if (l.bits != 16 && l.bits != 32)
            return FailReason::Corrupt;
        break;
    case kJpeg:
    case kPng:
        return FailReason::Unsupported;
    default:
        return FailReason::Corrupt;
    }

    // Masks: in the header from 52 bytes on, else right after a 40-byte one.
    std::int64_t afterHeaders = kFileHeaderSize + static_cast<std::int64_t>(infoSize);
    if (l.compression == kBitFields || l.compression == kAlphaBitFields) {
        const int at = kFileHeaderSize + 40;
        if (infoSize == 40) {
            afterHeaders += l.compression == kAlphaBitFields ? 16 : 12;
            if (h.length < afterHeaders)
                return FailReason::CutShort;
        } else if (infoSize < 52) {
            return FailReason::Corrupt;
        }
        Channel r, g, b;
        if (!MakeChannel(h.U32(at), r) || !MakeChannel(h.U32(at + 4), g) || !MakeChannel(h.U32(at + 8), b))
            return FailReason::Corrupt;
        if (l.bits == 16 && ((r.mask | g.mask | b.mask) >> 16) != 0)
            return FailReason::Corrupt;
        l.red = r;
        l.green = g;
        l.blue = b;
        l.defaultMasks = r.mask == 0xFF0000u && g.mask == 0xFF00u && b.mask == 0xFFu;
    } else if (l.bits == 16) {
        MakeChannel(0x7C00u, l.red);
        MakeChannel(0x03E0u, l.green);
        MakeChannel(0x001Fu, l.blue);
        l.defaultMasks = false;
    } else {
        MakeChannel(0xFF0000u, l.red);
        MakeChannel(0xFF00u, l.green);
        MakeChannel(0xFFu, l.blue);
    }

    // A pixel offset of 2^31 or more lies past any file this reads. One that points into the
    // headers is taken as none: the pixels follow the palette.
    if (offBits >= 0x80000000u)
        return FailReason::Corrupt;
    const bool offsetValid = offBits >= afterHeaders;

    if (l.bits <= 8) {
        const std::int64_t entries = std::int64_t(1) << l.bits;
        std::int64_t count = coloursUsed == 0 || coloursUsed > entries ? entries : coloursUsed;
        // No more entries than fit before the pixels (an OS/2 1.x header has no count at all).
        if (offsetValid)
            count = std::min<std::int64_t>(count, (offBits - afterHeaders) / paletteEntry);
        const std::int64_t paletteBytes = count * paletteEntry;
        if (afterHeaders + paletteBytes > fileSize)
            return FailReason::CutShort;
        l.paletteAt = afterHeaders;
        l.paletteCount = static_cast<int>(count);
        l.dataStart = afterHeaders + paletteBytes;
    } else {
        l.dataStart = afterHeaders;
    }
    if (offsetValid)
        l.dataStart = offBits;
    return FailReason::None;
}

// The palette entries after the headers.
FailReason ReadPalette(int fd, Layout& l)
{
    const int entry = l.infoSize == 12 ? 3 : 4;
    unsigned char bytes[256 * 4];
    if (l.paletteCount > 0) {
        const int error = ReadAt(fd, bytes, static_cast<std::size_t>(l.paletteCount * entry), l.paletteAt);
        if (error != 0)
            return error < 0 ? FailReason::CutShort : FailReason::Unreadable;
    }
    for (int i = 0; i < l.paletteCount; ++i) {
        const unsigned char* p = bytes + i * entry;
        l.palette[i] = (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }
    return FailReason::None;
}

// --- the pass over the pixels, in bands of rows ---

int BandCount(std::size_t pixels, int rows)
{
    if (pixels < kBandedPixels)
        return 1;
    int n = g_threads.load(std::memory_order_relaxed);
    if (n <= 0)
        n = std::min(kMaxBands, parallel::Cores());
    return std::clamp(n, 1, std::min(kMaxBands, rows));
}

struct PlaneRows {
    std::uint8_t* red;
    std::uint8_t* green;
    std::uint8_t* blue;
};

PlaneRows RowOf(DecodedImage& d, int y)
{
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width);
    return {d.red.get() + at, d.green.get() + at, d.blue.get() + at};
}

// An image line of 0x??RRGGBB words: planes from its channels, the line made opaque.
void ConvertLineInPlace(std::uint32_t* __restrict line, int width, PlaneRows p)
{
    std::uint8_t* __restrict red = p.red;
    std::uint8_t* __restrict green = p.green;
    std::uint8_t* __restrict blue = p.blue;
    for (int x = 0; x < width; ++x) {
        const std::uint32_t v = line[x];
        red[x] = static_cast<std::uint8_t>(v >> 16);
        green[x] = static_cast<std::uint8_t>(v >> 8);
        blue[x] = static_cast<std::uint8_t>(v);
        line[x] = v | 0xFF000000u;
    }
}

// A file row of blue, green, red bytes per pixel: first widened into the image line, four
// pixels from three 32-bit words at a time, then split into the planes from there (the line is
// still in cache; both loops run far faster than one that does it all per pixel).
void ConvertRow24(const Layout&, const unsigned char* __restrict src, int width, PlaneRows p,
                  std::uint32_t* __restrict line)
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

// A file row of blue, green, red bytes per pixel straight into the planes, for a load without
// an off-screen image: no image line is made.
void PlanesRow24(const Layout&, const unsigned char* __restrict src, int width, PlaneRows p, std::uint32_t*)
{
    SplitTriples(src, static_cast<std::size_t>(width), p.blue, p.green, p.red);
}

// A 32-bit file row of blue, green, red and a fourth byte that is ignored.
void ConvertRow32(const Layout&, const unsigned char* __restrict src, int width, PlaneRows p,
                  std::uint32_t* __restrict line)
{
    std::uint8_t* __restrict red = p.red;
    std::uint8_t* __restrict green = p.green;
    std::uint8_t* __restrict blue = p.blue;
    for (int x = 0; x < width; ++x) {
        std::uint32_t v;
        std::memcpy(&v, src + 4 * x, 4);
        red[x] = static_cast<std::uint8_t>(v >> 16);
        green[x] = static_cast<std::uint8_t>(v >> 8);
        blue[x] = static_cast<std::uint8_t>(v);
        line[x] = v | 0xFF000000u;
    }
}

// 16 or 32 bits a pixel through the masks.
void ConvertRowMasked(const Layout& l, const unsigned char* src, int width, PlaneRows p, std::uint32_t* line)
{
    for (int x = 0; x < width; ++x) {
        std::uint32_t v;
        if (l.bits == 16) {
            v = src[2 * x] | (std::uint32_t(src[2 * x + 1]) << 8);
        } else {
            std::memcpy(&v, src + 4 * x, 4);
        }
        const int r = l.red.Of(v);
        const int g = l.green.Of(v);
        const int b = l.blue.Of(v);
        p.red[x] = static_cast<std::uint8_t>(r);
        p.green[x] = static_cast<std::uint8_t>(g);
        p.blue[x] = static_cast<std::uint8_t>(b);
        line[x] = 0xFF000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
    }
}

// 1, 2, 4 or 8 bits of palette index a pixel, the leftmost pixel in the highest bits.
void ConvertRowPalette(const Layout& l, const unsigned char* src, int width, PlaneRows p, std::uint32_t* line)
{
    const int bits = l.bits;
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int x = 0; x < width; ++x) {
        const unsigned byte = src[x / perByte];
        const int shift = 8 - bits * (x % perByte + 1);
        line[x] = l.palette[(byte >> shift) & mask];
    }
    ConvertLineInPlace(line, width, p);
}

using RowConverter = void (*)(const Layout&, const unsigned char*, int, PlaneRows, std::uint32_t*);

RowConverter ConverterOf(const Layout& l)
{
    if (l.bits <= 8)
        return ConvertRowPalette;
    if (l.bits == 24)
        return ConvertRow24;
    if (l.bits == 32 && l.defaultMasks)
        return ConvertRow32;
    return ConvertRowMasked;
}

// Uncompressed rows straight from the file into the planes and the image, each worker reading
// its own rows.
LoadResult ReadUncompressed(int fd, const Layout& l, std::int64_t fileSize, DecodedImage& out)
{
    const int width = static_cast<int>(l.width);
    const int height = static_cast<int>(l.height);
    const std::int64_t stride = (l.width * l.bits + 31) / 32 * 4;
    if (l.dataStart + stride * l.height > fileSize)
        return detail::Refused(FailReason::CutShort); // the missing rows would be undefined

    DecodedImage d;
    if (!AllocateDecodedUnfilled(d, width, height))
        return detail::Refused(FailReason::NoMemory);
    d.xPixelsPerMeter = l.xPels;
    d.yPixelsPerMeter = l.yPels;

    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const int bands = BandCount(n, height);
    // Chunks of at most kChunkBytes of the file, and at least four for each worker, so that the
    // work evens out among them.
    const std::int64_t evenRows = bands > 1 ? (height + 4 * bands - 1) / (4 * bands) : height;
    const int chunkRows = static_cast<int>(
        std::clamp<std::int64_t>(std::min<std::int64_t>(static_cast<std::int64_t>(kChunkBytes) / stride, evenRows), 1, height));
    std::unique_ptr<unsigned char[]> chunks[kMaxBands];
    // Without an off-screen image each worker converts its rows through a line of its own.
    std::unique_ptr<std::uint32_t[]> lines[kMaxBands];
    for (int i = 0; i < bands; ++i) {
        chunks[i] = buffers::Allocate<unsigned char>(static_cast<std::size_t>(chunkRows * stride));
        if (!chunks[i])
            return detail::Refused(FailReason::NoMemory);
        if (!d.bitmap && !(lines[i] = buffers::Allocate<std::uint32_t>(static_cast<std::size_t>(width))))
            return detail::Refused(FailReason::NoMemory);
    }

    std::uint32_t* bits = d.bitmap.get();
    // Without an off-screen image, 24-bit rows go straight into the planes.
    const RowConverter convert = !bits && l.bits == 24 ? PlanesRow24 : ConverterOf(l);
    // The rows in chunks of about kChunkBytes of the file, taken by the workers as they come
    // free: a worker slowed down (by the system, or by pages that fault in slowly) leaves its
    // chunks to the others instead of holding up the whole load.
    const int parts = (height + chunkRows - 1) / chunkRows;
    std::vector<int> result(static_cast<std::size_t>(parts), 0);
    std::atomic<bool> failed{false};
    parallel::RunShared(parts, bands, [&](int worker, int part) {
        // Chunks are taken in order, so every chunk before a failed one has been taken: the
        // first failure in row order is known, whatever comes after it.
        if (failed.load(std::memory_order_relaxed))
            return;
        const int y = part * chunkRows;
        const int rows = std::min(chunkRows, height - y);
        FillLabelRows(d, y, y + rows);
        unsigned char* chunk = chunks[worker].get();
        // Image rows y .. y + rows - 1 are one run of file rows: in this order in a top-down
        // file, reversed in a bottom-up one.
        const std::int64_t firstFileRow = l.topDown ? y : l.height - (y + rows);
        const int e = ReadAt(fd, chunk, static_cast<std::size_t>(rows * stride), l.dataStart + firstFileRow * stride);
        if (e != 0) {
            result[static_cast<std::size_t>(part)] = e;
            failed.store(true, std::memory_order_relaxed);
            return;
        }
        for (int k = 0; k < rows; ++k) {
            const unsigned char* src = chunk + (l.topDown ? k : rows - 1 - k) * stride;
            std::uint32_t* line =
                bits ? bits + static_cast<std::size_t>(y + k) * static_cast<std::size_t>(width) : lines[worker].get();
            convert(l, src, width, RowOf(d, y + k), line);
        }
    });
    int error = 0;
    for (const int e : result)
        if (e != 0 && error == 0)
            error = e;
    if (error != 0)
        return ReadFailure(error); // the file changed or failed while it was read
    out = std::move(d);
    return {LoadOutcome::Loaded, FailReason::None, {}};
}

// Run-length data. Pixels the stream never sets (deltas, early ends of line and bitmap) are
// palette colour 0; runs past the end of a line are cut there; a delta or line past the top
// ends the image. A stream that ends before its end-of-bitmap mark, with rows still to come,
// is cut short.
LoadResult ReadRunLength(int fd, const Layout& l, std::int64_t fileSize, DecodedImage& out)
{
    const int width = static_cast<int>(l.width);
    const int height = static_cast<int>(l.height);
    if (l.dataStart >= fileSize)
        return detail::Refused(FailReason::CutShort);
    const std::int64_t streamBytes = fileSize - l.dataStart;

    DecodedImage d;
    if (!AllocateDecodedUnfilled(d, width, height))
        return detail::Refused(FailReason::NoMemory);
    d.xPixelsPerMeter = l.xPels;
    d.yPixelsPerMeter = l.yPels;
    auto stream = buffers::Allocate<unsigned char>(static_cast<std::size_t>(streamBytes));
    if (!stream)
        return detail::Refused(FailReason::NoMemory);
    if (const int e = ReadAt(fd, stream.get(), static_cast<std::size_t>(streamBytes), l.dataStart); e != 0)
        return ReadFailure(e);

    // Rows are faulted in at palette colour 0 as the stream reaches them, from the bottom: a
    // stream that fails early costs little, and the rows it never reaches get colour 0 at its end.
    RowFaulter faulter;
    faulter.Start(d, true, l.palette[0]);

    const unsigned char* s = stream.get();
    const std::int64_t size = streamBytes;
    const bool four = l.compression == kRle4;
    std::int64_t at = 0;
    std::int64_t x = 0;
    std::int64_t row = 0; // from the bottom
    auto put = [&](unsigned index) {
        if (x < width && row < height) {
            faulter.Reach(static_cast<int>(row) + 1);
            const std::uint32_t c = l.palette[index];
            StorePixel(d, static_cast<std::size_t>(height - 1 - row) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(x),
                       static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF));
        }
        ++x;
    };
    bool ended = false;
    while (row < height) {
        if (at + 2 > size)
            break;
        const unsigned count = s[at];
        const unsigned value = s[at + 1];
        at += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count && x < width; ++i)
                put(four ? (i % 2 == 0 ? value >> 4 : value & 0xF) : value);
            if (x >= width)
                x = width;
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++row;
        } else if (value == 1) { // end of bitmap
            ended = true;
            break;
        } else if (value == 2) { // delta
            if (at + 2 > size)
                break;
            x += s[at];
            row += s[at + 1];
            at += 2;
        } else { // absolute: `value` pixels, padded to a 16-bit boundary
            const std::int64_t bytes = four ? (value + 1) / 2 : value;
            if (at + bytes > size) {
                at = size + 1; // cut within the run
                break;
            }
            for (unsigned i = 0; i < value; ++i) {
                const unsigned byte = s[at + (four ? i / 2 : i)];
                if (x < width)
                    put(four ? (i % 2 == 0 ? byte >> 4 : byte & 0xF) : byte);
            }
            at += bytes + (bytes & 1);
        }
    }
    if (!ended && row < height)
        return detail::Refused(FailReason::CutShort);
    faulter.Finish();
    out = std::move(d);
    return {LoadOutcome::Loaded, FailReason::None, {}};
}

} // namespace

std::optional<PageInfo> BmpPage(int fd)
{
    Head h;
    struct stat st {};
    if (!ReadHead(fd, h) || ::fstat(fd, &st) != 0)
        return std::nullopt;
    Layout l;
    if (ParseLayout(h, st.st_size, l) != FailReason::None)
        return std::nullopt;
    PageInfo p;
    p.width = static_cast<int>(l.width);
    p.height = static_cast<int>(l.height);
    if (l.bits <= 8) {
        p.bitsPerSample = l.bits; // the index
        p.channels = 1;
        p.kind = res::kPageKindPalette;
    } else {
        // The widest channel: 5 in a 5-5-5 file, 8 in a 24-bit one.
        p.bitsPerSample = static_cast<int>(std::bit_width(std::max({l.red.max, l.green.max, l.blue.max})));
        p.channels = 3;
        p.kind = res::kPageKindRgb;
    }
    return p;
}

bool DecodesBitmapDirectly(int fd)
{
    Head h;
    struct stat st {};
    if (!ReadHead(fd, h) || ::fstat(fd, &st) != 0)
        return false;
    Layout l;
    if (ParseLayout(h, st.st_size, l) != FailReason::None)
        return false;
    const RowConverter convert = l.compression == kRle4 || l.compression == kRle8 ? nullptr : ConverterOf(l);
    return convert == ConvertRow24 || convert == ConvertRow32;
}

void SetBitmapLoaderThreads(int count)
{
    g_threads.store(std::clamp(count, 0, kMaxBands));
}

std::optional<std::pair<std::int64_t, std::int64_t>> ClaimedBmpSize(int fd)
{
    Head h;
    if (!ReadHead(fd, h) || h.length < kFileHeaderSize + 12 || h.bytes[0] != 'B' || h.bytes[1] != 'M')
        return std::nullopt;
    const std::uint32_t infoSize = h.U32(14);
    if (!KnownInfoSize(infoSize))
        return std::nullopt;
    if (infoSize == 12)
        return std::make_pair(std::int64_t(h.U16(18)), std::int64_t(h.U16(20)));
    if (h.length < kFileHeaderSize + 16)
        return std::nullopt;
    const std::int64_t height = h.I32(22);
    return std::make_pair(std::int64_t(h.I32(18)), height < 0 ? -height : height);
}

LoadResult DecodeBmp(int fd, DecodedImage& out, const DecodeOptions& options)
{
    Head h;
    struct stat st {};
    if (!ReadHead(fd, h) || ::fstat(fd, &st) != 0)
        return detail::Refused(FailReason::Unreadable);
    Layout l;
    if (const FailReason r = ParseLayout(h, st.st_size, l); r != FailReason::None)
        return detail::Refused(r);
    if (options.page != 1)
        return detail::Refused(FailReason::NoPage);
    if (!FitsMachine(l.width, l.height))
        return detail::Refused(FailReason::TooLarge);
    if (const FailReason r = ReadPalette(fd, l); r != FailReason::None)
        return detail::Refused(r);
    if (l.compression == kRle4 || l.compression == kRle8)
        return ReadRunLength(fd, l, st.st_size, out);
    return ReadUncompressed(fd, l, st.st_size, out);
}

} // namespace image
