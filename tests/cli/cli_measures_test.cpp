// ostrana-cli's measures: --table measures in the three formats, --pixel-size and the settings
// key over the file's size, --labels DIR read back with libtiff and measured again.
#include <tiffio.h>

#include <cstring>
#include <sstream>

#include "cli/cli_support.h"
#include "core/measures/region_measures.h"
#include "core/results/measure_lines.h"

namespace {

using namespace clitest;

// Splits at each separator and keeps empty fields, because the tests read columns by fixed index.
// An empty field in the middle, such as an unknown area, comes out of getline as an empty string.
std::vector<std::string> Split(const std::string& line, char sep)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep))
        fields.push_back(field);
    // getline yields nothing after a final separator, so "a\t" would give one field; this adds the
    // empty second one. An empty line still gives no fields.
    if (!line.empty() && line.back() == sep)
        fields.push_back("");
    return fields;
}

// The label image as read by libtiff: 16-bit samples, row by row.
std::vector<int> ReadLabels(const std::string& path, int& width, int& height)
{
    // The result stays empty when the file can't be opened or its samples aren't 16-bit, so
    // callers must check the size before they index or loop. When the open fails, width and height
    // are left untouched.
    std::vector<int> labels;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return labels;
    std::uint32_t w = 0, h = 0;
    std::uint16_t bits = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    std::vector<std::uint16_t> row(w);
    for (std::uint32_t y = 0; bits == 16 && y < h; ++y) {
        TIFFReadScanline(tif, row.data(), y, 0);
        for (std::uint32_t x = 0; x < w; ++x)
            labels.push_back(row[x]);
    }
    TIFFClose(tif);
    return labels;
}

class CliMeasures : public CliTest {};

