// The TIFF, PNG and JPEG decoders, on files that the libraries themselves write into a
// temporary folder: every stored kind against the values it was written with (or the
// library's own decode where the data is lossy), the three 16-bit rules, pages, and cut,
// broken and hostile files.

#include <gtest/gtest.h>

#include <cstdio> // before jpeglib.h

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/image/decoders.h"
#include "core/image/image_file.h"
#include "core/state/buffers.h"
#include "core/state/memory.h"
#include "core/state/parallel.h"

namespace {

namespace fs = std::filesystem;
using image::DecodeOptions;
using image::FailReason;
using image::LoadResult;
using image::Range16;
using image::Range16Kind;

using Decoder = LoadResult (*)(int, DecodedImage&, const DecodeOptions&);

// A folder of its own for the fixtures, removed with its contents at the end.
class TempFolder {
public:
    // mkdtemp writes the unique name over the six X characters of its argument, which is why the
    // pattern is a modifiable string. The member is set only on success, so an empty path means
    // that no folder was made.
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "ostrana_formats_XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempFolder()
    {
        // The error_code overload reports a failed removal through ec instead of throwing, since
        // an exception leaving a destructor would end the program. An empty path is skipped, as
        // there is no folder to remove.
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    std::string File(const std::string& name) const { return (fs::path(m_path) / name).string(); }

private:
    std::string m_path;
};

// One folder serves all the tests of the program: the local static is made at the first call and
// removed with its contents at exit. Two fixtures of the same name and extension therefore
// overwrite each other, so a test must use its file before another writes that name.
TempFolder& Folder()
{
    static TempFolder folder;
    return folder;
}

class Fd {
public:
    // Owns the descriptor from open to destruction. A failed open leaves -1, which the destructor
    // does not close; callers that care check Get().
    explicit Fd(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Copying is ruled out because two owners of one number would close it twice, and the second
    // close could hit a descriptor that another thread had just been given.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Opens the file just for this one call and hands the decoder a descriptor, not a path. The
// default options are those of DecodeOptions itself. A file that cannot be opened is recorded as a
// test failure, but the decoder is still called, with -1.
LoadResult DecodeFile(Decoder decode, const std::string& path, DecodedImage& out,
                      const DecodeOptions& options = {})
{
    Fd fd(path);
    EXPECT_GE(fd.Get(), 0) << path;
    return decode(fd.Get(), out, options);
}

std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The two stream iterators select the range constructor, so the bytes are copied unformatted
    // to the end of the file. A file that cannot be opened gives an empty vector, which callers
    // notice by its size.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    // trunc matters because tests write the same name again and again with different lengths:
    // without it a shorter version could keep the tail of the longer one before it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Rgb {
    // The channels are int, not bytes, so an expected value outside 0 to 255 shows up as a
    // mismatch instead of wrapping round to a byte that happens to agree.
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << '(' << c.r << ',' << c.g << ',' << c.b << ')';
}

// Checks planes and off-screen image against the expected colour of every pixel, and that the
// label maps are -1.
void ExpectImage(const DecodedImage& d, int width, int height, const std::function<Rgb(int, int)>& expected,
                 const std::string& what)
{
    // The ASSERT lines leave this helper only, not the test that called it. They come first
    // because the loop below indexes every buffer with the expected size and would read null or
    // short arrays if one of them failed.
    ASSERT_EQ(d.width, width) << what;
    ASSERT_EQ(d.height, height) << what;
    ASSERT_TRUE(d.red && d.green && d.blue && d.bitmap && d.manualLabels && d.autoLabels) << what;
    // Counts the wrong pixels so that both loops stop at five: a decoder that gets a whole page
    // wrong then reports a handful of positions rather than hundreds.
    int wrong = 0;
    for (int y = 0; y < height && wrong < 5; ++y)
        for (int x = 0; x < width && wrong < 5; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            const Rgb want = expected(x, y);
            const Rgb got{d.red[i], d.green[i], d.blue[i]};
            // The off-screen image holds one word a pixel, with 0xFF on top and then red, green
            // and blue. For the colour (18, 52, 86) the word is 0xFF123456. It is built from the
            // expected colour, so planes and bitmap are checked independently of each other.
            const std::uint32_t word = 0xFF000000u | (static_cast<std::uint32_t>(want.r) << 16) |
                                       (static_cast<std::uint32_t>(want.g) << 8) |
                                       static_cast<std::uint32_t>(want.b);
            if (got != want || d.bitmap[i] != word || d.manualLabels[i] != -1 || d.autoLabels[i] != -1) {
                ++wrong;
                ADD_FAILURE() << what << " at (" << x << ',' << y << "): " << got << " bitmap " << std::hex
                              << d.bitmap[i] << std::dec << ", expected " << want;
            }
        }
}

// The contract of a failed decode: the stated reason, an outcome other than Loaded, and buffers
// left null. Because d is a reference, a decode written as the first argument has finished by the
// time the body looks at d.
void ExpectRefused(const LoadResult& r, const DecodedImage& d, FailReason reason, const std::string& what)
{
    EXPECT_EQ(r.reason, reason) << what << ": " << r.detail;
    EXPECT_NE(r.outcome, LoadOutcome::Loaded) << what;
    EXPECT_FALSE(d.red || d.bitmap || d.manualLabels) << what << ": nothing is kept";
}

// Captures what is written to the standard error while it lives: the libraries must print
// nothing.
class StderrCapture {
public:
    // Redirects descriptor 2 itself, so text is caught whether it goes through the stdio stream or
    // straight to the descriptor. All captures share one file, truncated here, so two of them must
    // not be alive at once.
    StderrCapture() : m_path(Folder().File("stderr.txt"))
    {
        // Anything still buffered in the stream belongs to the time before the capture; without
        // the flush it would land in the file and count as output of the code under test.
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Puts the standard error back even when an ASSERT leaves the test before it has called
    // Restore itself.
    ~StderrCapture() { Restore(); }
    std::string Restore()
    {
        // The redirection is undone only once, as m_saved is -1 afterwards. A second call, such as
        // the destructor's after a test has already asked for the text, does no more than read the
        // file again.
        if (m_saved >= 0) {
            // Flushed while descriptor 2 still points at the file; after dup2 the buffered text
            // would go to the real standard error and the capture would look empty.
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
        }
        const std::vector<unsigned char> bytes = ReadBytes(m_path);
        return {bytes.begin(), bytes.end()};
    }

private:
    std::string m_path;
    int m_saved = -1;
};

// The sample a fixture stores at (x, y) in channel c, for samples of `bits` bits.
unsigned Pattern(int x, int y, int c, int bits)
{
    const unsigned v = static_cast<unsigned>((x * 37 + y * 101 + c * 71) ^ (x * y * 13 + c));
    // The small v would fill only the lowest part of a 16-bit range. The product wraps in 32-bit
    // unsigned arithmetic and its upper half is taken, which spreads the samples over 0 to 65535.
    if (bits == 16)
        return (v * 2654435761u) >> 16;
    return v & ((1u << bits) - 1);
}

// Widens a sample of fewer than 8 bits as viewers show it.
int Widen(unsigned v, int bits)
{
    // Maps the largest sample to 255 and zero to zero. A 4-bit 7 becomes 7 * 255 / 15 = 119 and a
    // 2-bit 2 becomes 170; the division leaves no remainder for 1, 2 or 4 bits, as 255 is a
    // multiple of 1, 3 and 15.
    return bits == 8 ? static_cast<int>(v) : static_cast<int>(v * 255 / ((1u << bits) - 1));
}

// Packs samples of `bits` bits, most significant first, as TIFF and PNG store them.
void PackSample(std::vector<unsigned char>& row, std::size_t i, unsigned v, int bits, bool bigEndian16)
{
    // The index i counts samples, not pixels or bytes. For 16 bits the byte order depends on the
    // library: PNG rows are handed over big-endian, while libtiff takes samples in the machine's
    // own order and swaps them itself when the file's order differs.
    if (bits == 16) {
        if (bigEndian16) {
            row[2 * i] = static_cast<unsigned char>(v >> 8);
            row[2 * i + 1] = static_cast<unsigned char>(v);
        } else {
            const std::uint16_t s = static_cast<std::uint16_t>(v);
            std::memcpy(&row[2 * i], &s, 2);
        }
    } else if (bits == 8) {
        row[i] = static_cast<unsigned char>(v);
    } else {
        // For 2-bit samples, sample 5 starts at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4. No
        // sample straddles two bytes, since 1, 2 and 4 divide 8. The bits are only ORed in, so the
        // row must have been zeroed beforehand.
        const std::size_t bit = i * bits;
        row[bit / 8] |= static_cast<unsigned char>(v << (8 - bits - bit % 8));
    }
}

// ---------------------------------------------------------------------------------------------
// TIFF

struct TiffCase {
    // The tables fill this struct by position, so the order of the fields matters and a new one
    // belongs at the end with a default. What a row leaves out means contiguous samples in strips,
    // uncompressed and little-endian. The name is also the stem of the file's name.
    const char* name;
    int bits;
    int samples;
    std::uint16_t photometric;
    bool separate = false;
    bool tiled = false;
    std::uint16_t compression = COMPRESSION_NONE;
    bool bigEndian = false;
    bool eightBitColormap = false; // an old writer's map: entries below 256
};

// With 16-pixel tiles a 37 x 23 page has three columns and two rows of them, the last ones
// covering just 5 columns and 7 rows. In strips of 5 rows the last strip has 3. A 1-bit row takes
// 5 bytes with 3 bits left over.
constexpr int kW = 37; // odd sizes: partial strips and tiles at the edges
constexpr int kH = 23;

std::uint16_t ColormapEntry(int c, int i, bool eightBit)
{
    const int v = (i * 53 + c * 97 + 11) % 256;
    // For c = 0 and i = 1, v is 64. An old eight-bit map stores 64 as it stands; a full map stores
    // 64 * 257 + 1 = 16449, whose high byte is 64 again. The noise makes a reader that uses the
    // low byte visible.
    return static_cast<std::uint16_t>(eightBit ? v : v * 257 + (i % 3)); // low byte noise on purpose
}

// Writes one directory of `layout` from Pattern (seed shifts the pattern between pages).
void WriteTiffDirectory(TIFF* tif, const TiffCase& layout, int width, int height, int seed)
{
    // The tags that describe the layout have to be set before the first strip or tile, because
    // libtiff sizes and encodes the data by them.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, layout.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // Comes before the JPEG settings below: quality and colour mode are tags that the codec brings
    // along, so libtiff knows them only once the compression is chosen.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
    const bool ycbcr = layout.photometric == PHOTOMETRIC_YCBCR;
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    if (layout.compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
        if (ycbcr)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    // Samples beyond the colour ones have to be declared as extra. For grey with alpha that is 2 -
    // 1 = 1 and for RGBA 4 - 3 = 1, both marked as alpha that has not been multiplied into the
    // colours.
    const int colour = layout.photometric == PHOTOMETRIC_RGB || ycbcr ? 3 : 1;
    if (layout.samples > colour) {
        std::vector<std::uint16_t> extra(layout.samples - colour, EXTRASAMPLE_UNASSALPHA);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(extra.size()), extra.data());
    }
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
        // libtiff reads 1 << bits entries from each of the three arrays, without being told a
        // length: 256 for an 8-bit palette, 4 for a 2-bit one. The arrays must therefore be
        // complete before the tag is set.
        std::vector<std::uint16_t> map[3];
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < (1 << layout.bits); ++i)
                map[c].push_back(ColormapEntry(c, i, layout.eightBitColormap));
        TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    // The two resolutions differ so that a decoder which swaps the axes, or uses one of them for
    // both, is caught by the tests that check pixels per metre.
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 150.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);

