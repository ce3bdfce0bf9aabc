#include <sched.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/image/decode_support.h"
#include "core/image/pixel_size.h"
#include "core/image/decoders.h"
#include "core/image/image_planes.h"
#include "core/state/memory.h"
#include "core/state/parallel.h"
#include "res/strings_page_kinds.h"
#include "core/image/format_calls.h" // last: the library calls by name

namespace image {
namespace {

using detail::DetailText;
using detail::FdReader;

// Worker threads forced for a page (0: by the cores and the image's size).
std::atomic<int> g_threads{0};

// The messages of one part of a page decoded on several threads, held until the parts above it
// have given theirs: they are then added in image order, as one thread would have added them.
// Holding stops where the text they go to would stop taking them.
class HeldMessages {
public:
    void Add(const char* module, const char* text)
    {
        if (!text || !*text)
            return;
        if (m_bytes >= DetailText::kMaxBytes) {
            m_more = true;
            return;
        }
        std::size_t length = std::strlen(text);
        try {
            m_items.emplace_back(module ? module : "", text);
        } catch (...) {
            m_more = true;
            return;
        }
        // What the text grows by at least: the message without the line ends it drops.
        while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
            --length;
        m_bytes += length;
    }
    void Clear()
    {
        m_items.clear();
        m_bytes = 0;
        m_more = false;
    }
    void AddTo(DetailText& detail) const
    {
        for (const auto& [module, text] : m_items)
            detail.Add(module.c_str(), text.c_str());
        if (m_more)
            detail.Add(nullptr, "…"); // past the limit already: it only marks that some were dropped
    }

private:
    std::vector<std::pair<std::string, std::string>> m_items;
    std::size_t m_bytes = 0;
    bool m_more = false;
};

// One open file: the reader behind libtiff's I/O callbacks and the texts its handlers collect
// (or hold, while `held` is set; or drop, while `quiet` is). The handlers belong to this TIFF
// handle alone, so threads decoding at once never share them.
struct TiffIo {
    explicit TiffIo(int fd) : reader(fd) {}
    FdReader reader;
    DetailText detail;
    HeldMessages* held = nullptr;
    bool quiet = false;
    bool outOfMemory = false; // the reserve for opening the file was not there
};

tmsize_t OnTiffRead(thandle_t h, void* buf, tmsize_t n)
{
    return n <= 0 ? 0
                  : static_cast<tmsize_t>(
                        static_cast<TiffIo*>(h)->reader.Read(buf, static_cast<std::size_t>(n)));
}
tmsize_t OnTiffWrite(thandle_t, void*, tmsize_t)
{
    return 0;
}
toff_t OnTiffSeek(thandle_t h, toff_t offset, int whence)
{
    FdReader& r = static_cast<TiffIo*>(h)->reader;
    const toff_t base = whence == SEEK_CUR ? r.Position() : whence == SEEK_END ? r.Size() : 0;
    r.Seek(base + offset);
    return r.Position();
}
int OnTiffClose(thandle_t)
{
    return 0;
}
toff_t OnTiffSize(thandle_t h)
{
    return static_cast<TiffIo*>(h)->reader.Size();
}
int OnTiffMap(thandle_t, void**, toff_t*)
{
    return 0;
}
void OnTiffUnmap(thandle_t, void*, toff_t) {}

int OnTiffMessage(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    TiffIo* io = static_cast<TiffIo*>(user);
    if (io->quiet)
        return 1;
    if (io->held)
        io->held->Add(module, text);
    else
        io->detail.Add(module, text);
    return 1; // handled: the process-wide handlers are not called
}

// What opening a file and reading its directory may take, at most, for a directory of the
// sizes the decoder accepts (strip and tile tables included).
constexpr std::size_t kTiffOpenReserve = std::size_t(4) << 20;

TIFF* OpenTiff(TiffIo& io)
{
    // Messages without a handle (rare, from before a handle exists) would reach the
    // process-wide handlers, which print; they are silenced once for the process.
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
    // Reading a directory allocates as it goes, and libtiff has paths that fault when one of
    // those allocations fails: a file is opened only while a reserve for it is there, and no
    // single allocation of libtiff may exceed the free memory.
    const bool reserve = static_cast<bool>(std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[kTiffOpenReserve]));
    if (!io.reader.Ok() || !reserve) {
        io.outOfMemory = true;
        return nullptr;
    }
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        io.outOfMemory = true;
        return nullptr;
    }
    constexpr std::uint64_t kLeast = std::uint64_t(64) << 20; // a directory's tables always may
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options, static_cast<tmsize_t>(std::clamp<std::uint64_t>(memory::AvailableMemoryBytes(), kLeast, INT64_MAX / 2)));
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffMessage, &io);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffMessage, &io);
    // "m": no memory mapping, every byte comes through the reader above.
    TIFF* tif = TIFFClientOpenExt("image", "rm", &io, OnTiffRead, OnTiffWrite, OnTiffSeek, OnTiffClose,
                                  OnTiffSize, OnTiffMap, OnTiffUnmap, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Why a file could not be opened or a directory not read.
FailReason OpenFailure(const TiffIo& io)
{
    if (io.outOfMemory)
        return FailReason::NoMemory;
    if (io.reader.ReadError())
        return FailReason::Unreadable;
    return io.reader.RanPastEnd() ? FailReason::CutShort : FailReason::Corrupt;
}

// Whether the first directory of a classic TIFF states a width or height of 0. libtiff refuses
// such a directory as broken before its fields can be asked for; this names the reason.
bool FirstDirectoryHasZeroSide(int fd)
{
    FdReader r(fd);
    unsigned char head[8];
    if (!r.Ok() || r.Read(head, 8) != 8 || head[0] != head[1] || (head[0] != 'I' && head[0] != 'M'))
        return false;
    const bool little = head[0] == 'I';
    auto get = [little](const unsigned char* p, int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint32_t>(p[little ? i : bytes - 1 - i]) << (8 * i);
        return v;
    };
    if (get(head + 2, 2) != 42 || !r.Seek(get(head + 4, 4)))
        return false;
    unsigned char count[2];
    if (r.Read(count, 2) != 2)
        return false;
    for (std::uint32_t i = 0, n = get(count, 2); i < n; ++i) {
        unsigned char e[12];
        if (r.Read(e, 12) != 12)
            return false;
        const std::uint32_t tag = get(e, 2);
        const std::uint32_t type = get(e + 2, 2);
        if ((tag == TIFFTAG_IMAGEWIDTH || tag == TIFFTAG_IMAGELENGTH) && get(e + 4, 4) == 1 &&
            ((type == TIFF_SHORT && get(e + 8, 2) == 0) || (type == TIFF_LONG && get(e + 8, 4) == 0)))
            return true;
    }
    return false;
}

constexpr int kMaxTiffPages = kMaxPages;

// Selects page `page` (1-based): None, NoPage or the reason the directories cannot be read.
FailReason SelectPage(TIFF* tif, const TiffIo& io, int page)
{
    if (page < 1)
        return FailReason::NoPage;
    if (page == 1)
        return FailReason::None; // opening read the first directory
    const tdir_t count = TIFFNumberOfDirectories(tif);
    if (static_cast<std::int64_t>(page) > static_cast<std::int64_t>(count))
        return FailReason::NoPage;
    if (page > kMaxTiffPages)
        return FailReason::PagePastLimit;
    // Directory after directory, as ListTiffPages walks them: a page behind one that cannot be
    // read is not a page of the list, so it is not read either.
    for (int k = 1; k < page; ++k)
        if (!TIFFReadDirectory(tif))
            return OpenFailure(io);
    return FailReason::None;
}

// How the current directory stores its pixels, as far as decoding needs it.
struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bits = 8;
    int samples = 1; // per pixel, alpha and other extra samples included
    int colour = 1;  // the leading samples that carry colour: 1 (grey, palette) or 3 (RGB)
    bool separate = false;
    bool palette = false;
    bool minIsWhite = false;
    bool tiled = false;
    std::uint32_t blockWidth = 0; // a tile, or a strip as wide as the image
    std::uint32_t blockHeight = 0;
    std::uint8_t colormap[3][256] = {};
};

