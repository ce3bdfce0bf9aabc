// Interleaved samples split into planes (sixteen pixels at a time where the processor allows)
// against the literal split, and 24-bit bitmaps read without an off-screen image, which go
// straight into the planes that way: every width, both row orders and any number of worker
// threads give the planes the file's bytes say, the same as the route through the image line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/image/decoders.h"
#include "core/image/image_file.h"
#include "core/image/split_triples.h"
#include "reference/literal_split_triples.h"

namespace {

struct Bitmap {
    int width = 0;
    int height = 0;
    bool topDown = false;
    std::vector<std::uint8_t> bgr; // width * height * 3, top row first
};

void Put(std::string& s, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string FileOf(const Bitmap& b)
{
    const int stride = (b.width * 3 + 3) / 4 * 4;
    std::string s = "BM";
    Put(s, static_cast<std::uint32_t>(54 + stride * b.height), 4);
    Put(s, 0, 4);
    Put(s, 54, 4);
    Put(s, 40, 4);
    Put(s, static_cast<std::uint32_t>(b.width), 4);
    Put(s, static_cast<std::uint32_t>(b.topDown ? -b.height : b.height), 4);
    Put(s, 1, 2);
    Put(s, 24, 2);
    Put(s, 0, 4);
    Put(s, static_cast<std::uint32_t>(stride * b.height), 4);
    Put(s, 2835, 4);
    Put(s, 2835, 4);
    Put(s, 0, 4);
    Put(s, 0, 4);
    for (int i = 0; i < b.height; ++i) {
        const int y = b.topDown ? i : b.height - 1 - i;
        const auto* row = b.bgr.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width) * 3;
        s.append(reinterpret_cast<const char*>(row), static_cast<std::size_t>(b.width) * 3);
        s.append(static_cast<std::size_t>(stride - b.width * 3), '\x5A'); // padding that is not pixels
    }
    return s;
}

// Every length up to a few blocks and some longer, from sources at every offset within a block;
// nothing written past the planes' ends.
TEST(SplitTriples, MatchesTheLiteralSplit)
{
    std::mt19937 random(11);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 100; ++n)
        lengths.push_back(n);
    for (std::size_t n : {255u, 256u, 257u, 1000u, 4099u})
        lengths.push_back(n);
    constexpr std::size_t kGuard = 32;
    for (const std::size_t n : lengths) {
        for (std::size_t offset = 0; offset < 4; ++offset) {
            SCOPED_TRACE("length " + std::to_string(n) + " offset " + std::to_string(offset));
            std::vector<std::uint8_t> src(offset + 3 * n + kGuard);
            for (std::uint8_t& v : src)
                v = static_cast<std::uint8_t>(random());
            std::vector<std::uint8_t> want(3 * (n + kGuard), 0xA5);
            std::vector<std::uint8_t> got = want;
            literal::SplitTriples(src.data() + offset, n, want.data(), want.data() + n + kGuard,
                                  want.data() + 2 * (n + kGuard));
            image::SplitTriples(src.data() + offset, n, got.data(), got.data() + n + kGuard,
                                got.data() + 2 * (n + kGuard));
            EXPECT_EQ(got, want);
        }
    }
}

class BmpPlanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/bmp_planes_XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override
    {
        image::SetBitmapLoaderThreads(0);
        ::unlink(Path().c_str());
        ::rmdir(m_dir.c_str());
    }
    std::string Path() const { return m_dir + "/planes.bmp"; }
    std::string Write(const Bitmap& b) const
    {
        std::ofstream(Path(), std::ios::binary) << FileOf(b);
        return Path();
    }

private:
    std::string m_dir;
};

image::DecodeOptions PlanesOnly()
{
    image::DecodeOptions o;
    o.offscreenImage = false;
    o.manualLabels = false;
    o.autoLabels = false;
    return o;
}

TEST_F(BmpPlanes, EveryWidthGivesTheFileBytesInThePlanes)
{
    std::mt19937 random(2026);
    std::vector<int> widths;
    for (int w = 1; w <= 70; ++w)
        widths.push_back(w);
    for (int w : {127, 128, 129, 1000, 1023})
        widths.push_back(w);
    for (const int width : widths) {
        for (const bool topDown : {false, true}) {
            SCOPED_TRACE("width " + std::to_string(width) + (topDown ? " top-down" : " bottom-up"));
            Bitmap b{width, 5 + width % 7, topDown, {}};
            b.bgr.resize(static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height) * 3);
            for (std::uint8_t& v : b.bgr)
                v = static_cast<std::uint8_t>(random());
            const std::string path = Write(b);
            DecodedImage planes;
            ASSERT_EQ(image::ReadImageFile(path, planes, PlanesOnly()).outcome, LoadOutcome::Loaded);
            ASSERT_EQ(planes.bitmap, nullptr);
            const std::size_t n = static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height);
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < n; ++i)
                wrong += planes.blue[i] != b.bgr[3 * i] || planes.green[i] != b.bgr[3 * i + 1] ||
                         planes.red[i] != b.bgr[3 * i + 2];
            EXPECT_EQ(wrong, 0u);
            // The route through the image line gives the same planes.
            DecodedImage lined;
            ASSERT_EQ(image::ReadImageFile(path, lined).outcome, LoadOutcome::Loaded);
            ASSERT_NE(lined.bitmap, nullptr);
            for (std::size_t i = 0; i < n; ++i)
                wrong += planes.blue[i] != lined.blue[i] || planes.green[i] != lined.green[i] ||
                         planes.red[i] != lined.red[i];
            EXPECT_EQ(wrong, 0u);
        }
    }
}

// Large enough for the rows to be shared out in chunks: any number of workers, the same planes.
TEST_F(BmpPlanes, WorkersShareTheRowsWithoutChangingThePlanes)
{
    std::mt19937 random(7);
    Bitmap b{733, 611, false, {}};
    b.bgr.resize(static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height) * 3);
    for (std::uint8_t& v : b.bgr)
        v = static_cast<std::uint8_t>(random());
    const std::string path = Write(b);
    const std::size_t n = static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height);
    for (const int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        image::SetBitmapLoaderThreads(threads);
        DecodedImage planes;
        ASSERT_EQ(image::ReadImageFile(path, planes, PlanesOnly()).outcome, LoadOutcome::Loaded);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < n; ++i)
            wrong += planes.blue[i] != b.bgr[3 * i] || planes.green[i] != b.bgr[3 * i + 1] ||
                     planes.red[i] != b.bgr[3 * i + 2];
        EXPECT_EQ(wrong, 0u);
    }
}

} // namespace