    // Separate planes store one sample a pixel in blocks of their own, contiguous ones store all
    // samples side by side. A planar RGBA page is thus written as 4 passes of 1 sample, a
    // contiguous one as 1 pass of 4.
    const int planes = layout.separate ? layout.samples : 1;
    const int perPixel = layout.separate ? 1 : layout.samples;
    // Fills one strip or tile whose top left pixel is (x0, y0). Either plane or s is zero at any
    // time, depending on the layout, so plane + s is the channel in both.
    auto fill = [&](std::vector<unsigned char>& buf, std::size_t rowBytes, int x0, int y0, int bw, int bh,
                    int plane) {
        std::fill(buf.begin(), buf.end(), 0);
        for (int r = 0; r < bh; ++r) {
            // Each row starts as zeros because PackSample ORs small samples into it. Leftovers of
            // the row before would otherwise mix with the new bits.
            std::vector<unsigned char> row(rowBytes, 0);
            for (int x = 0; x < bw; ++x)
                for (int s = 0; s < perPixel; ++s) {
                    const int px = x0 + x, py = y0 + r;
                    // Edge tiles reach past the page. Their surplus pixels are stored as 0 rather
                    // than from Pattern, and the seed shifts x alone, so each page of a file has
                    // its own picture.
                    const unsigned v =
                        px < width && py < height ? Pattern(px + seed, py, plane + s, layout.bits) : 0;
                    PackSample(row, static_cast<std::size_t>(x) * perPixel + s, v, layout.bits, false);
                }
            std::copy(row.begin(), row.end(), buf.begin() + static_cast<std::ptrdiff_t>(r * rowBytes));
        }
    };
    if (layout.tiled) {
        constexpr int kTile = 16;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
        // A tile's row is full width even at the right edge of the page, unlike a strip's. In
        // 4-bit grey it is (16 * 4 + 7) / 8 = 8 bytes.
        const std::size_t rowBytes = (static_cast<std::size_t>(kTile) * perPixel * layout.bits + 7) / 8;
        std::vector<unsigned char> buf(rowBytes * kTile);
        for (int p = 0; p < planes; ++p)
            for (int y = 0; y < height; y += kTile)
                for (int x = 0; x < width; x += kTile) {
                    fill(buf, rowBytes, x, y, kTile, kTile, p);
                    ASSERT_GE(TIFFWriteTile(tif, buf.data(), x, y, 0, static_cast<std::uint16_t>(p)), 0);
                }
    } else {
        // A strip of JPEG data must hold whole blocks of the subsampled colour, 16 rows here,
        // except for the last. The 23 rows become strips of 16 and 7 with JPEG, and of 5, 5, 5, 5
        // and 3 without.
        const int rowsPerStrip = layout.compression == COMPRESSION_JPEG ? 16 : 5; // whole JPEG MCUs
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        const std::size_t rowBytes = (static_cast<std::size_t>(width) * perPixel * layout.bits + 7) / 8;
        std::vector<unsigned char> buf(rowBytes * rowsPerStrip);
        for (int p = 0; p < planes; ++p)
            for (int y = 0; y < height; y += rowsPerStrip) {
                // The last strip has just the rows that remain, and the byte count passed to
                // libtiff shrinks with it. A count for the full strip would store rows that the
                // page does not have.
                const int rows = std::min(rowsPerStrip, height - y);
                fill(buf, rowBytes, 0, y, width, rows, p);
                // With separate planes the strips of one plane follow those of the plane before,
                // so row 0 of plane 1 is strip 5 on a page of 23 rows. libtiff works that out from
                // row and plane.
                const std::uint32_t strip = TIFFComputeStrip(tif, y, static_cast<std::uint16_t>(p));
                ASSERT_GE(
                    TIFFWriteEncodedStrip(tif, strip, buf.data(), static_cast<tmsize_t>(rowBytes * rows)), 0);
            }
    }
    // Ends the page: the directory goes into the file behind the pixel data, and the handle starts
    // an empty one for the next page. Since the directory comes last, a file cut in half has lost
    // it, which the tests of cut files count on.
    ASSERT_TRUE(TIFFWriteDirectory(tif));
}

// The mode letter after w picks the byte order, l or b. Page p, counted from 0, is p pixels wider
// and 2 * p rows higher than the first and has the seed 5 * p, so a decoder that opens the wrong
// page fails on the size as well as the colours.
std::string WriteTiff(const TiffCase& layout, int pages = 1, int width = kW, int height = kH)
{
    const std::string path = Folder().File(std::string(layout.name) + ".tif");
    TIFF* tif = TIFFOpen(path.c_str(), layout.bigEndian ? "wb" : "wl");
    EXPECT_NE(tif, nullptr);
    if (!tif)
        return path;
    for (int p = 0; p < pages; ++p)
        WriteTiffDirectory(tif, layout, width + p, height + 2 * p, p * 5);
    TIFFClose(tif);
    return path;
}

// What libtiff's own RGBA reading shows for page `page` of the file, top row first.
std::vector<std::uint32_t> TiffRgba(const std::string& path, int& width, int& height)
{
    // Reads the directory that TIFFOpen stands on, the first one. A failure to open or to read
    // gives an empty vector, which callers turn into a test failure by checking the size before
    // they index it.
    std::vector<std::uint32_t> rgba;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return rgba;
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    rgba.resize(static_cast<std::size_t>(w) * h);
    // The orientation is asked for by name because libtiff's plain RGBA reading puts the bottom
    // row first, and the callers index from the top.
    if (!TIFFReadRGBAImageOriented(tif, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0))
        rgba.clear();
    TIFFClose(tif);
    return rgba;
}

// The colour a fixture of eight or fewer bits holds at (x, y), read literally.
Rgb ExpectedTiff8(const TiffCase& layout, int x, int y, int seed = 0)
{
    // The seed has to be the one the page was written with, 5 for each page after the first.
    // Otherwise the formula describes a picture that is shifted sideways.
    auto sample = [&](int c) { return Pattern(x + seed, y, c, layout.bits); };
    switch (layout.photometric) {
    case PHOTOMETRIC_PALETTE: {
        const int i = static_cast<int>(sample(0));
        // Mirrors the two kinds of colour map: entries of an old map are colours already, entries
        // of a full one give the colour in their high byte.
        auto entry = [&](int c) {
            const int v = ColormapEntry(c, i, layout.eightBitColormap);
            return layout.eightBitColormap ? v : v >> 8;
        };
        return {entry(0), entry(1), entry(2)};
    }
    case PHOTOMETRIC_MINISWHITE: {
        // Zero means white here, so the widened sample is turned round: a 1-bit 1 widens to 255
        // and is expected as 0, black.
        const int v = 255 - Widen(sample(0), layout.bits);
        return {v, v, v};
    }
    case PHOTOMETRIC_MINISBLACK: {
        const int v = Widen(sample(0), layout.bits);
        return {v, v, v};
    }
    default:
        // RGB in either arrangement. A fourth sample, the alpha, is left out, because the decoders
        // are expected to give the stored colours without composing them over anything.
        return {Widen(sample(0), layout.bits), Widen(sample(1), layout.bits), Widen(sample(2), layout.bits)};
    }
}

// Shared with the tests of decoding on several threads, so a row added here is covered there as
// well. The rows hold 8 bits at most and lossless compression, as ExpectedTiff8 works the colours
// out exactly.
const TiffCase kTiffCases[] = {
    {"grey8", 8, 1, PHOTOMETRIC_MINISBLACK},
    {"grey8_white", 8, 1, PHOTOMETRIC_MINISWHITE},
    {"grey4", 4, 1, PHOTOMETRIC_MINISBLACK},
    {"grey1_white", 1, 1, PHOTOMETRIC_MINISWHITE},
    {"grey_alpha8", 8, 2, PHOTOMETRIC_MINISBLACK},
    {"rgb8", 8, 3, PHOTOMETRIC_RGB},
    {"rgb8_be", 8, 3, PHOTOMETRIC_RGB, false, false, COMPRESSION_NONE, true},
    {"rgba8", 8, 4, PHOTOMETRIC_RGB},
    {"rgb8_planar", 8, 3, PHOTOMETRIC_RGB, true},
    {"rgba8_planar_tiles", 8, 4, PHOTOMETRIC_RGB, true, true},
    {"rgb8_tiles", 8, 3, PHOTOMETRIC_RGB, false, true},
    {"rgb8_lzw", 8, 3, PHOTOMETRIC_RGB, false, false, COMPRESSION_LZW},
    {"rgb8_deflate_be", 8, 3, PHOTOMETRIC_RGB, false, false, COMPRESSION_ADOBE_DEFLATE, true},
    {"rgb8_packbits_tiles", 8, 3, PHOTOMETRIC_RGB, false, true, COMPRESSION_PACKBITS},
    {"grey8_lzw_planar_be", 8, 1, PHOTOMETRIC_MINISBLACK, true, false, COMPRESSION_LZW, true},
    {"palette8", 8, 1, PHOTOMETRIC_PALETTE},
    {"palette8_old_map", 8, 1, PHOTOMETRIC_PALETTE, false, false, COMPRESSION_NONE, false, true},
    {"palette4_lzw_tiles", 4, 1, PHOTOMETRIC_PALETTE, false, true, COMPRESSION_LZW},
    {"palette2_be", 2, 1, PHOTOMETRIC_PALETTE, false, false, COMPRESSION_PACKBITS, true},
};

// Compares each kind twice: with the values that went into the file, and then with libtiff's own
// reading of it. The second comparison would show a mistake that the writing helper and the
// expected colours have in common.
TEST(TiffDecoder, EveryStoredKindGivesTheWrittenColours)
{
    for (const TiffCase& layout : kTiffCases) {
        const std::string path = WriteTiff(layout);
        DecodedImage d;
        const LoadResult r = DecodeFile(image::DecodeTiff, path, d);
        ASSERT_EQ(r.reason, FailReason::None) << layout.name << ": " << r.detail;
        EXPECT_EQ(r.outcome, LoadOutcome::Loaded) << layout.name;
        ExpectImage(
            d, kW, kH, [&](int x, int y) { return ExpectedTiff8(layout, x, y); }, layout.name);
        EXPECT_EQ(d.xPixelsPerMeter, 11811) << layout.name; // 300 per inch
        // 150 per inch are 150 / 0.0254 = 5905.5 per metre, so this value holds only if the
        // decoder rounds to the nearest number; cutting off the fraction would give 5905.
        EXPECT_EQ(d.yPixelsPerMeter, 5906) << layout.name;

        // libtiff's own RGBA reading shows the same (alpha aside).
        int w = 0, h = 0;
        const std::vector<std::uint32_t> rgba = TiffRgba(path, w, h);
        if (layout.samples > (layout.photometric == PHOTOMETRIC_RGB ? 3 : 1))
            continue; // RGBA reading premultiplies or composes alpha
        // Checked before the lambda indexes the vector, which is empty if libtiff could not read
        // the file.
        ASSERT_EQ(rgba.size(), static_cast<std::size_t>(kW) * kH) << layout.name;
        ExpectImage(
            d, kW, kH,
            [&](int x, int y) {
                const std::uint32_t p = rgba[static_cast<std::size_t>(y) * kW + x];
                return Rgb{static_cast<int>(TIFFGetR(p)), static_cast<int>(TIFFGetG(p)),
                           static_cast<int>(TIFFGetB(p))};
            },
            std::string(layout.name) + " against libtiff RGBA");
    }
}

// JPEG is lossy, so the written pattern is no longer the answer. libtiff's own reading is taken
// instead, and compared without any tolerance: the decoder has to arrive at the very same bytes,
// for YCbCr, RGB and grey, in strips and in tiles.
TEST(TiffDecoder, JpegCompressionDecodesAsLibtiffDoes)
{
    const TiffCase cases[] = {
        {"jpeg_ycbcr_strips", 8, 3, PHOTOMETRIC_YCBCR, false, false, COMPRESSION_JPEG},
        {"jpeg_ycbcr_tiles_be", 8, 3, PHOTOMETRIC_YCBCR, false, true, COMPRESSION_JPEG, true},
        {"jpeg_rgb_strips", 8, 3, PHOTOMETRIC_RGB, false, false, COMPRESSION_JPEG},
        {"jpeg_grey_tiles", 8, 1, PHOTOMETRIC_MINISBLACK, false, true, COMPRESSION_JPEG},
    };
    for (const TiffCase& layout : cases) {
        const std::string path = WriteTiff(layout);
        DecodedImage d;
        const LoadResult r = DecodeFile(image::DecodeTiff, path, d);
        ASSERT_EQ(r.reason, FailReason::None) << layout.name << ": " << r.detail;
        int w = 0, h = 0;
        const std::vector<std::uint32_t> rgba = TiffRgba(path, w, h);
        ASSERT_EQ(rgba.size(), static_cast<std::size_t>(kW) * kH) << layout.name;
        ExpectImage(
            d, kW, kH,
            [&](int x, int y) {
                const std::uint32_t p = rgba[static_cast<std::size_t>(y) * kW + x];
                return Rgb{static_cast<int>(TIFFGetR(p)), static_cast<int>(TIFFGetG(p)),
                           static_cast<int>(TIFFGetB(p))};
            },
            layout.name);
    }
}

// The 16-bit rules on four known samples: 1000 and 60000 are the page's extremes.
struct Rule16Case {
    const char* name;
    Range16 range;
    // One value for each entry of kSamples16. Under the automatic rule 30500 gives (30500 - 1000)
    // * 255 / 59000 = 127.5, rounded up to 128. The full rule gives 30500 / 257 = 118.7, so 119.
    // The fixed one gives 20500 * 255 / 40000 = 130.7, so 131, and clamps 1000 to 0 and 60000 to
    // 255.
    int expected[4];
};
const unsigned kSamples16[4] = {1000, 30500, 60000, 12345};
const Rule16Case kRule16Cases[] = {
    {"auto", {Range16Kind::Auto, 0, 65535}, {0, 128, 255, 49}},
    {"full", {Range16Kind::Full, 0, 65535}, {4, 119, 233, 48}},
    {"fixed", {Range16Kind::Fixed, 10000, 50000}, {0, 131, 255, 15}},
};

// Checks the three rules against numbers written out by hand. The tests of the 16-bit layouts
// compute their expectations with image::Map16 and image::Map16Full, so this one and its PNG twin
// are what ties those functions to fixed results.
TEST(TiffDecoder, SixteenBitRulesOnKnownSamples)
{
    const std::string path = Folder().File("grey16_known.tif");
    {
        // The letter b asks libtiff for big-endian data, so on a little-endian machine the decoder
        // also has to swap the bytes of each sample.
        TIFF* tif = TIFFOpen(path.c_str(), "wb");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 2); // alpha outside the colour's range
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        std::uint16_t row[8];
        for (int i = 0; i < 4; ++i) {
            row[2 * i] = static_cast<std::uint16_t>(kSamples16[i]);
            // The alpha values 65535 and 0 lie outside 1000 to 60000. If the decoder counted them
            // among the extremes, the automatic rule would stretch 0 to 65535 and give 4 for the
            // first sample instead of 0.
            row[2 * i + 1] = static_cast<std::uint16_t>(i % 2 ? 0 : 65535);
        }
        ASSERT_EQ(TIFFWriteScanline(tif, row, 0, 0), 1);
        // The directory is written by the close, so the file is not readable before it. The braces
        // keep the handle from being used afterwards.
        TIFFClose(tif);
    }
    for (const Rule16Case& c : kRule16Cases) {
        DecodedImage d;
        DecodeOptions options;
        options.range16 = c.range;
        const LoadResult r = DecodeFile(image::DecodeTiff, path, d, options);
        ASSERT_EQ(r.reason, FailReason::None) << r.detail;
        ExpectImage(
            d, 4, 1,
            [&](int x, int) {
                return Rgb{c.expected[x], c.expected[x], c.expected[x]};
            },
            c.name);
    }
}

// Every 16-bit layout, each rule checked through Map16 with the extremes found literally.
TEST(TiffDecoder, SixteenBitLayoutsFollowTheRules)
{
    const TiffCase cases[] = {
        {"grey16", 16, 1, PHOTOMETRIC_MINISBLACK},
        {"grey16_white_be", 16, 1, PHOTOMETRIC_MINISWHITE, false, false, COMPRESSION_NONE, true},
        {"rgb16_lzw", 16, 3, PHOTOMETRIC_RGB, false, false, COMPRESSION_LZW},
        {"rgba16_planar_tiles_be", 16, 4, PHOTOMETRIC_RGB, true, true, COMPRESSION_ADOBE_DEFLATE, true},
        {"rgb16_tiles_packbits", 16, 3, PHOTOMETRIC_RGB, false, true, COMPRESSION_PACKBITS},
    };
    for (const TiffCase& layout : cases) {
        const std::string path = WriteTiff(layout);
        const int colour = layout.photometric == PHOTOMETRIC_RGB ? 3 : 1;
        // Gives the sample as the rules see it. Where zero means white it is turned round first,
        // so a stored 1000 counts as 64535, and the extremes are those of the turned values.
        auto raw = [&](int x, int y, int c) {
            const int v = static_cast<int>(Pattern(x, y, colour == 1 ? 0 : c, 16));
            return layout.photometric == PHOTOMETRIC_MINISWHITE ? 65535 - v : v;
        };
        // The automatic rule has one range for the whole page, common to the three colours and not
        // one for each. The loop over c stops at the colour channels, so alpha takes no part.
        int lo = INT_MAX, hi = INT_MIN;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < colour; ++c) {
                    lo = std::min(lo, raw(x, y, c));
                    hi = std::max(hi, raw(x, y, c));
                }
        // A page of a single value would have no range to stretch, and the automatic rule would
        // then prove nothing about the layout.
        ASSERT_LT(lo, hi);
        for (const Rule16Case& rule : kRule16Cases) {
            DecodedImage d;
            DecodeOptions options;
            options.range16 = rule.range;
            const LoadResult r = DecodeFile(image::DecodeTiff, path, d, options);
            ASSERT_EQ(r.reason, FailReason::None) << layout.name << ": " << r.detail;
            // Expected values come from the mapping functions themselves. What is tested here is
            // that the decoder finds the right samples, byte order, planes and extremes.
            auto map = [&](int v) {
                switch (rule.range.kind) {
                case Range16Kind::Auto:
                    return image::Map16(v, lo, hi);
                case Range16Kind::Full:
                    return image::Map16Full(v);
                default:
                    return image::Map16(v, rule.range.low, rule.range.high);
                }
            };
            ExpectImage(
                d, kW, kH,
                [&](int x, int y) {
                    const int r0 = map(raw(x, y, 0));
                    return colour == 1 ? Rgb{r0, r0, r0} : Rgb{r0, map(raw(x, y, 1)), map(raw(x, y, 2))};
                },
                std::string(layout.name) + " " + rule.name);
        }
    }
}

