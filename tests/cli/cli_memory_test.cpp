// ostrana-cli under a limit on its address space (prlimit --as), walked from a little above
// what the program needs to start up to well above what the image needs: in every format and
// every command each image either gives its normal output or "FILE: メモリ確保に失敗しました",
// never another message, a crash or a partial record.
#include <png.h>
#include <unistd.h>

#include <fstream>

#include "cli_support.h"
#include "fixtures/image_writers.h"
#include "fixtures/tiff_writer.h"
#include "res/strings.h"

using namespace clitest;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr const char* kPrlimit = "/usr/bin/prlimit";
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr long kMiB = 1024 * 1024;

CliRun RunLimited(long bytes, const std::vector<std::string>& args)
{
    return RunCliUnder({kPrlimit, "--as=" + std::to_string(bytes)}, args);
}

// A grey level per pixel with cells of a few sizes, the same in every format.
int Level(int x, int y)
{
    if ((x / 16 + y / 16) % 3 == 0 && x % 16 > 2 && y % 16 > 2)
        return 200;
    return 40 + (x * 3 + y) % 20;
}

class CliMemory : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        if (kSanitized)
            GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, so no limit on it can "
                            "be met; scripts/test runs this test in the Release tree";
        if (access(kPrlimit, X_OK) != 0)
            GTEST_SKIP() << kPrlimit << " is missing (util-linux)";
    }

    void WriteBytes(const std::vector<std::uint8_t>& bytes, const std::string& path)
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // One file of each format and kind: BMP, TIFF (8-bit RGB; a 16-bit grey second page), PNG
    // (8-bit RGB; 16-bit grey interlaced) and JPEG (baseline, progressive).
    std::vector<std::pair<std::string, std::vector<std::string>>> Files()
    {
        Image img(kWidth, kHeight);
        std::vector<std::uint16_t> rgb16, rgb8, grey16;
        std::vector<std::uint8_t> rgbBytes;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int v = Level(x, y);
                img.Set(x, y, {v, v / 2, 255 - v});
                for (const int c : {v, v / 2, 255 - v}) {
                    rgb8.push_back(static_cast<std::uint16_t>(c));
                    rgbBytes.push_back(static_cast<std::uint8_t>(c));
                }
                grey16.push_back(static_cast<std::uint16_t>(v * 257));
            }
        std::vector<std::pair<std::string, std::vector<std::string>>> files;
        files.push_back({Write(img, "cells.bmp"), {}});
        const fixtures::TiffPage page1{kWidth, kHeight, 8, 3, rgb8};
        const fixtures::TiffPage page2{kWidth, kHeight, 16, 1, grey16};
        EXPECT_TRUE(fixtures::WriteTiff(Path("cells.tif"), {page1, page2}));
        files.push_back({Path("cells.tif"), {}});
        files.push_back({Path("cells.tif"), {"--page", "2", "--range16", "full"}});
        WriteBytes(fixtures::PngBytes(kWidth, kHeight, PNG_COLOR_TYPE_RGB, 8, false, rgb8), Path("cells.png"));
        files.push_back({Path("cells.png"), {}});
        WriteBytes(fixtures::PngBytes(kWidth, kHeight, PNG_COLOR_TYPE_GRAY, 16, true, grey16), Path("grey16.png"));
        files.push_back({Path("grey16.png"), {}});
        WriteBytes(fixtures::JpegBytes(kWidth, kHeight, false, false, rgbBytes), Path("cells.jpg"));
        files.push_back({Path("cells.jpg"), {}});
        WriteBytes(fixtures::JpegBytes(kWidth, kHeight, false, true, rgbBytes), Path("progressive.jpg"));
        files.push_back({Path("progressive.jpg"), {}});
        return files;
    }
};

// The smallest limit, in whole MiB, at which the program starts and answers --version every
// time: just above the bare minimum the system's loader fails now and then before the program
// runs (where the libraries land varies from start to start).
long StartUpNeed()
{
    for (long mib = 4; mib < 256; ++mib) {
        int started = 0;
        while (started < 12 && RunLimited(mib * kMiB, {"--version"}).exit == 0)
            ++started;
        if (started == 12)
            return mib * kMiB;
    }
    return 0;
}

} // namespace

