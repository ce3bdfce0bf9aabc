// ostrana-cli on pages and 16-bit samples: --page and --range16 on files of one page and of
// several, the rules against values worked out here, and a page the file does not have.
#include <algorithm>

#include "cli_support.h"
#include "core/image/image_file.h"
#include "fixtures/hostile_files.h"
#include "fixtures/image_writers.h"
#include "fixtures/tiff_writer.h"

using namespace clitest;

namespace {

const std::string kNoPage = "bitmapハンドル取得に失敗しました (指定されたページがありません。)";

// The 16-bit rules as written for the options, on one sample.
int Stretch(int v, int lo, int hi)
{
    if (hi == lo)
        return 0;
    v = std::clamp(v, lo, hi);
    return ((v - lo) * 255 + (hi - lo) / 2) / (hi - lo);
}
int Full(int v) { return (v * 255 + 32767) / 65535; }

// The hash `info` gives for planes made of the page's samples by `map`; grey gives R = G = B.
template <class Map> std::string MappedHash(const fixtures::TiffPage& p, Map map)
{
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < p.values.size(); i += static_cast<std::size_t>(p.samples))
        for (int c = 0; c < 3; ++c)
            bytes.push_back(static_cast<unsigned char>(map(p.values[i + (p.samples == 1 ? 0 : c)])));
    return Hex16(Fnv1a64(bytes));
}

fixtures::TiffPage Page(int w, int h, int bits, int samples, int first, int step)
{
    fixtures::TiffPage p{w, h, bits, samples, {}};
    for (int i = 0; i < w * h * samples; ++i)
        p.values.push_back(static_cast<std::uint16_t>(first + (i * step) % (bits == 8 ? 256 - first : 65536 - first)));
    return p;
}

} // namespace

class CliPages : public CliTest {};

