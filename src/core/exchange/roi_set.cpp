/*
 * Turns region outlines into ImageJ ROI bytes and back, and packs them into a zip archive or reads
 * them out of one. When writing, WriteRoiSet hands each outline to EncodeRoi and adds the bytes as
 * one deflated entry; libzip puts the archive on disk at the final close. When reading,
 * ReadRoiFile opens the path as a zip, falls back to a single ROI if it is not one, and passes the
 * bytes to DecodeRoi, whose regions it collects in a ShapeFile. Both directions use the same
 * offsets, so a changed offset changes what is written and what is understood. Failures come back
 * as false with a text in error.
 */
#include "core/exchange/roi_set.h"

#include "core/exchange/zip_library.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace exchange {
namespace {

// The ROI file's fields (big-endian), as ImageJ's RoiDecoder reads them.
constexpr int kVersion = 228;
constexpr int kHeaderSize = 64;
constexpr int kHeader2Size = 64;
constexpr int kOffType = 6;
constexpr int kOffTop = 8;
constexpr int kOffLeft = 10;
constexpr int kOffBottom = 12;
constexpr int kOffRight = 14;
constexpr int kOffCount = 16;
// Counts 4-byte floats, not bytes. Non-zero marks a composite ROI, and DecodeRoi then ignores the
// type byte.
constexpr int kOffShapeSize = 36;
constexpr int kOffSubtype = 48;
constexpr int kOffOptions = 50;
constexpr int kOffHeader2 = 60;
// The kH2 offsets count from the start of the second header, whose own position is stored at
// kOffHeader2.
constexpr int kH2NameOffset = 16;
constexpr int kH2NameLength = 20;
constexpr int kH2Group = 30;
constexpr int kOffStrokeColor = 40;
constexpr int kSubPixel = 128;
constexpr int kSubtypeEllipse = 3;
// The values are the type byte as stored in the file, so they must not be renumbered.
enum RoiType { kPolygon = 0, kRect = 1, kOval = 2, kLine = 3, kFreeLine = 4, kPolyLine = 5, kNoRoi = 6,
               kFreehand = 7, kTraced = 8, kAngle = 9, kPoint = 10 };

// At most this many bytes of one ROI inside a set, as ImageJ limits a single ROI file.
constexpr std::size_t kMaxRoiBytes = 64u << 20;
// At most this many bytes of all the entries of a set together: more than the most objects
// with the most vertices a file may hold take, so that a small archive whose entries inflate
// to gigabytes is refused before anything is inflated.
constexpr std::uint64_t kMaxSetBytes = std::uint64_t(1) << 30;

// Stores the low 16 bits, high byte first: 40000 becomes 9C 40. The buffer must already reach at +
// 1, as nothing here grows it.
void PutShort(std::vector<std::uint8_t>& d, std::size_t at, int v)
{
    d[at] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    d[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}
void PutInt(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        d[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((v >> (24 - 8 * k)) & 0xFF);
}
void PutFloat(std::vector<std::uint8_t>& d, std::size_t at, float f)
{
    // The float's bit pattern is copied, not its value converted, so that Reader::Float gets back
    // exactly the same number.
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    PutInt(d, at, v);
}

// A view of bytes it does not own. Apart from Has, the methods check no bounds, so the caller must
// establish with Has that the range exists before reading it.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    // Testing at <= size first keeps size - at from wrapping around. Written as at + n <= size, a
    // huge offset taken from the file could overflow and pass.
    bool Has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
    int Byte(std::size_t at) const { return data[at]; }
    // ImageJ's reading of a coordinate short: signed, but a value below -5000 is taken as an
    // unsigned one above 32767.
    int Short(std::size_t at) const
    {
        const int u = (data[at] << 8) | data[at + 1];
        const int s = static_cast<std::int16_t>(static_cast<std::uint16_t>(u));
        // 9C 40 reads as -25536 when signed, which is below -5000, so 40000 is returned; FF FE
        // stays -2.
        return s < -5000 ? u : s;
    }
    std::uint32_t UInt(std::size_t at) const
    {
        return (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) | (std::uint32_t(data[at + 2]) << 8) |
               std::uint32_t(data[at + 3]);
    }
    float Float(std::size_t at) const
    {
        const std::uint32_t v = UInt(at);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
};

// Scans only the outer rings, since holes lie within them. With no vertices the starting extremes
// come back unchanged, which is why EncodeRoi turns away an outline without polygons before
// calling this.
void Bounds(const RegionOutline& outline, int& left, int& top, int& right, int& bottom)
{
    left = top = std::numeric_limits<int>::max();
    right = bottom = std::numeric_limits<int>::min();
    for (const Polygon& p : outline.polygons)
        for (const Vertex& v : p.outer) {
            left = std::min(left, v.x);
            top = std::min(top, v.y);
            right = std::max(right, v.x);
            bottom = std::max(bottom, v.y);
        }
}

// The ellipse's pixels as ImageJ fills an oval: those whose centre lies inside.
std::vector<Span> OvalSpans(double left, double top, double width, double height)
{
    std::vector<Span> spans;
    // Written as a negated comparison so that a NaN size also gives no spans, as do zero and
    // negative sizes.
    if (!(width > 0) || !(height > 0))
        return spans;
    const double rx = width / 2, ry = height / 2, cx = left + rx, cy = top + ry;
    const int y0 = static_cast<int>(std::max(0.0, std::floor(top)));
    const int y1 = static_cast<int>(std::min(65536.0, std::ceil(top + height)));
    for (int y = y0; y < y1; ++y) {
        // Works on the row's centre line, scaled so that the ellipse spans -1 to 1; a row whose
        // centre is on or beyond the edge gets no span.
        const double dy = (y + 0.5 - cy) / ry;
        if (dy * dy >= 1)
            continue;
        const double half = rx * std::sqrt(1 - dy * dy);
        // Floor plus one here and ceil below give the half-open range of pixels whose centres are
        // strictly inside. For a 4 by 4 oval at 0,0, row 0 has dy -0.75 and half about 1.32, so x0
        // is floor(0.18) + 1 = 1 and x1 is ceil(2.82) = 3: pixels 1 and 2. Row 1 has half about
        // 1.94 and gets all four.
        const int x0 = std::max(0, static_cast<int>(std::floor(cx - half - 0.5)) + 1);
        const int x1 = static_cast<int>(std::min(65536.0, std::ceil(cx + half - 0.5)));
        if (x0 < x1)
            spans.push_back({y, x0, x1});
    }
    return spans;
}

std::string ZipErrorText(const ZipLibrary& z, zip_error_t* e)
{
    const char* s = z.errorStrerror(e);
    return s ? s : "unknown error";
}

} // namespace

// Lays out the main header, the coordinates, the second header and then the name. An empty result
// means the outline cannot be stored, which WriteRoiSet reports as an error. A group of 0 and a
// negative rgb stand for none.
std::vector<std::uint8_t> EncodeRoi(const RegionOutline& outline, const std::string& name, int group, int rgb)
{
    if (outline.polygons.empty())
        return {};
    int left, top, right, bottom;
    Bounds(outline, left, top, right, bottom);
    // The bounding box is stored in 16-bit fields, so a coordinate outside 0 to 65535 would be
    // silently truncated.
    if (left < 0 || top < 0 || right > 65535 || bottom > 65535)
        return {};
    // One ring without holes fits the compact traced form. Its vertex count is a 16-bit field, so
    // a longer ring takes the composite form even when it has no holes.
    const bool simple = outline.polygons.size() == 1 && outline.polygons[0].holes.empty() &&
                        outline.polygons[0].outer.size() <= 65535;
    std::vector<std::uint8_t> d;
    std::size_t body = 0;
    if (simple) {
        // Two bytes for x and two for y per vertex.
        body = 4 * outline.polygons[0].outer.size();
    } else {
        std::size_t floats = 0;
        for (const Polygon& p : outline.polygons) {
            // Each vertex takes a segment code, x and y, and each ring ends with one close code. A
            // square with a square hole takes 13 + 13 = 26 floats, or 104 bytes. The sum must
            // match what ringOut writes below, since the buffer is sized from it.
            floats += 3 * p.outer.size() + 1;
            for (const Ring& h : p.holes)
                floats += 3 * h.size() + 1;
        }
        body = 4 * floats;
    }
    // The name as UTF-16 code units; the numbers we write are ASCII.
    std::u16string name16(name.begin(), name.end());
    // For a traced square named "12" the body is 16 bytes, so the second header starts at 80, the
    // name at 144, and the whole is 148 bytes long.
    const std::size_t header2 = kHeaderSize + body;
    // Zero filling matters: fields not set below must read as absent. A zero shape size makes the
    // decoder go by the type, and zero options mean no sub-pixel coordinates.
    d.assign(header2 + kHeader2Size + 2 * name16.size(), 0);
    d[0] = 'I';
    d[1] = 'o';
    d[2] = 'u';
    d[3] = 't';
    PutShort(d, 4, kVersion);
    PutShort(d, kOffTop, top);
    PutShort(d, kOffLeft, left);
    PutShort(d, kOffBottom, bottom);
    PutShort(d, kOffRight, right);
    if (simple) {
        const Ring& ring = outline.polygons[0].outer;
        d[kOffType] = kTraced;
        PutShort(d, kOffCount, static_cast<int>(ring.size()));
        // All x values come first, then all y values, each relative to the bounding box: a corner
        // at x 130 with left 100 is stored as 30.
        const std::size_t xs = kHeaderSize, ys = kHeaderSize + 2 * ring.size();
        for (std::size_t i = 0; i < ring.size(); ++i) {
            PutShort(d, xs + 2 * i, ring[i].x - left);
            PutShort(d, ys + 2 * i, ring[i].y - top);
        }
    } else {
        // A composite carries the rectangle type; the non-zero shape size is what tells it from a
        // plain rectangle.
        d[kOffType] = kRect;
        PutInt(d, kOffShapeSize, static_cast<std::uint32_t>(body / 4));
        std::size_t at = kHeaderSize;
        auto ringOut = [&](const Ring& ring) {
            for (std::size_t i = 0; i < ring.size(); ++i) {
                PutFloat(d, at, i == 0 ? 0.0f : 1.0f); // moveTo, then lineTo
                // Composite coordinates are absolute, unlike the traced form's offsets. Whole
                // numbers up to 65535 are exact in a float.
                PutFloat(d, at + 4, static_cast<float>(ring[i].x));
                PutFloat(d, at + 8, static_cast<float>(ring[i].y));
                at += 12;
            }
            PutFloat(d, at, 4.0f); // close
            at += 4;
        };
        for (const Polygon& p : outline.polygons) {
            ringOut(p.outer);
            for (const Ring& h : p.holes)
                ringOut(h);
        }
    }
    // The full alpha byte keeps black apart from no colour: rgb 0 is stored as FF000000, while a
    // field of zero means that no colour was set.
    if (rgb >= 0)
        PutInt(d, kOffStrokeColor, 0xFF000000u | static_cast<std::uint32_t>(rgb & 0xFFFFFF));
    // The group is a single byte, so 300 is stored as 255 rather than wrapping to 44.
    d[header2 + kH2Group] = static_cast<std::uint8_t>(std::clamp(group, 0, 255));
    PutInt(d, kOffHeader2, static_cast<std::uint32_t>(header2));
    PutInt(d, header2 + kH2NameOffset, static_cast<std::uint32_t>(header2 + kHeader2Size));
    PutInt(d, header2 + kH2NameLength, static_cast<std::uint32_t>(name16.size()));
    for (std::size_t i = 0; i < name16.size(); ++i)
        PutShort(d, header2 + kHeader2Size + 2 * i, name16[i]);
    return d;
}

// Writes one entry per non-empty outline. groups and colors may be shorter than outlines; the
// regions past their end get group 0 and no colour. A failure at any region abandons the whole
// archive through discard, which writes nothing to the path.
bool WriteRoiSet(const std::string& path, const std::vector<RegionOutline>& outlines, std::string& error,
                 const std::vector<int>& groups, const std::vector<int>& colors)
{
    // An archive of no entries would be no file at all. A number no region holds has no outline.
    if (std::all_of(outlines.begin(), outlines.end(), [](const RegionOutline& o) { return o.polygons.empty(); })) {
        error = "there are no regions to write";
        return false;
    }
    const ZipLibrary* z = LoadZipLibrary(error);
    if (!z)
        return false;
    int code = 0;
    zip_t* zip = z->open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) {
        // No archive exists to ask for its error here, so the text is built from the code that
        // open returned.
        zip_error_t e;
        z->errorInitWithCode(&e, code);
        error = ZipErrorText(*z, &e);
        z->errorFini(&e);
        return false;
    }
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        if (outlines[i].polygons.empty())
            continue;
        // Named by position, not by a running count: if the second outline is empty, the third is
        // still "3".
        const std::string name = std::to_string(i + 1);
        std::vector<std::uint8_t> bytes = EncodeRoi(outlines[i], name, i < groups.size() ? groups[i] : 0,
                                                    i < colors.size() ? colors[i] : -1);
        if (bytes.empty()) {
            error = "region " + name + " has no outline that an ROI can hold";
            z->discard(zip);
            return false;
        }
        // libzip frees the copy when it has written it.
        void* copy = std::malloc(bytes.size());
        if (!copy) {
            error = "out of memory";
            z->discard(zip);
            return false;
        }
        std::memcpy(copy, bytes.data(), bytes.size());
        // The last argument passes ownership of copy to the source. Until this succeeds copy must
        // be freed here; afterwards it goes with the source.
        zip_source_t* source = z->sourceBuffer(zip, copy, bytes.size(), 1);
        if (!source) {
            std::free(copy);
            error = ZipErrorText(*z, z->getError(zip));
            z->discard(zip);
            return false;
        }
        const std::string entry = name + ".roi";
        const zip_int64_t index = z->fileAdd(zip, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source belongs to the archive only once fileAdd has succeeded, so on failure it is
            // freed here, and the copied bytes with it. The error text is taken before discard,
            // because it lives in the archive.
            z->sourceFree(source);
            error = ZipErrorText(*z, z->getError(zip));
            z->discard(zip);
            return false;
        }
        z->setFileCompression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    }
    // libzip writes the archive beside the path and renames it into place when whole.
    if (z->close(zip) != 0) {
        error = ZipErrorText(*z, z->getError(zip));
        // A failed close leaves the archive open, so it still has to be discarded.
        z->discard(zip);
        return false;
    }
    return true;
}

