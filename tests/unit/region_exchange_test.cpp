#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/exchange/geojson.h"
#include "core/exchange/outlines.h"
#include "core/exchange/region_classes.h"
#include "core/exchange/region_import.h"
#include "core/exchange/roi_set.h"
#include "core/recognition/primitives.h"
#include "core/state/memory.h"
#include "fixtures/tiff_writer.h"
#include "reference/literal_import.h"

namespace {

namespace fs = std::filesystem;
using namespace exchange;

// A temporary folder that goes with the test.
struct TempDir {
    fs::path path;
    TempDir()
    {
        char tmpl[] = "/tmp/ostrana-exchange-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string File(const std::string& name) const { return (path / name).string(); }
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> r, g, b;
    std::vector<int> labels; // -1 background, regions numbered by their first pixel
    int count = 0;
};

// Blobs of random shapes (with holes, touching each other, on the border), numbered in the
// row-major order of their first pixel, over random colours.
Image RandomImage(std::mt19937& rng, int width, int height)
{
    Image im{width, height, {}, {}, {}, {}, 0};
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    im.r.resize(n);
    im.g.resize(n);
    im.b.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        im.r[i] = static_cast<std::uint8_t>(rng());
        im.g[i] = static_cast<std::uint8_t>(rng());
        im.b[i] = static_cast<std::uint8_t>(rng());
    }
    std::vector<int> raw(n, -1);
    const int blobs = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < blobs; ++k) {
        const int cx = static_cast<int>(rng() % static_cast<unsigned>(width));
        const int cy = static_cast<int>(rng() % static_cast<unsigned>(height));
        const int rad = 1 + static_cast<int>(rng() % 7);
        for (int y = cy - rad; y <= cy + rad; ++y)
            for (int x = cx - rad; x <= cx + rad; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad &&
                    rng() % 5 != 0)
                    raw[static_cast<std::size_t>(y * width + x)] = k;
    }
    // Renumbered by first pixel.
    std::vector<int> number(static_cast<std::size_t>(blobs), -1);
    im.labels.assign(n, -1);
    for (std::size_t i = 0; i < n; ++i)
        if (raw[i] >= 0) {
            int& num = number[static_cast<std::size_t>(raw[i])];
            if (num < 0)
                num = im.count++;
            im.labels[i] = num;
        }
    return im;
}

// The literal table of a label map: count, first pixel and the run's mean grey of each region.
struct Row {
    int pixels = 0;
    Point first{-1, -1};
    int mean = 0;
    friend bool operator==(const Row&, const Row&) = default;
};
std::vector<Row> TableOf(const Image& im, const std::vector<int>& labels, int count)
{
    std::vector<Row> rows(static_cast<std::size_t>(count));
    for (int label = 0; label < count; ++label) {
        std::int64_t total = 0;
        Row& row = rows[static_cast<std::size_t>(label)];
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * im.width + x);
                if (labels[i] != label)
                    continue;
                if (row.pixels++ == 0)
                    row.first = {x, y};
                total = AddAutoGray(total, im.r[i], im.g[i], im.b[i]);
            }
        row.mean = row.pixels ? static_cast<int>(total / row.pixels) : 0;
    }
    return rows;
}
std::vector<Row> TableOf(const ImportedRegions& regions)
{
    std::vector<Row> rows;
    for (int k = 0; k < regions.count; ++k) {
        const auto s = static_cast<std::size_t>(k);
        rows.push_back({regions.pixelCount[s], regions.position[s], regions.meanGray[s]});
    }
    return rows;
}

