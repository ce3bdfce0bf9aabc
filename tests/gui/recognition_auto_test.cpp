// Mode 2 from end to end through the windows: the target picked on the image, "実行", the
// progress window and its positions, "キャンセル" and the close box pressed from inside the
// pump, a run without an image or without memory, the search area confining both modes, and a
// Mode 1 click discarding the run.
#include <sched.h>

#include <QCloseEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QThread>

#include "core/state/buffers.h"
#include "app/main_frame.h"
#include "core/results/record_lines.h"
#include "gui/operation_test_support.h"
#include "gui/recognition_test_support.h"
#include "core/recognition/auto_engine.h"
#include "core/recognition/search_area.h"
#include "view/progress_dlg.h"
#include "res/strings.h"

namespace {

using namespace recogtest;

class RecognitionAutoTest : public RecognitionFixture {
protected:
    void SetUp() override
    {
        RecognitionFixture::SetUp();
        OpenCells();
        ShowNumbers(false);
    }
    bool AllLabels(const RegionSet& set, int value)
    {
        if (!set.labelMap) // a map not made yet holds no labels
            return value == -1;
        return std::all_of(set.labelMap.get(), set.labelMap.get() + App().PixelCount(),
                           [value](int v) { return v == value; });
    }
};

TEST_F(RecognitionAutoTest, RunFindsTheCellsOfTheTargetColourAsTheLiteralEngine)
{
    COstranaApp& app = App();
    const Cell& a = Cells()[0];
    PickTarget({a.cx, a.cy});
    const QRgb picked = loaded.pixel(a.cx, a.cy);
    EXPECT_EQ(TargetText(), QString::asprintf("(%d,%d,%d)", qRed(picked), qGreen(picked), qBlue(picked)));
    Reference want(app, loaded);
    ASSERT_EQ(want.Run(Settings{}), AutoOutcome::Completed);

    ProgressRecorder progress;
    Execute();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(progress.title, QString::fromUtf8(res::kProgressTitle));
    EXPECT_TRUE(ProgressWindows().empty());

    // Every cell but the speck and the column-0 sliver of the cut cell.
    ASSERT_EQ(app.m_auto.count, 8);
    ExpectSameRegions(app.m_auto, want.state.m_auto, app.PixelCount());
    EXPECT_EQ(app.m_auto.pixelCount[0], CellPixels(Cells()[2])); // the topmost cell first
    EXPECT_EQ(app.m_resultMode, MODE_AUTO);
    ExpectRows(app.m_auto);
    ExpectHistogramOf(app.m_auto);
    long long masked = 0;
    for (int s = 0; s < app.m_auto.count; ++s)
        masked += app.m_auto.pixelCount[static_cast<std::size_t>(s)];
    EXPECT_EQ(Info(res::IDC_INFO_MASK_PIXELS), QString::number(masked));
    EXPECT_EQ(Info(res::IDC_INFO_SEARCH_PIXELS), "10800");
    ExpectShownPainted(app.m_auto.labelMap.get(), kRed);

    // A second run gives the same; the earlier results are discarded first.
    Execute();
    ExpectSameRegions(app.m_auto, want.state.m_auto, app.PixelCount());
    ExpectRows(app.m_auto);
}

TEST_F(RecognitionAutoTest, ProgressRunsFromOneThroughTheRowsToNinety)
{
    PickTarget({Cells()[0].cx, Cells()[0].cy});
    ProgressRecorder progress;
    std::vector<int> seenByPump;
    App().Flow().SetPumpInterval(std::chrono::steady_clock::duration::zero()); // before every region
    PumpAction() = [&](ProgressDlg& dialog) { seenByPump.push_back(dialog.Pos()); };
    Execute();
    ASSERT_EQ(App().m_auto.count, 8);

    const std::vector<int>& p = progress.positions;
    ASSERT_GE(p.size(), 10u);
    EXPECT_EQ(std::vector<int>(p.begin(), p.begin() + 5), (std::vector<int>{1, 10, 20, 30, 40}));
    EXPECT_EQ(std::vector<int>(p.end() - 2, p.end()), (std::vector<int>{80, 90}));
    for (std::size_t i = 5; i + 2 < p.size(); ++i) {
        EXPECT_GT(p[i], p[i - 1]);
        EXPECT_LT(p[i], 80);
    }
    // One pump per region found (eight cells, the column-0 sliver of the cut one and the
    // speck) and the closing pump at 90.
    ASSERT_EQ(seenByPump.size(), 11u);
    EXPECT_TRUE(std::is_sorted(seenByPump.begin(), seenByPump.end()));
    EXPECT_GE(seenByPump.front(), 40);
    EXPECT_LT(seenByPump[9], 80);
    EXPECT_EQ(seenByPump.back(), 90);
}

// The window belongs to the main window, not to the panel "実行" was pressed on, and stands at
// the top-left corner of the main window's client area, below the menu bar.
TEST_F(RecognitionAutoTest, ProgressWindowStandsAtTheMainWindowsClientOrigin)
{
    PickTarget({Cells()[0].cx, Cells()[0].cy});
    Frame().move(40, 30);
    OperationPanel().activateWindow();
    QWidget* owner = nullptr;
    QPoint at;
    AtFirstPump([&](ProgressDlg& dialog) {
        owner = dialog.parentWidget();
        at = dialog.frameGeometry().topLeft();
    });
    Execute();
    EXPECT_EQ(owner, &Frame());
    EXPECT_EQ(at, Frame().mapToGlobal(QPoint(0, Frame().menuBar()->geometry().bottom() + 1)));
    EXPECT_EQ(App().m_auto.count, 8);
}

TEST_F(RecognitionAutoTest, CancelLeavesNoResultsAndTheUnpaintedImage)
{
    COstranaApp& app = App();
    struct Way {
        const char* name;
        std::function<void(ProgressDlg&)> cancel;
    };
    const std::vector<Way> ways = {{"cancel button", &RecognitionFixture::PressCancel},
                                   {"close box", [](ProgressDlg& d) { d.close(); }}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Manual results held before, in Mode 1.
        SelectModeTab(0);
        SetStart(true);
        Click({Cells()[0].cx, Cells()[0].cy});
        ASSERT_EQ(app.m_manual.count, 1);
        ASSERT_EQ(app.m_resultMode, MODE_MANUAL);

        PickTarget({Cells()[0].cx, Cells()[0].cy});
        AtFirstPump(way.cancel);
        Execute();
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(app.m_manual.count, 0);
        EXPECT_EQ(app.m_auto.count, 0);
        EXPECT_TRUE(AllLabels(app.m_manual, -1));
        EXPECT_TRUE(AllLabels(app.m_auto, -1));
        EXPECT_EQ(app.m_resultMode, MODE_MANUAL);
        EXPECT_EQ(ListRows(), 0);
        ExpectShownUnpainted();
        EXPECT_TRUE(ProgressWindows().empty());
    }
    // The next run is not cancelled.
    Execute();
    EXPECT_EQ(app.m_auto.count, 8);
    EXPECT_EQ(app.m_resultMode, MODE_AUTO);
}

// On several cores (bands of rows at once) the run gives the literal engine's regions, rows and
// painting, and a cancel from the progress window at its first pump still ends it.
TEST_F(RecognitionAutoTest, RunOnSeveralCoresFindsTheSameCellsAndCanBeCancelled)
{
    COstranaApp& app = App();
    AutoEngine::SetThreads(4);
    PickTarget({Cells()[0].cx, Cells()[0].cy});
    Reference want(app, loaded);
    ASSERT_EQ(want.Run(Settings{}), AutoOutcome::Completed);
    Execute();
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(app.m_auto.count, 8);
    ExpectSameRegions(app.m_auto, want.state.m_auto, app.PixelCount());
    ExpectRows(app.m_auto);
    ExpectHistogramOf(app.m_auto);
    ExpectShownPainted(app.m_auto.labelMap.get(), kRed);

    AtFirstPump(&RecognitionFixture::PressCancel);
    Execute();
    EXPECT_EQ(app.m_auto.count, 0);
    EXPECT_TRUE(AllLabels(app.m_auto, -1));
    EXPECT_EQ(ListRows(), 0);
    ExpectShownUnpainted();
    EXPECT_TRUE(ProgressWindows().empty());
    AutoEngine::SetThreads(0);
}

TEST_F(RecognitionAutoTest, MemoryFailureEndsTheRunWithOneMessage)
{
    COstranaApp& app = App();
    PickTarget({Cells()[0].cx, Cells()[0].cy});
    Execute();
    ASSERT_EQ(app.m_auto.count, 8);

    buffers::FailAllocationsAfter(0);
    Execute();
    buffers::FailAllocationsAfter(-1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QString::fromUtf8(res::kMsgMemoryAllocFailed));
    EXPECT_EQ(messages[0].caption, "");
    EXPECT_EQ(app.m_auto.count, 0); // discarded before the run
    EXPECT_EQ(ListRows(), 0);
    ExpectShownUnpainted();
    EXPECT_TRUE(ProgressWindows().empty());
}

TEST_F(RecognitionAutoTest, ClickAfterARunDiscardsItAndTakesTheUnpaintedColour)
{
    COstranaApp& app = App();
    PickTarget({Cells()[0].cx, Cells()[0].cy});
    Execute();
    ASSERT_EQ(app.m_auto.count, 8);

    SelectModeTab(0);
    SetStart(true);
    // The cell shows the fill colour until the click discards the run; the window is then
    // taken around the unpainted colour (around the fill only the clicked pixel would join,
    // below the minimum of 10).
    const Cell& c = Cells()[2];
    Click({c.cx, c.cy});
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(app.m_auto.count, 0);
    EXPECT_TRUE(AllLabels(app.m_auto, -1));
    ASSERT_EQ(app.m_manual.count, 1);
    EXPECT_EQ(app.m_manual.pixelCount[0], CellPixels(c));
    EXPECT_EQ(app.m_resultMode, MODE_MANUAL);
    ExpectRows(app.m_manual);
    ExpectHistogramOf(app.m_manual);
    ExpectShownPainted(app.m_manual.labelMap.get(), kRed); // only the clicked cell
}

// Both modes never hold results together, so one label map serves the image: a recognition
// takes over the other mode's map while that holds no results.
TEST_F(RecognitionAutoTest, TheModesShareOneLabelMap)
{
    COstranaApp& app = App();
    EXPECT_EQ(app.m_manual.labelMap, nullptr);
    EXPECT_EQ(app.m_auto.labelMap, nullptr);
    SelectModeTab(0);
    SetStart(true);
    Click({Cells()[1].cx, Cells()[1].cy});
    ASSERT_EQ(app.m_manual.count, 1);
    const int* map = app.m_manual.labelMap.get();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(app.m_auto.labelMap, nullptr);

    SelectModeTab(1);
    PickTarget({Cells()[0].cx, Cells()[0].cy});
    Execute();
    ASSERT_EQ(app.m_auto.count, 8);
    EXPECT_EQ(app.m_auto.labelMap.get(), map);
    EXPECT_EQ(app.m_manual.labelMap, nullptr);

    SelectModeTab(0);
    SetStart(true);
    Click({Cells()[2].cx, Cells()[2].cy});
    ASSERT_EQ(app.m_manual.count, 1);
    EXPECT_EQ(app.m_manual.labelMap.get(), map);
    EXPECT_EQ(app.m_auto.labelMap, nullptr);

    // A run that keeps nothing (every cell below the minimum) leaves its map with the pixels
    // it turned away but no results; the next click takes that map over, unlabelled, as well.
    SelectModeTab(1);
    SetLimits(10000, 5000);
    Execute();
    ASSERT_EQ(app.m_auto.count, 0);
    EXPECT_EQ(app.m_auto.labelMap.get(), map);
    EXPECT_FALSE(AllLabels(app.m_auto, -1));
    SetLimits(10000, 1);
    SelectModeTab(0);
    SetStart(true);
    Click({Cells()[3].cx, Cells()[3].cy});
    ASSERT_EQ(app.m_manual.count, 1);
    EXPECT_EQ(app.m_manual.pixelCount[0], CellPixels(Cells()[3]));
    EXPECT_EQ(app.m_manual.labelMap.get(), map);
    EXPECT_EQ(app.m_auto.labelMap, nullptr);
    std::size_t labelled = 0;
    for (std::size_t i = 0; i < app.PixelCount(); ++i) {
        ASSERT_GE(map[i], -1) << i; // nothing the run turned away is left
        labelled += map[i] == 0 ? 1 : 0;
    }
    EXPECT_EQ(labelled, static_cast<std::size_t>(CellPixels(Cells()[3])));
}

TEST_F(RecognitionAutoTest, RejectedClickAfterARunStillDiscardsIt)
{
    COstranaApp& app = App();
    PickTarget({Cells()[0].cx, Cells()[0].cy});
    Execute();
    ASSERT_EQ(app.m_auto.count, 8);
    SelectModeTab(0);
    SetStart(true);
    Click(kSpeck);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QString::fromUtf8(res::kMsgMaskRegionZero));
    EXPECT_EQ(app.m_auto.count, 0);
    EXPECT_EQ(ListRows(), 0);
    ExpectShownUnpainted();
    EXPECT_EQ(app.m_resultMode, MODE_AUTO);
}

