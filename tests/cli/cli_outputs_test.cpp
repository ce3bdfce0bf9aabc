// ostrana-cli's CSV records against its TSV records for names that need quoting, and its
// --overlay pictures: the fill colour at the regions, the control points' marks and the curve's
// pixels (a literal line walk over the spline's samples), the numbers' boxes, and two images
// of one name.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "cli_support.h"
#include "core/image/image_file.h"
#include "core/state/analysis_state.h"
#include "core/recognition/search_area.h"

using namespace clitest;

namespace {

// One CSV record per line of `text` (RFC 4180: quoted fields may hold commas, quotes and LFs).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text)
{
    // The parser keeps one open row at the back of `rows`: a comma or LF closes the current field
    // into it, and an LF then opens the next row. Text that ends with LF therefore leaves one
    // empty row behind.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    // Tells a quote that opens a field from one met after the field has begun; it is cleared with
    // `field` at every comma and LF.
    bool fieldStarted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the closing one, or the first of the pair
            // would end the field. In `"say ""hi"""` the last three quotes give one literal quote
            // and then the end of the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
            fieldStarted = false;
        } else if (c == '\n') {
            rows.back().push_back(field);
            field.clear();
            fieldStarted = false;
            rows.emplace_back();
        } else {
            EXPECT_NE(c, '"') << "a quote inside an unquoted field";
            // Outside quotes a CR is a failure, so a record that ends in CR LF does not pass for
            // one that ends in LF.
            EXPECT_NE(c, '\r');
            field += c;
            fieldStarted = true;
        }
    }
    EXPECT_FALSE(quoted);
    EXPECT_TRUE(rows.back().empty() && field.empty()) << "the last record ends with LF";
    // Drops the empty row that the final LF opened; without this the result would hold one record
    // more than the text.
    rows.pop_back();
    return rows;
}

// TSV records with the program's escapes undone.
std::vector<std::vector<std::string>> ParseTsv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    // Cutting at line ends before the escapes are undone works because an LF inside a name is
    // written as a backslash and `n`, not as a line break.
    for (const std::string& line : Lines(text)) {
        std::vector<std::string> fields(1);
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\t') {
                fields.emplace_back();
            } else if (line[i] == '\\' && i + 1 < line.size()) {
                // Takes the escaped character together with its backslash, so that an escaped
                // backslash followed by `t` gives a backslash and a `t`, not a tab. A character
                // other than t, n or r stands for itself.
                const char e = line[++i];
                fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
            } else {
                fields.back() += line[i];
            }
        }
        rows.push_back(fields);
    }
    return rows;
}

// Two cells of one colour on a light background.
Image Cells()
{
    Image image(60, 40, {200, 210, 190});
    // Both corners belong to the rectangle: this cell is 10 x 8 pixels and the next 12 x 12. Their
    // colours differ by at most 4 in a channel, and the tests expect the one target 120,40,60 to
    // find both.
    image.FillRect(10, 10, 19, 17, {120, 40, 60});
    image.FillRect(34, 20, 45, 31, {124, 44, 58});
    return image;
}

class CliOutputsTest : public CliTest {};

TEST_F(CliOutputsTest, CsvHoldsTheFieldsOfTsvWithNamesQuotedWhereNeeded)
{
    const Image image = Cells();
    // One name that needs no quoting, one for each of comma, quote and LF, and one with all three
    // together.
    const std::vector<std::string> names = {"plain.bmp", "a,b.bmp", "say \"hi\".bmp", "two\nlines.bmp",
                                            "all, \"of\"\nthem.bmp"};
    std::vector<std::string> paths;
    for (const std::string& n : names)
        paths.push_back(Write(image, n));
    struct Case {
        std::vector<std::string> args;
        // Columns expected in every record, the header line included.
        std::size_t fields;
    };
    const std::vector<Case> cases = {
        {{"auto", "--target", "120,40,60"}, 7},
        {{"auto", "--target", "120,40,60", "--table", "summary"}, 15},
        {{"auto", "--threshold", "otsu", "--channel", "dab", "--table", "summary"}, 15},
        {{"manual", "--click", "12,12"}, 7},
        {{"info"}, 7},
    };
    for (const Case& c : cases) {
        std::vector<std::string> tsvArgs = c.args;
        std::vector<std::string> csvArgs = c.args;
        csvArgs.insert(csvArgs.end(), {"--format", "csv"});
        // `manual` is run once for each image, while the other commands take all five images in a
        // single run.
        const bool one = c.args[0] == "manual";
        for (std::size_t i = 0; i < (one ? names.size() : 1); ++i) {
            std::vector<std::string> images = one ? std::vector<std::string>{paths[i]} : paths;
            std::vector<std::string> t = tsvArgs, v = csvArgs;
            t.insert(t.end(), images.begin(), images.end());
            v.insert(v.end(), images.begin(), images.end());
            const CliRun tsv = RunCli(t);
            const CliRun csv = RunCli(v);
            SCOPED_TRACE(c.args[0] + " " + c.args.back() + " " + images.front());
            ASSERT_EQ(csv.exit, 0) << csv.err;
            ASSERT_EQ(tsv.exit, 0) << tsv.err;
            const auto want = ParseTsv(tsv.out);
            const auto got = ParseCsv(csv.out);
            ASSERT_EQ(got, want);
            // A header and at least one record: two outputs that are equally empty would pass the
            // comparison above, and the check of the second line below needs that line to exist.
            ASSERT_GE(got.size(), 2u);
            for (const auto& row : got)
                EXPECT_EQ(row.size(), c.fields);
            // Quotes only where a field needs them.
            const std::string firstLine = csv.out.substr(0, csv.out.find('\n') + 1);
            EXPECT_EQ(firstLine.find('"'), std::string::npos);
            // Looks at the raw text, since the parsed fields no longer show whether there were
            // quotes. A path without special characters must start its record bare and be followed
            // directly by the comma.
            if (images.front().find_first_of(",\"\n") == std::string::npos) {
                EXPECT_EQ(Lines(csv.out)[1].substr(0, images.front().size() + 1), images.front() + ",");
            }
        }
    }
    // One record, field by field, as RFC 4180 writes it.
    const CliRun one = RunCli({"auto", "--target", "120,40,60", "--format", "csv", "--table", "summary", paths[4]});
    // The expected text is the folder part of the path, then the name with its inner quotes
    // doubled, all inside one pair of quotes. The 60 x 40 image has two cells, hence `60,40,2,`;
    // the columns after these are not compared here.
    const std::string quoted = "\"" + paths[4].substr(0, paths[4].size() - std::string("all, \"of\"\nthem.bmp").size()) +
                               "all, \"\"of\"\"\nthem.bmp\",60,40,2,";
    EXPECT_EQ(one.out.substr(one.out.find('\n') + 1, quoted.size()), quoted);
}