void ExpectSameRegions(const Image& im, const ImportedRegions& got)
{
    ASSERT_EQ(got.count, im.count);
    EXPECT_EQ(got.labels, im.labels);
    EXPECT_EQ(TableOf(got), TableOf(im, im.labels, im.count));
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(RegionExchange, RoundTripsThroughEveryFormat)
{
    TempDir dir;
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const Image im = RandomImage(rng, 8 + static_cast<int>(rng() % 40), 8 + static_cast<int>(rng() % 40));
        const auto outlines = TraceOutlines(im.labels.data(), im.width, im.height, im.count);

        // RoiSet.zip.
        const std::string zip = dir.File("RoiSet.zip");
        std::string error;
        ASSERT_TRUE(WriteRoiSet(zip, outlines, error)) << error;
        ImportedRegions fromRoi;
        ASSERT_TRUE(ImportRegionFile(zip, im.width, im.height, im.r.data(), im.g.data(), im.b.data(), fromRoi, error))
            << error;
        ExpectSameRegions(im, fromRoi);
        for (int k = 0; k < fromRoi.count; ++k)
            EXPECT_EQ(fromRoi.names[static_cast<std::size_t>(k)], std::to_string(k + 1));

        // GeoJSON, with a class on every other region.
        std::vector<std::string> classes(static_cast<std::size_t>(im.count));
        for (std::size_t k = 0; k < classes.size(); k += 2)
            classes[k] = "陽性";
        const std::string geo = dir.File("regions.geojson");
        WriteBytes(geo, GeoJsonOf(outlines, classes, {}));
        ImportedRegions fromGeo;
        ASSERT_TRUE(ImportRegionFile(geo, im.width, im.height, im.r.data(), im.g.data(), im.b.data(), fromGeo, error))
            << error;
        ExpectSameRegions(im, fromGeo);
        EXPECT_EQ(fromGeo.classes, classes);

        // A 16-bit label image with values that are not the numbers.
        std::vector<std::uint16_t> values(im.labels.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = im.labels[i] < 0 ? 0 : static_cast<std::uint16_t>(60000 - 7 * im.labels[i]);
        const std::string tif = dir.File("labels.tif");
        fixtures::TiffPage page;
        page.width = im.width;
        page.height = im.height;
        page.bits = 16;
        page.samples = 1;
        page.values = values;
        ASSERT_TRUE(fixtures::WriteTiff(tif, {page}));
        ImportedRegions fromLabels;
        ASSERT_TRUE(ImportRegionFile(tif, im.width, im.height, im.r.data(), im.g.data(), im.b.data(), fromLabels, error))
            << error;
        ExpectSameRegions(im, fromLabels);
        if (HasFailure())
            return;
    }
}
// Classes travel as each tool keeps them: GeoJSON's classification with its colour, an ROI's
// group with its stroke colour; read back, they give each region its class of the list, a name
// not in the list added to it, a group beyond the list or none the current class.
TEST(RegionExchange, ClassesRoundTripThroughRoisAndGeoJson)
{
    TempDir dir;
    std::mt19937 rng(3);
    const Image im = RandomImage(rng, 40, 30);
    ASSERT_GE(im.count, 4);
    const auto outlines = TraceOutlines(im.labels.data(), im.width, im.height, im.count);
    const auto n = static_cast<std::size_t>(im.count);
    std::vector<int> groups(n), colors(n);
    std::vector<std::string> names(n);
    const std::vector<std::string> kNames = {"陽性", "陰性", "Tumor"};
    const std::vector<int> kColors = {0xFF0000, 0x0000FF, 0x12AB34};
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t c = k % 3;
        groups[k] = static_cast<int>(c) + 1;
        colors[k] = kColors[c];
        names[k] = kNames[c];
    }
    std::string error;
    const std::string zip = dir.File("RoiSet.zip");
    ASSERT_TRUE(WriteRoiSet(zip, outlines, error, groups, colors)) << error;
    const std::string geo = dir.File("regions.geojson");
    WriteBytes(geo, GeoJsonOf(outlines, names, {}, colors));
    EXPECT_NE(GeoJsonOf(outlines, names, {}, colors).find("\"classification\":{\"name\":\"陽性\",\"color\":[255,0,0]}"),
              std::string::npos);

    ImportedRegions fromRoi, fromGeo;
    ASSERT_TRUE(ImportRegionFile(zip, im.width, im.height, im.r.data(), im.g.data(), im.b.data(), fromRoi, error));
    ASSERT_TRUE(ImportRegionFile(geo, im.width, im.height, im.r.data(), im.g.data(), im.b.data(), fromGeo, error));
    ExpectSameRegions(im, fromRoi);
    ExpectSameRegions(im, fromGeo);
    // The regions come back in the order of their first pixels, as they were written.
    EXPECT_EQ(fromRoi.groups, groups);
    EXPECT_EQ(fromRoi.classColors, colors);
    EXPECT_EQ(fromGeo.classes, names);
    EXPECT_EQ(fromGeo.classColors, colors);

    // GeoJSON by name: 陽性 and 陰性 are the list's; Tumor joins it with the file's colour.
    std::vector<CellClass> classes = DefaultCellClasses();
    const std::vector<std::uint8_t> byName = ResolveImportedClasses(fromGeo, classes, 1);
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[2], (CellClass{"Tumor", MakeColorRef(0x12, 0xAB, 0x34)}));
    // ROIs by group: group 3 is beyond the default list of two, so it takes the current class.
    std::vector<CellClass> two = DefaultCellClasses();
    const std::vector<std::uint8_t> byGroup = ResolveImportedClasses(fromRoi, two, 1);
    EXPECT_EQ(two, DefaultCellClasses());
    for (std::size_t k = 0; k < n; ++k) {
        EXPECT_EQ(byName[k], k % 3) << k;
        EXPECT_EQ(byGroup[k], k % 3 == 2 ? 1 : k % 3) << k;
    }
    // A file without classes: every region the current class; QuPath's older packed colour and a
    // name that can name no class of the list (the current class, the list unchanged).
    ImportedRegions plain;
    plain.count = 2;
    plain.classes = {"", "a;b"};
    plain.groups = {0, 0};
    EXPECT_EQ(ResolveImportedClasses(plain, two, 1), (std::vector<std::uint8_t>{1, 1}));
    EXPECT_EQ(two, DefaultCellClasses());
    ShapeFile old;
    ASSERT_TRUE(ParseGeoJson("{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[4,0],[4,4],"
                             "[0,0]]]},\"properties\":{\"classification\":{\"name\":\"Stroma\",\"colorRGB\":-13421773}}}",
                             old, error))
        << error;
    ASSERT_EQ(old.regions.size(), 1u);
    EXPECT_EQ(old.regions[0].className, "Stroma");
    EXPECT_EQ(old.regions[0].classColor, 0x333333);
}

