/*
 * Builds the starting inputs of each fuzz target in memory. Seeds picks a builder by target name,
 * and each builder returns finished byte strings laid out as that target reads them: whole files,
 * files behind a few option bytes, argument lists or plain random bytes. Where a library writes
 * only to a path, the bytes pass through a temporary file or directory under /tmp, which is
 * removed before the builder returns. A step that fails there leaves its seed out and is not
 * reported.
 */
#include "fuzz/seeds.h"

#include "core/state/settings_file.h"
#include "core/exchange/geojson.h"
#include "core/exchange/outlines.h"
#include "core/exchange/roi_set.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "fixtures/hostile_files.h"
#include "fixtures/image_writers.h"
#include "fixtures/tiff_writer.h"

namespace fuzz {
namespace {

// Low byte first, as BMP stores its numbers: 0x0102 becomes 02 01. Bits above the sixteenth are
// dropped.
void Put16(Bytes& b, unsigned v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
// Low half first, so the whole number is little-endian: 2835 (0x0B13) becomes 13 0B 00 00.
void Put32(Bytes& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A bottom-up BMP with a 40-byte header: 24 or 32 bits, or 8 bits with a grey palette.
Bytes Bmp(int w, int h, int bits)
{
    const int paletteEntries = bits == 8 ? 256 : 0;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, which round
    // up to 4 words, so 16 bytes for 15 bytes of pixels.
    const int stride = ((w * bits + 31) / 32) * 4;
    // Pixels start after the 14-byte file header, the 40-byte info header and the palette: at 54
    // without a palette, at 1078 with 256 entries.
    const std::uint32_t offset = 14 + 40 + 4 * paletteEntries;
    Bytes b{'B', 'M'};
    Put32(b, offset + static_cast<std::uint32_t>(stride * h));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(w));
    Put32(b, static_cast<std::uint32_t>(h));
    Put16(b, 1);
    Put16(b, static_cast<unsigned>(bits));
    Put32(b, 0);
    Put32(b, static_cast<std::uint32_t>(stride * h));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, static_cast<std::uint32_t>(paletteEntries));
    Put32(b, 0);
    // The multiplication copies i into the blue, green and red bytes and leaves the fourth at
    // zero: 255 gives 0x00FFFFFF.
    for (int i = 0; i < paletteEntries; ++i)
        Put32(b, static_cast<std::uint32_t>(i * 0x010101));
    // Runs over the stride, not the width, so the padding is written too and the data comes to
    // exactly the stride * h bytes promised in the header.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < stride; ++x)
            b.push_back(static_cast<std::uint8_t>((x * 37 + y * 11) & 0xFF));
    return b;
}

Bytes ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Goes through a temporary file because the writer takes a path. Returns no bytes when the file
// can't be made or written; DecodeSeeds skips such entries.
Bytes Tiff(const std::vector<fixtures::TiffPage>& pages)
{
    char name[] = "/tmp/ostrana-seed-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return {};
    // Only the reserved name is needed from here on; the writer opens the file by itself.
    close(fd);
    Bytes b;
    if (fixtures::WriteTiff(name, pages))
        b = ReadAll(name);
    std::remove(name);
    return b;
}

fixtures::TiffPage TiffPage(int w, int h, int bits, int samples)
{
    fixtures::TiffPage p{w, h, bits, samples, {}};
    // One value per sample, w * h * samples in all. The factors spread the values over the range
    // and the mask wraps them: at 8 bits, i = 9 gives 261, stored as 5.
    for (int i = 0; i < w * h * samples; ++i)
        p.values.push_back(static_cast<std::uint16_t>(bits == 16 ? (i * 4099) & 0xFFFF : (i * 29) & 0xFF));
    return p;
}

// The decode target's leading choices: the 16-bit rule, low, high and the page byte.
Bytes WithOptions(int rule, unsigned low, unsigned high, int pageByte, const Bytes& file)
{
    // Six bytes in front of the file, low and high with their high byte first: 1000 is 03 E8 and
    // 60000 is EA 60.
    Bytes b{static_cast<std::uint8_t>(rule), static_cast<std::uint8_t>(low >> 8), static_cast<std::uint8_t>(low),
            static_cast<std::uint8_t>(high >> 8), static_cast<std::uint8_t>(high),
            static_cast<std::uint8_t>(pageByte)};
    b.insert(b.end(), file.begin(), file.end());
    return b;
}

std::vector<Bytes> DecodeSeeds(const std::string& testData)
{
    std::vector<Bytes> files = {
        Bmp(5, 3, 24), Bmp(4, 4, 32), Bmp(7, 2, 8),
        Tiff({TiffPage(4, 3, 8, 3)}), Tiff({TiffPage(3, 3, 16, 1)}),
        Tiff({TiffPage(2, 2, 8, 1), TiffPage(3, 2, 16, 3), TiffPage(1, 1, 8, 3)}),
        fixtures::PngBytes(4, 3, PNG_COLOR_TYPE_RGB, 8, false), fixtures::PngBytes(3, 3, PNG_COLOR_TYPE_GRAY, 16, true),
        fixtures::PngBytes(5, 2, PNG_COLOR_TYPE_RGBA, 8, false), fixtures::PngBytes(4, 4, PNG_COLOR_TYPE_PALETTE, 8, false),
        fixtures::PngBytes(2, 3, PNG_COLOR_TYPE_RGB, 16, false),
        fixtures::JpegBytes(9, 7, false, false), fixtures::JpegBytes(8, 8, true, false), fixtures::JpegBytes(17, 5, false, true),
    };
    // Files claiming far more than they hold, and JPEG data broken inside its scan.
    for (const fixtures::BombFile& bomb : fixtures::DecompressionBombs())
        files.push_back(bomb.file.bytes);
    for (const fixtures::CorruptJpeg& corrupt : fixtures::CorruptJpegs())
        files.push_back(corrupt.file.bytes);
    // With ec, a directory that can't be opened gives an empty walk instead of an exception, so
    // the other seeds are still made.
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(testData + "/bmpsuite", ec))
        if (e.is_regular_file() && e.path().extension() == ".bmp" && e.file_size() <= 20000)
            files.push_back(ReadAll(e.path().string()));
    std::vector<Bytes> seeds;
    // The options follow from the index in files, so a skipped empty entry doesn't shift those of
    // later files. Index 4 gets rule 1 and page byte 1.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].empty())
            continue;
        // Each file under the three rules, pages 1 and 2 now and then.
        seeds.push_back(WithOptions(static_cast<int>(i % 3), 1000, 60000, (i / 3) % 2, files[i]));
    }
    return seeds;
}

