#include "view/ostrana_view.h"

#include <QApplication>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <algorithm>

#include "app/ostrana_app.h"
#include "platform/device_context.h"
#include "platform/handlers.h"
#include "platform/mdi_frame.h"
#include "core/image/image_file.h"
#include "core/recognition/primitives.h"
#include "view/progress_dlg.h"
#include "core/recognition/search_area.h"
#include "res/strings.h"

namespace {
constexpr int kAreaTimerId = 100;
constexpr int kAreaTimerPeriodMs = 100;
constexpr QPoint kImageWindowOrigin(250, 50);

// Drawing of the overlays.
constexpr COLORREF kDefaultSelectionColor = 0x0000FF00; // the list page's colour until changed
constexpr COLORREF kNumberTextColor = 0x00000000;
constexpr COLORREF kNumberBackColor = 0x00FFFFFF;
constexpr const char kNumberFace[] = "arial";
constexpr int kNumberHeight = 16;
constexpr COLORREF kAreaColor = 0x000000FF;
constexpr int kPointRadius = 3;

// The pages' fill colour until the user picks another, for a mode without its page.
constexpr COLORREF kInitialFillColor = 0x000000FF;

COLORREF ActiveFillColor(const COstranaApp& app)
{
    COLORREF color = kInitialFillColor;
    app.GetFillColor(color);
    return color;
}

// What a Mode 1 click reads from the windows.
class ViewClickHost : public ManualClickHost {
public:
    ViewClickHost(COstranaView& view, COstranaApp& app) : m_view(view), m_app(app) {}
    bool GetColorWindow(int x, int y, ColorWindow& w) override
    {
        return m_view.GetColorWindow(x, y, w.loR, w.hiR, w.loG, w.hiG, w.loB, w.hiB);
    }
    COLORREF GetFillColor() override { return ActiveFillColor(m_app); }
    void GetMaskPixelLimits(int& maxCount, int& minCount) override
    {
        if (m_app.m_pFunctionDlg)
            m_app.m_pFunctionDlg->GetMaskPixelLimits(maxCount, minCount);
    }

private:
    COstranaView& m_view;
    COstranaApp& m_app;
};

// What an automatic run reads from the windows, and its progress window.
class ViewRunHost : public AutoRunHost {
public:
    ViewRunHost(COstranaApp& app, QPointer<ProgressDlg> progress) : m_app(app), m_progress(progress) {}
    void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB, int& highB) override
    {
        if (m_app.m_pFunctionDlg)
            m_app.m_pFunctionDlg->GetToleranceOffsets(lowR, highR, lowG, highG, lowB, highB);
    }
    void GetMaskPixelLimits(int& maxCount, int& minCount) override
    {
        if (m_app.m_pFunctionDlg)
            m_app.m_pFunctionDlg->GetMaskPixelLimits(maxCount, minCount);
    }
    COLORREF GetFillColor() override { return ActiveFillColor(m_app); }
    void SetProgress(int position) override
    {
        if (m_progress)
            m_progress->SetPos(position);
    }
    bool PumpMessages() override
    {
        // A progress window gone with its owner can no longer be cancelled: the run stops.
        if (!m_progress) {
            QApplication::processEvents(QEventLoop::AllEvents);
            return true;
        }
        const bool cancel = m_progress->PumpMessages();
        return cancel || !m_progress || m_app.IsCloseRequested();
    }

private:
    COstranaApp& m_app;
    QPointer<ProgressDlg> m_progress;
};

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
    ReleaseEngineBuffers();
    if (COstranaApp* app = COstranaApp::Get()) {
        app->ReleaseImageBuffers();
        app->m_imageLoaded = false;
    }
}

COstranaApp& COstranaView::App() const
{
    return *COstranaApp::Get();
}

void COstranaView::ReleaseEngineBuffers()
{
    m_manualEngine.ReleaseBuffers();
    m_autoEngine.ReleaseBuffers();
}

