// The image view's zoom: the scaling against a literal twin, pointer input landing on the image
// pixel at every zoom, the overlays at screen size, Ctrl+wheel about the pointer, the menu items
// and the window within the workspace.
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "app/main_frame.h"
#include "gui/view_test_support.h"
#include "platform/doc_view.h"
#include "res/resource_ids.h"
#include "view/view_zoom.h"

namespace {

// ---------------------------------------------------------------- the scaling, literally

// The zoomed picture written out from its definition, one screen pixel at a time.
QImage LiteralZoom(const QImage& image, const std::vector<int>& labels, int selected, QRgb highlight, double z)
{
    const int w = static_cast<int>(std::ceil(image.width() * z));
    const int h = static_cast<int>(std::ceil(image.height() * z));
    const auto shown = [&](int x, int y) {
        return selected >= 0 && labels[y * image.width() + x] == selected ? highlight : image.pixel(x, y);
    };
    QImage out(w, h, QImage::Format_RGB32);
    for (int sy = 0; sy < h; ++sy)
        for (int sx = 0; sx < w; ++sx) {
            if (z >= 1) {
                out.setPixel(sx, sy, shown(static_cast<int>(std::floor(sx / z)), static_cast<int>(std::floor(sy / z))));
                continue;
            }
            const int x0 = static_cast<int>(std::floor(sx / z));
            const int x1 = std::min(static_cast<int>(std::floor((sx + 1) / z)), image.width());
            const int y0 = static_cast<int>(std::floor(sy / z));
            const int y1 = std::min(static_cast<int>(std::floor((sy + 1) / z)), image.height());
            int r = 0, g = 0, b = 0, n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x, ++n) {
                    r += qRed(shown(x, y));
                    g += qGreen(shown(x, y));
                    b += qBlue(shown(x, y));
                }
            out.setPixel(sx, sy, qRgb((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n));
        }
    return out;
}

TEST(ZoomScaling, MatchesTheLiteralPictureWholeAndInParts)
{
    const QImage image = PatternImage(37, 29);
    std::vector<int> labels(37 * 29, -1);
    for (int y = 5; y < 20; ++y)
        for (int x = 3 + y % 4; x < 30; x += 2)
            labels[y * 37 + x] = y < 12 ? 0 : 1;
    for (double z : {1.0 / 16, 1.0 / 8, 1.0 / 4, 0.37, 1.0 / 2, 1.0, 1.5, 3.0, 4.0, 16.0}) {
        for (int selected : {-1, 1}) {
            SCOPED_TRACE(testing::Message() << "zoom " << z << ", selected " << selected);
            zoom::Source source;
            source.bits = reinterpret_cast<const std::uint32_t*>(image.constBits());
            source.width = image.width();
            source.height = image.height();
            source.stride = static_cast<int>(image.bytesPerLine() / 4);
            source.labels = labels.data();
            source.selected = selected;
            source.highlight = qRgb(10, 250, 60);
            const QImage want = LiteralZoom(image, labels, selected, source.highlight, z);
            ASSERT_EQ(zoom::ZoomedLength(image.width(), z), want.width());
            ASSERT_EQ(zoom::ZoomedLength(image.height(), z), want.height());

            QImage whole(want.size(), QImage::Format_RGB32);
            ASSERT_TRUE(zoom::ScaleToScreen(source, z, 0, 0, whole.width(), whole.height(),
                                            reinterpret_cast<std::uint32_t*>(whole.bits()),
                                            static_cast<int>(whole.bytesPerLine() / 4)));
            EXPECT_EQ(whole, want);

            // Painted in tiles that do not line up with the image pixels, and past the picture's
            // end (left as it was there): the same picture.
            QImage tiled(want.width() + 3, want.height() + 2, QImage::Format_RGB32);
            tiled.fill(qRgb(1, 2, 3));
            for (int top = 0; top < tiled.height(); top += 7)
                for (int left = 0; left < tiled.width(); left += 5) {
                    const int w = std::min(5, tiled.width() - left);
                    const int h = std::min(7, tiled.height() - top);
                    auto* out = reinterpret_cast<std::uint32_t*>(tiled.scanLine(top)) + left;
                    ASSERT_TRUE(zoom::ScaleToScreen(source, z, left, top, w, h, out,
                                                    static_cast<int>(tiled.bytesPerLine() / 4)));
                }
            EXPECT_EQ(tiled.copy(want.rect()), want);
            EXPECT_EQ(tiled.pixel(want.width() + 1, 0), qRgb(1, 2, 3));
            EXPECT_EQ(tiled.pixel(0, want.height() + 1), qRgb(1, 2, 3));
        }
    }
}

TEST(ZoomSteps, PowersOfTwoFromASixteenthToSixteen)
{
    struct Case {
        double from, in, out;
    };
    for (const Case& c : {Case{1, 2, 0.5}, Case{1.0 / 16, 1.0 / 8, 1.0 / 16}, Case{16, 16, 8}, Case{3, 4, 2},
                          Case{0.3, 0.5, 0.25}, Case{2 * (1 + 1e-12), 4, 1}}) {
        EXPECT_EQ(zoom::StepIn(c.from), c.in) << c.from;
        EXPECT_EQ(zoom::StepOut(c.from), c.out) << c.from;
    }
    EXPECT_EQ(zoom::Clamp(100), 16.0);
    EXPECT_EQ(zoom::Clamp(0.001), 1.0 / 16);
    // floor, not truncation, left of the origin.
    EXPECT_EQ(zoom::ScreenToImage(-1, 4), -1);
    EXPECT_EQ(zoom::ScreenToImage(-1, 0.25), -4);
    EXPECT_EQ(zoom::ImageToScreen(7, 1), 7);
    EXPECT_EQ(zoom::ImageToScreen(7, 4), 30);
}

// ---------------------------------------------------------------- the view

class ViewZoomTest : public ViewFixture {
protected:
    QScrollBar* HBar() { return View()->HorizontalScrollBar(); }
    QScrollBar* VBar() { return View()->VerticalScrollBar(); }
    void ZoomTo(double z)
    {
        View()->SetZoom(z);
        ProcessEvents();
        ASSERT_EQ(View()->Zoom(), z);
    }
    // Scrolls so that the screen pixel `screen` of the zoomed image comes to about (40, 40).
    void ScrollNear(QPoint screen)
    {
        HBar()->setValue(std::max(screen.x() - 40, 0));
        VBar()->setValue(std::max(screen.y() - 40, 0));
    }
    QPoint Client(QPoint screen) { return screen - View()->ScrollOffset(); }
    // What the window shows, as the window system would be given it.
    QImage Grabbed() { return View()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QPoint ClientTopLeft() { return View()->mapTo(Frame().MdiArea()->viewport(), QPoint(0, 0)); }
    void Wheel(QPoint at, int angle, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QWheelEvent event(QPointF(at), QPointF(View()->mapToGlobal(at)), QPoint(), QPoint(0, angle), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(View(), &event);
        ProcessEvents();
    }
};

// White with black 4 x 4 cells whose top-left pixels are the targets; the white background is
// larger than 最大, so only a click on a cell stores a region.
constexpr int kCellsWidth = 160;
constexpr int kCellsHeight = 120;
const QPoint kTargets[] = {{40, 32}, {148, 108}};
QImage CellsImage()
{
    QImage image(kCellsWidth, kCellsHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (QPoint t : kTargets)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                image.setPixel(t.x() + x, t.y() + y, qRgb(0, 0, 0));
    return image;
}

// The screen pixels that show image pixel `p` at zoom n or 1/n, by integer arithmetic: the first
// and the last of its square above 1:1; below 1:1 the screen pixel whose square begins at `p`
// (each coordinate of `p` a multiple of n).
struct ZoomCase {
    double zoom;
    int up;   // zoom = up / down
    int down;
};
const ZoomCase kZooms[] = {{0.25, 1, 4}, {0.5, 1, 2}, {1, 1, 1}, {3, 3, 1}, {16, 16, 1}};
std::vector<QPoint> ScreenPixelsOf(QPoint p, const ZoomCase& c)
{
    const QPoint first(p.x() * c.up / c.down, p.y() * c.up / c.down);
    if (c.up == 1)
        return {first};
    return {first, first + QPoint(c.up - 1, c.up - 1)};
}

TEST_F(ViewZoomTest, ClicksAreaPointsAndTheCursorLandOnTheImagePixelAtEveryZoom)
{
    Open(CellsImage());
    COstranaApp& app = App();
    for (const ZoomCase& c : kZooms) {
        ZoomTo(c.zoom);
        for (QPoint target : kTargets) {
            const std::vector<QPoint> screens = ScreenPixelsOf(target, c);
            ScrollNear(screens.front());
            for (QPoint screen : screens) {
                const QPoint at = Client(screen);
                SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << ", pixel " << target.x() << ","
                                                << target.y() << ", client " << at.x() << "," << at.y());
                ASSERT_TRUE(View()->PictureViewport().contains(at));
                EXPECT_EQ(View()->ImagePointAt(at), target);

                // Mode 1: the cell is stored, with the shown colour of its pixel.
                SetStart(true);
                messages.clear();
                Click(at);
                ASSERT_EQ(app.m_manual.count, 1) << Frame().MessagePane()->text().toStdString();
                EXPECT_EQ(app.m_manual.pixelCount[0], 16);
                EXPECT_EQ(app.m_manual.labelMap[target.y() * kCellsWidth + target.x()], 0);
                app.Flow().ClearAll(); // unpainted again for the next click
                ASSERT_EQ(app.m_manual.count, 0);

                // An area point.
                SetAreaEntry(true);
                Click(at);
                ASSERT_GE(app.m_areaPointCount, 1);
                EXPECT_EQ(app.m_areaPoints[app.m_areaPointCount - 1], (Point{target.x(), target.y()}));
                SetAreaEntry(false);
                app.Flow().ClearSearchArea(); // its disc would be the colour shown there

                // The cursor read-out.
                Move(at);
                EXPECT_EQ(InfoBox(res::IDC_INFO_CURSOR_POS), QString("%1 , %2").arg(target.x()).arg(target.y()));
                EXPECT_EQ(InfoBox(res::IDC_INFO_CURSOR_RGB), "0 , 0 , 0");
            }
            // The screen pixel before the first is the pixel (or square) up and to the left: white.
            SetStart(true);
            Click(Client(screens.front() - QPoint(1, 1)));
            EXPECT_EQ(app.m_manual.count, 0);
            SetStart(false);
        }
    }
}

TEST_F(ViewZoomTest, DoubleClickAndTheTimerTestTheImageInImagePixels)
{
    Open(CellsImage());
    COstranaApp& app = App();
    ZoomTo(8);
    ScrollNear({800, 600});
    const QPoint scroll = View()->ScrollOffset();
    // The client point on image pixel p, `within` screen pixels into its square.
    const auto on = [scroll](QPoint p, int within) { return p * 8 + QPoint(within, within) - scroll; };
    SetAreaEntry(true);
    Click(on({100, 75}, 0));
    Click(on({110, 80}, 7));
    Click(on({104, 85}, 4));
    ASSERT_EQ(app.m_areaPointCount, 3);
    EXPECT_EQ(app.m_areaPoints[0], (Point{100, 75}));
    EXPECT_EQ(app.m_areaPoints[1], (Point{110, 80}));
    EXPECT_EQ(app.m_areaPoints[2], (Point{104, 85}));

    // The cursor over the image where the view shows it keeps the area open.
    platform::SetCursorPosFunction([this] { return View()->mapToGlobal(QPoint(20, 20)); });
    ProcessEvents(250);
    EXPECT_FALSE(app.m_areaClosed);
    // Past the shown part (under the scroll bar) the cursor has left the image.
    const QRect viewport = View()->PictureViewport();
    ASSERT_FALSE(HBar()->isHidden());
    platform::SetCursorPosFunction(
        [this, viewport] { return View()->mapToGlobal(QPoint(20, viewport.bottom() + 3)); });
    ProcessEvents(250);
    EXPECT_TRUE(app.m_areaClosed);
    platform::SetCursorPosFunction(nullptr);

    // A double click on a zoomed pixel inside the image closes the area.
    SetAreaEntry(false);
    app.Flow().ClearSearchArea();
    for (QPoint p : {QPoint(100, 75), QPoint(110, 80), QPoint(104, 85)})
        Click(on(p, 3), Qt::RightButton);
    ASSERT_EQ(app.m_areaPointCount, 3);
    ASSERT_FALSE(app.m_areaClosed);
    DoubleClick(on({105, 79}, 5));
    EXPECT_TRUE(app.m_areaClosed);
}

TEST_F(ViewZoomTest, TheSampledColourIsTheImagePixelsAndNotTheZoomedOnes)
{
    OpenPattern();
    COstranaApp& app = App();
    SelectModeTab(1);
    SetTargetPick(true);
    ZoomTo(0.25);
    // Screen pixel (5, 3) shows the mean of pixels 20..23 x 12..15; the pick takes (20, 12).
    Click({5, 3});
    const QRgb original = loaded.pixel(20, 12);
    EXPECT_EQ(app.m_targetColor, (std::array<int, 3>{qRed(original), qGreen(original), qBlue(original)}));
    EXPECT_NE(Grabbed().pixel(5, 3), original);
    // The frame at 1:1 stays the image's size, as a click reads it.
    EXPECT_EQ(View()->PresentedFrame().size(), QSize(kWidth, kHeight));
    EXPECT_EQ(View()->PrintSize(), QSize(kWidth, kHeight));
}

TEST_F(ViewZoomTest, OverlaysAreDrawnAtTheZoomWithPointsAtScreenSize)
{
    COstranaView* view = OpenPattern();
    COstranaApp& app = App();
    // A painted region (blue) and a selected one (highlighted in green), as recognition leaves them.
    const PixelSurface surface = view->Surface();
    for (int y = 10; y < 14; ++y)
        for (int x = 10; x < 20; ++x) {
            surface.SetPixel(x, y, 0x00FF0000);
            LabelMap(app.m_manual)[static_cast<std::size_t>(y) * kWidth + x] = x < 15 ? 0 : 1;
        }
    app.m_manual.count = 2;
    app.m_manual.selected = 1;
    Click({40, 30}, Qt::RightButton); // discards the regions: paint them again below
    ASSERT_EQ(app.m_areaPointCount, 1);
    for (int y = 10; y < 14; ++y)
        for (int x = 10; x < 20; ++x) {
            surface.SetPixel(x, y, 0x00FF0000);
            LabelMap(app.m_manual)[static_cast<std::size_t>(y) * kWidth + x] = x < 15 ? 0 : 1;
        }
    app.m_manual.count = 2;
    app.m_manual.pixelCount[0] = app.m_manual.pixelCount[1] = 5 * 4; // numbers are drawn for regions with pixels
    app.m_manual.selected = 1;
    ChooseSelectionColor(MakeColorRef(10, 250, 60));
    view->Invalidate();
    ZoomTo(4);
    ASSERT_EQ(view->ScrollOffset(), QPoint(0, 0));
    const QImage shown = Grabbed();

    // Every image pixel a 4 x 4 square: fill, highlight and image.
    for (int y = 10; y < 14; ++y)
        for (int x = 8; x < 22; ++x) {
            const QRgb want = x < 10 || x >= 20 ? loaded.pixel(x, y) : x < 15 ? qRgb(0, 0, 255) : qRgb(10, 250, 60);
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx)
                    ASSERT_EQ(shown.pixel(4 * x + dx, 4 * y + dy), want) << x << "," << y;
        }
    // The control point's disc keeps its size on the centre of its zoomed pixel (162, 122).
    const QPoint centre(4 * 40 + 2, 4 * 30 + 2);
    for (int dy = -2; dy <= 1; ++dy)
        for (int dx = -2; dx <= 1; ++dx)
            EXPECT_EQ(shown.pixel(centre + QPoint(dx, dy)), qRgb(255, 0, 0)) << dx << "," << dy;
    for (QPoint off : {QPoint(-5, 0), QPoint(4, 0), QPoint(0, -5), QPoint(0, 4)}) {
        const QPoint p = centre + off;
        EXPECT_EQ(shown.pixel(p), loaded.pixel(p.x() / 4, p.y() / 4)) << off.x() << "," << off.y();
    }
    // The numbers at screen size too: the same text height as at 1:1.
    ShowNumbers(true);
    app.m_manual.position[0] = Point{2, 2};
    app.m_manual.position[1] = Point{50, 40};
    view->Invalidate();
    const QImage numbered = Grabbed();
    int rows = 0;
    for (int y = 0; y < numbered.height(); ++y) {
        bool black = false;
        for (int x = 4 * 50 + 2; x < 4 * 50 + 30 && x < numbered.width(); ++x)
            black = black || numbered.pixel(x, y) == qRgb(0, 0, 0);
        rows += black;
    }
    EXPECT_GT(rows, 0);
    EXPECT_LE(rows, 20); // not four times the 1:1 text
}

TEST_F(ViewZoomTest, CtrlWheelZoomsAboutThePointerKeepingItsPixel)
{
    Open(PatternImage(400, 300));
    for (QPoint at : {QPoint(37, 41), QPoint(120, 90), QPoint(203, 150)}) {
        ZoomTo(4);
        ScrollNear({800, 600});
        ASSERT_TRUE(View()->PictureViewport().contains(at));
        const QPoint pixel = View()->ImagePointAt(at);
        for (double next : {8.0, 16.0, 16.0, 8.0, 4.0}) {
            Wheel(at, next > View()->Zoom() || next == 16.0 ? 120 : -120);
            ASSERT_EQ(View()->Zoom(), next);
            EXPECT_EQ(View()->ImagePointAt(at), pixel) << "zoom " << next << " at " << at.x() << "," << at.y();
        }
    }
    // A fine wheel's parts add up to a notch; without Ctrl the wheel scrolls.
    Wheel({50, 50}, 60);
    EXPECT_EQ(View()->Zoom(), 4.0);
    Wheel({50, 50}, 60);
    EXPECT_EQ(View()->Zoom(), 8.0);
    const int before = VBar()->value();
    Wheel({50, 50}, -120, Qt::NoModifier);
    EXPECT_EQ(View()->Zoom(), 8.0);
    EXPECT_GT(VBar()->value(), before);
}

TEST_F(ViewZoomTest, MenuItemsFollowTheImageAndTheEndsOfTheSteps)
{
    for (int id : {res::ID_VIEW_ZOOM_IN, res::ID_VIEW_ZOOM_OUT, res::ID_VIEW_ZOOM_ACTUAL, res::ID_VIEW_ZOOM_FIT}) {
        ASSERT_NE(MenuItem(id), nullptr) << id;
        EXPECT_FALSE(MenuItem(id)->isEnabled()) << id; // no image yet
        Command(id); // and nothing happens
    }
    OpenPattern();
    for (int id : {res::ID_VIEW_ZOOM_IN, res::ID_VIEW_ZOOM_OUT, res::ID_VIEW_ZOOM_ACTUAL, res::ID_VIEW_ZOOM_FIT})
        EXPECT_TRUE(MenuItem(id)->isEnabled()) << id;

    // Through the menu items and the keys.
    MenuItem(res::ID_VIEW_ZOOM_IN)->trigger();
    EXPECT_EQ(View()->Zoom(), 2.0);
    MenuItem(res::ID_VIEW_ZOOM_ACTUAL)->trigger();
    EXPECT_EQ(View()->Zoom(), 1.0);
    MenuItem(res::ID_VIEW_ZOOM_OUT)->trigger();
    EXPECT_EQ(View()->Zoom(), 0.5);
    Frame().activateWindow();
    ProcessEvents();
    QTest::keyClick(&Frame(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(View()->Zoom(), 1.0);
    QTest::keyClick(&Frame(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(View()->Zoom(), 2.0);
    QTest::keyClick(&Frame(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(View()->Zoom(), 1.0);
    QTest::keyClick(&Frame(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(View()->Zoom(), 0.5);

    for (int i = 0; i < 10; ++i)
        Command(res::ID_VIEW_ZOOM_IN);
    EXPECT_EQ(View()->Zoom(), 16.0);
    EXPECT_FALSE(MenuItem(res::ID_VIEW_ZOOM_IN)->isEnabled());
    EXPECT_TRUE(MenuItem(res::ID_VIEW_ZOOM_OUT)->isEnabled());
    for (int i = 0; i < 10; ++i)
        Command(res::ID_VIEW_ZOOM_OUT);
    EXPECT_EQ(View()->Zoom(), 1.0 / 16);
    EXPECT_TRUE(MenuItem(res::ID_VIEW_ZOOM_IN)->isEnabled());
    EXPECT_FALSE(MenuItem(res::ID_VIEW_ZOOM_OUT)->isEnabled());

    // A new image comes at 1:1.
    OpenPattern();
    EXPECT_EQ(View()->Zoom(), 1.0);
    EXPECT_EQ(View()->size(), QSize(kWidth, kHeight));
}

TEST_F(ViewZoomTest, TheWindowTakesTheZoomedSizeWithinTheWorkspace)
{
    Open(CellsImage());
    QMdiArea* area = Frame().MdiArea();
    QMdiSubWindow* window = area->subWindowList().front();
    const QPoint origin = ClientTopLeft();
    ASSERT_EQ(origin, QPoint(250, 50));

    ZoomTo(2); // 320 x 240 fits: no scroll bars
    EXPECT_EQ(View()->size(), QSize(2 * kCellsWidth, 2 * kCellsHeight));
    EXPECT_TRUE(HBar()->isHidden());
    EXPECT_TRUE(VBar()->isHidden());
    EXPECT_EQ(ClientTopLeft(), origin);

    ZoomTo(16); // 2560 x 1920 does not: the window ends at the workspace's edges, the view scrolls
    EXPECT_EQ(ClientTopLeft(), origin);
    EXPECT_TRUE(area->viewport()->rect().contains(window->geometry())) << window->geometry().width();
    EXPECT_GE(window->geometry().right(), area->viewport()->width() - 2);
    EXPECT_GE(window->geometry().bottom(), area->viewport()->height() - 2);
    EXPECT_FALSE(HBar()->isHidden());
    EXPECT_FALSE(VBar()->isHidden());
    EXPECT_EQ(HBar()->maximum(), 16 * kCellsWidth - View()->PictureViewport().width());
    EXPECT_EQ(VBar()->maximum(), 16 * kCellsHeight - View()->PictureViewport().height());
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
    // Scrolled to the end, the last pixel shows at the viewport's corner.
    HBar()->setValue(HBar()->maximum());
    VBar()->setValue(VBar()->maximum());
    const QRect viewport = View()->PictureViewport();
    EXPECT_EQ(View()->ImagePointAt(viewport.bottomRight()), QPoint(kCellsWidth - 1, kCellsHeight - 1));
    EXPECT_EQ(Grabbed().pixel(viewport.bottomRight()), qRgb(255, 255, 255));

    // ウィンドウに合わせる: the whole image as large as the room allows, without scroll bars.
    Command(res::ID_VIEW_ZOOM_FIT);
    ProcessEvents();
    const double fit = View()->Zoom();
    EXPECT_GT(fit, 2.0);
    EXPECT_TRUE(HBar()->isHidden());
    EXPECT_TRUE(VBar()->isHidden());
    EXPECT_TRUE(area->viewport()->rect().contains(window->geometry()));
    const int slackX = area->viewport()->width() - 1 - window->geometry().right();
    const int slackY = area->viewport()->height() - 1 - window->geometry().bottom();
    EXPECT_LE(std::min(slackX, slackY), 1);
    EXPECT_EQ(View()->ImagePointAt({0, 0}), QPoint(0, 0));

    // 等倍: the image's own size again, where it stands.
    Command(res::ID_VIEW_ZOOM_ACTUAL);
    ProcessEvents();
    EXPECT_EQ(View()->size(), QSize(kCellsWidth, kCellsHeight));
    EXPECT_EQ(ClientTopLeft(), origin);
}

} // namespace
