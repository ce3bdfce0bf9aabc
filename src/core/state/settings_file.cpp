/*
 * Turns panel settings into an ini-style text and back, with the file reading and writing around
 * it. ReadFile loads a bounded number of bytes and hands them to ParseText, which walks the lines,
 * looks up section and key in kKeys and lets Apply store the value in a copy of the settings; the
 * caller's settings change only when the whole text is accepted. WriteFile saves what WriteText
 * builds, in the forms that Apply reads. Failures come back as a false result with an Error, which
 * EnglishMessage puts into words.
 */
#include "core/state/settings_file.h"

#include <charconv>
#include <cmath>
#include <climits>
#include <cstdio>
#include <memory>

#include "core/pipeline/declump_stage.h"
#include "core/pipeline/circularity_filter.h"
#include "core/measures/pixel_scale.h"
#include "res/defaults.h"
#include "res/strings_settings.h"

namespace settings {
namespace {

// The carriage return counts as a blank, so lines ending in CR LF read like those ending in LF
// alone.
constexpr std::string_view kBlanks = " \t\r";

std::string_view Trim(std::string_view s)
{
    const std::size_t start = s.find_first_not_of(kBlanks);
    if (start == std::string_view::npos)
        return {};
    const std::size_t end = s.find_last_not_of(kBlanks);
    return s.substr(start, end - start + 1);
}

// Takes the whole trimmed text as one decimal number or refuses it, writing `out` only on success.
// std::from_chars reports overflow as an error and stops at the first foreign character, so "12x"
// fails because `end` falls short; "+5" fails too, as no plus sign is taken.
bool ParseInt(std::string_view text, int& out)
{
    text = Trim(text);
    if (text.empty())
        return false;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    out = value;
    return true;
}

// Exactly `count` comma-separated whole numbers, each within lo .. hi.
bool ParseInts(std::string_view text, int* out, int count, int lo, int hi)
{
    for (int i = 0; i < count; ++i) {
        const std::size_t comma = text.find(',');
        const bool last = i == count - 1;
        // The last number must have no comma after it and the others must have one, which fixes
        // the count: for three numbers, "1,2" fails at "2" and "1,2,3,4" fails at "3,4".
        if (last != (comma == std::string_view::npos))
            return false;
        // The range is tested after the store, so a refused text can leave part of `out` changed;
        // the callers here pass a local array and use it only on success.
        if (!ParseInt(text.substr(0, comma), out[i]) || out[i] < lo || out[i] > hi)
            return false;
        if (!last)
            text.remove_prefix(comma + 1);
    }
    return true;
}

bool ParseRgb(std::string_view text, Rgb& out, int lo, int hi)
{
    int v[3];
    if (!ParseInts(text, v, 3, lo, hi))
        return false;
    out = {v[0], v[1], v[2]};
    return true;
}

// Reads points as "x,y" separated by blanks, with coordinates from 1 up. As a blank ends a point,
// none may stand beside the comma: "10, 20" gives the piece "10," and is refused. An empty text is
// an empty area.
bool ParsePoints(std::string_view text, std::vector<Point>& out)
{
    std::vector<Point> points;
    while (true) {
        const std::size_t start = text.find_first_not_of(kBlanks);
        if (start == std::string_view::npos)
            break;
        text.remove_prefix(start);
        const std::size_t end = std::min(text.find_first_of(kBlanks), text.size());
        int v[2];
        if (!ParseInts(text.substr(0, end), v, 2, 1, INT_MAX))
            return false;
        points.push_back(Point{v[0], v[1]});
        text.remove_prefix(end);
    }
    // The store of control points wraps after 499 and would forget the first ones; an area
    // closes through three points or more.
    if (static_cast<int>(points.size()) > kAreaPointCapacity - 1 ||
        (!points.empty() && static_cast<int>(points.size()) < kMinAreaPoints))
        return false;
    out = std::move(points);
    return true;
}

bool ParseRange16(std::string_view text, image::Range16& out)
{
    text = Trim(text);
    int v[2];
    if (text == "auto")
        out = {image::Range16Kind::Auto};
    else if (text == "full")
        out = {image::Range16Kind::Full};
    else if (ParseInts(text, v, 2, 0, 65535) && v[0] < v[1])
        out = {image::Range16Kind::Fixed, v[0], v[1]};
    else
        return false;
    return true;
}

struct KeyDef {
    const char* section;
    const char* key;
    ValueForm form;
};

// A key's place in this table is the case number Apply switches on, so a new key goes at the end
// with a new case; one inserted in the middle would send later values to the wrong fields. The
// table also defines the known sections: those that some key names.
constexpr KeyDef kKeys[] = {
    {"operation", "low", ValueForm::LowOffsets},  {"operation", "high", ValueForm::HighOffsets},
    {"operation", "max", ValueForm::Count},       {"operation", "min", ValueForm::Count},
    {"operation", "area", ValueForm::Points},     {"mode1", "fill", ValueForm::Color},
    {"mode2", "fill", ValueForm::Color},          {"mode2", "target", ValueForm::Color},
    {"list", "label", ValueForm::Flag},           {"list", "highlight", ValueForm::Color},
    {"image", "range16", ValueForm::Range16},
    {"image", "pixel_size", ValueForm::PixelSize},
    {"mode2", "mask", ValueForm::MaskSource},     {"mode2", "channel", ValueForm::Channel},
    {"mode2", "threshold", ValueForm::Threshold}, {"mode2", "objects", ValueForm::Objects},
    {"mode2", "split", ValueForm::Split},         {"mode2", "split_distance", ValueForm::Distance},
    {"mode2", "fill_holes", ValueForm::Flag},     {"mode2", "exclude_edges", ValueForm::Flag},
    {"mode2", "circularity", ValueForm::Circularity},
    {"classes", "list", ValueForm::Classes},      {"classes", "current", ValueForm::ClassNumber},
};
constexpr std::size_t kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

// Applies one key's value; false when the value does not have the key's form.
bool Apply(std::size_t index, std::string_view value, PanelSettings& s)
{
    using namespace res::defaults;
    int n = 0;
    switch (index) {
    case 0:
        return ParseRgb(value, s.low, kLowOffsetMin, kLowOffsetMax);
    case 1:
        return ParseRgb(value, s.high, kHighOffsetMin, kHighOffsetMax);
    case 2:
    case 3:
        if (!ParseInt(value, n) || n < 0)
            return false;
        (index == 2 ? s.maxCount : s.minCount) = n;
        return true;
    case 4:
        return ParsePoints(value, s.area);
    case 5:
        return ParseRgb(value, s.fillManual, 0, 255);
    case 6:
        return ParseRgb(value, s.fillAuto, 0, 255);
    case 7:
        return ParseRgb(value, s.target, 0, 255);
    case 8:
        if (!ParseInt(value, n) || (n != 0 && n != 1))
            return false;
        s.label = n == 1;
        return true;
    case 9:
        return ParseRgb(value, s.highlight, 0, 255);
    case 10:
        return ParseRange16(value, s.range16);
    case 11:
        // An empty value means no pixel size, held as 0; WriteText writes an empty value for it in
        // turn.
        if (Trim(value).empty()) {
            s.pixelSize = 0;
            return true;
        }
        return ParsePixelSize(value, s.pixelSize);
    case 12:
        if (const auto v = mode2::SourceFromName(value)) {
            s.mode2.source = *v;
            return true;
        }
        return false;
    case 13:
        if (const auto v = mode2::ChannelFromName(value)) {
            s.mode2.channel = *v;
            return true;
        }
        return false;
    case 14:
        return mode2::ParseThreshold(value, s.mode2.method, s.mode2.value);
    case 15:
        if (const auto v = mode2::ObjectsFromName(value)) {
            s.mode2.objects = *v;
            return true;
        }
        return false;
    case 16:
        if (const auto v = mode2::SplitFromName(value)) {
            s.mode2.split = *v;
            return true;
        }
        return false;
    case 17:
        if (!ParseInt(value, n) || n < 0 || n > mode2::kMaxSplitDistance)
            return false;
        s.mode2.splitDistance = n;
        return true;
    case 18:
    case 19:
        if (!ParseInt(value, n) || (n != 0 && n != 1))
            return false;
        (index == 18 ? s.mode2.fillHoles : s.mode2.excludeEdges) = n == 1;
        return true;
    case 20:
        // An empty value switches the filter off and leaves its two limits as they were.
        if (Trim(value).empty()) {
            s.mode2.circularity = false;
            return true;
        }
        if (!mode2::ParseCircularity(value, s.mode2.circularityMin, s.mode2.circularityMax))
            return false;
        s.mode2.circularity = true;
        return true;
    case 21:
        return ParseClassList(value, s.classes);
    case 22:
        // Checked against the list once the whole file is read.
        if (!ParseInt(value, n) || n < 1 || n > kMaxClasses)
            return false;
        // The file counts classes from 1, the program from 0: "2" becomes 1.
        s.currentClass = n - 1;
        return true;
    default:
        return false;
    }
}

// The length of the valid UTF-8 prefix of `s`.
std::size_t ValidUtf8Length(std::string_view s)
{
    // `i` stands at the start of a character and moves past it only when the whole of it is valid,
    // so on return it is the length of the good part.
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        unsigned min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            min = 0x10000;
        } else {
            return i;
        }
        // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for n = 1, 2 or 3. E9 99 BD
        // gives 9, then 0x259, then 0x967D.
        unsigned code = c & (0x3F >> n);
        for (std::size_t k = 1; k <= n; ++k) {
            if (i + k >= s.size())
                return i;
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return i;
            code = (code << 6) | (d & 0x3F);
        }
        // `min` is the smallest code point that needs this many bytes, so E0 80 80, which decodes
        // to 0, is refused as overlong. Surrogate halves are refused as well.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return i;
        i += n + 1;
    }
    return i;
}

