// What the measures read from files and write to them: the pixel size a TIFF or PNG states
// (and the setting over it), the label image read back with libtiff, the measures table in
// TSV, CSV and JSON, and the summary's figures per area.
#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/image/image_file.h"
#include "core/image/image_writer.h"
#include "core/image/pixel_size.h"
#include "core/measures/pixel_scale.h"
#include "core/results/measure_lines.h"
#include "core/results/record_lines.h"
#include "core/state/analysis_state.h"
#include "core/state/settings_file.h"
#include "core/workflow/workflow.h"

namespace {

// The process id keeps test processes that run side by side off each other's files. Within one
// process the same name gives the same path, so a later write replaces an earlier one and the
// tests remove the file when done.
std::string TempPath(const std::string& name)
{
    return "/tmp/ostrana-measures-" + std::to_string(::getpid()) + "-" + name;
}

// The tags a test image is to carry; a field left at zero or null leaves its tag out of the file.
// RESUNIT_NONE is 1, not 0, so a case that names it does write the unit tag.
struct TiffTags {
    float xres = 0; // 0: none
    float yres = 0;
    int unit = 0;   // 0: not written
    const char* description = nullptr;
};

// Writes a 4 x 3 image of 8-bit grey. The ASSERT needs a function that returns void, and it leaves
// only this function: after a failed open the calling test goes on and stops where it reads the
// file.
void WriteTiff(const std::string& path, const TiffTags& t)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 3u);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // As many rows as the image is high, so the whole image is one strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3u);
    // Each axis is tested by itself, so a case can state one and leave the other out, as "ImageJ
    // um" does with its yres of 0.
    if (t.xres > 0)
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, t.xres);
    if (t.yres > 0)
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, t.yres);
    if (t.unit > 0)
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, static_cast<std::uint16_t>(t.unit));
    if (t.description)
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, t.description);
    unsigned char row[4] = {10, 20, 30, 40};
    for (std::uint32_t y = 0; y < 3; ++y)
        TIFFWriteScanline(tif, row, y, 0);
    // Closing writes the directory with the tags, so the file can be read only after this.
    TIFFClose(tif);
}

// Writes a 2 x 2 image of 8-bit grey. x and y are pixels per unit, as pHYs holds them, and count
// only when phys is true.
void WritePng(const std::string& path, bool phys, png_uint_32 x, png_uint_32 y, int unit)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, 2, 2, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Has to come before png_write_info, which writes the chunks that stand ahead of the pixel
    // data.
    if (phys)
        png_set_pHYs(png, info, x, y, unit);
    png_write_info(png, info);
    png_byte row[2] = {1, 2};
    // One call for each of the two rows the header promises; both take the same bytes.
    png_write_row(png, row);
    png_write_row(png, row);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Writes one small file per case, reads it with ReadImageFile and compares the size in