// A BMP has one page: page 2 is an error for that image alone, in every command.
TEST_F(CliPages, APageTheFileDoesNotHaveFailsThatImage)
{
    Image img(12, 9, {250, 250, 250});
    img.FillRect(3, 3, 6, 6, {200, 30, 30});
    const std::string p = Write(img, "cells.bmp");
    struct Case {
        std::vector<std::string> args;
        std::string header;
    };
    const std::vector<Case> cases = {
        {{"info", "--page", "2", p}, "file\twidth\theight\trgb_fnv1a64\tpage\tpages\tbits\n"},
        {{"auto", "--target", "200,30,30", "--page=2", p}, "file\tlabel\tpixels\tmean_gray\tx\ty\tclass\n"},
        {{"manual", "--click", "4,4", "--page", "7", p}, "file\tlabel\tpixels\tmean_gray\tx\ty\tclass\n"},
        {{"auto", "--target", "200,30,30", "--table", "summary", "--page", "2", "--format", "json", p}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(run.out, c.header);
        EXPECT_EQ(run.err, p + ": " + kNoPage + "\n");
    }
    // Page 1 is the file's one page.
    const CliRun first = RunCli({"auto", "--target", "200,30,30", "--page", "1", p});
    EXPECT_EQ(first.exit, 0);
    EXPECT_EQ(first.out, RunCli({"auto", "--target", "200,30,30", p}).out);
    EXPECT_EQ(Lines(first.out).size(), 2u);
}

// PNG and JPEG files hold one image, as a bitmap does: page 2 is an error, page 1 the image.
TEST_F(CliPages, PngAndJpegHaveOnePage)
{
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
        {"one.png", fixtures::PngBytes(6, 5, 2 /* RGB */, 8, false)},
        {"one.jpg", fixtures::JpegBytes(6, 5, false, false)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string p = WriteText(std::string(bytes.begin(), bytes.end()), name);
        const CliRun second = RunCli({"info", "--page", "2", p});
        EXPECT_EQ(second.exit, 1);
        EXPECT_EQ(second.err, p + ": " + kNoPage + "\n");
        const CliRun first = RunCli({"info", "--page", "1", p});
        EXPECT_EQ(first.exit, 0);
        const std::string record = Lines(first.out).at(1);
        EXPECT_EQ(record.rfind(p + "\t6\t5\t", 0), 0u) << record;
        EXPECT_EQ(record.substr(record.size() - 6), "\t1\t1\t8") << record; // page 1 of 1, 8 bits
    }
}

// Samples of 8 bits are taken as they are, whatever the rule.
TEST_F(CliPages, TheRuleLeavesSamplesOfEightBitsAlone)
{
    Image img(9, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x)
            img.Set(x, y, {x * 28, y * 60, 255 - x * 20});
    const std::string p = Write(img, "grad.bmp");
    const CliRun plain = RunCli({"info", p});
    ASSERT_EQ(plain.exit, 0);
    for (const char* rule : {"auto", "full", "0,65535", "100,200", "0,1"}) {
        const CliRun run = RunCli({"info", "--range16", rule, p});
        EXPECT_EQ(run.exit, 0) << rule;
        EXPECT_EQ(run.out, plain.out) << rule;
        EXPECT_EQ(run.err, "") << rule;
    }
}

// A TIFF of three pages: 8-bit RGB, 16-bit grey of a 12-bit camera (1000 .. 4095), 16-bit RGB.
TEST_F(CliPages, PagesOfATiffAndTheSixteenBitRules)
{
    const std::vector<fixtures::TiffPage> pages = {
        Page(4, 3, 8, 3, 10, 7),
        Page(5, 2, 16, 1, 1000, 341),
        Page(3, 2, 16, 3, 300, 3517),
    };
    const std::string p = Path("stack.tif");
    ASSERT_TRUE(fixtures::WriteTiff(p, pages));
    if (image::ListPages(p).empty())
        GTEST_SKIP() << "this build reads no TIFF";

    const auto minMax = [](const fixtures::TiffPage& page) {
        const auto [lo, hi] = std::minmax_element(page.values.begin(), page.values.end());
        return std::pair<int, int>{*lo, *hi};
    };
    const auto [lo2, hi2] = minMax(pages[1]);
    const auto [lo3, hi3] = minMax(pages[2]);
    ASSERT_EQ(lo2, 1000);
    ASSERT_LT(hi2, 4096);
    struct Case {
        std::vector<std::string> options;
        int page;
        std::string hash;
    };
    const auto same = [](int v) { return v; };
    const std::vector<Case> cases = {
        {{}, 1, MappedHash(pages[0], same)},
        {{"--range16", "full"}, 1, MappedHash(pages[0], same)},
        {{"--page", "2"}, 2, MappedHash(pages[1], [&](int v) { return Stretch(v, lo2, hi2); })},
        {{"--page", "2", "--range16", "auto"}, 2, MappedHash(pages[1], [&](int v) { return Stretch(v, lo2, hi2); })},
        {{"--page", "2", "--range16", "full"}, 2, MappedHash(pages[1], Full)},
        {{"--page", "2", "--range16", "0,4095"}, 2, MappedHash(pages[1], [](int v) { return Stretch(v, 0, 4095); })},
        {{"--page", "2", "--range16", "1500,2500"}, 2,
         MappedHash(pages[1], [](int v) { return Stretch(v, 1500, 2500); })},
        {{"--page", "3"}, 3, MappedHash(pages[2], [&](int v) { return Stretch(v, lo3, hi3); })},
        {{"--range16=full", "--page=3"}, 3, MappedHash(pages[2], Full)},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"info"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(p);
        const CliRun run = RunCli(args);
        SCOPED_TRACE(args.size() > 2 ? args[1] + " " + args[2] : "default");
        EXPECT_EQ(run.exit, 0);
        EXPECT_EQ(run.err, "");
        const fixtures::TiffPage& page = pages[static_cast<std::size_t>(c.page - 1)];
        EXPECT_EQ(Lines(run.out).at(1), Cat(p, "\t", std::to_string(page.width), "\t", std::to_string(page.height),
                                            "\t", c.hash, "\t", std::to_string(c.page), "\t3\t",
                                            std::to_string(page.bits)));
    }

    const CliRun beyond = RunCli({"info", "--page", "4", p, Path("missing.tif")});
    EXPECT_EQ(beyond.exit, 1);
    EXPECT_EQ(Lines(beyond.out).size(), 1u);
    EXPECT_EQ(beyond.err, p + ": " + kNoPage + "\n" + Path("missing.tif") +
                              ": bitmapハンドル取得に失敗しました (ファイルが見つかりません。)\n");
}

// A TIFF of more pages than are read: its info says so, and a page past the limit is refused
// with that reason, not as one the file does not have.
TEST_F(CliPages, PagesPastTheLimitAreSaidToBeUnread)
{
    const std::vector<std::uint8_t> bytes = fixtures::ManyPagesTiff(70000);
    const std::string p = WriteText(std::string(bytes.begin(), bytes.end()), "pages.tif");
    const std::string unread = "65535 ページ目より後のページは読み込みません。";
    const CliRun info = RunCli({"info", "--page", "65535", p});
    EXPECT_EQ(info.exit, 0) << info.err;
    // width, height, hash, page, pages, bits: the pages listed are those read.
    const std::string record = Lines(info.out).at(1);
    EXPECT_EQ(record.substr(0, p.size() + 5), p + "\t1\t1\t");
    EXPECT_EQ(record.substr(record.size() - 14), "\t65535\t65535\t8");
    EXPECT_EQ(info.err, p + ": warning: " + unread + "\n");
    const CliRun past = RunCli({"info", "--page", "70000", p});
    EXPECT_EQ(past.exit, 1);
    EXPECT_EQ(past.err, p + ": bitmapハンドル取得に失敗しました (" + unread + ")\n");
    const CliRun none = RunCli({"info", "--page", "70001", p});
    EXPECT_EQ(none.err, p + ": " + kNoPage + "\n");
}