// One image is taken through each output: the table, the label image, the other formats, then the
// pixel size from option and settings file. Later steps reuse the TSV text of the first run, so
// its header and three region lines are asserted before anything else.
TEST_F(CliMeasures, TableLabelImageAndPixelSize)
{
    // Three cells: a 6 x 5 block, a 9 x 8 block touching the right edge, a plus sign.
    Image img(40, 24, {250, 250, 250});
    // FillRect includes both corners: columns 3 to 8 and rows 3 to 7 make 6 x 5 = 30 pixels.
    img.FillRect(3, 3, 8, 7, {200, 30, 30});
    // Column 39 is the last of 40, which is what makes this region touch the edge.
    img.FillRect(31, 10, 39, 17, {200, 30, 30});
    img.FillRect(14, 15, 20, 15, {200, 30, 30});
    img.FillRect(17, 12, 17, 18, {200, 30, 30});
    const std::string p = Write(img, "cells.bmp");

    const CliRun tsv = RunCli({"auto", "--target", "200,30,30", "--table", "measures", "--labels", Path("labels"), p});
    ASSERT_EQ(tsv.exit, 0) << tsv.err;
    EXPECT_EQ(tsv.err, "");
    const auto lines = Lines(tsv.out);
    ASSERT_EQ(lines.size(), 4u);
    // Lines drops the line break that the header text ends with, so it is put back before
    // comparing.
    EXPECT_EQ(lines[0] + "\n", records::MeasuresHeader(records::TableFormat::Tsv));
    const std::vector<std::string> block = Split(lines[1], '\t');
    ASSERT_EQ(block.size(), 28u);
    // file, label, area_px, area_um2 (unknown), centroid, box, perimeter 4 (6 + 5) - 8 ...
    EXPECT_EQ(block[0], p);
    EXPECT_EQ(block[1], "1");
    EXPECT_EQ(block[2], "30");
    EXPECT_EQ(block[3], "");
    // The centroid is the mean of the pixel indices: (3 + 8) / 2 = 5.5 across and (3 + 7) / 2 = 5
    // down.
    EXPECT_EQ(block[4], "5.5");
    EXPECT_EQ(block[5], "5");
    EXPECT_EQ((std::vector<std::string>{block[6], block[7], block[8], block[9]}),
              (std::vector<std::string>{"3", "3", "6", "5"}));
    // 18 is 2 (5 + 4), the way round through the centres of the border pixels; the outer sides of
    // the block would give 22.
    EXPECT_EQ(block[10], "18");
    EXPECT_EQ(block[18], "1");   // solidity
    EXPECT_EQ(block[22], "80");  // the list's mean grey
    EXPECT_EQ(block[23], "80");
    EXPECT_EQ(block[24], "80");
    EXPECT_EQ(block[25], "2400"); // 30 pixels of grey 80
    EXPECT_EQ(block[26], "no");
    EXPECT_EQ(Split(lines[2], '\t')[26], "yes");
    EXPECT_EQ(Split(lines[3], '\t')[2], "13"); // the plus: 7 + 7 - 1

    // The label image: 0 around, n on region n's pixels; measured again it gives the table.
    int w = 0, h = 0;
    const std::vector<int> labels = ReadLabels(Path("labels/cells.tif"), w, h);
    ASSERT_EQ(labels.size(), 40u * 24u);
    EXPECT_EQ(labels[0], 0);
    // Pixels are indexed as row * width + column. The labels follow the order of the table's
    // lines: the block, the one at the right edge, then the plus, probed at the top of its upright
    // arm.
    EXPECT_EQ(labels[3 * 40 + 3], 1);
    EXPECT_EQ(labels[10 * 40 + 39], 2);
    EXPECT_EQ(labels[12 * 40 + 17], 3);
    std::vector<int> zeroBased(labels.size());
    std::vector<std::uint8_t> r(labels.size()), g(labels.size()), b(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // The measuring code takes regions counted from 0, so label n becomes n - 1 and the
        // background becomes -1.
        zeroBased[i] = labels[i] - 1;
        const Rgb c = img.At(static_cast<int>(i % 40), static_cast<int>(i / 40));
        r[i] = static_cast<std::uint8_t>(c.r);
        g[i] = static_cast<std::uint8_t>(c.g);
        b[i] = static_cast<std::uint8_t>(c.b);
    }
    auto again = measures::MeasureRegions({zeroBased.data(), r.data(), g.data(), b.data(), w, h, 3}, 1);
    // Mean grey and class are filled in by hand before the lines are formatted. One value serves
    // all three regions because they share one colour.
    for (auto& m : again) {
        m.meanGray = 80;
        m.className = "陽性";
    }
    // Cutting the header and its line break off the first run leaves the region lines, which must
    // match character for character.
    EXPECT_EQ(records::MeasureLines(p, again, 0, records::TableFormat::Tsv), tsv.out.substr(lines[0].size() + 1));

    // A pixel size: area in µm², the same lines otherwise; CSV and JSON hold the same fields.
    const CliRun sized = RunCli({"auto", "--target", "200,30,30", "--table", "measures", "--pixel-size", "0.5", p});
    // 30 pixels of 0.5 x 0.5 µm are 7.5 µm².
    EXPECT_EQ(Split(Lines(sized.out)[1], '\t')[3], "7.5");
    const CliRun csv = RunCli({"auto", "--target", "200,30,30", "--table", "measures", "--format", "csv",
                               "--pixel-size", "0.5", p});
    // Swapping tabs for commas is enough only while no field, the path included, holds a comma or
    // anything else that CSV would quote.
    std::string commas = sized.out;
    for (char& c : commas)
        if (c == '\t')
            c = ',';
    EXPECT_EQ(csv.out, commas);
    const CliRun json = RunCli({"auto", "--target", "200,30,30", "--table", "measures", "--format", "json", p});
    ASSERT_EQ(Lines(json.out).size(), 1u);
    // An unknown area is null in JSON where the TSV field is empty.
    EXPECT_NE(json.out.find("{\"label\":1,\"area_px\":30,\"area_um2\":null,\"centroid_x\":5.5,\"centroid_y\":5,"),
              std::string::npos);
    EXPECT_NE(json.out.find("\"touches_edge\":true,\"class\":\"陽性\"}"), std::string::npos);

    // The settings file's size, and the option over it; the summary's figures per area.
    const std::string ini = WriteText("[image]\npixel_size = 2\n", "size.ini");
    const CliRun fromFile = RunCli({"auto", "--target", "200,30,30", "--table", "measures", "--settings", ini, p});
    // 30 pixels of 2 x 2 µm are 120 µm².
    EXPECT_EQ(Split(Lines(fromFile.out)[1], '\t')[3], "120");
    // The option stands before --settings here and still wins, so precedence does not come from
    // the later argument.
    const CliRun over = RunCli({"auto", "--pixel-size", "1", "--target", "200,30,30", "--table", "measures",
                                "--settings", ini, p});
    EXPECT_EQ(Split(Lines(over.out)[1], '\t')[3], "30");
    const CliRun summary = RunCli({"auto", "--target", "200,30,30", "--table", "summary", "--pixel-size", "10", p});
    const auto fields = Split(Lines(summary.out)[1], '\t');
    ASSERT_EQ(fields.size(), 15u);
    // (30 + 72 + 13) / 3 pixels of 100 µm²; 3 regions in 960 pixels = 0.096 mm².
    EXPECT_EQ(fields[9], "3833.3333333333335");
    EXPECT_EQ(fields[10], "31.25");

    // The extremes give numbers in every table, even in JSON; past them and non-numbers are refused.
    for (const char* extreme : {"0.000001", "1000000"}) {
        const CliRun run = RunCli({"auto", "--target", "200,30,30", "--table", "summary", "--format", "json",
                                   "--pixel-size", extreme, p});
        EXPECT_EQ(run.exit, 0) << extreme << run.err;
        const CliRun measures = RunCli({"auto", "--target", "200,30,30", "--table", "measures", "--format", "json",
                                        "--pixel-size", extreme, p});
        for (const std::string& out : {run.out, measures.out})
            for (const char* no : {"inf", "nan", "\"area_um2\":null", "\"mean_area_um2\":null", "\"cells_per_mm2\":null"})
                EXPECT_EQ(out.find(no), std::string::npos) << extreme << ": " << no << " in " << out;
    }
    // The last two values lie just outside the accepted extremes. 1e308 and 1e-308 are valid
    // doubles, but their squares overflow to infinity or vanish to 0.
    for (const char* bad : {"0", "-2", "x", "", "nan", "inf", "1e308", "1e-308", "1000001", "0.0000009"}) {
        const CliRun refused = RunCli({"auto", "--target", "200,30,30", "--pixel-size", bad, p});
        EXPECT_EQ(refused.exit, 2) << bad;
        EXPECT_NE(refused.err.find("--pixel-size"), std::string::npos) << bad;
    }
}

