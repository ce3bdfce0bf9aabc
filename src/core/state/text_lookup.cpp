#include "core/state/text_lookup.h"

namespace {
TextLookup g_lookup = nullptr;
} // namespace

void SetTextLookup(TextLookup lookup) { g_lookup = lookup; }

std::string LookupText(const char* text)
{
    if (!text)
        return std::string();
    // A lookup that cannot answer (no memory for the string) leaves the text as it is.
    try {
        return g_lookup ? g_lookup(text) : std::string(text);
    } catch (...) {
        return std::string();
    }
}
