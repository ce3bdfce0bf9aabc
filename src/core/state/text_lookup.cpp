#include "core/state/text_lookup.h"

namespace {
TextLookup g_lookup = nullptr;
} // namespace

void SetTextLookup(TextLookup lookup) { g_lookup = lookup; }

std::string LookupText(const char* text)
{
    if (!text)
        return std::string();
    // Without memory for the string the line stays empty rather than an exception leaving.
    try {
        return g_lookup ? g_lookup(text) : std::string(text);
    } catch (...) {
        return std::string();
    }
}
