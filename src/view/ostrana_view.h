#pragma once
#include <QImage>
#include <QString>

#include "core/image/decoded_image.h"
#include "core/image/image_file.h"
#include "core/state/pixel_surface.h"
#include "core/workflow/workflow.h"
#include "platform/doc_view.h"

class COstranaApp;
class QScrollBar;
class QTimer;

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
    // Only that part of the frame is composed again (and what the window shows of it repainted).
    void InvalidatePixels(int minX, int minY, int maxX, int maxY) override;

    // Reads the file's page by the options; shows the failure message with its reason and
    // changes nothing when it cannot be read. `result`, when given, receives the decoder's word.
    bool ReadBitmap(const QString& path, DecodedImage& out, const image::DecodeOptions& options = {},
                    image::LoadResult* result = nullptr);
    // The same before any view exists: the failure message (the file's name and the reason
    // below it) goes to `owner`.
    static bool ReadImage(QWidget* owner, const QString& path, DecodedImage& out,
                          const image::DecodeOptions& options = {}, image::LoadResult* result = nullptr);

    // ImageDisplay: the off-screen image, its surface and the colour shown at a pixel.
    void AdoptImage(DecodedImage& image) override;
    PixelSurface Surface() override;
    bool ShownColor(int x, int y, COLORREF& color) override;

    void OnLButtonDown(QPoint point) override;
    void OnLButtonDblClk(QPoint point) override;
    void OnRButtonDown(QPoint point) override;
    void OnRButtonDblClk(QPoint point) override;
    void OnMouseMove(QPoint point) override;
    void OnLButtonUp(QPoint point) override;
    void OnTimer(int id) override;

    // The edit tool the left button works with (after area entry): a click deletes the region
    // under it, a line drawn splits the regions it crosses, a click adds Mode 1's patch and an
    // outline drawn adds its pixels. None: the modes' own clicks.
    enum class EditTool { None, Delete, Split, Add };
    EditTool CurrentEditTool() const { return m_editTool; }
    void SetEditTool(EditTool tool);

    // The off-screen image (with fill colours painted by recognition).
    const QImage& OffscreenImage() const { return m_bitmap; }
    // The frame presented at 1:1: the off-screen image with the overlays, in image coordinates
    // at every zoom (what a click samples; the zoomed picture on screen is made from the same
    // pixels).
    const QImage& PresentedFrame();

    // The zoom: a view property, 1:1 for every new image. The window's client area takes the
    // zoomed image's size; at 1:1 the image's size exactly, at other zooms no more than the
    // workspace holds, the view scrolling inside.
    double Zoom() const { return m_zoom; }
    bool HoldsImage() const;
    // Sets the zoom (clamped to 1/16 .. 16) keeping the image point under `anchor` (a point of
    // the client area) where the scroll range allows.
    void SetZoomAbout(double zoom, QPoint anchor);
    // The same about the middle of what the view shows.
    void SetZoom(double zoom);
    void ZoomIn();
    void ZoomOut();
    void ZoomActualSize();
    // The largest zoom at which the whole image fits the workspace from where the window stands.
    void ZoomToFit();
    // The scroll position in zoomed pixels.
    QPoint ScrollOffset() const;
    // The part of the client area that shows the picture (without the scroll bars).
    QRect PictureViewport() const;
    // The image pixel under a point of the client area: floor((point + scroll) / zoom).
    QPoint ImagePointAt(QPoint client) const;
    QScrollBar* HorizontalScrollBar() const { return m_hBar; }
    QScrollBar* VerticalScrollBar() const { return m_vBar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Maps image coordinates to the client area for the overlays: identity at 1:1.
    struct ScreenMap {
        double zoom = 1.0;
        QPoint scroll;
        QPoint operator()(int x, int y) const;
    };

    COstranaApp& App() const;
    void ComposeFrame(const QRect& clip);
    QSize FrameSize() const;
    // The pixels Mode 2's previewed mask takes, half in the preview colour.
    void DrawMaskPreview(platform::DeviceContext& dc, const QRect& clip);
    void DrawHighlight(platform::DeviceContext& dc, const QRect& clip, COLORREF color);
    void DrawNumbers(platform::DeviceContext& dc, const ScreenMap& map);
    void DrawSearchArea(platform::DeviceContext& dc, const ScreenMap& map);
    // The line or outline being drawn with an edit tool.
    void DrawEditTrace(platform::DeviceContext& dc, const ScreenMap& map);
    COLORREF SelectionColor() const;
    void PaintZoomed(const QRect& exposed);
    QSize ZoomedSize() const;
    // Sizes the window for the zoom and lays out the scroll bars.
    void LayOutForZoom();
    // The client size that shows `picture` within `room` (with the scroll bars it then needs).
    QSize ClientSizeFor(QSize picture, QSize room) const;
    void LayOutScrollBars();
    void LayOutScrollBars(QSize zoomed);
    void ScrollTo(QPoint offset);
    // Sets the zoom keeping the image point under `anchor` where it was, or (toCentre) bringing
    // it to the middle of the new viewport.
    void ApplyZoom(double zoom, QPoint anchor, bool toCentre);
    // A point on the scroll bars or their corner: no input for the image.
    bool OverScrollBars(QPoint client) const;
    // Area entry by the left button. A press whose point would forget a closed area or drop
    // results waits for the double-click time (it may be the first press of a double click that
    // must change nothing); a later press, or the time running out, adds it.
    void PressAreaPoint(QPoint pixel);
    void AddPendingAreaPoint();
    void CloseAreaByDoubleClick();
    // The search area closed from the image: its entry is over, "設定" is released.
    void EndAreaEntry();

    QImage m_bitmap;    // the off-screen image
    QImage m_presented; // the frame at 1:1: off-screen image plus overlays
    bool m_presentedStale = true;
    QRect m_presentedDirty; // a part of the frame to compose again, in image pixels
    double m_zoom = 1.0;
    QScrollBar* m_hBar = nullptr;
    QScrollBar* m_vBar = nullptr;
    QImage m_zoomedPart; // the exposed part of the zoomed picture, reused between repaints
    int m_wheelTurn = 0; // wheel angle not yet turned into a zoom step
    int m_wheelScroll = 0; // wheel angle not yet turned into scrolled pixels
    QTimer* m_pPendingPress = nullptr; // runs while a press's area point waits (PressAreaPoint)
    QPoint m_pendingPoint;              // that point, in image pixels
    bool m_pointPending = false;        // a press's point waits to be added
    bool m_pressAddedPoint = false;     // the last left press added an area point at once
    EditTool m_editTool = EditTool::None;
    bool m_tracing = false;             // the left button is down with the split or add tool
    std::vector<Point> m_trace;         // the image pixels it went over, the press's first
};
