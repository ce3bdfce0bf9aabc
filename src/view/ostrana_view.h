#pragma once
#include <QImage>
#include <QString>

#include "core/state/pixel_surface.h"
#include "platform/doc_view.h"
#include "core/recognition/auto_engine.h"
#include "core/recognition/manual_engine.h"
#include "core/image/decoded_image.h"

class COstranaApp;

// The image view: holds the off-screen image of the open bitmap, shows it with its overlays and
// turns mouse input into operations.
class COstranaView : public platform::View {
    Q_OBJECT
public:
    COstranaView();
    ~COstranaView() override;

    void OnInitialUpdate() override;
    void OnDraw(platform::DeviceContext& dc) override;
    QSize PrintSize() const override;
    // Marks the presented frame for a full redraw and schedules the repaint.
    void Invalidate() override;

    // Reads the file and installs it: off-screen image, planes, label maps, window size.
    // Shows the failure message and changes nothing when the file cannot be read.
    bool LoadBitmapFile(const QString& path);
    // The two halves of LoadBitmapFile, so that a caller can drop the old results only once
    // the new file is known to load.
    bool ReadBitmap(const QString& path, DecodedImage& out);
    void InstallImage(DecodedImage&& image);

    // Writes every pixel of the planes back into the off-screen image, removing the fill colours.
    void RepaintOriginal();

    // The colour window around the colour shown at (x, y), with the operation panel's offsets.
    // False, with the six bounds untouched, without an image or outside the image interior.
    bool GetColorWindow(int x, int y, int& loR, int& hiR, int& loG, int& hiG, int& loB, int& hiB);
    // Closes the search area through the control points held, if (x, y) lies inside the image.
    void CloseSearchArea(int x, int y);
    // Adds a control point: clears a closed area first and drops any results held.
    void AddAreaPoint(int x, int y);
    // Mode 1: turns the patch of similar colour around the click into a region.
    void RecognizeManual(int x, int y);
    // Takes the newest manual region back; the caller refreshes the view and the pages.
    void UndoLastManual();
    // Mode 2: finds every region of the target colour, with the progress window.
    void RecognizeAutomatic();
    // The run pumps messages at most once per interval (zero: before every region).
    void SetPumpInterval(std::chrono::steady_clock::duration interval)
    {
        m_autoEngine.SetPumpInterval(interval);
    }

    void OnLButtonDown(QPoint point) override;
    void OnLButtonDblClk(QPoint point) override;
    void OnRButtonDown(QPoint point) override;
    void OnRButtonDblClk(QPoint point) override;
    void OnMouseMove(QPoint point) override;
    void OnTimer(int id) override;

    // The off-screen image (with fill colours painted by recognition) and a surface over it.
    const QImage& OffscreenImage() const { return m_bitmap; }
    PixelSurface Surface();
    // The frame last presented on screen: the off-screen image with the overlays.
    const QImage& PresentedFrame();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COstranaApp& App() const;
    void ComposeFrame(const QRect& clip);
    QSize FrameSize() const;
    bool IsInsideImage(int x, int y) const;
    void DrawHighlight(platform::DeviceContext& dc, const QRect& clip, COLORREF color);
    void DrawNumbers(platform::DeviceContext& dc);
    void DrawSearchArea(platform::DeviceContext& dc);

    // Between clicks and runs the engines keep working buffers sized for the current image.
    void ReleaseEngineBuffers();
    // Whether a click may change the search area or the results (not while a run pumps).
    bool MayChangeState() const;

    ManualEngine m_manualEngine;
    AutoEngine m_autoEngine;
    QImage m_bitmap;    // the off-screen image
    QImage m_presented; // what the window shows: off-screen image plus overlays
    bool m_presentedStale = true;
};
