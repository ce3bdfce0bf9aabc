/*
 * Turns the argument list of the command line into one checked Options value, and builds the
 * output paths, the limits warning and the help text that go with it. ParseCommandLine first reads
 * the command word, then walks the remaining arguments, looks each option up in a table that says
 * which commands accept it, and hands its value to one large switch that checks and stores it.
 * When a settings file is named, its values go into a fresh Options and the same arguments are
 * applied again on top. A last step checks what the command needs as a whole. Failures travel back
 * as false or Parsed::Failed with one line in `error`, and the caller's Options is written only on
 * success.
 */
#include "cli/cli_options.h"

#include <charconv>
#include <climits>
#include <string_view>

#include "core/pipeline/declump_stage.h"
#include "core/pipeline/circularity_filter.h"
#include "core/state/settings_file.h"

namespace cli {
namespace {

// Accepts the text only if the whole of it is one decimal int, so "12x", " 12", "+12" and a number
// too large for int are all refused, while "-12" passes. `out` keeps its old value on failure.
bool ParseInt(std::string_view text, int& out)
{
    if (text.empty())
        return false;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character that is not a digit, so "12x" gives no error
    // code; comparing `end` with the end of the text is what catches the rest.
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    out = value;
    return true;
}

// Comma-separated whole numbers, exactly `count` of them.
bool ParseInts(std::string_view text, int* out, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::size_t comma = text.find(',');
        const bool last = i == count - 1;
        // The last number must have no comma after it and the others must have one. With count 3,
        // "1,2" fails at the second number, where the comma is missing, and "1,2,3,4" fails at the
        // third, where one is left over. Numbers before the failing one are already in `out`, so
        // callers must not use it after false.
        if (last != (comma == std::string_view::npos))
            return false;
        // On the last number `comma` is npos, and substr(0, npos) yields the whole remaining text.
        if (!ParseInt(text.substr(0, comma), out[i]))
            return false;
        if (!last)
            text.remove_prefix(comma + 1);
    }
    return true;
}

// Both bounds are inclusive. Callers join it to ParseInts with ||, so it runs only once all
// `count` values have been filled in.
bool InRange(const int* values, int count, int lo, int hi)
{
    for (int i = 0; i < count; ++i)
        if (values[i] < lo || values[i] > hi)
            return false;
    return true;
}

// Links a row of kOptions to its case in ApplyOption. The numeric values are not used, so the
// order here is free and need not match the table.
enum OptionId {
    kTarget,
    kTargetAt,
    kLow,
    kHigh,
    kMin,
    kMax,
    kArea,
    kFill,
    kClick,
    kTable,
    kFormat,
    kJobs,
    kPage,
    kRange16,
    kOverlay,
    kSettings,
    kLabels,
    kFrom,
    kRois,
    kGeoJson,
    kPixelSize,
    kChannel,
    kThreshold,
    kObjects,
    kSplit,
    kSplitDistance,
    kFillHoles,
    kExcludeEdges,
    kCircularity,
};

// One bit per command, so that a table row can name several with | and ParseArguments can test
// membership with a single &. A new command needs an unused power of two here and a case in
// CommandBit.
constexpr unsigned kForAuto = 1;
constexpr unsigned kForManual = 2;
constexpr unsigned kForInfo = 4;
constexpr unsigned kForRegions = 8;

// One row of the option table: the spelling on the command line, the case that handles it, and the
// commands that accept it.
struct OptionDef {
    const char* name;
    OptionId id;
    unsigned commands;
    bool flag = false; // takes no value
};

// The only list of spellings the parser knows. A new option needs a row here, an id, a case in
// ApplyOption and its lines in HelpText. Rows without a fourth value take an argument; the two
// that end in true do not.
constexpr OptionDef kOptions[] = {
    {"--target", kTarget, kForAuto},
    {"--target-at", kTargetAt, kForAuto},
    {"--low", kLow, kForAuto | kForManual},
    {"--high", kHigh, kForAuto | kForManual},
    {"--min", kMin, kForAuto | kForManual},
    {"--max", kMax, kForAuto | kForManual},
    {"--area", kArea, kForAuto | kForManual | kForRegions},
    {"--fill", kFill, kForAuto | kForManual | kForRegions},
    {"--click", kClick, kForManual},
    {"--table", kTable, kForAuto | kForManual | kForRegions},
    {"--format", kFormat, kForAuto | kForManual | kForInfo | kForRegions},
    {"--jobs", kJobs, kForAuto | kForManual | kForInfo},
    {"--page", kPage, kForAuto | kForManual | kForInfo | kForRegions},
    {"--range16", kRange16, kForAuto | kForManual | kForInfo | kForRegions},
    {"--overlay", kOverlay, kForAuto | kForManual | kForRegions},
    {"--settings", kSettings, kForAuto | kForManual | kForInfo},
    {"--from", kFrom, kForRegions},
    {"--rois", kRois, kForAuto | kForManual | kForRegions},
    {"--geojson", kGeoJson, kForAuto | kForManual | kForRegions},
    {"--labels", kLabels, kForAuto | kForManual | kForRegions},
    {"--pixel-size", kPixelSize, kForAuto | kForManual | kForRegions},
    {"--channel", kChannel, kForAuto},
    {"--threshold", kThreshold, kForAuto},
    {"--objects", kObjects, kForAuto},
    {"--split", kSplit, kForAuto},
    {"--split-distance", kSplitDistance, kForAuto},
    {"--fill-holes", kFillHoles, kForAuto, true},
    {"--exclude-edges", kExcludeEdges, kForAuto, true},
    {"--circularity", kCircularity, kForAuto},
};

// The command's spelling for the "not an option of ..." message. It has to match the words
// ParseCommandWord compares with.
const char* CommandName(Command c)
{
    switch (c) {
    case Command::Auto:
        return "auto";
    case Command::Manual:
        return "manual";
    case Command::Info:
        return "info";
    case Command::Regions:
        return "regions";
    default:
        return "";
    }
}

// Commands without options of their own give 0, which shares no bit with a table row, so every
// option would be refused for them.
unsigned CommandBit(Command c)
{
    switch (c) {
    case Command::Auto:
        return kForAuto;
    case Command::Manual:
        return kForManual;
    case Command::Info:
        return kForInfo;
    case Command::Regions:
        return kForRegions;
    default:
        return 0;
    }
}

} // namespace

