#pragma once
#include <QMargins>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

// Where the main window and the two panels go: their places at a first start, and a kept place
// brought back onto the screens there are now. Rectangles are frames (title bar and border
// included) in the desktop's coordinates.
namespace windowplaces {

struct Layout {
    QRect main;
    QRect operation;
    QRect result;
};

// The narrowest main window the panels may leave beside them: below it they go where they
// always went, over the main window.
inline constexpr int kMinimumMainWidth = 560;

// The first start's places on a screen's available area: the main window at its top-left corner,
// no taller than the screen, and the panels beside it on its right (one above the other where the
// screen is tall enough, else side by side), the main window narrowed for them where the screen is
// not wide enough, so that they cover neither its status bar nor its workspace. `mainFrame` is the
// main window's own size, the panels' their fixed sizes. On a screen too small for that the panels
// take their former places (`fallbackOperation`, `fallbackResult`, from the screen's corner) and
// the main window keeps its size.
Layout DefaultLayout(const QRect& screen, QSize mainFrame, QSize operationFrame, QSize resultFrame,
                     QPoint fallbackOperation, QPoint fallbackResult);

// `frame` moved onto the screen (of `screens`, their available areas) that holds most of it, or
// onto the nearest one when it lies on none: whole, its title bar in view. A frame larger than
// that screen keeps its top-left corner on it; `shrink` makes it the screen's size instead.
QRect OntoScreens(const QRect& frame, const std::vector<QRect>& screens, bool shrink);

// The available areas of the screens there are now.
std::vector<QRect> AvailableScreens();

// What a top-level window's frame adds around its client area: what the window system says,
// else `kept` (measured when the place was saved) when valid, else an estimate.
QMargins FrameMargins(const QWidget* window, const QMargins& kept = QMargins(-1, -1, -1, -1));

} // namespace windowplaces
