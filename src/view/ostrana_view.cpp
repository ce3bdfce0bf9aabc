#include "view/ostrana_view.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QLayout>
#include <QMdiArea>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/child_frame.h"
#include "app/ostrana_app.h"
#include "platform/device_context.h"
#include "platform/handlers.h"
#include "platform/mdi_frame.h"
#include "core/image/image_file.h"
#include "core/recognition/primitives.h"
#include "core/pipeline/mask_preview.h"
#include "core/results/overlay.h"
#include "res/defaults.h"
#include "res/strings.h"
#include "view/view_zoom.h"
#include "res/tr.h"

namespace {
constexpr int kAreaTimerId = 100;
constexpr int kAreaTimerPeriodMs = 100;
constexpr QPoint kImageWindowOrigin(250, 50);
// The smallest client area a zoom leaves the window where the workspace has less room.
constexpr QSize kZoomMinimumClient(160, 120);
// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;
// Scroll bar steps in screen pixels per arrow click.
constexpr int kScrollLineStep = 20;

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

COstranaView::COstranaView()
{
    // The view scrolls itself when a zoomed image is larger than the window; the bars lie over
    // its right and bottom edges and stay hidden while the whole picture shows.
    m_hBar = new QScrollBar(Qt::Horizontal, this);
    m_vBar = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {m_hBar, m_vBar}) {
        bar->hide();
        bar->setRange(0, 0);
        bar->setSingleStep(kScrollLineStep);
        connect(bar, &QScrollBar::valueChanged, this, [this] { update(); });
    }
    m_pPendingPress = new QTimer(this);
    m_pPendingPress->setSingleShot(true);
    connect(m_pPendingPress, &QTimer::timeout, this, [this] {
        m_pointPending = true; // the timer is no longer active here
        AddPendingAreaPoint();
    });
}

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
    return ReadImage(this, path, out, options, result);
}

bool COstranaView::ReadImage(QWidget* owner, const QString& path, DecodedImage& out,
                             const image::DecodeOptions& options, image::LoadResult* result)
{
    // The name as the file system spells it, whatever its encoding.
    const image::LoadResult loaded = image::ReadImageFile(QFile::encodeName(path).toStdString(), out, options);
    if (result)
        *result = loaded;
    if (loaded.outcome == LoadOutcome::Loaded)
        return true;
    const char* text =
        loaded.outcome == LoadOutcome::NoMemory ? res::kMsgMemoryAllocFailed : res::kMsgBitmapHandleFailed;
    // Which file, then why, below the message; the memory message is its own reason.
    const QString reason = res::Tr(image::ReasonText(loaded.reason));
    const QString message = res::Tr(text);
    const QString name = QFileInfo(path).fileName();
    QString informative = name.isEmpty() ? path : name;
    if (!reason.isEmpty() && reason != message)
        informative += QLatin1Char('\n') + reason;
    platform::MessageBox(owner, message, QString(), informative);
    return false;
}

void COstranaView::AdoptImage(DecodedImage& image)
{
    // A point pressed on the previous image is not added to this one.
    m_pPendingPress->stop();
    m_pointPending = false;
    m_pressAddedPoint = false;
    m_bitmap = WrapBitmap(image);
    m_presented = QImage();
    m_presentedStale = true;
    // Every image starts at 1:1.
    m_zoom = 1.0;
    m_wheelTurn = 0;
    m_wheelScroll = 0;
    m_hBar->setRange(0, 0);
    m_vBar->setRange(0, 0);
    if (auto* frame = qobject_cast<CChildFrame*>(parentWidget())) {
        frame->SetHoldsImage();
        const QSize whole(image.width, image.height);
        frame->PlaceWithClientSize(kImageWindowOrigin, ClientSizeFor(whole, frame->ClientRoom(kImageWindowOrigin)));
        // The frame lays out its widget later; the bars need the new size now.
        if (frame->layout())
            frame->layout()->activate();
    }
    // The state takes the image only after this: the bars are laid out for its size here.
    LayOutScrollBars(QSize(image.width, image.height));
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
    // the preview of Mode 2's mask, highlight, numbers, control points, curve, from bottom to top.
    DrawMaskPreview(dc, *clip);
    DrawHighlight(dc, *clip, SelectionColor());
    DrawNumbers(dc, ScreenMap{});
    DrawSearchArea(dc, ScreenMap{});
    DrawEditTrace(dc, ScreenMap{});
}