TEST_F(RecognitionAutoTest, ClosedSearchAreaConfinesBothModes)
{
    COstranaApp& app = App();
    // An area over the left part of the largest cell and nothing else.
    const Cell& e = Cells()[4];
    CloseArea({{45, 48}, {61, 48}, {61, 72}, {45, 72}});
    Reference want(app, loaded);

    // Mode 1: the click inside gives the cell's inside part; one outside is refused.
    SetStart(true);
    ASSERT_EQ(want.Click(e.cx - 3, e.cy, Settings{}), ManualOutcome::Stored);
    Click({e.cx - 3, e.cy});
    EXPECT_TRUE(messages.empty());
    ExpectSameRegions(app.m_manual, want.state.m_manual, app.PixelCount());
    EXPECT_EQ(app.m_areaPixelCount, want.state.m_areaPixelCount);
    EXPECT_GT(app.m_manual.pixelCount[0], 0);
    EXPECT_LT(app.m_manual.pixelCount[0], CellPixels(e));
    const int count = app.m_curveCount;
    for (int y = 0; y < app.m_height; ++y)
        for (int x = 0; x < app.m_width; ++x) {
            if (app.m_manual.labelMap[static_cast<std::size_t>(y) * app.m_width + x] < 0)
                continue;
            ASSERT_TRUE(
                IsInsideArea(x, y, app.m_width, app.m_height, count, app.m_curveX.get(), app.m_curveY.get()))
                << x << "," << y;
        }
    EXPECT_EQ(Info(res::IDC_INFO_SEARCH_PIXELS), QString::number(app.m_areaPixelCount));
    Click({Cells()[0].cx, Cells()[0].cy});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QString::fromUtf8(res::kMsgMaskRegionZero));
    EXPECT_EQ(app.m_manual.count, 1);

    // Mode 2: the run finds only that inside part.
    PickTarget({Cells()[0].cx, Cells()[0].cy});
    Reference wantAuto(app, loaded);
    ASSERT_EQ(wantAuto.Run(Settings{}), AutoOutcome::Completed);
    Execute();
    ASSERT_EQ(app.m_auto.count, 1);
    ExpectSameRegions(app.m_auto, wantAuto.state.m_auto, app.PixelCount());
    EXPECT_EQ(app.m_auto.pixelCount[0], want.state.m_manual.pixelCount[0]);
    EXPECT_EQ(app.m_areaPixelCount, wantAuto.state.m_areaPixelCount);
    ExpectRows(app.m_auto);
    EXPECT_EQ(Info(res::IDC_INFO_SEARCH_PIXELS), QString::number(app.m_areaPixelCount));

    // "オールクリア" keeps the area: the next run is still confined to it.
    Press(Page2(), res::IDC_PAGE2_CLEAR);
    EXPECT_TRUE(app.m_areaClosed);
    Execute();
    ExpectSameRegions(app.m_auto, wantAuto.state.m_auto, app.PixelCount());
}

