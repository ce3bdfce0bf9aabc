#pragma once
// Marks a table text for translation. It expands to the text itself, so the tables stay plain
// constants (the core and ostrana-cli read them as they are); lupdate is told to read the marker
// as QT_TR_NOOP, which files the text under the context of its namespace, "res".
#define OSTRANA_TEXT(text) text

namespace res {
// The translation context of every marked text; res::Tr and the framework look texts up there.
inline constexpr const char kTextContext[] = "res";
} // namespace res
