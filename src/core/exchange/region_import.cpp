#include "core/exchange/region_import.h"

#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "core/exchange/geojson.h"
#include "core/exchange/roi_set.h"
#include "core/recognition/primitives.h"

namespace exchange {
namespace {

void QuietTiff(const char*, const char*, va_list) {}

bool ReadTiffLabels(const std::string& path, int width, int height, std::vector<std::uint32_t>& values,
                    std::string& error)
{
    TIFFErrorHandler oldError = TIFFSetErrorHandler(QuietTiff);
    TIFFErrorHandler oldWarning = TIFFSetWarningHandler(QuietTiff);
    struct Restore {
        TIFFErrorHandler e, w;
        ~Restore()
        {
            TIFFSetErrorHandler(e);
            TIFFSetWarningHandler(w);
        }
    } restore{oldError, oldWarning};
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "r"), TIFFClose);
    if (!tif) {
        error = "the label image is not a readable TIFF";
        return false;
    }
    std::uint32_t w = 0, h = 0;
    std::uint16_t spp = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    if (w != static_cast<std::uint32_t>(width) || h != static_cast<std::uint32_t>(height)) {
        error = "the label image is " + std::to_string(w) + " × " + std::to_string(h) + ", the image " +
                std::to_string(width) + " × " + std::to_string(height);
        return false;
    }
    if (spp != 1 || (bits != 8 && bits != 16 && bits != 32) ||
        (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_INT)) {
        error = "the label image is not of one channel of 8-, 16- or 32-bit whole numbers";
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(w) * h;
    values.assign(n, 0);
    const std::size_t bytesPerSample = bits / 8;
    auto take = [&](const std::uint8_t* src, std::size_t x0, std::size_t y, std::size_t count) {
        std::uint32_t* dst = values.data() + y * w + x0;
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t v;
            if (bits == 8)
                v = src[i];
            else if (bits == 16) {
                std::uint16_t s;
                std::memcpy(&s, src + 2 * i, 2);
                v = s;
            } else
                std::memcpy(&v, src + 4 * i, 4);
            // Negative labels (signed samples) are no region.
            if (format == SAMPLEFORMAT_INT && ((bits == 8 && v >= 0x80) || (bits == 16 && v >= 0x8000) ||
                                               (bits == 32 && v >= 0x80000000u)))
                v = 0;
            dst[i] = v;
        }
    };
    if (TIFFIsTiled(tif.get())) {
        std::uint32_t tw = 0, th = 0;
        TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &th);
        const tmsize_t tileSize = TIFFTileSize(tif.get());
        if (tw == 0 || th == 0 || tileSize <= 0 ||
            static_cast<std::uint64_t>(tileSize) < std::uint64_t(tw) * th * bytesPerSample) {
            error = "the label image's tiles are broken";
            return false;
        }
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileSize));
        for (std::uint32_t ty = 0; ty < h; ty += th)
            for (std::uint32_t tx = 0; tx < w; tx += tw) {
                if (TIFFReadTile(tif.get(), tile.data(), tx, ty, 0, 0) < 0) {
                    error = "the label image is cut short or damaged";
                    return false;
                }
                for (std::uint32_t y = ty; y < std::min(h, ty + th); ++y)
                    take(tile.data() + std::size_t(y - ty) * tw * bytesPerSample, tx, y, std::min(tw, w - tx));
            }
    } else {
        const tmsize_t lineSize = TIFFScanlineSize(tif.get());
        if (lineSize <= 0 || static_cast<std::uint64_t>(lineSize) < std::uint64_t(w) * bytesPerSample) {
            error = "the label image's rows are broken";
            return false;
        }
        std::vector<std::uint8_t> line(static_cast<std::size_t>(lineSize));
        for (std::uint32_t y = 0; y < h; ++y) {
            if (TIFFReadScanline(tif.get(), line.data(), y, 0) < 0) {
                error = "the label image is cut short or damaged";
                return false;
            }
            take(line.data(), 0, y, w);
        }
    }
    return true;
}

struct PngError {
    std::jmp_buf jump;
    char message[256] = {};
};

void PngFail(png_structp png, png_const_charp message)
{
    auto* e = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(e->message, sizeof e->message, "%s", message);
    std::longjmp(e->jump, 1);
}
void PngWarn(png_structp, png_const_charp) {}