void COstranaView::DrawEditTrace(platform::DeviceContext& dc, const ScreenMap& map)
{
    if (!m_tracing || m_trace.size() < 2)
        return;
    QPainter& painter = dc.Painter();
    const QPen previousPen = painter.pen();
    dc.SelectPen(res::defaults::kAreaColor, 1);
    for (std::size_t i = 0; i + 1 < m_trace.size(); ++i) {
        const QPoint from = map(m_trace[i].x, m_trace[i].y);
        const QPoint to = map(m_trace[i + 1].x, m_trace[i + 1].y);
        dc.MoveTo(from.x(), from.y());
        dc.LineTo(to.x(), to.y());
    }
    painter.setPen(previousPen);
}

void COstranaView::SetEditTool(EditTool tool)
{
    m_editTool = tool;
    m_tracing = false;
    m_trace.clear();
    Invalidate();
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
        if (!area.isEmpty()) {
            PaintLabelPixels(set.labelMap.get(), app.m_width, set.selected, rgb, *target, area);
            // The further rows selected in the list, for the edits.
            for (const int slot : app.Flow().SelectedRegions())
                if (slot != set.selected && set.Holds(slot))
                    PaintLabelPixels(set.labelMap.get(), app.m_width, slot, rgb, *target, area);
        }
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

void COstranaView::DrawMaskPreview(platform::DeviceContext& dc, const QRect& clip)
{
    COstranaApp& app = App();
    if (!app.Flow().IsMaskPreviewOn())
        return;
    const mode2::MaskPlan* plan = app.Flow().MaskPreview();
    QImage* target = dc.TargetImage();
    if (!plan || !plan->bytes.bytes || !target || target->depth() != 32)
        return;
    const PixelSurface surface{reinterpret_cast<std::uint32_t*>(target->bits()), target->width(), target->height(),
                               target->bytesPerLine() / 4};
    const QRect area = clip.intersected(QRect(0, 0, app.m_width, app.m_height));
    mode2::PaintMaskPreview(plan->bytes, app.m_width, surface, area.left(), area.top(), area.right() + 1,
                            area.bottom() + 1, res::defaults::kMaskPreviewColor);
}

COLORREF COstranaView::SelectionColor() const
{
    const COstranaApp& app = App();
    return app.m_pTabList ? app.m_pTabList->GetSelectionColor() : res::defaults::kSelectionColor;
}

QPoint COstranaView::ScreenMap::operator()(int x, int y) const
{
    return QPoint(zoom::ImageToScreen(x, zoom) - scroll.x(), zoom::ImageToScreen(y, zoom) - scroll.y());
}

void COstranaView::DrawNumbers(platform::DeviceContext& dc, const ScreenMap& map)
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
        // A number is drawn to the right of and below its point, within this much: those whose
        // box misses the part being drawn are passed over.
        const std::optional<QRect> clip = dc.GetClipBox();
        const QRect reach = clip ? clip->adjusted(-64, -32, 0, 0) : QRect();
        // At screen size wherever the zoom puts their pixel.
        for (int i = 0; i < count; ++i) {
            if (!set.Holds(i))
                continue;
            const QPoint at = map(set.position[i].x, set.position[i].y);
            if (clip && !reach.contains(at))
                continue;
            dc.TextOut(at.x(), at.y(), QString::number(i + 1));
        }
    }
    painter.setFont(previousFont);
}

