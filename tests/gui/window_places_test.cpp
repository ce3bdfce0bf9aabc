// Where the main window and the panels stand: at a first start on screens from 1366 × 768, and
// at every later start where the user left them, never off the screens there are then. The
// program runs here on two screens side by side: 1366 × 768 (the first) and 1920 × 1080.
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>

#include <algorithm>
#include <utility>

#include "app/main_frame.h"
#include "app/window_places.h"
#include "gui/support/app_fixture.h"
#include "panels/operation/function_dlg.h"
#include "panels/result/result_dlg.h"
#include "res/resource_ids.h"
#include "view/ostrana_view.h"

extern "C" const char* OstranaTestScreens()
{
    return R"({"screens": [
        {"name": "small", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "large", "x": 1366, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
    ]})";
}

namespace {

const QRect kSmall(0, 0, 1366, 768);
const QRect kLarge(1366, 0, 1920, 1080);

// A widget's rectangle on the desktop.
QRect OnDesktop(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

class WindowPlacesTest : public AppFixture {
protected:
    QWidget* Operation() { return Frame().findChild<FunctionDlg*>(); }
    QWidget* Result() { return Frame().findChild<ResultDlg*>(); }
    static bool OnAScreen(const QRect& frame) { return kSmall.contains(frame) || kLarge.contains(frame); }
};

TEST_F(WindowPlacesTest, TheProgramRunsOnTwoScreens)
{
    std::vector<QRect> screens = windowplaces::AvailableScreens();
    std::sort(screens.begin(), screens.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    EXPECT_EQ(screens, (std::vector<QRect>{kSmall, kLarge}));
    // The main window starts on the small one.
    EXPECT_EQ(Frame().screen()->availableGeometry(), kSmall);
}

// At a first start on 1366 × 768 neither panel covers the status bar or any of the workspace the
// image window takes, even for an image larger than the workspace; all three show whole.
TEST_F(WindowPlacesTest, AtAFirstStartThePanelsLeaveTheStatusBarAndTheImageWindowFree)
{
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(QImage(1500, 1100, QImage::Format_RGB32), "big.bmp")));
    QMdiSubWindow* image = Frame().MdiArea()->subWindowList().front();
    const QRect imageWindow(image->mapToGlobal(QPoint(0, 0)), image->size());
    const QRect statusBar = OnDesktop(Frame().statusBar());
    EXPECT_TRUE(kSmall.contains(Frame().frameGeometry()));
    EXPECT_TRUE(kSmall.contains(statusBar));
    for (QWidget* panel : {Operation(), Result()}) {
        SCOPED_TRACE(panel->windowTitle().toStdString());
        ASSERT_TRUE(panel->isVisible());
        EXPECT_TRUE(kSmall.contains(panel->frameGeometry()));
        EXPECT_FALSE(panel->frameGeometry().intersects(statusBar));
        EXPECT_FALSE(panel->frameGeometry().intersects(imageWindow));
        EXPECT_FALSE(panel->frameGeometry().intersects(Frame().frameGeometry()));
    }
    EXPECT_FALSE(Operation()->frameGeometry().intersects(Result()->frameGeometry()));
    // The image window's first place stands, and the workspace still holds a useful part of it.
    EXPECT_EQ(View()->mapTo(Frame().MdiArea()->viewport(), QPoint(0, 0)), QPoint(250, 50));
    EXPECT_GE(View()->width(), 300);
}

// The rule of a first start on screens of the usual sizes, with the real windows' sizes: all
// three whole on the screen, none over another, the main window narrowed only where the screen
// needs it.
TEST_F(WindowPlacesTest, TheFirstStartsPlacesFitScreensFrom1366By768)
{
    const QSize main = Frame().frameGeometry().size().expandedTo(QSize(954, 724));
    const QSize operation = Operation()->frameGeometry().size();
    const QSize result = Result()->frameGeometry().size();
    struct Case {
        QRect screen;
        bool mainKeepsItsSize;
    };
    const std::vector<Case> cases = {
        {QRect(0, 0, 1366, 768), false},     {QRect(0, 40, 1366, 728), false}, // a bar at the top
        {QRect(0, 0, 1440, 900), false},     {QRect(0, 0, 1600, 900), false},
        {QRect(0, 0, 1920, 1080), true},     {QRect(0, 0, 2560, 1440), true},
        {QRect(1366, 0, 1920, 1080), true},  {QRect(0, 0, 1680, 1050), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen.width()) + "x" + std::to_string(c.screen.height()) + "+" +
                     std::to_string(c.screen.x()) + "+" + std::to_string(c.screen.y()));
        const windowplaces::Layout l =
            windowplaces::DefaultLayout(c.screen, main, operation, result, QPoint(10, 50), QPoint(600, 200));
        for (const QRect& r : {l.main, l.operation, l.result})
            EXPECT_TRUE(c.screen.contains(r));
        EXPECT_FALSE(l.main.intersects(l.operation));
        EXPECT_FALSE(l.main.intersects(l.result));
        EXPECT_FALSE(l.operation.intersects(l.result));
        EXPECT_EQ(l.main.topLeft(), c.screen.topLeft());
        EXPECT_EQ(l.operation.size(), operation);
        EXPECT_EQ(l.result.size(), result);
        EXPECT_GE(l.main.width(), windowplaces::kMinimumMainWidth);
        EXPECT_EQ(l.main.size() == main, c.mainKeepsItsSize);
    }
    // Below the narrowest main window the panels take their former places.
    const windowplaces::Layout small =
        windowplaces::DefaultLayout(QRect(0, 0, 1024, 768), main, operation, result, QPoint(10, 50), QPoint(600, 200));
    EXPECT_EQ(small.main, QRect(QPoint(0, 0), main));
    EXPECT_EQ(small.operation.topLeft(), QPoint(10, 50));
    EXPECT_EQ(small.result.topLeft(), QPoint(600, 200));
}

