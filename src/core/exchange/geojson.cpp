/*
 * Converts between region outlines and GeoJSON text in both directions. Writing appends piece by
 * piece to one string, without building a document. Reading runs in a fixed order: the file's size
 * is weighed against free memory, the bytes are loaded, the nesting depth is scanned, and only
 * then is the text parsed and its geometries turned into regions. One vertex count runs through a
 * whole read, so the limit holds for the file and not per shape. Helpers report failure by
 * returning false with the reason in a shared error string, to which the feature's number may be
 * added on the way up.
 */
#include "core/exchange/geojson.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/results/record_lines.h"
#include "core/state/memory.h"

namespace exchange {
namespace {

using nlohmann::json;

// Deeper nesting than any geometry needs is refused before parsing.
constexpr int kMaxDepth = 64;
// 1 GiB. At 16 bytes of document per byte of text, a file of just this size asks for 16 GiB of
// free memory.
constexpr std::size_t kMaxFileBytes = std::size_t(1) << 30;
// The parsed document's bytes a byte of its text, with the text itself (nlohmann::json's nodes
// of a FeatureCollection of small polygons take about 14), asked of the free memory before the
// file is read.
constexpr std::uint64_t kReadBytesPerByte = 16;

// Writes one ring as an array of [x,y] positions. The ring must hold at least one vertex, because
// the index is taken modulo its size.
void RingText(std::string& out, const Ring& ring)
{
    out += '[';
    // Runs one step past the last vertex: a ring of 4 vertices gives 5 positions, the fifth being
    // ring[4 % 4], the first again. ReadRing takes that repeat off.
    for (std::size_t i = 0; i <= ring.size(); ++i) {
        const Vertex& v = ring[i % ring.size()]; // closed: the first point again at the end
        if (i)
            out += ',';
        out += '[';
        out += std::to_string(v.x);
        out += ',';
        out += std::to_string(v.y);
        out += ']';
    }
    out += ']';
}

// The outer ring must come first, since GeoJSON tells the outline from its holes by position
// alone.
void PolygonText(std::string& out, const Polygon& p)
{
    out += '[';
    RingText(out, p.outer);
    for (const Ring& h : p.holes) {
        out += ',';
        RingText(out, h);
    }
    out += ']';
}

// Finds the deepest nesting by counting brackets, without recursion or a parse, so hostile depth
// costs no stack. It doesn't check that brackets match; that is left to the parser. For example,
// [[1],[2]] gives 2.
int DepthOf(const std::string& text)
{
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" doesn't end the string. Brackets inside
            // strings must not count: {"a":"[["} has depth 1.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The scan stops at the first bracket past the limit: 64 levels pass, the 65th returns
            // 65, which the caller compares with the same limit.
            deepest = std::max(deepest, ++depth);
            if (deepest > kMaxDepth)
                return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Appends the positions of one ring to `ring`. `vertices` is the running total of the whole file
// and counts closing positions too. On failure the ring may be partly filled.
bool ReadRing(const json& j, RingD& ring, long long& vertices, std::string& error)
{
    if (!j.is_array()) {
        error = "a ring is not an array of positions";
        return false;
    }
    for (const json& p : j) {
        // Numbers after the first two, such as a height, are accepted and ignored.
        if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) {
            error = "a position is not an array of two numbers";
            return false;
        }
        const double x = p[0].get<double>(), y = p[1].get<double>();
        if (!std::isfinite(x) || !std::isfinite(y)) {
            error = "a coordinate is not a finite number";
            return false;
        }
        ring.push_back({x, y});
        if (++vertices > kMaxShapeVertices) {
            error = "the file holds too many vertices";
            return false;
        }
    }
    // The closing position repeats the first.
    if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y)
        ring.pop_back();
    return true;
}

bool ReadPolygon(const json& coords, std::vector<RingD>& rings, long long& vertices, std::string& error)
{
    if (!coords.is_array()) {
        error = "a polygon's coordinates are not an array of rings";
        return false;
    }
    for (const json& r : coords) {
        RingD ring;
        if (!ReadRing(r, ring, vertices, error))
            return false;
        // Checked after the closing position is gone: a closed triangle of 4 positions leaves 3
        // and is kept, while a ring of 2 distinct points encloses nothing and is dropped without
        // an error.
        if (ring.size() >= 3)
            rings.push_back(std::move(ring));
    }
    return true;
}

// One geometry into a region; false with the reason, `taken` false for a geometry that holds
// no area.
bool ReadGeometry(const json& g, ShapeRegion& region, bool& taken, long long& vertices, std::string& error)
{
    taken = false;
    if (!g.is_object() || !g.contains("type") || !g["type"].is_string()) {
        error = "a geometry has no type";
        return false;
    }
    const std::string type = g["type"].get<std::string>();
    // Not an error: returning true with `taken` still false lets the caller count the geometry as
    // left out and go on.
    if (type != "Polygon" && type != "MultiPolygon")
        return true;
    if (!g.contains("coordinates")) {
        error = "a " + type + " has no coordinates";
        return false;
    }
    const json& c = g["coordinates"];
    if (type == "Polygon") {
        std::vector<RingD> rings;
        if (!ReadPolygon(c, rings, vertices, error))
            return false;
        if (!rings.empty())
            region.polygons.push_back(std::move(rings));
    } else {
        if (!c.is_array()) {
            error = "a MultiPolygon's coordinates are not an array of polygons";
            return false;
        }
        for (const json& p : c) {
            std::vector<RingD> rings;
            if (!ReadPolygon(p, rings, vertices, error))
                return false;
            if (!rings.empty())
                region.polygons.push_back(std::move(rings));
        }
    }
    // Set even when every ring was too short, so such a geometry yields a region with no polygons
    // and isn't counted as left out.
    taken = true;
    return true;
}

// Reads a property as text from any of three forms: a string as it is, an integer in decimal (7
// gives "7"), or an object through its "name" string. Anything else gives an empty string, which
// callers take as the sign to try another key.
std::string NameOf(const json& properties, const char* key)
{
    if (!properties.is_object() || !properties.contains(key))
        return {};
    const json& v = properties[key];
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_number_integer())
        return std::to_string(v.get<long long>());
    if (v.is_object() && v.contains("name") && v["name"].is_string())
        return v["name"].get<std::string>();
    return {};
}

