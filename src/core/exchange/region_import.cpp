#include "core/exchange/region_import.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>

#include "core/exchange/geojson.h"
#include "core/exchange/roi_set.h"
#include "core/recognition/gray_sum.h"
#include "core/recognition/primitives.h"
#include "core/image/format_calls.h" // last: the library calls by name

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
    // The values of an image of the size asked for, made before libpng holds anything (a
    // memory that cannot hold them throws here, not past the jump target below).
    values.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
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

// New numbers in the order of the regions' first pixels, as the pixels are visited in
// row-major order; each region's count, first pixel and mean grey value as a run takes them.
// The pixels of each region arrive in row-major order, so the running grey sum is kept as it
// goes: a pixel whose whole grey part is decided in integers adds that part (gray_sum.h shows
// it equals the exact step below the limit), any other takes the exact step.
class Numbering {
public:
    Numbering(ImportedRegions& out, int regions, int width, const std::vector<std::string>& classes,
              const std::vector<std::string>& names, std::vector<int> colors = {}, std::vector<int> groups = {})
        : m_out(out), m_number(static_cast<std::size_t>(regions), -1), m_width(static_cast<std::size_t>(width)),
          m_classes(classes), m_names(names), m_colors(std::move(colors)), m_groups(std::move(groups))
    {
        out.classColors.clear();
        out.groups.clear();
        out.count = 0;
        out.pixelCount.clear();
        out.position.clear();
        out.meanGray.clear();
        out.classes.clear();
        out.names.clear();
    }

    // The number of the region `id` whose pixel `i` is the next visited; -1 for a region past
    // the capacity.
    int NumberOf(int id, std::size_t i)
    {
        int& num = m_number[static_cast<std::size_t>(id)];
        if (num == -1) {
            if (m_out.count == kImportCapacity) {
                num = -2;
                ++m_beyond;
                return -1;
            }
            num = m_out.count++;
            m_out.pixelCount.push_back(0);
            m_out.position.push_back({static_cast<int>(i % m_width), static_cast<int>(i / m_width)});
            m_totals.push_back(0);
            const auto at = static_cast<std::size_t>(id);
            m_out.classes.push_back(at < m_classes.size() ? m_classes[at] : "");
            m_out.names.push_back(at < m_names.size() ? m_names[at] : "");
            m_out.classColors.push_back(at < m_colors.size() ? m_colors[at] : -1);
            m_out.groups.push_back(at < m_groups.size() ? m_groups[at] : 0);
        }
        return num < 0 ? -1 : num;
    }

    // `n` pixels from `i` on, of region `num`.
    void Add(int num, std::size_t i, int n, const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue)
    {
        const auto k = static_cast<std::size_t>(num);
        m_out.pixelCount[k] += n;
        std::int64_t total = m_totals[k];
        for (std::size_t j = i; j < i + static_cast<std::size_t>(n); ++j) {
            const int whole = AutoGrayWholeQuick(red[j], green[j], blue[j]);
            if (whole != kGrayNeedsExact && total <= kQuickGrayTotalLimit)
                total += whole;
            else
                total = AddAutoGray(total, red[j], green[j], blue[j]);
        }
        m_totals[k] = total;
    }

    // `n` regions more past the capacity that the reader left out itself.
    void LeftOutBeyond(int n) { m_beyond += n; }

    // The means, and the note of what was left out (before it the reader's own).
    void Finish(const std::string& readerNote)
    {
        m_out.meanGray.resize(static_cast<std::size_t>(m_out.count));
        for (std::size_t k = 0; k < m_out.meanGray.size(); ++k)
            m_out.meanGray[k] = static_cast<int>(m_totals[k] / m_out.pixelCount[k]);
        int empty = 0;
        for (int num : m_number)
            empty += num == -1;
        std::string note;
        auto add = [&](const std::string& s) {
            if (!note.empty())
                note += "; ";
            note += s;
        };
        if (empty > 0)
            add(std::to_string(empty) + " regions hold no pixel of the image and were left out");
        if (m_beyond > 0)
            add(std::to_string(m_beyond) + " regions past the first " + std::to_string(kImportCapacity) +
                " were left out");
        if (!readerNote.empty())
            add(readerNote);
        m_out.note = note;
    }

private:
    ImportedRegions& m_out;
    std::vector<int> m_number;
    std::vector<std::int64_t> m_totals;
    std::size_t m_width;
    const std::vector<std::string>& m_classes;
    const std::vector<std::string>& m_names;
    std::vector<int> m_colors;
    std::vector<int> m_groups;
    int m_beyond = 0;
};

// At most this many crossings of an edge and a row's centre line in all the shapes of a file:
// the outlines of a million cells 30 rows high cross them some 6 × 10^7 times; a file of edges
// zigzagging over the whole image, far more for its size, would take seconds per 10^8.
constexpr long long kMaxRowCrossings = 1LL << 27;