// micrometres. An expected 0 x 0 means that the file loads but states no usable size.
TEST(PixelSize, FromEachKindOfFile)
{
    struct Case {
        const char* name;
        TiffTags tags;
        double width;
        double height;
    };
    // The expected size is the unit in micrometres over the pixels per unit: 25400 / 2540 = 10 and
    // 25400 / 1270 = 20 for the inch, 10000 / 5000 = 2 for the centimetre, 100 nm = 0.1 for 0.01
    // pixels per nm. In "ImageJ um" the missing y resolution follows x. In "ImageJ over cm" the
    // description wins over the tag: 1000 / 2 = 500, where centimetres would give 5000. The
    // doubled backslash in "ImageJ escaped" puts the escape itself in the file, not the character.
    const Case tiffs[] = {
        {"inch", {2540, 1270, RESUNIT_INCH, nullptr}, 10, 20},
        {"cm", {10000, 5000, RESUNIT_CENTIMETER, nullptr}, 1, 2},
        // ImageJ states pixels per unit with no TIFF unit; spacing is the slices' and is not
        // a pixel's.
        {"ImageJ micron", {4, 4, RESUNIT_NONE, "ImageJ=1.54f\nunit=micron\nspacing=2.5\n"}, 0.25, 0.25},
        {"ImageJ um", {2, 0, RESUNIT_NONE, "ImageJ=1.11a\nimages=1\nunit=um\n"}, 0.5, 0.5},
        {"ImageJ escaped", {2, 2, RESUNIT_NONE, "ImageJ=1.54f\nunit=\\u00B5m\n"}, 0.5, 0.5},
        {"ImageJ nm", {0.01f, 0.01f, RESUNIT_NONE, "ImageJ=1.54f\nunit=nm\n"}, 0.1, 0.1},
        {"ImageJ over cm", {2, 2, RESUNIT_CENTIMETER, "ImageJ=1.54f\nunit=mm\n"}, 500, 500},
        {"ImageJ pixel", {1, 1, RESUNIT_NONE, "ImageJ=1.54f\nunit=pixel\n"}, 0, 0},
        {"not ImageJ", {2, 2, RESUNIT_NONE, "unit=micron\n"}, 0, 0},
        {"no resolution", {0, 0, 0, nullptr}, 0, 0},
        {"no unit", {300, 300, RESUNIT_NONE, nullptr}, 0, 0},
    };
    for (const Case& c : tiffs) {
        const std::string path = TempPath("size.tif");
        WriteTiff(path, c.tags);
        DecodedImage d;
        ASSERT_EQ(image::ReadImageFile(path, d).outcome, LoadOutcome::Loaded) << c.name;
        // The tolerance is relative, because the resolution passes through a float on its way. For
        // an expected 0 it is 0 too, so a file without a size has to give exactly 0.
        EXPECT_NEAR(d.pixelWidthUm, c.width, c.width * 1e-6) << c.name;
        EXPECT_NEAR(d.pixelHeightUm, c.height, c.height * 1e-6) << c.name;
        std::remove(path.c_str());
    }
    struct PngCase {
        const char* name;
        bool phys;
        png_uint_32 x, y;
        int unit;
        double width, height;
    };
    // 1000000 µm / 4000000 = 0.25 and 1000000 / 2000000 = 0.5. With the unit unknown, pHYs gives
    // only the ratio of the sides, so no size comes of it.
    const PngCase pngs[] = {
        {"metre", true, 4000000, 2000000, PNG_RESOLUTION_METER, 0.25, 0.5},
        {"unknown unit", true, 4000000, 4000000, PNG_RESOLUTION_UNKNOWN, 0, 0},
        {"no pHYs", false, 0, 0, 0, 0, 0},
    };
    for (const PngCase& c : pngs) {
        const std::string path = TempPath("size.png");
        WritePng(path, c.phys, c.x, c.y, c.unit);
        DecodedImage d;
        ASSERT_EQ(image::ReadImageFile(path, d).outcome, LoadOutcome::Loaded) << c.name;
        EXPECT_DOUBLE_EQ(d.pixelWidthUm, c.width) << c.name;
        EXPECT_DOUBLE_EQ(d.pixelHeightUm, c.height) << c.name;
        std::remove(path.c_str());
    }
}

// Follows the pixel size from the loaded image through the state to PixelScaleOf, then the setting
// that goes before it, and last the text form of that setting.
TEST(PixelSize, TheSettingOverridesTheFile)
{
    AnalysisState state;
    Workflow flow(state);
    DecodedImage d;
    d.width = 2;
    d.height = 2;
    // Each plane holds width x height = 4 bytes, all zero; the colours play no part here.
    d.red.reset(new std::uint8_t[4]{});
    d.green.reset(new std::uint8_t[4]{});
    d.blue.reset(new std::uint8_t[4]{});
    d.pixelWidthUm = 0.5;
    d.pixelHeightUm = 0.25;
    flow.ReplaceImage(std::move(d), "a.tif");
    measures::PixelScale s = measures::PixelScaleOf(state);
    EXPECT_EQ(s.source, measures::PixelSizeSource::File);
    // 0.5 x 0.25: a file may state sides that differ.
    EXPECT_DOUBLE_EQ(s.Area(), 0.125);
    state.m_pixelSizeSetting = 2;
    s = measures::PixelScaleOf(state);
    EXPECT_EQ(s.source, measures::PixelSizeSource::Setting);
    // The setting is one number for both sides, so the area is its square, 2 x 2.
    EXPECT_DOUBLE_EQ(s.Area(), 4);
    // A setting of 0 means none. The file's height is still 0.25, so a width of 0 alone is enough
    // to make the scale unknown.
    state.m_pixelSizeSetting = 0;
    state.m_filePixelWidthUm = 0;
    EXPECT_FALSE(measures::PixelScaleOf(state).Known());
    // A file's size whose area would overflow or vanish counts as none; a setting of such a
    // size, however it was set, too.
    for (const double huge : {1e300, 1e-300, 1e7}) {
        // 1e7 x 0.5 neither overflows nor vanishes and yet has to be refused: the range accepted
        // ends far short of what a double can hold.
        state.m_filePixelWidthUm = huge;
        state.m_filePixelHeightUm = 0.5;
        EXPECT_FALSE(measures::PixelScaleOf(state).Known()) << huge;
        // A usable file size again, so that a refused setting has something to fall back on and
        // the source shows it.
        state.m_filePixelWidthUm = 0.5;
        state.m_pixelSizeSetting = huge;
        EXPECT_EQ(measures::PixelScaleOf(state).source, measures::PixelSizeSource::File) << huge;
        // Cleared so that the next round tests the file's size with no setting in play.
        state.m_pixelSizeSetting = 0;
    }

    // The settings file's key, read and written back.
    settings::PanelSettings p = settings::StartValues();
    settings::Error e;
    ASSERT_TRUE(settings::ParseText("[image]\npixel_size = 0.325\n", p, e));
    EXPECT_DOUBLE_EQ(p.pixelSize, 0.325);
    settings::PanelSettings back = settings::StartValues();
    // Parsed into fresh start values, so the comparison fails if the written text drops the key.
    ASSERT_TRUE(settings::ParseText(settings::WriteText(p), back, e));
    EXPECT_EQ(back, p);
    // p still holds 0.325 here, so the 0 below shows that an empty value clears the setting and
    // does not just leave it alone.
    ASSERT_TRUE(settings::ParseText("[image]\npixel_size =\n", p, e));
    EXPECT_EQ(p.pixelSize, 0);
    // "0" is refused although 0 stands for none inside the program; in the file, none is the empty
    // value. 1e999 is past the range of a double, and "0.5um" has text after its number.
    for (const char* bad : {"0", "-1", "abc", "1e999", "nan", "0.5um"}) {
        settings::PanelSettings q = settings::StartValues();
        EXPECT_FALSE(settings::ParseText(std::string("[image]\npixel_size = ") + bad + "\n", q, e)) << bad;
        EXPECT_EQ(e.kind, settings::ErrorKind::BadValue) << bad;
        EXPECT_EQ(e.form, settings::ValueForm::PixelSize) << bad;
    }
}