// The classification's colour, 0xRRGGBB, or -1.
int ClassColorOf(const json& properties)
{
    if (!properties.is_object() || !properties.contains("classification"))
        return -1;
    const json& c = properties["classification"];
    if (!c.is_object())
        return -1;
    if (c.contains("color") && c["color"].is_array() && c["color"].size() == 3) {
        // Each component shifts the earlier ones up by 8 bits: [255,128,0] goes 0xFF, 0xFF80,
        // 0xFF8000. One component outside 0 to 255 makes the whole colour unknown, and colorRGB
        // isn't tried then.
        int rgb = 0;
        for (const json& v : c["color"]) {
            if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 255)
                return -1;
            rgb = (rgb << 8) | static_cast<int>(v.get<long long>());
        }
        return rgb;
    }
    // The packed form may be negative or carry bits above the colour. The mask keeps the low 24:
    // -65536 gives 0xFF0000.
    if (c.contains("colorRGB") && c["colorRGB"].is_number_integer())
        return static_cast<int>(c["colorRGB"].get<long long>() & 0xFFFFFF);
    return -1;
}

// The document taken apart from its leaves up, so that nothing is left for nlohmann::json's
// destructor to flatten: that destructor allocates a stack of the children of every array and
// object it destroys, and an allocation that fails there ends the program. Destroying empty
// containers and scalars allocates nothing. The depth was checked before the parse.
void Dismantle(json& j) noexcept
{
    if (j.is_array()) {
        // Children first, then the container: by the time clear() runs, each child is a scalar or
        // already empty. The recursion goes no deeper than the document's nesting.
        for (json& child : j)
            Dismantle(child);
        j.get_ref<json::array_t&>().clear();
    } else if (j.is_object()) {
        for (auto& [key, child] : j.items())
            Dismantle(child);
        j.get_ref<json::object_t&>().clear();
    }
}

