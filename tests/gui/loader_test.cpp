// The BMP decoder against Qt's reader (every file of the BMP suite, and files written here of
// each layout) and against the pixels written: the fast route for uncompressed 24- and 32-bit
// rows and the others, OS/2 headers, files cut short, run-length streams, faulty headers, the
// reasons given, and the memory checks.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "core/state/buffers.h"
#include "core/state/memory.h"
#include "platform/handlers.h"
#include "core/image/decoders.h"
#include "core/image/image_file.h"

namespace {

using image::FailReason;
using image::LoadResult;

// --- files written here ---

struct FileShape {
    int width = 1;
    int height = 1;
    int bits = 24;
    bool topDown = false;
    int infoSize = 40;
    int gap = 0;            // bytes between the headers and the pixels (a palette, a profile)
    bool alphaMask = false; // a 108/124-byte header whose alpha mask is 0xFF000000
    int xPels = 2835;
    int yPels = 3780;
};

struct Written {
    QByteArray bytes;
    std::vector<std::array<int, 3>> rgb; // per pixel, top row first
};

void Put(QByteArray& b, int at, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Headers of an uncompressed file; the caller fills the pixels from `offBits` on.
QByteArray Headers(const FileShape& s, int paletteBytes, std::int64_t dataBytes, int& offBits)
{
    const int fileHeader = 14;
    offBits = fileHeader + s.infoSize + paletteBytes + s.gap;
    QByteArray b(static_cast<qsizetype>(offBits + dataBytes), '\0');
    b[0] = 'B';
    b[1] = 'M';
    Put(b, 2, static_cast<std::uint32_t>(b.size()), 4);
    Put(b, 10, static_cast<std::uint32_t>(offBits), 4);
    Put(b, 14, static_cast<std::uint32_t>(s.infoSize), 4);
    if (s.infoSize == 12) {
        Put(b, 18, static_cast<std::uint32_t>(s.width), 2);
        Put(b, 20, static_cast<std::uint32_t>(s.height), 2);
        Put(b, 22, 1, 2);
        Put(b, 24, static_cast<std::uint32_t>(s.bits), 2);
        return b;
    }
    Put(b, 18, static_cast<std::uint32_t>(s.width), 4);
    Put(b, 22, static_cast<std::uint32_t>(s.topDown ? -s.height : s.height), 4);
    Put(b, 26, 1, 2);
    Put(b, 28, static_cast<std::uint32_t>(s.bits), 2);
    Put(b, 34, static_cast<std::uint32_t>(dataBytes), 4);
    Put(b, 38, static_cast<std::uint32_t>(s.xPels), 4);
    Put(b, 42, static_cast<std::uint32_t>(s.yPels), 4);
    if (s.infoSize >= 108) {
        Put(b, 54, 0x00FF0000u, 4);
        Put(b, 58, 0x0000FF00u, 4);
        Put(b, 62, 0x000000FFu, 4);
        Put(b, 66, s.alphaMask ? 0xFF000000u : 0u, 4);
        Put(b, 70, 0x73524742u, 4); // "sRGB"
    }
    for (int i = 0; i < s.gap; ++i)
        b[fileHeader + s.infoSize + paletteBytes + i] = static_cast<char>(0xA5);
    return b;
}

// A 16-, 24- or 32-bit uncompressed file of random pixels; alpha bytes (also 0) and the row
// padding are random too. The colours written are kept for 24 and 32 bits.
Written WriteRgb(const FileShape& s, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    const std::int64_t stride = (static_cast<std::int64_t>(s.width) * s.bits + 31) / 32 * 4;
    int offBits = 0;
    Written w;
    w.bytes = Headers(s, 0, stride * s.height, offBits);
    w.rgb.resize(static_cast<std::size_t>(s.width) * s.height);
    for (int fileRow = 0; fileRow < s.height; ++fileRow) {
        const int y = s.topDown ? fileRow : s.height - 1 - fileRow;
        char* row = w.bytes.data() + offBits + fileRow * stride;
        for (std::int64_t i = 0; i < stride; ++i)
            row[i] = static_cast<char>(byte(rng));
        for (int x = 0; x < s.width; ++x) {
            std::array<int, 3>& c = w.rgb[static_cast<std::size_t>(y) * s.width + x];
            if (s.bits == 16)
                continue; // how 5 bits widen to 8 is the reader's business
            const unsigned char* p = reinterpret_cast<unsigned char*>(row) + x * (s.bits / 8);
            c = {p[2], p[1], p[0]};
        }
    }
    return w;
}

// An 8-bit file with a palette of 256 grey levels, pixels x + y.
QByteArray WritePal8(int width, int height)
{
    FileShape s;
    s.width = width;
    s.height = height;
    s.bits = 8;
    const std::int64_t stride = (width + 3) / 4 * 4;
    int offBits = 0;
    QByteArray b = Headers(s, 1024, stride * height, offBits);
    Put(b, 46, 256, 4);
    for (int i = 0; i < 256; ++i)
        Put(b, 54 + 4 * i, static_cast<std::uint32_t>(i * 0x010101), 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b[static_cast<qsizetype>(offBits + y * stride + x)] = static_cast<char>((x + y) & 0xFF);
    return b;
}

// An 8-bit run-length file of the given stream, palette colour i = 0x10 * i in red and colour
// 0 a marked blue.
QByteArray WriteRle8(int width, int height, const std::vector<unsigned char>& stream)
{
    FileShape s;
    s.width = width;
    s.height = height;
    s.bits = 8;
    int offBits = 0;
    QByteArray b = Headers(s, 64, static_cast<std::int64_t>(stream.size()), offBits);
    Put(b, 30, 1, 4); // BI_RLE8
    Put(b, 46, 16, 4);
    Put(b, 54, 0x0000C8u, 4); // blue, green, red, 0: colour 0 is (0, 0, 200)
    for (int i = 1; i < 16; ++i)
        Put(b, 54 + 4 * i, static_cast<std::uint32_t>(0x10 * i) << 16, 4);
    for (std::size_t i = 0; i < stream.size(); ++i)
        b[static_cast<qsizetype>(offBits + i)] = static_cast<char>(stream[i]);
    return b;
}

// A 1-, 4- or 8-bit OS/2 1.x file (12-byte header, 3-byte palette entries) of width x height
// whose pixel rows, bottom row first, hold index (x + row) % colours; palette entry i is
// (i, 255 - i, 7 * i & 0xFF). `rows` rows of pixel data are written (fewer: a file cut short).
QByteArray WriteOs2(int width, int height, int bits, int rows)
{
    const int colours = 1 << bits;
    const std::int64_t stride = (static_cast<std::int64_t>(width) * bits + 31) / 32 * 4;
    const int offBits = 14 + 12 + 3 * colours;
    QByteArray b(static_cast<qsizetype>(offBits + stride * rows), '\0');
    b[0] = 'B';
    b[1] = 'M';
    Put(b, 2, static_cast<std::uint32_t>(b.size()), 4);
    Put(b, 10, static_cast<std::uint32_t>(offBits), 4);
    Put(b, 14, 12, 4);
    Put(b, 18, static_cast<std::uint32_t>(width), 2);
    Put(b, 20, static_cast<std::uint32_t>(height), 2);
    Put(b, 22, 1, 2);
    Put(b, 24, static_cast<std::uint32_t>(bits), 2);
    for (int i = 0; i < colours; ++i) {
        b[26 + 3 * i] = static_cast<char>(7 * i & 0xFF); // blue, green, red
        b[26 + 3 * i + 1] = static_cast<char>(255 - i);
        b[26 + 3 * i + 2] = static_cast<char>(i);
    }
    for (int row = 0; row < rows; ++row) {
        unsigned char* line = reinterpret_cast<unsigned char*>(b.data()) + offBits + row * stride;
        for (int x = 0; x < width; ++x) {
            const unsigned index = static_cast<unsigned>((x + row) % colours);
            const int bit = x * bits;
            line[bit / 8] |= static_cast<unsigned char>(index << (8 - bits - bit % 8));
        }
    }
    return b;
}

// A 4-bit run-length file of the given stream, palette as WriteRle8's.
QByteArray WriteRle4(int width, int height, const std::vector<unsigned char>& stream)
{
    QByteArray b = WriteRle8(width, height, stream);
    Put(b, 28, 4, 2);
    Put(b, 30, 2, 4); // BI_RLE4
    return b;
}

LoadResult ReadFile(const QString& path, DecodedImage& d)
{
    return image::ReadImageFile(QFile::encodeName(path).toStdString(), d);
}

LoadOutcome ReadBitmapFile(const QString& path, DecodedImage& d)
{
    return ReadFile(path, d).outcome;
}

bool DecodesBitmapDirectly(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && image::DecodesBitmapDirectly(f.handle());
}

// The file as Qt's reader decodes it, as 0xAARRGGBB words with the colour as stored; null when
// it refuses the file.
QImage ReadWithQt(const QString& path)
{
    QImageReader reader(path, "bmp");
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image))
        return QImage();
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    return image;
}

// The bits of the red, green and blue channels of a file: fewer than 8 only in a 16- or 32-bit
// file, from its bit fields or the 5-5-5 default of 16 bits.
std::array<int, 3> ChannelBits(const QByteArray& file)
{
    auto u32 = [&](int at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(file[at + i]);
        return v;
    };
    if (file.size() < 66 || u32(14) < 40)
        return {8, 8, 8};
    const std::uint32_t bits = u32(28) & 0xFFFF;
    const std::uint32_t compression = u32(30);
    if (bits == 16 && compression == 0)
        return {5, 5, 5};
    if ((bits == 16 || bits == 32) && (compression == 3 || compression == 6))
        return {std::popcount(u32(54)), std::popcount(u32(58)), std::popcount(u32(62))};
    return {8, 8, 8};
}

// An n-bit channel value as Qt's reader widens it (v << (8 - n)) and as we do (to the nearest
// of 0 .. 255, so that the largest value is 255).
int WidenedLikeUs(int qtValue, int n)
{
    if (n >= 8)
        return qtValue;
    if (n == 0)
        return 0;
    const int v = qtValue >> (8 - n);
    const int max = (1 << n) - 1;
    return (v * 255 + max / 2) / max;
}

// Our planes against Qt's pixels. Qt's reader gives an n-bit channel as v << (8 - n), we give
// it the whole range: for n < 8 its value is widened our way before the comparison. Qt's
// reader does not read channels of more than 8 bits: not for such files.
void ExpectMatchesQt(const DecodedImage& d, const QImage& q, std::array<int, 3> bits = {8, 8, 8})
{
    ASSERT_FALSE(q.isNull());
    ASSERT_EQ(d.width, q.width());
    ASSERT_EQ(d.height, q.height());
    ASSERT_TRUE(bits[0] <= 8 && bits[1] <= 8 && bits[2] <= 8);
    for (int y = 0; y < d.height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(q.constScanLine(y));
        for (int x = 0; x < d.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * d.width + x;
            const int r = WidenedLikeUs(qRed(line[x]), bits[0]);
            const int g = WidenedLikeUs(qGreen(line[x]), bits[1]);
            const int b = WidenedLikeUs(qBlue(line[x]), bits[2]);
            if (d.red[i] != r || d.green[i] != g || d.blue[i] != b) {
                ADD_FAILURE() << "pixel " << x << ", " << y << " is (" << d.red[i] << ", " << d.green[i] << ", "
                              << d.blue[i] << "), Qt's reader gives (" << r << ", " << g << ", " << b << ")";
                return;
            }
        }
    }
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override { QImageReader::setAllocationLimit(0); }
    void TearDown() override
    {
        image::SetBitmapLoaderThreads(0);
        buffers::FailAllocationsAfter(-1);
        memory::SetAvailableMemoryFunction(nullptr);
        // QTemporaryDir cannot remove a name that is not UTF-8 (its QString loses the bytes):
        // the folder goes by the bytes the file system holds.
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(m_dir.path()).toStdString(), ignored);
    }