// The result can be longer than the input, up to four characters for one byte, but it contains no
// control characters below 0x20 and no 0x7F.
std::string Printable(std::string_view value)
{
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (const char ch : value) {
        // Plain char may be signed. Without the cast, bytes from 0x80 up, as in UTF-8 file names,
        // would be negative, count as less than 0x20 and be escaped with a wrong table index; with
        // it they pass through unchanged.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n')
            s += "\\n";
        else if (c == '\r')
            s += "\\r";
        else if (c == '\t')
            s += "\\t";
        else if (c < 0x20 || c == 0x7F) {
            // The high four bits give the first digit and the low four the second: byte 0x1B
            // becomes kHex[1] and kHex[11], written as \x1b.
            s += "\\x";
            s += kHex[c >> 4];
            s += kHex[c & 15];
        } else
            s += ch;
    }
    return s;
}

namespace {

// Only for text that goes into messages; the quotes make an empty value visible as "".
std::string Quoted(std::string_view value)
{
    return '"' + Printable(value) + '"';
}

// The control points of --area, "X,Y X,Y ...", separated by blanks.
template <class Fail>
bool ParseAreaPoints(std::string_view value, std::vector<Point>& out, const Fail& fail)
{
    // The points are collected locally and moved to `out` at the end, so a bad list leaves the
    // earlier area untouched and a repeated --area replaces it instead of adding to it.
    std::vector<Point> points;
    std::string_view rest = value;
    constexpr std::string_view kBlanks = " \t\r\n";
    int v[2] = {0, 0};
    while (true) {
        // Runs of blanks and blanks at either end are skipped here, so a value of blanks alone
        // leaves the loop with no points and fails the minimum count below.
        const std::size_t start = rest.find_first_not_of(kBlanks);
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        // find_first_of gives npos for the last point, and the minimum with the size turns that
        // into the end of the text, which remove_prefix needs later. As blanks separate points,
        // "1, 2" is read as the point "1,", whose second number is empty, and is refused.
        const std::size_t end = std::min(rest.find_first_of(kBlanks), rest.size());
        // The lower bound is 1 because column 0 and row 0 are excluded. The upper bounds depend on
        // the image, so INT_MAX stands for no limit at this stage.
        if (!ParseInts(rest.substr(0, end), v, 2) || !InRange(v, 2, 1, INT_MAX))
            return fail("expected control points \"X,Y X,Y ...\" with 0 < X < width and "
                        "0 < Y < height");
        points.push_back(Point{v[0], v[1]});
        rest.remove_prefix(end);
    }
    // A curve through fewer points encloses nothing; the program closes none either.
    if (static_cast<int>(points.size()) < kMinAreaPoints)
        return fail("expected at least three control points X,Y");
    // The limit comes from kMaxAreaPoints but the message spells the number out, so a change of
    // the constant has to be made in the text as well.
    if (static_cast<int>(points.size()) > kMaxAreaPoints)
        return fail("expected at most 499 control points");
    out = std::move(points);
    return true;
}

// Applies one option's value; false with `error` set when it is malformed or out of range.
bool ApplyOption(const OptionDef& def, std::string_view value, Options& o, std::string& error)
{
    // A std::string is needed to build the message with +. The lambda below holds it, `value` and
    // `error` by reference, so it must not outlive this call.
    const std::string name = def.name;
    // Returns false so that each case can report and leave in one statement. The message has the
    // form "--min: expected a whole number 0 or more, got "-5"".
    const auto fail = [&](const char* what) {
        error = name + ": " + what + ", got " + Quoted(value);
        return false;
    };
    // Scratch space for the parsers. Values go from here into `o` only after they have passed
    // their checks, so a refused value does not leave half a colour or point behind.
    int v[3] = {0, 0, 0};
    // Giving an option twice is not an error: the later value replaces the earlier one, except for
    // --click, which appends.
    switch (def.id) {
    case kTarget:
    case kFill:
        if (!ParseInts(value, v, 3) || !InRange(v, 3, 0, 255))
            return fail("expected R,G,B with each value 0 to 255");
        if (def.id == kTarget) {
            // A target given on the command line is no longer the file's. Clearing the flag lets
            // CheckComplete see a real conflict when --target-at is given too, whichever of the
            // two comes first.
            o.target = Rgb{v[0], v[1], v[2]};
            o.targetFromSettings = false;
        }
        else
            o.fill = Rgb{v[0], v[1], v[2]};
        return true;
    case kTargetAt:
        if (!ParseInts(value, v, 2) || !InRange(v, 2, 1, INT_MAX))
            return fail("expected X,Y with 0 < X < width and 0 < Y < height");
        o.targetAt = Point{v[0], v[1]};
        // A target from the settings file is only a default and gives way to the pixel. One typed
        // as --target stays, so that both are set and CheckComplete refuses the pair.
        if (o.targetFromSettings)
            o.target.reset();
        o.targetFromSettings = false;
        return true;
    case kLow:
        // The check uses the constants of res::defaults while the message names the limits as
        // text; the two have to be changed together, here and for --high.
        if (!ParseInts(value, v, 3) || !InRange(v, 3, res::defaults::kLowOffsetMin, res::defaults::kLowOffsetMax))
            return fail("expected R,G,B with each offset -200 to 0");
        o.low = Rgb{v[0], v[1], v[2]};
        return true;
    case kHigh:
        if (!ParseInts(value, v, 3) || !InRange(v, 3, res::defaults::kHighOffsetMin, res::defaults::kHighOffsetMax))
            return fail("expected R,G,B with each offset 0 to 200");
        o.high = Rgb{v[0], v[1], v[2]};
        return true;
    // Each limit is checked on its own. A minimum above the maximum passes, since a later option
    // may still change either one; LimitsWarning compares the final pair.
    case kMin:
    case kMax:
        if (!ParseInt(value, v[0]) || v[0] < 0)
            return fail("expected a whole number 0 or more");
        (def.id == kMin ? o.minCount : o.maxCount) = v[0];
        return true;
    case kArea:
        if (!ParseAreaPoints(value, o.area, fail))
            return false;
        return true;
    case kClick:
        // Any whole numbers, negative ones included: whether the click lies on the image is
        // checked against each image.
        if (!ParseInts(value, v, 2))
            return fail("expected X,Y");
        // Clicks are kept in the order given and duplicates are kept too.
        o.clicks.push_back(Point{v[0], v[1]});
        return true;
    case kTable:
        if (value == "regions")
            o.table = Table::Regions;
        else if (value == "summary")
            o.table = Table::Summary;
        else if (value == "measures")
            o.table = Table::Measures;
        else
            return fail("expected regions, summary or measures");
        return true;
    case kFormat:
        if (value == "tsv")
            o.format = Format::Tsv;
        else if (value == "json")
            o.format = Format::Json;
        else if (value == "csv")
            o.format = Format::Csv;
        else
            return fail("expected tsv, csv or json");
        return true;
    case kJobs:
        // 0 is refused because Options uses it to mean that --jobs was not given and one job per
        // core is wanted.
        if (!ParseInt(value, v[0]) || v[0] < 1)
            return fail("expected a whole number 1 or more");
        o.jobs = v[0];
        return true;
    case kPage:
        if (!ParseInt(value, v[0]) || v[0] < 1)
            return fail("expected a page number 1 or more");
        o.decode.page = v[0];
        return true;
    // The two words are tried before the numbers. LOW must be strictly below HIGH, so "100,100" is
    // refused: it would leave no width to stretch.
    case kRange16:
        if (value == "auto")
            o.decode.range16 = {image::Range16Kind::Auto};
        else if (value == "full")
            o.decode.range16 = {image::Range16Kind::Full};
        else if (ParseInts(value, v, 2) && v[0] >= 0 && v[0] < v[1] && v[1] <= 65535)
            o.decode.range16 = {image::Range16Kind::Fixed, v[0], v[1]};
        else
            return fail("expected auto, full or LOW,HIGH with 0 <= LOW < HIGH <= 65535");
        return true;
    case kOverlay:
        // An empty folder name is how Options says that no such file is wanted, so "--overlay="
        // must be an error here or it would silently do nothing.
        if (value.empty())
            return fail("expected a folder");
        o.overlayDir = value;
        return true;
    case kFrom:
        // CheckComplete takes an empty name to mean that --from is missing, so an empty value is
        // refused here with its own message.
        if (value.empty())
            return fail("expected the name of a label image, an ImageJ ROI set or a GeoJSON file");
        o.regionsFrom = std::string(value);
        return true;
    case kSettings:
        // ParseCommandLine reads the file only when this name is not empty; accepting "" would
        // ignore the option without a word.
        if (value.empty())
            return fail("expected the name of a settings file");
        // Only the name is stored. The file is read by ParseCommandLine after all the arguments
        // have been seen.
        o.settingsFile = std::string(value);
        return true;
    case kLabels:
    case kRois:
    case kGeoJson:
        if (value.empty())
            return fail("expected a folder");
        (def.id == kLabels ? o.labelsDir : def.id == kRois ? o.roisDir : o.geojsonDir) = value;
        return true;
    case kPixelSize:
        if (!settings::ParsePixelSize(value, o.pixelSize))
            return fail("expected micrometres a pixel, a number from 0.000001 to 1000000");
        return true;
    // Choosing a channel does not by itself switch the mask from the colour window to a threshold.
    // "auto --channel red a.png" with no settings file still ends in the missing --target error.
    case kChannel:
        if (const auto c = mode2::ChannelFromName(value)) {
            o.mode2.channel = *c;
            return true;
        }
        return fail("expected grey, red, green, blue, hematoxylin, dab or eosin");
    case kThreshold:
        if (!mode2::ParseThreshold(value, o.mode2.method, o.mode2.value))
            return fail("expected otsu, triangle, li, isodata, yen, mean, minimum or a whole number 0 to 255");
        // This switch of the source is what lets CheckComplete accept auto without a target
        // colour. It comes after the parse so that a refused value leaves the colour window in
        // force.
        o.mode2.source = mode2::MaskSource::Threshold;
        return true;
    case kCircularity:
        if (!mode2::ParseCircularity(value, o.mode2.circularityMin, o.mode2.circularityMax))
            return fail("expected MIN,MAX with 0 <= MIN <= MAX <= 1");
        // The range applies only with this flag on, so giving the option turns the filter on as
        // well as setting its limits.
        o.mode2.circularity = true;
        return true;
    case kObjects:
        if (const auto side = mode2::ObjectsFromName(value)) {
            o.mode2.objects = *side;
            return true;
        }
        return fail("expected dark or bright");
    case kSplit:
        if (const auto split = mode2::SplitFromName(value)) {
            o.mode2.split = *split;
            return true;
        }
        return fail("expected none, shape or intensity");
    case kSplitDistance:
        // A count of 1 makes ParseInts refuse any comma, so "5,6" is an error.
        if (!ParseInts(value, v, 1) || v[0] < 1 || v[0] > mode2::kMaxSplitDistance)
            return fail("expected a whole number of pixels 1 to 10000");
        o.mode2.splitDistance = v[0];
        return true;
    // The two flags can only be turned on from the command line. If the settings file has already
    // set one, leaving the option out keeps it set.
    case kFillHoles:
        o.mode2.fillHoles = true;
        return true;
    case kExcludeEdges:
        o.mode2.excludeEdges = true;
        return true;
    }
    // Reached only by an id that has no case above, and `error` is not set then. The switch has no
    // default, so compilers can warn about a new id that was forgotten.
    return false;
}

} // namespace