// The image of an overlay, read back with the program's decoders.
struct Picture {
    // A size of 0 x 0 means that the file could not be read. Tests assert the size before they
    // call `At`, which does not check its range.
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
Picture ReadPicture(const std::string& path)
{
    DecodedImage d;
    Picture p;
    if (image::ReadImageFile(path, d).outcome != LoadOutcome::Loaded)
        return p;
    p.width = d.width;
    p.height = d.height;
    // The decoder's three colour planes are merged in index order, which makes `pixels` row by
    // row, as `At` expects.
    for (int i = 0; i < d.width * d.height; ++i)
        p.pixels.push_back({d.red[i], d.green[i], d.blue[i]});
    return p;
}
bool Same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The curve's pixels, walked literally: each segment between two samples (truncated toward
// zero) one pixel per step along its longer axis, the other coordinate the nearest, halves
// toward the end with the smaller coordinate on the longer axis.
std::set<std::pair<int, int>> CurvePixels(const std::vector<Point>& area)
{
    const int m = static_cast<int>(area.size());
    std::vector<float> xs, ys;
    // Index m wraps round to the first point, so the spline gets m + 1 points and comes back to
    // where it began.
    for (int i = 0; i <= m; ++i) {
        xs.push_back(static_cast<float>(area[static_cast<std::size_t>(i % m)].x));
        ys.push_back(static_cast<float>(area[static_cast<std::size_t>(i % m)].y));
    }
    // Twenty samples for each of the m spans and one for the final point: 81 for four control
    // points.
    const int count = 20 * m + 1;
    std::vector<float> cx(static_cast<std::size_t>(count)), cy(static_cast<std::size_t>(count));
    EXPECT_TRUE(SampleNaturalSpline(xs.data(), ys.data(), m + 1, cx.data(), cy.data(), count, 20));
    std::set<std::pair<int, int>> pixels;
    for (int i = 0; i + 1 < count; ++i) {
        int x0 = static_cast<int>(cx[i]), y0 = static_cast<int>(cy[i]);
        int x1 = static_cast<int>(cx[i + 1]), y1 = static_cast<int>(cy[i + 1]);
        // From here x means the longer axis: a steep segment has its coordinates exchanged and is
        // turned back when its pixels are stored. Equal lengths are walked along x.
        const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
        if (steep) {
            std::swap(x0, y0);
            std::swap(x1, y1);
        }
        // The ends are ordered after the exchange above, because the loop below counts upwards
        // along the longer axis.
        if (x0 > x1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        for (int a = x0; a <= x1; ++a) {
            // Two samples often truncate to the same pixel; the longer axis then has length zero,
            // and the test avoids a division by zero and yields that one pixel.
            const double t = x1 == x0 ? y0 : y0 + static_cast<double>(a - x0) * (y1 - y0) / (x1 - x0);
            // Rounds to nearest with a half going down: 4.5 gives 4 and 4.6 gives 5. A segment
            // from (4, 4) to (6, 5) thus covers (4, 4), (5, 4) and (6, 5).
            const int b = static_cast<int>(std::ceil(t - 0.5));
            pixels.insert(steep ? std::make_pair(b, a) : std::make_pair(a, b));
        }
    }
    return pixels;
}

TEST_F(CliOutputsTest, OverlayPaintsTheFillTheNumbersAndTheSearchArea)
{
    const Image image = Cells();
    // The extra dot shows that the last extension alone is replaced: the overlay is expected as
    // `cells.v2.png`.
    const std::string path = Write(image, "cells.v2.bmp");
    // The same four points as in the `--area` text below; the expected marks and curve are
    // computed from these, so the two must change together.
    const std::vector<Point> area = {{4, 4}, {54, 5}, {55, 35}, {5, 34}};
    const CliRun run = RunCli({"auto", "--target", "120,40,60", "--fill", "0,0,255", "--area",
                               "4,4 54,5 55,35 5,34", "--overlay", Path("out"), path});
    ASSERT_EQ(run.exit, 0) << run.err;
    // The header and one record for each of the two cells.
    ASSERT_EQ(Lines(run.out).size(), 3u); // the records as without --overlay
    const Picture p = ReadPicture(Path("out/cells.v2.png"));
    ASSERT_EQ(p.width, 60);
    ASSERT_EQ(p.height, 40);

    const Rgb red{255, 0, 0}, blue{0, 0, 255}, white{255, 255, 255}, black{0, 0, 0};
    // Each region's number on a white box at the region's position (its topmost, then leftmost
    // pixel): "1" at (10, 10), "2" at (34, 20), 8 x 16 pixels.
    const auto inBox = [](int x, int y) {
        return (x >= 10 && x < 18 && y >= 10 && y < 26) || (x >= 34 && x < 42 && y >= 20 && y < 36);
    };
    const auto inMark = [&](int x, int y) {
        for (const Point& c : area)
            if (x >= c.x - 3 && x < c.x + 3 && y >= c.y - 3 && y < c.y + 3) {
                // Twice the distance from the control point to the pixel's centre, which keeps the
                // disc of radius 3 in whole numbers: (2 * 3)² = 36. Offsets (2, 1) give 25 + 9 =
                // 34, inside; (2, 2) give 50, outside. Offsets -3 and 2 give -5 and 5, so the mark
                // is symmetric.
                const int hx = 2 * (x - c.x) + 1, hy = 2 * (y - c.y) + 1;
                if (hx * hx + hy * hy <= 36)
                    return true;
            }
        return false;
    };
    const std::set<std::pair<int, int>> curve = CurvePixels(area);
    int inkPixels = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const Rgb got = p.At(x, y);
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            // The order of the branches is the order of precedence where shapes overlap: the
            // search area's red over the number boxes, and these over the fill and the background.
            // The first box reaches down to y = 25, past its cell's last row at 17.
            if (inMark(x, y) || curve.count({x, y})) {
                ASSERT_TRUE(Same(got, red));
            } else if (inBox(x, y)) {
                ASSERT_TRUE(Same(got, white) || Same(got, black));
                // Black is counted because a box left entirely white would satisfy the check
                // above.
                inkPixels += Same(got, black);
            } else {
                const bool cell = (x >= 10 && x <= 19 && y >= 10 && y <= 17) || (x >= 34 && x <= 45 && y >= 20 && y <= 31);
                ASSERT_TRUE(Same(got, cell ? blue : image.At(x, y)));
            }
        }
    EXPECT_GT(inkPixels, 20); // the digits are there
}

TEST_F(CliOutputsTest, AnOverlayNameTakenByAnEarlierImageIsNotOverwritten)
{
    ASSERT_EQ(::mkdir(Path("a").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(Path("b").c_str(), 0777), 0);
    Image second = Cells();
    // Covers the whole image, so that this image's overlay would differ from the first one's even
    // in the corners.
    second.FillRect(0, 0, 59, 39, {120, 40, 60}); // all one region
    const std::string a = Write(Cells(), "a/x.bmp");
    const std::string b = Write(second, "b/x.bmp");
    const CliRun run = RunCli({"auto", "--target", "120,40,60", "--overlay", Path("out"), "--table", "summary", a, b});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(Lines(run.out).size(), 3u); // both images are counted
    EXPECT_EQ(run.err, Cat(b, ": --overlay: ", Path("out/x.png"), " is already the overlay of ", a, "; not written\n"));
    const Picture p = ReadPicture(Path("out/x.png"));
    ASSERT_EQ(p.width, 60);
    // This corner lies outside both cells of the first image but inside the second image's region,
    // so the background colour here shows whose overlay the file holds.
    EXPECT_TRUE(Same(p.At(0, 39), {200, 210, 190})); // the first image's overlay
    // A folder that cannot be made: each image says so.
    const std::string file = WriteText("", "plainfile");
    // A regular file stands where the overlay folder should be. The check below covers the message
    // up to the overlay's name and leaves the reason after it open.
    const CliRun bad = RunCli({"auto", "--target", "120,40,60", "--overlay", file, a});
    EXPECT_EQ(bad.exit, 1);
    EXPECT_NE(bad.err.find(a + ": --overlay: " + file + "/x.png: "), std::string::npos) << bad.err;
}

} // namespace