// Pages are counted from 1. Each of the three is read alone and must have its own size and
// picture, while 0, 4 and 100 are refused as NoPage rather than falling back to another page.
TEST(TiffDecoder, PagesAreDirectories)
{
    const TiffCase layout{"three_pages", 8, 3, PHOTOMETRIC_RGB, false, false, COMPRESSION_LZW};
    const std::string path = WriteTiff(layout, 3);
    for (int page = 1; page <= 3; ++page) {
        DecodedImage d;
        DecodeOptions options;
        options.page = page;
        const LoadResult r = DecodeFile(image::DecodeTiff, path, d, options);
        ASSERT_EQ(r.reason, FailReason::None) << page << ": " << r.detail;
        // Follows WriteTiff, where page 3 has the seed 10 and measures 39 x 27.
        const int seed = (page - 1) * 5;
        ExpectImage(
            d, kW + page - 1, kH + 2 * (page - 1),
            [&](int x, int y) { return ExpectedTiff8(layout, x, y, seed); }, "page " + std::to_string(page));
    }
    for (int page : {0, 4, 100}) {
        DecodedImage d;
        DecodeOptions options;
        options.page = page;
        ExpectRefused(DecodeFile(image::DecodeTiff, path, d, options), d, FailReason::NoPage,
                      "page " + std::to_string(page));
    }
    // One descriptor is used for the listing and then for two questions about sizes, so none of
    // these calls may close it; it stays the property of fd.
    Fd fd(path);
    const std::vector<image::PageInfo> pages = image::ListTiffPages(fd.Get());
    ASSERT_EQ(pages.size(), 3u);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(pages[p].width, kW + p);
        EXPECT_EQ(pages[p].height, kH + 2 * p);
        EXPECT_EQ(pages[p].bitsPerSample, 8);
        EXPECT_EQ(pages[p].channels, 3);
        EXPECT_EQ(pages[p].kind, "RGB");
    }
    const auto size = image::ClaimedTiffSize(fd.Get(), 2);
    ASSERT_TRUE(size.has_value());
    // Page 2 is 38 x 25. Asking for page 4 must give no size at all instead of that of the last
    // page.
    EXPECT_EQ(*size, std::make_pair(std::int64_t{kW + 1}, std::int64_t{kH + 2}));
    EXPECT_FALSE(image::ClaimedTiffSize(fd.Get(), 4).has_value());
}

// The files are well formed, so the answer must be Unsupported and not Corrupt: the user's file is
// in order, only its kind is not read.
TEST(TiffDecoder, KindsItDoesNotReadAreUnsupported)
{
    struct Case {
        const char* name;
        int bits;
        int samples;
        std::uint16_t photometric;
        std::uint16_t format;
    };
    // Each row leaves the supported kinds in one respect. signed16, for instance, differs from a
    // readable 16-bit grey page in nothing but the sample format tag, so a decoder that ignored
    // the tag would load it with wrong values.
    const Case cases[] = {
        {"float32", 32, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP},
        {"signed16", 16, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT},
        {"cmyk8", 8, 4, PHOTOMETRIC_SEPARATED, SAMPLEFORMAT_UINT},
        {"grey12", 12, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT},
    };
    for (const Case& c : cases) {
        const std::string path = Folder().File(std::string(c.name) + ".tif");
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.samples);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, c.format);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.photometric);
        // Rounded up to whole bytes: four 12-bit samples are 48 bits, 6 bytes, and four 32-bit
        // ones 16 bytes. The content does not matter, as the refusal rests on the directory.
        std::vector<unsigned char> row(static_cast<std::size_t>(4 * c.samples * c.bits + 7) / 8, 0x55);
        for (int y = 0; y < 2; ++y)
            ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
        TIFFClose(tif);
        DecodedImage d;
        ExpectRefused(DecodeFile(image::DecodeTiff, path, d), d, FailReason::Unsupported, c.name);
    }
}

// ---------------------------------------------------------------------------------------------
// PNG

struct PngCase {
    const char* name;
    int colorType;
    int bits;
    bool interlaced;
    // The decoders are expected to ignore transparency, so a case with this flag has the same
    // expected colours as one without it.
    bool transparency = false; // a tRNS chunk
};

std::uint8_t PaletteEntry(int c, int i)
{
    // 29 is odd, so the 256 indices of a palette give 256 different values in each channel. A
    // wrong index therefore gives a wrong colour.
    return static_cast<std::uint8_t>((i * 29 + c * 83 + 7) % 256);
}

