/*
 * Looks up a UTF-8 source text in Qt's installed translations under one program-wide context.
 */
#include "platform/ui_text.h"

#include <QCoreApplication>

namespace platform {

namespace {
const char* g_context = nullptr;
} // namespace

// Keeps the pointer, not a copy: the string must stay alive.
void SetUiTextContext(const char* context) { g_context = context; }

QString UiText(const char* text)
{
    if (!text || !*text)
        return QString();
    if (!g_context)
        return QString::fromUtf8(text);
    return QCoreApplication::translate(g_context, text);
}

} // namespace platform
