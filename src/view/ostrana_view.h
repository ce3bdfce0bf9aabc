#pragma once
#include <QImage>
#include <QString>

#include "core/image/decoded_image.h"
#include "core/image/image_file.h"
#include "core/state/pixel_surface.h"
#include "core/workflow/workflow.h"
#include "platform/doc_view.h"

class COstranaApp;

// The image view: holds the off-screen image of the open bitmap, shows it with its overlays and
// turns pointer input into the workflow's operations. It is the workflow's display.
class COstranaView : public platform::View, public ImageDisplay {
    Q_OBJECT
public:
    COstranaView();
    ~COstranaView() override;

    void OnInitialUpdate() override;
    void OnDraw(platform::DeviceContext& dc) override;
    QSize PrintSize() const override;
    // Marks the presented frame for a full redraw and schedules the repaint.
    void Invalidate() override;

    // Reads the file's page by the options; shows the failure message with its reason and
    // changes nothing when it cannot be read. `result`, when given, receives the decoder's word.
    bool ReadBitmap(const QString& path, DecodedImage& out, const image::DecodeOptions& options = {},
                    image::LoadResult* result = nullptr);

    // ImageDisplay: the off-screen image, its surface and the colour shown at a pixel.
    void AdoptImage(DecodedImage& image) override;
    PixelSurface Surface() override;
    bool ShownColor(int x, int y, COLORREF& color) override;

    void OnLButtonDown(QPoint point) override;
    void OnLButtonDblClk(QPoint point) override;
    void OnRButtonDown(QPoint point) override;
    void OnRButtonDblClk(QPoint point) override;
    void OnMouseMove(QPoint point) override;
    void OnTimer(int id) override;

    // The off-screen image (with fill colours painted by recognition).
    const QImage& OffscreenImage() const { return m_bitmap; }
    // The frame last presented on screen: the off-screen image with the overlays.
    const QImage& PresentedFrame();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COstranaApp& App() const;
    void ComposeFrame(const QRect& clip);
    QSize FrameSize() const;
    void DrawHighlight(platform::DeviceContext& dc, const QRect& clip, COLORREF color);
    void DrawNumbers(platform::DeviceContext& dc);
    void DrawSearchArea(platform::DeviceContext& dc);

    QImage m_bitmap;    // the off-screen image
    QImage m_presented; // what the window shows: off-screen image plus overlays
    bool m_presentedStale = true;
};
