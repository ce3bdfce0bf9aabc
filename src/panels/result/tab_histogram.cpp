/*
 * Draws a bar chart of region sizes and lets the user drag two markers along it.
 * RecomputeHistogram bins the active mode's regions into members which OnPaint later reads, so a
 * repaint computes no bins. Each mouse event first runs OnSetCursor, which finds the marker under
 * the stored position, and then the handler that moves the marker or notes the button. Painting
 * and hit testing share the bin spacing and plot height, so a change to the geometry must reach
 * both.
 */
#include "panels/result/tab_histogram.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <cstdio>

#include "app/ostrana_app.h"
#include "platform/device_context.h"
#include "res/defaults.h"
#include "res/dialog_result.h"
#include "res/strings_result.h"
#include "res/tr.h"

namespace {
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kBlack = 0x00000000;
constexpr COLORREF kRed = res::defaults::kHistogramBarColor;
constexpr int kPenWidth = 2;
constexpr int kMarkerDrop = 20;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The format must take exactly one int after translation too, since the compiler cannot check it
// here. Text beyond 127 bytes is cut off.
QString FormatInt(const char* format, int value)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, res::Tr(format).toUtf8().constData(), value);
    return QString::fromUtf8(buffer);
}
#pragma GCC diagnostic pop

// A vertical line of the two-pixel pen from (x, y1) to (x, y2): columns x and x + 1, both end
// rows included; a line of no length draws nothing.
void VerticalLine(platform::DeviceContext& dc, int x, int y1, int y2, COLORREF color)
{
    if (y1 == y2)
        return;
    const int top = std::min(y1, y2);
    const int bottom = std::max(y1, y2);
    dc.FillRect(QRect(x, top, kPenWidth, bottom - top + 1), color);
}
} // namespace

Tab_Histogram::Tab_Histogram() : platform::Dialog(res::TabHistogramDialog()) {}

bool Tab_Histogram::OnInitDialog()
{
    platform::Dialog::OnInitDialog();
    m_plotWidth = 300;
    m_plotHeight = 200;
    m_binCount = histogram::kBinCount;
    m_range = 0;
    m_scale = 0;
    m_binSpacing = 3;
    m_binWidth = 0;
    m_bins.fill(0);
    m_marker1 = 0;
    m_marker2 = 10;
    m_mousePos = QPoint(0, 0);
    m_dragging = false;
    m_hitMarker = HIT_NONE;
    m_topBin = 0;
    // Without tracking, moves would arrive only while a button is down, and the cursor could not
    // change over a marker.
    setMouseTracking(true);
    return true;
}

void Tab_Histogram::RecomputeHistogram()
{
    COstranaApp* app = COstranaApp::Get();
    const RegionSet* set = nullptr;
    if (app->m_mode == MODE_MANUAL)
        set = &app->m_manual;
    else if (app->m_mode == MODE_AUTO)
        set = &app->m_auto;
    // In any other mode the earlier bins stay, but the ready flag below is set all the same.
    if (set) {
        const histogram::Bins b = histogram::BinRegionSizes(*set, m_plotHeight);
        m_bins = b.counts;
        m_range = b.range;
        m_binWidth = b.binWidth;
        m_scale = b.scale;
        m_topBin = b.top;
    }
    app->m_histogramReady = true;
}

void Tab_Histogram::RedrawPage()
{
    UpdateData(false);
    update();
}

void Tab_Histogram::paintEvent(QPaintEvent* event) { OnPaint(event); }