// Runs Dismantle on leaving the scope, by return or by exception. It holds a reference, so the
// document must outlive it.
struct DismantledAtEnd {
    json& doc;
    ~DismantledAtEnd() { Dismantle(doc); }
};

} // namespace

// Writes one feature per outline that has polygons. Position i in all four lists means region
// number i + 1. The other lists may be shorter than `outlines`; what they lack is left out of the
// feature.
std::string GeoJsonOf(const std::vector<RegionOutline>& outlines, const std::vector<std::string>& classes,
                      const std::vector<std::vector<FeatureProperty>>& measures, const std::vector<int>& colors)
{
    std::string out = "{\"type\":\"FeatureCollection\",\"features\":[";
    bool first = true;
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        const RegionOutline& o = outlines[i];
        if (o.polygons.empty())
            continue; // a number no region holds
        // A flag and not i > 0, because leading outlines may have been skipped.
        if (!first)
            out += ',';
        first = false;
        out += "\n{\"type\":\"Feature\",\"geometry\":{\"type\":";
        if (o.polygons.size() == 1) {
            out += "\"Polygon\",\"coordinates\":";
            PolygonText(out, o.polygons[0]);
        } else {
            out += "\"MultiPolygon\",\"coordinates\":[";
            for (std::size_t p = 0; p < o.polygons.size(); ++p) {
                if (p)
                    out += ',';
                PolygonText(out, o.polygons[p]);
            }
            out += ']';
        }
        out += "},\"properties\":{\"objectType\":\"detection\",\"number\":" + std::to_string(i + 1);
        if (i < classes.size() && !classes[i].empty()) {
            // The name is made valid UTF-8 before it is quoted. The colour sits inside the
            // classification, so a region without a class name is written without its colour.
            out += ",\"classification\":{\"name\":" + records::JsonString(records::ValidUtf8(classes[i]));
            if (i < colors.size() && colors[i] >= 0)
                out += ",\"color\":[" + std::to_string((colors[i] >> 16) & 0xFF) + "," +
                       std::to_string((colors[i] >> 8) & 0xFF) + "," + std::to_string(colors[i] & 0xFF) + "]";
            out += '}';
        }
        if (i < measures.size() && !measures[i].empty()) {
            out += ",\"measurements\":{";
            for (std::size_t m = 0; m < measures[i].size(); ++m) {
                if (m)
                    out += ',';
                // The name is quoted here but the value goes in as it stands, so it must already
                // be JSON text, such as a number or null.
                out += records::JsonString(measures[i][m].name) + ":" + measures[i][m].json;
            }
            out += '}';
        }
        out += "}}";
    }
    out += "\n]}\n";
    return out;
}