// Reads the layout of the current directory; None when it can be decoded.
FailReason ReadLayout(TIFF* tif, Layout& l)
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
        return FailReason::Corrupt;
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return FailReason::BadDimensions;
    l.width = width;
    l.height = height;

    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;

    if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID)
        return FailReason::Unsupported; // floating point, signed and complex samples
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
        return FailReason::Unsupported;
    if (samples < 1 || samples > 16)
        return FailReason::Unsupported;
    if (!TIFFIsCODECConfigured(compression))
        return FailReason::Unsupported;
    l.bits = bits;
    l.samples = samples;
    l.separate = planar == PLANARCONFIG_SEPARATE;

    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
        l.minIsWhite = true;
        [[fallthrough]];
    case PHOTOMETRIC_MINISBLACK:
        l.colour = 1;
        break;
    case PHOTOMETRIC_YCBCR:
        // The JPEG codec converts to RGB itself; other YCbCr storage is not read.
        if (compression != COMPRESSION_JPEG || samples != 3 || bits != 8 || l.separate)
            return FailReason::Unsupported;
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        l.colour = 3;
        break;
    case PHOTOMETRIC_RGB:
        if (samples < 3)
            return FailReason::Corrupt;
        l.colour = 3;
        break;
    case PHOTOMETRIC_PALETTE: {
        if (bits > 8)
            return FailReason::Unsupported;
        std::uint16_t* map[3] = {};
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &map[0], &map[1], &map[2]) || !map[0] || !map[1] || !map[2])
            return FailReason::Corrupt;
        l.palette = true;
        l.colour = 1;
        // As libtiff's own RGBA reading does: entries are 16-bit and their high byte is the
        // 8-bit colour, except in old writers' maps that hold only values below 256, which are
        // taken as 8-bit already.
        const int entries = 1 << bits;
        bool eightBit = true;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < entries; ++i)
                eightBit = eightBit && map[c][i] < 256;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < entries; ++i)
                l.colormap[c][i] = static_cast<std::uint8_t>(eightBit ? map[c][i] : map[c][i] >> 8);
        break;
    }
    default: // CMYK, CIE L*a*b*, LogLuv, masks...
        return FailReason::Unsupported;
    }

    l.tiled = TIFFIsTiled(tif) != 0;
    if (l.tiled) {
        std::uint32_t tw = 0;
        std::uint32_t th = 0;
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &th) ||
            tw == 0 || th == 0)
            return FailReason::Corrupt;
        l.blockWidth = tw;
        l.blockHeight = th;
    } else {
        std::uint32_t rows = height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
        l.blockWidth = width;
        l.blockHeight = rows == 0 ? height : std::min(rows, height);
    }
    return FailReason::None;
}