// Moved by the user, the windows come back exactly where they were, start after start: client
// areas and frames alike, on either screen, shown or hidden.
TEST_F(WindowPlacesTest, KeptPlacesComeBackExactlyAtEveryStart)
{
    Frame().setGeometry(20, 40, 900, 650);
    Operation()->move(kLarge.left() + 1001, 320);
    Result()->move(700, 250);
    Command(res::ID_VIEW_RESULT_PANEL); // hidden
    const QRect main = Frame().geometry();
    const QRect mainFrame = Frame().frameGeometry();
    const QRect operation = Operation()->geometry();
    const QRect operationFrame = Operation()->frameGeometry();
    const QRect result = Result()->geometry();
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        RestartApp();
        EXPECT_EQ(Frame().geometry(), main);
        EXPECT_EQ(Frame().frameGeometry(), mainFrame);
        EXPECT_EQ(Operation()->geometry(), operation);
        EXPECT_EQ(Operation()->frameGeometry(), operationFrame);
        EXPECT_TRUE(Operation()->isVisible());
        EXPECT_EQ(Result()->geometry(), result);
        EXPECT_FALSE(Result()->isVisible());
    }
}

// A place that would be off the screens now (a title bar dragged above the top, a screen's edge
// crossed, a screen no longer there) comes back whole on the screen holding most of it, or on the
// nearest; a main window larger than its screen takes the screen's size.
TEST_F(WindowPlacesTest, PlacesOffTheScreensComeBackOntoThem)
{
    struct Case {
        const char* what;
        QPoint left;     // where the operation panel's frame was left
        QPoint expected; // where it comes back
    };
    const QSize op = Operation()->frameGeometry().size();
    const std::vector<Case> cases = {
        {"title bar above the top", {400, -25}, {400, 0}},
        {"beyond the left edge", {-100, 50}, {0, 50}},
        {"beyond the bottom", {200, 300}, {200, 768 - op.height()}},
        {"over the large screen's right edge", {kLarge.right() - 100, 100}, {kLarge.right() + 1 - op.width(), 100}},
        {"mostly on the large screen", {kSmall.right() - 60, 100}, {kLarge.left(), 100}},
        {"on no screen there is", {5000, 5000}, {kLarge.right() + 1 - op.width(), kLarge.bottom() + 1 - op.height()}},
        {"in the gap below the small screen", {100, 900}, {100, 768 - op.height()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Operation()->move(c.left);
        ASSERT_EQ(Operation()->frameGeometry().topLeft(), c.left);
        RestartApp();
        EXPECT_EQ(Operation()->frameGeometry().topLeft(), c.expected);
        EXPECT_TRUE(OnAScreen(Operation()->frameGeometry()));
    }
    Frame().setGeometry(10, 10, 2000, 900);
    RestartApp();
    EXPECT_EQ(Frame().frameGeometry(), kSmall);
}

} // namespace
