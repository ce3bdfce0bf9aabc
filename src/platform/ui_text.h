#pragma once
#include <QString>

namespace platform {

// Templates, menus and tool bar prompts carry their texts as UTF-8 in the program's source
// language; the framework shows each through UiText, so an installed translation speaks for it.
// The program names the translation context its texts are filed under once, at start; without
// one (or while no translation holds a text) the text is shown as it is.
void SetUiTextContext(const char* context);
QString UiText(const char* text);

} // namespace platform