// Bytes of one row of a block in one buffer (a plane of its own when separate).
std::uint64_t BlockRowBytes(const Layout& l)
{
    const std::uint64_t perPixel = l.separate ? 1 : static_cast<std::uint64_t>(l.samples);
    return (static_cast<std::uint64_t>(l.blockWidth) * perPixel * static_cast<std::uint64_t>(l.bits) + 7) / 8;
}

template <int Bits> inline unsigned SampleAt(const std::uint8_t* row, std::size_t i, int bits)
{
    if constexpr (Bits == 8) {
        (void)bits;
        return row[i];
    } else if constexpr (Bits == 16) {
        (void)bits;
        std::uint16_t v;
        std::memcpy(&v, row + 2 * i, 2); // libtiff has swapped it to this machine's order
        return v;
    } else {
        const std::size_t bit = i * static_cast<std::size_t>(bits);
        return (row[bit >> 3] >> (8 - bits - static_cast<int>(bit & 7))) & ((1u << bits) - 1);
    }
}

// The page being decoded: its layout, the planes and the range of 16-bit samples seen.
struct PageWriter {
    const Layout& l;
    DecodedImage& d;
    int low = INT_MAX;
    int high = INT_MIN;

    // Rows [0, rows) and columns [0, columns) of a block whose top left pixel is (x0, y0);
    // `planes` are the block's buffers, one or `colour` of them, `rowBytes` apart.
    template <int Bits>
    void Store(const std::uint8_t* const* planes, std::uint64_t rowBytes, std::uint32_t x0, std::uint32_t y0,
               std::uint32_t columns, std::uint32_t rows)
    {
        const int bits = l.bits;
        const unsigned maxValue = (1u << bits) - 1;
        const std::size_t stride = l.separate ? 1 : static_cast<std::size_t>(l.samples);
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::size_t rowOffset = static_cast<std::size_t>(r) * rowBytes;
            const std::uint8_t* src[3] = {planes[0] + rowOffset, nullptr, nullptr};
            if (l.separate && l.colour == 3) {
                src[1] = planes[1] + rowOffset;
                src[2] = planes[2] + rowOffset;
            }
            const int y = static_cast<int>(y0 + r);
            const std::size_t base = static_cast<std::size_t>(y) * l.width + x0;
            if constexpr (Bits == 8) {
                // The common case: 8-bit RGB stored in whole rows.
                if (!l.separate && l.colour == 3 && l.samples == 3 && x0 == 0 && columns == l.width) {
                    StoreRowRgb(d, y, src[0]);
                    continue;
                }
            }
            for (std::uint32_t x = 0; x < columns; ++x) {
                unsigned v[3] = {0, 0, 0};
                for (int c = 0; c < l.colour; ++c)
                    v[c] = l.separate
                               ? SampleAt<Bits>(src[c], x, bits)
                               : SampleAt<Bits>(src[0], x * stride + static_cast<std::size_t>(c), bits);
                const std::size_t i = base + x;
                if (l.palette) {
                    StorePixel(d, i, l.colormap[0][v[0]], l.colormap[1][v[0]], l.colormap[2][v[0]]);
                    continue;
                }
                if (l.colour == 1)
                    v[1] = v[2] = v[0];
                if constexpr (Bits == 16) {
                    if (l.minIsWhite)
                        v[0] = v[1] = v[2] = 65535 - v[0];
                    for (int c = 0; c < l.colour; ++c) {
                        low = std::min(low, static_cast<int>(v[c]));
                        high = std::max(high, static_cast<int>(v[c]));
                    }
                    StoreWide(d, i, static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]));
                } else {
                    if constexpr (Bits != 8) {
                        // Fewer bits are spread over 0 .. 255, as viewers show them.
                        for (int c = 0; c < 3; ++c)
                            v[c] = v[c] * 255 / maxValue;
                    }
                    if (l.minIsWhite)
                        v[0] = v[1] = v[2] = 255 - v[0];
                    StorePixel(d, i, static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]));
                }
            }
        }
    }

    void StoreAny(const std::uint8_t* const* planes, std::uint64_t rowBytes, std::uint32_t x0,
                  std::uint32_t y0, std::uint32_t columns, std::uint32_t rows)
    {
        if (l.bits == 8)
            Store<8>(planes, rowBytes, x0, y0, columns, rows);
        else if (l.bits == 16)
            Store<16>(planes, rowBytes, x0, y0, columns, rows);
        else
            Store<0>(planes, rowBytes, x0, y0, columns, rows);
    }
};