// The 画像情報 page's figures belong to the results shown: an area closed afterwards or
// forgotten with 探索領域 クリア leaves them referring to the area they were counted in, and an
// area closed with no results held shows no figures at all.
TEST_F(RecognitionAutoTest, RatiosReferToTheAreaTheShownResultsWereCountedIn)
{
    COstranaApp& app = App();
    const std::vector<int> fields = {res::IDC_INFO_MASK_PIXELS, res::IDC_INFO_SEARCH_PIXELS,
                                     res::IDC_INFO_MASK_RATIO, res::IDC_INFO_POSITIVE_RATIO};
    const auto shown = [&] {
        QStringList texts;
        for (int id : fields)
            texts << Info(id);
        return texts;
    };
    CloseArea({{45, 48}, {61, 48}, {61, 72}, {45, 72}});
    EXPECT_EQ(shown(), QStringList({"", "", "", ""}));

    PickTarget({Cells()[0].cx, Cells()[0].cy});
    Execute();
    ASSERT_EQ(app.m_auto.count, 1);
    const QStringList inArea = shown();
    EXPECT_EQ(inArea[1], QString::number(app.m_areaPixelCount));
    EXPECT_NE(inArea[1], QString::number(app.m_width * app.m_height));

    OperationPanel().controlAs<QPushButton>(res::IDC_FUNC_AREA_CLEAR)->click();
    EXPECT_FALSE(app.m_areaClosed);
    EXPECT_EQ(app.m_auto.count, 1);
    EXPECT_EQ(shown(), inArea);
    // The saved summary carries the same figures as the page.
    EXPECT_EQ(records::SummaryOf(app).searchPixels, inArea[1].toStdString());

    // A run without the area counts over the whole image.
    Execute();
    EXPECT_EQ(Info(res::IDC_INFO_SEARCH_PIXELS), QString::number(app.m_width * app.m_height));
}

