// ファイル → 設定を書き出す... / 設定を読み込む... on the real panels, the round trip to
// ostrana-cli --settings, and what the program remembers between starts.
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStatusBar>
#include <QToolBar>

#include "app/main_frame.h"
#include "core/state/settings_file.h"
#include "gui/recognition_test_support.h"
#include "res/resource_ids.h"

using namespace recogtest;

namespace {

// Drives settings export and import through the menu commands and compares three views of the same
// settings: the text and values in the widgets, the file parsed again by the core settings reader,
// and the state held by App(). ArrangePanels() puts the panels into a known state, and Arranged()
// is that state as a settings structure, so the two must agree. Answers to the file and colour
// dialogs are set in fixture fields before the command that asks for them. Further tests run
// ostrana-cli on an exported file and restart the program to see which window layout it restores.
QString SliderRange(FunctionDlg& panel, int id) { return panel.ControlText(id); }

class SettingsTest : public RecognitionFixture {
protected:

    // Every panel setting away from its start value, set through the widgets.
    void ArrangePanels()
    {
        FunctionDlg& panel = OperationPanel();
        const std::pair<int, int> sliders[] = {{res::IDC_FUNC_LOW_R, -30}, {res::IDC_FUNC_HIGH_R, 25},
                                               {res::IDC_FUNC_LOW_G, -40}, {res::IDC_FUNC_HIGH_G, 35},
                                               {res::IDC_FUNC_LOW_B, -20}, {res::IDC_FUNC_HIGH_B, 30}};
        for (const auto& [id, value] : sliders)
            panel.controlAs<QSlider>(id)->setValue(value);
        SetLimits(60, 15);
        // The colour must be in nextColor before the press that asks for it; it is replaced before
        // the second press so that the two pages get different fills and a mix-up between them
        // would show.
        nextColor = MakeColorRef(10, 20, 30);
        Press(Page1(), res::IDC_PAGE1_FILL_COLOR);
        nextColor = MakeColorRef(0, 0, 250);
        Press(Page2(), res::IDC_PAGE2_FILL_COLOR);
        ChooseSelectionColor(MakeColorRef(200, 100, 0));
        ShowNumbers(false);
        Command(res::ID_RANGE16_FULL);
    }
    // The expected result of ArrangePanels(), with the slider values regrouped by bound: low holds
    // the R, G and B low sliders, -30, -40 and -20. A value changed in one of the two functions
    // must be changed in the other. Target and area stay at their start values here; a test that
    // sets them adds them itself.
    static settings::PanelSettings Arranged()
    {
        settings::PanelSettings s = settings::StartValues();
        s.low = {-30, -40, -20};
        s.high = {25, 35, 30};
        s.maxCount = 60;
        s.minCount = 15;
        s.fillManual = {10, 20, 30};
        s.fillAuto = {0, 0, 250};
        s.highlight = {200, 100, 0};
        s.label = false;
        s.range16 = {image::Range16Kind::Full};
        return s;
    }
    // The result tells only that a file exists at the path afterwards; its contents are left to
    // ReadBack() or to ostrana-cli.
    bool Export(const QString& path)
    {
        nextSavePath = path;
        Command(res::ID_FILE_EXPORT_SETTINGS);
        return QFile::exists(path);
    }
    void Import(const QString& path)
    {
        nextOpenPath = path;
        Command(res::ID_FILE_IMPORT_SETTINGS);
    }
    // Begins from the start values, which ArrangePanels() moves away from, so a setting the export
    // left out would not compare equal to Arranged().
    settings::PanelSettings ReadBack(const QString& path)
    {
        settings::PanelSettings s = settings::StartValues();
        settings::Error error;
        EXPECT_TRUE(settings::ReadFile(path.toStdString(), s, error)) << settings::EnglishMessage(error);
        return s;
    }
    QString WriteText(const QString& name, const QByteArray& text)
    {
        QFile f(TempPath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        // The file is closed when f goes out of scope on return, so the text is on disk before the
        // caller imports it.
        return f.fileName();
    }
    // What the panels show, widget by widget.
    QStringList Shown()
    {
        // The area and the 16-bit range rule are not part of this list, so tests that need them
        // check App() as well. The order matters too: entry 0 is the low red slider, which a test
        // reads by index.
        FunctionDlg& panel = OperationPanel();
        QStringList s;
        for (int id : {res::IDC_FUNC_LOW_R, res::IDC_FUNC_HIGH_R, res::IDC_FUNC_LOW_G, res::IDC_FUNC_HIGH_G,
                       res::IDC_FUNC_LOW_B, res::IDC_FUNC_HIGH_B})
            s << QString::number(panel.controlAs<QSlider>(id)->value());
        for (int id : {res::IDC_FUNC_RANGE_R, res::IDC_FUNC_RANGE_G, res::IDC_FUNC_RANGE_B})
            s << SliderRange(panel, id);
        s << panel.controlAs<QLineEdit>(res::IDC_FUNC_MAX_PIXELS)->text()
          << panel.controlAs<QLineEdit>(res::IDC_FUNC_MIN_PIXELS)->text()
          << Page1().ControlText(res::IDC_PAGE1_FILL_TEXT) << Page2().ControlText(res::IDC_PAGE2_FILL_TEXT)
          << TargetText()
          << (ListPage().controlAs<QCheckBox>(res::IDC_LIST_LABEL)->isChecked() ? "label" : "no label")
          << QString::number(ListPage().GetSelectionColor(), 16);
        return s;
    }
};

TEST_F(SettingsTest, ExportWritesWhatThePanelsShowAndImportSetsThePanelsBack)
{
    OpenCells();
    ArrangePanels();
    const std::vector<QPoint> area = {{3, 3}, {110, 3}, {110, 70}, {3, 70}};
    CloseArea(area);
    PickTarget({Cells()[4].cx, Cells()[4].cy});
    const QString path = TempPath("panels.ini");
    ASSERT_TRUE(Export(path));
    ASSERT_EQ(saveRequests.size(), 1u);
    ASSERT_FALSE(saveRequests[0].filters.empty());
    EXPECT_EQ(saveRequests[0].filters[0].suffix, "ini");

    settings::PanelSettings expected = Arranged();
    // The target is whatever colour the picked cell has, so it is taken from the program's state
    // instead of being written out here.
    expected.target = {App().m_targetColor[0], App().m_targetColor[1], App().m_targetColor[2]};
    for (QPoint p : area)
        expected.area.push_back({p.x(), p.y()});
    EXPECT_EQ(ReadBack(path), expected);
    // Taken after the pick, so the list includes the target's text and the import has to bring
    // that back as well.
    const QStringList arranged = Shown();

    // A new start begins at the start values, whatever was exported or imported before.
    Restart();
    const QStringList start = Shown();
    EXPECT_NE(start, arranged);
    EXPECT_EQ(start[0], "-100");
    EXPECT_EQ(App().Range16Rule().kind, image::Range16Kind::Auto);

    // The image must be open again before the import, since an area is entered only on an image it
    // fits.
    OpenCells();
    SelectModeTab(0);
    SetStart(true); // a result, which the area entered drops
    Click({Cells()[0].cx, Cells()[0].cy});
    ASSERT_EQ(App().m_manual.count, 1);
    Import(path);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Shown(), arranged);
    EXPECT_EQ(App().Range16Rule().kind, image::Range16Kind::Full);
    EXPECT_TRUE(App().m_areaClosed);
    ASSERT_EQ(App().m_areaPointCount, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(App().m_areaPoints[static_cast<std::size_t>(i)], (Point{area[i].x(), area[i].y()}));
    EXPECT_EQ(App().m_manual.count, 0);
    EXPECT_EQ(ListRows(), 0);
    // What is read is what is written again.
    const QString again = TempPath("again.ini");
    ASSERT_TRUE(Export(again));
    EXPECT_EQ(ReadBack(again), expected);
}

TEST_F(SettingsTest, ModeTwoInTheWindowAndOstranaCliWithTheExportedSettingsCountTheSame)
{
    const QString image = WriteBmp(CellsImage(), "cells.bmp");
    ASSERT_TRUE(OpenThroughMenu(image));
    ArrangePanels();
    // Replaces the 60 and 15 set by ArrangePanels(): the first argument is the maximum, the second
    // the minimum.
    SetLimits(400, 12);
    CloseArea({{4, 4}, {100, 6}, {104, 84}, {30, 80}, {6, 50}});
    PickTarget({Cells()[4].cx, Cells()[4].cy});
    const QString path = TempPath("run.ini");
    ASSERT_TRUE(Export(path));
    Execute();
    const RegionSet& set = App().m_auto;
    ASSERT_GT(set.count, 2);

    const auto runCli = [&](const QString& table) {
        QProcess cli;
        cli.start(QStringLiteral(OSTRANA_CLI_PATH), {"auto", "--settings", path, "--table", table, image});
        EXPECT_TRUE(cli.waitForFinished(60000));
        EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        return QString::fromUtf8(cli.readAllStandardOutput());
    };
    // The expected table is built from the window's own regions. The file column is the path
    // exactly as passed to ostrana-cli, and labels count from 1 while the region arrays count from
    // 0.
    QString regions = "file\tlabel\tpixels\tmean_gray\tx\ty\tclass\n";
    for (int i = 0; i < set.count; ++i) {
        const auto s = static_cast<std::size_t>(i);
        regions += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t陽性\n")
                       .arg(image)
                       .arg(i + 1)
                       .arg(set.pixelCount[s])
                       .arg(set.meanGray[s])
                       .arg(set.position[s].x)
                       .arg(set.position[s].y);
    }
    EXPECT_EQ(runCli("regions"), regions);

    // The summary: the counts and the label map, bit for bit.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < App().PixelCount(); ++i) {
        const auto v = static_cast<std::uint32_t>(set.labelMap[i]);
        // Each label goes in as four bytes, lowest first, whatever the machine's byte order: 258
        // gives 2, 1, 0, 0, and -1 gives 255 four times. As in 64-bit FNV-1a, the xor comes before
        // the multiplication; swapping them would change the result.
        for (int b = 0; b < 4; ++b) {
            hash ^= (v >> (8 * b)) & 0xFF;
            hash *= 0x100000001b3ull;
        }
    }
    const QStringList summary = runCli("summary").split('\n');
    ASSERT_GE(summary.size(), 2);
    const QStringList fields = summary[1].split('\t');
    ASSERT_EQ(fields.size(), 15) << summary[1].toStdString();
    EXPECT_EQ(fields[3].toInt(), set.count);
    // Padded to 16 hex digits, because QString::number drops leading zeros: 0xab becomes fourteen
    // zeros followed by ab.
    EXPECT_EQ(fields[8], QString::number(hash, 16).rightJustified(16, '0'));
}

TEST_F(SettingsTest, ABadFileIsRefusedNamingTheLineAndChangesNothing)
{
    OpenCells();
    ArrangePanels();
    // The panels are away from their start values here, so a refused file that reset them would be
    // noticed. So would one applied up to its bad line: the third case has a valid label = 1
    // first, while the panels have the label off.
    const QStringList before = Shown();
    struct Case {
        QByteArray text;
        const char* informative; // after the file's path and a line end
    };
    const Case cases[] = {
        {"[operation]\nlow = -30,-40,-20\nmax = lots\n",
         "3 行目: [operation] max の値が正しくありません (0 以上の整数): \"lots\""},
        {"[mode1]\nfill = 1,2,3\n[mode3]\n", "3 行目: 不明なセクションです: [mode3]"},
        {"[list]\nlabel = 1\nlabel = 0\n", "3 行目: [list] label が2回あります。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.informative);
        messages.clear();
        const QString path = WriteText("bad.ini", c.text);
        Import(path);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "設定ファイルを読み込めませんでした。");
        EXPECT_EQ(messages[0].informative, path + "\n" + QString::fromUtf8(c.informative));
        EXPECT_EQ(Shown(), before);
    }
    messages.clear();
    // A file that cannot be opened has no line to name, so only the path and the reason are
    // expected.
    Import(TempPath("missing.ini"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].informative, TempPath("missing.ini") + "\nファイルを開けないか、読み込めません。");
}

TEST_F(SettingsTest, AnAreaIsEnteredOnlyOnAnImageItFits)
{
    const QString path = WriteText("area.ini", "[operation]\nmin = 3\narea = 5,5 60,5 60,40\n");
    Import(path); // no image yet: the rest is set, the area is not
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(OperationPanel().controlAs<QLineEdit>(res::IDC_FUNC_MIN_PIXELS)->text(), "3");
    EXPECT_FALSE(App().m_areaClosed);
    EXPECT_EQ(Frame().MessagePane()->text(), "探索領域は画像を開いてから設定を読み込むと設定されます");

    // At 50 by 30 the point 5,5 fits but 60,5 does not. The message counts points from 1 and names
    // the first one outside, and the point that fits is not kept either.
    Open(CellsImage(50, 30)); // the point 60,5 lies outside
    Import(path);
    EXPECT_FALSE(App().m_areaClosed);
    EXPECT_EQ(App().m_areaPointCount, 0);
    EXPECT_EQ(Frame().MessagePane()->text(), "探索領域の点 2 (60,5) が画像の外にあるため、探索領域は設定されませんでした");

    // A file without an area clears the one held, as クリア does.
    CloseArea({{3, 3}, {40, 3}, {40, 25}});
    Import(WriteText("none.ini", "[operation]\nmin = 4\n"));
    EXPECT_FALSE(App().m_areaClosed);
    EXPECT_EQ(App().m_areaPointCount, 0);
}

TEST_F(SettingsTest, WindowsAndPanelsAreWhereTheUserLeftThem)
{
    Frame().setGeometry(40, 30, 700, 600);
    auto* operation = dynamic_cast<QWidget*>(&OperationPanel());
    operation->move(300, 100);
    // Both commands toggle, so they hide only because the panel and the toolbar are showing at
    // this point.
    Command(res::ID_VIEW_RESULT_PANEL); // hidden
    Command(platform::ID_VIEW_TOOLBAR);  // hidden
    ASSERT_FALSE(App().m_resultDlgVisible);
    // Read back after the move, so the later comparison uses the position the panel really took.
    const QPoint operationAt = operation->pos();

    Restart();
    EXPECT_EQ(Frame().geometry(), QRect(40, 30, 700, 600));
    // Looked up again, since the earlier pointer belongs to the frame from before the restart.
    QWidget* operationAgain = Frame().findChild<FunctionDlg*>();
    ASSERT_NE(operationAgain, nullptr);
    EXPECT_EQ(operationAgain->pos(), operationAt);
    EXPECT_TRUE(operationAgain->isVisible());
    EXPECT_FALSE(App().m_resultDlgVisible);
    EXPECT_FALSE(Frame().findChild<ResultDlg*>()->isVisible());
    EXPECT_TRUE(Frame().ToolBar()->isHidden());
    EXPECT_FALSE(Frame().statusBar()->isHidden());
    // 表示's items follow what was restored.
    Frame().UpdateMenuItems();
    // The same toggle now has to show the panel, which works only if the command starts from the
    // restored hidden state.
    Command(res::ID_VIEW_RESULT_PANEL);
    EXPECT_TRUE(Frame().findChild<ResultDlg*>()->isVisible());

    // Without a close (the program killed) nothing new is kept.
    Frame().setGeometry(10, 10, 700, 500);
    Restart(false);
    // The geometry from the earlier orderly restart, not the 10, 10, 700, 500 set just before.
    EXPECT_EQ(Frame().geometry(), QRect(40, 30, 700, 600));
}

} // namespace