    QString Save(const QByteArray& bytes, const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return path;
    }

    QTemporaryDir m_dir;
};
QString Describe(const FileShape& s)
{
    return QStringLiteral("%1x%2 %3-bit %4 header %5 gap %6%7")
        .arg(s.width)
        .arg(s.height)
        .arg(s.bits)
        .arg(s.topDown ? "top-down" : "bottom-up")
        .arg(s.infoSize)
        .arg(s.gap)
        .arg(s.alphaMask ? " alpha mask" : "");
}

// Index of the first difference of two arrays, or -1.
template <class T>
long FirstDifference(const T* a, const T* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return -1;
}

// Both label maps hold -1 everywhere, the image is opaque RGB32 of the planes' size.
void ExpectWellFormed(const DecodedImage& d)
{
    const std::size_t n = static_cast<std::size_t>(d.width) * d.height;
    ASSERT_TRUE(d.red && d.green && d.blue && d.manualLabels && d.autoLabels);
    ASSERT_TRUE(d.bitmap);
    for (std::size_t i = 0; i < n; ++i) {
        if (d.manualLabels[i] != -1 || d.autoLabels[i] != -1) {
            ADD_FAILURE() << "label map not -1 at " << i;
            return;
        }
    }
    for (int y = 0; y < d.height; ++y) {
        const std::uint32_t* line = d.bitmap.get() + static_cast<std::size_t>(y) * d.width;
        for (int x = 0; x < d.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * d.width + x;
            if (line[x] !=
                (0xFF000000u | (std::uint32_t(d.red[i]) << 16) | (std::uint32_t(d.green[i]) << 8) | std::uint32_t(d.blue[i]))) {
                ADD_FAILURE() << "image and planes differ at " << x << ", " << y;
                return;
            }
        }
    }
}