struct FreeBuffer {
    void operator()(void* p) const { _TIFFfree(p); }
};
using TiffBuffer = std::unique_ptr<std::uint8_t, FreeBuffer>;

// Why reading strip or tile `index` failed.
FailReason BlockFailure(TIFF* tif, const TiffIo& io, std::uint32_t index)
{
    if (io.reader.ReadError())
        return FailReason::Unreadable;
    int err = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, index, &err);
    const std::uint64_t count = err ? 0 : TIFFGetStrileByteCountWithErr(tif, index, &err);
    if (io.reader.RanPastEnd() || (!err && offset + count > io.reader.Size()))
        return FailReason::CutShort;
    return FailReason::Corrupt;
}

// The blocks (strips or tiles) that hold the page's colour samples: with planes apart, those
// of the colour planes only.
std::uint32_t NeededBlocks(TIFF* tif, const Layout& l)
{
    const std::uint32_t blocks = l.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const std::uint32_t perPlane = l.separate ? blocks / static_cast<std::uint32_t>(l.samples) : blocks;
    return l.separate ? perPlane * static_cast<std::uint32_t>(l.colour) : blocks;
}

// Whether the strips or tiles the page needs lie inside the file and could hold its pixels,
// judged before the planes are made: a small file that claims a large image is refused at once.
FailReason CheckBlocksInFile(TIFF* tif, const TiffIo& io, const Layout& l, std::uint64_t imageBytes)
{
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const std::uint64_t fileSize = io.reader.Size();
    const std::uint32_t needed = NeededBlocks(tif, l);
    std::uint64_t stored = 0;
    for (std::uint32_t i = 0; i < needed; ++i) {
        int err = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &err);
        const std::uint64_t count = err ? 0 : TIFFGetStrileByteCountWithErr(tif, i, &err);
        if (err)
            return FailReason::Corrupt;
        if (offset > fileSize || count > fileSize - offset)
            return FailReason::CutShort;
        stored += count;
    }
    // No codec libtiff offers packs more than a few thousand bytes into one; plain data is
    // stored as it is.
    const std::uint64_t ratio = compression == COMPRESSION_NONE ? 1 : 8192;
    if (imageBytes / ratio > stored + (compression == COMPRESSION_NONE ? 0 : 4096))
        return FailReason::CutShort;
    return FailReason::None;
}