bool ReadPngLabels(const std::string& path, int width, int height, std::vector<std::uint32_t>& values,
                   std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "the label image cannot be opened";
        return false;
    }
    PngError pe;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pe, PngFail, PngWarn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        error = "out of memory";
        return false;
    }
    std::vector<std::uint8_t> row;
    // Declared before the jump target so that the jump leaves them intact.
    bool ok = false;
    if (setjmp(pe.jump) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
        const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
        if (w != static_cast<png_uint_32>(width) || h != static_cast<png_uint_32>(height)) {
            error = "the label image is " + std::to_string(w) + " × " + std::to_string(h) + ", the image " +
                    std::to_string(width) + " × " + std::to_string(height);
        } else if (type != PNG_COLOR_TYPE_GRAY) {
            error = "the label image is not a grey PNG of whole numbers";
        } else {
            if (depth < 8)
                png_set_expand_gray_1_2_4_to_8(png);
            if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
                error = "interlaced label images are not read";
            } else {
                png_read_update_info(png, info);
                const std::size_t rowBytes = png_get_rowbytes(png, info);
                row.resize(rowBytes);
                values.assign(static_cast<std::size_t>(w) * h, 0);
                for (png_uint_32 y = 0; y < h; ++y) {
                    png_read_row(png, row.data(), nullptr);
                    std::uint32_t* dst = values.data() + std::size_t(y) * w;
                    for (png_uint_32 x = 0; x < w; ++x)
                        dst[x] = depth == 16 ? (std::uint32_t(row[2 * x]) << 8) | row[2 * x + 1] : row[x];
                }
                ok = true;
            }
        }
    } else {
        error = std::string("the label image is damaged: ") + pe.message;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return ok;
}

// Region k's pixels in row-major order give its count, first pixel and mean grey value; new
// numbers follow the order of the first pixels. `ids` holds a region index per pixel or -1;
// `regions` is how many indices there are.
void Finish(const std::vector<int>& ids, int regions, int width, int height, const std::uint8_t* red,
            const std::uint8_t* green, const std::uint8_t* blue, const std::vector<std::string>& classes,
            const std::vector<std::string>& names, ImportedRegions& out)
{
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<int> number(static_cast<std::size_t>(regions), -1);
    out.labels.assign(n, -1);
    out.count = 0;
    out.pixelCount.clear();
    out.position.clear();
    out.meanGray.clear();
    out.classes.clear();
    out.names.clear();
    std::vector<std::int64_t> totals;
    int beyond = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int id = ids[i];
        if (id < 0)
            continue;
        int& num = number[static_cast<std::size_t>(id)];
        if (num == -1) {
            if (out.count == kImportCapacity) {
                num = -2;
                ++beyond;
                continue;
            }
            num = out.count++;
            out.pixelCount.push_back(0);
            out.position.push_back({static_cast<int>(i % static_cast<std::size_t>(width)),
                                    static_cast<int>(i / static_cast<std::size_t>(width))});
            totals.push_back(0);
            out.classes.push_back(static_cast<std::size_t>(id) < classes.size() ? classes[static_cast<std::size_t>(id)] : "");
            out.names.push_back(static_cast<std::size_t>(id) < names.size() ? names[static_cast<std::size_t>(id)] : "");
        }
        if (num < 0)
            continue;
        out.labels[i] = num;
        const auto k = static_cast<std::size_t>(num);
        ++out.pixelCount[k];
        totals[k] = AddAutoGray(totals[k], red[i], green[i], blue[i]);
    }
    out.meanGray.resize(static_cast<std::size_t>(out.count));
    for (std::size_t k = 0; k < out.meanGray.size(); ++k)
        out.meanGray[k] = static_cast<int>(totals[k] / out.pixelCount[k]);
    int empty = 0;
    for (int num : number)
        empty += num == -1;
    std::string note;
    auto add = [&](const std::string& s) {
        if (!note.empty())
            note += "; ";
        note += s;
    };
    if (empty > 0)
        add(std::to_string(empty) + " regions hold no pixel of the image and were left out");
    if (beyond > 0)
        add(std::to_string(beyond) + " regions past the first " + std::to_string(kImportCapacity) + " were left out");
    if (!out.note.empty())
        add(out.note);
    out.note = note;
    (void)height;
}

} // namespace

RegionFileKind KindOfRegionFile(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return RegionFileKind::Unknown;
    unsigned char head[64] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got >= 4 && head[0] == 'P' && head[1] == 'K' && (head[2] == 3 || head[2] == 5))
        return RegionFileKind::Roi;
    if (got >= 4 && std::memcmp(head, "Iout", 4) == 0)
        return RegionFileKind::Roi;
    if (got >= 4 && ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43)) ||
                     (head[0] == 'M' && head[1] == 'M' && (head[3] == 42 || head[3] == 43))))
        return RegionFileKind::LabelImage;
    if (got >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0)
        return RegionFileKind::LabelImage;
    for (std::size_t i = 0; i < got; ++i) {
        const unsigned char c = head[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c == 0xEF && i + 2 < got && head[i + 1] == 0xBB && head[i + 2] == 0xBF) {
            i += 2;
            continue;
        }
        return c == '{' ? RegionFileKind::GeoJson : RegionFileKind::Unknown;
    }
    return RegionFileKind::Unknown;
}

