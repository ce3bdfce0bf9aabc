// The two mode pages as the user drives them: switches, swatches and colour texts, the fill
// colours, undo, clear all and execute, and the refreshes they send to the result pages.
#include "gui/operation_test_support.h"
#include "view/ostrana_view.h"

namespace {

QImage Gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           qRgb((x * 29 + y) & 0xFF, (y * 41 + 3) & 0xFF, (x * y + 5) & 0xFF));
    return image;
}

class OperationPagesTest : public OperationFixture {
protected:
    // The colour a swatch shows on screen, at its centre.
    QRgb SwatchPixel(platform::Dialog& page, int id)
    {
        QWidget* swatch = page.control(id);
        const QImage shot = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
        return shot.pixel(swatch->geometry().center()) & 0xFFFFFF;
    }
    void ShowMode(int mode)
    {
        ClickTab(mode == MODE_AUTO ? 1 : 0);
        ProcessEvents();
    }
    // Puts `count` regions into a set as recognition would leave them: labels in the map,
    // counts, anchors and grey values, and paints their pixels into the off-screen image.
    void FakeRegions(RegionSet& set, int count, COLORREF fill)
    {
        const int w = App().m_width;
        LabelMap(set);
        for (int label = 0; label < count; ++label) {
            for (int x = 2; x < 6; ++x)
                set.labelMap[(2 + 3 * label) * w + x] = label;
            set.pixelCount[label] = 4;
            set.position[label] = {2, 2 + 3 * label};
            set.meanGray[label] = 100 + label;
        }
        set.count = count;
        PixelSurface surface = View()->Surface();
        for (int label = 0; label < count; ++label)
            for (int x = 2; x < 6; ++x)
                surface.bits[(2 + 3 * label) * surface.stride + x] =
                    0xFF000000u | (RedOf(fill) << 16) | (GreenOf(fill) << 8) | BlueOf(fill);
    }
    COLORREF FillColor()
    {
        return App().Flow().ActiveFillColor();
    }
};

TEST_F(OperationPagesTest, PagesStartWithRedFillBlackTargetAndSwitchesReleased)
{
    ShowMode(MODE_MANUAL);
    EXPECT_EQ(Text(Page1(), res::IDC_PAGE1_FILL_TEXT), "(255,0,0)");
    EXPECT_EQ(SwatchPixel(Page1(), res::IDC_PAGE1_FILL_SWATCH), 0xFF0000u);
    EXPECT_FALSE(Start()->isChecked());
    EXPECT_FALSE(Page1().IsStartOn());
    EXPECT_EQ(Page1().GetFillColor(), 0x000000FFu);

    ShowMode(MODE_AUTO);
    EXPECT_EQ(Text(Page2(), res::IDC_PAGE2_TARGET_TEXT), "(0,0,0)");
    EXPECT_EQ(Text(Page2(), res::IDC_PAGE2_FILL_TEXT), "(255,0,0)");
    EXPECT_EQ(SwatchPixel(Page2(), res::IDC_PAGE2_TARGET_SWATCH), 0x000000u);
    EXPECT_EQ(SwatchPixel(Page2(), res::IDC_PAGE2_FILL_SWATCH), 0xFF0000u);
    EXPECT_FALSE(TargetPick()->isChecked());
    EXPECT_FALSE(Page2().IsTargetPickOn());
    EXPECT_EQ(Page2().GetFillColor(), 0x000000FFu);

    const std::vector<std::pair<int, QString>> texts = {
        {res::IDC_PAGE1_START, "開始"},
        {res::IDC_PAGE1_UNDO, "クリア"},
        {res::IDC_PAGE1_FILL_COLOR, "塗りつぶし色設定"},
        {res::IDC_PAGE1_CLEAR_ALL, "オールクリア"}};
    for (const auto& [id, text] : texts)
        EXPECT_EQ(Text(Page1(), id), text);
    const std::vector<std::pair<int, QString>> texts2 = {
        {res::IDC_PAGE2_EXECUTE, "実行"},
        {res::IDC_PAGE2_CLEAR, "クリア"},
        {res::IDC_PAGE2_TARGET_PICK, "ターゲット色設定"},
        {res::IDC_PAGE2_FILL_COLOR, "塗りつぶし色設定"}};
    for (const auto& [id, text] : texts2)
        EXPECT_EQ(Text(Page2(), id), text);
}

