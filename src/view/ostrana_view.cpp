#include "view/ostrana_view.h"

#include <QPaintEvent>
#include <QPainter>

#include "app/ostrana_app.h"
#include "platform/device_context.h"
#include "platform/handlers.h"
#include "res/strings.h"

namespace {
constexpr int kAreaTimerId = 100;
constexpr int kAreaTimerPeriodMs = 100;
constexpr QPoint kImageWindowOrigin(250, 50);
} // namespace

COstranaView::COstranaView() = default;

COstranaView::~COstranaView()
{
    COstranaApp& app = App();
    app.ReleaseImageBuffers();
    app.m_imageLoaded = false;
}

COstranaApp& COstranaView::App() const { return *COstranaApp::Get(); }

void COstranaView::OnInitialUpdate()
{
    const QSize client = size().isEmpty() ? QSize(1, 1) : size();
    m_bitmap = QImage(client, QImage::Format_RGB32);
    m_bitmap.fill(Qt::white);
    SetTimer(kAreaTimerId, kAreaTimerPeriodMs);
}

bool COstranaView::ReadBitmap(const QString& path, DecodedImage& out)
{
    switch (ReadBitmapFile(path, out)) {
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
    m_bitmap = std::move(image.bitmap);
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
            line[x] = qRgb(app.m_red[row + x] & 0xFF, app.m_green[row + x] & 0xFF, app.m_blue[row + x] & 0xFF);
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
    const COstranaApp& app = App();
    if (!app.m_imageLoaded)
        return;
    const std::optional<QRect> clip = dc.GetClipBox();
    if (!clip)
        return;
    dc.BitBlt(*clip, m_bitmap, clip->topLeft());
}

void COstranaView::ComposeFrame(const QRect& clip)
{
    if (m_presented.size() != size()) {
        m_presented = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        m_presentedStale = true;
    }
    const QRect area = m_presentedStale ? m_presented.rect() : clip.intersected(m_presented.rect());
    {
        // The background the window erases to, then what OnDraw puts over it.
        QPainter erase(&m_presented);
        erase.fillRect(area, palette().color(backgroundRole()));
    }
    platform::DeviceContext dc(m_presented, area);
    OnDraw(dc);
    m_presentedStale = false;
}

const QImage& COstranaView::PresentedFrame()
{
    // A pending repaint is composed now, so what is read is what the window is about to show.
    if (m_presentedStale || m_presented.size() != size())
        ComposeFrame(rect());
    return m_presented;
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
