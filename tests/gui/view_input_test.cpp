// Mouse input on the image and the view's timer: search-area points, the modes' clicks,
// closing the area, the cursor read-out.
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMdiArea>

#include "app/main_frame.h"

#include "gui/view_test_support.h"
#include "platform/handlers.h"
#include "res/strings.h"

namespace {

class ViewInputTest : public ViewFixture {
protected:
    // Places the cursor at a point of the view's client area (the timer reads it).
    void PlaceCursor(QPoint client)
    {
        const QPoint global = View()->mapToGlobal(client);
        platform::SetCursorPosFunction([global] { return global; });
    }
    // Until the 100 ms timer has ticked once more (each tick asks for area entry).
    void WaitForTimer()
    {
        const int before = functionDlg.areaEntryQueries;
        QElapsedTimer waited;
        waited.start();
        while (functionDlg.areaEntryQueries == before && waited.elapsed() < 2000)
            ProcessEvents(5);
        ASSERT_GT(functionDlg.areaEntryQueries, before) << "the timer did not tick";
    }

    // Pretends two manual regions were recognised: labels, paint, counts.
    void FakeManualResults()
    {
        COstranaApp& app = App();
        const PixelSurface surface = View()->Surface();
        for (int y = 10; y < 20; ++y)
            for (int x = 10; x < 30; ++x) {
                LabelMap(app.m_manual)[static_cast<std::size_t>(y) * kWidth + x] = x < 20 ? 0 : 1;
                surface.SetPixel(x, y, 0x00FF0000);
            }
        app.m_manual.pixelCount[0] = app.m_manual.pixelCount[1] = 100;
        for (app.m_manual.count = 1; app.m_manual.count <= 2; ++app.m_manual.count)
            app.m_pTabList->FillManualRows(); // one row per region, as recognition adds them
        app.m_manual.count = 2;
        app.m_manual.selected = 1;
        app.m_resultMode = MODE_MANUAL;
        app.m_histogramReady = true;
        ASSERT_EQ(ListRows(), 2);
    }
    bool AllLabels(const RegionSet& set, int value) const
    {
        const AnalysisState& state = const_cast<ViewInputTest*>(this)->App();
        if (!set.labelMap) // a map not made yet holds no labels
            return value == -1;
        return std::all_of(set.labelMap.get(), set.labelMap.get() + state.PixelCount(),
                           [value](int v) { return v == value; });
    }
};

TEST_F(ViewInputTest, AreaEntryTakesOnlyInteriorPointsAndWinsOverStart)
{
    OpenPattern();
    COstranaApp& app = App();
    SetStart(true);
    SetAreaEntry(true); // switches "開始" off
    // The panel never lets both be on; the view must still give area entry the precedence.
    page1.forcedStart = true;

    for (QPoint p : {QPoint(0, 10), QPoint(10, 0), QPoint(0, 0), QPoint(kWidth, 10), QPoint(10, kHeight)}) {
        Click(p);
        EXPECT_EQ(app.m_areaPointCount, 0) << p.x() << "," << p.y();
    }
    Click({1, 1});
    Click({kWidth - 1, kHeight - 1});
    ASSERT_EQ(app.m_areaPointCount, 2);
    EXPECT_EQ(app.m_areaPoints[0], (Point{1, 1}));
    EXPECT_EQ(app.m_areaPoints[1], (Point{kWidth - 1, kHeight - 1}));
    EXPECT_EQ(page1.startQueries, 0); // the start switch is never asked while area entry is on

    SetAreaEntry(false);
    Click({20, 20});
    EXPECT_EQ(page1.startQueries, 1);
    EXPECT_EQ(app.m_areaPointCount, 2);
}

TEST_F(ViewInputTest, LeftClicksAreIgnoredWithoutPixelPlanes)
{
    // An image window without an image.
    ASSERT_NE(NewEmptyImageWindow(), nullptr);
    SetAreaEntry(true);
    Click({10, 10});
    Click({10, 10}, Qt::RightButton);
    EXPECT_EQ(functionDlg.areaEntryQueries, 0);
    EXPECT_EQ(page1.startQueries, 0);
    EXPECT_EQ(App().m_areaPointCount, 0);
}

TEST_F(ViewInputTest, RightClickAddsAPointAndDiscardsManualResults)
{
    COstranaView* view = OpenPattern();
    COstranaApp& app = App();
    FakeManualResults();
    view->Invalidate();
    ASSERT_NE(ShownImage(), loaded);

    Click({0, 30}, Qt::RightButton); // column 0: nothing at all
    EXPECT_EQ(app.m_areaPointCount, 0);
    EXPECT_EQ(app.m_manual.count, 2);
    EXPECT_EQ(ListRows(), 2);

    Click({40, 30}, Qt::RightButton);
    EXPECT_EQ(app.m_areaPointCount, 1);
    EXPECT_EQ(app.m_areaPoints[0], (Point{40, 30}));
    EXPECT_EQ(ListRows(), 0);
    EXPECT_EQ(app.m_manual.count, 0);
    EXPECT_EQ(app.m_manual.pixelCount[0], 0);
    EXPECT_EQ(app.m_manual.selected, -1);
    EXPECT_TRUE(AllLabels(app.m_manual, -1));
    EXPECT_TRUE(app.m_histogramReady); // the empty histogram, as after オールクリア
    EXPECT_EQ(InfoBox(res::IDC_INFO_MASK_PIXELS), ""); // the discarded figures are gone too
    EXPECT_EQ(app.m_resultMode, MODE_MANUAL); // kept: only a new image forgets it
    EXPECT_EQ(view->OffscreenImage(), loaded);
    // The unpainted image with the new point over it.
    EXPECT_EQ(Shown(40, 30), 0x000000FFu);
    EXPECT_EQ(Shown(15, 15), Loaded(15, 15));

    Click({50, 30}, Qt::RightButton);
    EXPECT_EQ(app.m_areaPointCount, 2);
}

TEST_F(ViewInputTest, RightClickInModeTwoDiscardsAutomaticResults)
{
    OpenPattern();
    COstranaApp& app = App();
    SelectModeTab(1);
    ASSERT_EQ(app.m_mode, MODE_AUTO);
    app.m_auto.count = 3;
    LabelMap(app.m_auto)[5 * kWidth + 5] = 2;
    Click({40, 30}, Qt::RightButton);
    EXPECT_EQ(app.m_auto.count, 0);
    EXPECT_TRUE(AllLabels(app.m_auto, -1));
    EXPECT_EQ(app.m_areaPointCount, 1);
}

TEST_F(ViewInputTest, PointAddedToAClosedAreaStartsANewOne)
{
    OpenPattern();
    COstranaApp& app = App();
    for (QPoint p : {QPoint(10, 10), QPoint(60, 10), QPoint(60, 50)})
        Click(p, Qt::RightButton);
    DoubleClick({30, 30});
    ASSERT_TRUE(app.m_areaClosed);

    Click({20, 40}, Qt::RightButton);
    EXPECT_FALSE(app.m_areaClosed);
    EXPECT_EQ(app.m_curveCount, 0);
    EXPECT_EQ(app.m_areaPointCount, 1);
    EXPECT_EQ(app.m_areaPoints[0], (Point{20, 40}));
    EXPECT_EQ(Shown(60, 50), Loaded(60, 50)); // the old points are no longer drawn
}

TEST_F(ViewInputTest, DoubleClickRecognisesWithTheFirstPressThenCloses)
{
    OpenPattern();
    COstranaApp& app = App();
    Click({10, 10}, Qt::RightButton);
    Click({60, 10}, Qt::RightButton);
    Click({60, 50}, Qt::RightButton);
    SetStart(true);
    std::vector<bool> closedWhenAsked;
    page1.onStartQuery = [&] { closedWhenAsked.push_back(app.m_areaClosed); };

    DoubleClick({30, 30});
    EXPECT_EQ(closedWhenAsked,
              std::vector<bool>{false}); // one press handled as a normal press, before closing
    // The first press recognised the region around the click, before the area existed.
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(app.m_manual.count, 1);
    EXPECT_EQ(app.m_manual.position[0], (Point{30, 30}));
    EXPECT_EQ(app.m_manual.labelMap[30 * kWidth + 30], 0);
    EXPECT_EQ(ListRows(), 1);
    EXPECT_EQ(app.m_resultMode, MODE_MANUAL);
    ASSERT_TRUE(app.m_areaClosed);
    EXPECT_EQ(app.m_curveCount, 61);
    EXPECT_EQ(app.m_curveX[20], 60.0f);
    EXPECT_EQ(app.m_curveY[40], 50.0f);
    EXPECT_EQ(app.m_curveX[60], 10.0f);
    // The region was counted before the area existed: its figures keep the whole image.
    EXPECT_EQ(InfoBox(res::IDC_INFO_SEARCH_PIXELS), QString::number(kWidth * kHeight));
}

TEST_F(ViewInputTest, DoubleClickClosesOnlyThroughThreePointsOrMore)
{
    OpenPattern();
    COstranaApp& app = App();
    const QString tooFew = QString::fromUtf8(res::kStatusAreaTooFewPoints);
    DoubleClick({0, 30}); // the reference point must lie inside the image
    EXPECT_FALSE(app.m_areaClosed);
    EXPECT_EQ(InfoBox(res::IDC_INFO_SEARCH_PIXELS), "");

    // Without a control point there is nothing to close: the area stays open, and a Mode 1
    // click afterwards is not confined to an empty area.
    // Nor is it an attempt to close one: the status bar says nothing of areas.
    DoubleClick({30, 30});
    EXPECT_FALSE(app.m_areaClosed);
    EXPECT_EQ(app.m_curveCount, 0);
    EXPECT_EQ(InfoBox(res::IDC_INFO_SEARCH_PIXELS), "");
    EXPECT_NE(Frame().MessagePane()->text(), tooFew);

    DoubleClick({30, 30}, Qt::RightButton); // a right double click is only its first press
    EXPECT_EQ(app.m_areaPointCount, 1);
    EXPECT_FALSE(app.m_areaClosed);

    // One point, then two: a curve through them would enclose nothing, as the status bar says.
    DoubleClick({20, 20});
    EXPECT_FALSE(app.m_areaClosed);
    EXPECT_EQ(Frame().MessagePane()->text(), tooFew);
    Click({50, 20}, Qt::RightButton);
    DoubleClick({20, 20});
    EXPECT_FALSE(app.m_areaClosed);
    EXPECT_EQ(app.m_areaPointCount, 2);

    Click({40, 45}, Qt::RightButton);
    DoubleClick({20, 20});
    ASSERT_TRUE(app.m_areaClosed);
    EXPECT_EQ(app.m_curveCount, 61);
    EXPECT_EQ(app.m_curveX[0], 30.0f);
    EXPECT_EQ(app.m_curveY[0], 30.0f);
    EXPECT_EQ(app.m_curveX[40], 40.0f);
}

// With "設定" pressed, the first press of a double click arrives as a press of its own. A
// double click that cannot close an area must change nothing: its press adds no point, drops
// no results and forgets no closed area. One that closes ends the entry: "設定" comes up.
TEST_F(ViewInputTest, DoubleClickDuringAreaEntryChangesNothingUnlessItCloses)
{
    COstranaView* view = OpenPattern();
    COstranaApp& app = App();
    FakeManualResults();
    view->Invalidate();
    const QImage painted = ShownImage();
    QPushButton* entry = Button(OperationPanel(), res::IDC_FUNC_AREA_ENTRY);
    SetAreaEntry(true);

    DoubleClick({30, 30}); // no point held
    WaitPastDoubleClickTime();
    EXPECT_EQ(app.m_areaPointCount, 0);
    EXPECT_EQ(app.m_manual.count, 2);
    EXPECT_EQ(ListRows(), 2);
    EXPECT_EQ(ShownImage(), painted);
    EXPECT_TRUE(entry->isChecked());
    EXPECT_EQ(Frame().MessagePane()->text(), QString::fromUtf8(res::kStatusAreaTooFewPoints));

    // A single press adds its point once the double-click time is over, dropping the results.
    Click({10, 10});
    EXPECT_EQ(app.m_manual.count, 2);
    WaitPastDoubleClickTime();
    EXPECT_EQ(app.m_areaPointCount, 1);
    EXPECT_EQ(app.m_manual.count, 0);
    EXPECT_EQ(ListRows(), 0);

    // One point held: the double click's press would be the second; it is taken back.
    DoubleClick({60, 10});
    EXPECT_EQ(app.m_areaPointCount, 1);
    EXPECT_FALSE(app.m_areaClosed);
    EXPECT_TRUE(entry->isChecked());
    // Two held: the press gives the third point and the area closes through all three.
    Click({60, 10});
    DoubleClick({60, 50});
    ASSERT_TRUE(app.m_areaClosed);
    EXPECT_EQ(app.m_areaPointCount, 3);
    EXPECT_EQ(app.m_curveCount, 61);
    EXPECT_EQ(app.m_curveY[40], 50.0f);
    EXPECT_FALSE(entry->isChecked());
    EXPECT_FALSE(app.m_pFunctionDlg->IsAreaEntryOn());

    // A closed area is not forgotten by a double click that would start a new one.
    SetAreaEntry(true);
    DoubleClick({30, 40});
    WaitPastDoubleClickTime();
    EXPECT_TRUE(app.m_areaClosed);
    EXPECT_EQ(app.m_areaPointCount, 3);
    EXPECT_EQ(app.m_curveCount, 61);
    // A press alone does, once the time is over.
    Click({30, 40});
    EXPECT_TRUE(app.m_areaClosed);
    WaitPastDoubleClickTime();
    EXPECT_FALSE(app.m_areaClosed);
    EXPECT_EQ(app.m_areaPointCount, 1);
    EXPECT_EQ(app.m_areaPoints[0], (Point{30, 40}));
}

// An image wider and taller than the workspace: the window shows part of it, so leaving the
// part it shows is leaving the image.
TEST_F(ViewInputTest, TimerClosesTheAreaWhenTheCursorLeavesTheShownPartOfALargeImage)
{
    Open(PatternImage(1600, 1200));
    COstranaApp& app = App();
    SetAreaEntry(true);
    Click({300, 100});
    Click({500, 300});
    Click({350, 320});
    ASSERT_EQ(app.m_areaPointCount, 3);
    const QRect shown = View()->PictureViewport();
    ASSERT_LT(shown.right(), 1600);

    PlaceCursor({shown.right() - 5, 200}); // over the image, where the user sees it
    WaitForTimer();
    EXPECT_FALSE(app.m_areaClosed);
    PlaceCursor({shown.right() + 40, 200}); // still inside the image, but past what is shown
    WaitForTimer();
    EXPECT_TRUE(app.m_areaClosed);
}

TEST_F(ViewInputTest, TimerClosesTheAreaWhenTheCursorLeavesTheImage)
{
    OpenPattern();
    COstranaApp& app = App();
    SetAreaEntry(true);
    Click({10, 10});
    Click({60, 40});
    ASSERT_EQ(app.m_areaPointCount, 2);
    // Two points enclose nothing: the cursor off the image leaves them open.
    PlaceCursor({kWidth + 1, 20});
    WaitForTimer();
    EXPECT_FALSE(app.m_areaClosed);
    Click({20, 50});
    ASSERT_EQ(app.m_areaPointCount, 3);

    // The edges x = width and y = height still count as over the image.
    for (QPoint p : {QPoint(kWidth, 20), QPoint(20, kHeight), QPoint(0, 0), QPoint(kWidth, kHeight)}) {
        PlaceCursor(p);
        WaitForTimer();
        EXPECT_FALSE(app.m_areaClosed) << p.x() << "," << p.y();
    }
    // Outside, but area entry is off.
    SetAreaEntry(false);
    PlaceCursor({kWidth + 1, 20});
    WaitForTimer();
    EXPECT_FALSE(app.m_areaClosed);

    SetAreaEntry(true);
    WaitForTimer();
    ASSERT_TRUE(app.m_areaClosed);
    EXPECT_EQ(app.m_curveCount, 61);
    EXPECT_EQ(app.m_curveX[0], 10.0f);
    EXPECT_EQ(app.m_curveY[20], 40.0f);
    // No results are held: the information page shows no figures, not 0 / 0 / 0.000000.
    for (int id : {res::IDC_INFO_MASK_PIXELS, res::IDC_INFO_SEARCH_PIXELS, res::IDC_INFO_MASK_RATIO,
                   res::IDC_INFO_POSITIVE_RATIO})
        EXPECT_EQ(InfoBox(id), "") << id;
    // The entry is over: "設定" comes up.
    EXPECT_FALSE(Button(OperationPanel(), res::IDC_FUNC_AREA_ENTRY)->isChecked());

    // Closed stays closed: the timer does not build the curve again.
    SetAreaEntry(true);
    app.m_curveX[0] = 11.5f;
    WaitForTimer();
    EXPECT_EQ(app.m_curveX[0], 11.5f);

    PlaceCursor({20, -1});
    Click({30, 30}); // starts a new area, once the double-click time is over
    WaitPastDoubleClickTime();
    WaitForTimer();
    EXPECT_FALSE(app.m_areaClosed);
    EXPECT_EQ(app.m_areaPointCount, 1);
}

TEST_F(ViewInputTest, FiveHundredAndFirstPointWrapsToSlotZero)
{
    OpenPattern();
    COstranaApp& app = App();
    for (int i = 0; i < kAreaPointCapacity; ++i)
        Click({1 + i % (kWidth - 2), 1 + i / (kWidth - 2)}, Qt::RightButton);
    EXPECT_EQ(app.m_areaPointCount, 0);
    EXPECT_EQ(app.m_areaPoints[499], (Point{1 + 499 % (kWidth - 2), 1 + 499 / (kWidth - 2)}));

    Click({33, 44}, Qt::RightButton);
    EXPECT_EQ(app.m_areaPointCount, 1);
    EXPECT_EQ(app.m_areaPoints[0], (Point{33, 44}));

    // The timer closes the area through the points since the wrap only.
    Click({60, 44}, Qt::RightButton);
    Click({50, 55}, Qt::RightButton);
    SetAreaEntry(true);
    PlaceCursor({-5, 20});
    WaitForTimer();
    ASSERT_TRUE(app.m_areaClosed);
    ASSERT_EQ(app.m_curveCount, 61);
    EXPECT_EQ(app.m_curveX[0], 33.0f);
    EXPECT_EQ(app.m_curveY[0], 44.0f);
    EXPECT_EQ(app.m_curveX[20], 60.0f);
    EXPECT_EQ(app.m_curveY[40], 55.0f);
    EXPECT_EQ(app.m_curveX[60], 33.0f);
}

TEST_F(ViewInputTest, TargetIsPickedFromTheUnpaintedImage)
{
    COstranaView* view = OpenPattern();
    COstranaApp& app = App();
    SelectModeTab(1);
    ASSERT_EQ(app.m_mode, MODE_AUTO);
    const PixelSurface surface = view->Surface();
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x) {
            surface.SetPixel(x, y, 0x00FF0000); // painted blue
            LabelMap(app.m_auto)[static_cast<std::size_t>(y) * kWidth + x] = 0;
        }
    app.m_auto.count = 1;
    app.m_auto.selected = 0; // and highlighted in the list page's green
    view->Invalidate();
    ASSERT_EQ(Shown(15, 12), 0x0000FF00u);