TEST_F(OperationPagesTest, FillColoursBelongToTheirPageAndTheDialogOpensOnTheCurrentColour)
{
    ShowMode(MODE_MANUAL);
    nextColor = 0x0000FF00; // pure green
    Page1().controlAs<QPushButton>(res::IDC_PAGE1_FILL_COLOR)->click();
    ProcessEvents();
    EXPECT_EQ(Text(Page1(), res::IDC_PAGE1_FILL_TEXT), "(0,255,0)");
    EXPECT_EQ(SwatchPixel(Page1(), res::IDC_PAGE1_FILL_SWATCH), 0x00FF00u);
    EXPECT_EQ(FillColor(), 0x0000FF00u);

    ShowMode(MODE_AUTO);
    EXPECT_EQ(Text(Page2(), res::IDC_PAGE2_FILL_TEXT), "(255,0,0)");
    EXPECT_EQ(SwatchPixel(Page2(), res::IDC_PAGE2_FILL_SWATCH), 0xFF0000u);
    EXPECT_EQ(FillColor(), 0x000000FFu); // Mode 2 regions stay red

    nextColor = 0x00563412; // red 0x12, green 0x34, blue 0x56
    Page2().controlAs<QPushButton>(res::IDC_PAGE2_FILL_COLOR)->click();
    ProcessEvents();
    EXPECT_EQ(Text(Page2(), res::IDC_PAGE2_FILL_TEXT), "(18,52,86)");
    EXPECT_EQ(SwatchPixel(Page2(), res::IDC_PAGE2_FILL_SWATCH), 0x123456u);
    EXPECT_EQ(SwatchPixel(Page2(), res::IDC_PAGE2_TARGET_SWATCH), 0x000000u);
    EXPECT_EQ(FillColor(), 0x00563412u);
    ShowMode(MODE_MANUAL);
    EXPECT_EQ(FillColor(), 0x0000FF00u);

    // A cancelled dialog changes nothing.
    nextColor.reset();
    Page1().controlAs<QPushButton>(res::IDC_PAGE1_FILL_COLOR)->click();
    EXPECT_EQ(Text(Page1(), res::IDC_PAGE1_FILL_TEXT), "(0,255,0)");
    EXPECT_EQ(FillColor(), 0x0000FF00u);

    // Every time on the colour the page holds: the start red, Mode 2's red, the green chosen.
    EXPECT_EQ(colorDialogInitials, (std::vector<std::uint32_t>{0x000000FF, 0x000000FF, 0x0000FF00}));

    // Another mode value has no page of its own: the pages' start colour.
    App().m_mode = static_cast<Mode>(101);
    EXPECT_EQ(FillColor(), 0x000000FFu);
}

TEST_F(OperationPagesTest, ShowTargetColorPaintsTheSwatchAndWritesTheText)
{
    ShowMode(MODE_AUTO);
    App().m_targetColor = {12, 200, 37};
    App().m_pModePage2->ShowTargetColor();
    ProcessEvents();
    EXPECT_EQ(Text(Page2(), res::IDC_PAGE2_TARGET_TEXT), "(12,200,37)");
    EXPECT_EQ(SwatchPixel(Page2(), res::IDC_PAGE2_TARGET_SWATCH), qRgb(12, 200, 37) & 0xFFFFFFu);
    EXPECT_EQ(SwatchPixel(Page2(), res::IDC_PAGE2_FILL_SWATCH), 0xFF0000u);
    EXPECT_EQ(FillColor(), 0x000000FFu); // the target is not the fill colour
}

TEST_F(OperationPagesTest, ClearAllWithoutAnImageRefreshesThePagesInOrder)
{
    RecordingPages pages(App());
    pages.Install(App());
    App().m_histogramReady = true;
    Page1().controlAs<QPushButton>(res::IDC_PAGE1_CLEAR_ALL)->click();
    const std::vector<std::string> expected = {"ClearList",          "SetupColumns",
                                               "RedrawPage",         "RecomputeHistogram",
                                               "Histogram.RedrawPage", "ClearResultFields"};
    EXPECT_EQ(pages.calls, expected);
    EXPECT_EQ(pages.histogramReadyAtRecompute, std::vector<bool>{false});
    EXPECT_FALSE(App().m_imageLoaded);
    EXPECT_EQ(App().m_resultMode, RESULT_NONE);
    EXPECT_TRUE(messages.empty());

    // The Mode 2 page's "クリア" does the same.
    pages.calls.clear();
    ShowMode(MODE_AUTO);
    Page2().controlAs<QPushButton>(res::IDC_PAGE2_CLEAR)->click();
    EXPECT_EQ(pages.calls, expected);
}

