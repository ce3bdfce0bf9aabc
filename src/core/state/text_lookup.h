#pragma once
#include <string>

// The few texts the Qt-free code composes itself for a window (the status line of a refused
// click) are looked up here first, so the window program can give them in the language it shows.
// Without a lookup (ostrana-cli, the unit tests) a table text is used as it is.
using TextLookup = std::string (*)(const char* text);

void SetTextLookup(TextLookup lookup);
// `text` (a table text) in the language shown; the text itself without a lookup.
std::string LookupText(const char* text);