std::string WritePng(const PngCase& layout, int width = kW, int height = kH)
{
    const std::string path = Folder().File(std::string(layout.name) + ".png");
    FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then returns non-zero.
    // It has to be set before the calls that write; the branch releases the structures and the
    // file, and the test goes on with a recorded failure.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng could not write " << path;
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return path;
    }
    png_init_io(png, file);
    // Palette, transparency and resolution are stored in info after this call, because they depend
    // on the type and depth given here, and before png_write_info, which puts them into the file.
    png_set_IHDR(png, info, width, height, layout.bits, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> palette(1u << layout.bits);
        for (int i = 0; i < static_cast<int>(palette.size()); ++i)
            palette[i] = {PaletteEntry(0, i), PaletteEntry(1, i), PaletteEntry(2, i)};
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        if (layout.transparency) {
            std::vector<png_byte> alpha(palette.size());
            for (std::size_t i = 0; i < alpha.size(); ++i)
                alpha[i] = static_cast<png_byte>(i * 37);
            png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
        }
    } else if (layout.transparency) {
        // Grey and RGB files mark one colour as transparent instead. In a grey file it is the
        // sample that pixel (1, 1) holds, 7 at 4 bits, so at least that pixel would change if the
        // decoder applied the key.
        png_color_16 key{};
        key.gray = key.red = key.green = key.blue = static_cast<png_uint_16>(Pattern(1, 1, 0, layout.bits));
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // Already per metre, so these have to come back exactly. They are the numbers that the TIFF
    // fixtures reach from 300 and 150 per inch.
    png_set_pHYs(png, info, 11811, 5906, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // Taken from libpng after the header is set: 1 for grey and palette, 2 for grey with alpha, 3
    // for RGB and 4 for RGBA. A 1-bit row of 37 pixels is then (37 + 7) / 8 = 5 bytes.
    const int channels = png_get_channels(png, info);
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * channels * layout.bits + 7) / 8;
    // All rows are held in memory at once because an interlaced file goes over the picture in
    // seven passes. The outer vector has its final size here, so the row pointers collected below
    // stay valid.
    std::vector<std::vector<unsigned char>> rows(height, std::vector<unsigned char>(rowBytes, 0));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                PackSample(rows[y], static_cast<std::size_t>(x) * channels + c, Pattern(x, y, c, layout.bits),
                           layout.bits, true);
        pointers.push_back(rows[y].data());
    }
    // Makes all the passes of an interlaced file by itself, so both kinds are written through the
    // same call.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return path;
}

// Covers the depths up to 8 bits, plain and interlaced, with and without a transparency chunk. The
// resolution is checked along with the colours, since it is stored in a chunk of its own.
TEST(PngDecoder, EveryStoredKindGivesTheWrittenColours)
{
    const PngCase cases[] = {
        {"g1", PNG_COLOR_TYPE_GRAY, 1, false},          {"g2_i", PNG_COLOR_TYPE_GRAY, 2, true},
        {"g4", PNG_COLOR_TYPE_GRAY, 4, false, true},    {"g8_i", PNG_COLOR_TYPE_GRAY, 8, true},
        {"g8", PNG_COLOR_TYPE_GRAY, 8, false},          {"ga8_i", PNG_COLOR_TYPE_GRAY_ALPHA, 8, true},
        {"p1", PNG_COLOR_TYPE_PALETTE, 1, false},       {"p2_i", PNG_COLOR_TYPE_PALETTE, 2, true, true},
        {"p4", PNG_COLOR_TYPE_PALETTE, 4, false, true}, {"p8", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"p8_i", PNG_COLOR_TYPE_PALETTE, 8, true},      {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"rgb8_i", PNG_COLOR_TYPE_RGB, 8, true},        {"rgba8", PNG_COLOR_TYPE_RGBA, 8, false},
        {"rgba8_i", PNG_COLOR_TYPE_RGBA, 8, true},
    };
    for (const PngCase& layout : cases) {
        const std::string path = WritePng(layout);
        DecodedImage d;
        const LoadResult r = DecodeFile(image::DecodePng, path, d);
        ASSERT_EQ(r.reason, FailReason::None) << layout.name << ": " << r.detail;
        EXPECT_EQ(d.xPixelsPerMeter, 11811) << layout.name;
        EXPECT_EQ(d.yPixelsPerMeter, 5906) << layout.name;
        ExpectImage(
            d, kW, kH,
            [&](int x, int y) {
                // A palette sample is an index and is not widened: a 2-bit 3 means entry 3, not
                // 255.
                if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
                    const int i = static_cast<int>(Pattern(x, y, 0, layout.bits));
                    return Rgb{PaletteEntry(0, i), PaletteEntry(1, i), PaletteEntry(2, i)};
                }
                // Without the colour bit the type is grey, with or without alpha. The sample is
                // widened to 8 bits and stands for all three channels.
                if ((layout.colorType & PNG_COLOR_MASK_COLOR) == 0) {
                    const int v = Widen(Pattern(x, y, 0, layout.bits), layout.bits);
                    return Rgb{v, v, v};
                }
                return Rgb{static_cast<int>(Pattern(x, y, 0, 8)), static_cast<int>(Pattern(x, y, 1, 8)),
                           static_cast<int>(Pattern(x, y, 2, 8))};
            },
            layout.name);
    }
}

// The twin of the TIFF test for 16-bit layouts. PNG has no kind where zero means white, so raw is
// the stored sample as it is.
TEST(PngDecoder, SixteenBitKindsFollowTheRules)
{
    const PngCase cases[] = {
        {"g16", PNG_COLOR_TYPE_GRAY, 16, false},        {"g16_i", PNG_COLOR_TYPE_GRAY, 16, true, true},
        {"ga16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false}, {"rgb16_i", PNG_COLOR_TYPE_RGB, 16, true},
        {"rgba16", PNG_COLOR_TYPE_RGBA, 16, false},     {"rgba16_i", PNG_COLOR_TYPE_RGBA, 16, true},
    };
    for (const PngCase& layout : cases) {
        const std::string path = WritePng(layout);
        const int colour = (layout.colorType & PNG_COLOR_MASK_COLOR) ? 3 : 1;
        auto raw = [&](int x, int y, int c) {
            return static_cast<int>(Pattern(x, y, colour == 1 ? 0 : c, 16));
        };
        // Extremes over the colour channels alone: alpha is channel 1 of grey and channel 3 of
        // RGBA, and the loop over c reaches neither.
        int lo = INT_MAX, hi = INT_MIN;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < colour; ++c) {
                    lo = std::min(lo, raw(x, y, c));
                    hi = std::max(hi, raw(x, y, c));
                }
        for (const Rule16Case& rule : kRule16Cases) {
            DecodedImage d;
            DecodeOptions options;
            options.range16 = rule.range;
            const LoadResult r = DecodeFile(image::DecodePng, path, d, options);
            ASSERT_EQ(r.reason, FailReason::None) << layout.name << ": " << r.detail;
            auto map = [&](int v) {
                return rule.range.kind == Range16Kind::Auto ? image::Map16(v, lo, hi)
                       : rule.range.kind == Range16Kind::Full
                           ? image::Map16Full(v)
                           : image::Map16(v, rule.range.low, rule.range.high);
            };
            ExpectImage(
                d, kW, kH,
                [&](int x, int y) {
                    const int r0 = map(raw(x, y, 0));
                    return colour == 1 ? Rgb{r0, r0, r0} : Rgb{r0, map(raw(x, y, 1)), map(raw(x, y, 2))};
                },
                std::string(layout.name) + " " + rule.name);
        }
    }
}

// A 16-bit page of more than a million pixels is mapped to 8 bits in chunks on several cores:
// every sample of every plane and of the off-screen image as the rule gives it.
TEST(PngDecoder, SixteenBitMappingOfALargePage)
{
    // 1100 x 1000 pixels are 1.1 million, just past the size named above. A much smaller page
    // would give the same colours without entering the path this test is for.
    constexpr int kWidth = 1100;
    constexpr int kHeight = 1000;
    // The sum is folded into 1000 to 60999, inside 16 bits and away from both ends. The automatic
    // rule therefore has to find the true extremes; taking 0 and 65535 would give other bytes.
    auto sample = [](int x, int y, int c) { return (x * 37 + y * 101 + c * 7919) % 60000 + 1000; };
    const std::string path = Folder().File("rgb16_large.png");
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_IHDR(png, info, kWidth, kHeight, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 1);
        png_write_info(png, info);
        // Six bytes a pixel: three channels of two bytes. The row is used again without clearing,
        // which 16-bit samples allow because PackSample assigns their bytes instead of ORing them.
        std::vector<unsigned char> row(static_cast<std::size_t>(kWidth) * 6);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    PackSample(row, 3 * x + c, static_cast<unsigned>(sample(x, y, c)), 16, true);
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
    }
    int lo = INT_MAX, hi = INT_MIN;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                lo = std::min(lo, sample(x, y, c));
                hi = std::max(hi, sample(x, y, c));
            }
    DecodedImage d;
    const LoadResult r = DecodeFile(image::DecodePng, path, d, DecodeOptions{});
    ASSERT_EQ(r.reason, FailReason::None) << r.detail;
    ASSERT_TRUE(d.bitmap);
    // Compares the planes and the packed word for each pixel and stops at the first difference, so
    // the message names the earliest wrong position. A chunk that was skipped or used a range of
    // its own would show there.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
            const std::uint32_t rr = static_cast<std::uint32_t>(image::Map16(sample(x, y, 0), lo, hi));
            const std::uint32_t gg = static_cast<std::uint32_t>(image::Map16(sample(x, y, 1), lo, hi));
            const std::uint32_t bb = static_cast<std::uint32_t>(image::Map16(sample(x, y, 2), lo, hi));
            ASSERT_EQ(d.red[i], rr) << x << "," << y;
            ASSERT_EQ(d.green[i], gg) << x << "," << y;
            ASSERT_EQ(d.blue[i], bb) << x << "," << y;
            ASSERT_EQ(d.bitmap[i], 0xFF000000u | (rr << 16) | (gg << 8) | bb) << x << "," << y;
        }
}

