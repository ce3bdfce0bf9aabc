/*
 * Works out window places by rectangle arithmetic: DefaultLayout for a first start, OntoScreens
 * for a kept frame. FrameMargins links frame and client area: a caller adds the margins, places
 * the frame, then takes the same margins off. QRect's right() and bottom() are the last pixel
 * inside, hence the + 1 where one frame follows another.
 */
#include "app/window_places.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace windowplaces {
namespace {

// A window manager's usual decoration, for a window it has not yet framed.
constexpr QMargins kEstimatedFrame(4, 30, 4, 4);

// Moves `frame` into `area` along one axis: whole where it fits, else from the area's start.
int Clamped(int start, int length, int areaStart, int areaLength)
{
    // Returning here also keeps std::clamp's upper bound above its lower one. Start 1800, length
    // 400 in an area from 0 of length 1920 gives 1520.
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

// Widened before multiplying, so the product is formed in 64 bits.
std::int64_t Area(const QRect& r) { return r.isEmpty() ? 0 : std::int64_t{r.width()} * r.height(); }

// How far a point lies outside a rectangle (0 inside), squared.
std::int64_t DistanceSquared(const QRect& r, QPoint p)
{
    const std::int64_t dx = p.x() < r.left() ? r.left() - p.x() : p.x() > r.right() ? p.x() - r.right() : 0;
    const std::int64_t dy = p.y() < r.top() ? r.top() - p.y() : p.y() > r.bottom() ? p.y() - r.bottom() : 0;
    return dx * dx + dy * dy;
}

} // namespace

Layout DefaultLayout(const QRect& screen, QSize mainFrame, QSize operationFrame, QSize resultFrame,
                     QPoint fallbackOperation, QPoint fallbackResult)
{
    Layout layout;
    // With a 1920x1040 screen and panels of 300x500 and 320x400, 900 fits into 1040: they stack in
    // a column 320 wide, leaving the main window up to 1600.
    const bool stacked = operationFrame.height() + resultFrame.height() <= screen.height();
    const int column = stacked ? std::max(operationFrame.width(), resultFrame.width())
                               : operationFrame.width() + resultFrame.width();
    const int mainWidth = std::min(mainFrame.width(), screen.width() - column);
    // A main frame that is itself narrower than the minimum ends here too, since mainWidth never
    // exceeds it.
    if (mainWidth < kMinimumMainWidth) {
        layout.main = QRect(screen.topLeft(), mainFrame);
        layout.operation = QRect(screen.topLeft() + fallbackOperation, operationFrame);
        layout.result = QRect(screen.topLeft() + fallbackResult, resultFrame);
        return layout;
    }
    layout.main = QRect(screen.topLeft(), QSize(mainWidth, std::min(mainFrame.height(), screen.height())));
    const QPoint beside(layout.main.right() + 1, screen.top());
    layout.operation = QRect(beside, operationFrame);
    layout.result = stacked ? QRect(QPoint(beside.x(), layout.operation.bottom() + 1), resultFrame)
                            : QRect(QPoint(layout.operation.right() + 1, screen.top()), resultFrame);
    return layout;
}

QRect OntoScreens(const QRect& frame, const std::vector<QRect>& screens, bool shrink)
{
    if (screens.empty() || !frame.isValid())
        return frame;
    const QRect* best = nullptr;
    std::int64_t bestArea = 0;
    for (const QRect& s : screens) {
        const std::int64_t a = Area(s.intersected(frame));
        // Strictly greater: on a tie the earlier screen stays, and without any overlap `best`
        // remains null for the distance search.
        if (a > bestArea) {
            bestArea = a;
            best = &s;
        }
    }
    if (!best) {
        std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
        for (const QRect& s : screens) {
            const std::int64_t d = DistanceSquared(s, frame.center());
            if (d < nearest) {
                nearest = d;
                best = &s;
            }
        }
    }
    const QRect& s = *best;
    QRect placed = frame;
    // Sized before it is moved, so the clamping sees the final lengths. Each side is bounded
    // separately: 2000x800 on 1920x1040 becomes 1920x800.
    if (shrink)
        placed.setSize(frame.size().boundedTo(s.size()));
    placed.moveTo(Clamped(placed.x(), placed.width(), s.x(), s.width()),
                  Clamped(placed.y(), placed.height(), s.y(), s.height()));
    return placed;
}

std::vector<QRect> AvailableScreens()
{
    std::vector<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->availableGeometry());
    return areas;
}

QMargins FrameMargins(const QWidget* window, const QMargins& kept)
{
    if (window) {
        const QRect f = window->frameGeometry();
        const QRect g = window->geometry();
        // Equal rectangles mean no decoration is known yet, so the kept margins or the estimate
        // serve instead.
        if (f != g)
            return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    }
    // One negative side rejects all four; the default of -1 marks margins that were not measured.
    if (kept.left() >= 0 && kept.top() >= 0 && kept.right() >= 0 && kept.bottom() >= 0)
        return kept;
    return kEstimatedFrame;
}

} // namespace windowplaces