std::string RgbText(const Rgb& c)
{
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

} // namespace

// Fields not set here (the area, the pixel size and the mode2 options) keep what PanelSettings
// itself gives them. The three offsets of a kind start out equal, and both modes share one fill
// colour.
PanelSettings StartValues()
{
    using namespace res::defaults;
    PanelSettings s;
    s.low = {kLowOffset, kLowOffset, kLowOffset};
    s.high = {kHighOffset, kHighOffset, kHighOffset};
    s.maxCount = kMaxPixelCount;
    s.minCount = kMinPixelCount;
    s.fillManual = {RedOf(kFillColor), GreenOf(kFillColor), BlueOf(kFillColor)};
    s.fillAuto = s.fillManual;
    s.target = {RedOf(kTargetColor), GreenOf(kTargetColor), BlueOf(kTargetColor)};
    s.label = true;
    s.highlight = {RedOf(kSelectionColor), GreenOf(kSelectionColor), BlueOf(kSelectionColor)};
    s.range16 = {};
    s.classes = DefaultCellClasses();
    s.currentClass = 0;
    return s;
}

// The text serves twice, as the comment line above a key in WriteText and as the expected form in
// a BadValue message, so it must stay on one line.
const char* EnglishForm(ValueForm form)
{
    switch (form) {
    case ValueForm::LowOffsets:
        return res::kSettingsFormLowEn;
    case ValueForm::HighOffsets:
        return res::kSettingsFormHighEn;
    case ValueForm::Count:
        return res::kSettingsFormCountEn;
    case ValueForm::Color:
        return res::kSettingsFormColorEn;
    case ValueForm::Flag:
        return res::kSettingsFormFlagEn;
    case ValueForm::Points:
        return res::kSettingsFormPointsEn;
    case ValueForm::Range16:
        return res::kSettingsFormRange16En;
    case ValueForm::PixelSize:
        return res::kSettingsFormPixelSizeEn;
    case ValueForm::MaskSource:
        return res::kSettingsFormMaskEn;
    case ValueForm::Channel:
        return res::kSettingsFormChannelEn;
    case ValueForm::Threshold:
        return res::kSettingsFormThresholdEn;
    case ValueForm::Objects:
        return res::kSettingsFormObjectsEn;
    case ValueForm::Split:
        return res::kSettingsFormSplitEn;
    case ValueForm::Distance:
        return res::kSettingsFormDistanceEn;
    case ValueForm::Circularity:
        return res::kSettingsFormCircularityEn;
    case ValueForm::Classes:
        return res::kSettingsFormClassesEn;
    case ValueForm::ClassNumber:
        return res::kSettingsFormClassNumberEn;
    }
    return "";
}

