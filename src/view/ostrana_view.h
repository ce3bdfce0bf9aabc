#pragma once
#include <QImage>
#include <QString>

#include "app/pixel_surface.h"
#include "platform/doc_view.h"
#include "view/bitmap_loader.h"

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

    QImage m_bitmap;    // the off-screen image
    QImage m_presented; // what the window shows: off-screen image plus overlays
    bool m_presentedStale = true;
};