void ExpectSame(const DecodedImage& a, const DecodedImage& b)
{
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    const std::size_t n = static_cast<std::size_t>(a.width) * a.height;
    EXPECT_EQ(FirstDifference(a.red.get(), b.red.get(), n), -1);
    EXPECT_EQ(FirstDifference(a.green.get(), b.green.get(), n), -1);
    EXPECT_EQ(FirstDifference(a.blue.get(), b.blue.get(), n), -1);
    ASSERT_TRUE(a.bitmap && b.bitmap);
    EXPECT_EQ(a.xPixelsPerMeter, b.xPixelsPerMeter);
    EXPECT_EQ(a.yPixelsPerMeter, b.yPixelsPerMeter);
    for (int y = 0; y < a.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width);
        if (std::memcmp(a.bitmap.get() + row, b.bitmap.get() + row, static_cast<std::size_t>(a.width) * 4) != 0) {
            ADD_FAILURE() << "image row " << y << " differs";
            return;
        }
    }
}

void ExpectPlanesHold(const DecodedImage& d, const Written& w)
{
    for (std::size_t i = 0; i < w.rgb.size(); ++i) {
        if (d.red[i] != w.rgb[i][0] || d.green[i] != w.rgb[i][1] || d.blue[i] != w.rgb[i][2]) {
            ADD_FAILURE() << "pixel " << i << " is (" << d.red[i] << ", " << d.green[i] << ", " << d.blue[i]
                          << "), written (" << w.rgb[i][0] << ", " << w.rgb[i][1] << ", " << w.rgb[i][2]
                          << ")";
            return;
        }
    }
}

// --- the fast route for uncompressed 24- and 32-bit rows ---

TEST_F(LoaderTest, DirectRouteMatchesQtReaderAndTheFile)
{
    std::vector<FileShape> shapes;
    for (int bits : {24, 32})
        for (bool topDown : {false, true})
            for (int infoSize : {40, 108, 124})
                for (int width : {1, 2, 3, 4, 5, 7, 9, 33})
                    shapes.push_back(
                        {width, 1 + width % 4 * 3, bits, topDown, infoSize, 0, false, 2835, 3780});
    // Odd offsets, an alpha mask (Qt's reader then gives ARGB32), odd and absent densities.
    shapes.push_back({13, 5, 24, false, 40, 1024, false, 0, 0});
    shapes.push_back({13, 5, 32, true, 124, 3, false, -5, 1});
    shapes.push_back({13, 5, 32, false, 108, 0, true, 2835, 2835});
    shapes.push_back({13, 5, 32, true, 124, 17, true, 2835, 2835});

    unsigned seed = 1;
    for (const FileShape& s : shapes) {
        SCOPED_TRACE(Describe(s).toStdString());
        const Written w = WriteRgb(s, seed++);
        const QString path = Save(w.bytes, QStringLiteral("direct_%1.bmp").arg(seed));
        ASSERT_TRUE(DecodesBitmapDirectly(path));
        DecodedImage direct;
        ASSERT_EQ(ReadBitmapFile(path, direct), LoadOutcome::Loaded);
        ExpectMatchesQt(direct, ReadWithQt(path));
        ExpectWellFormed(direct);
        ExpectPlanesHold(direct, w);
        EXPECT_EQ(direct.xPixelsPerMeter, s.xPels);
        EXPECT_EQ(direct.yPixelsPerMeter, s.yPels);
    }
}

// Large enough to be cut into bands for worker threads.
TEST_F(LoaderTest, BandsOfRowsGiveTheSameImageAsOneThread)
{
    for (const FileShape& s : {FileShape{701, 401, 24, false, 40}, FileShape{640, 450, 32, true, 124}}) {
        SCOPED_TRACE(Describe(s).toStdString());
        const Written w = WriteRgb(s, 77);
        const QString path = Save(w.bytes, QStringLiteral("bands.bmp"));
        const QImage qt = ReadWithQt(path);
        image::SetBitmapLoaderThreads(1);
        DecodedImage one;
        ASSERT_EQ(ReadBitmapFile(path, one), LoadOutcome::Loaded);
        ExpectMatchesQt(one, qt);
        for (int threads : {3, 4}) {
            SCOPED_TRACE(threads);
            image::SetBitmapLoaderThreads(threads);
            DecodedImage direct;
            ASSERT_EQ(ReadBitmapFile(path, direct), LoadOutcome::Loaded);
            ExpectSame(direct, one);
            ExpectWellFormed(direct);
            ExpectPlanesHold(direct, w);
        }
    }
}