void COstranaView::DrawSearchArea(platform::DeviceContext& dc, const ScreenMap& map)
{
    const COstranaApp& app = App();
    if (app.m_areaPointCount == 0)
        return;
    if (QImage* target = dc.TargetImage(); target && target->format() == QImage::Format_RGB32) {
        // Into an image the core draws the marks and the curve, pixel for pixel as ostrana-cli
        // draws its overlays.
        PixelSurface surface;
        surface.bits = reinterpret_cast<std::uint32_t*>(target->bits());
        surface.width = target->width();
        surface.height = target->height();
        surface.stride = target->bytesPerLine() / 4;
        const QRect clip = dc.GetClipBox().value_or(QRect()).intersected(target->rect());
        overlay::DrawSearchArea(app, surface, overlay::Clip{clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1});
        return;
    }
    QPainter& painter = dc.Painter();
    const QPen previousPen = painter.pen();
    const QBrush previousBrush = painter.brush();
    dc.SelectPen(res::defaults::kAreaColor, 1);
    dc.SelectBrush(res::defaults::kAreaColor);
    const int points = std::min(app.m_areaPointCount, kAreaPointCapacity);
    for (int i = 0; i < points; ++i) {
        // The discs keep their screen size at every zoom.
        const QPoint p = map(app.m_areaPoints[i].x, app.m_areaPoints[i].y);
        const int r = res::defaults::kAreaPointRadius;
        dc.Ellipse(p.x() - r, p.y() - r, p.x() + r, p.y() + r);
    }
    if (app.m_areaClosed && app.m_curveX && app.m_curveY) {
        // One segment per pair of samples, through the zoomed pixel of each; the casts
        // truncate toward zero.
        for (int i = 0; i + 1 < app.m_curveCount; ++i) {
            const QPoint from = map(static_cast<int>(app.m_curveX[i]), static_cast<int>(app.m_curveY[i]));
            const QPoint to = map(static_cast<int>(app.m_curveX[i + 1]), static_cast<int>(app.m_curveY[i + 1]));
            dc.MoveTo(from.x(), from.y());
            dc.LineTo(to.x(), to.y());
        }
    }
    painter.setBrush(previousBrush);
    painter.setPen(previousPen);
}