namespace {

// What a parsing step tells ParseCommandLine: go on, stop with success because the line asks for
// help or the version, or stop with `error` set.
enum class Parsed { Options, Help, Failed };

// The command word; Help and Version are whole command lines of their own.
Parsed ParseCommandWord(const std::vector<std::string>& args, Options& o, std::string& error)
{
    if (args.empty()) {
        error = "missing command: auto, manual, info, --help or --version";
        return Parsed::Failed;
    }
    const std::string& first = args[0];
    // Anything after a leading --help is ignored, so "--help auto" still prints the help, whereas
    // --version refuses further arguments.
    if (first == "--help" || first == "-h") {
        o.command = Command::Help;
        return Parsed::Help;
    }
    if (first == "--version") {
        if (args.size() > 1) {
            error = "--version: expected nothing after it (usage: ostrana-cli --version), got " +
                    Quoted(args[1]);
            return Parsed::Failed;
        }
        o.command = Command::Version;
        // Help here means that the line is finished, not that help was asked for; o.command tells
        // the two apart.
        return Parsed::Help;
    }
    if (first == "auto")
        o.command = Command::Auto;
    else if (first == "manual")
        o.command = Command::Manual;
    else if (first == "info")
        o.command = Command::Info;
    else if (first == "regions")
        o.command = Command::Regions;
    else {
        error = "unknown command " + Quoted(first) + ": expected auto, manual, info, regions, --help or --version";
        return Parsed::Failed;
    }
    return Parsed::Options;
}

// The options and image names after the command word, in any order; "--" ends the options.
Parsed ParseArguments(const std::vector<std::string>& args, Options& o, std::string& error)
{
    // Called a second time on the same arguments when there is a settings file, so it must take
    // all its results from `args` and put them into the `o` it is given.
    const std::string command = CommandName(o.command);
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "-", an empty argument and anything without a leading dash count as image names. After
        // "--" so does everything else, which allows a file called "-a.png". The size is tested
        // before arg[0] is read.
        if (optionsEnded || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            o.images.push_back(arg);
            continue;
        }
        // Reached only where an option could stand. Directly after an option that needs a value,
        // "--" has already been taken as that value.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Arguments are read from left to right, so a wrong option before --help is reported as an
        // error, while one after it is not looked at.
        if (arg == "--help" || arg == "-h")
            return Parsed::Help;
        std::string_view name = arg;
        std::optional<std::string_view> inlineValue;
        // Only the first '=' splits, so "--overlay=a=b" has the value "a=b". With "--area=" the
        // optional holds an empty text, which differs from no value: the next argument is not
        // taken, and the empty text is checked like any other.
        if (const std::size_t eq = name.find('='); eq != std::string_view::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const OptionDef* def = nullptr;
        for (const OptionDef& s : kOptions)
            if (name == s.name)
                def = &s;
        // The name is still raw user text here and goes through Printable. Further down it equals
        // a table entry and can be printed as it is.
        if (!def) {
            error = Printable(name) + ": unknown option";
            return Parsed::Failed;
        }
        // For example, --click has kForManual (2) and auto has bit 1; 2 & 1 is 0, so the option is
        // known but refused for auto.
        if (!(def->commands & CommandBit(o.command))) {
            error = std::string(name) + ": not an option of " + command;
            return Parsed::Failed;
        }
        std::string_view value;
        if (def->flag) {
            if (inlineValue) {
                error = std::string(name) + ": takes no value";
                return Parsed::Failed;
            }
        } else if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // Moving `i` on keeps the value from being read again as an option or an image. It
            // also means that "--low --high" takes "--high" as the offsets and fails with a
            // message about --low.
            value = args[++i]; // taken as is, so that "--low -100,-100,-100" works
        } else {
            error = std::string(name) + ": missing value";
            return Parsed::Failed;
        }
        if (!ApplyOption(*def, value, o, error))
            return Parsed::Failed;
    }
    return Parsed::Options;
}