// Uses the samples and expected bytes of the TIFF test of the same name, so both decoders are held
// to one rule.
TEST(PngDecoder, SixteenBitRulesOnKnownSamples)
{
    const std::string path = Folder().File("g16_known.png");
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_IHDR(png, info, 4, 1, 16, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Four pixels of two samples of two bytes are 16 bytes. Grey sits at the even sample
        // indices and alpha at the odd ones, again outside the range of the grey values.
        std::vector<unsigned char> row(16);
        for (int i = 0; i < 4; ++i) {
            PackSample(row, 2 * i, kSamples16[i], 16, true);
            PackSample(row, 2 * i + 1, i % 2 ? 0 : 65535, 16, true);
        }
        png_write_row(png, row.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
    }
    for (const Rule16Case& c : kRule16Cases) {
        DecodedImage d;
        DecodeOptions options;
        options.range16 = c.range;
        const LoadResult r = DecodeFile(image::DecodePng, path, d, options);
        ASSERT_EQ(r.reason, FailReason::None) << r.detail;
        ExpectImage(
            d, 4, 1,
            [&](int x, int) {
                return Rgb{c.expected[x], c.expected[x], c.expected[x]};
            },
            c.name);
    }
}

// Rewrites the IHDR size of a PNG, with a correct CRC, to reach the size checks.
void PatchPngSize(std::vector<unsigned char>& bytes, std::uint32_t width, std::uint32_t height)
{
    // Writes the highest byte first, as PNG stores its integers: 10000 becomes 00 00 27 10.
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes[at + k] = static_cast<unsigned char>(v >> (24 - 8 * k));
    };
    // Eight bytes of signature, four of length and four of type come before the width, hence 16;
    // the height follows at 20.
    put(16, width);
    put(20, height);
    // CRC over type and data of IHDR: bytes 12 .. 28.
    std::uint32_t crc = 0xFFFFFFFFu;
    // Covers 17 bytes, the type and the 13 bytes of data, and works bit by bit without a table.
    // The mask is all ones when the lowest bit of crc is set and zero otherwise. With a stale
    // checksum the file would be refused for that and the size would not be reached.
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The sum started from all ones and is inverted at the end, as PNG prescribes. It is stored
    // directly behind the data, at byte 29.
    put(29, crc ^ 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------------------------
// JPEG

enum class JpegKind { Grey, Colour, Progressive, Colour444, Cmyk };

std::string WriteJpeg(const char* name, JpegKind kind, int width = kW, int height = kH)
{
    const std::string path = Folder().File(std::string(name) + ".jpg");
    FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so a fixture that cannot be
    // written stops the whole run.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = height;
    // The colour space must be set before jpeg_set_defaults, which chooses the stored colour space
    // and the sampling from it.
    cinfo.input_components = kind == JpegKind::Grey ? 1 : kind == JpegKind::Cmyk ? 4 : 3;
    cinfo.in_color_space = kind == JpegKind::Grey   ? JCS_GRAYSCALE
                           : kind == JpegKind::Cmyk ? JCS_CMYK
                                                    : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Quality, progression and sampling factors come after jpeg_set_defaults, which would
    // otherwise overwrite them.
    jpeg_set_quality(&cinfo, 85, TRUE);
    if (kind == JpegKind::Progressive)
        jpeg_simple_progression(&cinfo);
    // By default libjpeg stores the two colour components at half the width and height. Factors of
    // 1 for all three keep them at full size, so the decoder is also tried without any upsampling.
    if (kind == JpegKind::Colour444)
        for (int c = 0; c < 3; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    cinfo.density_unit = 2; // dots per centimetre
    cinfo.X_density = 118;
    cinfo.Y_density = 59;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * cinfo.input_components);
    // jpeg_write_scanlines advances next_scanline itself, which is both the row number for the
    // pattern and the end of the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < cinfo.input_components; ++c)
                row[static_cast<std::size_t>(x) * cinfo.input_components + c] =
                    static_cast<JSAMPLE>((x * 7 + y * 5 + c * 60) % 256);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Writes the data still held back and the end marker, so it has to come before the structure
    // is destroyed and the file closed.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
    return path;
}

// libjpeg's own decode of the file with its defaults, as RGB triples (grey copied).
std::vector<Rgb> LibjpegDecode(const std::string& path)
{
    // Filled row by row from the top, so that pixel (x, y) is at y * width + x. It stays empty if
    // the file cannot be opened.
    std::vector<Rgb> pixels;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return pixels;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // Sized from the output fields, which hold their final values only after
    // jpeg_start_decompress.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        // Handles one or three components a pixel. It is meant for the grey and colour fixtures; a
        // CMYK file has four and is not passed here.
        for (JDIMENSION x = 0; x < cinfo.output_width; ++x)
            pixels.push_back(cinfo.output_components == 1 ? Rgb{row[x], row[x], row[x]}
                                                          : Rgb{row[3 * x], row[3 * x + 1], row[3 * x + 2]});
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return pixels;
}

// The lossy data is compared with libjpeg's own default decode, byte for byte, so the decoder may
// not choose another transform or another way of upsampling. Stray bytes, 12-bit samples and CMYK
// follow as separate cases.
TEST(JpegDecoder, DecodesAsLibjpegWithItsDefaults)
{
    const struct {
        const char* name;
        JpegKind kind;
    } cases[] = {
        {"grey", JpegKind::Grey},
        {"colour", JpegKind::Colour},
        {"progressive", JpegKind::Progressive},
        {"colour444", JpegKind::Colour444},
    };
    for (const auto& c : cases) {
        const std::string path = WriteJpeg(c.name, c.kind);
        const std::vector<Rgb> reference = LibjpegDecode(path);
        ASSERT_EQ(reference.size(), static_cast<std::size_t>(kW) * kH) << c.name;
        DecodedImage d;
        const LoadResult r = DecodeFile(image::DecodeJpeg, path, d);
        ASSERT_EQ(r.reason, FailReason::None) << c.name << ": " << r.detail;
        ExpectImage(
            d, kW, kH, [&](int x, int y) { return reference[static_cast<std::size_t>(y) * kW + x]; }, c.name);
        // 118 dots per centimetre are 11800 per metre, and 59 are 5900.
        EXPECT_EQ(d.xPixelsPerMeter, 11800) << c.name;
        EXPECT_EQ(d.yPixelsPerMeter, 5900) << c.name;
        Fd fd(path);
        EXPECT_EQ(image::ClaimedJpegSize(fd.Get()), std::make_pair(std::int64_t{kW}, std::int64_t{kH}));
    }
    {
        // Stray bytes before a marker: libjpeg warns and decodes; the warning is kept, not printed.
        const std::string path = WriteJpeg("stray", JpegKind::Colour);
        std::vector<unsigned char> bytes = ReadBytes(path);
        // Offset 2 is right behind the start marker, where libjpeg expects the next marker and
        // skips whatever comes before it.
        bytes.insert(bytes.begin() + 2, {0x00, 0x11, 0x22});
        const std::string stray = Folder().File("stray_bytes.jpg");
        WriteBytes(stray, bytes);
        StderrCapture capture;
        DecodedImage d;
        const LoadResult r = DecodeFile(image::DecodeJpeg, stray, d);
        // Restoring first ends the capture with the decode. The warning has to turn up in r.detail
        // and nowhere else.
        EXPECT_EQ(capture.Restore(), "");
        EXPECT_EQ(r.reason, FailReason::None) << r.detail;
        EXPECT_NE(r.detail.find("extraneous"), std::string::npos) << r.detail;
        // Taken from the file without the stray bytes, so the colours must be those of the
        // undamaged picture.
        const std::vector<Rgb> reference = LibjpegDecode(path);
        ExpectImage(
            d, kW, kH, [&](int x, int y) { return reference[static_cast<std::size_t>(y) * kW + x]; },
            "stray");
    }
    {
        // The frame header claims 12-bit samples.
        std::vector<unsigned char> bytes = ReadBytes(WriteJpeg("precision", JpegKind::Colour));
        // Looks for the baseline frame header. Its marker and length take two bytes each, so the
        // sample precision is the byte at i + 4. Only the first match is changed.
        for (std::size_t i = 0; i + 4 < bytes.size(); ++i)
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
                bytes[i + 4] = 12;
                break;
            }
        const std::string path = Folder().File("precision12.jpg");
        WriteBytes(path, bytes);
        DecodedImage d;
        ExpectRefused(DecodeFile(image::DecodeJpeg, path, d), d, FailReason::Unsupported, "12-bit JPEG");
    }
    // Four components that have no plain conversion to RGB here: refused by kind, although libjpeg
    // can read the file.
    const std::string cmyk = WriteJpeg("cmyk", JpegKind::Cmyk);
    DecodedImage d;
    ExpectRefused(DecodeFile(image::DecodeJpeg, cmyk, d), d, FailReason::Unsupported, "CMYK");
}

// ---------------------------------------------------------------------------------------------
// Every decoder on broken files

struct FormatFixture {
    // Pairs a sound file with the decoder that reads it, so the loops below can damage files of
    // all formats in one way.
    const char* name;
    Decoder decode;
    std::string path;
};

// Writes the files anew on each call. The names start with "cut" to stay clear of the fixtures of
// the other tests.
std::vector<FormatFixture> Fixtures()
{
    return {
        {"TIFF strips", image::DecodeTiff,
         WriteTiff({"cut_strips", 8, 3, PHOTOMETRIC_RGB, false, false, COMPRESSION_LZW})},
        {"TIFF tiles", image::DecodeTiff,
         WriteTiff({"cut_tiles", 16, 3, PHOTOMETRIC_RGB, true, true, COMPRESSION_ADOBE_DEFLATE, true})},
        {"TIFF JPEG", image::DecodeTiff,
         WriteTiff({"cut_jpeg", 8, 3, PHOTOMETRIC_YCBCR, false, false, COMPRESSION_JPEG})},
        {"PNG", image::DecodePng, WritePng({"cut", PNG_COLOR_TYPE_RGB, 8, false})},
        {"PNG interlaced 16", image::DecodePng, WritePng({"cut_i16", PNG_COLOR_TYPE_RGBA, 16, true})},
        {"JPEG", image::DecodeJpeg, WriteJpeg("cut", JpegKind::Colour)},
        {"JPEG progressive", image::DecodeJpeg, WriteJpeg("cut_progressive", JpegKind::Progressive)},
    };
}

// First half of each file, then about two hundred lengths from empty to nearly whole. A cut file
// may load only when nothing but its tail is missing, and then with the same picture; a partly
// filled image is not accepted.
TEST(BrokenFiles, CutFilesAreRefusedOrComplete)
{
    for (const FormatFixture& f : Fixtures()) {
        const std::vector<unsigned char> whole = ReadBytes(f.path);
        ASSERT_GT(whole.size(), 100u) << f.name;
        DecodedImage full;
        ASSERT_EQ(DecodeFile(f.decode, f.path, full).reason, FailReason::None) << f.name;
        const std::string cut = Folder().File("cut.bin");

        // Half the file: its pixel data (or, for TIFF, the directory written after it) is gone.
        WriteBytes(cut, std::vector<unsigned char>(whole.begin(), whole.begin() + whole.size() / 2));
        DecodedImage d;
        ExpectRefused(DecodeFile(f.decode, cut, d), d, FailReason::CutShort, std::string(f.name) + " half");

        // Every length: refused, or loaded identical when only trailing bytes are missing.
        StderrCapture capture;
        // A file of 1000 bytes is tried at every fifth length. Below 400 bytes the step is 1, the
        // smallest that lets the loop advance.
        const std::size_t step = std::max<std::size_t>(1, whole.size() / 200);
        for (std::size_t length = 0; length < whole.size(); length += step) {
            WriteBytes(cut, std::vector<unsigned char>(whole.begin(), whole.begin() + length));
            DecodedImage part;
            const LoadResult r = DecodeFile(f.decode, cut, part);
            if (r.reason == FailReason::None) {
                // Loading is accepted only from more than nine tenths of the file, where the pixel
                // data can be complete and just an end marker or closing chunk is gone.
                ASSERT_GT(length, whole.size() * 9 / 10) << f.name << " loaded from " << length << " bytes";
                ASSERT_EQ(part.width, full.width);
                EXPECT_EQ(0, std::memcmp(part.bitmap.get(), full.bitmap.get(),
                                         sizeof(std::uint32_t) * full.width * full.height))
                    << f.name << " " << length;
            } else {
                // UnknownFormat is allowed too, since the shortest cuts, beginning with zero
                // bytes, do not even hold a signature.
                EXPECT_TRUE(r.reason == FailReason::CutShort || r.reason == FailReason::Corrupt ||
                            r.reason == FailReason::UnknownFormat)
                    << f.name << " " << length << ": " << static_cast<int>(r.reason) << " " << r.detail;
                EXPECT_FALSE(part.bitmap) << f.name << " " << length;
            }
        }
        EXPECT_EQ(capture.Restore(), "") << f.name;
    }
}

TEST(BrokenFiles, DamagedBytesNeverCrashOrPrint)
{
    // The fixed seed gives the same damage in every run, so a round that fails can be repeated.
    // The generator runs on across the fixtures; adding one in the middle changes the damage of
    // those behind it.
    std::mt19937 random(12345);
    for (const FormatFixture& f : Fixtures()) {
        const std::vector<unsigned char> whole = ReadBytes(f.path);
        const std::string broken = Folder().File("broken.bin");
        StderrCapture capture;
        for (int round = 0; round < 150; ++round) {
            std::vector<unsigned char> bytes = whole;
            // One to eight bytes are overwritten at random places. A place may be hit twice or get
            // the value it had, so a round can leave the file sound.
            const int changes = 1 + static_cast<int>(random() % 8);
            for (int k = 0; k < changes; ++k)
                bytes[random() % bytes.size()] = static_cast<unsigned char>(random());
            WriteBytes(broken, bytes);
            DecodedImage d;
            const LoadResult r = DecodeFile(f.decode, broken, d);
            // Damage in pixel data may go unnoticed, so loading is allowed. What counts is that
            // result and buffers agree: planes and bitmap after success, no bitmap after a
            // refusal.
            if (r.reason == FailReason::None) {
                ASSERT_TRUE(d.bitmap && d.red) << f.name;
                EXPECT_EQ(r.outcome, LoadOutcome::Loaded);
            } else {
                EXPECT_FALSE(d.bitmap) << f.name << " round " << round;
                EXPECT_NE(r.outcome, LoadOutcome::Loaded);
            }
        }
        EXPECT_EQ(capture.Restore(), "") << f.name;
    }
}

// Each kind of damage has to lead to its own reason, because that is what the user is told. The
// patched sizes have a correct checksum, so they are refused for the size itself.
TEST(BrokenFiles, SpecificDamageHasItsReason)
{
    // A PNG whose header claims an impossible or enormous size.
    const std::vector<unsigned char> png = ReadBytes(WritePng({"sizes", PNG_COLOR_TYPE_RGB, 8, false}));
    const struct {
        const char* name;
        std::uint32_t width, height;
        // The last row multiplies to 10,000,000,000 pixels, beyond INT_MAX with its 2,147,483,647,
        // although each side alone is harmless. The third row is one more than the largest side
        // that PNG allows.
        FailReason reason;
    } sizes[] = {
        {"zero width", 0, 10, FailReason::BadDimensions},
        {"zero height", 10, 0, FailReason::BadDimensions},
        {"beyond 2^31", 0x80000000u, 1, FailReason::BadDimensions},
        {"more than INT_MAX pixels", 100000, 100000, FailReason::TooLarge},
    };
    for (const auto& s : sizes) {
        std::vector<unsigned char> bytes = png;
        PatchPngSize(bytes, s.width, s.height);
        const std::string path = Folder().File("size.png");
        WriteBytes(path, bytes);
        DecodedImage d;
        ExpectRefused(DecodeFile(image::DecodePng, path, d), d, s.reason, s.name);
    }
    {
        std::vector<unsigned char> bytes = png;
        // Byte 18 is the third of the four width bytes, so 37 turns into 0x4025 = 16421. That is a
        // plausible width, and only the checksum tells that it is wrong.
        bytes[18] ^= 0x40; // the width, without mending the CRC
        const std::string path = Folder().File("crc.png");
        WriteBytes(path, bytes);
        DecodedImage d;
        const LoadResult r = DecodeFile(image::DecodePng, path, d);
        ExpectRefused(r, d, FailReason::Corrupt, "IHDR CRC");
        EXPECT_NE(r.detail.find("CRC"), std::string::npos) << r.detail;
    }
    {
        // A JPEG whose data after the start marker is noise.
        std::vector<unsigned char> bytes = ReadBytes(WriteJpeg("noise", JpegKind::Colour));
        // Keeps the two bytes of the start marker, so the file still passes for a JPEG at its
        // beginning. The filling is a formula and therefore the same in each run.
        for (std::size_t i = 2; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 7);
        const std::string path = Folder().File("noise.jpg");
        WriteBytes(path, bytes);
        DecodedImage d;
        const LoadResult r = DecodeFile(image::DecodeJpeg, path, d);
        ExpectRefused(r, d, FailReason::Corrupt, "JPEG noise");
        EXPECT_FALSE(r.detail.empty());
    }
    {
        // A TIFF whose first directory lies beyond the end of the file.
        std::vector<unsigned char> bytes = {'I', 'I', 42, 0, 0x00, 0x10, 0, 0};
        const std::string path = Folder().File("nodir.tif");
        WriteBytes(path, bytes);
        DecodedImage d;
        const LoadResult r = DecodeFile(image::DecodeTiff, path, d);
        EXPECT_TRUE(r.reason == FailReason::CutShort || r.reason == FailReason::Corrupt) << r.detail;
        EXPECT_FALSE(d.bitmap);
    }
}

// A little-endian TIFF of one directory, made by hand: `entries` as given, then `data`.
struct IfdEntry {
    std::uint16_t tag, type;
    // The value is the number itself when it fits into four bytes; otherwise it is the file offset
    // of an array with count elements. Which one applies follows from type and count, and the
    // caller has to supply the right one.
    std::uint32_t count, value;
};
// The directory starts at byte 8, right behind the header, and the data follows it. With n entries
// the data begins at 8 + 2 + 12 * n + 4, which callers need for their offsets. The entries are
// written in the order given; TIFF wants them sorted by tag.
std::vector<unsigned char> HandMadeTiff(const std::vector<IfdEntry>& entries, std::size_t dataBytes)
{
    std::vector<unsigned char> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](std::uint32_t v) {
        b.push_back(static_cast<unsigned char>(v));
        b.push_back(static_cast<unsigned char>(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put16(static_cast<std::uint32_t>(entries.size()));
    for (const IfdEntry& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(e.count);
        // A single short stands at the start of the four-byte field and the rest is padding.
        if (e.type == TIFF_SHORT && e.count == 1) {
            put16(e.value);
            put16(0);
        } else {
            put32(e.value);
        }
    }
    // No further directory: the file has one page. The data behind it is filled with 0x80, which
    // as 8-bit grey is 128.
    put32(0);
    b.resize(b.size() + dataBytes, 0x80);
    return b;
}

// Makes the directory 12 bytes longer, so whatever comes after it moves by that much: the case
// that uses it passes kData + 12 as its offset.
std::vector<IfdEntry> WithUnknownTag(std::vector<IfdEntry> entries)
{
    entries.push_back({65000, TIFF_SHORT, 1, 7}); // entries stay sorted: it is the highest tag
    return entries;
}

TEST(BrokenFiles, HostileTiffDirectories)
{
    // Nine entries: the data starts right after the directory.
    constexpr std::uint32_t kData = 8 + 2 + 9 * 12 + 4;
    // Builds the nine entries of a grey page with a single strip. Because the counts of the offset
    // and byte count tags are 1, the two values stand in the entries themselves and not in arrays
    // elsewhere.
    auto strips = [](std::uint32_t width, std::uint32_t height, std::uint32_t rows, std::uint32_t offset,
                     std::uint32_t count, std::uint32_t bits = 8,
                     std::uint32_t compression = COMPRESSION_NONE) {
        return std::vector<IfdEntry>{{TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, width},
                                     {TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, height},
                                     {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, bits},
                                     {TIFFTAG_COMPRESSION, TIFF_SHORT, 1, compression},
                                     {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_MINISBLACK},
                                     {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, offset},
                                     {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 1},
                                     {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, rows},
                                     {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, count}};
    };
    // The same 16 bytes of data serve all rows; only the directory changes. "sound" claims 4 x 4
    // pixels of 8 bits, which is exactly 16 bytes. The tile row also has nine entries, so kData
    // holds for it too, and its tile would need 2^18 * 2^18 = 2^36 bytes.
    const struct {
        const char* name;
        std::vector<IfdEntry> entries;
        FailReason reason;
    } cases[] = {
        {"sound", strips(4, 4, 4, kData, 16), FailReason::None},
        {"sound, with a tag libtiff does not know", WithUnknownTag(strips(4, 4, 4, kData + 12, 16)),
         FailReason::None},
        {"more pixels than INT_MAX", strips(100000, 100000, 1, kData, 16), FailReason::TooLarge},
        {"large image in a tiny file", strips(30000, 30000, 30000, kData, 16), FailReason::CutShort},
        {"large LZW image in a tiny file", strips(30000, 30000, 30000, kData, 16, 8, COMPRESSION_LZW),
         FailReason::CutShort},
        {"strip beyond the end", strips(4, 4, 4, kData + 1000, 16), FailReason::CutShort},
        {"LZW noise", strips(4, 4, 4, kData, 16, 8, COMPRESSION_LZW), FailReason::Corrupt},
        {"zero bits", strips(4, 4, 4, kData, 16, 0), FailReason::Corrupt},
        {"zero width", strips(0, 4, 4, kData, 16), FailReason::BadDimensions},
        {"zero height", strips(4, 0, 4, kData, 16), FailReason::BadDimensions},
        {"tile larger than the image",
         {{TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, 4},
          {TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, 4},
          {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, 8},
          {TIFFTAG_COMPRESSION, TIFF_SHORT, 1, COMPRESSION_NONE},
          {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_MINISBLACK},
          {TIFFTAG_TILEWIDTH, TIFF_LONG, 1, 0x40000},
          {TIFFTAG_TILELENGTH, TIFF_LONG, 1, 0x40000},
          {TIFFTAG_TILEOFFSETS, TIFF_LONG, 1, kData},
          {TIFFTAG_TILEBYTECOUNTS, TIFF_LONG, 1, 16}},
         FailReason::Corrupt},
    };
    // Memory as plentiful as a claim may ask: the file's own size has to refuse it, before the
    // planes are made, whatever this machine holds.
    memory::SetAvailableMemoryFunction([] { return std::uint64_t{1} << 40; });
    StderrCapture capture;
    for (const auto& c : cases) {
        const std::string path = Folder().File("hostile.tif");
        WriteBytes(path, HandMadeTiff(c.entries, 16));
        DecodedImage d;
        // Refusals for the size are given before the planes are made: making them would fail.
        const bool beforePlanes = c.reason == FailReason::CutShort || c.reason == FailReason::TooLarge ||
                                  c.reason == FailReason::BadDimensions;
        // With each allocation failing, a decoder that went on to make the planes would answer
        // NoMemory. Getting the expected reason shows that the size was judged first.
        if (beforePlanes)
            buffers::FailAllocationsAfter(0);
        const LoadResult r = DecodeFile(image::DecodeTiff, path, d);
        // Switched back at once, since the setting outlasts the call and would spoil the cases
        // that have to load.
        buffers::FailAllocationsAfter(-1);
        if (c.reason == FailReason::None) {
            EXPECT_EQ(r.reason, FailReason::None) << c.name << ": " << r.detail;
            ExpectImage(
                d, 4, 4,
                [](int, int) {
                    return Rgb{128, 128, 128};
                },
                c.name);
            // Only the case with the unknown tag has ten entries. It must load and still pass on
            // libtiff's warning, which names the tag by its number.
            if (c.entries.size() > 9) {
                EXPECT_NE(r.detail.find("65000"), std::string::npos) << r.detail; // the warning, kept
            }
        } else
            ExpectRefused(r, d, c.reason, c.name);
    }
    // The empty function restores the normal way of asking for memory. The replacement is global,
    // so leaving it in place would affect the tests that run afterwards.
    memory::SetAvailableMemoryFunction({});
    EXPECT_EQ(capture.Restore(), "");
}

TEST(BrokenFiles, ClaimsTooLargeForTheFileAreRefusedEarly)
{
    // A PNG of a few kilobytes cannot hold rows of 100 megapixels: deflate packs 1032 to one.
    std::vector<unsigned char> png = ReadBytes(WritePng({"claim", PNG_COLOR_TYPE_RGB, 8, false}));
    // 10000 x 10000 pixels of three bytes are 300 megabytes. Divided by 1032 that is still about
    // 290 kilobytes of compressed data, far more than the fixture has.
    PatchPngSize(png, 10000, 10000);
    const std::string path = Folder().File("claim.png");
    WriteBytes(path, png);
    // With this much memory reported, 2^40 bytes, a refusal cannot come from the memory check, and
    // CutShort has to follow from the size of the file.
    memory::SetAvailableMemoryFunction([] { return std::uint64_t{1} << 40; });
    DecodedImage d;
    buffers::FailAllocationsAfter(0); // nothing is made for it
    ExpectRefused(DecodeFile(image::DecodePng, path, d), d, FailReason::CutShort, "PNG claim");
    buffers::FailAllocationsAfter(-1);
    memory::SetAvailableMemoryFunction({});

    // A JPEG of a kilobyte cannot hold 400 megapixels: each block costs at least a bit.
    std::vector<unsigned char> small = ReadBytes(WriteJpeg("claim", JpegKind::Colour));
    // In a frame header, marker, length and precision take five bytes; height and width follow,
    // two bytes each with the high one first. 20000 is 0x4E20, stored as 4E 20.
    for (std::size_t i = 0; i + 8 < small.size(); ++i)
        if (small[i] == 0xFF && small[i + 1] == 0xC0) {
            small[i + 5] = 20000 >> 8; // height
            small[i + 6] = 20000 & 0xFF;
            small[i + 7] = 20000 >> 8; // width
            small[i + 8] = 20000 & 0xFF;
            break;
        }
    const std::string claim = Folder().File("claim.jpg");
    WriteBytes(claim, small);
    // 20000 x 20000 pixels have 2500 * 2500 = 6,250,000 blocks in the brightness component alone.
    // At one bit each that is some 780 kilobytes, which the small file cannot contain.
    memory::SetAvailableMemoryFunction([] { return std::uint64_t{1} << 40; });
    DecodedImage c;
    buffers::FailAllocationsAfter(0);
    ExpectRefused(DecodeFile(image::DecodeJpeg, claim, c), c, FailReason::CutShort, "JPEG claim");
    buffers::FailAllocationsAfter(-1);
    memory::SetAvailableMemoryFunction({});

    // A progressive JPEG whose last scan repeats beyond any encoder's script.
    std::vector<unsigned char> jpeg = ReadBytes(WriteJpeg("scans", JpegKind::Progressive));
    // Finds the start of the last scan. Inside compressed data a byte FF is followed by a zero or
    // a restart marker, so this pair of bytes does not occur there by chance.
    std::size_t lastScan = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            lastScan = i;
    ASSERT_GT(lastScan, 0u);
    // From the scan header up to the end marker, whose two bytes are left off. They are left off
    // the copy of the file as well, because decoding would stop there before it saw the added
    // scans.
    const std::vector<unsigned char> scan(jpeg.begin() + static_cast<std::ptrdiff_t>(lastScan),
                                          jpeg.end() - 2);
    std::vector<unsigned char> many(jpeg.begin(), jpeg.end() - 2);
    // The added scans are intact by themselves, and the size of the picture is unchanged. Only
    // their number makes the file unacceptable, and the reason for that is Corrupt.
    for (int k = 0; k < 600; ++k)
        many.insert(many.end(), scan.begin(), scan.end());
    many.push_back(0xFF);
    many.push_back(0xD9);
    const std::string scans = Folder().File("scans.jpg");
    WriteBytes(scans, many);
    DecodedImage j;
    const LoadResult r = DecodeFile(image::DecodeJpeg, scans, j);
    ExpectRefused(r, j, FailReason::Corrupt, "JPEG scans");
}

// Two stages with sound files: too little memory reported, which must end as TooLarge, and then
// allocations that really fail, which must end as NoMemory.
TEST(BrokenFiles, SizeIsCheckedBeforeAnythingIsMade)
{
    const std::string tiff = WriteTiff({"memory", 8, 3, PHOTOMETRIC_RGB});
    const std::string png = WritePng({"memory", PNG_COLOR_TYPE_RGB, 8, false});
    const std::string jpeg = WriteJpeg("memory", JpegKind::Colour);
    const std::pair<Decoder, std::string> files[] = {
        {image::DecodeTiff, tiff}, {image::DecodePng, png}, {image::DecodeJpeg, jpeg}};
    // The three planes of 37 x 23 pixels alone take 2553 bytes, so 1000 are too few for even the
    // smallest part of the result.
    memory::SetAvailableMemoryFunction([] { return std::uint64_t{1000}; });
    for (const auto& [decode, path] : files) {
        DecodedImage d;
        ExpectRefused(DecodeFile(decode, path, d), d, FailReason::TooLarge, path);
    }
    memory::SetAvailableMemoryFunction({});
    for (const auto& [decode, path] : files) {
        // The planes come after the decoders' own few buffers; failing them gives NoMemory.
        DecodedImage d;
        // Lets three allocations succeed and fails the ones after them, so the failure comes when
        // a decode is already under way and has something to release.
        buffers::FailAllocationsAfter(3);
        const LoadResult r = DecodeFile(decode, path, d);
        buffers::FailAllocationsAfter(-1);
        ExpectRefused(r, d, FailReason::NoMemory, path);
        EXPECT_EQ(r.outcome, LoadOutcome::NoMemory);
    }
}

// Six threads decode sound and cut files of all three formats at the same time. Error texts and
// pixels must stay with the call they belong to, which would fail if a decoder kept them in shared
// variables.
TEST(Decoders, SeveralThreadsAtOnceKeepTheirOwnResults)
{
    const std::string good = WriteTiff({"threads", 16, 3, PHOTOMETRIC_RGB, false, true, COMPRESSION_LZW});
    std::vector<unsigned char> bytes = ReadBytes(good);
    // Three fifths of the file: the directory at its end is gone, so each decode of it has to give
    // CutShort with a text.
    bytes.resize(bytes.size() * 3 / 5);
    const std::string cut = Folder().File("threads_cut.tif");
    WriteBytes(cut, bytes);
    const std::string png = WritePng({"threads", PNG_COLOR_TYPE_RGB, 16, true});
    const std::string jpeg = WriteJpeg("threads", JpegKind::Progressive);

    // Decoded before the threads start and only read by them, so it needs no lock. The index is
    // the one that which uses for the sound files.
    DecodedImage reference[3];
    ASSERT_EQ(DecodeFile(image::DecodeTiff, good, reference[0]).reason, FailReason::None);
    ASSERT_EQ(DecodeFile(image::DecodePng, png, reference[1]).reason, FailReason::None);
    ASSERT_EQ(DecodeFile(image::DecodeJpeg, jpeg, reference[2]).reason, FailReason::None);
    const std::size_t n = static_cast<std::size_t>(kW) * kH;

    // The threads count their failures here instead of using the test macros, and the total is
    // checked after they have been joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                DecodedImage d;
                // Shifts the files between threads: in any one round threads 0 to 3 take four
                // different files, and each thread moves on to the next file in its next round.
                const int which = (t + round) % 4;
                Fd fd(which == 0 ? good : which == 1 ? png : which == 2 ? jpeg : cut);
                const Decoder decode = which == 1   ? image::DecodePng
                                       : which == 2 ? image::DecodeJpeg
                                                    : image::DecodeTiff;
                const LoadResult r = decode(fd.Get(), d, {});
                if (which == 3) {
                    // The text is checked too. An empty one would mean that the message was lost
                    // or went to another thread's result.
                    if (r.reason != FailReason::CutShort || r.detail.empty())
                        ++failures;
                } else if (r.reason != FailReason::None ||
                           std::memcmp(d.bitmap.get(), reference[which].bitmap.get(), n * 4) != 0) {
                    // Reached after a wrong reason or different pixels. The bitmap is compared
                    // only when the decode succeeded, as a refused one has none.
                    ++failures;
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

// ---------------------------------------------------------------------------------------------
// TIFF pages decoded on several threads

// Decodes `path` with the TIFF decoder on `threads` threads, however small the page.
LoadResult DecodeTiffOn(int threads, const std::string& path, DecodedImage& d,
                        const DecodeOptions& options = {})
{
    // The number of threads is a global setting of the decoder, not an option of the call, so it
    // is set just around the decode and put back to 0, the default choice. Two threads must not
    // use this helper at once.
    image::SetTiffDecoderThreads(threads);
    const LoadResult r = DecodeFile(image::DecodeTiff, path, d, options);
    image::SetTiffDecoderThreads(0);
    return r;
}

// The same outcome, reason and text, and the same bytes in every buffer.
void ExpectSameDecode(const LoadResult& ra, const DecodedImage& a, const LoadResult& rb,
                      const DecodedImage& b, const std::string& what)
{
    EXPECT_EQ(ra.outcome, rb.outcome) << what;
    EXPECT_EQ(ra.reason, rb.reason) << what;
    EXPECT_EQ(ra.detail, rb.detail) << what;
    ASSERT_EQ(a.width, b.width) << what;
    ASSERT_EQ(a.height, b.height) << what;
    EXPECT_EQ(a.xPixelsPerMeter, b.xPixelsPerMeter) << what;
    EXPECT_EQ(a.yPixelsPerMeter, b.yPixelsPerMeter) << what;
    const std::size_t n = static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height);
    // Two null buffers count as equal and one null buffer as different, so the function also
    // serves results that were refused. The element size comes from the pointer's type: one byte
    // for planes, four for the bitmap and the labels.
    auto same = [n](const auto& p, const auto& q) {
        return !p == !q && (!p || std::memcmp(p.get(), q.get(), n * sizeof p[0]) == 0);
    };
    EXPECT_TRUE(same(a.red, b.red) && same(a.green, b.green) && same(a.blue, b.blue)) << what << ": planes";
    EXPECT_TRUE(same(a.bitmap, b.bitmap)) << what << ": off-screen image";
    EXPECT_TRUE(same(a.manualLabels, b.manualLabels) && same(a.autoLabels, b.autoLabels))
        << what << ": labels";
    // Neither result may still hold this buffer; comparing it is therefore not needed.
    EXPECT_FALSE(a.wide || b.wide) << what;
}

// Decodes on one thread and on `threads`, expects the same, and gives the one-thread result.
LoadResult ExpectSameOnThreads(const std::string& path, const std::string& what, DecodedImage& serial,
                               const DecodeOptions& options = {}, int threads = 4)
{
    // The decode on one thread is the reference. Its image goes back to the caller through serial
    // and its result as the return value, so the caller can check them against the expected
    // picture as well.
    const LoadResult one = DecodeTiffOn(1, path, serial, options);
    DecodedImage d;
    const LoadResult several = DecodeTiffOn(threads, path, d, options);
    ExpectSameDecode(one, serial, several, d, what + " on " + std::to_string(threads) + " threads");
    return one;
}

// Where strip or tile `index` of the first page lies in the file, as libtiff reads the directory.
std::vector<std::pair<std::uint64_t, std::uint64_t>> TiffBlocks(const std::string& path)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return blocks;
    // Strips and tiles share one numbering in libtiff, and the offset and count calls below serve
    // both. With separate planes the blocks of all planes are counted one after the other.
    const std::uint32_t count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (std::uint32_t i = 0; i < count; ++i)
        blocks.emplace_back(TIFFGetStrileOffset(tif, i), TIFFGetStrileByteCount(tif, i));
    TIFFClose(tif);
    return blocks;
}

// Pages of 70 rows: 14 strips of 5 rows (5 of 16 for JPEG), or 5 rows of 16-pixel tiles.
constexpr int kTallH = 70;

// Runs each layout on a page high enough to be divided, for two pages of different size, and
// compares all buffers with the decode on one thread.
TEST(TiffThreads, EveryLayoutGivesTheSameBytesOnSeveralThreads)
{
    std::vector<TiffCase> layouts(std::begin(kTiffCases), std::end(kTiffCases));
    const TiffCase more[] = {
        {"grey16", 16, 1, PHOTOMETRIC_MINISBLACK},
        {"grey16_white_be", 16, 1, PHOTOMETRIC_MINISWHITE, false, false, COMPRESSION_NONE, true},
        {"rgb16_lzw", 16, 3, PHOTOMETRIC_RGB, false, false, COMPRESSION_LZW},
        {"rgba16_planar_tiles_be", 16, 4, PHOTOMETRIC_RGB, true, true, COMPRESSION_ADOBE_DEFLATE, true},
        {"rgb16_planar_deflate", 16, 3, PHOTOMETRIC_RGB, true, false, COMPRESSION_ADOBE_DEFLATE},
        {"palette8_planar_deflate_tiles", 8, 1, PHOTOMETRIC_PALETTE, true, true, COMPRESSION_ADOBE_DEFLATE},
        {"jpeg_ycbcr_strips", 8, 3, PHOTOMETRIC_YCBCR, false, false, COMPRESSION_JPEG},
        {"jpeg_grey_tiles", 8, 1, PHOTOMETRIC_MINISBLACK, false, true, COMPRESSION_JPEG},
    };
    layouts.insert(layouts.end(), std::begin(more), std::end(more));
    for (const TiffCase& layout : layouts) {
        const std::string name = std::string("threads_") + layout.name;
        // A copy with a name of its own, so that the files do not replace those of the other
        // tests. It keeps only a pointer into name, which lives to the end of the same round of
        // the loop.
        TiffCase named = layout;
        named.name = name.c_str();
        const std::string path = WriteTiff(named, 2, kW, kTallH);
        for (int page = 1; page <= 2; ++page) {
            // The mapping rule matters for 16-bit pages only. The automatic one is the hard case
            // for several threads, because the extremes have to come from the whole page and not
            // from the part one thread has read.
            const std::vector<Range16> rules = layout.bits == 16
                                                   ? std::vector<Range16>{{Range16Kind::Auto, 0, 65535},
                                                                          {Range16Kind::Full, 0, 65535},
                                                                          {Range16Kind::Fixed, 10000, 50000}}
                                                   : std::vector<Range16>{{}};
            for (const Range16& rule : rules) {
                DecodeOptions options;
                options.page = page;
                options.range16 = rule;
                const std::string what = name + " page " + std::to_string(page);
                DecodedImage serial;
                const LoadResult r = ExpectSameOnThreads(path, what, serial, options);
                ASSERT_EQ(r.reason, FailReason::None) << what << ": " << r.detail;
                EXPECT_EQ(serial.height, kTallH + 2 * (page - 1));
                // Equal results could still be equally wrong, so the reference is also held
                // against the written pattern. JPEG is lossy and the 16-bit kinds have their own
                // test, so both are left out here.
                if (layout.bits <= 8 && layout.compression != COMPRESSION_JPEG)
                    ExpectImage(
                        serial, kW + page - 1, kTallH + 2 * (page - 1),
                        [&](int x, int y) { return ExpectedTiff8(layout, x, y, (page - 1) * 5); }, what);
            }
        }
        // More threads than rows of blocks, and an odd count that leaves parts unequal.
        for (int threads : {3, parallel::kMaxParts}) {
            DecodedImage serial;
            ExpectSameOnThreads(path, name, serial, {}, threads);
        }
    }
}

// Damage must be reported the same way however many threads share the page: same reason, same
// text, same pixels. The order in which threads finish may not show in the messages.
TEST(TiffThreads, DamagedBlocksGiveTheSameOutcomeAndMessages)
{
    const TiffCase cases[] = {
        {"damage_lzw", 8, 3, PHOTOMETRIC_RGB, false, false, COMPRESSION_LZW},
        {"damage_deflate_tiles", 8, 3, PHOTOMETRIC_RGB, false, true, COMPRESSION_ADOBE_DEFLATE},
        {"damage_packbits_planar", 8, 3, PHOTOMETRIC_RGB, true, false, COMPRESSION_PACKBITS},
        {"damage_jpeg", 8, 3, PHOTOMETRIC_YCBCR, false, false, COMPRESSION_JPEG},
        {"damage_grey16_lzw", 16, 1, PHOTOMETRIC_MINISBLACK, false, false, COMPRESSION_LZW},
    };
    StderrCapture capture;
    int joined = 0; // loaded with messages of several blocks, joined in their order
    for (const TiffCase& layout : cases) {
        const std::string path = WriteTiff(layout, 1, kW, kTallH);
        const std::vector<unsigned char> whole = ReadBytes(path);
        const auto blocks = TiffBlocks(path);
        // The JPEG layout has the fewest blocks, 70 rows in strips of 16, which makes five. The
        // choice of damaged blocks below needs at least that many to stay distinct: 1, 2, 4, then
        // 1 with 4, and 2 with 3.
        ASSERT_GE(blocks.size(), 5u) << layout.name;
        const std::string broken = Folder().File("damaged_blocks.tif");
        // Noise over the middle of one block, of a block in the first and one in the last part,
        // or of every block; and a block's count of bytes cut to a few.
        const std::size_t last = blocks.size() - 1;
        // Single blocks near the start, in the middle and at the end, and pairs. A pair can give
        // two messages, and if its blocks fall to different threads those have to be joined in the
        // order of the blocks.
        const std::vector<std::vector<std::size_t>> damaged = {
            {1}, {last / 2}, {last}, {1, last}, {last / 2, last - 1}};
        DecodedImage sound;
        ASSERT_EQ(DecodeTiffOn(1, path, sound).reason, FailReason::None) << layout.name;
        const std::size_t soundBytes = sizeof(std::uint32_t) * static_cast<std::size_t>(kW) * kTallH;
        int seen = 0;
        for (const auto& which : damaged)
            for (unsigned noise : {0x00u, 0xFFu, 0x5Au}) {
                std::vector<unsigned char> bytes = whole;
                for (std::size_t k : which) {
                    const auto [offset, count] = blocks[k];
                    // Overwrites the middle third and leaves both ends, so the block still begins
                    // like sound data. In a block of 90 bytes that is bytes 30 to 59. The
                    // directory is untouched.
                    for (std::uint64_t i = count / 3; i < count * 2 / 3; ++i)
                        bytes[offset + i] = static_cast<unsigned char>(noise ^ (i * 29));
                }
                WriteBytes(broken, bytes);
                DecodedImage d;
                const LoadResult r = ExpectSameOnThreads(broken, std::string(layout.name) + " noise", d);
                // Damage that left reason, text and pixels unchanged would make the comparison
                // worthless, so each variant has to show in at least one of them.
                const bool changed = r.reason != FailReason::None || !r.detail.empty() ||
                                     std::memcmp(d.bitmap.get(), sound.bitmap.get(), soundBytes) != 0;
                seen += changed;
                // A line break in the text of an image that loaded means several messages joined
                // into one.
                joined += r.reason == FailReason::None && r.detail.find('\n') != std::string::npos;
            }
        // Five choices of blocks times three kinds of noise are 15 variants for each layout.
        EXPECT_EQ(seen, static_cast<int>(damaged.size()) * 3) << layout.name << ": the damage is seen";
        // Every length: cut directories and cut blocks.
        const std::size_t step = std::max<std::size_t>(1, whole.size() / 40);
        // libtiff wrote the directory last, so nearly all of these lengths lose it. Cuts inside a
        // strip with the directory whole are the subject of the next test.
        for (std::size_t length = 0; length < whole.size(); length += step) {
            WriteBytes(broken, std::vector<unsigned char>(whole.begin(), whole.begin() + length));
            DecodedImage d;
            ExpectSameOnThreads(broken, std::string(layout.name) + " cut at " + std::to_string(length), d);
        }
    }
    // Makes sure that the case of joined messages did occur; otherwise their order would have gone
    // untested without notice.
    EXPECT_GT(joined, 0);
    EXPECT_EQ(capture.Restore(), "");
}

// Files from libtiff have their directory at the end and lose it with any cut. This one is laid
// out by hand, with directory, offsets, counts and then pixels, so that a cut takes away pixels
// alone.
TEST(TiffThreads, StripsCutWithTheDirectoryWholeGiveTheSameOutcome)
{
    // Grey, 16 x 32 in eight strips of four rows, the directory first and a tag libtiff does not
    // know: a cut can end inside any strip with the directory whole.
    constexpr std::uint32_t kStrips = 8;
    constexpr std::uint32_t kStripBytes = 16 * 4;
    // With the unknown tag there are ten entries, which puts the offsets at 134, the counts at 166
    // and the pixels at 198. The pixels take 8 * 64 = 512 bytes, so the file has 710.
    constexpr std::uint32_t kOffsets = 8 + 2 + 10 * 12 + 4;
    constexpr std::uint32_t kCounts = kOffsets + 4 * kStrips;
    constexpr std::uint32_t kPixels = kCounts + 4 * kStrips;
    auto file = [&] {
        // Eight offsets do not fit into an entry, so the two strip tags hold the positions of
        // their arrays. The second argument reserves room for both arrays and the pixels, 64 + 512
        // bytes, which the loops below fill in.
        std::vector<unsigned char> b =
            HandMadeTiff(WithUnknownTag({{TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, 16},
                                         {TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, 32},
                                         {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, 8},
                                         {TIFFTAG_COMPRESSION, TIFF_SHORT, 1, COMPRESSION_NONE},
                                         {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_MINISBLACK},
                                         {TIFFTAG_STRIPOFFSETS, TIFF_LONG, kStrips, kOffsets},
                                         {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 1},
                                         {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, 4},
                                         {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, kStrips, kCounts}}),
                         kPixels - kOffsets + kStrips * kStripBytes);
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                b[at + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        for (std::uint32_t s = 0; s < kStrips; ++s) {
            // Strip s starts at 198 + 64 * s, so strip 3 is at 390, and each strip follows the
            // last without a gap.
            put32(kOffsets + 4 * s, kPixels + s * kStripBytes);
            put32(kCounts + 4 * s, kStripBytes);
        }
        for (std::uint32_t i = 0; i < kStrips * kStripBytes; ++i)
            b[kPixels + i] = static_cast<unsigned char>(i * 7);
        return b;
    };
    const std::string path = Folder().File("handmade_strips.tif");
    StderrCapture capture;
    {
        WriteBytes(path, file());
        DecodedImage d;
        const LoadResult r = ExpectSameOnThreads(path, "sound", d);
        ASSERT_EQ(r.reason, FailReason::None) << r.detail;
        ExpectImage(
            d, 16, 32,
            [](int x, int y) {
                // The same formula as in the file, from the pixel's index in reading order: (0, 1)
                // is index 16 and has the value 112.
                const int v = (y * 16 + x) * 7 % 256;
                return Rgb{v, v, v};
            },
            "sound");
        // The unknown tag's warning, once: the workers' own handles read the directory again.
        const std::size_t at = r.detail.find("65000");
        ASSERT_NE(at, std::string::npos) << r.detail;
        EXPECT_EQ(r.detail.find("65000", at + 1), std::string::npos) << r.detail;
    }
    const std::vector<unsigned char> whole = file();
    // Starts one byte into the first strip, at 199, and goes on in steps of 13 up to 706. A strip
    // has 64 bytes, so each of the eight is cut at several places. The directory is whole each
    // time, and the answer must be CutShort on one thread and on four.
    for (std::size_t length = kPixels + 1; length < whole.size(); length += 13) {
        WriteBytes(path, std::vector<unsigned char>(whole.begin(), whole.begin() + length));
        DecodedImage d;
        const LoadResult r = ExpectSameOnThreads(path, "cut at " + std::to_string(length), d);
        EXPECT_EQ(r.reason, FailReason::CutShort) << length;
    }
    EXPECT_EQ(capture.Restore(), "");
}

} // namespace