TEST_F(LoaderTest, OtherLayoutsTakeTheGeneralRoute)
{
    struct Case {
        const char* what;
        FileShape shape;
        int offsetDelta; // added to the pixel offset in the header
        bool direct;     // rows on the fast route
    };
    const Case cases[] = {
        {"16-bit", {9, 4, 16, false, 40}, 0, false},
        {"OS/2 header", {9, 4, 24, false, 12}, 0, true},
        {"64-byte header", {9, 4, 24, false, 64}, 0, true},
        {"pixel offset inside the header", {9, 4, 24, false, 40}, -4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Written w = WriteRgb(c.shape, 5);
        Put(w.bytes, 10, static_cast<std::uint32_t>(14 + c.shape.infoSize + c.offsetDelta), 4);
        const QString path = Save(w.bytes, QStringLiteral("other.bmp"));
        EXPECT_EQ(DecodesBitmapDirectly(path), c.direct);
        DecodedImage d;
        ASSERT_EQ(ReadBitmapFile(path, d), LoadOutcome::Loaded);
        ExpectWellFormed(d);
        if (c.shape.bits != 16)
            ExpectPlanesHold(d, w);
        ExpectMatchesQt(d, ReadWithQt(path), ChannelBits(w.bytes));
    }
    EXPECT_FALSE(DecodesBitmapDirectly(Save(WritePal8(5, 3), QStringLiteral("pal8.bmp"))));

    // A palette without a count and with room for 16 entries only before the pixels.
    QByteArray shortPalette = WritePal8(5, 3);
    shortPalette.remove(54 + 16 * 4, (256 - 16) * 4);
    Put(shortPalette, 10, 54 + 16 * 4, 4);
    Put(shortPalette, 46, 0, 4);
    const QString path = Save(shortPalette, QStringLiteral("pal16.bmp"));
    DecodedImage d;
    ASSERT_EQ(ReadBitmapFile(path, d), LoadOutcome::Loaded);
    ExpectWellFormed(d);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(d.red[y * 5 + x], x + 2 - y) << x << ", " << y; // grey x + file row
}

// Every good file loads and gives Qt's pixels; questionable and bad ones are read or refused
// the same way on every load, never harmfully (the suite runs under the sanitizers).
TEST_F(LoaderTest, BmpSuiteFilesGiveQtReaderPixels)
{
    // The 24-bit files and the 32-bit ones with the usual channels.
    const std::set<QString> direct = {"g/rgb24.bmp",       "g/rgb24pal.bmp",      "g/rgb32.bmp",
                                      "g/rgb32bfdef.bmp",  "q/rgb24largepal.bmp", "q/rgb32fakealpha.bmp",
                                      "q/rgb24lprof.bmp",  "q/rgb24prof.bmp",     "q/rgb24prof2.bmp",
                                      "q/rgba32-1.bmp",    "b/reallybig.bmp"};
    // Questionable files that Qt's reader gets otherwise: the pixels a run-length stream skips
    // are colour 0 here, whatever there is in Qt's image; the 252 colours of an OS/2 palette
    // end where the pixel offset says.
    const std::set<QString> qtDiffers = {"q/pal4rlecut.bmp", "q/pal4rletrns.bmp", "q/pal8rlecut.bmp",
                                         "q/pal8rletrns.bmp", "q/pal8os2sp.bmp"};
    // Why the files refused are refused; every other file loads.
    const std::map<QString, FailReason> reasons = {
        {"q/pal1huffmsb.bmp", FailReason::Unsupported},  {"q/rgb24jpeg.bmp", FailReason::Unsupported},
        {"q/rgb24png.bmp", FailReason::Unsupported},     {"q/rgb24rle24.bmp", FailReason::Unsupported},
        {"q/rgba64.bmp", FailReason::Unsupported},       {"b/badbitcount.bmp", FailReason::Corrupt},
        {"b/badheadersize.bmp", FailReason::Corrupt},
        {"b/badplanes.bmp", FailReason::Corrupt},        {"b/badwidth.bmp", FailReason::BadDimensions},
        {"b/reallybig.bmp", FailReason::TooLarge},       {"b/rletopdown.bmp", FailReason::Corrupt},
        {"b/shortfile.bmp", FailReason::CutShort},
    };
    const QDir root(QStringLiteral(OSTRANA_TEST_DATA "/bmpsuite"));
    int files = 0;
    for (const char* sub : {"g", "q", "b"}) {
        const QDir dir(root.filePath(QString::fromLatin1(sub)));
        for (const QString& name : dir.entryList({QStringLiteral("*.bmp")}, QDir::Files)) {
            const QString key = QString::fromLatin1(sub) + '/' + name;
            SCOPED_TRACE(key.toStdString());
            ++files;
            const QString path = dir.filePath(name);
            EXPECT_EQ(DecodesBitmapDirectly(path), direct.count(key) == 1);
            DecodedImage first;
            DecodedImage again;
            const LoadResult result = ReadFile(path, first);
            EXPECT_EQ(result.reason, reasons.count(key) ? reasons.at(key) : FailReason::None);
            const LoadResult second = ReadFile(path, again);
            ASSERT_EQ(second.outcome, result.outcome);
            EXPECT_EQ(second.reason, result.reason);
            EXPECT_EQ(result.outcome == LoadOutcome::Loaded, result.reason == FailReason::None);
            if (sub[0] == 'g') {
                ASSERT_EQ(result.outcome, LoadOutcome::Loaded);
            }
            if (result.outcome != LoadOutcome::Loaded)
                continue;
            ExpectWellFormed(first);
            ExpectSame(first, again);
            const QImage qt = ReadWithQt(path);
            const std::array<int, 3> bits = ChannelBits(FileBytes(path));
            if (sub[0] == 'g') {
                ASSERT_FALSE(qt.isNull());
            }
            if (sub[0] != 'b' && !qt.isNull() && qtDiffers.count(key) == 0 && bits[0] <= 8 && bits[1] <= 8 &&
                bits[2] <= 8)
                ExpectMatchesQt(first, qt, bits);
        }
    }
    EXPECT_GE(files, 80);

    // Good files of every kind load, and the same picture in other encodings gives the same
    // pixels; the top-down file too.
    DecodedImage rgb24;
    ASSERT_EQ(ReadBitmapFile(root.filePath("g/rgb24.bmp"), rgb24), LoadOutcome::Loaded);
    for (const char* same : {"g/rgb32.bmp", "g/rgb32bf.bmp", "q/rgb32fakealpha.bmp", "g/rgb24pal.bmp"}) {
        SCOPED_TRACE(same);
        DecodedImage d;
        ASSERT_EQ(ReadBitmapFile(root.filePath(QString::fromLatin1(same)), d), LoadOutcome::Loaded);
        ExpectSame(d, rgb24);
    }
    DecodedImage pal8;
    DecodedImage topDown;
    ASSERT_EQ(ReadBitmapFile(root.filePath("g/pal8.bmp"), pal8), LoadOutcome::Loaded);
    ASSERT_EQ(ReadBitmapFile(root.filePath("g/pal8topdown.bmp"), topDown), LoadOutcome::Loaded);
    ExpectSame(topDown, pal8);
    // The size a header claims, without decoding: positive for the top-down file too.
    const auto claimed = image::ClaimedSize(OSTRANA_TEST_DATA "/bmpsuite/g/pal8topdown.bmp");
    ASSERT_TRUE(claimed.has_value());
    EXPECT_EQ(claimed->first, pal8.width);
    EXPECT_EQ(claimed->second, pal8.height);
    EXPECT_FALSE(image::ClaimedSize(OSTRANA_TEST_DATA "/bmpsuite/missing.bmp").has_value());

    // Cut short, or claiming more than the machine has.
    DecodedImage d;
    EXPECT_EQ(ReadBitmapFile(root.filePath("b/shortfile.bmp"), d), LoadOutcome::NotBitmap);
    EXPECT_EQ(ReadBitmapFile(root.filePath("b/reallybig.bmp"), d), LoadOutcome::NoMemory);
}

// --- files cut short ---

TEST_F(LoaderTest, FilesCutShortAreRefused)
{
    const Written rgb24 = WriteRgb({37, 9, 24, false, 40}, 3);
    const Written rgb32 = WriteRgb({37, 9, 32, true, 124}, 4);
    const Written rgb16 = WriteRgb({37, 9, 16, false, 40}, 5);
    const QByteArray pal8 = WritePal8(37, 9);
    const std::int64_t stride24 = (37 * 24 + 31) / 32 * 4;
    // A run-length stream without its end: two rows, then nothing.
    const QByteArray rle = WriteRle8(8, 4, {4, 1, 4, 2, 0, 0, 8, 3, 0, 0});
    const QByteArray os2pal1 = WriteOs2(37, 9, 1, 9);
    const QByteArray os2pal4 = WriteOs2(37, 9, 4, 9);
    const Written top24 = WriteRgb({37, 9, 24, true, 108}, 6);
    Written fields16 = WriteRgb({37, 9, 16, false, 40}, 7);
    fields16.bytes.insert(54, QByteArray(12, '\0')); // bit fields 5-6-5 after the header
    Put(fields16.bytes, 10, 66, 4);
    Put(fields16.bytes, 30, 3, 4);
    Put(fields16.bytes, 54, 0xF800, 4);
    Put(fields16.bytes, 58, 0x07E0, 4);
    Put(fields16.bytes, 62, 0x001F, 4);
    const QByteArray& rgb16Fields = fields16.bytes;
    struct Case {
        const char* what;
        const QByteArray* file;
        qsizetype cut; // bytes removed from the end
    };
    const Case cases[] = {
        {"24-bit, one byte", &rgb24.bytes, 1},
        {"24-bit, one row", &rgb24.bytes, stride24},
        {"24-bit, all pixels", &rgb24.bytes, stride24 * 9},
        {"24-bit, into the header", &rgb24.bytes, stride24 * 9 + 20},
        {"32-bit top-down, one byte", &rgb32.bytes, 1},
        {"16-bit, one byte", &rgb16.bytes, 1},
        {"8-bit palette, one byte", &pal8, 1},
        {"8-bit palette, into the palette", &pal8, 40 * 9 + 100},
        {"run-length stream without its end", &rle, 0},
        {"OS/2 1-bit, one byte", &os2pal1, 1},
        {"OS/2 4-bit, one row", &os2pal4, 20},
        {"24-bit top-down, one byte", &top24.bytes, 1},
        {"16-bit bit fields, one byte", &rgb16Fields, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Save(c.file->left(c.file->size() - c.cut), QStringLiteral("cut.bmp"));
        DecodedImage d;
        d.width = 7;
        const LoadResult r = ReadFile(path, d);
        EXPECT_EQ(r.outcome, LoadOutcome::NotBitmap);
        EXPECT_EQ(r.reason, FailReason::CutShort);
        EXPECT_EQ(d.width, 7); // nothing kept
        EXPECT_FALSE(d.red);
    }
    // The same files whole load.
    for (const QByteArray* whole :
         {&rgb24.bytes, &rgb32.bytes, &rgb16.bytes, &pal8, &os2pal1, &os2pal4, &top24.bytes, &rgb16Fields}) {
        DecodedImage d;
        EXPECT_EQ(ReadBitmapFile(Save(*whole, QStringLiteral("whole.bmp")), d), LoadOutcome::Loaded);
    }
}

// Deltas and early ends of line and bitmap leave pixels that the stream never sets: they are
// colour 0, on every load, not whatever the memory held.
TEST_F(LoaderTest, SkippedRunLengthPixelsAreColourZero)
{
    // Bottom row: 2 pixels of index 1, a delta of 3 right and 1 up, 2 pixels of index 2, end of
    // line; next row: 1 pixel of index 3, end of bitmap.
    const std::vector<unsigned char> stream = {2, 1, 0, 2, 3, 1, 2, 2, 0, 0, 1, 3, 0, 1};
    const int w = 9;
    const int h = 4;
    const QString path = Save(WriteRle8(w, h, stream), QStringLiteral("rle.bmp"));
    for (int load = 0; load < 3; ++load) {
        DecodedImage d;
        ASSERT_EQ(ReadBitmapFile(path, d), LoadOutcome::Loaded);
        ExpectWellFormed(d);
        std::vector<int> expected(static_cast<std::size_t>(w) * h, -1); // red of each pixel; -1: colour 0
        auto at = [&](int x, int row) -> int& {
            return expected[static_cast<std::size_t>(h - 1 - row) * w + x];
        };
        at(0, 0) = at(1, 0) = 0x10;
        at(5, 1) = at(6, 1) = 0x20;
        at(0, 2) = 0x30;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            if (expected[i] < 0) {
                ASSERT_EQ(d.red[i], 0);
                ASSERT_EQ(d.blue[i], 200);
            } else {
                ASSERT_EQ(d.red[i], expected[i]);
                ASSERT_EQ(d.blue[i], 0);
            }
        }
    }
}

// --- OS/2 headers, offsets, header sizes, sizes past 16384 ---

// Heights are unsigned 16-bit numbers in an OS/2 1.x header: up to 65535 rows.
TEST_F(LoaderTest, Os2BitmapsOfMoreThan32767RowsReadRight)
{
    struct Case {
        int width, height, bits;
    };
    for (const Case c : {Case{1, 32768, 8}, Case{4, 40000, 4}, Case{4, 65535, 8}, Case{3, 65535, 1}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.bits << " bits");
        const QString path = Save(WriteOs2(c.width, c.height, c.bits, c.height), QStringLiteral("os2.bmp"));
        const auto claimed = image::ClaimedSize(QFile::encodeName(path).toStdString());
        ASSERT_TRUE(claimed.has_value());
        EXPECT_EQ(*claimed, std::make_pair(std::int64_t(c.width), std::int64_t(c.height)));
        DecodedImage d;
        ASSERT_EQ(ReadBitmapFile(path, d), LoadOutcome::Loaded);
        ASSERT_EQ(d.width, c.width);
        ASSERT_EQ(d.height, c.height);
        ExpectWellFormed(d);
        const int colours = 1 << c.bits;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const int index = (x + (c.height - 1 - y)) % colours;
                const std::size_t i = static_cast<std::size_t>(y) * c.width + x;
                if (d.red[i] != index || d.green[i] != 255 - index || d.blue[i] != (7 * index & 0xFF)) {
                    ADD_FAILURE() << "pixel " << x << ", " << y << " is (" << d.red[i] << ", " << d.green[i]
                                  << ", " << d.blue[i] << "), index " << index << " written";
                    y = c.height;
                    break;
                }
            }
        }
        // One row of pixels missing.
        DecodedImage cut;
        const LoadResult r = ReadFile(Save(WriteOs2(c.width, c.height, c.bits, c.height - 1), QStringLiteral("os2cut.bmp")), cut);
        EXPECT_EQ(r.outcome, LoadOutcome::NotBitmap);
        EXPECT_EQ(r.reason, FailReason::CutShort);
    }
}

