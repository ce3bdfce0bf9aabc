// ostrana-cli regions --from FILE IMAGE: another tool's regions as the image's Mode 2 results.
// The label image that auto --labels writes, read back, gives auto's own region and measures
// tables line for line; the command's errors as a script meets them.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "cli/cli_support.h"

namespace {

using namespace clitest;

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (const char c : line)
        if (c == '\t')
            fields.emplace_back();
        else
            fields.back() += c;
    return fields;
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CliRegions : public CliTest {
protected:
    // Cells of one colour on a light background, touching the border and each other's corners,
    // one with a hole.
    std::string Cells()
    {
        Image img(64, 48, {245, 240, 235});
        img.FillRect(2, 2, 12, 10, {180, 40, 60});
        img.FillRect(5, 5, 7, 7, {245, 240, 235});
        img.FillRect(13, 11, 20, 18, {180, 40, 60});
        img.FillRect(40, 30, 63, 47, {170, 50, 70});
        img.FillRect(30, 5, 31, 25, {185, 45, 55});
        return Write(img, "cells.bmp");
    }
};

TEST_F(CliRegions, ALabelImageGivesTheRunsOwnTables)
{
    const std::string image = Cells();
    const std::vector<std::string> run = {"--target", "180,40,60", "--min", "1", "--max", "100000"};
    for (const char* table : {"regions", "measures", "summary"}) {
        SCOPED_TRACE(table);
        // A folder per table: ostrana-cli replaces no file it did not write in the same run.
        const std::string labels = Path(std::string("labels_") + table);
        std::vector<std::string> args = {"auto", "--table", table, "--labels", labels};
        args.insert(args.end(), run.begin(), run.end());
        args.push_back(image);
        const CliRun autoRun = RunCli(args);
        ASSERT_EQ(autoRun.exit, 0) << autoRun.err;
        const CliRun regions = RunCli({"regions", "--from", labels + "/cells.tif", "--table", table, image});
        ASSERT_EQ(regions.exit, 0) << regions.err;
        EXPECT_EQ(regions.err, "");
        if (std::string(table) == "summary") {
            // The same figures; the label map's hash differs only in how a run marks the pixels
            // it turned away.
            const auto a = Lines(autoRun.out), b = Lines(regions.out);
            ASSERT_EQ(a.size(), 2u);
            ASSERT_EQ(b.size(), 2u);
            EXPECT_EQ(a[0], b[0]);
            const std::vector<std::string> names = Fields(a[0]);
            const std::size_t hash = static_cast<std::size_t>(
                std::find(names.begin(), names.end(), "label_map_fnv1a64") - names.begin());
            ASSERT_LT(hash, names.size());
            std::vector<std::string> fa = Fields(a[1]), fb = Fields(b[1]);
            fa.erase(fa.begin() + static_cast<std::ptrdiff_t>(hash));
            fb.erase(fb.begin() + static_cast<std::ptrdiff_t>(hash));
            EXPECT_EQ(fa, fb);
        } else {
            EXPECT_EQ(regions.out, autoRun.out);
            EXPECT_GE(Lines(regions.out).size(), 4u);
        }
    }
}

TEST_F(CliRegions, RoisAndGeoJsonWrittenByARunGiveItsTablesBack)
{
    const std::string image = Cells();
    const std::vector<std::string> run = {"--target", "180,40,60", "--min", "1", "--max", "100000"};
    for (const char* table : {"regions", "measures"}) {
        SCOPED_TRACE(table);
        const std::string rois = Path(std::string("rois_") + table), geo = Path(std::string("geo_") + table);
        std::vector<std::string> args = {"auto", "--table", table, "--rois", rois, "--geojson", geo};
        args.insert(args.end(), run.begin(), run.end());
        args.push_back(image);
        const CliRun autoRun = RunCli(args);
        ASSERT_EQ(autoRun.exit, 0) << autoRun.err;
        for (const std::string& from : {rois + "/cells.zip", geo + "/cells.geojson"}) {
            SCOPED_TRACE(from);
            const CliRun back = RunCli({"regions", "--from", from, "--table", table, image});
            ASSERT_EQ(back.exit, 0) << back.err;
            EXPECT_EQ(back.out, autoRun.out);
        }
    }
    // Two images of one name write one ROI set: the second is refused, and so is a file that
    // was there before the run.
    const CliRun twice = RunCli({"auto", "--target", "180,40,60", "--rois", Path("twice"), image, image});
    EXPECT_EQ(twice.exit, 1);
    EXPECT_NE(twice.err.find(": --rois: " + Path("twice") + "/cells.zip is already the ROI set of " + image + "; not written"),
              std::string::npos)
        << twice.err;
    const CliRun again = RunCli({"auto", "--target", "180,40,60", "--geojson", Path("geo_regions"), image});
    EXPECT_EQ(again.exit, 1);
    EXPECT_NE(again.err.find("--geojson: " + Path("geo_regions") + "/cells.geojson exists and was not written by this run"),
              std::string::npos)
        << again.err;
}

TEST_F(CliRegions, ErrorsNameTheFileAndTheReason)
{
    const std::string image = Cells();
    const std::string words = WriteText("no regions here\n", "words.txt");
    const std::string cut = WriteText(std::string("PK\x03\x04\x14\x00", 6), "cut.zip");
    const std::string nan = WriteText("{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[1e999,0],[3,3]]]}", "nan.geojson");
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string err; // a part of standard error
    };
    const std::vector<Case> cases = {
        {{"regions", image}, 2, "--from: regions needs --from FILE"},
        {{"regions", "--from", words}, 2, "regions: expected exactly one IMAGE, got 0"},
        {{"regions", "--from", words, "--target", "1,2,3", image}, 2, "--target: not an option of regions"},
        {{"regions", "--from", words, image}, 1, "--from: " + words + ": neither a label image"},
        {{"regions", "--from", cut, image}, 1, "--from: " + cut + ": ImageJ ROI file: "},
        {{"regions", "--from", nan, image}, 1, "--from: " + nan + ": GeoJSON file: "},
        {{"regions", "--from", Path("missing.zip"), image}, 1, "cannot be opened"},
    };
    for (const Case& c : cases) {
        const CliRun r = RunCli(c.args);
        EXPECT_EQ(r.exit, c.exit) << c.args.back();
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_LE(Lines(r.out).size(), 1u); // at most the header: no record of a failed image
    }
}