TEST(RegionExchange, HostileShapesGiveAReasonOrPixelsInsideTheImage)
{
    // ROIs claiming more than they hold, and segments of no kind.
    std::vector<std::uint8_t> roi(64, 0);
    roi[0] = 'I'; roi[1] = 'o'; roi[2] = 'u'; roi[3] = 't';
    roi[5] = 228;
    roi[6] = 0;                  // polygon
    roi[16] = 0xFF, roi[17] = 0xFF; // 65535 coordinates, none there
    ShapeRegion region;
    bool hasArea = false;
    std::string error;
    EXPECT_FALSE(DecodeRoi(roi.data(), roi.size(), region, hasArea, error));
    EXPECT_EQ(error, "the ROI's coordinates are cut short");
    roi[16] = roi[17] = 0;
    roi[6] = 1;
    roi[36] = 0x10; // a composite of 2^28 floats
    EXPECT_FALSE(DecodeRoi(roi.data(), roi.size(), region, hasArea, error));
    EXPECT_EQ(error, "the composite ROI is cut short");
    roi[36] = 0;
    roi[39] = 1; // one float: a segment of type 9
    roi.insert(roi.end(), {0x41, 0x10, 0x00, 0x00});
    EXPECT_FALSE(DecodeRoi(roi.data(), roi.size(), region, hasArea, error));
    EXPECT_EQ(error, "the composite ROI holds an unknown segment");
    roi[6] = 42;
    roi[39] = 0;
    EXPECT_FALSE(DecodeRoi(roi.data(), roi.size(), region, hasArea, error));
    EXPECT_EQ(error, "the ROI is of an unknown type (42)");
    EXPECT_FALSE(DecodeRoi(roi.data(), 10, region, hasArea, error));
    EXPECT_EQ(error, "not an ImageJ ROI");

    // GeoJSON: nesting, numbers that are none, and shapes far outside or crossing themselves.
    ShapeFile file;
    EXPECT_FALSE(ParseGeoJson(std::string(100000, '[') + std::string(100000, ']'), file, error));
    EXPECT_EQ(error, "the JSON is nested deeper than any geometry");
    EXPECT_FALSE(ParseGeoJson("{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[NaN,1],[2,2]]]}", file, error));
    EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;
    EXPECT_FALSE(ParseGeoJson("{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[1e400,1],[2,2]]]}", file, error));
    EXPECT_NE(error.find("number overflow"), std::string::npos) << error;
    EXPECT_FALSE(ParseGeoJson("{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[\"a\",1],[2,2]]]}", file, error));
    EXPECT_EQ(error, "a position is not an array of two numbers");

    const std::vector<std::uint8_t> grey(100, 90);
    ImportedRegions out;
    ASSERT_TRUE(ParseGeoJson("{\"type\":\"FeatureCollection\",\"features\":["
                             "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":"
                             "[[[-1e300,-1e300],[1e300,-1e300],[1e300,1e300],[-1e300,1e300]]]}},"
                             "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":"
                             "[[[0,0],[10,10],[10,0],[0,10]]]}},"
                             "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,1]}},"
                             "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":"
                             "[[[50,50],[60,50],[60,60]]]}}]}",
                             file, error))
        << error;
    RegionsFromShapes(file, 10, 10, grey.data(), grey.data(), grey.data(), out);
    // The first takes every pixel; the bow tie under it and the triangle far outside keep none.
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(out.pixelCount[0], 100);
    EXPECT_EQ(out.note, "2 regions hold no pixel of the image and were left out; 1 features without an area (points, lines) were left out");
}

