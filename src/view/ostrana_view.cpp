#include "view/ostrana_view.h"

#include <QApplication>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>

#include "app/child_frame.h"
#include "app/ostrana_app.h"
#include "platform/device_context.h"
#include "platform/handlers.h"
#include "platform/mdi_frame.h"
#include "core/image/image_file.h"
#include "core/recognition/primitives.h"
#include "res/defaults.h"
#include "res/strings.h"
#include "res/tr.h"

namespace {
constexpr int kAreaTimerId = 100;
constexpr int kAreaTimerPeriodMs = 100;
constexpr QPoint kImageWindowOrigin(250, 50);

// Sets every pixel of `target` inside `area` whose label equals `selected` to `color`, one scan
// line at a time. `target` is in image coordinates; `area` lies within both it and the image.
void PaintLabelPixels(const int* labels, int width, int selected, QRgb color, QImage& target,
                      const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const int* row = labels + static_cast<std::ptrdiff_t>(y) * width;
        auto* line = reinterpret_cast<QRgb*>(target.scanLine(y));
        // Written as a select so that the compiler can vectorise the row.
        for (int x = area.left(); x <= area.right(); ++x)
            line[x] = row[x] == selected ? color : line[x];
    }
}
// The decoded off-screen image becomes the view's without a copy; the QImage frees it.
QImage WrapBitmap(DecodedImage& image)
{
    std::uint32_t* bits = image.bitmap.release();
    QImage wrapped(reinterpret_cast<uchar*>(bits), image.width, image.height, image.width * 4,
                   QImage::Format_RGB32, [](void* p) { delete[] static_cast<std::uint32_t*>(p); }, bits);
    if (image.xPixelsPerMeter != 0)
        wrapped.setDotsPerMeterX(image.xPixelsPerMeter);
    if (image.yPixelsPerMeter != 0)
        wrapped.setDotsPerMeterY(image.yPixelsPerMeter);
    return wrapped;
}
} // namespace

COstranaView::COstranaView() = default;

COstranaView::~COstranaView()
{
    // The shared buffers go with the view; the off-screen image is released by its holder.
    // Only the view that shows the image holds it; an empty window of 新規 holds nothing.
    if (COstranaApp* app = COstranaApp::Get(); app && app->Flow().Display() == this) {
        app->Flow().ReleaseImage();
        app->Flow().SetDisplay(nullptr);
    }
}

COstranaApp& COstranaView::App() const
{
    return *COstranaApp::Get();
}

void COstranaView::OnInitialUpdate()
{
    const QSize client = size().isEmpty() ? QSize(1, 1) : size();
    m_bitmap = QImage(client, QImage::Format_RGB32);
    m_bitmap.fill(Qt::white);
    SetTimer(kAreaTimerId, kAreaTimerPeriodMs);
    // The first image view shows the image; later windows of 新規 hold nothing.
    if (App().FindImageView() == this)
        App().Flow().SetDisplay(this);
}

bool COstranaView::ReadBitmap(const QString& path, DecodedImage& out, const image::DecodeOptions& options,
                              image::LoadResult* result)
{
    // The name as the file system spells it, whatever its encoding.
    const image::LoadResult loaded = image::ReadImageFile(QFile::encodeName(path).toStdString(), out, options);
    if (result)
        *result = loaded;
    if (loaded.outcome == LoadOutcome::Loaded)
        return true;
    const char* text =
        loaded.outcome == LoadOutcome::NoMemory ? res::kMsgMemoryAllocFailed : res::kMsgBitmapHandleFailed;
    // The reason goes below the message; the memory message is its own reason.
    const QString reason = res::Tr(image::ReasonText(loaded.reason));
    const QString message = res::Tr(text);
    platform::MessageBox(this, message, QString(), reason == message ? QString() : reason);
    return false;
}

void COstranaView::AdoptImage(DecodedImage& image)
{
    m_bitmap = WrapBitmap(image);
    m_presented = QImage();
    m_presentedStale = true;
    if (auto* frame = qobject_cast<CChildFrame*>(parentWidget())) {
        frame->SetHoldsImage();
        frame->PlaceWithClientSize(kImageWindowOrigin, QSize(image.width, image.height));
    }
    Invalidate();
}

PixelSurface COstranaView::Surface()
{
    if (m_bitmap.isNull())
        return {};
    PixelSurface s;
    s.bits = reinterpret_cast<std::uint32_t*>(m_bitmap.bits());
    s.width = m_bitmap.width();
    s.height = m_bitmap.height();
    s.stride = m_bitmap.bytesPerLine() / 4;
    return s;
}

QSize COstranaView::PrintSize() const
{
    const COstranaApp& app = App();
    if (app.m_imageLoaded && app.m_width > 0)
        return QSize(app.m_width, app.m_height);
    return size();
}

