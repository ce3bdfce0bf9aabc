// The histogram page as the user sees it: the pixels of its three drawing states, bars and
// texts, and the markers dragged with the mouse.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>

#include "gui/support/app_fixture.h"
#include "panels/result/result_dlg.h"
#include "platform/device_context.h"

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);

class ResultHistogramTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Panel().Tab()->setCurrentIndex(1);
    }
    ResultDlg& Panel() { return *dynamic_cast<ResultDlg*>(App().m_pResultDlg); }
    Tab_Histogram& Page() { return Panel().HistogramPage(); }
    QImage Shot() { return Page().grab().toImage().convertToFormat(QImage::Format_RGB32); }

    void OpenImage()
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(qRgb(50, 60, 70));
        ASSERT_TRUE(OpenThroughMenu(WriteBmp(image, "cells.bmp")));
    }
    // Results of manual recognition, refreshed in the order recognition uses.
    void Recognised(const std::vector<int>& sizes)
    {
        App().ResetResults();
        for (int size : sizes)
            App().m_manual.pixelCount[static_cast<std::size_t>(App().m_manual.count++)] = size;
        App().m_pTabHistogram->RecomputeHistogram();
        App().m_pTabHistogram->RedrawPage();
        App().m_resultMode = MODE_MANUAL;
    }

    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(Page().mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&Page(), &event);
    }
    void Move(QPoint at, bool held) { Mouse(QEvent::MouseMove, at, held ? Qt::LeftButton : Qt::NoButton); }
    void Down(QPoint at) { Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void Up(QPoint at) { Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton); }

    // The pixels of `text` as the page writes it at (x, y), and where they lie.
    static QRect TextBox(int x, int y, const QString& text)
    {
        const QFontMetrics fm(platform::FontForFace("arial", 12));
        return QRect(x, y, fm.horizontalAdvance(text), fm.height());
    }
    static void ExpectText(const QImage& shot, int x, int y, const QString& text)
    {
        QImage expected(shot.size(), QImage::Format_RGB32);
        expected.fill(qRgb(1, 2, 3));
        {
            platform::DeviceContext dc(expected, QRect());
            dc.SelectFont("arial", 12, 400);
            dc.TextOut(x, y, text);
        }
        const QRect box = TextBox(x, y, text);
        int differing = 0;
        for (int py = box.top(); py <= box.bottom(); ++py)
            for (int px = box.left(); px <= box.right(); ++px)
                differing += shot.pixel(px, py) != expected.pixel(px, py);
        EXPECT_EQ(differing, 0) << text.toStdString() << " at " << x << "," << y;
    }
    static int CountPixels(const QImage& shot, const QRect& area, QRgb color)
    {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += shot.pixel(x, y) == color;
        return n;
    }
    static bool IsColumn(const QImage& shot, int x, int top, int bottom, QRgb color)
    {
        for (int y = top; y <= bottom; ++y)
            if (shot.pixel(x, y) != color)
                return false;
        return true;
    }
    // A marker: two columns from the base line 20 pixels down, in red.
    static void ExpectMarker(const QImage& shot, int bin)
    {
        const int x = 5 + 3 * bin;
        EXPECT_TRUE(IsColumn(shot, x, 205, 225, kRed)) << bin;
        EXPECT_TRUE(IsColumn(shot, x + 1, 205, 225, kRed)) << bin;
        EXPECT_NE(shot.pixel(x, 226), kRed) << bin;
        EXPECT_NE(shot.pixel(x + 2, 215), kRed) << bin;
    }

    const QRect kPlot{5, 5, 305, 205}; // x 5 .. 309, y 5 .. 209
};

TEST_F(ResultHistogramTest, BeforeAnyResultOnlyTheWhitePlotArea)
{
    for (bool imageOpen : {false, true}) {
        if (imageOpen)
            OpenImage(); // an image without recognition: still not ready
        const QImage shot = Shot();
        EXPECT_EQ(CountPixels(shot, kPlot, kWhite), kPlot.width() * kPlot.height());
        EXPECT_EQ(CountPixels(shot, shot.rect(), kWhite), kPlot.width() * kPlot.height());
        EXPECT_EQ(CountPixels(shot, shot.rect(), kRed), 0);
        EXPECT_EQ(CountPixels(shot, shot.rect(), kBlack), 0);
    }
}

