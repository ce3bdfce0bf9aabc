/*
 * Translates the Mode 2 options between enum values and the names that are typed and printed.
 * Channels and methods share one table for both directions, indexed by the enum value, and names
 * match exactly, case included. A threshold is a single text, either a method name or a number,
 * which ParseThreshold reads and ThresholdText writes back.
 */
#include "core/pipeline/mode2_options.h"

#include <array>
#include <charconv>

namespace mode2 {
namespace {

// Stands in the order of Channel, as the enum value is the index; a name moved here without its
// enumerator would mislabel settings and results alike.
constexpr std::array<const char*, kChannelCount> kChannelNames{
    "grey", "red", "green", "blue", "hematoxylin", "dab", "eosin"};
constexpr std::array<const char*, kMethodCount> kMethodNames{
    "value", "otsu", "triangle", "li", "isodata", "yen", "mean", "minimum"};

template <class E, std::size_t N>
std::optional<E> FromNames(const std::array<const char*, N>& names, std::string_view name, std::size_t first)
{
    for (std::size_t i = first; i < N; ++i)
        if (name == names[i])
            return static_cast<E>(i);
    return std::nullopt;
}

} // namespace

const char* ChannelName(Channel c) { return kChannelNames[static_cast<std::size_t>(c)]; }
const char* MethodName(Method m) { return kMethodNames[static_cast<std::size_t>(m)]; }
const char* ObjectsName(Objects o) { return o == Objects::Dark ? "dark" : "bright"; }
const char* SourceName(MaskSource s) { return s == MaskSource::Window ? "window" : "threshold"; }

std::optional<Channel> ChannelFromName(std::string_view name)
{
    return FromNames<Channel>(kChannelNames, name, 0);
}

std::optional<Method> MethodFromName(std::string_view name)
{
    // Starting at 1 skips "value": it names the kind of threshold, not a method, so ParseThreshold
    // refuses that word too.
    return FromNames<Method>(kMethodNames, name, 1);
}

std::optional<Objects> ObjectsFromName(std::string_view name)
{
    if (name == "dark")
        return Objects::Dark;
    if (name == "bright")
        return Objects::Bright;
    return std::nullopt;
}

std::optional<MaskSource> SourceFromName(std::string_view name)
{
    if (name == "window")
        return MaskSource::Window;
    if (name == "threshold")
        return MaskSource::Threshold;
    return std::nullopt;
}

bool ParseThreshold(std::string_view text, Method& method, int& value)
{
    if (const std::optional<Method> m = MethodFromName(text)) {
        method = *m;
        return true;
    }
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // The whole text must be the number: "97x" stops short of the end, and "256" and "-1" are out
    // of range. A refusal leaves method and value untouched.
    if (text.empty() || ec != std::errc{} || ptr != end || v < 0 || v > 255)
        return false;
    method = Method::Value;
    value = v;
    return true;
}

std::string ThresholdText(Method method, int value)
{
    return method == Method::Value ? std::to_string(value) : std::string(MethodName(method));
}

} // namespace mode2
