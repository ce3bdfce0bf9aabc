// Mode 1 from end to end through the windows: "開始" on, clicks on the cells of an image drawn
// by the test, the list, histogram and information pages, the paint and the numbers in the
// frame shown, undo with "クリア", "オールクリア" and the 1000-region limit.
#include <QLabel>

#include "app/main_frame.h"
#include "core/state/buffers.h"
#include "gui/recognition_test_support.h"
#include "res/strings.h"

namespace {

using namespace recogtest;

class RecognitionManualTest : public RecognitionFixture {
protected:
    void SetUp() override
    {
        RecognitionFixture::SetUp();
        OpenCells();
        ShowNumbers(false);
        SetStart(true);
    }
    // A click through the window and the same click by the literal engine, compared.
    void ClickBoth(Reference& want, QPoint at)
    {
        ASSERT_EQ(want.Click(at.x(), at.y(), Settings{}), ManualOutcome::Stored);
        Click(at);
        EXPECT_TRUE(messages.empty());
        ExpectSameRegions(App().m_manual, want.state.m_manual, App().PixelCount());
    }
    QString Ratio(long long part) const
    {
        return QString::asprintf("%f", static_cast<double>(static_cast<float>(part * 100.0 / (120 * 90))));
    }
    int CountBlack(QRect box)
    {
        const QImage& frame = View()->PresentedFrame();
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                n += frame.pixel(x, y) == qRgb(0, 0, 0);
        return n;
    }
};

TEST_F(RecognitionManualTest, ClicksOnCellsStoreRegionsAndRefreshEveryPage)
{
    COstranaApp& app = App();
    Reference want(app, loaded);
    const Cell& a = Cells()[0];
    ClickBoth(want, {a.cx, a.cy});
    EXPECT_EQ(app.m_manual.pixelCount[0], CellPixels(a)); // the whole disc, nothing more
    EXPECT_EQ(app.m_resultMode, MODE_MANUAL);
    ExpectRows(app.m_manual);
    ExpectHistogramOf(app.m_manual);
    EXPECT_EQ(Info(res::IDC_INFO_MASK_PIXELS), QString::number(CellPixels(a)));
    EXPECT_EQ(Info(res::IDC_INFO_SEARCH_PIXELS), "10800");
    EXPECT_EQ(Info(res::IDC_INFO_POSITIVE_RATIO), Ratio(1));
    ExpectShownPainted(app.m_manual.labelMap.get(), kRed);

    for (int k : {4, 2}) {
        const Cell& c = Cells()[static_cast<std::size_t>(k)];
        ClickBoth(want, {c.cx + 1, c.cy - 1});
    }
    ASSERT_EQ(app.m_manual.count, 3);
    ExpectRows(app.m_manual);
    ExpectHistogramOf(app.m_manual);
    const long long masked = CellPixels(Cells()[0]) + CellPixels(Cells()[4]) + CellPixels(Cells()[2]);
    EXPECT_EQ(Info(res::IDC_INFO_MASK_PIXELS), QString::number(masked));
    EXPECT_EQ(Info(res::IDC_INFO_MASK_RATIO), Ratio(masked) + " ");
    EXPECT_EQ(Info(res::IDC_INFO_POSITIVE_RATIO), Ratio(3));
    ExpectShownPainted(app.m_manual.labelMap.get(), kRed);

    // Numbers: each region's number at its click, black on white, while the switch is on.
    const QRect box(a.cx, a.cy, 10, 16);
    EXPECT_EQ(CountBlack(box), 0);
    ShowNumbers(true);
    EXPECT_GT(CountBlack(box), 0);
    EXPECT_EQ(View()->PresentedFrame().pixel(a.cx + 1, a.cy + 1), qRgb(255, 255, 255));
}

TEST_F(RecognitionManualTest, RejectedClicksShowTheMessageAndStoreNothing)
{
    COstranaApp& app = App();
    const Cell& a = Cells()[0];
    Click({a.cx, a.cy});
    ASSERT_EQ(app.m_manual.count, 1);
    const QImage before = ShownImage();

    // The 4-pixel speck is below the minimum, column 0 and row 0 lie outside the fill's
    // bounds, a cell beyond a maximum of 100, and nothing passes a minimum above the maximum.
    // The message box says "マスク領域は0でした" as ever, with the reason as its second text;
    // the status bar says why too.
    struct Case {
        QPoint at;
        int maxCount, minCount;
        const char* status;
    };
    const std::vector<Case> clicks = {
        {kSpeck, 10000, 10, "クリックした領域は 4 画素で、最小 (10) に足りません"},
        {{0, 30}, 10000, 10, res::kStatusOutsideImage},
        {{30, 0}, 10000, 10, res::kStatusOutsideImage},
        {{Cells()[4].cx, Cells()[4].cy}, 100, 0, "最大 (100) を超えています"},
        {{Cells()[4].cx, Cells()[4].cy}, 10, 11, "最大 (10) を超えています"}};
    for (const Case& c : clicks) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        SetLimits(c.maxCount, c.minCount);
        messages.clear();
        Click(c.at);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QString::fromUtf8(res::kMsgMaskRegionZero));
        EXPECT_EQ(messages[0].caption, "");
        EXPECT_TRUE(messages[0].informative.contains(QString::fromUtf8(c.status))) << messages[0].informative.toStdString();
        EXPECT_EQ(app.m_manual.count, 1);
        EXPECT_EQ(ListRows(), 1);
        EXPECT_EQ(ShownImage(), before);
        EXPECT_TRUE(Frame().MessagePane()->text().contains(QString::fromUtf8(c.status)))
            << Frame().MessagePane()->text().toStdString();
    }
    // A click that stores a region puts the idle text back.
    SetLimits(10000, 10);
    Click({Cells()[1].cx, Cells()[1].cy});
    ASSERT_EQ(app.m_manual.count, 2);
    EXPECT_EQ(Frame().MessagePane()->text(), QString::fromUtf8(res::kStatusReady));
}