TEST_F(CliMemory, EveryLimitGivesTheOutputOrTheMemoryMessage)
{
    const long start = StartUpNeed();
    ASSERT_GT(start, 0);
    // Six buffers of four bytes a pixel.
    const long imageNeed = 24L * kWidth * kHeight;
    std::vector<long> limits;
    for (long extra = 0; extra <= 3 * imageNeed; extra += imageNeed / 6)
        limits.push_back(start + extra);
    for (long extra : {8 * kMiB, 16 * kMiB, 32 * kMiB, 64 * kMiB, 256 * kMiB})
        limits.push_back(start + imageNeed + extra);

    const std::vector<std::vector<std::string>> commands = {
        {"info"},
        {"auto", "--target-at", "5,5"},
        {"auto", "--target-at", "5,5", "--area", "10,10 300,20 200,230 20,200", "--table", "summary"},
        {"auto", "--target", "200,100,55", "--format", "json"},
        {"manual", "--click", "5,5", "--click", "40,40"},
    };
    int loaded = 0, refused = 0;
    for (const auto& [path, decode] : Files()) {
        for (const auto& command : commands) {
            std::vector<std::string> args = command;
            args.insert(args.end(), decode.begin(), decode.end());
            args.push_back(path);
            const CliRun free = RunCli(args);
            ASSERT_EQ(free.exit, 0) << path << " " << command.front() << ": " << free.err;
            const bool json = std::find(args.begin(), args.end(), "json") != args.end();
            const std::string header = json ? "" : free.out.substr(0, free.out.find('\n') + 1);
            const std::string memoryMessage = path + ": " + res::kMsgMemoryAllocFailed + "\n";
            for (const long limit : limits) {
                SCOPED_TRACE(path + " " + command.front() + " " + command.back() + " at " +
                             std::to_string(limit) + " bytes");
                const CliRun run = RunLimited(limit, args);
                if (run.exit == 0) {
                    EXPECT_EQ(run.out, free.out);
                    EXPECT_EQ(run.err, free.err);
                    ++loaded;
                } else {
                    EXPECT_EQ(run.exit, 1);
                    EXPECT_EQ(run.err, memoryMessage);
                    EXPECT_EQ(run.out, header);
                    ++refused;
                }
            }
        }
    }
    // The walk reached both sides.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

// Several images at once, each under the same limit: each image's lines are its own lines of
// the unlimited run, or its memory message, whatever happens to the others.
TEST_F(CliMemory, EachImageOfABatchStandsAlone)
{
    const long start = StartUpNeed();
    ASSERT_GT(start, 0);
    std::vector<std::string> args = {"auto", "--target-at", "5,5", "--table", "summary", "--jobs", "4"};
    for (const auto& [path, decode] : Files())
        if (decode.empty())
            args.push_back(path);
    const CliRun free = RunCli(args);
    ASSERT_EQ(free.exit, 0) << free.err;
    const std::vector<std::string> freeLines = Lines(free.out);
    const long imageNeed = 24L * kWidth * kHeight;
    for (long extra = 0; extra <= 8 * imageNeed; extra += imageNeed / 3) {
        SCOPED_TRACE(std::to_string(start + extra) + " bytes");
        const CliRun run = RunLimited(start + extra, args);
        ASSERT_TRUE(run.exit == 0 || run.exit == 1) << run.exit;
        const std::vector<std::string> out = Lines(run.out);
        const std::vector<std::string> err = Lines(run.err);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.front(), freeLines.front());
        EXPECT_EQ(out.size() - 1 + err.size(), freeLines.size() - 1);
        for (std::size_t i = 1; i < out.size(); ++i)
            EXPECT_NE(std::find(freeLines.begin(), freeLines.end(), out[i]), freeLines.end()) << out[i];
        for (const std::string& line : err)
            EXPECT_EQ(line.substr(line.find(": ") + 2), res::kMsgMemoryAllocFailed) << line;
        EXPECT_EQ(run.exit, err.empty() ? 0 : 1);
    }
}

