// The records both programs write (CSV quoting, one field layout for TSV and CSV), the core's
// overlay drawing (lines, control point marks, number boxes) and the picture writers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "core/image/image_file.h"
#include "core/image/image_writer.h"
#include "core/results/overlay.h"
#include "core/results/record_lines.h"

namespace {

TEST(ResultRecords, CsvQuotesOnlyFieldsThatNeedIt)
{
    // A comma, a quote, a line feed or a carriage return makes a field quoted, and quotes inside
    // are doubled, so a lone quote becomes four. Spaces and tabs alone do not call for quoting.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain.bmp", "plain.bmp"},
        {"", ""},
        {"with space.bmp", "with space.bmp"},
        {"tab\there", "tab\there"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"bad\xFF", "bad\xEF\xBF\xBD"}, // invalid UTF-8 becomes U+FFFD
        {"日本語,名", "\"日本語,名\""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(records::CsvField(in), out) << in;
}

TEST(ResultRecords, CsvAndTsvShareHeaderAndFields)
{
    const std::vector<records::RegionRecord> regions = {{1, 120, 66, 10, 4, "陽性"}, {2, 9, 200, 0, 31, "陰性"}};
    records::SummaryRecord s;
    s.width = 40;
    s.height = 30;
    s.regions = 2;
    s.maskPixels = "129";
    s.searchPixels = "1200";
    s.maskRatio = "10.750000";
    s.positiveRatio = "0.166667";
    // The leading zero matters: the hash must be written as 16 hex digits, not shortened to 15.
    s.labelMapHash = 0x0123456789abcdefull;
    s.classCounts = {{"陽性", 1}, {"陰性", 1}};
    s.positiveClassRatio = "50.000000";
    // Swapping tabs for commas is a fair comparison only while no field holds a tab, comma, quote
    // or line break, since the two formats treat those differently. The records compared through
    // it keep to that.
    const auto tsvToCsv = [](std::string t) {
        for (char& c : t)
            if (c == '\t')
                c = ',';
        return t;
    };
    using records::TableFormat;
    EXPECT_EQ(records::RegionHeader(TableFormat::Csv), tsvToCsv(records::RegionHeader(TableFormat::Tsv)));
    EXPECT_EQ(records::SummaryHeader(TableFormat::Csv), tsvToCsv(records::SummaryHeader(TableFormat::Tsv)));
    EXPECT_EQ(records::RegionLines("x.bmp", regions, TableFormat::Csv),
              tsvToCsv(records::RegionLines("x.bmp", regions, TableFormat::Tsv)));
    EXPECT_EQ(records::RegionLines("x.bmp", regions, TableFormat::Csv),
              "x.bmp,1,120,66,10,4,陽性\nx.bmp,2,9,200,0,31,陰性\n");
    // Four optional fields are unset here: the mean area, the density, the channel and the
    // threshold. They stay as empty columns, which gives the five commas after the hash, so later
    // columns keep their places.
    EXPECT_EQ(records::SummaryLine("a,b.bmp", s, TableFormat::Csv),
              "\"a,b.bmp\",40,30,2,129,1200,10.750000,0.166667,0123456789abcdef,,,,,陽性:1;陰性:1,50.000000\n");
    s.channel = "dab";
    s.threshold = "97";
    EXPECT_EQ(records::SummaryLine("x.bmp", s, TableFormat::Csv),
              "x.bmp,40,30,2,129,1200,10.750000,0.166667,0123456789abcdef,,,dab,97,陽性:1;陰性:1,50.000000\n");
    // JSON writes null for what the tables leave empty. The ratios and the threshold are held as
    // strings but come out as bare numbers, while the hash stays a quoted string.
    EXPECT_EQ(records::SummaryLine("x.bmp", s, TableFormat::Json),
              "{\"file\":\"x.bmp\",\"width\":40,\"height\":30,\"regions\":2,\"mask_pixels\":129,"
              "\"search_pixels\":1200,\"mask_ratio\":10.750000,\"positive_ratio\":0.166667,"
              "\"label_map_fnv1a64\":\"0123456789abcdef\",\"mean_area_um2\":null,\"cells_per_mm2\":null,\"channel\":\"dab\",\"threshold\":97,"
              "\"class_counts\":{\"陽性\":1,\"陰性\":1},\"positive_class_ratio\":50.000000}\n");
    // Class names are the user's: each format quotes them as it quotes a file name.
    const std::vector<records::RegionRecord> named = {{1, 5, 6, 7, 8, "a,b \"c\""}, {2, 5, 6, 7, 8, "tab\there"}};
    EXPECT_EQ(records::RegionLines("x", named, TableFormat::Csv), "x,1,5,6,7,8,\"a,b \"\"c\"\"\"\nx,2,5,6,7,8,tab\there\n");
    // TSV leaves commas and quotes alone, but a tab in a name would start a new column, so it is
    // written as a backslash and a t.
    EXPECT_EQ(records::RegionLines("x", named, TableFormat::Tsv), "x\t1\t5\t6\t7\t8\ta,b \"c\"\nx\t2\t5\t6\t7\t8\ttab\\there\n");
    EXPECT_EQ(records::RegionLines("x", named, TableFormat::Json),
              "{\"file\":\"x\",\"regions\":[{\"label\":1,\"pixels\":5,\"mean_gray\":6,\"x\":7,\"y\":8,\"class\":\"a,b \\\"c\\\"\"},"
              "{\"label\":2,\"pixels\":5,\"mean_gray\":6,\"x\":7,\"y\":8,\"class\":\"tab\\there\"}]}\n");
    // JSON carries the field names in each object, so there is no header line to print.
    EXPECT_EQ(records::RegionHeader(TableFormat::Json), "");
}

// A surface of `w` x `h` white pixels.
struct Canvas {
    Canvas(int w, int h) : pixels(static_cast<std::size_t>(w) * h, 0xFFFFFFFFu), width(w), height(h) {}
    // The surface points into this canvas's own buffer, so it must not be used after the canvas is
    // gone.
    PixelSurface Surface() { return {pixels.data(), width, height, width}; }
    // A pixel counts as painted when it differs from the white fill, so drawing in opaque white
    // would not show up. Returning a set lets the tests compare shapes without regard to drawing
    // order.
    std::set<std::pair<int, int>> Painted() const
    {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[static_cast<std::size_t>(y) * width + x] != 0xFFFFFFFFu)
                    s.insert({x, y});
        return s;
    }
    std::vector<std::uint32_t> pixels;
    int width;
    int height;
};

TEST(Overlay, LinesHaveOnePixelPerStepTheSameInBothDirections)
{
    const COLORREF red = MakeColorRef(255, 0, 0);
    // The list mixes a single point, level, upright, diagonal, shallow and steep lines. From
    // (10,10) to (12,11) the middle pixel sits exactly between two rows, at y = 10.5, which is
    // where drawing from the other end could pick a different pixel.
    const std::vector<std::array<int, 4>> lines = {
        {5, 5, 5, 5}, {2, 3, 12, 3}, {4, 1, 4, 20}, {1, 1, 21, 21}, {3, 4, 13, 9}, {13, 9, 3, 4},
        {20, 2, 2, 7}, {6, 18, 9, 2}, {10, 10, 12, 11}, {0, 0, 1, 2}, {22, 22, 0, 21},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(std::to_string(l[0]) + "," + std::to_string(l[1]) + " -> " + std::to_string(l[2]) + "," +
                     std::to_string(l[3]));
        Canvas forward(24, 24), backward(24, 24);
        overlay::DrawLine(forward.Surface(), overlay::WholeSurface(forward.Surface()), l[0], l[1], l[2], l[3], red);
        overlay::DrawLine(backward.Surface(), overlay::WholeSurface(backward.Surface()), l[2], l[3], l[0], l[1], red);
        const auto got = forward.Painted();
        EXPECT_EQ(got, backward.Painted());
        EXPECT_TRUE(got.count({l[0], l[1]}) && got.count({l[2], l[3]})); // both ends
        const int dx = std::abs(l[2] - l[0]), dy = std::abs(l[3] - l[1]);
        // One pixel per step along the longer axis, both ends included: (3,4) to (13,9) has dx 10
        // and dy 5 and so 11 pixels. A single point gives 1.
        EXPECT_EQ(got.size(), static_cast<std::size_t>(std::max(dx, dy) + 1));
        // Each pixel lies within half a pixel of the line along the shorter axis.
        for (const auto& [x, y] : got) {
            // The distance is measured along y for shallow lines and along x for steep ones. The
            // check for dx == 0 covers the single point, where the slope would be 0 / 0.
            const double off = dx >= dy ? (dx == 0 ? 0 : y - (l[1] + double(x - l[0]) * (l[3] - l[1]) / (l[2] - l[0])))
                                        : x - (l[0] + double(y - l[1]) * (l[2] - l[0]) / (l[3] - l[1]));
            EXPECT_LE(std::abs(off), 0.5) << x << "," << y;
        }
        // Surface pixels hold alpha in the top byte, then red, green and blue, so opaque red is
        // 0xFFFF0000.
        EXPECT_EQ(forward.pixels[static_cast<std::size_t>(l[1]) * 24 + l[0]], 0xFFFF0000u);
    }
    // The clip keeps the line within its box.
    Canvas clipped(24, 24);
    // The clip's left edge is included and its right edge is not: of x 0 to 20, only 5 to 9
    // remain.
    overlay::DrawLine(clipped.Surface(), overlay::Clip{5, 0, 10, 24}, 0, 3, 20, 3, red);
    EXPECT_EQ(clipped.Painted(), (std::set<std::pair<int, int>>{{5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}}));
}

TEST(Overlay, PointMarkIsTheWindowsSixBySixDiscAndNumberBoxesItsDigitCells)
{
    Canvas c(20, 20);
    // Centre 10 and radius 3 cover 7 to 12, that is 10 - 3 up to 10 + 3 - 1, so the mark reaches
    // one pixel further left and up than right and down. Without its four corners it has 36 - 4 =
    // 32 pixels.
    overlay::DrawPointMark(c.Surface(), overlay::WholeSurface(c.Surface()), 10, 10, 3, MakeColorRef(255, 0, 0));
    std::set<std::pair<int, int>> want;
    for (int y = 7; y <= 12; ++y)
        for (int x = 7; x <= 12; ++x)
            if (!((x == 7 || x == 12) && (y == 7 || y == 12)))
                want.insert({x, y});
    EXPECT_EQ(c.Painted(), want);
    // A mark at the edge loses what lies outside.
    Canvas edge(20, 20);
    overlay::DrawPointMark(edge.Surface(), overlay::WholeSurface(edge.Surface()), 1, 1, 3, MakeColorRef(255, 0, 0));
    EXPECT_EQ(edge.Painted().size(), 15u); // x, y from 0 to 3 but the corner (3, 3)

    // Liberation Sans at 14 pixels, where the window's "arial" 16 lands: 8, 16, 23 pixels wide.
    EXPECT_EQ(overlay::NumberBoxWidth(1), 8);
    EXPECT_EQ(overlay::NumberBoxWidth(2), 16);
    // Three digits take 23 pixels, not 24, so a width cannot be had by multiplying the one-digit
    // width.
    EXPECT_EQ(overlay::NumberBoxWidth(3), 23);
    EXPECT_EQ(overlay::NumberBoxHeight(), 16);
    Canvas n(30, 20);
    overlay::DrawNumber(n.Surface(), overlay::WholeSurface(n.Surface()), 2, 1, 47);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const std::uint32_t p = n.pixels[static_cast<std::size_t>(y) * 30 + x];
            // The position given is the box's top left corner. Two digits take 16 x 16 pixels,
            // hence x 2 to 17 and y 1 to 16. Inside, only pure black and white are accepted, so
            // the digits must be drawn without smoothed edges.
            const bool box = x >= 2 && x < 18 && y >= 1 && y < 17;
            if (!box)
                EXPECT_EQ(p, 0xFFFFFFFFu) << x << "," << y;
            else
                EXPECT_TRUE(p == 0xFFFFFFFFu || p == 0xFF000000u) << x << "," << y;
        }
}