// What each command needs besides its options.
bool CheckComplete(const Options& o, std::string& error)
{
    // Runs once, on the final values, because these rules span several options and a settings file
    // can satisfy some of them.
    switch (o.command) {
    case Command::Auto:
        if (o.target && o.targetAt) {
            error = "--target-at: give either --target or --target-at, not both";
            return false;
        }
        // A target is needed only while the mask comes from the colour window. The source may have
        // been changed by --threshold or by the settings file.
        if (!o.target && !o.targetAt && o.mode2.source == mode2::MaskSource::Window) {
            error = "--target: auto needs --target R,G,B or --target-at X,Y (or --threshold)";
            return false;
        }
        if (o.images.empty()) {
            error = "auto: missing IMAGE";
            return false;
        }
        return true;
    case Command::Manual:
        if (o.clicks.empty()) {
            error = "--click: manual needs at least one --click X,Y";
            return false;
        }
        // Clicks belong to one picture, so manual takes a single image, unlike auto and info,
        // which take one or more.
        if (o.images.size() != 1) {
            error = "manual: expected exactly one IMAGE, got " + std::to_string(o.images.size());
            return false;
        }
        return true;
    case Command::Info:
        if (o.images.empty()) {
            error = "info: missing IMAGE";
            return false;
        }
        return true;
    case Command::Regions:
        if (o.regionsFrom.empty()) {
            error = "--from: regions needs --from FILE";
            return false;
        }
        if (o.images.size() != 1) {
            error = "regions: expected exactly one IMAGE, got " + std::to_string(o.images.size());
            return false;
        }
        return true;
    default:
        return true;
    }
}