// Writes every key of kKeys once, so a file read back replaces each setting rather than leaving
// some as they were. Each value must have the form that its case in Apply accepts.
std::string WriteText(const PanelSettings& s)
{
    std::string out = res::kSettingsFileHeader;
    const auto put = [&](const char* key, ValueForm form, const std::string& value) {
        out += "; ";
        out += EnglishForm(form);
        out += '\n';
        out += key;
        out += " = ";
        out += value;
        out += '\n';
    };
    std::string area;
    for (const Point& p : s.area) {
        if (!area.empty())
            area += ' ';
        area += std::to_string(p.x) + "," + std::to_string(p.y);
    }
    std::string range16;
    switch (s.range16.kind) {
    case image::Range16Kind::Auto:
        range16 = "auto";
        break;
    case image::Range16Kind::Full:
        range16 = "full";
        break;
    case image::Range16Kind::Fixed:
        range16 = std::to_string(s.range16.low) + "," + std::to_string(s.range16.high);
        break;
    }
    out += "\n[operation]\n";
    put("low", ValueForm::LowOffsets, RgbText(s.low));
    put("high", ValueForm::HighOffsets, RgbText(s.high));
    put("max", ValueForm::Count, std::to_string(s.maxCount));
    put("min", ValueForm::Count, std::to_string(s.minCount));
    put("area", ValueForm::Points, area);
    out += "\n[mode1]\n";
    put("fill", ValueForm::Color, RgbText(s.fillManual));
    out += "\n[mode2]\n";
    put("fill", ValueForm::Color, RgbText(s.fillAuto));
    put("target", ValueForm::Color, RgbText(s.target));
    put("mask", ValueForm::MaskSource, mode2::SourceName(s.mode2.source));
    put("channel", ValueForm::Channel, mode2::ChannelName(s.mode2.channel));
    put("threshold", ValueForm::Threshold, mode2::ThresholdText(s.mode2.method, s.mode2.value));
    put("objects", ValueForm::Objects, mode2::ObjectsName(s.mode2.objects));
    put("split", ValueForm::Split, mode2::SplitName(s.mode2.split));
    put("split_distance", ValueForm::Distance, std::to_string(s.mode2.splitDistance));
    put("fill_holes", ValueForm::Flag, s.mode2.fillHoles ? "1" : "0");
    put("exclude_edges", ValueForm::Flag, s.mode2.excludeEdges ? "1" : "0");
    put("circularity", ValueForm::Circularity,
        s.mode2.circularity ? mode2::CircularityText(s.mode2.circularityMin, s.mode2.circularityMax) : std::string());
    out += "\n[list]\n";
    put("label", ValueForm::Flag, s.label ? "1" : "0");
    put("highlight", ValueForm::Color, RgbText(s.highlight));
    out += "\n[image]\n";
    put("range16", ValueForm::Range16, range16);
    put("pixel_size", ValueForm::PixelSize, s.pixelSize > 0 ? DecimalText(s.pixelSize) : std::string());
    out += "\n[classes]\n";
    put("list", ValueForm::Classes, ClassListText(s.classes));
    put("current", ValueForm::ClassNumber, std::to_string(s.currentClass + 1));
    return out;
}

