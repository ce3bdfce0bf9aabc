#pragma once
#include <optional>
#include <string>
#include <string_view>

// What Mode 2 makes its regions from, filled alike by the window program (the Mode 2 options
// dialog) and by ostrana-cli (its options and the settings file). The colour window around the
// target colour is the default; a threshold on one channel is the other mask source. Later
// stages of the pipeline (mode2_pipeline.h) add their own fields at the end of this struct.
namespace mode2 {

enum class MaskSource { Window, Threshold };

// The byte per pixel a threshold is taken on (channel.h computes them).
enum class Channel { Grey, Red, Green, Blue, Hematoxylin, Dab, Eosin };
inline constexpr int kChannelCount = 7;

// A fixed value 0 .. 255 or one of the automatic methods on the channel's histogram.
enum class Method { Value, Otsu, Triangle, Li, IsoData, Yen, Mean, Minimum };
inline constexpr int kMethodCount = 8;

// The side of the threshold T the objects lie on: dark v <= T, bright v > T.
enum class Objects { Dark, Bright };

// How touching cells are cut apart (declump_stage.h): not at all, by their shape, by the
// channel's intensity.
enum class Split { None, Shape, Intensity };

struct Options {
    MaskSource source = MaskSource::Window;
    Channel channel = Channel::Grey;
    Method method = Method::Otsu;
    int value = 128; // the threshold of Method::Value, 0 .. 255
    Objects objects = Objects::Dark;
    // The stages after the regions (declump_stage.h), all off by default.
    Split split = Split::None;
    int splitDistance = 0; // the least distance of two cells' centres in pixels; 0: estimated
    bool fillHoles = false;
    bool excludeEdges = false;
    // The circularity filter, off unless asked for: a region whose circularity (4 pi area /
    // perimeter^2, circularity_filter.h) lies outside [circularityMin, circularityMax] is left
    // out before the size limits, as ImageJ's Analyze Particles leaves it out.
    bool circularity = false;
    double circularityMin = 0;
    double circularityMax = 1;
    friend bool operator==(const Options&, const Options&) = default;
};

// The names used on the command line, in the settings file and in the result tables
// ("grey", "otsu", "dark" ...), and back; nullopt for a name that is none of them.
const char* ChannelName(Channel c);
const char* MethodName(Method m); // "value" for Method::Value
const char* ObjectsName(Objects o);
const char* SourceName(MaskSource s);
std::optional<Channel> ChannelFromName(std::string_view name);
// One of the method names (not "value").
std::optional<Method> MethodFromName(std::string_view name);
std::optional<Objects> ObjectsFromName(std::string_view name);
std::optional<MaskSource> SourceFromName(std::string_view name);

// A threshold as written: a method name, or the number 0 .. 255 (Method::Value with `value`).
bool ParseThreshold(std::string_view text, Method& method, int& value);
std::string ThresholdText(Method method, int value);

// What the mask of a run was made from, kept with the results: the channel and the threshold T
// used (valid only for a threshold run).
struct MaskReport {
    bool threshold = false;
    Channel channel = Channel::Grey;
    Method method = Method::Value;
    int value = 0; // T
};

} // namespace mode2