std::vector<Bytes> CliSeeds()
{
    const std::vector<std::vector<std::string>> lines = {
        {"--help"},
        {"--version"},
        {"info", "--format", "json", "--page", "2", "--range16", "100,2000", "a.tif"},
        {"auto", "--target", "10,20,30", "--low", "-10,-20,-30", "--high", "5,6,7", "--min", "3", "--max", "400",
         "--area", "5,5;20,5;20,20", "--table", "summary", "--jobs", "2", "a.bmp", "b.png"},
        {"auto", "--target-at", "3,4", "--range16", "full", "x.jpg"},
        {"manual", "--click", "4,5", "--click", "-1,0", "--fill", "0,255,0", "--format", "tsv", "c.bmp"},
        {"manual", "--min", "9", "--max", "2", "--area", "1,1;2,2", "--click", "3,3", "d.tif"},
    };
    std::vector<Bytes> seeds;
    for (const auto& line : lines) {
        Bytes b;
        // Arguments are joined by a zero byte, with none after the last: {"auto", "--jobs"}
        // becomes auto, 0, --jobs.
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i)
                b.push_back(0);
            b.insert(b.end(), line[i].begin(), line[i].end());
        }
        seeds.push_back(b);
    }
    return seeds;
}

// Choice streams for the engines and the search area: the first bytes pick small images.
std::vector<Bytes> RandomSeeds(unsigned seed)
{
    // The generator's sequence is fixed by the C++ standard, so a given seed yields the same
    // streams on every run and platform.
    std::mt19937 rng(seed);
    std::vector<Bytes> seeds;
    for (int k = 0; k < 24; ++k) {
        // Lengths run from 16 to 415 bytes.
        Bytes b(static_cast<std::size_t>(16 + rng() % 400));
        for (auto& v : b)
            v = static_cast<std::uint8_t>(rng());
        seeds.push_back(b);
    }
    return seeds;
}

