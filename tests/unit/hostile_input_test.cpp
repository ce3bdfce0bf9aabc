// Files far too small for the pixels they claim: refused by ReadImageFile before any decoder
// runs, whatever the format; the most compressible real files stay well inside the limit and
// load. JPEG streams whose data is corrupt: refused at libjpeg's first corrupt-data warning,
// not filled with grey. And the row faulter, which makes a decoder's buffers ready only a band
// ahead of its rows, so that a file that fails early costs little. And a TIFF of more pages
// than are read, which says so.

#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/image/image_file.h"
#include "core/image/decoders.h"
#include "core/image/image_planes.h"
#include "core/state/buffers.h"
#include "fixtures/hostile_files.h"

namespace {

namespace fs = std::filesystem;
using image::FailReason;
using image::LoadResult;
using Bytes = std::vector<std::uint8_t>;

class Folder {
public:
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "ostrana_bombs_XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string Write(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = (fs::path(m_path) / name).string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

private:
    std::string m_path;
};

void PngToMemory(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// A blank 1-bit grey PNG at the strongest compression: as many pixels a byte as deflate gives.
Bytes BlankBilevelPng(int width, int height)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(static_cast<std::size_t>(width + 7) / 8, 0);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngToMemory, nullptr);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A blank RLE8 bitmap written as an encoder writes one: runs of 255 and a line end each row.
Bytes BlankRle8(int width, int height)
{
    Bytes stream;
    for (int y = 0; y < height; ++y) {
        for (int left = width; left > 0; left -= 255)
            stream.insert(stream.end(), {static_cast<std::uint8_t>(std::min(left, 255)), 0});
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    Bytes b{'B', 'M'};
    auto put32 = [&](std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    auto put16 = [&](std::uint32_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const std::uint32_t at = 14 + 40 + 8;
    put32(at + static_cast<std::uint32_t>(stream.size()));
    put32(0);
    put32(at);
    put32(40);
    put32(static_cast<std::uint32_t>(width));
    put32(static_cast<std::uint32_t>(height));
    put16(1);
    put16(8);
    put32(1); // RLE8
    put32(static_cast<std::uint32_t>(stream.size()));
    put32(2835);
    put32(2835);
    put32(2);
    put32(0);
    put32(0x00808080);
    put32(0x00FFFFFF);
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

TEST(DecompressionBombs, TheRuleIsPixelsAgainstFileBytes)
{
    constexpr std::uint64_t kLimit = image::kMaxPixelsPerFileByte;
    const struct {
        std::int64_t width, height;
        std::uint64_t bytes;
        bool bomb;
    } cases[] = {
        {65536, 1, 1, false},          {65537, 1, 1, true},
        {256, 256, 1, false},          {256, 257, 1, true},
        {30000, 20000, 783, true},     {20000, 20000, 64, true},
        {10000, 10000, 1525, true},    {10000, 10000, 1526, false}, // 100 megapixels from 1.5 KB
        {0, 5, 1, false},              {5, -1, 1, false},           // the decoders judge these
        {INT32_MAX, INT32_MAX, 0, true}, {(std::int64_t(1) << 32) - 1, (std::int64_t(1) << 32) - 1, 1, true},
        {2, 2, UINT64_MAX, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(image::ClaimsTooMuchForItsSize(c.width, c.height, c.bytes), c.bomb)
            << c.width << " x " << c.height << " in " << c.bytes << " bytes (limit " << kLimit << ")";
}

TEST(DecompressionBombs, EveryFormatIsRefusedBeforeItsDecoderRuns)
{
    const Folder folder;
    const std::vector<fixtures::BombFile> bombs = fixtures::DecompressionBombs();
    ASSERT_GE(bombs.size(), 7u);
    for (const fixtures::BombFile& bomb : bombs) {
        SCOPED_TRACE(bomb.file.name);
        EXPECT_LT(bomb.file.bytes.size(), 4096u);
        const std::string path = folder.Write(bomb.file.name, bomb.file.bytes);
        // The header says what the fixture means it to.
        EXPECT_EQ(image::ClaimedSize(path), std::make_pair(bomb.width, bomb.height));
        // With every allocation failing, a decoder that ran would say so: the refusal comes first.
        buffers::FailAllocationsAfter(0);
        DecodedImage d;
        d.width = 7;
        const LoadResult r = image::ReadImageFile(path, d);
        buffers::FailAllocationsAfter(-1);
        EXPECT_EQ(r.reason, FailReason::Bomb) << r.detail;
        EXPECT_EQ(r.outcome, LoadOutcome::NotBitmap);
        EXPECT_EQ(d.width, 7);
        EXPECT_STREQ(image::ReasonText(r.reason), "ファイルの大きさに比べて画素数が多すぎます (展開爆弾)。");
    }
}

TEST(DecompressionBombs, TheMostCompressibleRealFilesStayFarInsideTheLimitAndLoad)
{
    const Folder folder;
    const struct {
        const char* name;
        Bytes bytes;
        int width, height;
    } files[] = {
        {"blank-1bit.png", BlankBilevelPng(2048, 1536), 2048, 1536},
        {"blank-arithmetic.jpg", fixtures::CodedJpeg(1024, 768, true, false, true), 1024, 768},
        {"blank-arithmetic-progressive.jpg", fixtures::CodedJpeg(1024, 768, true, true, true), 1024, 768},
        {"blank-huffman.jpg", fixtures::CodedJpeg(1024, 768, false, false, true), 1024, 768},
        {"blank-runs.bmp", BlankRle8(2048, 1536), 2048, 1536},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.bytes.empty());
        const double perByte = static_cast<double>(f.width) * f.height / static_cast<double>(f.bytes.size());
        // Four times the densest of them is still inside: a 100-megapixel file of the same
        // kind is far from being taken for a bomb.
        EXPECT_LT(4 * perByte, static_cast<double>(image::kMaxPixelsPerFileByte)) << perByte << " pixels a byte";
        DecodedImage d;
        const LoadResult r = image::ReadImageFile(folder.Write(f.name, f.bytes), d);
        ASSERT_EQ(r.reason, FailReason::None) << r.detail;
        EXPECT_EQ(d.width, f.width);
        EXPECT_EQ(d.height, f.height);
    }
}

TEST(CorruptJpegData, IsRefusedAtTheFirstCorruptDataWarning)
{
    const Folder folder;
    for (const fixtures::CorruptJpeg& c : fixtures::CorruptJpegs()) {
        SCOPED_TRACE(c.file.name);
        DecodedImage d;
        d.width = 7;
        const LoadResult r = image::ReadImageFile(folder.Write(c.file.name, c.file.bytes), d);
        EXPECT_EQ(r.reason, FailReason::Corrupt);
        EXPECT_EQ(r.outcome, LoadOutcome::NotBitmap);
        EXPECT_EQ(r.detail.rfind("libjpeg: " + c.warning, 0), 0u) << r.detail;
        EXPECT_EQ(d.width, 7);
    }
    // A file cut short keeps its own reason, and stray bytes between markers still load.
    const Bytes whole = fixtures::CodedJpeg(64, 48, false, false);
    DecodedImage d;
    EXPECT_EQ(image::ReadImageFile(folder.Write("cut.jpg", Bytes(whole.begin(), whole.end() - 200)), d).reason,
              FailReason::CutShort);
    Bytes stray = whole;
    const std::size_t afterApp0 = 4 + ((std::size_t(whole[4]) << 8) | whole[5]);
    stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(afterApp0), {0x00, 0x11, 0x22});
    const LoadResult r = image::ReadImageFile(folder.Write("stray.jpg", stray), d);
    EXPECT_EQ(r.reason, FailReason::None) << r.detail;
    EXPECT_NE(r.detail.find("extraneous"), std::string::npos) << r.detail;
}

TEST(RowFaulter, MakesRowsReadyABandAheadFromEitherEnd)
{
    constexpr int kWidth = 8192;
    constexpr int kHeight = 600;
    constexpr std::size_t kRowBytes = kWidth * (3 + 4 + 2 * 4);
    constexpr int kBand = static_cast<int>(image::RowFaulter::kBandBytes / kRowBytes);
    static_assert(kBand > 1 && 2 * kBand < kHeight);
    const std::size_t n = std::size_t(kWidth) * kHeight;
    for (const bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        DecodedImage d;
        ASSERT_TRUE(image::AllocateDecodedUnfilled(d, kWidth, kHeight));
        // What the buffers hold where no row has been made ready.
        for (std::uint8_t* plane : {d.red.get(), d.green.get(), d.blue.get()})
            std::fill(plane, plane + n, std::uint8_t{0xAB});
        std::fill(d.bitmap.get(), d.bitmap.get() + n, 0xABABABABu);
        std::fill(d.manualLabels.get(), d.manualLabels.get() + n, 7);
        std::fill(d.autoLabels.get(), d.autoLabels.get() + n, 7);
        // Image row of the k-th row counted the faulter's way.
        const auto imageRow = [&](int k) { return bottomUp ? kHeight - 1 - k : k; };
        const auto ready = [&](int k) {
            const std::size_t i = static_cast<std::size_t>(imageRow(k)) * kWidth + kWidth / 2;
            return d.red[i] == 0x12 && d.green[i] == 0x34 && d.blue[i] == 0x56 && d.bitmap[i] == 0xFF123456u &&
                   d.manualLabels[i] == -1 && d.autoLabels[i] == -1;
        };
        const auto untouched = [&](int k) {
            const std::size_t i = static_cast<std::size_t>(imageRow(k)) * kWidth;
            return d.red[i] == 0xAB && d.bitmap[i] == 0xABABABABu && d.manualLabels[i] == 7;
        };
        image::RowFaulter faulter;
        faulter.Start(d, bottomUp, 0x123456);
        EXPECT_EQ(faulter.ReadyRows(), 0);
        faulter.Reach(1);
        EXPECT_EQ(faulter.ReadyRows(), kBand);
        EXPECT_TRUE(ready(0) && ready(kBand - 1));
        EXPECT_TRUE(untouched(kBand) && untouched(kHeight - 1));
        // A row written stays as written when the faulter moves on.
        d.red[static_cast<std::size_t>(imageRow(3)) * kWidth] = 0x99;
        faulter.Reach(kBand + 1);
        EXPECT_EQ(faulter.ReadyRows(), 2 * kBand);
        EXPECT_EQ(d.red[static_cast<std::size_t>(imageRow(3)) * kWidth], 0x99);
        EXPECT_TRUE(ready(2 * kBand - 1) && untouched(2 * kBand));
        faulter.Reach(5); // behind: nothing to do
        EXPECT_EQ(faulter.ReadyRows(), 2 * kBand);
        faulter.Finish();
        EXPECT_EQ(faulter.ReadyRows(), kHeight);
        EXPECT_TRUE(ready(kHeight - 1));
    }
}

TEST(TooManyPages, TheListAndTheRefusalSayThatLaterPagesAreNotRead)
{
    const Folder folder;
    const std::string many = folder.Write("pages70000.tif", fixtures::ManyPagesTiff(70000));
    const std::string all = folder.Write("pages65535.tif", fixtures::ManyPagesTiff(image::kMaxPages));
    const std::vector<image::PageInfo> pages = image::ListPages(many);
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(image::kMaxPages));
    EXPECT_TRUE(pages.back().unreadPagesFollow);
    EXPECT_FALSE(pages.front().unreadPagesFollow);
    // A file of exactly as many pages has none that go unread.
    const std::vector<image::PageInfo> exact = image::ListPages(all);
    ASSERT_EQ(exact.size(), static_cast<std::size_t>(image::kMaxPages));
    EXPECT_FALSE(exact.back().unreadPagesFollow);

    const struct {
        const std::string* file;
        int page;
        FailReason reason;
    } cases[] = {
        {&many, image::kMaxPages, FailReason::None},      {&many, image::kMaxPages + 1, FailReason::PagePastLimit},
        {&many, 70000, FailReason::PagePastLimit},        {&many, 70001, FailReason::NoPage},
        {&all, image::kMaxPages + 1, FailReason::NoPage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.file + " page " + std::to_string(c.page));
        image::DecodeOptions options;
        options.page = c.page;
        DecodedImage d;
        const LoadResult r = image::ReadImageFile(*c.file, d, options);
        EXPECT_EQ(r.reason, c.reason);
        if (c.reason == FailReason::None) {
            ASSERT_EQ(d.width, 1);
            EXPECT_EQ(d.red[0], static_cast<std::uint8_t>((c.page - 1) & 0xFF));
        }
    }
    EXPECT_STREQ(image::ReasonText(FailReason::PagePastLimit), "65535 ページ目より後のページは読み込みません。");
}

// An LZW TIFF of many strips, decoded in parts, each through its own handle.
std::string WriteStripTiff(const std::string& path, int width, int height)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<unsigned char>((i * 7 + static_cast<std::size_t>(y) * 3) & 0xFF);
        TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(t);
    return path;
}

// Every handle of a TIFF decode in parts is opened and made ready before the planes take the
// memory: short of it at any allocation, the page loads whole or gives the memory message,
// never another reason.
TEST(TiffUnderMemoryPressure, EachAllocationThatFailsGivesTheImageOrTheMemoryMessage)
{
    char folder[] = "/tmp/ostrana_tiffmem_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = WriteStripTiff(std::string(folder) + "/strips.tif", 96, 256);
    ASSERT_FALSE(path.empty());
    image::SetTiffDecoderThreads(4);
    DecodedImage whole;
    ASSERT_EQ(image::ReadImageFile(path, whole).reason, FailReason::None);
    int loaded = 0;
    int refused = 0;
    for (long fail = 0; fail <= 16; ++fail) {
        SCOPED_TRACE(fail);
        buffers::FailAllocationsAfter(fail);
        DecodedImage d;
        const LoadResult r = image::ReadImageFile(path, d);
        buffers::FailAllocationsAfter(-1);
        if (r.reason == FailReason::None) {
            ++loaded;
            ASSERT_EQ(d.width, whole.width);
            EXPECT_EQ(0, std::memcmp(d.red.get(), whole.red.get(), static_cast<std::size_t>(96 * 256)));
            EXPECT_EQ(0, std::memcmp(d.blue.get(), whole.blue.get(), static_cast<std::size_t>(96 * 256)));
        } else {
            ++refused;
            EXPECT_EQ(r.reason, FailReason::NoMemory) << r.detail;
            EXPECT_EQ(r.outcome, LoadOutcome::NoMemory);
        }
    }
    image::SetTiffDecoderThreads(0);
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace
