// Commands given while an automatic run pumps messages, each pressed from inside the pump as
// the user would press it: those that would change what the run reads or writes are refused
// (toggles and tabs visibly stay as they were) and the run ends exactly as without them; slider
// moves, limit edits and the fill colour are taken; closing the main window cancels the run and
// closes once it has unwound.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "app/main_frame.h"
#include "gui/recognition_test_support.h"
#include "platform/handlers.h"
#include "res/resource_ids.h"

namespace {

using namespace recogtest;

class RecognitionRunCommandsTest : public RecognitionFixture {
public:
    // The table of commands below presses through these.
    using RecognitionFixture::App;
    using RecognitionFixture::Button;
    using RecognitionFixture::ClearAllMode1;
    using RecognitionFixture::Click;
    using RecognitionFixture::Command;
    using RecognitionFixture::documentChoiceNames;
    using RecognitionFixture::DoubleClick;
    using RecognitionFixture::WaitPastDoubleClickTime;
    using RecognitionFixture::Execute;
    using RecognitionFixture::ModeTabs;
    using RecognitionFixture::nextDocumentChoice;
    using RecognitionFixture::nextOpenPath;
    using RecognitionFixture::openDialogCalls;
    using RecognitionFixture::OperationPanel;
    using RecognitionFixture::Page2;
    using RecognitionFixture::Press;
    using RecognitionFixture::ProcessEvents;
    using RecognitionFixture::SelectModeTab;
    using RecognitionFixture::Undo;

    void SetUp() override
    {
        RecognitionFixture::SetUp();
        OpenCells();
        ShowNumbers(false);
        PlaceCursor({30, 30});
        // Mode 2 with a target, three control points of an open area, area entry on (which
        // switches the target pick off): every click and the timer would change the area.
        PickTarget({Cells()[0].cx, Cells()[0].cy});
        for (QPoint p : {QPoint(10, 10), QPoint(110, 10), QPoint(60, 85)})
            Click(p, Qt::RightButton);
        SetAreaEntry(true);
        ASSERT_FALSE(Button(Page2(), res::IDC_PAGE2_TARGET_PICK)->isChecked());
        ASSERT_EQ(App().m_areaPointCount, 3);
        otherImage = WriteBmp(PatternImage(30, 20), "other.bmp");
    }
    void PlaceCursor(QPoint client)
    {
        const QPoint global = View()->mapToGlobal(client);
        platform::SetCursorPosFunction([global] { return global; });
    }
    // The state that a refused command must leave as it was.
    void ExpectSetupKept(COstranaView* view)
    {
        COstranaApp& app = App();
        EXPECT_EQ(View(), view);
        EXPECT_EQ(app.FirstDocTemplate()->Documents().size(), 1u);
        EXPECT_TRUE(app.DocTemplates()[1]->Documents().empty());
        EXPECT_EQ(app.m_width, 120);
        EXPECT_EQ(app.m_fileName, "image.bmp");
        EXPECT_EQ(app.m_areaPointCount, 3);
        EXPECT_FALSE(app.m_areaClosed);
        EXPECT_TRUE(Button(OperationPanel(), res::IDC_FUNC_AREA_ENTRY)->isChecked());
        EXPECT_TRUE(OperationPanel().IsAreaEntryOn());
        EXPECT_EQ(ModeTabs()->currentIndex(), 1);
        EXPECT_EQ(app.m_mode, MODE_AUTO);
        EXPECT_TRUE(Page2().isVisibleTo(&OperationPanel()));
        EXPECT_FALSE(Page1().isVisibleTo(&OperationPanel()));
    }

