/*
 * Shows a wait cursor for an object's lifetime, with a depth count for nesting, and an arrow over
 * it where wanted. Both use Qt's override cursor stack, so objects must end in reverse order.
 */
#include "platform/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform {

namespace {
int g_depth = 0;
}

WaitCursor::WaitCursor()
{
    if (qGuiApp)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++g_depth;
}

WaitCursor::~WaitCursor()
{
    --g_depth;
    if (qGuiApp)
        QGuiApplication::restoreOverrideCursor();
}

bool WaitCursor::Active() { return g_depth > 0; }

ArrowWhileWaiting::ArrowWhileWaiting()
{
    if (g_depth > 0 && qGuiApp) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
        m_pushed = true;
    }
}

ArrowWhileWaiting::~ArrowWhileWaiting()
{
    // Pops just what this object pushed.
    if (m_pushed)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace platform