// regions --from a GeoJSON of many cells, under limits from start-up to well above what its
// parse takes: the regions of the unlimited run, or the image's memory message, or the file's
// (the file cannot be read for memory); never a crash.
TEST_F(CliMemory, AnImportGivesItsRegionsOrSaysTheMemoryFails)
{
    const long start = StartUpNeed();
    ASSERT_GT(start, 0);
    const std::string image = Files().front().first;
    std::string text = "{\"type\":\"FeatureCollection\",\"features\":[";
    for (int k = 0; k < 40000; ++k) {
        const int x = 2 + (k * 7) % (kWidth - 8), y = 2 + (k * 13) % (kHeight - 8);
        text += std::string(k ? "," : "") + "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[" +
                std::to_string(x) + "," + std::to_string(y) + "],[" + std::to_string(x + 3) + "," + std::to_string(y) +
                "],[" + std::to_string(x + 3) + "," + std::to_string(y + 3) + "],[" + std::to_string(x) + "," +
                std::to_string(y + 3) + "]]]}}";
    }
    text += "]}";
    const std::string cells = Path("cells.geojson");
    std::ofstream(cells, std::ios::binary) << text;
    const std::vector<std::string> args = {"regions", "--from", cells, "--table", "summary", image};
    const CliRun free = RunCli(args);
    ASSERT_EQ(free.exit, 0) << free.err;
    int read = 0, refused = 0;
    for (long extra = 0; extra <= 160 * kMiB; extra += 8 * kMiB) {
        SCOPED_TRACE(std::to_string(start + extra) + " bytes");
        const CliRun run = RunLimited(start + extra, args);
        if (run.exit == 0) {
            EXPECT_EQ(run.out, free.out);
            EXPECT_EQ(run.err, free.err);
            ++read;
        } else {
            ASSERT_EQ(run.exit, 1) << run.err;
            EXPECT_TRUE(run.err == image + ": " + res::kMsgMemoryAllocFailed + "\n" ||
                        run.err == image + ": --from: " + cells + ": GeoJSON file: there is not enough memory to read it\n")
                << run.err;
            ++refused;
        }
    }
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

// A large image cut into cells (--split), whose work is shared among the pool's threads: under
// limits from start-up to well above what it needs, the output of the unlimited run or the
// memory message with exit status 1, whatever thread ran out; never an abort.
TEST_F(CliMemory, AllocationsFailingOnThePoolsThreadsGiveTheMemoryMessage)
{
    const long start = StartUpNeed();
    ASSERT_GT(start, 0);
    constexpr int kBigWidth = 1600;
    constexpr int kBigHeight = 1200;
    Image img(kBigWidth, kBigHeight, {230, 225, 220});
    // Rows of pairs of touching discs.
    for (int cy = 20; cy < kBigHeight - 20; cy += 40)
        for (int cx = 20; cx < kBigWidth - 50; cx += 70)
            for (const int dx : {0, 26})
                for (int y = cy - 14; y <= cy + 14; ++y)
                    for (int x = cx + dx - 14; x <= cx + dx + 14; ++x)
                        if ((x - cx - dx) * (x - cx - dx) + (y - cy) * (y - cy) <= 14 * 14)
                            img.Set(x, y, {60, 50, 90});
    const std::string path = Write(img, "pairs.bmp");
    const std::string memoryMessage = path + ": " + res::kMsgMemoryAllocFailed + "\n";
    const long imageNeed = 24L * kBigWidth * kBigHeight;
    for (const std::string split : {"shape", "intensity"}) {
        const std::vector<std::string> args = {"auto", "--target-at", "20,20", "--split", split, "--table", "measures",
                                               path};
        const CliRun free = RunCli(args);
        ASSERT_EQ(free.exit, 0) << free.err;
        int counted = 0, refused = 0;
        for (long extra = 0; extra <= 2 * imageNeed; extra += imageNeed / 25) {
            SCOPED_TRACE("--split " + split + " at " + std::to_string(start + extra) + " bytes");
            const CliRun run = RunLimited(start + extra, args);
            if (run.exit == 0) {
                EXPECT_EQ(run.out, free.out);
                EXPECT_EQ(run.err, free.err);
                ++counted;
            } else {
                ASSERT_EQ(run.exit, 1) << run.err;
                EXPECT_EQ(run.err, memoryMessage);
                EXPECT_EQ(run.out, free.out.substr(0, free.out.find('\n') + 1));
                ++refused;
            }
        }
        EXPECT_GT(counted, 0);
        EXPECT_GT(refused, 0);
    }
}