bool COstranaView::MayChangeState() const { return !App().IsRunActive(); }

void COstranaView::OnInitialUpdate()
{
    const QSize client = size().isEmpty() ? QSize(1, 1) : size();
    m_bitmap = QImage(client, QImage::Format_RGB32);
    m_bitmap.fill(Qt::white);
    SetTimer(kAreaTimerId, kAreaTimerPeriodMs);
}

bool COstranaView::ReadBitmap(const QString& path, DecodedImage& out)
{
    // The name as the file system spells it, whatever its encoding.
    switch (image::ReadImageFile(QFile::encodeName(path).toStdString(), out).outcome) {
    case LoadOutcome::Loaded:
        return true;
    case LoadOutcome::NotBitmap:
        platform::MessageBox(this, QString::fromUtf8(res::kMsgBitmapHandleFailed), QString());
        return false;
    case LoadOutcome::NoMemory:
        platform::MessageBox(this, QString::fromUtf8(res::kMsgMemoryAllocFailed), QString());
        return false;
    }
    return false;
}

void COstranaView::InstallImage(DecodedImage&& image)
{
    COstranaApp& app = App();
    ReleaseEngineBuffers();
    m_bitmap = WrapBitmap(image);
    app.m_width = image.width;
    app.m_height = image.height;
    app.m_red = std::move(image.red);
    app.m_green = std::move(image.green);
    app.m_blue = std::move(image.blue);
    app.m_manual.labelMap = std::move(image.manualLabels);
    app.m_auto.labelMap = std::move(image.autoLabels);
    m_presented = QImage();
    m_presentedStale = true;

    if (auto* frame = qobject_cast<platform::ChildFrame*>(parentWidget()))
        frame->PlaceWithClientSize(kImageWindowOrigin, QSize(app.m_width, app.m_height));
    Invalidate();
}

bool COstranaView::LoadBitmapFile(const QString& path)
{
    DecodedImage image;
    if (!ReadBitmap(path, image))
        return false;
    InstallImage(std::move(image));
    return true;
}

void COstranaView::RepaintOriginal()
{
    const COstranaApp& app = App();
    if (!app.m_red || !app.m_green || !app.m_blue || m_bitmap.isNull())
        return;
    const int w = std::min(app.m_width, m_bitmap.width());
    const int h = std::min(app.m_height, m_bitmap.height());
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_bitmap.scanLine(y));
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(app.m_width);
        for (int x = 0; x < w; ++x)
            line[x] =
                qRgb(app.m_red[row + x] & 0xFF, app.m_green[row + x] & 0xFF, app.m_blue[row + x] & 0xFF);
    }
    m_presentedStale = true;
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
        app.m_pTabList ? app.m_pTabList->GetSelectionColor() : kDefaultSelectionColor;
    DrawHighlight(dc, *clip, selectionColor);
    DrawNumbers(dc);
    DrawSearchArea(dc);
}