// Many shapes over one another, over the image's edges and far outside it, in random order: the
// regions are those of the plain rule (each pixel the first shape's), numbered and measured as
// a run's; and a file of a thousand shapes over the whole image claims each pixel once.
TEST(RegionExchange, OverlappingShapesAsThePlainRuleGivesThem)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto coord = [&](int size) { return static_cast<double>(static_cast<int>(rng() % (size + 20)) - 10) + (rng() % 4) * 0.25; };
        Image im = RandomImage(rng, 40 + static_cast<int>(rng() % 20), 30 + static_cast<int>(rng() % 20));
        ShapeFile file;
        for (int k = 100 + static_cast<int>(rng() % 200); k > 0; --k) {
            ShapeRegion region;
            const int kind = static_cast<int>(rng() % 4);
            if (kind == 3) { // spans as an oval gives them, some past the edges
                const int y0 = static_cast<int>(rng() % (im.height + 10)) - 5;
                for (int y = y0; y < y0 + static_cast<int>(rng() % 12); ++y) {
                    const int x0 = static_cast<int>(rng() % (im.width + 10)) - 5;
                    region.spans.push_back({y, x0, x0 + static_cast<int>(rng() % 15)});
                }
            } else {
                for (int p = 1 + kind % 2; p > 0; --p) { // a polygon, or two (a ring and its hole)
                    std::vector<RingD> rings;
                    for (int r = 1 + static_cast<int>(rng() % 2); r > 0; --r) {
                        RingD ring;
                        for (int v = 3 + static_cast<int>(rng() % 5); v > 0; --v)
                            ring.push_back({coord(im.width), coord(im.height)});
                        rings.push_back(ring);
                    }
                    region.polygons.push_back(rings);
                }
            }
            region.name = std::to_string(k);
            file.regions.push_back(region);
        }
        ImportedRegions got;
        RegionsFromShapes(file, im.width, im.height, im.r.data(), im.g.data(), im.b.data(), got);
        // The plain rule's map, numbered by first pixel.
        const std::vector<int> shape = literal::ShapeOfEachPixel(file, im.width, im.height);
        std::vector<int> number(file.regions.size(), -1);
        std::vector<std::string> names;
        im.labels.assign(shape.size(), -1);
        im.count = 0;
        for (std::size_t i = 0; i < shape.size(); ++i)
            if (shape[i] >= 0) {
                int& num = number[static_cast<std::size_t>(shape[i])];
                if (num < 0) {
                    num = im.count++;
                    names.push_back(file.regions[static_cast<std::size_t>(shape[i])].name);
                }
                im.labels[i] = num;
            }
        ExpectSameRegions(im, got);
        EXPECT_EQ(got.names, names);
        if (HasFailure())
            return;
    }

    ShapeFile many;
    ShapeRegion whole;
    whole.polygons.push_back({{{-5, -5}, {1005, -5}, {1005, 1005}, {-5, 1005}}});
    many.regions.assign(1000, whole);
    const std::vector<std::uint8_t> grey(1000 * 1000, 90);
    ImportedRegions out;
    RegionsFromShapes(many, 1000, 1000, grey.data(), grey.data(), grey.data(), out);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(out.pixelCount[0], 1000 * 1000);
    EXPECT_EQ(out.note, "999 regions hold no pixel of the image and were left out");
}

