/*
 * Paints the tool button pictures in code, so no image files are needed. Drawn supplies a clear
 * canvas and a painter and turns the result into an icon; the button functions pass it their
 * strokes. The two zoom step buttons go through Magnifier, which draws the shared glass and adds
 * their mark last. Coordinates are in pixels of the 16 x 15 canvas.
 */
#include "res/toolbar_icons.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <functional>

namespace res {

namespace {
const QColor kInk(0, 0, 128);

// Runs the callback before returning, which is why Magnifier may hand it a lambda that captures by
// reference.
QIcon Drawn(const std::function<void(QPainter&)>& draw)
{
    QImage image(16, 15, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be cleared before anything is drawn.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    return QIcon(QPixmap::fromImage(image));
}

// The magnifier's glass and handle, with `mark` drawn in the glass.
QIcon Magnifier(const std::function<void(QPainter&)>& mark)
{
    return Drawn([&mark](QPainter& p) {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(220, 240, 255));
        // The circle's centre is (6, 5.5), which the plus and minus strokes are placed around.
        p.drawEllipse(QRectF(1, 0.5, 10, 10));
        p.setPen(QPen(kInk, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9.5, 9), QPointF(14.5, 14));
        // Resets the pen after the thick handle, so that the mark gets thinner strokes.
        p.setPen(QPen(kInk, 1.4));
        mark(p);
    });
}
} // namespace

QIcon OpenToolButtonImage()
{
    return Drawn([](QPainter& p) {
        p.setPen(QPen(QColor(120, 90, 0), 1));
        p.setBrush(QColor(240, 200, 80));
        // With a pen 1 wide, edges on half pixels fill whole pixels and stay sharp under
        // antialiasing.
        p.drawRect(QRectF(0.5, 3.5, 12, 10));
        p.setBrush(QColor(255, 225, 120));
        const QPointF flap[] = {{3.5, 6.5}, {15.5, 6.5}, {12.5, 13.5}, {0.5, 13.5}};
        p.drawPolygon(flap, 4);
    });
}

QIcon SaveResultsToolButtonImage()
{
    return Drawn([](QPainter& p) {
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(90, 110, 200));
        p.drawRect(QRectF(0.5, 0.5, 14, 13.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 0.5, 8, 6));
        p.setPen(QPen(QColor(90, 110, 200), 1));
        p.drawLine(QPointF(5, 2.5), QPointF(10, 2.5));
        p.drawLine(QPointF(5, 4.5), QPointF(10, 4.5));
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(3.5, 9.5, 8, 4.5));
    });
}

QIcon ZoomInToolButtonImage()
{
    return Magnifier([](QPainter& p) {
        p.drawLine(QPointF(3.5, 5.5), QPointF(8.5, 5.5));
        p.drawLine(QPointF(6, 3), QPointF(6, 8));
    });
}

QIcon ZoomOutToolButtonImage()
{
    return Magnifier([](QPainter& p) { p.drawLine(QPointF(3.5, 5.5), QPointF(8.5, 5.5)); });
}

QIcon ZoomActualToolButtonImage()
{
    return Drawn([](QPainter& p) {
        QFont font(QStringLiteral("DejaVu Sans"));
        // A size in pixels keeps the text fitted to the canvas whatever the screen's resolution.
        font.setPixelSize(9);
        font.setBold(true);
        p.setFont(font);
        p.setPen(kInk);
        p.drawText(QRectF(0, 0, 16, 15), Qt::AlignCenter, QStringLiteral("1:1"));
    });
}

QIcon ZoomFitToolButtonImage()
{
    return Drawn([](QPainter& p) {
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(220, 240, 255));
        p.drawRect(QRectF(3.5, 3.5, 8, 7));
        p.setPen(QPen(kInk, 1.4));
        for (const QPointF& c : {QPointF(1, 1), QPointF(14, 1), QPointF(1, 13), QPointF(14, 13)}) {
            // Picks the direction towards the middle: from (14, 1) it is (-3, 3), giving strokes
            // to (11, 1) and (14, 4).
            const QPointF towards((c.x() < 8 ? 3 : -3), (c.y() < 7 ? 3 : -3));
            p.drawLine(c, c + QPointF(towards.x(), 0));
            p.drawLine(c, c + QPointF(0, towards.y()));
        }
    });
}

} // namespace res
