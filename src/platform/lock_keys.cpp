/*
 * Reads Caps, Num and Scroll Lock from the X server by indicator name, if built with X11 and
 * running on xcb; otherwise it reports every lock as off. The indicator names are looked up once
 * per display connection and reused, as the frame polls this often.
 */
#include "platform/lock_keys.h"

#include <QGuiApplication>

#ifdef OSTRANA_HAVE_X11
#include <QtGui/qguiapplication_platform.h>
// After Qt: Xlib defines macros (None, Bool, KeyPress) that clash with Qt's names.
#include <X11/XKBlib.h>
#endif

namespace platform {

#ifdef OSTRANA_HAVE_X11
namespace {

// The indicators by the names XKB keymaps give them; their indices differ between keymaps.
struct NamedIndicators {
    Display* display = nullptr;
    bool usable = false;
    Atom caps = 0;
    Atom num = 0;
    Atom scroll = 0;
};

bool IndicatorOn(Display* display, Atom name)
{
    Bool on = False;
    // The call fails for a name the keymap lacks, which counts as off.
    return XkbGetNamedIndicator(display, name, nullptr, &on, nullptr, nullptr) && on;
}

LockKeys ReadX11LockKeys()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return {};
    static NamedIndicators names;
    // Atoms are valid for one X server, so another display means asking again.
    if (names.display != display) {
        names = NamedIndicators{};
        names.display = display;
        // XkbQueryExtension takes the version wanted in these and writes back the server's.
        int major = XkbMajorVersion;
        int minor = XkbMinorVersion;
        names.usable = XkbQueryExtension(display, nullptr, nullptr, nullptr, &major, &minor);
        if (names.usable) {
            names.caps = XInternAtom(display, "Caps Lock", False);
            names.num = XInternAtom(display, "Num Lock", False);
            names.scroll = XInternAtom(display, "Scroll Lock", False);
        }
    }
    // Without XKB the failed query is remembered too, not repeated at each poll.
    if (!names.usable)
        return {};
    return LockKeys{IndicatorOn(display, names.caps), IndicatorOn(display, names.num),
                    IndicatorOn(display, names.scroll)};
}

} // namespace
#endif

LockKeys ReadWindowSystemLockKeys()
{
#ifdef OSTRANA_HAVE_X11
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return ReadX11LockKeys();
#endif
    return {};
}

} // namespace platform
