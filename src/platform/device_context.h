#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <optional>

namespace platform {

// Colours here are 0x00BBGGRR values.
QColor ColorFromRef(std::uint32_t ref);
std::uint32_t RefFromColor(const QColor& color);

// A drawing surface in the manner of a device context: over a painter (window, printer) or
// over an image (off-screen). Text is drawn opaque on the background colour by default.
class DeviceContext {
public:
    // Draws with `painter`; `clip` is the region to be repainted (the whole surface if empty).
    DeviceContext(QPainter& painter, const QRect& clip);
    // Draws into `image`; pixel work goes straight to its scan lines.
    DeviceContext(QImage& image, const QRect& clip);

    // The clip box, or nothing when it is empty.
    std::optional<QRect> GetClipBox() const;
    // The image drawn into, when this context draws into one (for scan-line work).
    QImage* TargetImage() const { return m_pImage; }
    QPainter& Painter() { return *m_pPainter; }

    void BitBlt(const QRect& dest, const QImage& source, QPoint sourceTopLeft);
    void SetPixel(int x, int y, std::uint32_t ref);
    void SetTextColor(std::uint32_t ref) { m_textColor = ref; }
    void SetBkColor(std::uint32_t ref) { m_bkColor = ref; }
    void SetBkOpaque(bool opaque) { m_bkOpaque = opaque; }
    // A font by face name and character height in pixels (the face "arial" maps to a
    // metric-compatible sans family).
    void SelectFont(const char* face, int height, int weight = 400);
    void TextOut(int x, int y, const QString& text);
    // Pen and brush for the shapes.
    void SelectPen(std::uint32_t ref, int width = 1);
    void SelectBrush(std::uint32_t ref);
    void Ellipse(int left, int top, int right, int bottom);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void FillRect(const QRect& rect, std::uint32_t ref);

private:
    std::optional<QPainter> m_ownPainter;
    QPainter* m_pPainter = nullptr;
    QImage* m_pImage = nullptr;
    QRect m_clip;
    std::uint32_t m_textColor = 0x000000;
    std::uint32_t m_bkColor = 0xFFFFFF;
    bool m_bkOpaque = true;
    QPoint m_current;
};

QFont FontForFace(const char* face, int pixelHeight, int weight = 400);

} // namespace platform
