#include "res/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace res {

namespace {
// A stained cell: a pink disc with a darker nucleus, on a pale slide.
void PaintCell(QPainter& p, const QRectF& r)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 40, 90), r.width() / 24.0));
    p.setBrush(QColor(235, 140, 180));
    p.drawEllipse(r.adjusted(r.width() * 0.08, r.height() * 0.12, -r.width() * 0.08, -r.height() * 0.08));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 40, 140));
    p.drawEllipse(QRectF(r.center().x() - r.width() * 0.16, r.center().y() - r.height() * 0.12,
                         r.width() * 0.3, r.height() * 0.28));
}

QImage DocumentImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(250, 250, 235));
    p.drawRect(QRectF(size * 0.12, 0.5, size * 0.76, size - 1.0));
    PaintCell(p, QRectF(size * 0.2, size * 0.25, size * 0.6, size * 0.6));
    return image;
}

// Drawn in the 70 x 70 units of icon 128, so that every size is the same picture.
void PaintApplicationIcon(QPainter& p)
{
    // Microscope field: a circle of light with three cells, one of them marked.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 253, 240));
    p.drawEllipse(QRectF(3, 3, 64, 64));
    PaintCell(p, QRectF(8, 10, 28, 28));
    PaintCell(p, QRectF(34, 14, 24, 24));
    PaintCell(p, QRectF(20, 36, 26, 26));
    p.setPen(QPen(QColor(0, 160, 0), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(32, 12, 28, 28));
    p.setPen(QPen(QColor(60, 60, 90), 2));
    p.drawEllipse(QRectF(3, 3, 64, 64));
}

} // namespace

QImage ApplicationIconImage(int size)
{
    // Transparent around the round field, at every size the same picture.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(double(size) / kApplicationIconSize, double(size) / kApplicationIconSize);
    PaintApplicationIcon(p);
    return image;
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 70})
        icon.addPixmap(QPixmap::fromImage(ApplicationIconImage(size)));
    return icon;
}

QIcon DocumentIcon()
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(DocumentImage(32)));
    icon.addPixmap(QPixmap::fromImage(DocumentImage(16)));
    return icon;
}

QIcon AboutToolButtonImage()
{
    QImage image(16, 15, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 128), 1.2));
    p.setBrush(QColor(255, 255, 200));
    p.drawEllipse(QRectF(1, 0.5, 14, 14));
    p.setPen(QPen(QColor(0, 0, 128), 2));
    p.drawLine(QPointF(8, 6.5), QPointF(8, 11.5));
    p.drawPoint(QPointF(8, 3.5));
    return QIcon(QPixmap::fromImage(image));
}

} // namespace res