TEST_F(RecognitionAutoTest, PagesAreRefreshedInTheirOrderOnlyAfterAStoredResult)
{
    COstranaApp& app = App();
    RecordingPages pages(app);
    pages.Install(app);
    using Calls = std::vector<std::string>;
    const Calls refresh = {"UpdateInfo", "RedrawPage", "RecomputeHistogram", "Histogram.RedrawPage"};

    SetStart(true);
    Click({Cells()[0].cx, Cells()[0].cy});
    Calls manual = {"FillManualRows"};
    manual.insert(manual.end(), refresh.begin(), refresh.end());
    EXPECT_EQ(pages.calls, manual);
    pages.calls.clear();
    Click(kSpeck); // refused: nothing refreshed
    EXPECT_TRUE(pages.calls.empty());

    PickTarget({Cells()[0].cx, Cells()[0].cy});
    pages.calls.clear();
    pages.resultCountsAtCall.clear();
    Execute();
    // A run discards the results first: every page shows them gone, should it be cancelled.
    const Calls discard = {"ClearList",          "SetupColumns",         "RedrawPage",
                           "RecomputeHistogram", "Histogram.RedrawPage", "ClearResultFields"};
    Calls automatic = discard;
    automatic.push_back("FillAutoRows");
    automatic.insert(automatic.end(), refresh.begin(), refresh.end());
    EXPECT_EQ(pages.calls, automatic);
    EXPECT_EQ(pages.resultCountsAtCall[discard.size()], 8); // the rows are filled from the finished run

    pages.calls.clear();
    AtFirstPump(&RecognitionFixture::PressCancel);
    Execute();
    EXPECT_EQ(pages.calls, discard);

    // A click after a run discards it first.
    Execute();
    SelectModeTab(0);
    pages.calls.clear();
    Click({Cells()[0].cx, Cells()[0].cy});
    Calls discardThenManual = discard;
    discardThenManual.insert(discardThenManual.end(), manual.begin(), manual.end());
    EXPECT_EQ(pages.calls, discardThenManual);
}

