/*
 * Writes the region and summary tables as TSV, CSV or JSON, and gathers the records they are made
 * from. RegionsOf and SummaryOf read the active set of the state; RegionLines and SummaryLine then
 * format those records without needing the state. File and class names pass through TsvField,
 * CsvField or JsonString, each of which first replaces invalid bytes by way of ValidUtf8. The
 * headers and the line writers keep the column order separately, so a change to one needs the same
 * change in the other.
 */
#include "core/results/record_lines.h"

#include "core/measures/pixel_scale.h"
#include "core/state/settings_file.h"

#include "core/results/label_map_hash.h"
#include "core/results/pixel_hash.h"

#include <charconv>

#include "core/results/info_fields.h"
#include "core/state/analysis_state.h"

namespace records {

std::uint64_t HashLabelMap(const int* labels, std::size_t n) { return results::HashLabelMap(labels, n); }

std::uint64_t HashRgbPlanes(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue, std::size_t n)
{
    return results::HashRgbPlanes(red, green, blue, n);
}

// Filled from the right, four bits at a time, so leading zeros remain and the width is constant:
// 255 gives "00000000000000ff".
std::string HexDigits(std::uint64_t value)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return s;
}

void AppendInt(std::string& s, long long v)
{
    // The longest long long takes 20 characters with its sign, so the conversion cannot run out of
    // room and its error code can be ignored.
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    s.append(buf, end);
}

namespace {

// Length of the valid UTF-8 sequence at the start of `t`, or 0.
std::size_t Utf8SequenceLength(std::string_view t)
{
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
    // The length is tested before the byte is read, so a sequence cut off at the end of the text
    // counts as invalid.
    const auto cont = [&](std::size_t i) { return i < t.size() && (b(i) & 0xC0) == 0x80; };
    // Needs a non-empty text, which the loop in ValidUtf8 ensures.
    const unsigned char c = b(0);
    if (c < 0x80)
        return 1;
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only start overlong forms; all
    // of them fall through to 0 at the end.
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F))
            return 0; // overlong, or a surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) > 0x8F))
            return 0; // overlong, or beyond U+10FFFF
        return 4;
    }
    return 0;
}

char Separator(TableFormat format)
{
    // Everything but CSV gets a tab, so callers deal with JSON before they ask.
    return format == TableFormat::Csv ? ',' : '\t';
}

std::string FileField(std::string_view file, TableFormat format)
{
    // Used for class names and the class counts as well as for the file.
    return format == TableFormat::Csv ? CsvField(file) : TsvField(file);
}

// NAME:COUNT;NAME:COUNT... (class names hold neither ':' nor ';').
std::string ClassCountsField(const SummaryRecord& r)
{
    // Two classes give a text like "A:3;B:0"; without classes it is empty. The result is not
    // escaped here, so SummaryLine passes it through FileField.
    std::string s;
    for (std::size_t c = 0; c < r.classCounts.size(); ++c) {
        if (c > 0)
            s += ';';
        s += r.classCounts[c].first;
        s += ':';
        AppendInt(s, r.classCounts[c].second);
    }
    return s;
}

} // namespace

// Each byte that starts no valid sequence becomes one U+FFFD, and reading resumes at the very next
// byte, so valid text after a bad byte survives. A three-byte character missing its last byte
// gives two replacement marks. Every round removes at least one byte, so the loop ends.
std::string ValidUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t n = Utf8SequenceLength(text);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
        }
    }
    return out;
}

