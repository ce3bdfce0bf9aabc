#include "cli/cli_output.h"

#include <charconv>

#include "core/results/label_map_hash.h"

namespace cli {

std::uint64_t HashLabelMap(const int* labels, std::size_t n) { return results::HashLabelMap(labels, n); }

std::uint64_t HashRgbPlanes(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue, std::size_t n)
{
    Fnv1a64 h;
    for (std::size_t i = 0; i < n; ++i) {
        h.AddByte(static_cast<unsigned char>(red[i]));
        h.AddByte(static_cast<unsigned char>(green[i]));
        h.AddByte(static_cast<unsigned char>(blue[i]));
    }
    return h.Value();
}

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

namespace {

// Length of the valid UTF-8 sequence at the start of `t`, or 0.
std::size_t Utf8SequenceLength(std::string_view t)
{
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
    const auto cont = [&](std::size_t i) { return i < t.size() && (b(i) & 0xC0) == 0x80; };
    const unsigned char c = b(0);
    if (c < 0x80)
        return 1;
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

void AppendInt(std::string& s, long long v)
{
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    s.append(buf, end);
}

} // namespace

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
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string JsonString(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : ValidUtf8(text)) {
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

std::string HeaderLine(Command command, Table table, Format format)
{
    if (format == Format::Json)
        return {};
    if (command == Command::Info)
        return "file\twidth\theight\trgb_fnv1a64\tpage\tpages\tbits\n";
    if (table == Table::Summary)
        return "file\twidth\theight\tregions\tmask_pixels\tsearch_pixels\tmask_ratio\t"
               "positive_ratio\tlabel_map_fnv1a64\n";
    return "file\tlabel\tpixels\tmean_gray\tx\ty\n";
}

std::string RegionLines(std::string_view file, const std::vector<RegionRecord>& regions, Format format)
{
    std::string s;
    if (format == Format::Tsv) {
        const std::string name = TsvField(file);
        s.reserve(regions.size() * (name.size() + 32));
        for (const RegionRecord& r : regions) {
            s += name;
            for (const int v : {r.label, r.pixels, r.meanGray, r.x, r.y}) {
                s += '\t';
                AppendInt(s, v);
            }
            s += '\n';
        }
        return s;
    }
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
        s += '}';
    }
    s += "]}\n";
    return s;
}

std::string SummaryLine(std::string_view file, const SummaryRecord& r, Format format)
{
    std::string s;
    if (format == Format::Tsv) {
        s += TsvField(file);
        for (const int v : {r.width, r.height, r.regions}) {
            s += '\t';
            AppendInt(s, v);
        }
        for (const std::string* v : {&r.maskPixels, &r.searchPixels, &r.maskRatio, &r.positiveRatio}) {
            s += '\t';
            s += *v;
        }
        s += '\t';
        s += HexDigits(r.labelMapHash);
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
    s += ",\"label_map_fnv1a64\":\"";
    s += HexDigits(r.labelMapHash);
    s += "\"}\n";
    return s;
}

std::string InfoLine(std::string_view file, const InfoRecord& info, Format format)
{
    std::string s;
    if (format == Format::Tsv) {
        s += TsvField(file);
        s += '\t';
        AppendInt(s, info.width);
        s += '\t';
        AppendInt(s, info.height);
        s += '\t';
        s += HexDigits(info.rgbHash);
        for (const int v : {info.page, info.pages, info.bits}) {
            s += '\t';
            AppendInt(s, v);
        }
        s += '\n';
        return s;
    }
    s += "{\"file\":";
    s += JsonString(file);
    s += ",\"width\":";
    AppendInt(s, info.width);
    s += ",\"height\":";
    AppendInt(s, info.height);
    s += ",\"rgb_fnv1a64\":\"";
    s += HexDigits(info.rgbHash);
    s += "\",\"page\":";
    AppendInt(s, info.page);
    s += ",\"pages\":";
    AppendInt(s, info.pages);
    s += ",\"bits\":";
    AppendInt(s, info.bits);
    s += "}\n";
    return s;
}

} // namespace cli