class RecognitionWithoutImageTest : public RecognitionFixture {};

TEST_F(RecognitionWithoutImageTest, RunWithoutAnImageEndsWithNoRegionsAndRefreshedPages)
{
    COstranaApp& app = App();
    // An image window without an image.
    ASSERT_NE(NewEmptyImageWindow(), nullptr);
    messages.clear();

    SelectModeTab(1);
    Execute();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(app.m_auto.count, 0);
    EXPECT_EQ(app.m_resultMode, MODE_AUTO);
    EXPECT_TRUE(app.m_histogramReady);
    EXPECT_EQ(ListRows(), 0);
    EXPECT_EQ(ListPage().List()->model()->columnCount(), 3);
    EXPECT_TRUE(ProgressWindows().empty());
}

TEST_F(RecognitionWithoutImageTest, RunIsOnlyForModeTwoAndAnImageWindow)
{
    COstranaApp& app = App();
    SelectModeTab(1);
    Execute(); // no image window at all
    EXPECT_EQ(app.m_resultMode, RESULT_NONE);

    ASSERT_TRUE(OpenThroughMenu(WriteBmp(CellsImage(), "cells.bmp")));
    SelectModeTab(0);
    app.RunAutomaticRecognition(); // Mode 1: nothing
    EXPECT_EQ(app.m_resultMode, RESULT_NONE);
    EXPECT_TRUE(ProgressWindows().empty());
}

} // namespace

using namespace recogtest;