TEST_F(ResultHistogramTest, ReadyWithoutResultsShowsTheTwoMarkersOnly)
{
    OpenImage();
    App().m_pTabHistogram->RecomputeHistogram(); // e.g. ClearAll before any recognition
    App().m_pTabHistogram->RedrawPage();
    const QImage shot = Shot();
    ExpectMarker(shot, 0);
    ExpectMarker(shot, 10);
    EXPECT_EQ(CountPixels(shot, shot.rect(), kRed), 2 * 2 * 21);
    EXPECT_EQ(CountPixels(shot, shot.rect(), kBlack), 0);
    EXPECT_EQ(CountPixels(shot, shot.rect(), kWhite), kPlot.width() * kPlot.height() - 2 * 2 * 5);
}

TEST_F(ResultHistogramTest, BarsTextsAndMarkerValues)
{
    struct Case {
        std::vector<int> sizes;
        int range;
        QString marker2; // the value under the second marker, on bin 10
        int barBin;      // -1: no bar
    };
    const std::vector<Case> cases = {
        {{250}, 300, "30", 83}, // one region of 250 pixels: bin width 3, scale 200
        {{}, 100, "10", -1},    // results cleared: no bar, range 100
    };
    OpenImage();
    for (const Case& c : cases) {
        Recognised(c.sizes);
        const QImage shot = Shot();
        if (c.barBin >= 0) {
            const int x = 5 + 3 * c.barBin;
            EXPECT_TRUE(IsColumn(shot, x, 5, 205, kBlack));
            EXPECT_TRUE(IsColumn(shot, x + 1, 5, 205, kBlack));
            EXPECT_EQ(CountPixels(shot, kPlot, kBlack), 2 * 201);
        } else {
            EXPECT_EQ(CountPixels(shot, kPlot, kBlack), 0);
        }
        ExpectMarker(shot, 0);
        ExpectMarker(shot, 10);
        ExpectText(shot, 5, 230, "0");
        ExpectText(shot, 35, 230, c.marker2);
        ExpectText(shot, 5, 265, "縦軸；度数");
        ExpectText(shot, 5, 280, QStringLiteral("横軸；マスクピクセル数 [ 0～%1 ]").arg(c.range));
        ExpectText(shot, 5, 295, "マスク領域数:0");
    }
}

TEST_F(ResultHistogramTest, RangePastTheCapPutsTheLargestInTheLastBin)
{
    OpenImage();
    Recognised({150000, 99500, 5000});
    const QImage shot = Shot();
    ExpectText(shot, 5, 280, "横軸；マスクピクセル数 [ 0～100000 ]");
    ExpectText(shot, 35, 230, "10000");
    // Bin 99 holds two regions, bin 5 one: scale 100.
    EXPECT_TRUE(IsColumn(shot, 5 + 3 * 99, 5, 205, kBlack));
    EXPECT_TRUE(IsColumn(shot, 5 + 3 * 5, 105, 205, kBlack));
    EXPECT_EQ(shot.pixel(5 + 3 * 5, 104), kWhite);
}

TEST_F(ResultHistogramTest, TallBinsAreScaledIntoThePlot)
{
    OpenImage();
    std::vector<int> sizes(300, 50);
    sizes.insert(sizes.end(), 150, 20);
    sizes.push_back(80);
    Recognised(sizes);
    const QImage shot = Shot();
    EXPECT_TRUE(IsColumn(shot, 5 + 3 * 50, 5, 205, kBlack)); // the tallest reaches the top
    EXPECT_TRUE(IsColumn(shot, 5 + 3 * 20, 105, 205, kBlack)); // half as many, half as high
    EXPECT_EQ(shot.pixel(5 + 3 * 20, 104), kWhite);
    EXPECT_EQ(shot.pixel(5 + 3 * 80, 204), kBlack); // a single region stays visible
    EXPECT_EQ(shot.pixel(5 + 3 * 80, 203), kWhite);
    EXPECT_EQ(CountPixels(shot, QRect(5, 0, 305, 5), kBlack), 0); // nothing above the plot
}