// Classes through ostrana-cli: the settings file's current class goes to every region of a run,
// which --geojson and --rois write with the class; read back with regions --from, GeoJSON gives
// each region its class by name (a name the list lacks joins it), ROIs by group.
TEST_F(CliRegions, ClassesGoOutWithTheRegionsAndComeBack)
{
    const std::string image = Cells();
    const std::string ini = WriteText("[classes]\nlist = 陽性:fill; 陰性:0,0,255; Tumor:1,2,3\ncurrent = 2\n", "classes.ini");
    const CliRun run = RunCli({"auto", "--settings", ini, "--target", "180,40,60", "--min", "1", "--max", "100000",
                               "--geojson", Path("geo"), "--rois", Path("rois"), image});
    ASSERT_EQ(run.exit, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_GT(lines.size(), 2u);
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(Fields(lines[i]).back(), "陰性") << lines[i];
    const std::string geo = ReadFileText(Path("geo/cells.geojson"));
    EXPECT_NE(geo.find("\"classification\":{\"name\":\"陰性\",\"color\":[0,0,255]}"), std::string::npos);

    // Read back with the default list: GeoJSON by name, the ROI set by group (the second).
    for (const std::string& from : {Path("geo/cells.geojson"), Path("rois/cells.zip")}) {
        SCOPED_TRACE(from);
        const CliRun back = RunCli({"regions", "--from", from, "--table", "summary", image});
        ASSERT_EQ(back.exit, 0) << back.err;
        const auto fields = Fields(Lines(back.out).at(1));
        EXPECT_EQ(fields.at(fields.size() - 2), Cat("陽性:0;陰性:", std::to_string(lines.size() - 1)));
        EXPECT_EQ(fields.back(), "0.000000");
    }
    // A class the list lacks joins it, with the file's colour; the others take the current class.
    const std::string tumor = WriteText(
        "{\"type\":\"FeatureCollection\",\"features\":["
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[2,2],[13,2],[13,11],[2,11],[2,2]]]},"
        "\"properties\":{\"classification\":{\"name\":\"Tumor\",\"color\":[9,8,7]}}},"
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[40,30],[50,30],[50,40],[40,40],[40,30]]]},"
        "\"properties\":{}}]}",
        "tumor.geojson");
    const CliRun mixed = RunCli({"regions", "--from", tumor, "--geojson", Path("again"), image});
    ASSERT_EQ(mixed.exit, 0) << mixed.err;
    const auto rows = Lines(mixed.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Fields(rows[1]).back(), "Tumor");
    EXPECT_EQ(Fields(rows[2]).back(), "陽性");
    EXPECT_NE(ReadFileText(Path("again/cells.geojson")).find("{\"name\":\"Tumor\",\"color\":[9,8,7]}"),
              std::string::npos);
}

} // namespace