TEST_F(CliMeasures, ManualRegionsAndALabelImageWithoutRegions)
{
    Image img(20, 12, {250, 250, 250});
    img.FillRect(3, 3, 6, 5, {20, 200, 30});
    const std::string p = Write(img, "one.bmp");
    const CliRun run = RunCli({"manual", "--click", "4,4", "--table", "measures", "--labels", Path("out"), p});
    ASSERT_EQ(run.exit, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u);
    // The click at 4,4 falls inside the 4 x 3 rectangle, whose 12 pixels must all be taken and
    // nothing else.
    EXPECT_EQ(Split(lines[1], '\t')[2], "12");
    int w = 0, h = 0;
    std::vector<int> labels = ReadLabels(Path("out/one.tif"), w, h);
    ASSERT_EQ(labels.size(), 20u * 12u);
    int ones = 0;
    for (const int v : labels)
        ones += v == 1;
    EXPECT_EQ(ones, 12);

    // No region: a header alone, and an image of background.
    const CliRun none = RunCli({"auto", "--target", "0,0,255", "--low", "0,0,0", "--high", "0,0,0", "--table",
                                "measures", "--labels", Path("none"), p});
    // Finding no region is a success, not a failed image.
    ASSERT_EQ(none.exit, 0) << none.err;
    EXPECT_EQ(Lines(none.out).size(), 1u);
    labels = ReadLabels(Path("none/one.tif"), w, h);
    // Without this check an unreadable file would pass, since the loop below has nothing to test
    // in an empty vector.
    ASSERT_EQ(labels.size(), 20u * 12u);
    for (const int v : labels)
        ASSERT_EQ(v, 0);
}

TEST_F(CliMeasures, CircularityFilterKeepsOnlyRoundRegionsAndIsOffByDefault)
{
    // A disc and a bar of the same colour.
    Image img(40, 24, {250, 250, 250});
    // The disc has radius 5 around (8, 10) and ends at column 13; the 17 x 2 bar starts at column
    // 20, so they stay separate regions.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            if ((x - 8) * (x - 8) + (y - 10) * (y - 10) <= 25)
                img.Set(x, y, {200, 30, 30});
    img.FillRect(20, 5, 36, 6, {200, 30, 30});
    const std::string p = Write(img, "shapes.bmp");
    // Returns the circularity column of each region line, so the size of the result is the number
    // of regions that passed the filter.
    const auto count = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"auto", "--target", "200,30,30", "--table", "measures"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(p);
        const CliRun run = RunCli(args);
        // This has to be an EXPECT: GoogleTest's ASSERT macros return without a value and can't be
        // used in a lambda that returns one.
        EXPECT_EQ(run.exit, 0) << run.err;
        std::vector<std::string> circ;
        const auto lines = Lines(run.out);
        for (std::size_t i = 1; i < lines.size(); ++i)
            circ.push_back(Split(lines[i], '\t')[11]);
        return circ;
    };
    const auto all = count({});
    ASSERT_EQ(all.size(), 2u);
    // The two ranges meet at 0.8 and each must keep one region, which shows that both the lower
    // and the upper bound are applied.
    const auto round = count({"--circularity", "0.8,1"});
    ASSERT_EQ(round.size(), 1u);
    EXPECT_GE(std::stod(round[0]), 0.8);
    const auto thin = count({"--circularity", "0,0.8"});
    ASSERT_EQ(thin.size(), 1u);
    EXPECT_LT(std::stod(thin[0]), 0.8);
    // The settings file's key, and the option over it.
    const std::string ini = WriteText("[mode2]\ncircularity = 0.8,1\n", "round.ini");
    EXPECT_EQ(count({"--settings", ini}).size(), 1u);
    // The full range 0,1 brings the bar back although the settings file would drop it.
    EXPECT_EQ(count({"--settings", ini, "--circularity", "0,1"}).size(), 2u);
    // A range whose low end is above its high end is refused as a usage error that names the
    // option, not treated as a filter that matches nothing.
    const CliRun bad = RunCli({"auto", "--target", "200,30,30", "--circularity", "0.9,0.1", p});
    EXPECT_EQ(bad.exit, 2);
    EXPECT_NE(bad.err.find("--circularity"), std::string::npos);
}

} // namespace