// The values of a settings file as the start values of a run: the fill colour of the command's
// mode, the target colour for auto.
bool ApplySettingsFile(const std::string& path, Options& o, std::string& error)
{
    // Everything is read into a local first, so a file that cannot be read leaves `o` as it was.
    settings::PanelSettings s = settings::StartValues();
    settings::Error e;
    if (!settings::ReadFile(path, s, e)) {
        error = "--settings: " + Printable(path) + ": " + Printable(settings::EnglishMessage(e));
        return false;
    }
    o.low = s.low;
    o.high = s.high;
    o.maxCount = s.maxCount;
    o.minCount = s.minCount;
    o.area = s.area;
    // The file has a fill colour for each of the two modes. This choice depends on o.command, so
    // the caller must set the command before the call.
    o.fill = o.command == Command::Auto ? s.fillAuto : s.fillManual;
    if (o.command == Command::Auto) {
        o.target = s.target;
        // Marks the colour as a default, so that --target-at can replace it without being taken
        // for a conflict.
        o.targetFromSettings = true;
    }
    o.decode.range16 = s.range16;
    o.pixelSize = s.pixelSize;
    o.mode2 = s.mode2;
    o.classes = s.classes;
    o.currentClass = s.currentClass;
    return true;
}

} // namespace

bool ParseCommandLine(const std::vector<std::string>& args, Options& out, std::string& error)
{
    // All the work is done on local values and moved to `out` at the very end, so after a failure
    // the caller's Options is unchanged.
    Options o;
    switch (ParseCommandWord(args, o, error)) {
    case Parsed::Failed:
        return false;
    case Parsed::Help:
        // Options read before --help are dropped; the caller gets default values and the command
        // alone.
        out = Options{};
        out.command = o.command;
        return true;
    case Parsed::Options:
        break;
    }
    switch (ParseArguments(args, o, error)) {
    case Parsed::Failed:
        return false;
    case Parsed::Help:
        out = Options{};
        out.command = Command::Help;
        return true;
    case Parsed::Options:
        break;
    }
    // The first pass has found the file's name and has already reported bad arguments or a request
    // for help, so the file is opened only for a line that parses.
    if (!o.settingsFile.empty()) {
        // The file's values first, then every option given over them, wherever --settings
        // stands on the line.
        Options base;
        // Starting from a fresh Options keeps the clicks and images of the first pass from being
        // stored twice. In "auto --min 5 --settings s a.png" the file sets its own minimum in
        // `base`, and the second pass puts 5 back over it.
        base.command = o.command;
        if (!ApplySettingsFile(o.settingsFile, base, error))
            return false;
        if (ParseArguments(args, base, error) != Parsed::Options)
            return false;
        o = std::move(base);
    }
    // Must follow the merge: a target colour that only the settings file provides would otherwise
    // be reported as missing.
    if (!CheckComplete(o, error))
        return false;
    out = std::move(o);
    return true;
}