// The label image as libtiff reads it: bits, sample format, the values row by row.
void ExpectLabelTiff(const std::string& path, int bits, const std::vector<std::uint32_t>& expected, int width)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // All start at 0 because TIFFGetField leaves its target alone when a tag is absent; a tag the
    // writer left out then fails its comparison below.
    std::uint32_t w = 0, h = 0;
    std::uint16_t bps = 0, spp = 0, format = 0, photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    EXPECT_EQ(static_cast<int>(w), width);
    EXPECT_EQ(w * h, expected.size());
    EXPECT_EQ(bps, bits);
    EXPECT_EQ(spp, 1);
    EXPECT_EQ(format, SAMPLEFORMAT_UINT);
    EXPECT_EQ(photometric, PHOTOMETRIC_MINISBLACK);
    std::vector<unsigned char> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
    for (std::uint32_t y = 0; y < h; ++y) {
        ASSERT_EQ(TIFFReadScanline(tif, row.data(), y, 0), 1);
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t v = 0;
            if (bits == 16) {
                std::uint16_t s;
                // Copied rather than read through a cast pointer, since the buffer is plain bytes.
                // libtiff has already put the samples in the machine's byte order.
                std::memcpy(&s, row.data() + 2 * x, 2);
                v = s;
            } else {
                std::memcpy(&v, row.data() + 4 * x, 4);
            }
            ASSERT_EQ(v, expected[y * w + x]) << x << "," << y;
        }
    }
    TIFFClose(tif);
}