// Compressions whose strips and tiles decode each on their own, so that a handle may start at
// any of them. Old-style JPEG is not among them: it decodes the strips before the one asked for.
bool BlocksStandAlone(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_JPEG:
    case COMPRESSION_ZSTD:
    case COMPRESSION_LZMA:
    case COMPRESSION_WEBP:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        return true;
    default:
        return false;
    }
}

// Pixels a part holds at least: below this a thread and a handle of its own cost more than
// they save.
constexpr std::uint64_t kPartPixels = std::uint64_t(1) << 18;

// How many pieces (threads) a page is decoded in, each a run of whole rows of strips or tiles.
int PartCount(const Layout& l, std::uint32_t blockRows, std::uint16_t compression)
{
    if (blockRows < 2 || !BlocksStandAlone(compression))
        return 1;
    int n = g_threads.load(std::memory_order_relaxed);
    if (n <= 0) {
        const std::uint64_t pixels = static_cast<std::uint64_t>(l.width) * l.height;
        n = static_cast<int>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(parallel::Cores()), pixels / kPartPixels));
    }
    return std::clamp(n, 1, static_cast<int>(std::min<std::uint32_t>(parallel::kMaxParts, blockRows)));
}

// A part's handle of its own on the same file and page. What libtiff says while it reads the
// directory is dropped (TiffIo::quiet): the caller's handle has said it already.
struct PartHandle {
    explicit PartHandle(int fd) : io(fd) {}
    TiffIo io;
    TiffHandle tif;
};

// Opens `part` on page `page`; false when it cannot, or when the page does not read as the
// caller's handle read it (`l`, `libraryBlock`).
bool OpenPart(PartHandle& part, int page, const Layout& l, std::uint64_t libraryBlock)
{
    part.io.quiet = true;
    part.tif.reset(OpenTiff(part.io));
    if (!part.tif || SelectPage(part.tif.get(), part.io, page) != FailReason::None)
        return false;
    TIFF* tif = part.tif.get();
    std::unique_ptr<Layout> own(new (std::nothrow) Layout);
    if (!own || ReadLayout(tif, *own) != FailReason::None)
        return false;
    const std::uint64_t block =
        static_cast<std::uint64_t>(l.tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif));
    part.io.quiet = false;
    part.io.reader.ClearPastEnd();
    return own->width == l.width && own->height == l.height && own->bits == l.bits &&
           own->samples == l.samples && own->colour == l.colour && own->separate == l.separate &&
           own->palette == l.palette && own->minIsWhite == l.minIsWhite && own->tiled == l.tiled &&
           own->blockWidth == l.blockWidth && own->blockHeight == l.blockHeight &&
           std::memcmp(own->colormap, l.colormap, sizeof l.colormap) == 0 && block == libraryBlock;
}

// Makes the caller's handle decode any block of the page without allocating: its read buffer
// as large as the largest block and its codec set up by decoding the first block (what libtiff
// says about it dropped; the decode proper says it again). Done before the planes are made and
// the workers start, whose stacks and heaps may leave no room: what the caller's handle decodes
// then cannot fail for memory, so a part a worker could not finish is still decoded. False when
// the first block does not decode: the page is then decoded on one thread, which meets the
// failure in its place.
bool PrepareCallersHandle(TIFF* tif, TiffIo& io, const Layout& l, std::uint64_t libraryBlock,
                          std::uint8_t* buffer)
{
    const std::uint32_t needed = NeededBlocks(tif, l);
    std::uint64_t largest = 1;
    for (std::uint32_t i = 0; i < needed; ++i) {
        int err = 0;
        const std::uint64_t count = TIFFGetStrileByteCountWithErr(tif, i, &err);
        if (err)
            return false;
        largest = std::max(largest, count); // within the file: CheckBlocksInFile saw to it
    }
    io.quiet = true;
    const bool ready =
        TIFFReadBufferSetup(tif, nullptr, static_cast<tmsize_t>(largest)) &&
        (l.tiled ? TIFFReadEncodedTile(tif, 0, buffer, static_cast<tmsize_t>(libraryBlock))
                 : TIFFReadEncodedStrip(tif, 0, buffer, static_cast<tmsize_t>(libraryBlock))) >= 0;
    io.quiet = false;
    io.reader.ClearPastEnd();
    return ready;
}

