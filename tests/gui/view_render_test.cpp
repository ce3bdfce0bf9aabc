// What the image view shows: the image, the highlight of the selected region, the region
// numbers, the search area, the restored image, the colour read back from the screen, printing.
#include <QFile>
#include <QFontMetrics>
#include <QPrinter>
#include <QRegularExpression>

#include "gui/view_test_support.h"
#include "platform/commands.h"
#include "platform/handlers.h"

namespace {

// The colour window of a click at (x, y) as six ints: lo/hi of red, green, blue.
bool ColorWindowAt(int x, int y, int* w)
{
    ColorWindow window;
    if (!COstranaApp::Get()->Flow().GetColorWindow(x, y, window))
        return false;
    const int values[6] = {window.loR, window.hiR, window.loG, window.hiG, window.loB, window.hiB};
    std::copy(values, values + 6, w);
    return true;
}


constexpr COLORREF kRed = 0x000000FF;

class ViewRenderTest : public ViewFixture {};

// Marks every pixel of `rect` with `label` in a label map of the open image.
void Label(AnalysisState& state, RegionSet& set, const QRect& rect, int label)
{
    ASSERT_TRUE(COstranaApp::Get()->Flow().EnsureLabelMap(set));
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            set.labelMap[static_cast<std::size_t>(y) * state.m_width + x] = label;
}

// A number drawn the way the view draws it, on its own.
QImage RenderNumber(const QString& text, QSize* boxSize)
{
    const QFontMetrics fm(platform::FontForFace("arial", 16));
    *boxSize = QSize(fm.horizontalAdvance(text), fm.height());
    QImage image(*boxSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    platform::DeviceContext dc(image, image.rect());
    dc.SetTextColor(0x000000);
    dc.SetBkColor(0xFFFFFF);
    dc.SelectFont("arial", 16);
    dc.TextOut(0, 0, text);
    return image;
}

TEST_F(ViewRenderTest, NothingIsDrawnWithoutAnImage)
{
    // An image window without an image, but overlays in the state.
    COstranaView* view = NewEmptyImageWindow();
    ASSERT_NE(view, nullptr);
    COstranaApp& app = App();
    app.m_areaPoints[0] = {10, 10};
    app.m_areaPoints[1] = {20, 20};
    app.m_areaPointCount = 2;
    ShowNumbers(true);
    view->Invalidate();

    const QImage frame = view->PresentedFrame();
    const QRgb background = view->palette().color(view->backgroundRole()).rgb();
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            ASSERT_EQ(frame.pixel(x, y), background) << x << "," << y;
}

TEST_F(ViewRenderTest, HighlightsOnlyTheSelectedRegionOfTheActiveMode)
{
    COstranaView* view = OpenPattern();
    COstranaApp& app = App();
    ShowNumbers(false);
    const COLORREF highlight = 0x004080FF;
    ChooseSelectionColor(highlight);
    const QRect manualRect(5, 6, 20, 10);
    const QRect autoRect(40, 30, 15, 12);
    Label(app, app.m_manual, manualRect, 0);
    Label(app, app.m_manual, QRect(30, 5, 4, 4), 1);
    Label(app, app.m_auto, autoRect, 0);
    app.m_manual.count = 2;
    app.m_auto.count = 1;

    struct Case {
        int mode;
        int manualSelected;
        int autoSelected;
        QRect expected; // null: nothing highlighted
    };
    const Case cases[] = {
        {MODE_MANUAL, -1, -1, {}},       {MODE_MANUAL, -1, 0, {}}, // the other mode's selection is not drawn
        {MODE_MANUAL, 0, 0, manualRect}, {MODE_AUTO, 0, -1, {}},   {MODE_AUTO, 0, 0, autoRect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " selected " << c.manualSelected << "/" << c.autoSelected);
        SelectModeTab(c.mode == MODE_AUTO ? 1 : 0);
        ASSERT_EQ(app.m_mode, c.mode);
        app.m_manual.selected = c.manualSelected;
        app.m_auto.selected = c.autoSelected;
        view->Invalidate();
        const QImage shown = ShownImage();
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const COLORREF want = c.expected.contains(x, y) ? highlight : Loaded(x, y);
                wrong += platform::RefFromColor(QColor(shown.pixel(x, y))) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
    // The off-screen image itself never carries the highlight.
    EXPECT_EQ(view->OffscreenImage(), loaded);

    // Selecting the second row of the list highlights region 1 (the list redraws the view).
    SelectModeTab(0);
    app.m_manual.selected = -1;
    app.m_manual.pixelCount[0] = static_cast<int>(manualRect.width() * manualRect.height());
    app.m_manual.pixelCount[1] = 16;
    for (app.m_manual.count = 1; app.m_manual.count <= 2; ++app.m_manual.count)
        app.m_pTabList->FillManualRows(); // one row per region, as recognition adds them
    app.m_manual.count = 2;
    ASSERT_EQ(ListRows(), 2);
    ClickListRow(1);
    ASSERT_EQ(app.m_manual.selected, 1);
    EXPECT_EQ(Shown(31, 6), highlight);
    EXPECT_EQ(Shown(10, 10), Loaded(10, 10));
}

TEST_F(ViewRenderTest, NumbersShowLabelPlusOneOverTheHighlightWhileTicked)
{
    COstranaView* view = OpenPattern();
    COstranaApp& app = App();
    app.m_manual.count = 2;
    app.m_manual.position[0] = {10, 8};
    app.m_manual.position[1] = {45, 30};
    Label(app, app.m_manual, QRect(0, 0, 40, 30), 0);
    Label(app, app.m_manual, QRect(45, 30, 1, 1), 1);
    app.m_manual.pixelCount[0] = 40 * 30; // numbers are drawn for regions that hold pixels
    app.m_manual.pixelCount[1] = 1;
    app.m_manual.selected = 0;

    QSize box1, box2;
    const QImage one = RenderNumber("1", &box1);
    const QImage two = RenderNumber("2", &box2);
    ASSERT_NE(one, two);

    ShowNumbers(true);
    view->Invalidate();
    EXPECT_EQ(ShownImage().copy(QRect(QPoint(10, 8), box1)), one); // on top of the highlight
    EXPECT_EQ(ShownImage().copy(QRect(QPoint(45, 30), box2)), two);

    // Only the active mode's numbers.
    SelectModeTab(1);
    view->Invalidate();
    EXPECT_EQ(ShownImage(), loaded);
    SelectModeTab(0);

    ShowNumbers(false); // the check box redraws the view
    const QImage shown = ShownImage();
    EXPECT_EQ(shown.copy(QRect(QPoint(45, 30), box2)), loaded.copy(QRect(QPoint(45, 30), box2)));
    EXPECT_EQ(platform::RefFromColor(QColor(shown.pixel(12, 10))), 0x0000FF00u); // the page's green
}

TEST_F(ViewRenderTest, ControlPointsAreRedDiscsWhetherClosedOrNot)
{
    COstranaView* view = OpenPattern();
    const QPoint points[] = {{15, 15}, {60, 15}, {60, 45}};
    for (QPoint p : points)
        Click(p, Qt::RightButton);
    ASSERT_EQ(App().m_areaPointCount, 3);
    ASSERT_FALSE(App().m_areaClosed);
    for (QPoint p : points) {
        for (int dy = -2; dy <= 1; ++dy)
            for (int dx = -2; dx <= 1; ++dx)
                EXPECT_EQ(Shown(p.x() + dx, p.y() + dy), kRed) << p.x() + dx << "," << p.y() + dy;
        EXPECT_EQ(Shown(p.x() + 5, p.y() + 5), Loaded(p.x() + 5, p.y() + 5));
    }
    EXPECT_EQ(Shown(40, 30), Loaded(40, 30)); // no curve yet

    DoubleClick({40, 30});
    ASSERT_TRUE(App().m_areaClosed);
    ASSERT_EQ(App().m_curveCount, 20 * 3 + 1);
    for (QPoint p : points)
        EXPECT_EQ(Shown(p.x() - 2, p.y() + 1), kRed);
    // Every sample of the curve lies on a drawn segment.
    for (int i = 0; i < App().m_curveCount; ++i) {
        const int x = static_cast<int>(App().m_curveX[i]);
        const int y = static_cast<int>(App().m_curveY[i]);
        if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) {
            EXPECT_EQ(Shown(x, y), kRed) << "sample " << i;
        }
    }
    (void)view;
}

TEST_F(ViewRenderTest, CurveIsOneSegmentPerPairOfSamplesTruncatedTowardZero)
{
    COstranaView* view = OpenPattern();
    COstranaApp& app = App();
    app.m_areaPoints[0] = {75, 55};
    app.m_areaPointCount = 1;
    app.m_areaClosed = true;
    app.m_curveCount = 4;
    app.m_curveX = std::make_unique<float[]>(4);
    app.m_curveY = std::make_unique<float[]>(4);
    const float xs[] = {-0.9f, -0.9f, 30.6f, 30.6f};
    const float ys[] = {5.5f, 40.7f, 40.7f, 10.2f};
    std::copy(xs, xs + 4, app.m_curveX.get());
    std::copy(ys, ys + 4, app.m_curveY.get());
    view->Invalidate();

    for (int y = 5; y <= 40; ++y)
        EXPECT_EQ(Shown(0, y), kRed) << "column 0, row " << y; // -0.9 becomes 0, not -1
    for (int x = 0; x <= 30; ++x)
        EXPECT_EQ(Shown(x, 40), kRed) << "row 40, column " << x; // 40.7 becomes 40
    for (int y = 10; y <= 40; ++y)
        EXPECT_EQ(Shown(30, y), kRed) << "column 30, row " << y;
    EXPECT_EQ(Shown(15, 41), Loaded(15, 41));
    EXPECT_EQ(Shown(31, 25), Loaded(31, 25));
    // No segment back from the last sample to the first.
    EXPECT_EQ(Shown(15, 7), Loaded(15, 7));
    EXPECT_EQ(Shown(15, 8), Loaded(15, 8));
}

TEST_F(ViewRenderTest, RepaintOriginalGivesBackTheLoadedImage)
{
    COstranaView* view = OpenPattern();
    const PixelSurface surface = view->Surface();
    for (int y = 10; y < 30; ++y)
        for (int x = 5; x < 50; ++x)
            surface.SetPixel(x, y, 0x0000FF00);
    view->Invalidate();
    ASSERT_EQ(Shown(20, 20), 0x0000FF00u);

    App().Flow().RestoreImagePixels();
    view->Invalidate();
    EXPECT_EQ(ShownImage(), loaded);
    EXPECT_EQ(view->OffscreenImage(), loaded);
}

TEST_F(ViewRenderTest, ColourWindowIsTakenAroundTheColourShown)
{
    QImage image = PatternImage(kWidth, kHeight);
    image.setPixel(20, 10, qRgb(200, 30, 30));
    COstranaView* view = Open(image); // the panel's sliders start at -100 and 100

    int w[6] = {-7, -7, -7, -7, -7, -7};
    ASSERT_TRUE(ColorWindowAt(20, 10, w));
    EXPECT_EQ(std::vector<int>(w, w + 6), (std::vector<int>{100, 255, 0, 130, 0, 130}));

    // Under the highlight the window follows the highlight's colour (10, 250, 60).
    ChooseSelectionColor(MakeColorRef(10, 250, 60));
    LabelMap(App().m_manual)[10 * kWidth + 20] = 0;
    App().m_manual.count = 1;
    App().m_manual.selected = 0;
    view->Invalidate();
    ASSERT_TRUE(ColorWindowAt(20, 10, w));
    EXPECT_EQ(std::vector<int>(w, w + 6), (std::vector<int>{0, 110, 150, 255, 0, 160}));

    // The offsets come from the panel's sliders as they stand.
    OperationPanel().controlAs<QSlider>(res::IDC_FUNC_HIGH_R)->setValue(20);
    OperationPanel().controlAs<QSlider>(res::IDC_FUNC_LOW_B)->setValue(-5);
    ASSERT_TRUE(ColorWindowAt(20, 10, w));
    EXPECT_EQ(std::vector<int>(w, w + 6), (std::vector<int>{0, 30, 150, 255, 55, 160}));

    // Column 0, row 0 and the far edges are refused without touching the bounds.
    for (QPoint p : {QPoint(0, 10), QPoint(20, 0), QPoint(kWidth, 10), QPoint(20, kHeight), QPoint(-1, 5)}) {
        int r[6] = {-7, -7, -7, -7, -7, -7};
        EXPECT_FALSE(ColorWindowAt(p.x(), p.y(), r));
        EXPECT_EQ(std::vector<int>(r, r + 6), std::vector<int>(6, -7)) << p.x() << "," << p.y();
    }
}

class ViewPrintTest : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        platform::SetPrintHandler([this](QWidget*, QPrinter& printer) {
            ++printDialogs;
            if (!printTo)
                return false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(*printTo);
            return true;
        });
    }
    int printDialogs = 0;
    std::optional<QString> printTo;
};

