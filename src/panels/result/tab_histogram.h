#pragma once
#include <QPoint>
#include <array>

#include "core/state/page_interfaces.h"
#include "core/results/histogram_bins.h"
#include "platform/dialog.h"

// The graph page (dialog 136): a histogram of region sizes in 100 bins, drawn by the page
// itself, with two red markers dragged along the bins and the number of regions between them.
class Tab_Histogram : public platform::Dialog, public TabHistogramOps {
    Q_OBJECT
public:
    static constexpr int HIT_NONE = 1000;
    static constexpr int HIT_MARKER1 = 1001;
    static constexpr int HIT_MARKER2 = 1002;

    Tab_Histogram();

    void RecomputeHistogram() override;
    void RedrawPage() override;

    int Marker1() const { return m_marker1; }
    int Marker2() const { return m_marker2; }
    int Range() const { return m_range; }
    int BinWidth() const { return m_binWidth; }
    int Scale() const { return m_scale; }
    const std::array<int, histogram::kBinCount>& BinCounts() const { return m_bins; }

protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnPaint(QPaintEvent* event);
    // The cursor test runs before every mouse message, with the position of the previous move.
    void OnSetCursor();
    void OnMouseMove(QPoint point);
    void OnLButtonDown();
    void OnLButtonUp();
    bool HitTestMarker(int marker, int hit);

    int m_plotWidth = 300;
    int m_plotHeight = 200;
    int m_binCount = histogram::kBinCount;
    int m_range = 0;
    int m_scale = 0;
    int m_binSpacing = 3;
    int m_binWidth = 0;
    std::array<int, histogram::kBinCount> m_bins{};
    int m_marker1 = 0;
    int m_marker2 = 10;
    QPoint m_mousePos{0, 0};
    bool m_dragging = false;
    int m_hitMarker = HIT_NONE;
    int m_topBin = 0; // the tallest bin, for the scale of bins above 200
};