    QString otherImage;
};

// A command pressed during the run, and what shows that the same press takes effect once the
// run is over (null where nothing would show in this setup).
struct RunCommand {
    const char* name;
    std::function<void(RecognitionRunCommandsTest&)> press;
    std::function<bool(RecognitionRunCommandsTest&)> tookEffect;
};

class RefusedCommandTest : public RecognitionRunCommandsTest,
                           public testing::WithParamInterface<RunCommand> {};

TEST_P(RefusedCommandTest, IsRefusedAndTheRunEndsAsWithoutIt)
{
    COstranaApp& app = App();
    Reference want(app, loaded);
    ASSERT_EQ(want.Run(Settings{}), AutoOutcome::Completed);
    COstranaView* view = View();
    const int openCallsBefore = openDialogCalls;

    AtFirstPump([&](ProgressDlg&) {
        GetParam().press(*this);
        EXPECT_TRUE(app.IsRunActive());
    });
    Execute();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(openDialogCalls, openCallsBefore);
    EXPECT_TRUE(documentChoiceNames.isEmpty());
    ExpectSameRegions(app.m_auto, want.state.m_auto, app.PixelCount());
    EXPECT_EQ(app.m_resultMode, MODE_AUTO);
    ExpectRows(app.m_auto);
    ExpectOffscreenPainted(app.m_auto.labelMap.get(), kRed);
    EXPECT_TRUE(ProgressWindows().empty());
    ExpectSetupKept(view);
    EXPECT_FALSE(app.IsRunActive());

    // Once the run is over the same press works.
    if (GetParam().tookEffect) {
        GetParam().press(*this);
        EXPECT_TRUE(GetParam().tookEffect(*this));
    }
}

using T = RecognitionRunCommandsTest;
INSTANTIATE_TEST_SUITE_P(
    DuringARun, RefusedCommandTest,
    testing::Values(
        RunCommand{"OpenImageWindowMenu",
                   [](T& t) {
                       t.nextOpenPath = t.otherImage;
                       t.Command(res::ID_FILE_OPEN_IMAGE);
                   },
                   [](T& t) { return t.App().m_width == 30; }},
        RunCommand{"OpenMainMenu",
                   [](T& t) {
                       t.nextOpenPath = t.otherImage;
                       t.Command(res::ID_FILE_OPEN_NOIMAGE);
                   },
                   [](T& t) { return t.App().m_width == 30; }},
        RunCommand{"FrameworkNew",
                   [](T& t) {
                       t.nextDocumentChoice = std::nullopt; // the choice is asked, then cancelled
                       t.Command(platform::ID_FILE_NEW);
                   },
                   [](T& t) { return !t.documentChoiceNames.isEmpty(); }},
        RunCommand{"FrameworkOpen",
                   [](T& t) {
                       t.nextOpenPath = std::nullopt;
                       t.Command(platform::ID_FILE_OPEN);
                   },
                   [](T& t) { return t.openDialogCalls > 0; }},
        RunCommand{"RunAgain",
                   [](T& t) {
                       t.Execute();
                       EXPECT_EQ(ProgressWindows().size(), 1u);
                   },
                   nullptr},
        RunCommand{"UndoModeOne", [](T& t) { t.Undo(); }, nullptr},
        RunCommand{"ClearAllModeOne", [](T& t) { t.ClearAllMode1(); },
                   [](T& t) { return t.App().m_auto.count == 0; }},
        RunCommand{"ClearModeTwo", [](T& t) { t.Press(t.Page2(), res::IDC_PAGE2_CLEAR); },
                   [](T& t) { return t.App().m_auto.count == 0; }},
        RunCommand{"AreaEntrySwitch",
                   [](T& t) { t.Button(t.OperationPanel(), res::IDC_FUNC_AREA_ENTRY)->click(); },
                   [](T& t) { return !t.Button(t.OperationPanel(), res::IDC_FUNC_AREA_ENTRY)->isChecked(); }},
        RunCommand{"AreaClear", [](T& t) { t.Press(t.OperationPanel(), res::IDC_FUNC_AREA_CLEAR); },
                   [](T& t) { return t.App().m_areaPointCount == 0; }},
        RunCommand{"LeftClick",
                   [](T& t) {
                       t.Click({70, 30});
                   },
                   // With results held the point waits for the double-click time.
                   [](T& t) {
                       T::WaitPastDoubleClickTime();
                       return t.App().m_areaPointCount == 4;
                   }},
        RunCommand{"RightClick",
                   [](T& t) {
                       t.Click({70, 30}, Qt::RightButton);
                   },
                   [](T& t) { return t.App().m_areaPointCount == 4; }},
        RunCommand{"DoubleClick",
                   [](T& t) {
                       t.DoubleClick({70, 30});
                   },
                   [](T& t) { return t.App().m_areaClosed; }},
        RunCommand{"TimerWithTheCursorOffTheImage",
                   [](T& t) {
                       t.PlaceCursor({-5, 30});
                       T::ProcessEvents(250); // two ticks or more
                       t.PlaceCursor({30, 30});
                   },
                   [](T& t) {
                       t.PlaceCursor({-5, 30});
                       T::ProcessEvents(250);
                       return t.App().m_areaClosed;
                   }},
        RunCommand{"ModeTab", [](T& t) { t.SelectModeTab(0); },
                   [](T& t) { return t.ModeTabs()->currentIndex() == 0 && t.App().m_mode == MODE_MANUAL; }}),
    [](const testing::TestParamInfo<RunCommand>& info) { return std::string(info.param.name); });

TEST_F(RecognitionRunCommandsTest, SlidersLimitsAndFillColourMayChangeDuringARun)
{
    COstranaApp& app = App();
    Reference want(app, loaded);
    ASSERT_EQ(want.Run(Settings{}), AutoOutcome::Completed);
    QSlider* lowR = OperationPanel().controlAs<QSlider>(res::IDC_FUNC_LOW_R);

    // The offsets and limits were read before the search: this run keeps the old ones.
    AtFirstPump([&](ProgressDlg&) {
        lowR->setValue(-5);
        SetLimits(20, 15);
    });
    Execute();
    ExpectSameRegions(app.m_auto, want.state.m_auto, app.PixelCount());
    EXPECT_EQ(OperationPanel().ControlText(res::IDC_FUNC_RANGE_R), QString::fromUtf8("-5 ～ 100"));

    // The next run takes them.
    Reference narrow(app, loaded);
    ASSERT_EQ(narrow.Run({-100, 100, 20, 15, kRed}), AutoOutcome::Completed);
    Execute();
    ExpectSameRegions(app.m_auto, narrow.state.m_auto, app.PixelCount());
    EXPECT_EQ(app.m_auto.count, 0); // no cell of 15 to 20 pixels
    lowR->setValue(-100);
    SetLimits(10000, 10);

    // The fill colour is read after the search: a colour chosen during the run paints it.
    const COLORREF green = 0x0000FF00;
    nextColor = green;
    AtFirstPump([&](ProgressDlg&) { Press(Page2(), res::IDC_PAGE2_FILL_COLOR); });
    Execute();
    ExpectSameRegions(app.m_auto, want.state.m_auto, app.PixelCount());
    ExpectOffscreenPainted(app.m_auto.labelMap.get(), green);
    EXPECT_TRUE(messages.empty());
}

TEST_F(RecognitionRunCommandsTest, ClosingTheMainWindowCancelsTheRunAndThenTheProgramEnds)
{
    COstranaApp& app = App();
    AtFirstPump([&](ProgressDlg&) { EXPECT_FALSE(Frame().close()); });
    Execute();
    // The run has been cancelled and has unwound; the window is still there.
    EXPECT_EQ(app.m_auto.count, 0);
    EXPECT_EQ(app.m_resultMode, RESULT_NONE);
    ExpectOffscreenPainted(app.m_auto.labelMap.get(), kRed); // unpainted: no label left
    EXPECT_TRUE(ProgressWindows().empty());
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_FALSE(app.IsRunActive());

    // The event loop, as the program's main runs it, ends with the main window's close.
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(5000);
    QApplication::exec();
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(Frame().isVisible());
    EXPECT_EQ(View(), nullptr); // the document and its view are gone, with the image buffers
    EXPECT_FALSE(app.m_imageLoaded);
    EXPECT_EQ(app.m_red, nullptr);
    EXPECT_TRUE(messages.empty());
}

TEST_F(RecognitionRunCommandsTest, OpenMenuItemIsDisabledDuringARun)
{
    QAction* open = nullptr;
    for (QAction* top : Frame().menuBar()->actions())
        if (QMenu* menu = top->menu())
            for (QAction* a : menu->actions())
                if (a->data().toInt() == res::ID_FILE_OPEN_IMAGE)
                    open = a;
    ASSERT_NE(open, nullptr);
    bool enabledDuringRun = true;
    AtFirstPump([&](ProgressDlg&) {
        Frame().UpdateMenuItems();
        enabledDuringRun = open->isEnabled();
    });
    Execute();
    EXPECT_FALSE(enabledDuringRun);
    Frame().UpdateMenuItems();
    EXPECT_TRUE(open->isEnabled());
}

} // namespace
