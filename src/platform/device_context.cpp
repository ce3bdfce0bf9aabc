/*
 * Puts a device-context style of drawing on top of QPainter. A context either borrows a caller's
 * painter or opens its own on an image, and the drawing calls then go through the same painter
 * pointer, except that pixels on an image are written straight into its memory. Text colours,
 * background mode and the current point are kept here, while font, pen and brush live in the
 * painter.
 */
#include "platform/device_context.h"

#include <QFontMetrics>
#include <algorithm>
#include <cstdlib>

namespace platform {

QColor ColorFromRef(std::uint32_t ref)
{
    // Red sits in the low byte, so 0x0000FF is pure red; the top byte is ignored.
    return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                  static_cast<int>((ref >> 16) & 0xFF));
}

std::uint32_t RefFromColor(const QColor& color)
{
    return static_cast<std::uint32_t>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

QFont FontForFace(const char* face, int pixelHeight, int weight)
{
    QFont font;
    const QString name = QString::fromUtf8(face).toLower();
    if (name == QLatin1String("arial"))
        font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                          QStringLiteral("DejaVu Sans")});
    else
        font.setFamilies({QString::fromUtf8(face), QStringLiteral("Noto Sans CJK JP")});
    font.setStyleHint(QFont::SansSerif);
    // Only two weights come out: 700 and up is bold, so 600 still draws normal.
    font.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
    // A positive height is the character cell's height (ascent plus descent), a negative one the
    // em height, as a device context takes them.
    const int target = pixelHeight != 0 ? std::abs(pixelHeight) : 16;
    font.setPixelSize(target);
    // Zero, which has become 16, and negative heights skip this fitting and keep the em size.
    if (pixelHeight > 0) {
        const int cell = QFontMetrics(font).height();
        if (cell > target) {
            // Scales the em size by target/cell, rounded: for target 16 and a measured cell of 23,
            // (256 + 11) / 23 gives 11. Font heights don't scale exactly, so the loop then steps
            // down until the cell fits or size reaches 1.
            int size = std::max(1, (target * target + cell / 2) / cell);
            font.setPixelSize(size);
            while (size > 1 && QFontMetrics(font).height() > target)
                font.setPixelSize(--size);
        }
    }
    return font;
}

DeviceContext::DeviceContext(QPainter& painter, const QRect& clip) : m_pPainter(&painter), m_clip(clip) {}

DeviceContext::DeviceContext(QImage& image, const QRect& clip)
    : m_pImage(&image), m_clip(clip.isNull() ? image.rect() : clip.intersected(image.rect()))
{
    // This painter stays active on the image for the context's lifetime, so the image must outlive
    // the context.
    m_ownPainter.emplace(&image);
    m_pPainter = &*m_ownPainter;
    m_pPainter->setClipRect(m_clip);
}

std::optional<QRect> DeviceContext::GetClipBox() const
{
    if (m_clip.isEmpty())
        return std::nullopt;
    return m_clip;
}

void DeviceContext::BitBlt(const QRect& dest, const QImage& source, QPoint sourceTopLeft)
{
    m_pPainter->drawImage(dest.topLeft(), source, QRect(sourceTopLeft, dest.size()));
}

void DeviceContext::SetPixel(int x, int y, std::uint32_t ref)
{
    if (m_pImage) {
        // Writing to memory bypasses the painter's clipping, so bounds and clip are tested by
        // hand.
        if (x >= 0 && y >= 0 && x < m_pImage->width() && y < m_pImage->height() && m_clip.contains(x, y)) {
            // The painter may hold pending work on the image; flush order is kept by painting
            // through it only for shapes and text.
            auto* line = reinterpret_cast<QRgb*>(m_pImage->scanLine(y));
            // Treats the row as 32-bit pixels, so the image needs a 32-bit format; qRgb makes the
            // pixel opaque.
            line[x] = qRgb(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                           static_cast<int>((ref >> 16) & 0xFF));
        }
        return;
    }
    m_pPainter->setPen(ColorFromRef(ref));
    m_pPainter->drawPoint(x, y);
}

void DeviceContext::SelectFont(const char* face, int height, int weight)
{
    m_pPainter->setFont(FontForFace(face, height, weight));
}

void DeviceContext::TextOut(int x, int y, const QString& text)
{
    const QFontMetrics fm(m_pPainter->font());
    const QRect box(x, y, fm.horizontalAdvance(text), fm.height());
    if (m_bkOpaque)
        m_pPainter->fillRect(box, ColorFromRef(m_bkColor));
    // Text takes its colour from the pen, so the pen chosen for shapes is put back afterwards.
    const QPen oldPen = m_pPainter->pen();
    m_pPainter->setPen(ColorFromRef(m_textColor));
    // The caller's y is the top of the text, but drawText wants the baseline: y 10 with ascent 12
    // draws at 22.
    m_pPainter->drawText(QPoint(x, y + fm.ascent()), text);
    m_pPainter->setPen(oldPen);
}

void DeviceContext::SelectPen(std::uint32_t ref, int width)
{
    QPen pen(ColorFromRef(ref));
    pen.setWidth(width);
    m_pPainter->setPen(pen);
}

void DeviceContext::SelectBrush(std::uint32_t ref) { m_pPainter->setBrush(ColorFromRef(ref)); }

void DeviceContext::Ellipse(int left, int top, int right, int bottom)
{
    // The bounding box excludes its right and bottom edges.
    m_pPainter->drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
}

void DeviceContext::MoveTo(int x, int y) { m_current = QPoint(x, y); }

void DeviceContext::LineTo(int x, int y)
{
    m_pPainter->drawLine(m_current, QPoint(x, y));
    // Moving the current point lets successive calls draw a connected line.
    m_current = QPoint(x, y);
}

void DeviceContext::FillRect(const QRect& rect, std::uint32_t ref) { m_pPainter->fillRect(rect, ColorFromRef(ref)); }

} // namespace platform
