#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/image_file.h"
#include "core/results/record_lines.h"
#include "core/state/analysis_state.h"
#include "res/defaults.h"

// The command line of ostrana-cli, checked as far as it can be without an image. The image
// dependent ranges (0 < x < width, 0 < y < height) are checked per image.
namespace cli {

enum class Command { Help, Version, Auto, Manual, Info, Regions };
enum class Table { Regions, Summary, Measures };
// TSV, CSV or JSON: the records' own formats, shared with the window program's saved files.
using Format = records::TableFormat;

using Rgb = std::array<int, 3>;

struct Options {
    Command command = Command::Help;
    // Start values of the operation panel and the mode pages.
    std::optional<Rgb> target;
    std::optional<Point> targetAt;
    Rgb low{res::defaults::kLowOffset, res::defaults::kLowOffset, res::defaults::kLowOffset};
    Rgb high{res::defaults::kHighOffset, res::defaults::kHighOffset, res::defaults::kHighOffset};
    int minCount = res::defaults::kMinPixelCount;
    int maxCount = res::defaults::kMaxPixelCount;
    std::vector<Point> area; // empty: no search area
    Rgb fill{RedOf(res::defaults::kFillColor), GreenOf(res::defaults::kFillColor), BlueOf(res::defaults::kFillColor)};
    std::vector<Point> clicks;
    Table table = Table::Regions;
    Format format = Format::Tsv;
    int jobs = 0; // 0: one per core
    image::DecodeOptions decode; // --page and --range16
    std::vector<std::string> images;
    // --overlay: the folder that receives NAME.png of each image; empty for none.
    std::string overlayDir;
    // --settings FILE: the file's values are the defaults the other options override.
    std::string settingsFile;
    bool targetFromSettings = false; // the target came from the file: --target-at replaces it
    // regions --from FILE: another tool's regions (label image, ImageJ ROIs, GeoJSON).
    std::string regionsFrom;
    // --labels: the folder that receives NAME.tif, the label image of each image; empty for none.
    std::string labelsDir;
    // --rois, --geojson: the folders that receive NAME.zip (ImageJ's RoiSet) and NAME.geojson.
    std::string roisDir;
    std::string geojsonDir;
    // --pixel-size: micrometres a pixel, over what the file states; 0 for none.
    double pixelSize = 0;
    // --threshold, --channel, --objects (and [mode2] of a settings file): Mode 2's mask source.
    mode2::Options mode2;
    // [classes] of a settings file: the classes of cells and the one the regions take.
    std::vector<CellClass> classes = DefaultCellClasses();
    int currentClass = 0;
};

// The overlay file of an image: DIR/NAME.png, NAME the file name without its extension.
std::string OverlayPath(const std::string& dir, const std::string& image);
// The label image of an image: DIR/NAME.tif.
std::string LabelsPath(const std::string& dir, const std::string& image);

// The files written for each image besides its records, each into the folder of its option.
enum class FileKind { Overlay, Labels, Rois, GeoJson };
inline constexpr int kFileKinds = 4;
struct FileKindInfo {
    const char* option;    // "--overlay"
    const char* extension; // ".png"
    const char* what;      // "the overlay", as in "is already the overlay of IMAGE"
};
const FileKindInfo& InfoOf(FileKind kind);
// The option's folder; empty when the file is not asked for.
const std::string& FolderOf(const Options& o, FileKind kind);
// DIR/NAME.EXT of an image for that kind.
std::string FilePathOf(const Options& o, FileKind kind, const std::string& image);
// One image's files, by kind; an empty name for a file not written.
using ImageFiles = std::array<std::string, kFileKinds>;

// At most this many control points: the program's store wraps after 499 and then forgets the
// points entered before.
inline constexpr int kMaxAreaPoints = kAreaPointCapacity - 1;

// Parses argv[1..]. On a malformed or out-of-range argument returns false with one line (no
// line end) that names the option.
bool ParseCommandLine(const std::vector<std::string>& args, Options& out, std::string& error);

// The line to warn with about options that are valid but cannot give a result (a --min above
// --max), without the program's prefix; empty when there is nothing to say.
std::string LimitsWarning(const Options& o);

// The text of --help.
const char* HelpText();

// A file name or an argument as it may appear inside the one line of a message: control
// characters written as escapes (\n, \r, \t, \xHH), so that a line end cannot break the line
// and an escape sequence cannot reach the terminal.
std::string Printable(std::string_view value);

} // namespace cli