// Decodes one ROI into polygons or, for an oval, spans. hasArea speaks of the kind of ROI, not its
// extent: a rectangle of zero width returns true with hasArea set and no polygon. Lines and points
// return true with hasArea false, so that the caller can skip them without failing the file. False
// means that the bytes cannot be understood.
bool DecodeRoi(const std::uint8_t* data, std::size_t size, ShapeRegion& region, bool& hasArea, std::string& error)
{
    region = {};
    hasArea = false;
    const Reader r{data, size};
    // This one check covers the fixed offsets in the main header, so those fields are read below
    // without further tests. It comes first in the condition, so empty input is refused before
    // data is touched.
    if (!r.Has(0, kHeaderSize) || data[0] != 'I' || data[1] != 'o' || data[2] != 'u' || data[3] != 't') {
        error = "not an ImageJ ROI";
        return false;
    }
    const int version = r.Short(4);
    const int type = r.Byte(kOffType);
    const int top = r.Short(kOffTop), left = r.Short(kOffLeft);
    const int bottom = r.Short(kOffBottom), right = r.Short(kOffRight);
    // Read directly instead of through Short, which would turn a count of 65535 into -1.
    const int n = (data[kOffCount] << 8) | data[kOffCount + 1];
    const int options = r.Short(kOffOptions);
    const int subtype = r.Short(kOffSubtype);
    const std::uint32_t shapeSize = r.UInt(kOffShapeSize);

    // The name, from the second header where there is one.
    const std::uint32_t h2 = version >= 227 ? r.UInt(kOffHeader2) : 0;
    // The whole field is tested, alpha included, before the alpha is dropped; black stored as
    // FF000000 therefore counts as a colour and becomes 0.
    if (version >= 228 && r.UInt(kOffStrokeColor) != 0)
        region.classColor = static_cast<int>(r.UInt(kOffStrokeColor) & 0xFFFFFF);
    // The second header is optional: if its offset is too small or it runs past the end, the
    // region simply keeps its default name and group.
    if (h2 >= kHeaderSize && r.Has(h2, kHeader2Size)) {
        region.group = version >= 228 ? r.Byte(h2 + kH2Group) : 0;
        const std::uint32_t at = r.UInt(h2 + kH2NameOffset), len = r.UInt(h2 + kH2NameLength);
        // len counts 16-bit units, hence twice as many bytes. A name that is empty, too long or
        // outside the data is ignored, not treated as an error.
        if (len > 0 && len < 4096 && r.Has(at, 2 * std::size_t(len))) {
            for (std::uint32_t i = 0; i < len; ++i) {
                const unsigned c = (data[at + 2 * i] << 8) | data[at + 2 * i + 1];
                // UTF-8 of the BMP's code units; surrogates become U+FFFD.
                if (c < 0x80) {
                    region.name += static_cast<char>(c);
                } else if (c < 0x800) {
                    // Two-byte form: the unit 00E9 gives C3 A9.
                    region.name += static_cast<char>(0xC0 | (c >> 6));
                    region.name += static_cast<char>(0x80 | (c & 0x3F));
                } else {
                    const unsigned u = (c >= 0xD800 && c < 0xE000) ? 0xFFFD : c;
                    region.name += static_cast<char>(0xE0 | (u >> 12));
                    region.name += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                    region.name += static_cast<char>(0x80 | (u & 0x3F));
                }
            }
        }
    }

    // Must come before the switch on type, because a composite is stored with the rectangle type
    // and would otherwise be read as its bounding box.
    if (shapeSize > 0) {
        if (!r.Has(kHeaderSize, 4 * std::size_t(shapeSize))) {
            error = "the composite ROI is cut short";
            return false;
        }
        std::vector<RingD> rings;
        RingD ring;
        std::size_t at = kHeaderSize;
        const std::size_t end = kHeaderSize + 4 * std::size_t(shapeSize);
        // Keeps a ring only if it has at least three points, since fewer enclose nothing. The
        // clear also puts the vector back into a known empty state after the move.
        auto closeRing = [&] {
            if (ring.size() >= 3)
                rings.push_back(std::move(ring));
            ring.clear();
        };
        while (at < end) {
            const float segment = r.Float(at);
            at += 4;
            // Each segment's coordinates; of a curve only its end point is kept.
            const int coords = segment == 0.0f || segment == 1.0f ? 2 : segment == 2.0f ? 4 : segment == 3.0f ? 6 : 0;
            if (segment != 0.0f && segment != 1.0f && segment != 2.0f && segment != 3.0f && segment != 4.0f) {
                error = "the composite ROI holds an unknown segment";
                return false;
            }
            // The segment code may be the last float, so its coordinates need their own check
            // against the end of the shape data.
            if (at + 4 * std::size_t(coords) > end) {
                error = "the composite ROI is cut short";
                return false;
            }
            // A new moveTo ends the ring before it, so a ring without a close code is kept too;
            // after a close the ring is already empty and nothing is added twice.
            if (segment == 0.0f)
                closeRing();
            if (coords > 0) {
                // Takes the last pair: for a cubic segment with six values these are the fifth and
                // sixth, at 16 and 20 bytes past the code.
                const double x = r.Float(at + 4 * std::size_t(coords - 2));
                const double y = r.Float(at + 4 * std::size_t(coords - 1));
                if (!std::isfinite(x) || !std::isfinite(y)) {
                    error = "the ROI holds a coordinate that is not a number";
                    return false;
                }
                ring.push_back({x, y});
            }
            at += 4 * std::size_t(coords);
            if (segment == 4.0f)
                closeRing();
        }
        // Keeps a last ring that the data ended without closing.
        closeRing();
        // All the rings go into one polygon entry; which of them are holes is not recorded here.
        if (!rings.empty())
            region.polygons.push_back(std::move(rings));
        hasArea = true;
        return true;
    }

    switch (type) {
    case kRect:
        if (right > left && bottom > top)
            region.polygons.push_back({{{double(left), double(top)}, {double(right), double(top)},
                                        {double(right), double(bottom)}, {double(left), double(bottom)}}});
        hasArea = true;
        return true;
    case kOval:
        region.spans = OvalSpans(left, top, right - left, bottom - top);
        hasArea = true;
        return true;
    case kPolygon:
    case kFreehand:
    case kTraced: {
        if (type == kFreehand && subtype == kSubtypeEllipse) {
            // An ellipse's polygon follows; it is filled as stored.
        }
        const bool subPixel = version >= 222 && (options & kSubPixel) != 0;
        // A byte count despite its name: n shorts of x and n of y. With sub-pixel data, n floats
        // of x and n of y follow them.
        const std::size_t shorts = 4 * std::size_t(n);
        if (!r.Has(kHeaderSize, shorts + (subPixel ? 8 * std::size_t(n) : 0))) {
            error = "the ROI's coordinates are cut short";
            return false;
        }
        RingD ring;
        ring.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            double x, y;
            if (subPixel) {
                // The floats are absolute positions, so left and top are not added as they are for
                // the shorts.
                x = r.Float(kHeaderSize + shorts + 4 * std::size_t(i));
                y = r.Float(kHeaderSize + shorts + 4 * std::size_t(n) + 4 * std::size_t(i));
                if (!std::isfinite(x) || !std::isfinite(y)) {
                    error = "the ROI holds a coordinate that is not a number";
                    return false;
                }
            } else {
                // A negative offset is pulled to the left edge of the bounding box, and likewise
                // to the top edge for y.
                x = left + std::max(0, r.Short(kHeaderSize + 2 * std::size_t(i)));
                y = top + std::max(0, r.Short(kHeaderSize + 2 * std::size_t(n) + 2 * std::size_t(i)));
            }
            ring.push_back({x, y});
        }
        if (ring.size() >= 3)
            region.polygons.push_back({std::move(ring)});
        hasArea = true;
        return true;
    }
    case kLine:
    case kFreeLine:
    case kPolyLine:
    case kNoRoi:
    case kAngle:
    case kPoint:
        return true;
    default:
        error = "the ROI is of an unknown type (" + std::to_string(type) + ")";
        return false;
    }
}