TEST_F(RecognitionManualTest, AnotherImageAndAnAreaPointLeaveNoStaleFigures)
{
    COstranaApp& app = App();
    Click({Cells()[0].cx, Cells()[0].cy});
    ASSERT_NE(Info(res::IDC_INFO_MASK_PIXELS), "");
    ASSERT_NE(Info(res::IDC_INFO_MASK_RATIO), "");

    // A right click discards the results: no figure of them stays on the page.
    Click({70, 40}, Qt::RightButton);
    ASSERT_EQ(app.m_manual.count, 0);
    for (int id : {res::IDC_INFO_MASK_PIXELS, res::IDC_INFO_SEARCH_PIXELS, res::IDC_INFO_MASK_RATIO,
                   res::IDC_INFO_POSITIVE_RATIO})
        EXPECT_EQ(Info(id), "") << id;

    // Results, then another image: the page shows the new name and no old figure, and "追加"
    // cannot pair the new name with the old ratios.
    Click({Cells()[0].cx, Cells()[0].cy});
    const QString oldRatio = Info(res::IDC_INFO_MASK_RATIO);
    ASSERT_NE(oldRatio, "");
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(CellsImage(), "other.bmp")));
    EXPECT_EQ(Info(res::IDC_INFO_FILE_NAME), "other.bmp");
    for (int id : {res::IDC_INFO_MASK_PIXELS, res::IDC_INFO_SEARCH_PIXELS, res::IDC_INFO_MASK_RATIO,
                   res::IDC_INFO_POSITIVE_RATIO})
        EXPECT_EQ(Info(id), "") << id;
    Press(ResultPanel().InfoPage(), res::IDC_INFO_ADD);
    const std::string table = ResultPanel().InfoPage().ClipText();
    EXPECT_NE(table.find("other.bmp"), std::string::npos);
    EXPECT_EQ(table.find(oldRatio.trimmed().toStdString()), std::string::npos);
}

