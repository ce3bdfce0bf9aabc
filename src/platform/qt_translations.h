#pragma once
#include <QString>

namespace platform {

// Makes Qt's own texts (standard dialogs, standard buttons, context menus of edit boxes) speak
// `language` ("ja"), from Qt's installed translations; an empty language or "en" gives Qt's
// built-in English. Replaces what an earlier call installed. False when the translation is not
// installed, in which case Qt speaks English.
bool InstallQtTranslations(const QString& language);

} // namespace platform