TEST_F(OperationPagesTest, ClearAllAfterAModeTwoRunKeepsModeAreaColoursAndSwitches)
{
    const QImage image = Gradient(40, 30);
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(image, "cells.bmp")));
    RecordingPages pages(App());
    pages.Install(App());

    ShowMode(MODE_AUTO);
    nextColor = 0x00FF0000; // blue
    Page2().controlAs<QPushButton>(res::IDC_PAGE2_FILL_COLOR)->click();
    TargetPick()->click();
    App().m_targetColor = {10, 20, 30};
    App().m_pModePage2->ShowTargetColor();
    FakeRegions(App().m_auto, 3, 0x00FF0000);
    App().m_auto.selected = 1;
    App().m_resultMode = MODE_AUTO;
    App().m_histogramReady = true;
    App().m_areaPointCount = 3;
    App().m_areaClosed = true;
    App().m_curveCount = 61;
    App().m_areaPixelCount = 250;
    View()->Invalidate();
    // Region 1 is selected and so highlighted on screen; the fill shows in the off-screen image.
    ASSERT_EQ(View()->OffscreenImage().pixel(3, 5) & 0xFFFFFF, 0x0000FFu);

    Page2().controlAs<QPushButton>(res::IDC_PAGE2_CLEAR)->click();
    ProcessEvents();

    EXPECT_EQ(App().m_auto.count, 0);
    EXPECT_EQ(App().m_auto.selected, -1);
    EXPECT_EQ(App().m_auto.pixelCount[0], 0);
    EXPECT_EQ(App().m_auto.meanGray[2], -1);
    for (int i = 0; i < 40 * 30; ++i)
        ASSERT_EQ(App().m_auto.labelMap[i], -1) << i;
    EXPECT_EQ(App().m_resultMode, MODE_AUTO);
    // Results were emptied before the list was cleared, and the histogram recomputed after the
    // ready flag was dropped.
    ASSERT_EQ(pages.resultCountsAtCall.size(), 6u);
    EXPECT_EQ(pages.resultCountsAtCall[0], 0);
    EXPECT_EQ(pages.histogramReadyAtRecompute, std::vector<bool>{false});
    // The painted regions are gone from the image (the search area's points are overlays).
    const QImage& shown = View()->OffscreenImage();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFF, image.pixel(x, y) & 0xFFFFFF) << x << "," << y;

    // Kept: the closed area, the target colour, the fill colours and the switches.
    EXPECT_TRUE(App().m_areaClosed);
    EXPECT_EQ(App().m_areaPointCount, 3);
    EXPECT_EQ(App().m_curveCount, 61);
    EXPECT_EQ(App().m_areaPixelCount, 250);
    EXPECT_EQ(App().m_targetColor, (std::array<int, 3>{10, 20, 30}));
    EXPECT_EQ(Text(Page2(), res::IDC_PAGE2_TARGET_TEXT), "(10,20,30)");
    EXPECT_EQ(FillColor(), 0x00FF0000u);
    EXPECT_TRUE(Page2().IsTargetPickOn());
    EXPECT_TRUE(App().m_imageLoaded);
}

TEST_F(OperationPagesTest, UndoRefreshesOnlyWhileManualRegionsExist)
{
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(Gradient(20, 16), "undo.bmp")));
    RecordingPages pages(App());
    pages.Install(App());
    QPushButton* undo = Page1().controlAs<QPushButton>(res::IDC_PAGE1_UNDO);

    undo->click();
    EXPECT_TRUE(pages.calls.empty());

    FakeRegions(App().m_manual, 2, 0x000000FF);
    App().m_resultMode = MODE_MANUAL;
    undo->click();
    EXPECT_EQ(pages.calls, (std::vector<std::string>{"RemoveLastManualRow", "RecomputeHistogram",
                                                     "Histogram.RedrawPage", "UpdateInfo"}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(OperationPagesTest, UndoAndExecuteWithoutAnImageWindowDoNothing)
{
    RecordingPages pages(App());
    pages.Install(App());
    ShowMode(MODE_AUTO);
    Page2().controlAs<QPushButton>(res::IDC_PAGE2_EXECUTE)->click();
    App().Flow().UndoLastManual();
    App().RunAutomaticRecognition();
    ProcessEvents();
    EXPECT_TRUE(pages.calls.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(App().m_resultMode, RESULT_NONE);
    EXPECT_EQ(View(), nullptr);
}

} // namespace