void Tab_Histogram::OnPaint(QPaintEvent* event)
{
    QPainter painter(this);
    platform::DeviceContext dc(painter, event->rect());
    const int base = m_plotHeight + 5;
    // Painted before the test below, so the page shows an empty white plot while there is nothing
    // to draw.
    dc.FillRect(QRect(5, 5, m_plotWidth + 5, m_plotHeight + 5), kWhite);

    const COstranaApp* app = COstranaApp::Get();
    if (!app->m_imageLoaded || !app->m_histogramReady)
        return;

    dc.SelectFont("arial", 12, 400);
    dc.SetTextColor(kBlack);
    dc.SetBkColor(kWhite);
    dc.SetBkOpaque(true);

    // The bars depend on the mode the results came from, not on the mode now active; the markers
    // are drawn without results too.
    const bool haveResults = app->m_resultMode == MODE_MANUAL || app->m_resultMode == MODE_AUTO;
    if (haveResults) {
        for (int i = 0; i < m_binCount; ++i) {
            const int height = histogram::BarHeight(m_bins[static_cast<std::size_t>(i)], m_scale, m_topBin,
                                                    m_plotHeight);
            const int x = 5 + i * m_binSpacing;
            // With a plot height of 200 the base is row 205; a bar of height 50 in bin 10 fills
            // columns 35 and 36 from row 155 to 205.
            VerticalLine(dc, x, base, base - height, kBlack);
        }
        dc.TextOut(5, m_plotHeight + 65, res::Tr(res::kHistogramVertical));
        dc.TextOut(5, m_plotHeight + 80, FormatInt(res::kFmtHistogramHorizontal, m_range));
    }

    for (int t : {m_marker1, m_marker2})
        VerticalLine(dc, 5 + t * m_binSpacing, base, base + kMarkerDrop, kRed);

    if (haveResults) {
        // The label is the marker's bin times the bin width: bin 10 with a width of 12 reads 120.
        for (int t : {m_marker1, m_marker2})
            dc.TextOut(5 + t * m_binSpacing, m_plotHeight + 30, QString::number(t * m_binWidth));
        const int n = histogram::CountBetweenMarkers(m_bins, m_marker1, m_marker2);
        dc.TextOut(5, m_plotHeight + 95, FormatInt(res::kFmtHistogramCount, n));
    }
}

bool Tab_Histogram::HitTestMarker(int marker, int hit)
{
    if (!histogram::HitsMarker(m_mousePos.x(), m_mousePos.y(), marker, m_binSpacing, m_plotHeight))
        return false;
    m_hitMarker = hit;
    return true;
}

void Tab_Histogram::OnSetCursor()
{
    // Marker 1 is tested first and wins where both overlap; the short circuit keeps the second
    // test from overwriting m_hitMarker.
    if (HitTestMarker(m_marker1, HIT_MARKER1) || HitTestMarker(m_marker2, HIT_MARKER2)) {
        setCursor(Qt::SizeHorCursor);
        return;
    }
    m_hitMarker = HIT_NONE;
    unsetCursor();
}

void Tab_Histogram::OnMouseMove(QPoint point)
{
    // m_dragging says only that the left button is down. Which marker moves is decided anew before
    // each move, so a drag lasts while the previous position still hits the marker.
    if (m_dragging && (m_hitMarker == HIT_MARKER1 || m_hitMarker == HIT_MARKER2)) {
        // The markers move independently, so either can end up left of the other.
        const int bin = histogram::MarkerBinAt(point.x(), m_binSpacing, m_binCount);
        (m_hitMarker == HIT_MARKER1 ? m_marker1 : m_marker2) = bin;
        update();
    }
    m_mousePos = point;
}

void Tab_Histogram::OnLButtonDown() { m_dragging = true; }

void Tab_Histogram::OnLButtonUp() { m_dragging = false; }

void Tab_Histogram::mouseMoveEvent(QMouseEvent* event)
{
    // This must come before OnMouseMove: the marker still stands where the previous move left it,
    // and a quick move tested at its new position would miss it.
    OnSetCursor();
    OnMouseMove(event->position().toPoint());
    platform::Dialog::mouseMoveEvent(event);
}

void Tab_Histogram::mousePressEvent(QMouseEvent* event)
{
    OnSetCursor();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown();
    platform::Dialog::mousePressEvent(event);
}

void Tab_Histogram::mouseReleaseEvent(QMouseEvent* event)
{
    OnSetCursor();
    if (event->button() == Qt::LeftButton)
        OnLButtonUp();
    platform::Dialog::mouseReleaseEvent(event);
}