QSize COstranaView::FrameSize() const
{
    // The frame covers the whole image even where the window does not show it, so that the
    // colour shown can be read at every pixel of the image. Zoomed, the window's size says
    // nothing about the frame.
    QSize frame = (m_zoom == 1.0 ? size() : QSize()).expandedTo(QSize(1, 1));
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
    const QRect area = m_presentedStale ? m_presented.rect()
                                        : clip.united(m_presentedDirty).intersected(m_presented.rect());
    m_presentedDirty = QRect();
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
    else if (!m_presentedDirty.isNull())
        ComposeFrame(m_presentedDirty);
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
    if (OverScrollBars(point))
        return;
    Workflow& flow = app.Flow();
    AddPendingAreaPoint();
    m_pressAddedPoint = false;
    const QPoint pixel = ImagePointAt(point);
    const int x = pixel.x();
    const int y = pixel.y();
    // Area entry takes precedence over both modes.
    if (app.m_pFunctionDlg && app.m_pFunctionDlg->IsAreaEntryOn()) {
        PressAreaPoint(pixel);
        return;
    }
    // Then an edit tool; the workflow refuses every edit during a run.
    if (m_editTool == EditTool::Delete) {
        flow.DeleteRegionAt(x, y);
        return;
    }
    if (m_editTool == EditTool::Split || m_editTool == EditTool::Add) {
        if (flow.CanEdit()) {
            m_tracing = true;
            m_trace.assign(1, Point{x, y});
        }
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
    if (OverScrollBars(point))
        return;
    AddPendingAreaPoint();
    const QPoint pixel = ImagePointAt(point);
    App().Flow().AddAreaPoint(pixel.x(), pixel.y());
}

void COstranaView::OnLButtonDblClk(QPoint point)
{
    const QPoint pixel = ImagePointAt(point);
    if (OverScrollBars(point) || !App().Flow().IsInsideImage(pixel.x(), pixel.y())) {
        // Not a double click on the image: its first press counts as a press alone.
        AddPendingAreaPoint();
        m_pressAddedPoint = false;
        return;
    }
    CloseAreaByDoubleClick();
}

void COstranaView::PressAreaPoint(QPoint pixel)
{
    Workflow& flow = App().Flow();
    if (flow.IsRunning() || !flow.IsInsideImage(pixel.x(), pixel.y()))
        return;
    if (flow.AreaPointDiscards()) {
        m_pendingPoint = pixel;
        m_pointPending = true;
        m_pPendingPress->start(QApplication::doubleClickInterval());
        return;
    }
    m_pressAddedPoint = flow.AddAreaPoint(pixel.x(), pixel.y());
}

void COstranaView::AddPendingAreaPoint()
{
    if (!std::exchange(m_pointPending, false))
        return;
    m_pPendingPress->stop();
    App().Flow().AddAreaPoint(m_pendingPoint.x(), m_pendingPoint.y());
}

void COstranaView::CloseAreaByDoubleClick()
{
    COstranaApp& app = App();
    Workflow& flow = app.Flow();
    const bool pending = std::exchange(m_pointPending, false);
    m_pPendingPress->stop();
    const bool pressAdded = std::exchange(m_pressAddedPoint, false);
    // The points the area would close through, the first press's included: a press that waits
    // would forget a closed area and start a new one with its point.
    const int points = pending ? (app.m_areaClosed ? 0 : app.m_areaPointCount) + 1 : app.m_areaPointCount;
    if (points < kMinAreaPoints) {
        // Nothing closes, so the double click changes nothing: its first press's point is taken
        // back, or was never added, and the results and a closed area stay.
        if (pressAdded)
            flow.TakeBackAreaPoint();
        // Said while an area is being entered; a double click on a cell out of habit is no
        // attempt to close one.
        const bool entering = app.m_pFunctionDlg && app.m_pFunctionDlg->IsAreaEntryOn();
        if (entering || app.m_areaPointCount > 0)
            app.ShowStatusText(res::Tr(res::kStatusAreaTooFewPoints));
        return;
    }
    if (pending)
        flow.AddAreaPoint(m_pendingPoint.x(), m_pendingPoint.y());
    if (flow.CloseSearchArea())
        EndAreaEntry();
}

void COstranaView::EndAreaEntry()
{
    if (FunctionDlgOps* panel = App().m_pFunctionDlg)
        panel->ClearAreaEntry();
}

void COstranaView::OnRButtonDblClk(QPoint /*point*/) {}

void COstranaView::OnLButtonUp(QPoint point)
{
    if (!std::exchange(m_tracing, false))
        return;
    const QPoint pixel = ImagePointAt(point);
    const Point end{pixel.x(), pixel.y()};
    std::vector<Point> trace = std::move(m_trace);
    m_trace.clear();
    if (trace.empty())
        return;
    if (!(trace.back() == end))
        trace.push_back(end);
    Invalidate();
    Workflow& flow = App().Flow();
    if (m_editTool == EditTool::Split) {
        flow.SplitAlong(trace.front(), trace.back());
        return;
    }
    // An outline that encloses at least a pixel's width both ways; else the press was a click.
    int minX = trace.front().x, maxX = minX, minY = trace.front().y, maxY = minY;
    for (const Point& p : trace) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    if (trace.size() >= 3 && maxX - minX >= 2 && maxY - minY >= 2)
        flow.AddOutline(trace);
    else
        flow.AddPatchAt(trace.front().x, trace.front().y);
}

void COstranaView::OnMouseMove(QPoint point)
{
    COstranaApp& app = App();
    const QPoint pixel = ImagePointAt(point);
    const int x = pixel.x();
    const int y = pixel.y();
    if (m_tracing && !m_trace.empty()) {
        // The split's line runs from the press to the pointer; the outline follows the pointer.
        const Point at{x, y};
        if (m_editTool == EditTool::Split)
            m_trace.resize(1);
        if (!(m_trace.back() == at))
            m_trace.push_back(at);
        Invalidate();
    }
    if (OverScrollBars(point) || !app.m_red || !app.m_green || !app.m_blue || !app.m_imageLoaded || !app.Flow().IsInsideImage(x, y) ||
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
    const QPoint pixel = ImagePointAt(cursor);
    // Over the image up to and including x = m_width and y = m_height (in image pixels at every
    // zoom), and over the part of it the workspace and the scroll bars leave in view: an image
    // larger than the window is left where the user sees it end.
    const QRect shown = visibleRegion().boundingRect().intersected(PictureViewport()).adjusted(0, 0, 1, 1);
    if (0 <= pixel.x() && pixel.x() <= app.m_width && 0 <= pixel.y() && pixel.y() <= app.m_height &&
        (shown.isEmpty() || shown.contains(cursor)))
        return;
    if (app.m_areaPointCount >= 1 && !app.m_areaClosed) {
        const Point& newest = app.m_areaPoints[static_cast<std::size_t>(app.m_areaPointCount - 1)];
        if (app.Flow().IsInsideImage(newest.x, newest.y) && app.Flow().CloseSearchArea())
            EndAreaEntry();
    }
}

void COstranaView::Invalidate()
{
    m_presentedStale = true;
    update();
}

void COstranaView::InvalidatePixels(int minX, int minY, int maxX, int maxY)
{
    if (m_presentedStale) {
        update();
        return;
    }
    const QRect pixels(QPoint(minX, minY), QPoint(maxX, maxY));
    m_presentedDirty = m_presentedDirty.united(pixels);
    if (m_zoom == 1.0)
        update(pixels.translated(-ScrollOffset()));
    else
        update();
}

void COstranaView::paintEvent(QPaintEvent* event)
{
    if (m_zoom != 1.0 && HoldsImage()) {
        PaintZoomed(event->rect());
        return;
    }
    // At 1:1 the frame is the picture itself, shown from the scroll position.
    const QRect shown = event->rect().intersected(PictureViewport());
    if (shown.isEmpty())
        return;
    const QRect source = shown.translated(ScrollOffset());
    ComposeFrame(source);
    QPainter painter(this);
    painter.drawImage(shown.topLeft(), m_presented, source);
}

// ---------------------------------------------------------------- zoom

bool COstranaView::HoldsImage() const
{
    const COstranaApp& app = App();
    return app.m_imageLoaded && app.m_width > 0 && app.m_height > 0 && app.Flow().Display() == this &&
           m_bitmap.width() >= app.m_width && m_bitmap.height() >= app.m_height;
}

QSize COstranaView::ZoomedSize() const
{
    const COstranaApp& app = App();
    return QSize(zoom::ZoomedLength(app.m_width, m_zoom), zoom::ZoomedLength(app.m_height, m_zoom));
}

QPoint COstranaView::ScrollOffset() const { return QPoint(m_hBar->value(), m_vBar->value()); }

QRect COstranaView::PictureViewport() const
{
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return QRect(0, 0, width() - (m_vBar->isHidden() ? 0 : extent), height() - (m_hBar->isHidden() ? 0 : extent));
}

bool COstranaView::OverScrollBars(QPoint client) const
{
    return (!m_hBar->isHidden() || !m_vBar->isHidden()) && !PictureViewport().contains(client);
}

QPoint COstranaView::ImagePointAt(QPoint client) const
{
    const QPoint scrolled = client + ScrollOffset();
    return QPoint(zoom::ScreenToImage(scrolled.x(), m_zoom), zoom::ScreenToImage(scrolled.y(), m_zoom));
}

void COstranaView::LayOutScrollBars() { LayOutScrollBars(HoldsImage() ? ZoomedSize() : QSize(0, 0)); }

void COstranaView::LayOutScrollBars(QSize zoomed)
{
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QSize client = size();
    // A bar takes room from the other direction, which may then need its bar too.
    bool needH = zoomed.width() > client.width();
    bool needV = zoomed.height() > client.height();
    if (needH && !needV)
        needV = zoomed.height() > client.height() - extent;
    if (needV && !needH)
        needH = zoomed.width() > client.width() - extent;
    const QSize viewport(std::max(client.width() - (needV ? extent : 0), 0),
                         std::max(client.height() - (needH ? extent : 0), 0));
    m_hBar->setGeometry(0, client.height() - extent, viewport.width(), extent);
    m_vBar->setGeometry(client.width() - extent, 0, extent, viewport.height());
    m_hBar->setRange(0, needH ? zoomed.width() - viewport.width() : 0);
    m_vBar->setRange(0, needV ? zoomed.height() - viewport.height() : 0);
    m_hBar->setPageStep(std::max(viewport.width(), 1));
    m_vBar->setPageStep(std::max(viewport.height(), 1));
    m_hBar->setVisible(needH);
    m_vBar->setVisible(needV);
}

void COstranaView::ScrollTo(QPoint offset)
{
    m_hBar->setValue(offset.x());
    m_vBar->setValue(offset.y());
}

void COstranaView::LayOutForZoom()
{
    auto* frame = qobject_cast<platform::ChildFrame*>(parentWidget());
    if (!frame || !HoldsImage()) {
        LayOutScrollBars();
        return;
    }
    const QPoint topLeft = frame->ClientTopLeft();
    // At every zoom the window takes no more than the workspace holds from where it stands, the
    // view scrolling inside, so its title bar and scroll bars stay in reach.
    const QSize client = ClientSizeFor(ZoomedSize(), frame->ClientRoom(topLeft));
    frame->PlaceWithClientSize(topLeft, client);
    // The frame lays out its widget later; the bars need the new size now.
    if (size() != client && frame->layout())
        frame->layout()->activate();
    LayOutScrollBars();
}

QSize COstranaView::ClientSizeFor(QSize picture, QSize room) const
{
    room = room.expandedTo(kZoomMinimumClient.boundedTo(picture));
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    bool needH = picture.width() > room.width();
    bool needV = picture.height() > room.height();
    if (needH && !needV)
        needV = picture.height() + extent > room.height();
    if (needV && !needH)
        needH = picture.width() + extent > room.width();
    return QSize(std::min(picture.width() + (needV ? extent : 0), room.width()),
                 std::min(picture.height() + (needH ? extent : 0), room.height()));
}

void COstranaView::ApplyZoom(double zoomFactor, QPoint anchor, bool toCentre)
{
    if (!HoldsImage())
        return;
    const double next = zoom::Clamp(zoomFactor);
    const QPoint scrolled = anchor + ScrollOffset();
    // The image position under the anchor, and the pixel it lies in.
    const double u = scrolled.x() / m_zoom;
    const double v = scrolled.y() / m_zoom;
    const QPoint pixel = ImagePointAt(anchor);
    m_zoom = next;
    m_presentedStale = true;
    LayOutForZoom();
    const QPoint target = toCentre ? PictureViewport().center() : anchor;
    // The scroll offset that puts the position back under the target, moved onto the pixel
    // itself where the zoomed pixels' grid allows it (always above 1:1).
    const auto keep = [this](int at, double position, int imagePixel, int maximum) {
        int offset = static_cast<int>(std::lround(position * m_zoom)) - at;
        while (zoom::ScreenToImage(at + offset, m_zoom) < imagePixel)
            ++offset;
        while (zoom::ScreenToImage(at + offset, m_zoom) > imagePixel)
            --offset;
        return std::clamp(offset, 0, maximum);
    };
    ScrollTo(QPoint(keep(target.x(), u, pixel.x(), m_hBar->maximum()),
                    keep(target.y(), v, pixel.y(), m_vBar->maximum())));
    update();
}

void COstranaView::SetZoomAbout(double zoomFactor, QPoint anchor) { ApplyZoom(zoomFactor, anchor, false); }

void COstranaView::SetZoom(double zoomFactor)
{
    ApplyZoom(zoomFactor, PictureViewport().center(), true);
}

void COstranaView::ZoomIn() { SetZoom(zoom::StepIn(m_zoom)); }
void COstranaView::ZoomOut() { SetZoom(zoom::StepOut(m_zoom)); }
void COstranaView::ZoomActualSize() { SetZoom(1.0); }

void COstranaView::ZoomToFit()
{
    auto* frame = qobject_cast<platform::ChildFrame*>(parentWidget());
    if (!frame || !HoldsImage())
        return;
    const COstranaApp& app = App();
    const QSize room = frame->ClientRoom(frame->ClientTopLeft());
    if (room.width() <= 0 || room.height() <= 0)
        return;
    double fit = zoom::Clamp(std::min(static_cast<double>(room.width()) / app.m_width,
                                      static_cast<double>(room.height()) / app.m_height));
    // The quotient may round up past the room by a pixel.
    for (int i = 0; i < 8 && fit > zoom::kMin &&
                    (zoom::ZoomedLength(app.m_width, fit) > room.width() ||
                     zoom::ZoomedLength(app.m_height, fit) > room.height());
         ++i)
        fit = zoom::Clamp(fit * (1 - 1e-9));
    SetZoom(fit);
}

void COstranaView::resizeEvent(QResizeEvent* event)
{
    platform::View::resizeEvent(event);
    LayOutScrollBars();
}

void COstranaView::wheelEvent(QWheelEvent* event)
{
    if (HoldsImage() && (event->modifiers() & Qt::ControlModifier)) {
        // Ctrl+wheel zooms by a step per notch about the pointer; a fine wheel's parts add up.
        m_wheelTurn += event->angleDelta().y();
        const QPoint at = event->position().toPoint();
        for (; m_wheelTurn >= kWheelNotch; m_wheelTurn -= kWheelNotch)
            SetZoomAbout(zoom::StepIn(m_zoom), at);
        for (; m_wheelTurn <= -kWheelNotch; m_wheelTurn += kWheelNotch)
            SetZoomAbout(zoom::StepOut(m_zoom), at);
        event->accept();
        return;
    }
    // The wheel scrolls a few lines a notch: the view while it has a bar in that direction,
    // else the workspace's bar (whose own step is a large part of the workspace).
    const QPoint delta = event->angleDelta();
    const bool vertical = std::abs(delta.y()) >= std::abs(delta.x());
    QScrollBar* bar = vertical ? m_vBar : m_hBar;
    if (bar->isHidden()) {
        auto* frame = qobject_cast<platform::ChildFrame*>(parentWidget());
        QMdiArea* area = frame ? frame->mdiArea() : nullptr;
        bar = !area ? nullptr : vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
        if (bar && (bar->isHidden() || bar->maximum() == bar->minimum()))
            bar = nullptr;
    }
    if (!bar) {
        event->ignore();
        return;
    }
    m_wheelScroll += vertical ? delta.y() : delta.x();
    const int perNotch = std::max(QApplication::wheelScrollLines(), 1) * kScrollLineStep;
    const int pixels = m_wheelScroll * perNotch / kWheelNotch;
    // What is left of a fine wheel's turn adds to the next one.
    m_wheelScroll -= pixels * kWheelNotch / perNotch;
    bar->setValue(bar->value() - pixels);
    event->accept();
}

void COstranaView::PaintZoomed(const QRect& exposed)
{
    COstranaApp& app = App();
    const QRect shown = exposed.intersected(PictureViewport());
    if (shown.isEmpty())
        return;
    const QPoint scroll = ScrollOffset();
    const QRect picture = QRect(-scroll, ZoomedSize()).intersected(shown);
    QPainter painter(this);
    QRegion background(shown);
    background -= picture;
    for (const QRect& r : background)
        painter.fillRect(r, palette().color(backgroundRole()));

    // Only the exposed part is scaled, from the off-screen image and the highlight; the frame
    // at 1:1 is left to be composed when it is read.
    if (!picture.isEmpty()) {
        if (m_zoomedPart.width() < picture.width() || m_zoomedPart.height() < picture.height())
            m_zoomedPart = QImage(picture.size().expandedTo(m_zoomedPart.size()), QImage::Format_RGB32);
        if (!m_zoomedPart.isNull()) {
            zoom::Source source;
            source.bits = reinterpret_cast<const std::uint32_t*>(m_bitmap.constBits());
            source.width = app.m_width;
            source.height = app.m_height;
            source.stride = static_cast<int>(m_bitmap.bytesPerLine() / 4);
            const RegionSet& set = app.ActiveSet();
            if (set.selected != -1 && set.labelMap) {
                source.labels = set.labelMap.get();
                source.selected = set.selected;
                source.highlight = platform::ColorFromRef(SelectionColor()).rgb();
            }
            const QPoint origin = picture.topLeft() + scroll;
            auto* out = reinterpret_cast<std::uint32_t*>(m_zoomedPart.bits());
            const int outStride = static_cast<int>(m_zoomedPart.bytesPerLine() / 4);
            if (zoom::ScaleToScreen(source, m_zoom, origin.x(), origin.y(), picture.width(), picture.height(), out,
                                    outStride))
                painter.drawImage(picture.topLeft(), m_zoomedPart, QRect(QPoint(0, 0), picture.size()));
        }
    }

    // The overlays over the zoomed picture, at screen size.
    painter.setClipRect(shown);
    platform::DeviceContext dc(painter, shown);
    const ScreenMap map{m_zoom, scroll};
    DrawNumbers(dc, map);
    DrawSearchArea(dc, map);
}