// Keys missing from the text keep the values `out` came in with, since the work is done on a copy
// of it. On failure `out` is untouched and `error` describes the first fault met, where reading
// stops.
bool ParseText(std::string_view text, PanelSettings& out, Error& error)
{
    error = Error{};
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3); // a byte order mark some editors write
    PanelSettings s = out;
    // Kept for the whole text, so a key repeated under a second heading of the same section is a
    // duplicate too.
    bool seen[kKeyCount] = {};
    std::string section;
    bool inSection = false;
    int lineNumber = 0;
    // 0 means that no current class was given; otherwise this is the line to blame if the class
    // does not fit the list, which may come later.
    int currentLine = 0;
    std::string currentValue;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t lf = text.find('\n');
        const std::string_view raw = text.substr(0, lf);
        // Consumed before the line is examined, so that a `continue` below cannot leave the loop
        // on the same line. Without a final line feed, the rest of the text is the last line.
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        const auto fail = [&](ErrorKind kind) {
            error.kind = kind;
            error.line = lineNumber;
            error.section = section;
            return false;
        };
        if (ValidUtf8Length(raw) != raw.size())
            return fail(ErrorKind::NotUtf8);
        const std::string_view line = Trim(raw);
        // Comments stand on lines of their own. A semicolon further along belongs to the value, as
        // the class list needs it to separate its items.
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                error.value = std::string(line);
                return fail(ErrorKind::Malformed);
            }
            // The line has at least two characters here, as its first is '[' and its last ']', so
            // size() - 2 cannot wrap; "[]" gives an empty name, which no key has.
            section = std::string(Trim(line.substr(1, line.size() - 2)));
            bool known = false;
            for (const KeyDef& k : kKeys)
                known = known || section == k.section;
            if (!known)
                return fail(ErrorKind::UnknownSection);
            inSection = true;
            continue;
        }
        // Split at the first '=', so a value may hold more of them, for example in a class name.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || Trim(line.substr(0, eq)).empty()) {
            error.value = std::string(line);
            return fail(ErrorKind::Malformed);
        }
        const std::string key(Trim(line.substr(0, eq)));
        const std::string_view value = Trim(line.substr(eq + 1));
        // Set early so that the failures below name the key, and cleared at the end of the loop so
        // that a later line's error does not carry it.
        error.key = key;
        if (!inSection)
            return fail(ErrorKind::KeyOutsideSection);
        // kKeyCount stands for not found. Section and key are compared together, because "fill"
        // occurs under both mode1 and mode2.
        std::size_t index = kKeyCount;
        for (std::size_t i = 0; i < kKeyCount; ++i)
            if (section == kKeys[i].section && key == kKeys[i].key)
                index = i;
        if (index == kKeyCount)
            return fail(ErrorKind::UnknownKey);
        if (seen[index])
            return fail(ErrorKind::DuplicateKey);
        seen[index] = true;
        if (!Apply(index, value, s)) {
            error.value = std::string(value);
            error.form = kKeys[index].form;
            return fail(ErrorKind::BadValue);
        }
        if (kKeys[index].form == ValueForm::ClassNumber) {
            currentLine = lineNumber;
            currentValue = std::string(value);
        }
        error.key.clear();
    }
    // The current class must be one of the list, wherever the two keys stand.
    if (s.currentClass >= static_cast<int>(s.classes.size())) {
        // With `current` absent, the index kept from the incoming settings can be too large for
        // the new list: index 2 with two classes becomes 0. With "current = 3" and two classes,
        // the error points at that line instead.
        if (currentLine == 0) {
            s.currentClass = 0; // a shorter list given alone: its first class
        } else {
            error.kind = ErrorKind::BadValue;
            error.line = currentLine;
            error.section = "classes";
            error.key = "current";
            error.value = currentValue;
            error.form = ValueForm::ClassNumber;
            return false;
        }
    }
    out = std::move(s);
    return true;
}