// Settings files as the program writes them, and a few hand-made ones with every key.
std::vector<Bytes> SettingsSeeds()
{
    auto bytes = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
    settings::PanelSettings s = settings::StartValues();
    std::vector<Bytes> seeds = {bytes(settings::WriteText(s))};
    s.low = {-40, -30, -20};
    s.high = {40, 30, 20};
    s.maxCount = 5000;
    s.minCount = 20;
    s.area = {{10, 10}, {60, 12}, {55, 50}};
    s.range16 = image::Range16{image::Range16Kind::Fixed, 100, 4000};
    seeds.push_back(bytes(settings::WriteText(s)));
    // Covers spellings in one text: a UTF-8 byte order mark, CRLF line ends, both comment signs,
    // and keys with and without spaces around the equals sign.
    seeds.push_back(bytes("\xEF\xBB\xBF[operation]\r\nlow = -1,-2,-3\r\n; comment\r\n# another\r\n"
                          "[mode2]\r\ntarget=1,2,3\r\nfill = 0,0,0\r\n[list]\r\nlabel = 0\r\n[image]\r\nrange16 = full\r\n"));
    seeds.push_back(bytes("[operation]\nmax = 12\nmax = 13\n"));
    return seeds;
}

// Region files of a 40 × 30 image: an ImageJ ROI set with a composite ROI (a ring) among
// traced ones, one ROI alone, GeoJSON with a class and a MultiPolygon, a 16-bit label image.
std::vector<Bytes> RegionFileSeeds()
{
    constexpr int w = 40, h = 30;
    std::vector<int> labels(w * h, -1);
    // A 10 × 10 square with a 4 × 4 hole at 5 .. 8 both ways, leaving 84 pixels in region 0.
    // Background is -1.
    for (int y = 2; y < 12; ++y)
        for (int x = 2; x < 12; ++x)
            labels[static_cast<std::size_t>(y * w + x)] = (x > 4 && x < 9 && y > 4 && y < 9) ? -1 : 0;
    for (int y = 15; y < 20; ++y)
        for (int x = 20; x < 38; ++x)
            labels[static_cast<std::size_t>(y * w + x)] = 1;
    // Two pixels that touch only at a corner share label 2, so one region has two separate parts
    // by edge contact.
    labels[static_cast<std::size_t>(25 * w + 5)] = 2;
    labels[static_cast<std::size_t>(26 * w + 6)] = 2;
    const auto outlines = exchange::TraceOutlines(labels.data(), w, h, 3);
    char dir[] = "/tmp/ostrana-seeds-XXXXXX";
    if (!mkdtemp(dir))
        return {};
    auto readAll = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::vector<Bytes> seeds;
    std::string error;
    const std::string zip = std::string(dir) + "/RoiSet.zip";
    if (exchange::WriteRoiSet(zip, outlines, error))
        seeds.push_back(readAll(zip));
    seeds.push_back(exchange::EncodeRoi(outlines[1], "2"));
    // Names and properties go by outline, so both lists need three entries here. The area 84 is
    // the ring's 100 pixels less the 16 of its hole.
    const std::string geo = exchange::GeoJsonOf(outlines, {"陽性", "", "陰性"}, {{{"area", "84"}}, {}, {}});
    seeds.emplace_back(geo.begin(), geo.end());
    const std::string tif = std::string(dir) + "/labels.tif";
    fixtures::TiffPage page;
    page.width = w;
    page.height = h;
    page.bits = 16;
    page.samples = 1;
    page.values.resize(labels.size());
    // Shifted by one so that the background -1 becomes 0 and regions become 1 .. 3; unshifted, -1
    // would turn into 65535.
    for (std::size_t i = 0; i < labels.size(); ++i)
        page.values[i] = static_cast<std::uint16_t>(labels[i] + 1);
    if (fixtures::WriteTiff(tif, {page}))
        seeds.push_back(readAll(tif));
    std::filesystem::remove_all(dir);
    return seeds;
}

} // namespace

// Keep in step with the branches of Seeds: a name listed here without one gets an empty corpus
// directory from the generator, and its replay test fails on the empty list.
std::vector<std::string> TargetNames()
{
    return {"auto_engine", "cli_options", "decode", "edits", "manual_engine", "region_files", "search_area", "settings_file"};
}

// The four random targets use different generator seeds, so their streams differ. testData matters
// only to "decode".
std::vector<Bytes> Seeds(const std::string& target, const std::string& testData)
{
    if (target == "decode")
        return DecodeSeeds(testData);
    if (target == "cli_options")
        return CliSeeds();
    if (target == "auto_engine")
        return RandomSeeds(1);
    if (target == "manual_engine")
        return RandomSeeds(2);
    if (target == "search_area")
        return RandomSeeds(3);
    if (target == "settings_file")
        return SettingsSeeds();
    if (target == "region_files")
        return RegionFileSeeds();
    if (target == "edits")
        return RandomSeeds(4);
    return {};
}

} // namespace fuzz