// The name is joined on directly because GoogleTest's TempDir ends with a path separator.
std::string TempName(const char* name)
{
    return ::testing::TempDir() + name;
}

TEST(PictureWriters, PngAndTiffReadBackPixelForPixel)
{
    // An odd width such as 37 would expose a writer or reader that pads or misplaces rows.
    Canvas c(37, 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x)
            c.pixels[static_cast<std::size_t>(y) * 37 + x] =
                0xFF000000u | static_cast<std::uint32_t>((x * 7) << 16 | (y * 23) << 8 | ((x * y) & 0xFF));
    for (const bool tiff : {false, true}) {
        const std::string path = TempName(tiff ? "writer.tif" : "writer.png");
        std::string error;
        ASSERT_TRUE(tiff ? image::WriteTiffFile(path, c.Surface(), error) : image::WritePngFile(path, c.Surface(), error))
            << error;
        DecodedImage d;
        ASSERT_EQ(image::ReadImageFile(path, d).outcome, LoadOutcome::Loaded);
        ASSERT_EQ(d.width, 37);
        ASSERT_EQ(d.height, 11);
        // The decoded image has a separate plane for each colour, indexed row after row like the
        // canvas, so one index serves both.
        for (int i = 0; i < 37 * 11; ++i) {
            const std::uint32_t p = c.pixels[static_cast<std::size_t>(i)];
            ASSERT_EQ(d.red[i], static_cast<int>((p >> 16) & 0xFF)) << i;
            ASSERT_EQ(d.green[i], static_cast<int>((p >> 8) & 0xFF)) << i;
            ASSERT_EQ(d.blue[i], static_cast<int>(p & 0xFF)) << i;
        }
        // A write that cannot finish leaves the earlier file as it was.
        ASSERT_EQ(std::remove(path.c_str()), 0);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the writer runs.
        std::ofstream(path) << "earlier";
        const std::string blocked = path + ".part";
        // A directory under the part file's name makes opening it for writing fail whatever the
        // user's rights, which a read-only file would not do for root.
        ASSERT_EQ(::mkdir(blocked.c_str(), 0777), 0); // the part file cannot be made
        EXPECT_FALSE(tiff ? image::WriteTiffFile(path, c.Surface(), error) : image::WritePngFile(path, c.Surface(), error));
        // The message has to name the file, and the earlier content must survive, so the target
        // may not be opened or cut short before the part file is complete.
        EXPECT_NE(error.find(path), std::string::npos) << error;
        std::stringstream kept;
        kept << std::ifstream(path).rdbuf();
        EXPECT_EQ(kept.str(), "earlier");
        ::rmdir(blocked.c_str());
        // Both names are cleared for the next run: a directory left behind would make the mkdir
        // above fail.
        std::remove(path.c_str());
    }
}

} // namespace