bool ReadFile(const std::string& path, PanelSettings& out, Error& error)
{
    error = Error{};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    std::string text;
    bool ok = file != nullptr;
    char chunk[4096];
    while (ok) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
        text.append(chunk, n);
        if (text.size() > kMaxFileBytes) {
            error.kind = ErrorKind::TooLarge;
            return false;
        }
        // A short read means the end of the file or a read error, and ferror tells which. A file
        // of exactly 4096 bytes ends with a second read of 0.
        if (n < sizeof chunk) {
            ok = std::ferror(file.get()) == 0;
            break;
        }
    }
    if (!ok) {
        error.kind = ErrorKind::CannotOpen;
        return false;
    }
    return ParseText(text, out, error);
}

bool WriteFile(const std::string& path, const PanelSettings& s, Error& error)
{
    error = Error{};
    // Built before the file is opened, since "wb" empties an existing file at once.
    const std::string text = WriteText(s);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr;
    if (ok) {
        ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // fclose comes first in the condition so that it runs even after a failed write; its own
        // result counts, because buffered bytes may only be written out there.
        ok = std::fclose(file) == 0 && ok;
    }
    if (!ok)
        error.kind = ErrorKind::CannotWrite;
    return ok;
}

std::string EnglishMessage(const Error& e)
{
    std::string m;
    if (e.line > 0)
        m = "line " + std::to_string(e.line) + ": ";
    const std::string where = "[" + e.section + "] " + e.key;
    switch (e.kind) {
    case ErrorKind::None:
        return {};
    case ErrorKind::CannotOpen:
        return m + res::kSettingsCannotOpenEn;
    case ErrorKind::CannotWrite:
        return m + res::kSettingsCannotWriteEn;
    case ErrorKind::NotUtf8:
        return m + res::kSettingsNotUtf8En;
    case ErrorKind::Malformed:
        return m + res::kSettingsMalformedEn + ", got \"" + e.value + "\"";
    case ErrorKind::UnknownSection:
        return m + "[" + e.section + "]: " + res::kSettingsUnknownSectionEn;
    case ErrorKind::KeyOutsideSection:
        return m + e.key + ": " + res::kSettingsOutsideSectionEn;
    case ErrorKind::UnknownKey:
        return m + where + ": " + res::kSettingsUnknownKeyEn;
    case ErrorKind::DuplicateKey:
        return m + where + ": " + res::kSettingsDuplicateKeyEn;
    case ErrorKind::BadValue:
        return m + where + ": expected " + EnglishForm(e.form) + ", got \"" + e.value + "\"";    case ErrorKind::TooLarge:
        return m + res::kSettingsTooLargeEn;
    }
    return m;
}