bool FillableShapes(const ShapeFile& file, int height, std::string& error)
{
    long long crossings = 0;
    for (const ShapeRegion& region : file.regions)
        for (const auto& rings : region.polygons) {
            crossings += RowCrossings(rings, height);
            if (crossings > kMaxRowCrossings) {
                error = "the shapes' edges cross the image's rows more than " + std::to_string(kMaxRowCrossings) +
                        " times in all, more than any outlines of cells";
                return false;
            }
        }
    return true;
}

} // namespace

RegionFileKind KindOfRegionFile(const std::string& path)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f)
        return RegionFileKind::Unknown;
    unsigned char head[4096] = {};
    std::size_t got = std::fread(head, 1, sizeof head, f.get());
    if (got >= 4 && head[0] == 'P' && head[1] == 'K' && (head[2] == 3 || head[2] == 5))
        return RegionFileKind::Roi;
    if (got >= 4 && std::memcmp(head, "Iout", 4) == 0)
        return RegionFileKind::Roi;
    if (got >= 4 && ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43)) ||
                     (head[0] == 'M' && head[1] == 'M' && (head[3] == 42 || head[3] == 43))))
        return RegionFileKind::LabelImage;
    if (got >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0)
        return RegionFileKind::LabelImage;
    // JSON: the first character after a byte-order mark and blanks, however many blank lines
    // come first (up to a megabyte of them).
    for (std::size_t read = got; got > 0; got = std::fread(head, 1, sizeof head, f.get()), read += got) {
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
        if (read >= (std::size_t(1) << 20))
            break;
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
    const bool png = got == 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0;
    bool noMemory = false;
    std::string why;
    if (!image::formats::Load(png ? image::formats::Library::Png : image::formats::Library::Tiff, &noMemory, &why)) {
        error = noMemory ? std::string("out of memory") : why;
        return false;
    }
    return png ? ReadPngLabels(path, width, height, values, error) : ReadTiffLabels(path, width, height, values, error);
}

void RegionsFromValues(const std::vector<std::uint32_t>& values, int width, int /*height*/, const std::uint8_t* red,
                       const std::uint8_t* green, const std::uint8_t* blue, ImportedRegions& out)
{
    // Each distinct value but 0 is one region, indexed in the order of its first pixel, which is
    // the order of the numbers: a value first met when the results are full is left out, and
    // only counted (a file of millions of values indexes no more than the results hold).
    std::vector<int> ids(values.size(), -1);
    std::unordered_map<std::uint32_t, int> index;
    std::vector<std::uint32_t> beyond;
    std::uint32_t lastValue = 0; // no value of a region
    int lastId = -1;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint32_t v = values[i];
        if (v == 0)
            continue;
        if (v != lastValue) {
            lastValue = v;
            if (const auto it = index.find(v); it != index.end()) {
                lastId = it->second;
            } else if (index.size() < static_cast<std::size_t>(kImportCapacity)) {
                lastId = static_cast<int>(index.size());
                index.emplace(v, lastId);
            } else {
                lastId = -1;
                beyond.push_back(v);
            }
        }
        ids[i] = lastId;
    }
    std::sort(beyond.begin(), beyond.end());
    beyond.erase(std::unique(beyond.begin(), beyond.end()), beyond.end());
    std::vector<std::string> names(index.size());
    for (const auto& [value, id] : index)
        names[static_cast<std::size_t>(id)] = std::to_string(value);
    const std::vector<std::string> classes;
    Numbering numbering(out, static_cast<int>(index.size()), width, classes, names);
    numbering.LeftOutBeyond(static_cast<int>(beyond.size()));
    out.labels.assign(ids.size(), -1);
    for (std::size_t i = 0; i < ids.size();) {
        const int id = ids[i];
        std::size_t end = i + 1;
        while (end < ids.size() && ids[end] == id)
            ++end;
        if (id >= 0) {
            const int num = numbering.NumberOf(id, i);
            std::fill(out.labels.begin() + static_cast<std::ptrdiff_t>(i), out.labels.begin() + static_cast<std::ptrdiff_t>(end), num);
            if (num >= 0)
                numbering.Add(num, i, static_cast<int>(end - i), red, green, blue);
        }
        i = end;
    }
    numbering.Finish({});
}

namespace {

// The pixels of each row claimed so far, as sorted, disjoint, non-touching runs [x0, x1), so
// that a span over pixels claimed before costs the runs it meets, not its pixels: a file of
// many shapes over one another claims each pixel once.
class Claims {
public:
    explicit Claims(int height) : m_rows(static_cast<std::size_t>(height)) {}