// Rows [first, end) of strips or tiles through `tif` into `block` (one buffer a colour plane
// when separate): the label rows they cover set to -1, their pixels stored. Stops, with None
// and `stopped` set, once `failedPart` names a part before `part`.
FailReason DecodeBlockRows(TIFF* tif, const TiffIo& io, const Layout& l, std::uint64_t libraryBlock,
                           const TiffBuffer* block, PageWriter& writer, std::uint32_t first,
                           std::uint32_t end, const std::atomic<int>& failedPart, int part, bool& stopped)
{
    stopped = false;
    const std::uint64_t rowBytes = BlockRowBytes(l);
    const std::uint64_t blockBytes = rowBytes * l.blockHeight;
    const int buffers = l.separate ? l.colour : 1;
    const auto firstRow = static_cast<std::uint32_t>(std::uint64_t(first) * l.blockHeight);
    const auto endRow =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(l.height, std::uint64_t(end) * l.blockHeight));
    FillLabelRows(writer.d, static_cast<int>(firstRow), static_cast<int>(endRow));
    const std::uint8_t* planes[3] = {block[0].get(), block[1].get(), block[2].get()};
    for (std::uint32_t y0 = firstRow; y0 < endRow; y0 += l.blockHeight) {
        if (failedPart.load(std::memory_order_relaxed) < part) {
            stopped = true;
            return FailReason::None;
        }
        const std::uint32_t rows = std::min(l.blockHeight, l.height - y0);
        for (std::uint32_t x0 = 0; x0 < l.width; x0 += l.blockWidth) {
            const std::uint32_t columns = std::min(l.blockWidth, l.width - x0);
            for (int b = 0; b < buffers; ++b) {
                const auto plane = static_cast<std::uint16_t>(b);
                const std::uint32_t index =
                    l.tiled ? TIFFComputeTile(tif, x0, y0, 0, plane) : TIFFComputeStrip(tif, y0, plane);
                const tmsize_t got = l.tiled ? TIFFReadEncodedTile(tif, index, block[b].get(),
                                                                   static_cast<tmsize_t>(libraryBlock))
                                             : TIFFReadEncodedStrip(tif, index, block[b].get(),
                                                                    static_cast<tmsize_t>(libraryBlock));
                // A strip's last rows may be missing only where the image ends.
                const std::uint64_t needed = l.tiled ? blockBytes : rowBytes * rows;
                if (got < 0 || static_cast<std::uint64_t>(got) < needed)
                    return BlockFailure(tif, io, index);
            }
            writer.StoreAny(planes, rowBytes, x0, y0, columns, rows);
        }
    }
    return FailReason::None;
}