// A pixel offset of 2^31 or more lies past any file: refused alike at every depth.
TEST_F(LoaderTest, PixelOffsetsOf2GiBAndMoreAreRefusedAtEveryDepth)
{
    const std::vector<std::pair<const char*, QByteArray>> files = {
        {"OS/2 1-bit", WriteOs2(5, 3, 1, 3)},
        {"OS/2 4-bit", WriteOs2(5, 3, 4, 3)},
        {"8-bit palette", WritePal8(5, 3)},
        {"8-bit run-length", WriteRle8(5, 3, {5, 1, 0, 1})},
        {"4-bit run-length", WriteRle4(5, 3, {5, 0x12, 0, 1})},
        {"16-bit", WriteRgb({5, 3, 16, false, 40}, 1).bytes},
        {"24-bit", WriteRgb({5, 3, 24, false, 40}, 2).bytes},
        {"32-bit", WriteRgb({5, 3, 32, true, 124}, 3).bytes},
    };
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        DecodedImage whole;
        ASSERT_EQ(ReadBitmapFile(Save(bytes, QStringLiteral("whole.bmp")), whole), LoadOutcome::Loaded);
        for (std::uint32_t offset : {0x80000000u, 0x80000036u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(offset);
            QByteArray b = bytes;
            Put(b, 10, offset, 4);
            DecodedImage d;
            const LoadResult r = ReadFile(Save(b, QStringLiteral("offset.bmp")), d);
            EXPECT_EQ(r.outcome, LoadOutcome::NotBitmap);
            EXPECT_EQ(r.reason, FailReason::Corrupt);
        }
    }
}