TEST_F(ResultHistogramTest, MarkerDraggedAcrossTheOther)
{
    OpenImage();
    Recognised({5, 15, 25}); // bins 5, 15 and 25
    ExpectText(Shot(), 5, 295, "マスク領域数:1");

    Move({6, 215}, false);
    Move({7, 215}, false); // the cursor test sees the previous position, on marker 1
    EXPECT_EQ(Page().cursor().shape(), Qt::SizeHorCursor);
    Down({7, 215});
    for (int x = 20; x <= 95; x += 15)
        Move({x, 215}, true);
    Up({95, 215});
    EXPECT_EQ(Page().Marker1(), 30);
    EXPECT_EQ(Page().Marker2(), 10);
    const QImage shot = Shot();
    ExpectMarker(shot, 30);
    ExpectText(shot, 95, 230, "30");
    ExpectText(shot, 5, 295, "マスク領域数:2"); // bins 10 .. 29, as for the mirrored order

    // Without the button the marker stays.
    Move({60, 215}, false);
    Move({70, 215}, false);
    EXPECT_EQ(Page().Marker1(), 30);
    EXPECT_NE(Page().cursor().shape(), Qt::SizeHorCursor);
}

TEST_F(ResultHistogramTest, DragStopsOutsideTheBandAndAtTheEnds)
{
    OpenImage();
    Recognised({5});
    // Leaving the marker band stops the drag until the pointer comes back onto the marker.
    Move({35, 210}, false);
    Down({35, 210});
    Move({50, 210}, true);
    EXPECT_EQ(Page().Marker2(), 15);
    Move({60, 240}, true); // below the band: this move still drags
    EXPECT_EQ(Page().Marker2(), 18);
    Move({80, 240}, true);
    Move({90, 215}, true);
    EXPECT_EQ(Page().Marker2(), 18);
    Up({90, 215});

    // Past the right end the marker stops behind the last bin and waits for the pointer to
    // come back.
    Move({56, 215}, false);
    Down({56, 215});
    Move({300, 215}, true);
    EXPECT_EQ(Page().Marker2(), 98);
    Move({400, 215}, true);
    EXPECT_EQ(Page().Marker2(), 100);
    Move({410, 215}, true);
    Move({302, 215}, true);
    EXPECT_EQ(Page().Marker2(), 100);
    Move({200, 215}, true);
    EXPECT_EQ(Page().Marker2(), 65);
    Up({200, 215});
}

// The markers reach both ends of the axis, so that the largest regions, in the last bin, are
// counted between them too.
TEST_F(ResultHistogramTest, MarkersAtBothEndsCountEveryRegion)
{
    OpenImage();
    Recognised({1, 5, 50, 99, 99}); // range 100: bins 1, 5, 50 and twice 99
    Move({35, 215}, false);
    Down({35, 215});
    for (int x = 60; x <= 420; x += 60)
        Move({x, 215}, true);
    Up({420, 215});
    EXPECT_EQ(Page().Marker1(), 0);
    EXPECT_EQ(Page().Marker2(), 100);
    const QImage shot = Shot();
    ExpectMarker(shot, 100);
    ExpectText(shot, 5, 295, "マスク領域数:5");
    // The marker's value is the range's upper end.
    ExpectText(shot, 305, 230, "100");
}

TEST_F(ResultHistogramTest, PressAwayFromAMarkerTakesHoldOnceThePointerComesOntoIt)
{
    OpenImage();
    Recognised({5});
    Move({200, 215}, false);
    Down({200, 215});
    Move({6, 215}, true); // the test still sees (200, 215)
    EXPECT_EQ(Page().Marker1(), 0);
    Move({20, 215}, true);
    EXPECT_EQ(Page().Marker1(), 5);
    Up({20, 215});
}

TEST_F(ResultHistogramTest, MarkersOnOneBinMoveMarker1AndCountNothing)
{
    OpenImage();
    Recognised({5, 15});
    Move({35, 215}, false);
    Down({35, 215});
    Move({8, 215}, true); // marker 2 to bin 1
    Up({8, 215});
    Move({8, 215}, false);
    Down({8, 215});
    Move({8, 215}, true); // marker 1 on bin 0 is hit first: it goes to bin 1
    Up({8, 215});
    EXPECT_EQ(Page().Marker1(), 1);
    EXPECT_EQ(Page().Marker2(), 1);
    Move({8, 215}, false);
    Down({8, 215});
    Move({50, 215}, true); // both on bin 1: marker 1 is taken
    Up({50, 215});
    EXPECT_EQ(Page().Marker1(), 15);
    EXPECT_EQ(Page().Marker2(), 1);

    Move({50, 215}, false);
    Down({50, 215});
    Move({8, 215}, true);
    Up({8, 215});
    ExpectText(Shot(), 5, 295, "マスク領域数:0");
}

} // namespace