// A label image of more values than the results hold (each pixel its own, in runs and
// repeats): the first 9999 by first pixel are the regions, as the plain numbering gives them,
// and the others are counted as left out.
TEST(RegionExchange, ALabelImageOfMoreValuesThanTheResultsHold)
{
    std::mt19937 rng(3);
    Image im = RandomImage(rng, 160, 150);
    std::vector<std::uint32_t> values(im.r.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = rng() % 5 == 0 ? 0 : i % 3 == 0 && i > 0 ? values[i - 1] : 1 + rng() % 30000;
    ImportedRegions got;
    RegionsFromValues(values, im.width, im.height, im.r.data(), im.g.data(), im.b.data(), got);
    std::vector<int> number(30001, -1);
    int distinct = 0;
    im.labels.assign(values.size(), -1);
    im.count = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == 0)
            continue;
        int& k = number[values[i]];
        if (k == -1) {
            ++distinct;
            k = im.count < kImportCapacity ? im.count++ : -2;
        }
        im.labels[i] = std::max(k, -1);
    }
    ASSERT_GT(distinct, kImportCapacity);
    ExpectSameRegions(im, got);
    EXPECT_EQ(got.note, std::to_string(distinct - kImportCapacity) + " regions past the first 9999 were left out");
}

// Files told by their first bytes, a GeoJSON also after a byte-order mark and blank lines of
// any length (a tool that pads its output), as long as a megabyte of them.
TEST(RegionExchange, KindsAreToldByTheFirstBytes)
{
    TempDir dir;
    const std::string polygon = "{\"type\":\"Polygon\",\"coordinates\":[[[1,1],[4,1],[4,4]]]}";
    const struct {
        std::string bytes;
        RegionFileKind kind;
    } cases[] = {
        {polygon, RegionFileKind::GeoJson},
        {"\xEF\xBB\xBF" + polygon, RegionFileKind::GeoJson},
        {std::string(100, '\n') + polygon, RegionFileKind::GeoJson},
        {std::string(70000, ' ') + "\r\n\t" + polygon, RegionFileKind::GeoJson},
        {std::string((1 << 20) + 8192, ' ') + polygon, RegionFileKind::Unknown},
        {std::string(10, ' '), RegionFileKind::Unknown},
        {"[" + polygon + "]", RegionFileKind::Unknown},
        {"PK\x03\x04", RegionFileKind::Roi},
        {"Iout", RegionFileKind::Roi},
        {std::string("II\x2A\x00", 4), RegionFileKind::LabelImage},
        {std::string("MM\x00\x2A", 4), RegionFileKind::LabelImage},
        {"\x89PNG\r\n\x1a\n", RegionFileKind::LabelImage},
        {"", RegionFileKind::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 12) + " (" + std::to_string(c.bytes.size()) + " bytes)");
        WriteBytes(dir.File("f"), c.bytes);
        EXPECT_EQ(KindOfRegionFile(dir.File("f")), c.kind);
    }
    EXPECT_EQ(KindOfRegionFile(dir.File("none")), RegionFileKind::Unknown);
}

// A GeoJSON file whose parse the free memory cannot hold is refused before it is read, saying
// what it takes; with the memory there it reads.
TEST(RegionExchange, AGeoJsonTheMemoryCannotHoldIsRefusedBeforeItIsRead)
{
    TempDir dir;
    std::string text = "{\"type\":\"FeatureCollection\",\"features\":[";
    for (int k = 0; k < 4000; ++k)
        text += std::string(k ? "," : "") +
                "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[1,1],[4,1],[4,4],[1,4]]]}}";
    text += "]}";
    ASSERT_GT(text.size(), 300000u);
    WriteBytes(dir.File("cells.geojson"), text);
    const std::vector<std::uint8_t> grey(100, 90);
    ImportedRegions out;
    std::string error;
    memory::SetAvailableMemoryFunction([] { return std::uint64_t(3) << 20; });
    EXPECT_FALSE(ImportRegionFile(dir.File("cells.geojson"), 10, 10, grey.data(), grey.data(), grey.data(), out, error));
    EXPECT_EQ(error, "GeoJSON file: reading it takes about " + std::to_string((16 * text.size()) >> 20) +
                         " MiB, more than the 3 MiB of memory free");
    memory::SetAvailableMemoryFunction({});
    ASSERT_TRUE(ImportRegionFile(dir.File("cells.geojson"), 10, 10, grey.data(), grey.data(), grey.data(), out, error))
        << error;
    EXPECT_EQ(out.count, 1);
}