// A header-size field that no bitmap has makes the file no bitmap, whatever the bytes that
// would be its width and height say: not a size too large for the memory.
TEST_F(LoaderTest, UnknownHeaderSizesAreNoBitmaps)
{
    memory::SetAvailableMemoryFunction([] { return std::uint64_t(1) << 20; });
    for (std::uint32_t size : {0u, 1u, 4u, 8u, 11u, 13u, 15u, 65u, 107u, 125u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(size);
        Written w = WriteRgb({4, 4, 24, false, 40}, 1);
        Put(w.bytes, 14, size, 4);
        Put(w.bytes, 18, 0x7FFFFFFF, 4);
        Put(w.bytes, 22, 0x7FFFFFFF, 4);
        const QString path = Save(w.bytes, QStringLiteral("header.bmp"));
        EXPECT_FALSE(image::ClaimedSize(QFile::encodeName(path).toStdString()).has_value());
        DecodedImage d;
        const LoadResult r = ReadFile(path, d);
        EXPECT_EQ(r.outcome, LoadOutcome::NotBitmap);
        EXPECT_EQ(r.reason, FailReason::Corrupt);
    }
}

// Palette, run-length and 16-bit images of more than 16384 pixels a side load.
TEST_F(LoaderTest, SidesOfMoreThan16384PixelsLoad)
{
    std::vector<unsigned char> runs;
    for (int i = 0; i < 65; ++i)
        runs.insert(runs.end(), {255, static_cast<unsigned char>(1 + i % 15)});
    runs.insert(runs.end(), {0, 1});
    const std::vector<std::pair<const char*, QByteArray>> files = {
        {"8-bit palette, wide", WritePal8(16400, 2)},
        {"8-bit palette, tall", WritePal8(2, 16400)},
        {"8-bit run-length, wide", WriteRle8(16575, 1, runs)},
        {"16-bit, wide", WriteRgb({16400, 2, 16, false, 40}, 4).bytes},
        {"16-bit, tall", WriteRgb({2, 16400, 16, true, 40}, 5).bytes},
        {"OS/2 4-bit, wide", WriteOs2(16400, 2, 4, 2)},
    };
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        const QString path = Save(bytes, QStringLiteral("side.bmp"));
        DecodedImage d;
        ASSERT_EQ(ReadBitmapFile(path, d), LoadOutcome::Loaded);
        ExpectWellFormed(d);
        ExpectMatchesQt(d, ReadWithQt(path), ChannelBits(bytes));
    }
}

// --- run-length streams ---