    const QString before = TargetText();
    Click({15, 12}); // target pick off
    EXPECT_EQ(app.m_targetColor, (std::array<int, 3>{0, 0, 0}));

    SetTargetPick(true);
    Click({0, 12});
    Click({15, kHeight});
    EXPECT_EQ(app.m_targetColor, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(TargetText(), before);
    Click({15, 12});
    const QRgb original = loaded.pixel(15, 12);
    EXPECT_EQ(app.m_targetColor, (std::array<int, 3>{qRed(original), qGreen(original), qBlue(original)}));
    EXPECT_EQ(TargetText(),
              QString("(%1,%2,%3)").arg(qRed(original)).arg(qGreen(original)).arg(qBlue(original)));
    EXPECT_EQ(app.m_auto.count, 1);   // picking drops nothing
    EXPECT_EQ(page1.startQueries, 0); // Mode 1's switch plays no part in Mode 2
}

TEST_F(ViewInputTest, MouseMoveShowsPositionColourAndCursorGrey)
{
    QImage image = PatternImage(kWidth, kHeight);
    image.setPixel(20, 10, qRgb(128, 128, 128));
    image.setPixel(21, 10, qRgb(63, 63, 63));
    Open(image);

    Move({20, 10});
    EXPECT_EQ(InfoBox(res::IDC_INFO_CURSOR_POS), "20 , 10");
    EXPECT_EQ(InfoBox(res::IDC_INFO_CURSOR_RGB), "128 , 128 , 128");
    // The grey in the cursor read-out's own order: (128,128,128) gives 127.
    EXPECT_EQ(InfoBox(res::IDC_INFO_CURSOR_GRAY), "127");

    // Off the interior the page keeps the last values.
    for (QPoint p : {QPoint(0, 10), QPoint(21, 0), QPoint(kWidth, 10), QPoint(-3, -3)}) {
        Move(p);
        EXPECT_EQ(InfoBox(res::IDC_INFO_CURSOR_POS), "20 , 10");
    }
    Move({21, 10});
    EXPECT_EQ(InfoBox(res::IDC_INFO_CURSOR_POS), "21 , 10");
    EXPECT_EQ(InfoBox(res::IDC_INFO_CURSOR_RGB), "63 , 63 , 63");
    EXPECT_EQ(InfoBox(res::IDC_INFO_CURSOR_GRAY), "63");

    // Another image: the old image's values go, until the pointer moves over the new one.
    OpenPattern();
    for (int id : {res::IDC_INFO_CURSOR_POS, res::IDC_INFO_CURSOR_RGB, res::IDC_INFO_CURSOR_GRAY})
        EXPECT_EQ(InfoBox(id), "") << id;
    Move({21, 10});
    EXPECT_EQ(InfoBox(res::IDC_INFO_CURSOR_POS), "21 , 10");
}

} // namespace
