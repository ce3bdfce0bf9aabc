// The bitmap loader: its own route for uncompressed 24- and 32-bit files against Qt's reader
// and against the pixels written, the files it leaves to Qt's reader, files cut short, skipped
// run-length pixels, and the memory checks.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "core/state/buffers.h"
#include "core/state/memory.h"
#include "platform/handlers.h"
#include "loader/bitmap_loader.h"

namespace {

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

class LoaderTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetBitmapLoaderThreads(0);
        buffers::FailAllocationsAfter(-1);
        memory::SetAvailableMemoryFunction(nullptr);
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

// Index of the first difference of two int arrays, or -1.
long FirstDifference(const int* a, const int* b, std::size_t n)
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

// --- the loader's own route ---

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
        DecodedImage qt;
        ASSERT_EQ(ReadBitmapFile(path, direct), LoadOutcome::Loaded);
        ASSERT_EQ(ReadBitmapFileWithQt(path, qt), LoadOutcome::Loaded);
        ExpectSame(direct, qt);
        ExpectWellFormed(direct);
        ExpectPlanesHold(direct, w);
    }
}

// Large enough to be cut into bands for worker threads.
TEST_F(LoaderTest, BandsOfRowsGiveTheSameImageAsOneThread)
{
    for (const FileShape& s : {FileShape{701, 401, 24, false, 40}, FileShape{640, 450, 32, true, 124}}) {
        SCOPED_TRACE(Describe(s).toStdString());
        const Written w = WriteRgb(s, 77);
        const QString path = Save(w.bytes, QStringLiteral("bands.bmp"));
        DecodedImage qt;
        ASSERT_EQ(ReadBitmapFileWithQt(path, qt), LoadOutcome::Loaded);
        for (int threads : {1, 3, 4}) {
            SCOPED_TRACE(threads);
            SetBitmapLoaderThreads(threads);
            DecodedImage direct;
            ASSERT_EQ(ReadBitmapFile(path, direct), LoadOutcome::Loaded);
            ExpectSame(direct, qt);
            ExpectWellFormed(direct);
            ExpectPlanesHold(direct, w);
        }
    }
}

TEST_F(LoaderTest, OtherLayoutsAreLeftToQtReader)
{
    struct Case {
        const char* what;
        FileShape shape;
        int offsetDelta; // added to the pixel offset in the header
    };
    const Case cases[] = {
        {"16-bit", {9, 4, 16, false, 40}, 0},
        {"OS/2 header", {9, 4, 24, false, 12}, 0},
        {"64-byte header", {9, 4, 24, false, 64}, 0},
        {"pixel offset inside the header", {9, 4, 24, false, 40}, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Written w = WriteRgb(c.shape, 5);
        Put(w.bytes, 10, static_cast<std::uint32_t>(14 + c.shape.infoSize + c.offsetDelta), 4);
        const QString path = Save(w.bytes, QStringLiteral("other.bmp"));
        EXPECT_FALSE(DecodesBitmapDirectly(path));
        DecodedImage d;
        ASSERT_EQ(ReadBitmapFile(path, d), LoadOutcome::Loaded);
        ExpectWellFormed(d);
        if (c.shape.bits != 16)
            ExpectPlanesHold(d, w);
    }
    EXPECT_FALSE(DecodesBitmapDirectly(Save(WritePal8(5, 3), QStringLiteral("pal8.bmp"))));
}

TEST_F(LoaderTest, BmpSuiteFilesGiveTheSamePixelsOnBothRoutes)
{
    const std::set<QString> direct = {"g/rgb24.bmp", "g/rgb24pal.bmp", "g/rgb32.bmp", "q/rgb24largepal.bmp",
                                      "q/rgb32fakealpha.bmp"};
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
            DecodedImage qt;
            const LoadOutcome outcome = ReadBitmapFile(path, first);
            ASSERT_EQ(ReadBitmapFile(path, again), outcome);
            ASSERT_EQ(ReadBitmapFileWithQt(path, qt), outcome);
            if (outcome != LoadOutcome::Loaded)
                continue;
            ExpectWellFormed(first);
            ExpectSame(first, again);
            ExpectSame(first, qt);
        }
    }
    EXPECT_GE(files, 30);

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
    const auto claimed = BitmapHeaderSize(root.filePath("g/pal8topdown.bmp"));
    ASSERT_TRUE(claimed.has_value());
    EXPECT_EQ(claimed->first, pal8.width);
    EXPECT_EQ(claimed->second, pal8.height);
    EXPECT_FALSE(BitmapHeaderSize(root.filePath("missing.bmp")).has_value());

    // Cut short, or claiming more than the machine has.
    DecodedImage d;
    EXPECT_EQ(ReadBitmapFile(root.filePath("b/shortfile.bmp"), d), LoadOutcome::NotBitmap);
    EXPECT_EQ(ReadBitmapFile(root.filePath("b/reallybig.bmp"), d), LoadOutcome::NoMemory);
}