bool ReadLabelImage(const std::string& path, int width, int height, std::vector<std::uint32_t>& values, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "the label image cannot be opened";
        return false;
    }
    unsigned char head[8] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got == 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0)
        return ReadPngLabels(path, width, height, values, error);
    return ReadTiffLabels(path, width, height, values, error);
}

void RegionsFromValues(const std::vector<std::uint32_t>& values, int width, int height, const std::uint8_t* red,
                       const std::uint8_t* green, const std::uint8_t* blue, ImportedRegions& out)
{
    // Each distinct value but 0 is one region, indexed in the order of its first pixel.
    std::vector<int> ids(values.size(), -1);
    std::unordered_map<std::uint32_t, int> index;
    std::uint32_t lastValue = 0;
    int lastId = -1;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint32_t v = values[i];
        if (v == 0)
            continue;
        if (v != lastValue || lastId < 0) {
            auto [it, added] = index.try_emplace(v, static_cast<int>(index.size()));
            lastValue = v;
            lastId = it->second;
        }
        ids[i] = lastId;
    }
    std::vector<std::string> names(index.size());
    for (const auto& [value, id] : index)
        names[static_cast<std::size_t>(id)] = std::to_string(value);
    out.note.clear();
    Finish(ids, static_cast<int>(index.size()), width, height, red, green, blue, {}, names, out);
}

void RegionsFromShapes(const ShapeFile& file, int width, int height, const std::uint8_t* red,
                       const std::uint8_t* green, const std::uint8_t* blue, ImportedRegions& out)
{
    const std::size_t w = static_cast<std::size_t>(width);
    std::vector<int> ids(w * static_cast<std::size_t>(height), -1);
    std::vector<std::string> classes, names;
    for (std::size_t k = 0; k < file.regions.size(); ++k) {
        const ShapeRegion& region = file.regions[k];
        classes.push_back(region.className);
        names.push_back(region.name);
        auto claim = [&](const Span& s) {
            for (int x = s.x0; x < s.x1; ++x) {
                int& id = ids[static_cast<std::size_t>(s.y) * w + static_cast<std::size_t>(x)];
                if (id < 0)
                    id = static_cast<int>(k);
            }
        };
        for (const auto& rings : region.polygons)
            for (const Span& s : FillRings(rings, width, height))
                claim(s);
        for (const Span& s : region.spans)
            if (s.y >= 0 && s.y < height)
                claim({s.y, std::max(0, s.x0), std::min(width, s.x1)});
    }
    out.note = file.leftOut > 0 ? std::to_string(file.leftOut) + " " + file.leftOutReason + " were left out" : "";
    Finish(ids, static_cast<int>(file.regions.size()), width, height, red, green, blue, classes, names, out);
}

bool ImportRegionFile(const std::string& path, int width, int height, const std::uint8_t* red,
                      const std::uint8_t* green, const std::uint8_t* blue, ImportedRegions& out, std::string& error)
{
    switch (KindOfRegionFile(path)) {
    case RegionFileKind::LabelImage: {
        std::vector<std::uint32_t> values;
        if (!ReadLabelImage(path, width, height, values, error))
            return false;
        RegionsFromValues(values, width, height, red, green, blue, out);
        return true;
    }
    case RegionFileKind::Roi: {
        ShapeFile file;
        std::string why;
        if (!ReadRoiFile(path, file, why)) {
            error = "ImageJ ROI file: " + why;
            return false;
        }
        RegionsFromShapes(file, width, height, red, green, blue, out);
        return true;
    }
    case RegionFileKind::GeoJson: {
        ShapeFile file;
        std::string why;
        if (!ReadGeoJsonFile(path, file, why)) {
            error = "GeoJSON file: " + why;
            return false;
        }
        RegionsFromShapes(file, width, height, red, green, blue, out);
        return true;
    }
    case RegionFileKind::Unknown:
        break;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot be opened";
        return false;
    }
    std::fclose(f);
    error = "neither a label image (TIFF, PNG), an ImageJ ROI set nor GeoJSON";
    return false;
}

} // namespace exchange