// Every stream gives one image, decided by the stream alone: runs and absolute runs past the
// end of a line are cut there, a delta or line past the top ends the image, pixels the stream
// skips are colour 0, an index past the palette is black; a stream that ends before the image
// is done and without its end mark is cut short.
TEST_F(LoaderTest, RunLengthStreamsDecodeOneWay)
{
    struct Case {
        const char* what;
        int bits, width, height;
        std::vector<unsigned char> stream;
        std::vector<int> indices; // top row first; empty: refused as cut short
    };
    const Case cases[] = {
        {"8-bit run past the line end", 8, 4, 2, {6, 1, 0, 0, 2, 2, 0, 1}, {2, 2, 0, 0, 1, 1, 1, 1}},
        {"8-bit absolute run past the line end", 8, 3, 1, {0, 4, 1, 2, 3, 4, 0, 1}, {1, 2, 3}},
        {"8-bit absolute run of odd length, padded", 8, 4, 2, {0, 3, 5, 6, 7, 0, 0, 0, 1, 8, 0, 1},
         {8, 0, 0, 0, 5, 6, 7, 0}},
        {"8-bit index past the palette", 8, 2, 1, {2, 200, 0, 1}, {-1, -1}},
        {"8-bit delta past the top", 8, 2, 2, {1, 1, 0, 2, 0, 5, 1, 2, 0, 1}, {0, 0, 1, 0}},
        {"8-bit lines past the top", 8, 1, 2, {1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 1}, {2, 1}},
        {"8-bit all rows, no end mark", 8, 2, 1, {2, 3, 0, 0}, {3, 3}},
        {"8-bit cut inside an absolute run", 8, 4, 2, {0, 4, 1, 2}, {}},
        {"8-bit cut inside a delta", 8, 4, 2, {0, 2, 1}, {}},
        {"8-bit cut after a run", 8, 2, 2, {2, 1}, {}},
        {"8-bit cut inside a pair", 8, 2, 2, {2, 1, 0}, {}},
        {"4-bit run of two colours", 4, 5, 1, {5, 0x12, 0, 1}, {1, 2, 1, 2, 1}},
        {"4-bit absolute run, padded", 4, 6, 2, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 1, 0x60, 0, 1},
         {6, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 0}},
        {"4-bit delta", 4, 4, 2, {0, 2, 1, 1, 2, 0x99, 0, 1}, {0, 9, 9, 0, 0, 0, 0, 0}},
        {"4-bit run past the line end", 4, 3, 1, {9, 0xAB, 0, 1}, {10, 11, 10}},
        {"4-bit cut inside an absolute run", 4, 6, 1, {0, 5, 0x12}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes =
            c.bits == 8 ? WriteRle8(c.width, c.height, c.stream) : WriteRle4(c.width, c.height, c.stream);
        const QString path = Save(bytes, QStringLiteral("rle.bmp"));
        DecodedImage d;
        const LoadResult r = ReadFile(path, d);
        if (c.indices.empty()) {
            EXPECT_EQ(r.outcome, LoadOutcome::NotBitmap);
            EXPECT_EQ(r.reason, FailReason::CutShort);
            continue;
        }
        ASSERT_EQ(r.outcome, LoadOutcome::Loaded);
        ExpectWellFormed(d);
        ASSERT_EQ(c.indices.size(), static_cast<std::size_t>(c.width) * c.height);
        for (std::size_t i = 0; i < c.indices.size(); ++i) {
            SCOPED_TRACE(i);
            const int index = c.indices[i];
            // WriteRle8's palette: colour 0 is (0, 0, 200), colour i of 1 .. 15 is (16 i, 0, 0).
            const std::array<int, 3> expected = index < 0 ? std::array<int, 3>{0, 0, 0}
                                                : index == 0 ? std::array<int, 3>{0, 0, 200}
                                                             : std::array<int, 3>{16 * index, 0, 0};
            EXPECT_EQ((std::array<int, 3>{d.red[i], d.green[i], d.blue[i]}), expected);
        }
    }
}

// Random streams and random damage to the headers of good files: each file is read or refused
// the same way every time, without harm (the suite runs under the sanitizers).
TEST_F(LoaderTest, DamagedFilesAreReadOrRefusedAlikeEveryTime)
{
    memory::SetAvailableMemoryFunction([] { return std::uint64_t(64) << 20; });
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 200; ++i) {
        std::vector<unsigned char> stream(static_cast<std::size_t>(byte(rng) + 1));
        for (unsigned char& b : stream)
            b = static_cast<unsigned char>(byte(rng) % 4 == 0 ? byte(rng) % 3 : byte(rng));
        const QByteArray bytes = i % 2 == 0 ? WriteRle8(13, 7, stream) : WriteRle4(13, 7, stream);
        const QString path = Save(bytes, QStringLiteral("stream.bmp"));
        DecodedImage a;
        DecodedImage b;
        const LoadResult ra = ReadFile(path, a);
        ASSERT_EQ(ReadFile(path, b).reason, ra.reason);
        if (ra.outcome == LoadOutcome::Loaded)
            ExpectSame(a, b);
    }
    const QDir good(QStringLiteral(OSTRANA_TEST_DATA "/bmpsuite/g"));
    for (const QString& name : good.entryList({QStringLiteral("*.bmp")}, QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray original = FileBytes(good.filePath(name));
        for (int i = 0; i < 12; ++i) {
            QByteArray b = original;
            for (int k = 0; k < 3; ++k)
                b[std::uniform_int_distribution<int>(2, 70)(rng)] = static_cast<char>(byte(rng));
            const QString path = Save(b, QStringLiteral("damaged.bmp"));
            DecodedImage d1;
            DecodedImage d2;
            const LoadResult r1 = ReadFile(path, d1);
            ASSERT_EQ(ReadFile(path, d2).reason, r1.reason);
            if (r1.outcome == LoadOutcome::Loaded) {
                ExpectWellFormed(d1);
                ExpectSame(d1, d2);
            }
        }
    }
}

// --- reasons ---