// A slowed run on one core: "キャンセル" or the close box pressed at any moment, even in a long
// stretch without cells or in the final pass, ends the run at the next pump.
namespace slowrun {

struct Press {
    AutoEngine::Phase phase;
    int row;
    bool closeBox;
};
Press g_press;
bool g_posted = false;
int g_lastMaskRow = -1;

void PostTo(QWidget* target, QEvent* event) { QCoreApplication::postEvent(target, event); }

// A millisecond a row; at the chosen row the press goes into the queue as a user's would.
void SlowRow(AutoEngine::Phase phase, int row)
{
    QThread::msleep(1);
    if (phase == AutoEngine::Phase::Mask)
        g_lastMaskRow = row;
    if (g_posted || phase != g_press.phase || row != g_press.row)
        return;
    g_posted = true;
    auto* progress = COstranaApp::Get()->MainWindow()->findChild<ProgressDlg*>();
    ASSERT_NE(progress, nullptr);
    if (g_press.closeBox) {
        PostTo(progress, new QCloseEvent);
        return;
    }
    auto* cancel = progress->controlAs<QPushButton>(platform::IDCANCEL);
    const QPointF at = QRectF(cancel->rect()).center();
    PostTo(cancel, new QMouseEvent(QEvent::MouseButtonPress, at, cancel->mapToGlobal(at), Qt::LeftButton,
                                   Qt::LeftButton, Qt::NoModifier));
    PostTo(cancel, new QMouseEvent(QEvent::MouseButtonRelease, at, cancel->mapToGlobal(at), Qt::LeftButton,
                                   Qt::NoButton, Qt::NoModifier));
}

} // namespace slowrun

class SlowRunTest : public RecognitionFixture {
protected:
    void SetUp() override
    {
        RecognitionFixture::SetUp();
        CPU_ZERO(&m_saved);
        sched_getaffinity(0, sizeof m_saved, &m_saved);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
        AutoEngine::SetRowHook(&slowrun::SlowRow);
    }
    void TearDown() override
    {
        AutoEngine::SetRowHook(nullptr);
        sched_setaffinity(0, sizeof m_saved, &m_saved);
        RecognitionFixture::TearDown();
    }
    cpu_set_t m_saved;
};

TEST_F(SlowRunTest, CancelWinsAtAnyMoment)
{
    // 300 rows without a cell of the target colour, then cells.
    QImage image(120, 400, QImage::Format_RGB32);
    image.fill(kBackground);
    for (int y = 330; y < 390; y += 20)
        for (int x = 10; x < 110; x += 20)
            for (int dy = 0; dy < 6; ++dy)
                for (int dx = 0; dx < 6; ++dx)
                    image.setPixel(x + dx, y + dy, Cells()[0].color);
    Open(image);
    ShowNumbers(false);
    PickTarget({12, 332});

    const std::vector<slowrun::Press> presses = {
        {AutoEngine::Phase::Mask, 40, false},   // in the empty stretch
        {AutoEngine::Phase::Mask, 40, true},    // the close box, there
        {AutoEngine::Phase::Mask, 335, false},  // among the cells
        {AutoEngine::Phase::Finish, 10, false}, // after the last region's pump
        {AutoEngine::Phase::Finish, 399, true},
    };
    for (const slowrun::Press& press : presses) {
        SCOPED_TRACE(testing::Message() << (press.phase == AutoEngine::Phase::Mask ? "mask" : "finish")
                                        << " row " << press.row << (press.closeBox ? " close box" : ""));
        slowrun::g_press = press;
        slowrun::g_posted = false;
        slowrun::g_lastMaskRow = -1;
        Execute();
        ASSERT_TRUE(slowrun::g_posted);
        EXPECT_EQ(App().m_auto.count, 0);
        EXPECT_EQ(ListRows(), 0);
        ExpectShownUnpainted();
        EXPECT_EQ(App().MainWindow()->findChild<ProgressDlg*>(), nullptr);
        // The pump comes within the pump interval of the press (a row takes at least 1 ms).
        if (press.phase == AutoEngine::Phase::Mask) {
            EXPECT_LT(slowrun::g_lastMaskRow, press.row + 60);
        }
    }
    // Without a press the same run completes.
    slowrun::g_press = {AutoEngine::Phase::Mask, -5, false};
    Execute();
    EXPECT_EQ(App().m_auto.count, 15);
}