namespace {
// Keeps only the last part of the image's path and swaps its extension: "in/a.b.tif" with folder
// "out" and ".png" gives "out/a.b.png". `dir` must not be empty, since its last character is read.
// Images that differ only in folder or extension get the same path, so callers have to watch for
// that.
std::string BesideName(const std::string& dir, const std::string& image, const char* extension)
{
    const std::size_t slash = image.find_last_of('/');
    std::string name = slash == std::string::npos ? image : image.substr(slash + 1);
    // A leading dot starts a hidden file's name, not an extension.
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    // A path that ends in '/' has no last part; the fixed name avoids a file that consists of an
    // extension alone.
    if (name.empty())
        name = "image";
    return dir + (dir.back() == '/' ? "" : "/") + name + extension;
}
} // namespace

std::string OverlayPath(const std::string& dir, const std::string& image)
{
    return BesideName(dir, image, ".png");
}

std::string LabelsPath(const std::string& dir, const std::string& image)
{
    return BesideName(dir, image, ".tif");
}

// The rows are picked by the enum's numeric value, so they must stand in the order of FileKind,
// and kFileKinds must equal their number. The table is static, so the returned reference stays
// valid.
const FileKindInfo& InfoOf(FileKind kind)
{
    static const FileKindInfo kInfo[kFileKinds] = {
        {"--overlay", ".png", "the overlay"},
        {"--labels", ".tif", "the label image"},
        {"--rois", ".zip", "the ROI set"},
        {"--geojson", ".geojson", "the GeoJSON"},
    };
    return kInfo[static_cast<int>(kind)];
}