TEST_F(LoaderTest, EveryRefusalHasItsReason)
{
    const QString file = Save(WritePal8(5, 3), QStringLiteral("pal.bmp"));
    struct Case {
        const char* what;
        std::string path;
        FailReason reason;
    };
    const auto name = [](const QString& path) { return QFile::encodeName(path).toStdString(); };
    const Case cases[] = {
        {"missing", name(m_dir.filePath(QStringLiteral("missing.bmp"))), FailReason::NotFound},
        {"in a missing folder", name(m_dir.filePath(QStringLiteral("none/missing.bmp"))), FailReason::NotFound},
        {"under a file", name(file) + "/x.bmp", FailReason::NotFound},
        {"a folder", name(m_dir.path()), FailReason::Unreadable},
        {"empty", name(Save(QByteArray(), QStringLiteral("empty.bmp"))), FailReason::UnknownFormat},
        {"text", name(Save(QByteArray("hello, world"), QStringLiteral("text.bmp"))), FailReason::UnknownFormat},
        {"the signature alone", name(Save(QByteArray("BM"), QStringLiteral("bm.bmp"))), FailReason::CutShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodedImage d;
        d.width = 7;
        const LoadResult r = image::ReadImageFile(c.path, d);
        EXPECT_EQ(r.outcome, LoadOutcome::NotBitmap);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(d.width, 7);
        EXPECT_TRUE(image::ListPages(c.path).empty());
    }
    // A bitmap has one page.
    DecodedImage d;
    image::DecodeOptions second;
    second.page = 2;
    EXPECT_EQ(image::ReadImageFile(name(file), d, second).reason, FailReason::NoPage);
    const std::vector<image::PageInfo> pages = image::ListPages(name(file));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, 5);
    EXPECT_EQ(pages[0].height, 3);
    EXPECT_EQ(pages[0].kind, "パレット");
    const QString rgb16 = Save(WriteRgb({6, 2, 16, false, 40}, 1).bytes, QStringLiteral("rgb16.bmp"));
    const std::vector<image::PageInfo> pages16 = image::ListPages(name(rgb16));
    ASSERT_EQ(pages16.size(), 1u);
    EXPECT_EQ(pages16[0].bitsPerSample, 5);
    EXPECT_EQ(pages16[0].channels, 3);
    EXPECT_EQ(pages16[0].kind, "RGB");
    // A file refused for its headers has no page.
    Written jpeg = WriteRgb({6, 2, 24, false, 40}, 1);
    Put(jpeg.bytes, 30, 4, 4);
    EXPECT_TRUE(image::ListPages(name(Save(jpeg.bytes, QStringLiteral("jpeg.bmp")))).empty());

    // A name that is not UTF-8 (Shift-JIS) is read as the file system spells it.
    const std::string sjis = name(m_dir.path()) + "/\x83\x5A\x83\x8B.bmp";
    {
        const int fd = ::open(sjis.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const QByteArray bytes = WritePal8(5, 3);
        EXPECT_EQ(::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())), bytes.size());
        ::close(fd);
    }
    EXPECT_EQ(image::ReadImageFile(sjis, d).outcome, LoadOutcome::Loaded);

    EXPECT_STREQ(image::ReasonText(FailReason::None), "");
    EXPECT_STREQ(image::ReasonText(FailReason::NotFound), "ファイルが見つかりません。");
    EXPECT_STREQ(image::ReasonText(FailReason::CutShort), "ファイルが途中で切れています。");
    EXPECT_STREQ(image::ReasonText(FailReason::TooLarge), "画素数が多すぎてメモリに収まりません。");
    std::set<std::string> texts;
    for (FailReason r : {FailReason::NotFound, FailReason::Unreadable, FailReason::UnknownFormat,
                         FailReason::Unsupported, FailReason::CutShort, FailReason::Corrupt,
                         FailReason::BadDimensions, FailReason::TooLarge, FailReason::NoPage, FailReason::NoMemory})
        EXPECT_TRUE(texts.insert(image::ReasonText(r)).second) << image::ReasonText(r);
}

// --- memory ---

TEST_F(LoaderTest, MemoryChecksAndAllocationFailuresGiveNoMemory)
{
    const QString rgb = Save(WriteRgb({600, 500, 24, false, 40}, 9).bytes, QStringLiteral("rgb.bmp"));
    const QString pal = Save(WritePal8(600, 500), QStringLiteral("pal.bmp"));
    const QString rle = Save(WriteRle8(600, 500, {0, 1}), QStringLiteral("rle.bmp"));
    const QString rgb16 = Save(WriteRgb({600, 500, 16, false, 40}, 9).bytes, QStringLiteral("rgb16.bmp"));
    const QString os2 = Save(WriteOs2(600, 500, 4, 500), QStringLiteral("os2.bmp"));
    for (const QString& path : {rgb, pal, rle, rgb16, os2}) {
        SCOPED_TRACE(path.toStdString());
        // Planes, label maps and the reading buffers, one after the other.
        for (long fail = 0; fail <= 5; ++fail) {
            SCOPED_TRACE(fail);
            buffers::FailAllocationsAfter(fail);
            DecodedImage d;
            d.width = 7;
            const LoadResult r = ReadFile(path, d);
            EXPECT_EQ(r.outcome, LoadOutcome::NoMemory);
            EXPECT_EQ(r.reason, FailReason::NoMemory);
            buffers::FailAllocationsAfter(-1);
            EXPECT_EQ(d.width, 7);
            EXPECT_FALSE(d.red);
        }
        // The header's size against the memory there is: kBytesPerLoadedPixel a pixel.
        memory::SetAvailableMemoryFunction([] { return std::uint64_t(600 * 500 * kBytesPerLoadedPixel - 1); });
        DecodedImage d;
        const LoadResult r = ReadFile(path, d);
        EXPECT_EQ(r.outcome, LoadOutcome::NoMemory);
        EXPECT_EQ(r.reason, FailReason::TooLarge);
        EXPECT_FALSE(d.red);
        memory::SetAvailableMemoryFunction([] { return std::uint64_t(600 * 500 * kBytesPerLoadedPixel); });
        EXPECT_EQ(ReadBitmapFile(path, d), LoadOutcome::Loaded);
        memory::SetAvailableMemoryFunction(nullptr);
    }

    // More pixels than int indexes, or than the machine holds, whatever the file holds.
    memory::SetAvailableMemoryFunction([] { return std::uint64_t(16) << 30; });
    for (const auto& size : {std::pair{70000, 70000}, std::pair{2000000, 1000}}) {
        Written w = WriteRgb({4, 4, 24, false, 40}, 1);
        Put(w.bytes, 18, static_cast<std::uint32_t>(size.first), 4);
        Put(w.bytes, 22, static_cast<std::uint32_t>(size.second), 4);
        DecodedImage d;
        EXPECT_EQ(ReadBitmapFile(Save(w.bytes, QStringLiteral("huge.bmp")), d), LoadOutcome::NoMemory);
    }
}

TEST_F(LoaderTest, WhatIsNoBitmapIsRefused)
{
    QByteArray notBmp("PK\x03\x04 not a bitmap at all, just some bytes to read", 50);
    const QString cases[] = {
        m_dir.filePath(QStringLiteral("missing.bmp")),    m_dir.path(),
        Save(QByteArray(), QStringLiteral("empty.bmp")),  Save(notBmp, QStringLiteral("zip.bmp")),
        Save(QByteArray("BM"), QStringLiteral("bm.bmp")),
    };
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        DecodedImage d;
        EXPECT_EQ(ReadBitmapFile(path, d), LoadOutcome::NotBitmap);
        EXPECT_FALSE(DecodesBitmapDirectly(path));
    }
}

} // namespace
