#pragma once
#include <QString>

#include "core/state/settings_file.h"

class COstranaApp;

// The panels' settings as a settings file holds them (core/state/settings_file.h), read from
// the panels and set into them as the user sets them.
namespace panelsettings {

settings::PanelSettings Collect(COstranaApp& app);
// Sets sliders, boxes, swatches and texts, the 16-bit rule and, with an image, enters and
// closes the file's search area as the user would (which drops results as that does). The
// status bar says why an area was not entered.
void Apply(COstranaApp& app, const settings::PanelSettings& s);

// What is wrong with the file, in Japanese, naming the line.
QString ErrorText(const settings::Error& error);

} // namespace panelsettings
