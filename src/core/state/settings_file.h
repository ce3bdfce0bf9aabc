#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/image_file.h"
#include "core/state/analysis_state.h"

// The panel settings as a small INI text (UTF-8, LF), the same for the window program's
// export and import and for ostrana-cli's --settings:
//
//   [operation]  low = R,G,B   high = R,G,B   max = N   min = N   area = X,Y X,Y ...
//   [mode1]      fill = R,G,B
//   [mode2]      fill = R,G,B   target = R,G,B   mask = window|threshold   channel = NAME
//                threshold = METHOD|N   objects = dark|bright
//                split = none|shape|intensity   split_distance = N   fill_holes = 0|1
//                exclude_edges = 0|1
//   [list]       label = 0|1    highlight = R,G,B
//   [image]      range16 = auto|full|LOW,HIGH   pixel_size = UM (empty: the file's)
//   [classes]    list = NAME:fill|NAME:R,G,B; ...   current = N (1 .. the classes listed)
//
// Lines starting with ';' or '#' are comments; blanks around names and values are ignored.
// A key left out keeps its start value, so a file may hold only the keys it changes.
namespace settings {

using Rgb = std::array<int, 3>;

struct PanelSettings {
    Rgb low{};
    Rgb high{};
    int maxCount = 0;
    int minCount = 0;
    std::vector<Point> area; // the control points of a closed search area; empty: none
    Rgb fillManual{};
    Rgb fillAuto{};
    Rgb target{};
    bool label = true;
    Rgb highlight{};
    image::Range16 range16;
    double pixelSize = 0; // micrometres a pixel; 0: the size the image file states, if any
    mode2::Options mode2; // mask, channel, threshold, objects of [mode2]
    std::vector<CellClass> classes; // [classes] list
    int currentClass = 0;           // [classes] current, from 0 here
    friend bool operator==(const PanelSettings&, const PanelSettings&) = default;
};

// The start values of the panels (res/defaults.h) and the 16-bit rule's.
PanelSettings StartValues();

// What the form of a value must be; the texts of both programs describe it.
enum class ValueForm {
    LowOffsets,  // R,G,B each -200 .. 0
    HighOffsets, // R,G,B each 0 .. 200
    Count,       // a whole number 0 or more
    Color,       // R,G,B each 0 .. 255
    Flag,        // 0 or 1
    Points,      // X,Y X,Y ... with X, Y > 0, at most 499 points
    Range16,     // auto, full or LOW,HIGH with 0 <= LOW < HIGH <= 65535
    PixelSize,   // a decimal number of micrometres, 0.000001 to 1000000, or empty
    MaskSource,  // window or threshold
    Channel,     // grey, red, green, blue, hematoxylin, dab or eosin
    Threshold,   // otsu, triangle, li, isodata, yen, mean, minimum or 0 .. 255
    Objects,     // dark or bright
    Split,       // none, shape or intensity
    Distance,    // a whole number 0 .. 10000 (0: estimated from the image)
    Circularity, // MIN,MAX with 0 <= MIN <= MAX <= 1, or empty
    Classes,     // NAME:fill or NAME:R,G,B, 1 .. 9 of them separated by ';', names distinct
    ClassNumber, // a whole number 1 .. the classes listed
};

enum class ErrorKind {
    None,
    CannotOpen,    // the file cannot be opened or read
    CannotWrite,   // the file cannot be written
    NotUtf8,       // the line holds bytes that are not UTF-8
    Malformed,     // neither "[section]" nor "key = value" nor a comment
    UnknownSection,
    KeyOutsideSection,
    UnknownKey,
    DuplicateKey,
    BadValue,
    TooLarge,      // larger than a settings file can be (kMaxFileBytes)
};

struct Error {
    ErrorKind kind = ErrorKind::None;
    int line = 0;         // from 1; 0 for the file as a whole
    std::string section;  // as written, for keys and sections
    std::string key;
    std::string value;    // the value (BadValue) or the line (Malformed), as written
    ValueForm form = ValueForm::Count; // BadValue
};

// The file's text, with a comment line per key naming its form.
std::string WriteText(const PanelSettings& s);
// Parses over `out` (start from StartValues() for a full description): keys read replace
// their values; false with the first problem in `error`, `out` then unchanged.
bool ParseText(std::string_view text, PanelSettings& out, Error& error);
// A list of classes as the key holds it, and back: names trimmed, not empty, distinct, without
// ':', ';' or control characters, at most kMaxClassNameBytes bytes.
bool ParseClassList(std::string_view text, std::vector<CellClass>& out);
std::string ClassListText(const std::vector<CellClass>& classes);
// Whether `name` may name a class (as above, already trimmed).
bool IsClassName(std::string_view name);
inline constexpr std::size_t kMaxClassNameBytes = 64;
// A pixel size in micrometres: a decimal number from measures::kMinPixelSizeUm to
// kMaxPixelSizeUm (blanks around it allowed).
bool ParsePixelSize(std::string_view text, double& out);
// The shortest decimal that reads back as `value`.
std::string DecimalText(double value);

// A settings file is a few hundred bytes; a file larger than this is refused unread.
inline constexpr std::size_t kMaxFileBytes = std::size_t(1) << 20;

bool ReadFile(const std::string& path, PanelSettings& out, Error& error);
bool WriteFile(const std::string& path, const PanelSettings& s, Error& error);

// The message in English (ostrana-cli): "line 3: [operation] low: expected ..., got "x"".
std::string EnglishMessage(const Error& error);
// "R,G,B with each offset -200 to 0" and so on.
const char* EnglishForm(ValueForm form);

} // namespace settings