TEST_F(RecognitionManualTest, UndoTakesTheNewestBackAndKeepsTheOtherNumbers)
{
    COstranaApp& app = App();
    Reference want(app, loaded);
    for (int k : {0, 1, 3})
        ClickBoth(want, {Cells()[static_cast<std::size_t>(k)].cx, Cells()[static_cast<std::size_t>(k)].cy});
    ASSERT_EQ(ListRows(), 3);
    const QStringList first = Row(0);
    const QStringList second = Row(1);

    Undo();
    ref::UndoLastManual(want.state, want.Surface());
    ExpectSameRegions(app.m_manual, want.state.m_manual, app.PixelCount());
    EXPECT_EQ(ListRows(), 2);
    EXPECT_EQ(Row(0), first);
    EXPECT_EQ(Row(1), second);
    ExpectHistogramOf(app.m_manual);
    EXPECT_EQ(Info(res::IDC_INFO_MASK_PIXELS),
              QString::number(CellPixels(Cells()[0]) + CellPixels(Cells()[1])));
    ExpectShownPainted(app.m_manual.labelMap.get(), kRed); // the third cell shows unpainted

    // The freed slot counts its next region from 0.
    ClickBoth(want, {Cells()[6].cx, Cells()[6].cy});
    EXPECT_EQ(app.m_manual.pixelCount[2], CellPixels(Cells()[6]));
    ExpectRows(app.m_manual);

    Undo();
    Undo();
    Undo();
    EXPECT_EQ(app.m_manual.count, 0);
    EXPECT_EQ(ListRows(), 0);
    ExpectShownUnpainted();
    Undo(); // nothing left: nothing happens
    EXPECT_EQ(app.m_manual.count, 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(RecognitionManualTest, ClearAllEmptiesTheResultsAndKeepsTheMode)
{
    COstranaApp& app = App();
    Click({Cells()[0].cx, Cells()[0].cy});
    Click({Cells()[4].cx, Cells()[4].cy});
    ASSERT_EQ(ListRows(), 2);

    ClearAllMode1();
    EXPECT_EQ(app.m_manual.count, 0);
    EXPECT_EQ(ListRows(), 0);
    EXPECT_EQ(Info(res::IDC_INFO_MASK_PIXELS), ""); // as at start-up: nothing measured
    ExpectShownUnpainted();
    EXPECT_EQ(app.m_resultMode, MODE_MANUAL);
    EXPECT_TRUE(Button(Page1(), res::IDC_PAGE1_START)->isChecked());

    // Clicks go on from slot 0.
    Click({Cells()[2].cx, Cells()[2].cy});
    ASSERT_EQ(ListRows(), 1);
    EXPECT_EQ(Row(0)[0], "1");
    EXPECT_EQ(Row(0)[1], QString::number(CellPixels(Cells()[2])));
}

TEST_F(RecognitionManualTest, AtAThousandRegionsAClickIsRefusedUntilAnUndo)
{
    COstranaApp& app = App();
    // Each further click on the painted cell takes the window around the fill colour, which
    // only the clicked pixel joins: one-pixel regions, let through by a minimum of 1.
    SetLimits(10000, 1);
    const QPoint at(Cells()[0].cx, Cells()[0].cy);
    for (int i = 0; i < 1000; ++i)
        Click(at);
    ASSERT_TRUE(messages.empty());
    ASSERT_EQ(app.m_manual.count, 1000);
    EXPECT_EQ(ListRows(), 1000);
    EXPECT_EQ(Row(999), (QStringList{"1000", "1", QString::number(app.m_manual.meanGray[999])}));

    Click(at);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QString::fromUtf8(res::kMsgRegionLimit));
    EXPECT_EQ(app.m_manual.count, 1000);
    EXPECT_EQ(ListRows(), 1000);

    Undo();
    EXPECT_EQ(ListRows(), 999);
    messages.clear();
    Click(at);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(app.m_manual.count, 1000);
    EXPECT_EQ(ListRows(), 1000);
}

TEST_F(RecognitionManualTest, MaskThatCannotBeAllocatedShowsTheMemoryMessage)
{
    buffers::FailAllocationsAfter(0);
    Click({Cells()[0].cx, Cells()[0].cy});
    buffers::FailAllocationsAfter(-1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QString::fromUtf8(res::kMsgMemoryAllocFailed));
    EXPECT_EQ(App().m_manual.count, 0);
    EXPECT_EQ(App().m_resultMode, RESULT_NONE);

    messages.clear();
    Click({Cells()[0].cx, Cells()[0].cy});
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(App().m_manual.count, 1);
}

TEST_F(RecognitionManualTest, FillQueueThatCannotBeAllocatedEndsAsAnEmptyRegion)
{
    // The marker array comes first, then the fill's queue; with a minimum of 0 the empty
    // region passes the limits and is given back.
    SetLimits(10000, 0);
    LabelMap(App().m_manual); // the mode's map, made by the first click, is made before
    buffers::FailAllocationsAfter(1);
    Click({Cells()[0].cx, Cells()[0].cy});
    buffers::FailAllocationsAfter(-1);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, QString::fromUtf8(res::kMsgMemoryAllocFailed));
    EXPECT_EQ(messages[0].caption, QString::fromUtf8(res::kCaptionError));
    EXPECT_EQ(messages[1].text, QString::fromUtf8(res::kMsgMaskRegionZero));
    EXPECT_EQ(App().m_manual.count, 0);
    EXPECT_EQ(ListRows(), 0);
    EXPECT_EQ(App().m_resultMode, RESULT_NONE);
    ExpectShownUnpainted();
}

} // namespace