// A zip archive written byte by byte: each entry's local header and data as `data` gives them,
// deflated, declaring `declared` bytes once inflated (never checked against the data, since a
// set that claims too much must be refused before any entry is inflated).
std::string ZipClaiming(const std::vector<std::string>& names, const std::string& data, std::uint32_t declared)
{
    auto u16 = [](std::string& o, unsigned v) { o += char(v & 0xFF), o += char((v >> 8) & 0xFF); };
    auto u32 = [&](std::string& o, std::uint32_t v) { u16(o, v & 0xFFFF), u16(o, v >> 16); };
    std::string out, dir;
    for (const std::string& name : names) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        for (std::string* o : {&out, &dir}) {
            u32(*o, o == &out ? 0x04034b50 : 0x02014b50);
            if (o == &dir)
                u16(*o, 20); // made by
            u16(*o, 20), u16(*o, 0), u16(*o, 8), u16(*o, 0), u16(*o, 0); // version, flags, deflate, time, date
            u32(*o, 0), u32(*o, static_cast<std::uint32_t>(data.size())), u32(*o, declared); // crc, sizes
            u16(*o, static_cast<unsigned>(name.size())), u16(*o, 0);
            if (o == &dir) {
                u16(*o, 0), u16(*o, 0), u16(*o, 0), u32(*o, 0); // comment, disk, attributes
                u32(*o, offset);
            }
            *o += name;
        }
        out += data;
    }
    const auto dirAt = static_cast<std::uint32_t>(out.size());
    out += dir;
    u32(out, 0x06054b50), u16(out, 0), u16(out, 0);
    u16(out, static_cast<unsigned>(names.size())), u16(out, static_cast<unsigned>(names.size()));
    u32(out, static_cast<std::uint32_t>(dir.size())), u32(out, dirAt), u16(out, 0);
    return out;
}

// A polygon whose edges zigzag over every row of a tall image: refused by the work its edges
// claim, known from the vertices, before any row is filled.
TEST(RegionExchange, ShapesCrossingTheRowsBeyondAnyOutlinesAreRefused)
{
    TempDir dir;
    const int height = 20000;
    std::string text = "{\"type\":\"Polygon\",\"coordinates\":[[";
    for (int v = 0; v < 7000; ++v) {
        text += v ? ",[" : "[";
        text += std::to_string(v % 3);
        text += v % 2 ? ",-1]" : ",20001]";
    }
    text += "]]}";
    WriteBytes(dir.File("zigzag.geojson"), text);
    const std::vector<std::uint8_t> grey(3 * height, 90);
    ImportedRegions out;
    std::string error;
    EXPECT_FALSE(ImportRegionFile(dir.File("zigzag.geojson"), 3, height, grey.data(), grey.data(), grey.data(), out, error));
    EXPECT_EQ(error, "GeoJSON file: the shapes' edges cross the image's rows more than 134217728 times in all, more "
                     "than any outlines of cells");
}

TEST(RegionExchange, RoiSetsThatInflateBeyondAnySetAreRefusedUnread)
{
    TempDir dir;
    const std::string empty("\x03\x00", 2); // a deflate stream of nothing
    std::vector<std::string> names;
    for (int k = 0; k < 17; ++k)
        names.push_back(std::to_string(k + 10) + ".roi");
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::uint32_t declared;
        const char* error;
    };
    const std::vector<Case> cases{
        {"17 entries of 64 MiB: a gigabyte in all", names, 64u << 20,
         "ImageJ ROI file: the ROI set's entries hold more than 1024 MiB in all, more than any set of regions"},
        {"one entry past the size of an ROI", {"1.roi"}, (64u << 20) + 1,
         "ImageJ ROI file: entry 1.roi is too large for an ROI"},
        {"16 entries of 64 MiB, whose data is not what they claim", {names.begin(), names.end() - 1}, 64u << 20,
         "ImageJ ROI file: entry 10.roi is cut short or damaged: "},
    };
    const std::vector<std::uint8_t> grey(100, 90);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("set.zip");
        WriteBytes(path, ZipClaiming(c.names, empty, c.declared));
        ImportedRegions out;
        std::string error;
        EXPECT_FALSE(ImportRegionFile(path, 10, 10, grey.data(), grey.data(), grey.data(), out, error));
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
    }
}

} // namespace