// Clears file first, then fills it region by region, so after a failure it may still hold the
// regions decoded up to that point. Entries without an area are counted in leftOut.
bool ReadRoiFile(const std::string& path, ShapeFile& file, std::string& error)
{
    file = {};
    const ZipLibrary* z = LoadZipLibrary(error);
    if (!z)
        return false;
    int code = 0;
    zip_t* zip = z->open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) {
        // Only the code for "not a zip archive" leads to the single ROI reading; a damaged zip or
        // a path that cannot be opened is reported as an error below.
        if (code == ZIP_ER_NOZIP) {
            // A single ROI file.
            const std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
            if (!f) {
                error = "cannot be opened";
                return false;
            }
            std::vector<std::uint8_t> bytes;
            std::uint8_t buf[65536];
            std::size_t got;
            while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
                bytes.insert(bytes.end(), buf, buf + got);
                // Checked after every chunk, so an oversized file is given up at most one buffer
                // past the limit instead of being read whole.
                if (bytes.size() > kMaxRoiBytes) {
                    error = "the file is too large for an ROI";
                    return false;
                }
            }
            ShapeRegion region;
            bool hasArea = false;
            if (!DecodeRoi(bytes.data(), bytes.size(), region, hasArea, error))
                return false;
            if (hasArea)
                file.regions.push_back(std::move(region));
            else {
                file.leftOut = 1;
                file.leftOutReason = "an ROI without an area";
            }
            return true;
        }
        zip_error_t e;
        z->errorInitWithCode(&e, code);
        error = "not a readable ROI set: " + ZipErrorText(*z, &e);
        z->errorFini(&e);
        return false;
    }
    // Closes the archive on every return below. It was opened read-only, so closing writes
    // nothing.
    std::unique_ptr<zip_t, int (*)(zip_t*)> hold(zip, z->close);
    const zip_int64_t entries = z->getNumEntries(zip, 0);
    // Checked before stats is allocated, since the count comes from the file and decides the size
    // of that vector.
    if (entries < 0 || entries > kMaxShapeObjects) {
        error = "the ROI set holds too many entries";
        return false;
    }
    // Every entry's size first: the set as a whole must fit before one of them is inflated.
    std::vector<zip_stat_t> stats(static_cast<std::size_t>(entries));
    std::uint64_t setBytes = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t& st = stats[static_cast<std::size_t>(i)];
        z->statInit(&st);
        if (z->statIndex(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            error = "entry " + std::to_string(i + 1) + " of the ROI set cannot be read";
            return false;
        }
        const std::string entry = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
        // A name ending in a slash is a folder. The second pass must skip by the same test,
        // because skipped entries have not had their size checked.
        if (entry.empty() || entry.back() == '/')
            continue;
        if (st.size > kMaxRoiBytes) {
            error = "entry " + entry + " is too large for an ROI";
            return false;
        }
        // Each size has passed the per-entry limit and the total is tested after every addition,
        // so the 64-bit sum cannot wrap.
        setBytes += st.size;
        if (setBytes > kMaxSetBytes) {
            error = "the ROI set's entries hold more than " + std::to_string(kMaxSetBytes >> 20) +
                    " MiB in all, more than any set of regions";
            return false;
        }
    }
    long long vertices = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
        const zip_stat_t& st = stats[static_cast<std::size_t>(i)];
        const std::string entry = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
        if (entry.empty() || entry.back() == '/')
            continue;
        // The buffer has exactly the size the first pass accepted, so inflating cannot produce
        // more than was counted.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.size));
        zip_file_t* zf = z->fopenIndex(zip, static_cast<zip_uint64_t>(i), 0);
        if (!zf) {
            error = "entry " + entry + ": " + ZipErrorText(*z, z->getError(zip));
            return false;
        }
        // An empty entry is not read at all and counts as whole; DecodeRoi then refuses it as not
        // an ROI.
        const zip_int64_t got = bytes.empty() ? 0 : z->fread(zf, bytes.data(), bytes.size());
        const bool whole = got == static_cast<zip_int64_t>(bytes.size());
        // Must be fetched before fclose, because the error belongs to the open entry.
        std::string readError = whole ? "" : ZipErrorText(*z, z->fileGetError(zf));
        z->fclose(zf);
        if (!whole) {
            error = "entry " + entry + " is cut short or damaged: " + readError;
            return false;
        }
        ShapeRegion region;
        bool hasArea = false;
        std::string why;
        if (!DecodeRoi(bytes.data(), bytes.size(), region, hasArea, why)) {
            error = "entry " + entry + ": " + why;
            return false;
        }
        if (!hasArea) {
            ++file.leftOut;
            file.leftOutReason = "ROIs without an area (lines, points)";
            continue;
        }
        // Without a stored name the region takes the entry's, less a lower-case ".roi": "cell.roi"
        // gives "cell". Any folder part stays, and an entry named just ".roi" is left as it is.
        if (region.name.empty()) {
            region.name = entry;
            if (region.name.size() > 4 && region.name.compare(region.name.size() - 4, 4, ".roi") == 0)
                region.name.resize(region.name.size() - 4);
        }
        for (const auto& p : region.polygons)
            for (const auto& ring : p)
                vertices += static_cast<long long>(ring.size());
        // The count runs over the whole set, not per entry. Ovals add nothing to it, since they
        // arrive as spans.
        if (vertices > kMaxShapeVertices) {
            error = "the ROI set holds too many vertices";
            return false;
        }
        file.regions.push_back(std::move(region));
    }
    return true;
}

} // namespace exchange