// 0 is taken by the background, so 16 bits leave 1 to 65535 for regions, and the count decides the
// width of the samples.
TEST(LabelImage, SixteenBitsUpTo65535RegionsThen32)
{
    // Background of both kinds (-1, -2) and labels past the count are 0; label k is k + 1.
    const std::vector<int> small = {-1, 0, 0, -2, 1, 2, 7, 2};
    const std::string path = TempPath("labels.tif");
    std::string error;
    // 4 wide, 2 high, 3 regions: labels 0 to 2 count, and the 7 is past them.
    ASSERT_TRUE(image::WriteLabelTiffFile(path, small.data(), 4, 2, 3, 0.5, 0.5, error)) << error;
    ExpectLabelTiff(path, 16, {0, 1, 1, 0, 2, 3, 0, 3}, 4);
    DecodedImage back;
    ASSERT_EQ(image::ReadImageFile(path, back).outcome, LoadOutcome::Loaded);
    EXPECT_NEAR(back.pixelWidthUm, 0.5, 1e-6); // the pixel size travels with it

    // 65535 regions still fit 16 bits; one more takes 32.
    for (const int count : {65535, 65536}) {
        const int w = 300;
        // Rounded up to whole rows: both counts give 219 rows, 65700 pixels, and those left over
        // stay background.
        const int h = (count + w - 1) / w;
        std::vector<int> labels(static_cast<std::size_t>(w) * h, -1);
        std::vector<std::uint32_t> expected(labels.size(), 0);
        for (int i = 0; i < count; ++i) {
            // Labels run downwards, so the first pixel has the highest. With 65536 regions it is
            // written as 65536, which 16 bits would turn into 0, the background.
            labels[static_cast<std::size_t>(i)] = count - 1 - i;
            expected[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(count - i);
        }
        ASSERT_TRUE(image::WriteLabelTiffFile(path, labels.data(), w, h, count, 0, 0, error)) << error;
        ExpectLabelTiff(path, count > 65535 ? 32 : 16, expected, w);
    }
    std::remove(path.c_str());
    // A folder that does not exist makes the write fail; the message has to name the path.
    EXPECT_FALSE(image::WriteLabelTiffFile("/nonexistent-dir/x.tif", small.data(), 4, 2, 3, 0, 0, error));
    EXPECT_NE(error.find("/nonexistent-dir/x.tif"), std::string::npos);
}

// One region with a different kind of value in many of its fields is written in each format and
// compared with the literal text.
TEST(MeasureLines, ColumnsAndFieldsOfTheThreeFormats)
{
    measures::RegionMeasures m;
    m.label = 3;
    m.area = 12;
    m.centroidX = 2.5;
    m.centroidY = 1.0 / 3;
    m.bboxX = 1;
    m.bboxY = 0;
    m.bboxW = 4;
    m.bboxH = 3;
    m.perimeter = 10.5;
    m.circularity = 1;
    m.equivalentDiameter = 3.9088200952233594;
    m.majorAxis = 5;
    m.minorAxis = 0;
    m.orientation = -0.7853981633974483;
    m.feretMax = 4.5;
    m.feretMin = 3;
    m.solidity = 0.75;
    m.meanR = 10;
    m.meanG = 20.25;
    m.meanB = 255;
    m.meanGray = 17;
    m.minGray = 0;
    m.maxGray = 200;
    // Too large for 32 bits, so a narrower type on the way to the text would show.
    m.integratedDensity = 1234567890123;
    m.touchesEdge = true;
    m.className = "陰性";
    using records::TableFormat;
    const std::string header =
        "file\tlabel\tarea_px\tarea_um2\tcentroid_x\tcentroid_y\tbbox_x\tbbox_y\tbbox_w\tbbox_h\tperimeter\t"
        "circularity\tequivalent_diameter\tmajor_axis\tminor_axis\torientation\tferet_max\tferet_min\tsolidity\t"
        "mean_r\tmean_g\tmean_b\tmean_gray\tmin_gray\tmax_gray\tintegrated_density\ttouches_edge\tclass\n";
    EXPECT_EQ(records::MeasuresHeader(TableFormat::Tsv), header);
    std::string csvHeader = header;
    // No column name holds a tab or a comma, so exchanging the separators gives the whole CSV
    // header.
    for (char& c : csvHeader)
        if (c == '\t')
            c = ',';
    EXPECT_EQ(records::MeasuresHeader(TableFormat::Csv), csvHeader);
    // JSON names each value in its own object and needs no header.
    EXPECT_EQ(records::MeasuresHeader(TableFormat::Json), "");

    // Doubles as their shortest exact decimal: they read back as the same number.
    const std::string fields = "3\t12\t3\t2.5\t0.3333333333333333\t1\t0\t4\t3\t10.5\t1\t3.9088200952233594\t5\t0\t"
                               "-0.7853981633974483\t4.5\t3\t0.75\t10\t20.25\t255\t17\t0\t200\t1234567890123\tyes\t陰性\n";
    // The third number is the area in µm²: 12 pixels x 0.25 = 3. The space in the file name needs
    // no quotes.
    EXPECT_EQ(records::MeasureLines("a b.tif", {m}, 0.25, TableFormat::Tsv), "a b.tif\t" + fields);
    m.touchesEdge = false;
    m.className = "a,b";
    // A pixel area of 0 means that the size is unknown: area_um2 is then an empty field here and
    // null in JSON, never 0. The commas in the file name and the class force the quotes.
    const std::string unknown = records::MeasureLines("x,y.png", {m}, 0, TableFormat::Csv);
    EXPECT_EQ(unknown, "\"x,y.png\",3,12,,2.5,0.3333333333333333,1,0,4,3,10.5,1,3.9088200952233594,5,0,"
                       "-0.7853981633974483,4.5,3,0.75,10,20.25,255,17,0,200,1234567890123,no,\"a,b\"\n");
    const std::string json = records::MeasureLines("a.tif", {m, m}, 0, TableFormat::Json);
    const std::string one = "{\"label\":3,\"area_px\":12,\"area_um2\":null,\"centroid_x\":2.5,"
                            "\"centroid_y\":0.3333333333333333,\"bbox_x\":1,\"bbox_y\":0,\"bbox_w\":4,\"bbox_h\":3,"
                            "\"perimeter\":10.5,\"circularity\":1,\"equivalent_diameter\":3.9088200952233594,"
                            "\"major_axis\":5,\"minor_axis\":0,\"orientation\":-0.7853981633974483,\"feret_max\":4.5,"
                            "\"feret_min\":3,\"solidity\":0.75,\"mean_r\":10,\"mean_g\":20.25,\"mean_b\":255,"
                            "\"mean_gray\":17,\"min_gray\":0,\"max_gray\":200,\"integrated_density\":1234567890123,"
                            "\"touches_edge\":false,\"class\":\"a,b\"}";
    EXPECT_EQ(json, "{\"file\":\"a.tif\",\"regions\":[" + one + "," + one + "]}\n");
    // 12 pixels x 0.5 = 6.
    EXPECT_NE(records::MeasureLines("a.tif", {m}, 0.5, TableFormat::Json).find("\"area_um2\":6,"), std::string::npos);
    // An image without regions still gives its object, with an empty list.
    EXPECT_EQ(records::MeasureLines("a.tif", {}, 0, TableFormat::Json), "{\"file\":\"a.tif\",\"regions\":[]}\n");
    // The last argument limits the decimals, here to 3, unlike the exact figures in the tables.
    EXPECT_EQ(records::MeasureText(m, records::MeasureColumn::CentroidY, 0, 3), "0.333");
}

// Fills the state by hand, with no image or run behind it, and checks the summary first without a
// pixel size, then with one, then with a closed area.
TEST(MeasureLines, SummaryGainsMeanAreaAndCellsPerSquareMillimetre)
{
    AnalysisState state;
    state.m_imageLoaded = true;
    state.m_width = 100;
    state.m_height = 50;
    state.m_mode = MODE_AUTO;
    state.m_auto.count = 2;
    state.m_auto.pixelCount[0] = 30;
    state.m_auto.pixelCount[1] = 10;
    records::SummaryRecord r = records::SummaryOf(state);
    EXPECT_EQ(r.meanAreaUm2, "");
    EXPECT_EQ(r.cellsPerMm2, "");
    EXPECT_NE(records::SummaryLine("a", r, records::TableFormat::Json).find("\"mean_area_um2\":null,\"cells_per_mm2\":null,"),
              std::string::npos);
    const std::string tail = "\t\t\t\t陽性:2;陰性:0\t100.000000\n"; // nor a threshold's channel and value
    const std::string line = records::SummaryLine("a", r, records::TableFormat::Tsv);
    // A shorter line would make the unsigned difference below wrap round and substr throw.
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    // 2 µm pixels: 20 pixels of 4 µm² on average; 5000 pixels are 0.02 mm², 2 regions in it.
    state.m_pixelSizeSetting = 2;
    // Taken anew, because the record holds finished text and does not follow the state.
    r = records::SummaryOf(state);
    EXPECT_EQ(r.meanAreaUm2, "80");
    EXPECT_EQ(r.cellsPerMm2, "100");
    EXPECT_NE(records::SummaryLine("a", r, records::TableFormat::Tsv).find("\t80\t100\t\t\t"), std::string::npos);
    EXPECT_EQ(records::SummaryHeader(records::TableFormat::Tsv).substr(
                  records::SummaryHeader(records::TableFormat::Tsv).find("label_map_fnv1a64")),
              "label_map_fnv1a64\tmean_area_um2\tcells_per_mm2\tchannel\tthreshold\tclass_counts\tpositive_class_ratio\n");
    // A closed search area is what was searched.
    state.m_areaClosed = true;
    // 1000 pixels of 4 µm² are 0.004 mm², and 2 / 0.004 = 500; the whole image would still give
    // 100.
    state.m_areaPixelCount = 1000;
    EXPECT_EQ(records::SummaryOf(state).cellsPerMm2, "500");
}

} // namespace