// Decodes page `page` (selected on `tif`) of the file behind `fd`. A page of several rows of
// strips or tiles is cut into parts, each decoded on a thread and a TIFF handle of its own
// (libtiff's handles serve one thread at a time); the first part's handle is the caller's. A
// part its own handle could not open, decode whole or decode at all is then decoded, in image
// order, by the caller's handle, whose failure is the page's: a worker's failure may be its own
// (its codec's tables not allocated), not the file's. The messages of the parts up to the
// failing one are kept in image order, so the outcome and the text are those of one thread
// reading block after block.
FailReason DecodePage(int fd, int page, TIFF* tif, TiffIo& io, Layout& l, DecodedImage& d,
                      const Range16& range)
{
    // The pixel count first: it bounds every product below.
    const FailReason claimCheck = detail::CheckClaimedSize(l.width, l.height);
    if (claimCheck != FailReason::None)
        return claimCheck;
    constexpr std::uint32_t kMaxTileSide = 1u << 16;
    if (l.blockWidth > std::max(l.width, kMaxTileSide) || l.blockHeight > std::max(l.height, kMaxTileSide))
        return FailReason::Corrupt;
    const std::uint64_t rowBytes = BlockRowBytes(l);
    const std::uint64_t blockBytes = rowBytes * l.blockHeight;
    const int buffers = l.separate ? l.colour : 1;
    const std::uint64_t libraryBlock =
        static_cast<std::uint64_t>(l.tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif));
    if (libraryBlock == 0 || libraryBlock < blockBytes)
        return FailReason::Corrupt;
    // A tile far larger than the image it covers is a hostile claim, not a layout.
    const std::uint64_t imageBytes =
        (static_cast<std::uint64_t>(l.width) * l.samples * l.bits + 7) / 8 * l.height;
    if (libraryBlock > 2 * imageBytes + (std::uint64_t(1) << 24))
        return FailReason::Corrupt;
    const FailReason sizeCheck = detail::CheckClaimedSize(l.width, l.height, libraryBlock * buffers);
    if (sizeCheck != FailReason::None)
        return sizeCheck;
    // Only the colour samples are needed, so the bound counts those.
    const std::uint64_t colourBytes =
        (static_cast<std::uint64_t>(l.width) * l.colour * l.bits + 7) / 8 * l.height;
    const FailReason fileCheck = CheckBlocksInFile(tif, io, l, colourBytes);
    if (fileCheck != FailReason::None)
        return fileCheck;

    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const std::uint32_t blockRows = (l.height - 1) / l.blockHeight + 1;
    int parts = PartCount(l, blockRows, compression);
    // Every part decodes through buffers of its own: they must fit as the one part's did.
    if (parts > 1 && detail::CheckClaimedSize(l.width, l.height,
                                              libraryBlock * buffers * static_cast<std::uint64_t>(parts)) !=
                         FailReason::None)
        parts = 1;

    TiffBuffer block[parallel::kMaxParts][3];
    for (int p = 0; p < parts; ++p)
        for (int b = 0; b < buffers; ++b) {
            block[p][b].reset(static_cast<std::uint8_t*>(_TIFFmalloc(static_cast<tmsize_t>(libraryBlock))));
            if (!block[p][b])
                return FailReason::NoMemory;
        }
    // Before the planes: short of memory, they are what fails, as on one thread.
    if (parts > 1 && !PrepareCallersHandle(tif, io, l, libraryBlock, block[0][0].get())) {
        for (int p = 1; p < parts; ++p)
            for (TiffBuffer& b : block[p])
                b.reset();
        parts = 1;
    }
    // The workers' own handles, opened and made ready here too: reading a directory or setting
    // up a codec with the planes taking the memory is where libtiff fails worst. A part whose
    // handle cannot be made ready is decoded by the caller's handle afterwards.
    std::unique_ptr<PartHandle> handles[parallel::kMaxParts];
    for (int p = 1; p < parts; ++p) {
        handles[p].reset(new (std::nothrow) PartHandle(fd));
        if (handles[p] && (!OpenPart(*handles[p], page, l, libraryBlock) ||
                           !PrepareCallersHandle(handles[p]->tif.get(), handles[p]->io, l, libraryBlock,
                                                 block[p][0].get()))) {
            handles[p]->io.quiet = true;
            handles[p].reset();
        }
    }
    if (!AllocateDecodedUnfilled(d, static_cast<int>(l.width), static_cast<int>(l.height)) ||
        (l.bits == 16 && !l.palette && !AllocateWide(d)))
        return FailReason::NoMemory;

    io.reader.ClearPastEnd();
    struct Part {
        std::uint32_t first = 0;
        std::uint32_t end = 0;
        bool complete = false; // all its rows stored, or its failure found by the caller's handle
        FailReason reason = FailReason::None;
        int low = INT_MAX;
        int high = INT_MIN;
        HeldMessages held;
    };
    Part state[parallel::kMaxParts];
    // The first part that failed (on its own handle or the caller's): the parts after it stop.
    std::atomic<int> failedPart{INT_MAX};
    auto decode = [&](TIFF* t, TiffIo& partIo, int i, bool callers) {
        Part& p = state[i];
        p.held.Clear();
        partIo.held = &p.held;
        PageWriter writer{l, d};
        bool stopped = false;
        p.reason = DecodeBlockRows(t, partIo, l, libraryBlock, block[i], writer, p.first, p.end, failedPart,
                                   i, stopped);
        partIo.held = nullptr;
        p.low = writer.low;
        p.high = writer.high;
        p.complete = !stopped && (callers || p.reason == FailReason::None);
        if (p.reason != FailReason::None) {
            int seen = failedPart.load();
            while (i < seen && !failedPart.compare_exchange_weak(seen, i)) {
            }
        }
    };
    parallel::RunParts(static_cast<int>(blockRows), parts, [&](int i, int first, int end) {
        state[i].first = static_cast<std::uint32_t>(first);
        state[i].end = static_cast<std::uint32_t>(end);
        if (i == 0) {
            decode(tif, io, 0, true);
            return;
        }
        if (handles[i]) {
            decode(handles[i]->tif.get(), handles[i]->io, i, false);
            handles[i]->io.quiet = true; // closing it has nothing to say
        }
    });

    // The threads have ended; the caller's handle decodes what is left, never stopped.
    failedPart.store(INT_MAX);
    FailReason reason = FailReason::None;
    int low = INT_MAX;
    int high = INT_MIN;
    for (int i = 0; i < parts && reason == FailReason::None; ++i) {
        if (!state[i].complete)
            decode(tif, io, i, true);
        state[i].held.AddTo(io.detail);
        reason = state[i].reason;
        low = std::min(low, state[i].low);
        high = std::max(high, state[i].high);
    }
    if (reason != FailReason::None)
        return reason;
    if (l.bits == 16 && !l.palette && !detail::Finish16(d, range, low, high))
        return FailReason::NoMemory;
    return FailReason::None;
}