// --- files cut short ---

TEST_F(LoaderTest, FilesCutShortAreRefusedOnBothRoutes)
{
    const Written rgb24 = WriteRgb({37, 9, 24, false, 40}, 3);
    const Written rgb32 = WriteRgb({37, 9, 32, true, 124}, 4);
    const Written rgb16 = WriteRgb({37, 9, 16, false, 40}, 5);
    const QByteArray pal8 = WritePal8(37, 9);
    const std::int64_t stride24 = (37 * 24 + 31) / 32 * 4;
    // A run-length stream without its end: two rows, then nothing.
    const QByteArray rle = WriteRle8(8, 4, {4, 1, 4, 2, 0, 0, 8, 3, 0, 0});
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Save(c.file->left(c.file->size() - c.cut), QStringLiteral("cut.bmp"));
        DecodedImage d;
        d.width = 7;
        EXPECT_EQ(ReadBitmapFile(path, d), LoadOutcome::NotBitmap);
        EXPECT_EQ(ReadBitmapFileWithQt(path, d), LoadOutcome::NotBitmap);
        EXPECT_EQ(d.width, 7); // nothing kept
        EXPECT_FALSE(d.red);
    }
    // The same files whole load.
    for (const QByteArray* whole : {&rgb24.bytes, &rgb32.bytes, &rgb16.bytes, &pal8}) {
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

// --- memory ---

TEST_F(LoaderTest, MemoryChecksAndAllocationFailuresGiveNoMemory)
{
    const QString rgb = Save(WriteRgb({600, 500, 24, false, 40}, 9).bytes, QStringLiteral("rgb.bmp"));
    const QString pal = Save(WritePal8(600, 500), QStringLiteral("pal.bmp"));
    for (const QString& path : {rgb, pal}) {
        SCOPED_TRACE(path.toStdString());
        // Planes, label maps and the reading buffers, one after the other.
        for (long fail = 0; fail <= 5; ++fail) {
            SCOPED_TRACE(fail);
            if (fail == 5 && path == pal)
                continue; // Qt's reader buffers nothing of ours
            buffers::FailAllocationsAfter(fail);
            DecodedImage d;
            d.width = 7;
            EXPECT_EQ(ReadBitmapFile(path, d), LoadOutcome::NoMemory);
            buffers::FailAllocationsAfter(-1);
            EXPECT_EQ(d.width, 7);
            EXPECT_FALSE(d.red);
        }
        // The header's size against the memory there is: 24 bytes a pixel.
        memory::SetAvailableMemoryFunction([] { return std::uint64_t(600 * 500 * 24 - 1); });
        DecodedImage d;
        EXPECT_EQ(ReadBitmapFile(path, d), LoadOutcome::NoMemory);
        memory::SetAvailableMemoryFunction([] { return std::uint64_t(600 * 500 * 24); });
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