// Returns a reference into `o`, valid only as long as `o` lives. GeoJson leaves the switch and
// uses the last return, which gives every path a result without a default case.
const std::string& FolderOf(const Options& o, FileKind kind)
{
    switch (kind) {
    case FileKind::Overlay:
        return o.overlayDir;
    case FileKind::Labels:
        return o.labelsDir;
    case FileKind::Rois:
        return o.roisDir;
    case FileKind::GeoJson:
        break;
    }
    return o.geojsonDir;
}

// Call it only when FolderOf gives a folder for this kind, because BesideName needs one that is
// not empty.
std::string FilePathOf(const Options& o, FileKind kind, const std::string& image)
{
    return BesideName(FolderOf(o, kind), image, InfoOf(kind).extension);
}

// Only auto and manual accept the two limits, so other commands get no warning. Equal limits are
// fine. The values compared are the final ones, so "--min 20000" alone also warns when the maximum
// is still 10000.
std::string LimitsWarning(const Options& o)
{
    if ((o.command != Command::Auto && o.command != Command::Manual) || o.minCount <= o.maxCount)
        return {};
    return "--min " + std::to_string(o.minCount) + " is greater than --max " +
           std::to_string(o.maxCount) + ": no region can be kept";
}

// One raw string literal, printed exactly as it stands, line ends and the non-ASCII menu names
// included. The defaults and ranges in it are plain text, so a change to a constant, the option
// table or a check must be repeated here. A closing parenthesis directly followed by a double
// quote would end the literal early.
const char* HelpText()
{
    return R"(Usage:
  ostrana-cli auto   [options] IMAGE...
  ostrana-cli manual [options] --click X,Y [--click X,Y]... IMAGE
  ostrana-cli info   [--page N] [--range16 RULE] [--format tsv|csv|json] [--jobs N] IMAGE...
  ostrana-cli regions --from FILE [options] IMAGE
  ostrana-cli --help | --version

Counts cells in images (BMP, TIFF, PNG, JPEG) with the recognition of Ostrana: "auto" finds
every region of the target colour (Mode 2), "manual" makes one region per click (Mode 1),
"info" prints the size, a hash of the pixels and the pages of each image, "regions" takes
the regions of another tool's file as the image's Mode 2 results. Results go to
standard output, messages to standard error.

Options (the defaults are the program's start values):
  --target R,G,B        auto: the target colour, each 0 to 255
  --target-at X,Y       auto: the target colour is the image's colour at that pixel
                        (0 < X < width, 0 < Y < height)
  --low R,G,B           lower offsets of the colour window, each -200 to 0 (-100,-100,-100)
  --high R,G,B          upper offsets of the colour window, each 0 to 200 (100,100,100)
  --min N               smallest region kept, in pixels (10)
  --max N               largest region kept, in pixels (10000); a --min above it is
                        accepted with a warning, and then no region is kept
  --area "X,Y X,Y ..."  control points of a search area, closed as the program closes it
                        (0 < X < width, 0 < Y < height, at most 499 points)
  --fill R,G,B          the fill colour of the regions (255,0,0); in manual later clicks
                        see it
  --click X,Y           manual: one click, in the order given (0 <= X < width,
                        0 <= Y < height; on column 0 or row 0 the click is refused)
  --table regions|summary|measures
                        one line per region (default), one line per image, or one line
                        per region with its measures (area, centroid, box, perimeter,
                        circularity, axes, Feret diameters, solidity, colour; see README)
  --format tsv|csv|json tab-separated lines with a header (default), comma-separated
                        (RFC 4180) with the same header and fields, or one JSON object
                        per image per line
  --page N              the page of each file to read, from 1 (1); a file without that page
                        is an error for that image
  --range16 auto|full|LOW,HIGH
                        how samples of 16 bits become 0 to 255: "auto" stretches the page's
                        smallest to largest sample (default), "full" maps 0 to 65535, LOW,HIGH
                        clamps to that range and stretches it (0 <= LOW < HIGH <= 65535)
  --overlay DIR         also write DIR/NAME.png for each image (NAME: its file name without
                        the extension): the regions in the fill colour, their numbers and
                        the search area, as the window shows them; DIR is made if missing;
                        an image whose NAME.png an earlier image of the run already wrote
                        gets no overlay and an error
  --labels DIR          also write DIR/NAME.tif for each image: the label image, 0 for the
                        background and n for the pixels of region n, 16-bit unsigned (32-bit
                        beyond 65535 regions); DIR is made if missing
  --rois DIR            also write DIR/NAME.zip for each image: the regions' outlines as an
                        ImageJ RoiSet (ROI Manager: Open), one polygon a region named by its
                        number, along the pixels' edges so that its area is the pixel count
  --geojson DIR         also write DIR/NAME.geojson: the same outlines as GeoJSON features
                        (QuPath: File > Import objects), with the number and the measures
  --from FILE           regions: a label image (8-, 16- or 32-bit TIFF or PNG of the image's
                        size, 0 the background), an ImageJ RoiSet.zip or .roi, or a GeoJSON
                        file (Polygon, MultiPolygon); its regions are numbered by their first
                        pixel and measured as a run's
  --pixel-size UM       micrometres a pixel (0.000001 to 1000000), over the size the image
                        file states: gives area_um2 in the measures and the summary's mean
                        area and cells per mm2
  --settings FILE       the values of a settings file written by the program's
                        ファイル → 設定を書き出す... (offsets, limits, search area, the fill
                        colour of the command's mode, auto's target, the 16-bit rule, the
                        pixel size) as the defaults; the other options given override them,
                        in any order
  --threshold otsu|triangle|li|isodata|yen|mean|minimum|N
                        auto: the mask is the pixels of the channel on the objects' side of
                        a threshold instead of the colour window: N (0 to 255) or a method
                        computed on the channel's histogram (inside the search area when
                        there is one); the target colour is then not needed
  --channel grey|red|green|blue|hematoxylin|dab|eosin
                        auto: the channel the threshold is taken on (grey); the stains by
                        colour deconvolution (hematoxylin and DAB: H-DAB, eosin: H-E)
  --objects dark|bright auto: the objects are the pixels at or below the threshold (dark,
                        the default) or above it (bright)
  --split none|shape|intensity
                        auto: cut touching cells apart (none, the default): by their shape
                        (the maxima of the distance to the region's edge) or by the channel's
                        intensity (its lightly smoothed minima for dark objects, maxima for
                        bright; the grey for the colour window), before the size limits
  --split-distance PX   auto: the least distance of two cells' centres when cutting, in
                        pixels (1 to 10000); by default the median of the regions' largest
                        inscribed radii
  --fill-holes          auto: pixels a region encloses become its own before it is cut and
                        measured
  --exclude-edges       auto: leave out the regions with a pixel on the image's edge or on the
                        search area's boundary
  --circularity MIN,MAX auto: keep only regions whose circularity (4 pi area / perimeter^2,
                        at most 1) lies in MIN..MAX, 0 <= MIN <= MAX <= 1 (no filter)
  --jobs N              images processed at once (default: one per core); the output keeps
                        the order of the arguments

Exit status: 0 when every image was processed, 1 when an image could not be loaded or
processed, 2 when an option is malformed or out of range.
)";
}

} // namespace cli