bool ParseGeoJson(const std::string& text, ShapeFile& file, std::string& error)
{
    // Clears what an earlier read left. After a failure `file` may still hold the regions read
    // before the fault, so callers must go by the return value.
    file = {};
    if (DepthOf(text) > kMaxDepth) {
        error = "the JSON is nested deeper than any geometry";
        return false;
    }
    // Parsed into a document of this frame (not json::parse's own, which its destructor would
    // flatten when a failed allocation unwinds the parse), taken apart however the read ends.
    json doc;
    // Declared after `doc` and therefore destroyed before it, which is what lets the document be
    // emptied ahead of its own destructor.
    const DismantledAtEnd dismantled{doc};
    try {
        // The `true` makes the builder throw on bad input, so the result of sax_parse needs no
        // check. A failed allocation isn't a json::exception and passes on to the caller.
        nlohmann::detail::json_sax_dom_parser<json> builder(doc, true);
        json::sax_parse(text, &builder);
    } catch (const json::exception& e) {
        error = std::string("not valid JSON: ") + e.what();
        return false;
    }
    if (!doc.is_object() || !doc.contains("type") || !doc["type"].is_string()) {
        error = "not a GeoJSON object (no \"type\")";
        return false;
    }
    long long vertices = 0;
    auto feature = [&](const json& f, std::size_t index) -> bool {
        if (!f.is_object() || !f.contains("geometry")) {
            error = "feature " + std::to_string(index + 1) + " has no geometry";
            return false;
        }
        const json& g = f["geometry"];
        ShapeRegion region;
        bool taken = false;
        // A null geometry is allowed: it skips the read, leaves `taken` false and is counted as
        // left out.
        if (!g.is_null() && !ReadGeometry(g, region, taken, vertices, error)) {
            error = "feature " + std::to_string(index + 1) + ": " + error;
            return false;
        }
        if (!taken) {
            ++file.leftOut;
            file.leftOutReason = "features without an area (points, lines)";
            return true;
        }
        if (f.contains("properties")) {
            const json& p = f["properties"];
            // The number GeoJsonOf writes is preferred, so its files keep their region numbers as
            // names.
            region.name = NameOf(p, "number");
            if (region.name.empty())
                region.name = NameOf(p, "name");
            region.className = NameOf(p, "classification");
            if (region.className.empty())
                region.className = NameOf(p, "class");
            region.classColor = ClassColorOf(p);
        }
        file.regions.push_back(std::move(region));
        return true;
    };
    const std::string type = doc["type"].get<std::string>();
    if (type == "FeatureCollection") {
        if (!doc.contains("features") || !doc["features"].is_array()) {
            error = "the FeatureCollection has no array of features";
            return false;
        }
        const json& features = doc["features"];
        if (features.size() > static_cast<std::size_t>(kMaxShapeObjects)) {
            error = "the file holds too many features";
            return false;
        }
        for (std::size_t i = 0; i < features.size(); ++i)
            if (!feature(features[i], i))
                return false;
        return true;
    }
    if (type == "Feature")
        return feature(doc, 0);
    // Any other type is tried as a bare geometry. It has no properties, so the region gets neither
    // name nor class.
    ShapeRegion region;
    bool taken = false;
    if (!ReadGeometry(doc, region, taken, vertices, error))
        return false;
    if (taken)
        file.regions.push_back(std::move(region));
    else {
        file.leftOut = 1;
        file.leftOutReason = "a geometry without an area";
    }
    return true;
}

bool ReadGeoJsonFile(const std::string& path, ShapeFile& file, std::string& error)
{
    // Closed however the read ends (a text the memory cannot hold throws).
    const std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        error = "cannot be opened";
        return false;
    }
    struct stat st {};
    // Only a regular file has a size known beforehand; for a pipe the check is passed over and the
    // limit in the read loop still holds.
    if (fstat(fileno(f.get()), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const std::uint64_t need = kReadBytesPerByte * static_cast<std::uint64_t>(st.st_size);
        const std::uint64_t available = memory::AvailableMemoryBytes();
        // A file of 200 MiB needs 3200 MiB free. One above the size limit skips this test, so that
        // the loop below refuses it as too large and not for want of memory.
        if (static_cast<std::uint64_t>(st.st_size) <= kMaxFileBytes && need > available) {
            error = "reading it takes about " + std::to_string(need >> 20) + " MiB, more than the " +
                    std::to_string(available >> 20) + " MiB of memory free";
            return false;
        }
    }
    std::string text;
    char buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        text.append(buf, got);
        // Tested after each block and not from the reported size, so it also stops input that
        // grows while being read. The text passes the limit by at most one buffer.
        if (text.size() > kMaxFileBytes) {
            error = "the file is too large";
            return false;
        }
    }
    // fread returns 0 both at the end and on an error; without this test a file cut short by an
    // error would be parsed as if whole.
    if (std::ferror(f.get()) != 0) {
        error = "cannot be read";
        return false;
    }
    return ParseGeoJson(text, file, error);
}

} // namespace exchange