const char* KindOf(TIFF* tif)
{
    std::uint16_t photometric = 0;
    std::uint16_t samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        return res::kPageKindGrey;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
        return res::kPageKindRgb;
    case PHOTOMETRIC_PALETTE:
        return res::kPageKindPalette;
    case PHOTOMETRIC_SEPARATED:
        return res::kPageKindCmyk;
    default:
        return res::kPageKindOther;
    }
}

} // namespace

LoadResult DecodeTiff(int fd, DecodedImage& out, const DecodeOptions& options)
{
    out = DecodedImage{};
    TiffIo io(fd);
    if (!io.reader.Ok())
        return detail::Refused(FailReason::NoMemory);
    TiffHandle tif(OpenTiff(io));
    if (!tif) {
        const FailReason reason = OpenFailure(io);
        return detail::Refused(reason == FailReason::Corrupt && FirstDirectoryHasZeroSide(fd)
                                   ? FailReason::BadDimensions
                                   : reason,
                               io.detail.Take());
    }
    FailReason reason = SelectPage(tif.get(), io, options.page);
    std::unique_ptr<Layout> layout(new (std::nothrow) Layout);
    if (reason == FailReason::None && !layout)
        reason = FailReason::NoMemory;
    if (reason == FailReason::None)
        reason = ReadLayout(tif.get(), *layout);
    if (reason == FailReason::None)
        reason = DecodePage(fd, options.page, tif.get(), io, *layout, out, options.range16);
    if (reason == FailReason::None) {
        float xres = 0;
        float yres = 0;
        std::uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
        if (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER) {
            const double perMetre = unit == RESUNIT_INCH ? 100.0 / 2.54 : 100.0;
            if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres) && xres > 0 && xres * perMetre < INT_MAX)
                out.xPixelsPerMeter = static_cast<int>(xres * perMetre + 0.5);
            if (TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yres) && yres > 0 && yres * perMetre < INT_MAX)
                out.yPixelsPerMeter = static_cast<int>(yres * perMetre + 0.5);
        }
        const char* description = nullptr;
        if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEDESCRIPTION, &description))
            description = nullptr;
        xres = yres = 0;
        TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yres);
        const PixelSize size = TiffPixelSize(xres, yres, unit, description ? description : "");
        out.pixelWidthUm = size.width;
        out.pixelHeightUm = size.height;
    }
    tif.reset();
    if (reason != FailReason::None) {
        out = DecodedImage{};
        return detail::Refused(reason, io.detail.Take());
    }
    return detail::Loaded(io.detail.Take());
}

std::vector<PageInfo> ListTiffPages(int fd)
{
    std::vector<PageInfo> pages;
    TiffIo io(fd);
    TiffHandle tif(OpenTiff(io));
    if (!tif)
        return pages;
    // A loop of directories is caught by libtiff; the count bounds a hostile chain anyway.
    do {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint16_t bits = 1;
        std::uint16_t samples = 1;
        TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        PageInfo info;
        info.width = static_cast<int>(std::min<std::uint32_t>(width, INT_MAX));
        info.height = static_cast<int>(std::min<std::uint32_t>(height, INT_MAX));
        info.bitsPerSample = bits;
        info.channels = samples;
        info.kind = KindOf(tif.get());
        pages.push_back(std::move(info));
    } while (static_cast<int>(pages.size()) < kMaxPages && TIFFReadDirectory(tif.get()));
    if (static_cast<int>(pages.size()) == kMaxPages && TIFFReadDirectory(tif.get()))
        pages.back().unreadPagesFollow = true;
    return pages;
}

std::optional<std::pair<std::int64_t, std::int64_t>> ClaimedTiffSize(int fd, int page)
{
    TiffIo io(fd);
    TiffHandle tif(OpenTiff(io));
    if (!tif || SelectPage(tif.get(), io, page) != FailReason::None)
        return std::nullopt;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
        return std::nullopt;
    return std::pair<std::int64_t, std::int64_t>(width, height);
}

void SetTiffDecoderThreads(int count)
{
    g_threads.store(std::clamp(count, 0, parallel::kMaxParts), std::memory_order_relaxed);
}

} // namespace image