TEST_F(ViewPrintTest, PrintsTheImageWithOverlaysOnOnePage)
{
    OpenPattern();
    Click({50, 20}, Qt::RightButton);
    COstranaApp& app = App();
    Label(app, app.m_manual, QRect(5, 5, 10, 10), 0);
    app.m_manual.count = 1;
    app.m_manual.pixelCount[0] = 10 * 10;
    app.m_manual.selected = 0;
    app.m_manual.position[0] = {30, 30};
    ShowNumbers(true);

    printTo = TempPath("print.pdf");
    Command(platform::ID_FILE_PRINT);
    EXPECT_EQ(printDialogs, 1);
    QFile pdf(*printTo);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    ASSERT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    const QString text = QString::fromLatin1(bytes);
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("/Type /Page\\b(?!s)"))), 1);

    // The image, losslessly, and the highlight as a layer of the same size; a font for the number.
    const QRegularExpression image(QStringLiteral("/Width %1\\s*/Height %2").arg(kWidth).arg(kHeight));
    EXPECT_GE(text.count(image), 2);
    EXPECT_FALSE(bytes.contains("/DCTDecode"));
    EXPECT_TRUE(bytes.contains("/FontFile"));

    // The page's drawing: the image scaled equally in both directions, followed by the layer.
    const QRegularExpressionMatch ref =
        QRegularExpression(QStringLiteral("/Contents (\\d+) 0 R")).match(text);
    ASSERT_TRUE(ref.hasMatch());
    const qsizetype object = bytes.indexOf("\n" + ref.captured(1).toLatin1() + " 0 obj");
    const qsizetype begin = bytes.indexOf("stream\n", object) + 7;
    const qsizetype end = bytes.indexOf("endstream", begin);
    ASSERT_TRUE(object >= 0 && begin > object && end > begin);
    // qUncompress wants the expected size in front; it grows the buffer when that is short.
    const QByteArray contents = qUncompress(QByteArray::fromHex("00010000") + bytes.mid(begin, end - begin));
    ASSERT_FALSE(contents.isEmpty());
    const QRegularExpression drawImage(
        QStringLiteral("([0-9.]+) 0 0 ([0-9.]+) 0 0 cm\\s*%1 0 0 -%2 0 %2 cm /Im\\d+\\s+Do")
            .arg(kWidth)
            .arg(kHeight));
    const QRegularExpressionMatch m = drawImage.match(QString::fromLatin1(contents));
    ASSERT_TRUE(m.hasMatch()) << contents.toStdString();
    EXPECT_EQ(m.captured(1), m.captured(2));
    EXPECT_GE(QString::fromLatin1(contents).count(QRegularExpression(QStringLiteral("/Im\\d+\\s+Do"))), 2);
}

TEST_F(ViewPrintTest, CancellingThePrintDialogPrintsNothing)
{
    OpenPattern();
    Command(platform::ID_FILE_PRINT);
    EXPECT_EQ(printDialogs, 1);
    EXPECT_FALSE(QFile::exists(TempPath("print.pdf")));
}

} // namespace