void COstranaView::OnDraw(platform::DeviceContext& dc)
{
    COstranaApp& app = App();
    if (!app.m_imageLoaded)
        return;
    const std::optional<QRect> clip = dc.GetClipBox();
    if (!clip)
        return;
    dc.BitBlt(*clip, m_bitmap, clip->topLeft());

    // The overlays come from the state at every redraw and never touch the off-screen image:
    // highlight, numbers, control points, curve, from bottom to top.
    const COLORREF selectionColor =
        app.m_pTabList ? app.m_pTabList->GetSelectionColor() : res::defaults::kSelectionColor;
    DrawHighlight(dc, *clip, selectionColor);
    DrawNumbers(dc);
    DrawSearchArea(dc);
}

void COstranaView::DrawHighlight(platform::DeviceContext& dc, const QRect& clip, COLORREF color)
{
    const COstranaApp& app = App();
    const RegionSet& set = app.ActiveSet();
    if (set.selected == -1 || !set.labelMap || app.m_width <= 0 || app.m_height <= 0)
        return;
    const QRect imageRect(0, 0, app.m_width, app.m_height);
    const QRgb rgb = platform::ColorFromRef(color).rgb();

    if (QImage* target = dc.TargetImage()) {
        // Pixels outside the clip box would not change, so only the clipped part is scanned.
        const QRect area = clip.intersected(imageRect).intersected(target->rect());
        if (!area.isEmpty())
            PaintLabelPixels(set.labelMap.get(), app.m_width, set.selected, rgb, *target, area);
        return;
    }
    // A painter without an image behind it (the printer): the highlight goes on a transparent
    // layer of the image's size, drawn in one piece.
    QImage layer(app.m_width, app.m_height, QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return;
    layer.fill(Qt::transparent);
    PaintLabelPixels(set.labelMap.get(), app.m_width, set.selected, rgb, layer, imageRect);
    dc.Painter().drawImage(QPoint(0, 0), layer);
}

void COstranaView::DrawNumbers(platform::DeviceContext& dc)
{
    COstranaApp& app = App();
    QPainter& painter = dc.Painter();
    const QFont previousFont = painter.font();
    dc.SetTextColor(res::defaults::kNumberTextColor);
    dc.SetBkColor(res::defaults::kNumberBackColor);
    dc.SelectFont(res::defaults::kNumberFace, res::defaults::kNumberHeight);
    if (app.m_pTabList && app.m_pTabList->IsLabelShown()) {
        const RegionSet& set = app.ActiveSet();
        const int count = std::min(set.count, set.Capacity());
        for (int i = 0; i < count; ++i)
            dc.TextOut(set.position[i].x, set.position[i].y, QString::number(i + 1));
    }
    painter.setFont(previousFont);
}

void COstranaView::DrawSearchArea(platform::DeviceContext& dc)
{
    const COstranaApp& app = App();
    if (app.m_areaPointCount == 0)
        return;
    QPainter& painter = dc.Painter();
    const QPen previousPen = painter.pen();
    const QBrush previousBrush = painter.brush();
    dc.SelectPen(res::defaults::kAreaColor, 1);
    dc.SelectBrush(res::defaults::kAreaColor);
    const int points = std::min(app.m_areaPointCount, kAreaPointCapacity);
    for (int i = 0; i < points; ++i) {
        const Point& p = app.m_areaPoints[i];
        const int r = res::defaults::kAreaPointRadius;
        dc.Ellipse(p.x - r, p.y - r, p.x + r, p.y + r);
    }
    if (app.m_areaClosed && app.m_curveX && app.m_curveY) {
        // One segment per pair of samples; the casts truncate toward zero.
        for (int i = 0; i + 1 < app.m_curveCount; ++i) {
            dc.MoveTo(static_cast<int>(app.m_curveX[i]), static_cast<int>(app.m_curveY[i]));
            dc.LineTo(static_cast<int>(app.m_curveX[i + 1]), static_cast<int>(app.m_curveY[i + 1]));
        }
    }
    painter.setBrush(previousBrush);
    painter.setPen(previousPen);
}

QSize COstranaView::FrameSize() const
{
    // The frame covers the whole image even where the window does not show it, so that the
    // colour shown can be read at every pixel of the image.
    QSize frame = size().expandedTo(QSize(1, 1));
    const COstranaApp& app = App();
    if (app.m_imageLoaded && app.m_width > 0 && app.m_height > 0)
        frame = frame.expandedTo(QSize(app.m_width, app.m_height));
    return frame;
}

void COstranaView::ComposeFrame(const QRect& clip)
{
    const QSize frameSize = FrameSize();
    if (m_presented.size() != frameSize) {
        m_presented = QImage(frameSize, QImage::Format_RGB32);
        m_presentedStale = true;
    }
    const QRect area = m_presentedStale ? m_presented.rect() : clip.intersected(m_presented.rect());
    {
        // The background the window erases to, then what OnDraw puts over it. Where OnDraw
        // copies the image the erased pixels would be overwritten at once, so they are skipped.
        QRegion background(area);
        const COstranaApp& app = App();
        if (app.m_imageLoaded)
            background -= QRect(QPoint(0, 0), m_bitmap.size());
        QPainter erase(&m_presented);
        for (const QRect& r : background)
            erase.fillRect(r, palette().color(backgroundRole()));
    }
    platform::DeviceContext dc(m_presented, area);
    OnDraw(dc);
    m_presentedStale = false;
}

const QImage& COstranaView::PresentedFrame()
{
    // A pending repaint is composed now, so what is read is what the window is about to show.
    if (m_presentedStale || m_presented.size() != FrameSize())
        ComposeFrame(rect());
    return m_presented;
}

bool COstranaView::ShownColor(int x, int y, COLORREF& color)
{
    // The colour the user sees there, highlight and numbers included.
    const QImage& frame = PresentedFrame();
    if (!frame.rect().contains(x, y))
        return false;
    const QRgb shown = frame.pixel(x, y);
    color = MakeColorRef(qRed(shown), qGreen(shown), qBlue(shown));
    return true;
}

void COstranaView::OnLButtonDown(QPoint point)
{
    COstranaApp& app = App();
    if (!app.m_red || !app.m_green || !app.m_blue)
        return;
    Workflow& flow = app.Flow();
    const int x = point.x();
    const int y = point.y();
    // Area entry takes precedence over both modes.
    if (app.m_pFunctionDlg && app.m_pFunctionDlg->IsAreaEntryOn()) {
        flow.AddAreaPoint(x, y);
        return;
    }
    if (app.m_mode == MODE_MANUAL) {
        // The recognition refuses points outside the image itself, with its message.
        if (app.m_pModePage1 && app.m_pModePage1->IsStartOn())
            flow.RecognizeManual(x, y);
    } else if (app.m_mode == MODE_AUTO) {
        if (app.m_pModePage2 && app.m_pModePage2->IsTargetPickOn())
            flow.PickTargetColor(x, y);
    }
}

void COstranaView::OnRButtonDown(QPoint point)
{
    // The right button adds a point in every mode, with or without area entry.
    App().Flow().AddAreaPoint(point.x(), point.y());
}

void COstranaView::OnLButtonDblClk(QPoint point)
{
    Workflow& flow = App().Flow();
    if (flow.IsInsideImage(point.x(), point.y()))
        flow.CloseSearchArea();
}

void COstranaView::OnRButtonDblClk(QPoint /*point*/) {}

void COstranaView::OnMouseMove(QPoint point)
{
    COstranaApp& app = App();
    const int x = point.x();
    const int y = point.y();
    if (!app.m_red || !app.m_green || !app.m_blue || !app.m_imageLoaded || !app.Flow().IsInsideImage(x, y) ||
        !app.m_pFileInfoDlg)
        return;
    const std::size_t i =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(app.m_width) + static_cast<std::size_t>(x);
    const int r = app.m_red[i];
    const int g = app.m_green[i];
    const int b = app.m_blue[i];
    app.m_pFileInfoDlg->ShowCursorInfo(x, y, r, g, b, CursorGray(r, g, b));
}

void COstranaView::OnTimer(int id)
{
    COstranaApp& app = App();
    if (!app.m_red || !app.m_green || !app.m_blue || !app.m_imageLoaded)
        return;
    if (id != kAreaTimerId || !app.m_pFunctionDlg || !app.m_pFunctionDlg->IsAreaEntryOn())
        return;
    const QPoint cursor = mapFromGlobal(platform::GetCursorPos());
    // Over the image up to and including x = m_width and y = m_height, and over the part of it
    // the workspace shows: an image wider than the workspace is left where the user sees it end.
    const QRect shown = visibleRegion().boundingRect().adjusted(0, 0, 1, 1);
    if (0 <= cursor.x() && cursor.x() <= app.m_width && 0 <= cursor.y() && cursor.y() <= app.m_height &&
        (shown.isEmpty() || shown.contains(cursor)))
        return;
    if (app.m_areaPointCount >= 1 && !app.m_areaClosed) {
        const Point& newest = app.m_areaPoints[static_cast<std::size_t>(app.m_areaPointCount - 1)];
        if (app.Flow().IsInsideImage(newest.x, newest.y))
            app.Flow().CloseSearchArea();
    }
}

void COstranaView::Invalidate()
{
    m_presentedStale = true;
    update();
}

void COstranaView::paintEvent(QPaintEvent* event)
{
    ComposeFrame(event->rect());
    QPainter painter(this);
    painter.drawImage(event->rect().topLeft(), m_presented, event->rect());
}