// The rules keep a name intact through ClassListText and back: ':' and ';' are separators there,
// outer blanks would be trimmed and a line feed would end the line. The size limit counts bytes,
// not characters, so 陽性 takes six.
bool IsClassName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxClassNameBytes || Trim(name).size() != name.size() ||
        ValidUtf8Length(name) != name.size())
        return false;
    // The cast matters where char is signed: the bytes of characters beyond ASCII would be
    // negative there and pass for control characters.
    for (const char c : name)
        if (c == ':' || c == ';' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

// On success the list holds 1 to kMaxClasses classes with distinct names. "A:fill; B:0,0,255"
// gives A the value kFillClassColor and B 0x00FF0000. A trailing semicolon leaves an item without
// a colon and is refused, as is an empty text.
bool ParseClassList(std::string_view text, std::vector<CellClass>& out)
{
    std::vector<CellClass> classes;
    while (true) {
        const std::size_t semi = text.find(';');
        const std::string_view item = Trim(text.substr(0, semi));
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos)
            return false;
        CellClass c;
        c.name = std::string(Trim(item.substr(0, colon)));
        const std::string_view color = Trim(item.substr(colon + 1));
        Rgb rgb{};
        if (color == "fill")
            c.color = kFillClassColor;
        else if (ParseRgb(color, rgb, 0, 255))
            c.color = MakeColorRef(rgb[0], rgb[1], rgb[2]);
        else
            return false;
        if (!IsClassName(c.name) || classes.size() >= static_cast<std::size_t>(kMaxClasses))
            return false;
        for (const CellClass& held : classes)
            if (held.name == c.name)
                return false;
        classes.push_back(std::move(c));
        if (semi == std::string_view::npos)
            break;
        text.remove_prefix(semi + 1);
    }
    out = std::move(classes);
    return true;
}

// Writes what ParseClassList reads. kFillClassColor has bits above the three colour bytes, so no
// colour made by MakeColorRef can be mistaken for it.
std::string ClassListText(const std::vector<CellClass>& classes)
{
    std::string out;
    for (const CellClass& c : classes) {
        if (!out.empty())
            out += "; ";
        out += c.name;
        out += ':';
        out += c.color == kFillClassColor ? std::string("fill")
                                          : RgbText({RedOf(c.color), GreenOf(c.color), BlueOf(c.color)});
    }
    return out;
}

bool ParsePixelSize(std::string_view text, double& out)
{
    const std::string t(Trim(text));
    // Lets only the characters of a decimal number through, as std::from_chars would also take
    // "inf" and "nan".
    if (t.empty() || t.size() > 64 || t.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || !measures::UsablePixelSize(v))
        return false;
    out = v;
    return true;
}

// std::to_chars without a precision gives the shortest text that reads back as the same double,
// such as "0.25", with a point whatever the locale, so a saved pixel size does not drift.
std::string DecimalText(double value)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

} // namespace settings