    // The pixels of `s` not claimed before become `mark`'s, each run of them also a span of
    // `claimed`.
    void Claim(const Span& s, int mark, int* row, std::vector<Span>& claimed)
    {
        std::vector<Run>& runs = m_rows[static_cast<std::size_t>(s.y)];
        // The first run that ends at or after x0 (ends are sorted as the starts are).
        auto it = std::lower_bound(runs.begin(), runs.end(), s.x0, [](const Run& r, int x) { return r.x1 < x; });
        const auto first = it;
        int x = s.x0;
        while (x < s.x1) {
            if (it != runs.end() && it->x0 <= x) {
                x = std::max(x, it->x1);
                ++it;
                continue;
            }
            const int end = it != runs.end() ? std::min(s.x1, it->x0) : s.x1;
            std::fill(row + x, row + end, mark);
            claimed.push_back({s.y, x, end});
            x = end;
        }
        // The runs met or touched become one with the span.
        auto last = first;
        while (last != runs.end() && last->x0 <= s.x1)
            ++last;
        Run joined{s.x0, s.x1};
        if (first != last) {
            joined.x0 = std::min(joined.x0, first->x0);
            joined.x1 = std::max(joined.x1, (last - 1)->x1);
        }
        const auto at = runs.erase(first, last);
        runs.insert(at, joined);
    }

private:
    struct Run {
        int x0, x1;
    };
    std::vector<std::vector<Run>> m_rows;
};

} // namespace

void RegionsFromShapes(const ShapeFile& file, int width, int height, const std::uint8_t* red,
                       const std::uint8_t* green, const std::uint8_t* blue, ImportedRegions& out)
{
    // Only the pixels of the shapes are visited: the shapes' spans claim pixels for their
    // region's index (written as -2 - index, a pixel claimed before keeping its region), then
    // the spans claimed in row-major order turn the indices into numbers by first pixel.
    const std::size_t w = static_cast<std::size_t>(width);
    out.labels.assign(w * static_cast<std::size_t>(height), -1);
    std::vector<std::string> classes, names;
    std::vector<int> colors, groups;
    std::vector<Span> spans;
    Claims claims(height);
    for (std::size_t k = 0; k < file.regions.size(); ++k) {
        const ShapeRegion& region = file.regions[k];
        classes.push_back(region.className);
        names.push_back(region.name);
        colors.push_back(region.classColor);
        groups.push_back(region.group);
        const int mark = -2 - static_cast<int>(k);
        auto claim = [&](const Span& s) {
            claims.Claim(s, mark, out.labels.data() + static_cast<std::size_t>(s.y) * w, spans);
        };
        for (const auto& rings : region.polygons)
            for (const Span& s : FillRings(rings, width, height))
                claim(s);
        for (const Span& s : region.spans)
            if (s.y >= 0 && s.y < height && std::max(0, s.x0) < std::min(width, s.x1))
                claim({s.y, std::max(0, s.x0), std::min(width, s.x1)});
    }
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
    Numbering numbering(out, static_cast<int>(file.regions.size()), width, classes, names, colors, groups);
    int row = -1, done = 0; // the pixels of the row before `done` are numbered
    for (const Span& s : spans) {
        if (s.y != row) {
            row = s.y;
            done = 0;
        }
        int* labels = out.labels.data() + static_cast<std::size_t>(s.y) * w;
        const std::size_t rowStart = static_cast<std::size_t>(s.y) * w;
        for (int x = std::max(s.x0, done); x < s.x1;) {
            // A run of pixels claimed for one region.
            const int mark = labels[x];
            int end = x + 1;
            while (end < s.x1 && labels[end] == mark)
                ++end;
            const int num = numbering.NumberOf(-2 - mark, rowStart + static_cast<std::size_t>(x));
            std::fill(labels + x, labels + end, num);
            if (num >= 0)
                numbering.Add(num, rowStart + static_cast<std::size_t>(x), end - x, red, green, blue);
            x = end;
        }
        done = std::max(done, s.x1);
    }
    numbering.Finish(file.leftOut > 0 ? std::to_string(file.leftOut) + " " + file.leftOutReason + " were left out"
                                      : "");
}

namespace {

bool ImportKnownKind(RegionFileKind kind, const std::string& path, int width, int height, const std::uint8_t* red,
                     const std::uint8_t* green, const std::uint8_t* blue, ImportedRegions& out, std::string& error)
{
    switch (kind) {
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
        if (!ReadRoiFile(path, file, why) || !FillableShapes(file, height, why)) {
            error = "ImageJ ROI file: " + why;
            return false;
        }
        RegionsFromShapes(file, width, height, red, green, blue, out);
        return true;
    }
    case RegionFileKind::GeoJson: {
        ShapeFile file;
        std::string why;
        if (!ReadGeoJsonFile(path, file, why) || !FillableShapes(file, height, why)) {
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

} // namespace

bool ImportRegionFile(const std::string& path, int width, int height, const std::uint8_t* red,
                      const std::uint8_t* green, const std::uint8_t* blue, ImportedRegions& out, std::string& error)
{
    const RegionFileKind kind = KindOfRegionFile(path);
    try {
        return ImportKnownKind(kind, path, width, height, red, green, blue, out, error);
    } catch (const std::bad_alloc&) {
        // A file the memory cannot hold, read or made regions, changes nothing.
        out = {};
        error = std::string(kind == RegionFileKind::GeoJson ? "GeoJSON file"
                            : kind == RegionFileKind::Roi   ? "ImageJ ROI file"
                                                            : "label image") +
                ": there is not enough memory to read it";
        return false;
    }
}

} // namespace exchange