std::string TsvField(std::string_view text)
{
    std::string out;
    for (const char c : ValidUtf8(text)) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        // The backslash is escaped too; otherwise a name holding a backslash and a "t" would look
        // the same as one holding a tab.
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string CsvField(std::string_view text)
{
    std::string valid = ValidUtf8(text);
    // Quotes are added only when a comma, quote or line break is present; other texts come back as
    // they are.
    if (valid.find_first_of(",\"\r\n") == std::string::npos)
        return valid;
    std::string out = "\"";
    for (const char c : valid) {
        // A quote inside the field is doubled: a,"b" becomes "a,""b""".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string JsonString(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : ValidUtf8(text)) {
        // char may be signed, and then bytes from 0x80 up would be negative and pass the test for
        // control characters below. As unsigned they are copied, which keeps multi-byte characters
        // whole.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += kHex[u >> 4];
                out += kHex[u & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string HeaderOf(const std::vector<const char*>& names, TableFormat format)
{
    // Each JSON object carries its own keys, so that format has no header line.
    if (format == TableFormat::Json)
        return {};
    std::string s;
    for (const char* name : names) {
        // An empty `s` stands for "no name written yet", so the first name must not be empty.
        if (!s.empty())
            s += Separator(format);
        s += name;
    }
    s += '\n';
    return s;
}

std::string RegionHeader(TableFormat format)
{
    // In the order in which RegionLines appends the values.
    return HeaderOf({"file", "label", "pixels", "mean_gray", "x", "y", "class"}, format);
}

std::string SummaryHeader(TableFormat format)
{
    // Fifteen names, matching one for one the fields SummaryLine appends.
    return HeaderOf({"file", "width", "height", "regions", "mask_pixels", "search_pixels", "mask_ratio",
                     "positive_ratio", "label_map_fnv1a64", "mean_area_um2", "cells_per_mm2", "channel",
                     "threshold", "class_counts", "positive_class_ratio"},
                    format);
}

std::string RegionLines(std::string_view file, const std::vector<RegionRecord>& regions, TableFormat format)
{
    std::string s;
    if (format != TableFormat::Json) {
        const std::string name = FileField(file, format);
        const char sep = Separator(format);
        s.reserve(regions.size() * (name.size() + 32));
        for (const RegionRecord& r : regions) {
            s += name;
            // The order in this list is the column order of the header, from label to y.
            for (const int v : {r.label, r.pixels, r.meanGray, r.x, r.y}) {
                s += sep;
                AppendInt(s, v);
            }
            s += sep;
            s += FileField(r.className, format);
            s += '\n';
        }
        return s;
    }
    // JSON always yields one object on a line, with an empty array when there are no regions; the
    // other formats then yield no text.
    s.reserve(regions.size() * 64 + file.size() + 32);
    s += "{\"file\":";
    s += JsonString(file);
    s += ",\"regions\":[";
    bool first = true;
    for (const RegionRecord& r : regions) {
        s += first ? "{\"label\":" : ",{\"label\":";
        first = false;
        AppendInt(s, r.label);
        s += ",\"pixels\":";
        AppendInt(s, r.pixels);
        s += ",\"mean_gray\":";
        AppendInt(s, r.meanGray);
        s += ",\"x\":";
        AppendInt(s, r.x);
        s += ",\"y\":";
        AppendInt(s, r.y);
        s += ",\"class\":";
        s += JsonString(r.className);
        s += '}';
    }
    s += "]}\n";
    return s;
}

std::string SummaryLine(std::string_view file, const SummaryRecord& r, TableFormat format)
{
    std::string s;
    if (format != TableFormat::Json) {
        const char sep = Separator(format);
        s += FileField(file, format);
        for (const int v : {r.width, r.height, r.regions}) {
            s += sep;
            AppendInt(s, v);
        }
        // Decimal figures: nothing in them needs quoting.
        for (const std::string* v : {&r.maskPixels, &r.searchPixels, &r.maskRatio, &r.positiveRatio}) {
            s += sep;
            s += *v;
        }
        s += sep;
        s += HexDigits(r.labelMapHash);
        s += sep;
        // From here on a figure may be empty when it is unknown. The separators are written
        // regardless, so the line keeps its number of columns.
        s += r.meanAreaUm2;
        s += sep;
        s += r.cellsPerMm2;
        // A channel's name holds nothing that needs quoting either.
        s += sep;
        s += r.channel;
        s += sep;
        s += r.threshold;
        s += sep;
        s += FileField(ClassCountsField(r), format);
        s += sep;
        s += r.positiveClassRatio;
        s += '\n';
        return s;
    }
    s += "{\"file\":";
    s += JsonString(file);
    s += ",\"width\":";
    AppendInt(s, r.width);
    s += ",\"height\":";
    AppendInt(s, r.height);
    s += ",\"regions\":";
    AppendInt(s, r.regions);
    s += ",\"mask_pixels\":";
    s += r.maskPixels;
    s += ",\"search_pixels\":";
    s += r.searchPixels;
    s += ",\"mask_ratio\":";
    s += r.maskRatio;
    s += ",\"positive_ratio\":";
    s += r.positiveRatio;
    // The hash goes in quotes: its hexadecimal digits are no JSON number, and many readers hold
    // numbers as doubles, which cannot keep all 64 bits.
    s += ",\"label_map_fnv1a64\":\"";
    s += HexDigits(r.labelMapHash);
    s += "\",\"mean_area_um2\":";
    // The empty text would leave the key without a value and break the JSON, so it becomes null.
    // The same goes for the other optional figures below.
    s += r.meanAreaUm2.empty() ? "null" : r.meanAreaUm2;
    s += ",\"cells_per_mm2\":";
    s += r.cellsPerMm2.empty() ? "null" : r.cellsPerMm2;
    s += ",\"channel\":";
    // The channel is text and is quoted when present, while its null must stay unquoted to be read
    // as null.
    s += r.channel.empty() ? std::string("null") : JsonString(r.channel);
    s += ",\"threshold\":";
    s += r.threshold.empty() ? std::string("null") : r.threshold;
    // The counts form an object keyed by class name here, instead of the single joined field of
    // the other formats.
    s += ",\"class_counts\":{";
    for (std::size_t c = 0; c < r.classCounts.size(); ++c) {
        if (c > 0)
            s += ',';
        s += JsonString(r.classCounts[c].first);
        s += ':';
        AppendInt(s, r.classCounts[c].second);
    }
    s += "},\"positive_class_ratio\":";
    s += r.positiveClassRatio.empty() ? std::string("null") : r.positiveClassRatio;
    s += "}\n";
    return s;
}

std::vector<RegionRecord> RegionsOf(const AnalysisState& state)
{
    const RegionSet& set = state.ActiveSet();
    std::vector<RegionRecord> regions;
    regions.reserve(static_cast<std::size_t>(set.count));
    for (int i = 0; i < set.count; ++i) {
        // The label is the slot plus one, not a running number: with slot 1 of three emptied, the
        // records carry labels 1 and 3. Removing a region therefore does not renumber the rest.
        if (!set.Holds(i))
            continue;
        const auto s = static_cast<std::size_t>(i);
        // An index beyond the class list leaves the name empty instead of reading past the list.
        const std::size_t c = set.regionClass[s];
        regions.push_back({i + 1, set.pixelCount[s], set.meanGray[s], set.position[s].x, set.position[s].y,
                           c < state.m_classes.size() ? state.m_classes[c].name : std::string()});
    }
    return regions;
}

// Hashes the label map itself, which means going through every pixel; a caller that already has
// the hash can use the other overload.
SummaryRecord SummaryOf(const AnalysisState& state)
{
    const RegionSet& set = state.ActiveSet();
    // A mode not run yet has no map; its labels are all -1.
    return SummaryOf(state, set.labelMap ? HashLabelMap(set.labelMap.get(), state.PixelCount())
                                         : results::HashUnlabelledMap(state.PixelCount()));
}

// The hash is stored as given, without being compared with the set's map.
SummaryRecord SummaryOf(const AnalysisState& state, std::uint64_t labelMapHash)
{
    const RegionSet& set = state.ActiveSet();
    SummaryRecord r;
    r.width = state.m_width;
    r.height = state.m_height;
    // Slots below set.count may be emptied, so the number of regions comes from Held, not from
    // count.
    r.regions = set.Held();
    info::ResultFields fields;
    info::ComputeResultFields(state, fields);
    r.maskPixels = fields.maskPixels;
    r.searchPixels = fields.searchPixels;
    r.maskRatio = fields.maskRatio;
    while (!r.maskRatio.empty() && r.maskRatio.back() == ' ')
        r.maskRatio.pop_back(); // the page writes a blank after it
    r.positiveRatio = fields.positiveRatio;
    // Names and counts are paired by index, up to the end of the shorter list.
    for (std::size_t c = 0; c < state.m_classes.size() && c < fields.classCounts.size(); ++c)
        r.classCounts.emplace_back(state.m_classes[c].name, fields.classCounts[c]);
    r.positiveClassRatio = fields.positiveClassRatio;
    r.labelMapHash = labelMapHash;
    const measures::PixelScale scale = measures::PixelScaleOf(state);
    // Without a known scale both physical figures stay empty, which the writers show as an empty
    // field or null.
    if (scale.Known()) {
        // Summed in a long long, as the total of many int counts could exceed an int.
        long long pixels = 0;
        for (int i = 0; i < set.count; ++i)
            if (set.Holds(i))
                pixels += set.pixelCount[static_cast<std::size_t>(i)];
        // The density refers to the closed search area, or else to the whole image. The width is
        // widened before the multiplication so that the product cannot overflow an int.
        const long long searched = state.m_areaClosed ? static_cast<long long>(state.m_areaPixelCount)
                                                      : static_cast<long long>(state.m_width) * state.m_height;
        // 600 pixels in 3 regions at 0.25 square micrometres a pixel give a mean of 50. With no
        // regions there is no mean, and the division by zero is avoided.
        if (r.regions > 0)
            r.meanAreaUm2 = settings::DecimalText(static_cast<double>(pixels) / r.regions * scale.Area());
        // 1e6 turns square micrometres into square millimetres: 50 regions on 1,000,000 pixels of
        // 0.25 each cover 0.25 square millimetres, which gives 200. Here zero regions are a valid
        // result of 0.
        if (searched > 0)
            r.cellsPerMm2 = settings::DecimalText(r.regions / (static_cast<double>(searched) * scale.Area() / 1e6));
    }
    // Channel and threshold describe the automatic mask, so they are filled in only when the
    // automatic set is the active one and its mask has a threshold; otherwise both stay empty.
    if (&set == &state.m_auto && state.m_autoMask.threshold) {
        r.channel = mode2::ChannelName(state.m_autoMask.channel);
        r.threshold = std::to_string(state.m_autoMask.value);
    }
    return r;
}

} // namespace records