void COstranaView::DrawHighlight(platform::DeviceContext& dc, const QRect& clip, COLORREF color)
{
    const COstranaApp& app = App();
    const RegionSet& set = app.m_mode == MODE_AUTO ? app.m_auto : app.m_manual;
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
    dc.SetTextColor(kNumberTextColor);
    dc.SetBkColor(kNumberBackColor);
    dc.SelectFont(kNumberFace, kNumberHeight);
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
    dc.SelectPen(kAreaColor, 1);
    dc.SelectBrush(kAreaColor);
    const int points = std::min(app.m_areaPointCount, kAreaPointCapacity);
    for (int i = 0; i < points; ++i) {
        const Point& p = app.m_areaPoints[i];
        dc.Ellipse(p.x - kPointRadius, p.y - kPointRadius, p.x + kPointRadius, p.y + kPointRadius);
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

bool COstranaView::IsInsideImage(int x, int y) const
{
    const COstranaApp& app = App();
    return 0 < x && x < app.m_width && 0 < y && y < app.m_height;
}

bool COstranaView::GetColorWindow(int x, int y, int& loR, int& hiR, int& loG, int& hiG, int& loB, int& hiB)
{
    COstranaApp& app = App();
    if (!app.m_imageLoaded || !IsInsideImage(x, y))
        return false;
    int lowR = 0, highR = 0, lowG = 0, highG = 0, lowB = 0, highB = 0;
    if (app.m_pFunctionDlg)
        app.m_pFunctionDlg->GetToleranceOffsets(lowR, highR, lowG, highG, lowB, highB);
    // The colour the user sees there, highlight and numbers included.
    const QImage& frame = PresentedFrame();
    if (!frame.rect().contains(x, y))
        return false;
    const QRgb shown = frame.pixel(x, y);
    const ColorWindow window =
        MakeColorWindow(qRed(shown), qGreen(shown), qBlue(shown), lowR, highR, lowG, highG, lowB, highB);
    loR = window.loR;
    hiR = window.hiR;
    loG = window.loG;
    hiG = window.hiG;
    loB = window.loB;
    hiB = window.hiB;
    return true;
}

void COstranaView::CloseSearchArea(int x, int y)
{
    if (!MayChangeState() || !IsInsideImage(x, y))
        return;
    COstranaApp& app = App();
    const bool closed = CloseSearchAreaCore(app);
    // Also after a failure: the previous curve may be gone and must not be drawn any more.
    Invalidate();
    if (closed && app.m_pFileInfoDlg)
        app.m_pFileInfoDlg->UpdateInfo();
}

void COstranaView::AddAreaPoint(int x, int y)
{
    if (!MayChangeState())
        return;
    COstranaApp& app = App();
    if (app.m_areaClosed)
        app.ClearSearchArea();
    if (app.m_manual.count != 0 || app.m_auto.count != 0) {
        // A new area invalidates the results measured against the old one.
        if (app.m_pTabList) {
            app.m_pTabList->ClearList();
            app.m_pTabList->SetupColumns();
        }
        app.ResetResults();
        app.RestoreImagePixels();
        app.ClearHistogramReady();
        if (app.m_pTabList)
            app.m_pTabList->RedrawPage();
        app.RefreshImageView();
    }
    app.m_areaPoints[static_cast<std::size_t>(app.m_areaPointCount)] = Point{x, y};
    if (++app.m_areaPointCount >= kAreaPointCapacity)
        app.m_areaPointCount = 0;
    Invalidate();
}

void COstranaView::RecognizeManual(int x, int y)
{
    COstranaApp& app = App();
    if (!MayChangeState())
        return;
    if (app.m_auto.count != 0) {
        // Manual results are never held together with automatic ones.
        if (app.m_pTabList) {
            app.m_pTabList->ClearList();
            app.m_pTabList->SetupColumns();
        }
        app.ResetResults();
        app.RestoreImagePixels();
        // The discarded paint must not stay on screen should the click be refused.
        Invalidate();
    }
    // The colour window is taken around the colour shown at the click; after the discard above
    // that is the unpainted colour, which the frame now shows.
    ViewClickHost host(*this, app);
    const ManualResult result = m_manualEngine.Recognize(app, x, y, host, Surface());
    if (result.outcome == ManualOutcome::Stored || result.outcome == ManualOutcome::EmptyRegion)
        Invalidate();
    if (result.outcome != ManualOutcome::Stored)
        return;
    app.RefreshPagesForResult(MODE_MANUAL);
}

void COstranaView::UndoLastManual()
{
    COstranaApp& app = App();
    if (!MayChangeState() || app.m_manual.count == 0)
        return;
    m_manualEngine.UndoLast(app, Surface());
    // The off-screen image changed; the caller schedules the repaint.
    m_presentedStale = true;
}

void COstranaView::RecognizeAutomatic()
{
    COstranaApp& app = App();
    if (!MayChangeState())
        return;
    app.BeginRun();

    // Owned by the main window, as the panels are; guarded all the same.
    QPointer<ProgressDlg> progress = new ProgressDlg;
    progress->CreateAndShow(app.MainWindow());
    progress->SetPos(1);

    if (app.m_pTabList) {
        app.m_pTabList->ClearList();
        app.m_pTabList->SetupColumns();
    }
    app.ResetResults();
    app.RestoreImagePixels();

    ViewRunHost host(app, progress);
    switch (m_autoEngine.Run(app, host, Surface())) {
    case AutoOutcome::Completed:
        Invalidate();
        app.RefreshPagesForResult(MODE_AUTO);
        break;
    case AutoOutcome::Cancelled:
        app.RestoreImagePixels();
        Invalidate();
        break;
    case AutoOutcome::NoMemory:  // the message has been shown; the results are gone already
    case AutoOutcome::Abandoned: // the state changed under the run; show what is held now
        Invalidate();
        break;
    }
    delete progress.data();
    app.EndRun();
}

void COstranaView::OnLButtonDown(QPoint point)
{
    COstranaApp& app = App();
    if (!app.m_red || !app.m_green || !app.m_blue)
        return;
    const int x = point.x();
    const int y = point.y();
    // Area entry takes precedence over both modes.
    if (app.m_pFunctionDlg && app.m_pFunctionDlg->IsAreaEntryOn()) {
        if (MayChangeState() && app.m_imageLoaded && IsInsideImage(x, y))
            AddAreaPoint(x, y);
        return;
    }
    if (app.m_mode == MODE_MANUAL) {
        // RecognizeManual refuses points outside the image itself, with its message.
        if (MayChangeState() && app.m_pModePage1 && app.m_pModePage1->IsStartOn())
            RecognizeManual(x, y);
    } else if (app.m_mode == MODE_AUTO) {
        if (app.m_pModePage2 && app.m_pModePage2->IsTargetPickOn() && IsInsideImage(x, y)) {
            // The unpainted colour, not the fill shown over it.
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(app.m_width) +
                                  static_cast<std::size_t>(x);
            app.m_targetColor = {app.m_red[i], app.m_green[i], app.m_blue[i]};
            app.m_pModePage2->ShowTargetColor();
        }
    }
}

void COstranaView::OnRButtonDown(QPoint point)
{
    // The right button adds a point in every mode, with or without area entry.
    if (MayChangeState() && App().m_imageLoaded && IsInsideImage(point.x(), point.y()))
        AddAreaPoint(point.x(), point.y());
}

void COstranaView::OnLButtonDblClk(QPoint point)
{
    if (MayChangeState())
        CloseSearchArea(point.x(), point.y());
}

void COstranaView::OnRButtonDblClk(QPoint /*point*/) {}

void COstranaView::OnMouseMove(QPoint point)
{
    COstranaApp& app = App();
    const int x = point.x();
    const int y = point.y();
    if (!app.m_red || !app.m_green || !app.m_blue || !app.m_imageLoaded || !IsInsideImage(x, y) ||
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
    if (!app.m_red || !app.m_green || !app.m_blue || !app.m_imageLoaded || !MayChangeState())
        return;
    if (id != kAreaTimerId || !app.m_pFunctionDlg || !app.m_pFunctionDlg->IsAreaEntryOn())
        return;
    const QPoint cursor = mapFromGlobal(platform::GetCursorPos());
    // Over the image up to and including x = m_width and y = m_height.
    if (0 <= cursor.x() && cursor.x() <= app.m_width && 0 <= cursor.y() && cursor.y() <= app.m_height)
        return;
    if (app.m_areaPointCount >= 1 && !app.m_areaClosed) {
        const Point& newest = app.m_areaPoints[static_cast<std::size_t>(app.m_areaPointCount - 1)];
        CloseSearchArea(newest.x, newest.y);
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
