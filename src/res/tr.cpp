/*
 * Looks up table texts in the "res" context; null or empty input gives an empty QString.
 */
#include "res/tr.h"

#include <QCoreApplication>

#include "res/text_marker.h"

namespace res {

QString Tr(const char* text)
{
    if (!text || !*text)
        return QString();
    return QCoreApplication::translate(kTextContext, text);
}

} // namespace res
