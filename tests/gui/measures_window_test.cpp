// The measures in the window program, driven as a user drives them: the list page's column
// chooser (the first three columns as they were, the choice kept between starts), ファイル →
// 結果を保存 with its measures table, ファイル → ラベル画像を保存... read back with libtiff, and
// the information page's pixel size setting with the size that applies.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QtTest/QTest>
#include <tiffio.h>

#include "app/main_frame.h"
#include "core/state/settings_file.h"
#include "core/measures/region_measures.h"
#include "core/results/measure_lines.h"
#include "gui/recognition_test_support.h"
#include "panels/result/file_info_dlg.h"
#include "panels/result/result_dlg.h"
#include "panels/result/tab_list.h"
#include "res/dialog_result.h"
#include "res/resource_ids.h"

namespace {

using namespace recogtest;
using records::MeasureColumn;

class MeasuresWindowTest : public RecognitionFixture {
protected:
    ResultDlg& Results() { return *dynamic_cast<ResultDlg*>(App().m_pResultDlg); }
    Tab_List& ListPage() { return Results().ListPage(); }
    FileInfoDlg& InfoPage() { return Results().InfoPage(); }
    QAbstractItemModel* Model() { return ListPage().List()->model(); }
    QStringList Header()
    {
        QStringList titles;
        for (int c = 0; c < Model()->columnCount(); ++c)
            titles << Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        return titles;
    }
    QString Cell(int row, int column) { return Model()->index(row, column).data().toString(); }
    // The menu item of 列... that shows or hides a measure, chosen as the user chooses it.
    void Choose(const QString& title)
    {
        QMenu* menu = ListPage().ColumnsMenu();
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->text() == title) {
                a->trigger();
                ProcessEvents();
                return;
            }
        FAIL() << "no column " << title.toStdString();
    }
    void RunMode2()
    {
        PickTarget({Cells()[0].cx, Cells()[0].cy});
        Execute();
        ASSERT_EQ(App().m_resultMode, MODE_AUTO);
        ASSERT_GT(App().m_auto.count, 2);
    }
    std::vector<measures::RegionMeasures> Measured()
    {
        const RegionSet& set = App().m_auto;
        return measures::MeasureRegions({set.labelMap.get(), App().m_red.get(), App().m_green.get(), App().m_blue.get(),
                                         App().m_width, App().m_height, set.count},
                                        1);
    }
    void TypePixelSize(const QString& text)
    {
        auto* box = InfoPage().controlAs<QLineEdit>(res::IDC_INFO_PIXEL_SIZE);
        ASSERT_NE(box, nullptr);
        box->selectAll();
        QTest::keyClicks(box, text.isEmpty() ? QString() : text);
        if (text.isEmpty())
            QTest::keyClick(box, Qt::Key_Delete);
        ProcessEvents();
    }
    QString SourceText() { return InfoPage().controlAs<QLabel>(res::IDC_INFO_PIXEL_SIZE_SOURCE)->text(); }
};

TEST_F(MeasuresWindowTest, ColumnChooserAddsMeasuresAfterTheThreeColumnsAndKeepsTheChoice)
{
    OpenCells();
    RunMode2();
    // No measure is shown: the run took none.
    EXPECT_TRUE(App().m_autoMeasures.regions.empty());
    const QStringList three = Header();
    ASSERT_EQ(three.size(), 3);
    const int rows = Model()->rowCount();
    QStringList firstThree;
    for (int r = 0; r < rows; ++r)
        firstThree << Cell(r, 0) + "|" + Cell(r, 1) + "|" + Cell(r, 2);

    Choose("円形度");
    Choose("重心 X");
    Choose("画像端に接する");
    // In the measures' own order, whatever the order of choosing.
    EXPECT_EQ(Header(), (three + QStringList{"重心 X", "円形度", "画像端に接する"}));
    const auto m = Measured();
    ASSERT_EQ(static_cast<int>(m.size()), rows);
    for (int r = 0; r < rows; ++r) {
        EXPECT_EQ(Cell(r, 0) + "|" + Cell(r, 1) + "|" + Cell(r, 2), firstThree[r]);
        const auto& x = m[static_cast<std::size_t>(r)];
        EXPECT_EQ(Cell(r, 3), QString::asprintf("%.3f", x.centroidX));
        EXPECT_EQ(Cell(r, 4), QString::asprintf("%.3f", x.circularity));
        EXPECT_EQ(Cell(r, 5), x.touchesEdge ? "はい" : "");
    }

    Choose("重心 X"); // put away again
    EXPECT_EQ(Header(), (three + QStringList{"円形度", "画像端に接する"}));

    // The next start shows the same columns, and a run fills them.
    Restart();
    OpenCells();
    EXPECT_EQ(Header(), (three + QStringList{"円形度", "画像端に接する"}));
    RunMode2();
    // Shown measures are taken by the run itself, as the separate pass takes them.
    EXPECT_EQ(App().m_autoMeasures.regions.size(), static_cast<std::size_t>(App().m_auto.count));
    for (int r = 0; r < Model()->rowCount(); ++r)
        EXPECT_EQ(Cell(r, 3), QString::asprintf("%.3f", Measured()[static_cast<std::size_t>(r)].circularity));
    for (QAction* a : ListPage().ColumnsMenu()->actions())
        EXPECT_EQ(a->isChecked(), a->text() == "円形度" || a->text() == "画像端に接する") << a->text().toStdString();

    // Mode 1: each click's row has its measures too, and an undo takes the row away.
    Choose("画像端に接する");
    SelectModeTab(0);
    SetStart(true);
    Click({Cells()[4].cx, Cells()[4].cy});
    Click({Cells()[0].cx, Cells()[0].cy});
    ASSERT_EQ(Model()->rowCount(), 2);
    EXPECT_FALSE(Cell(1, 3).isEmpty());
    Undo();
    EXPECT_EQ(Model()->rowCount(), 1);
    EXPECT_FALSE(Cell(0, 3).isEmpty());
}

TEST_F(MeasuresWindowTest, PixelSizeSettingGivesSquareMicrometresAndSaysWhichSizeApplies)
{
    OpenCells();
    EXPECT_EQ(SourceText(), "画素の大きさは不明です");
    RunMode2();
    Choose("面積 (µm²)");
    EXPECT_EQ(Cell(0, 3), "");
    TypePixelSize("0.5");
    EXPECT_EQ(SourceText(), "設定の値: 0.5 µm");
    EXPECT_EQ(Cell(0, 3), QString::asprintf("%.3f", App().m_auto.pixelCount[0] * 0.25));
    TypePixelSize("abc"); // not a number: the setting stays
    EXPECT_EQ(App().m_pixelSizeSetting, 0.5);
    // Sizes whose areas would be no number (the column would read inf, or nothing) are no
    // setting either: typed key by key, the setting is the last number on the way that is one.
    for (const auto& [past, kept] : std::vector<std::pair<const char*, double>>{
             {"1e308", 1000}, {"1e-300", 0.001}, {"2000000", 200000}, {"0.0000001", 200000}}) {
        TypePixelSize(past);
        EXPECT_EQ(App().m_pixelSizeSetting, kept) << past;
        EXPECT_EQ(SourceText(), QString::fromStdString("設定の値: " + settings::DecimalText(kept) + " µm")) << past;
        EXPECT_EQ(Cell(0, 3), QString::asprintf("%.3f", App().m_auto.pixelCount[0] * (kept * kept))) << past;
    }
    TypePixelSize("0.5");
    TypePixelSize("");
    EXPECT_EQ(App().m_pixelSizeSetting, 0);
    EXPECT_EQ(SourceText(), "画素の大きさは不明です");
    EXPECT_EQ(Cell(0, 3), "");

    // A PNG that states 4 µm a pixel: the file's size applies until the setting says otherwise.
    QImage img = CellsImage();
    img.setDotsPerMeterX(250000);
    img.setDotsPerMeterY(250000);
    const QString png = TempPath("sized.png");
    ASSERT_TRUE(img.save(png));
    ASSERT_TRUE(OpenThroughMenu(png));
    EXPECT_EQ(SourceText(), "ファイルの値: 4 × 4 µm");
    TypePixelSize("2");
    EXPECT_EQ(SourceText(), "設定の値: 2 µm");
}

TEST_F(MeasuresWindowTest, SavedMeasuresAndLabelImageHoldTheRegions)
{
    OpenCells();
    RunMode2();
    // 結果を保存: the measures table beside the two tables.
    nextSavePath = TempPath("out.tsv");
    QAction* save = MenuItem(res::ID_FILE_SAVE_RESULTS);
    ASSERT_NE(save, nullptr);
    save->trigger();
    ProcessEvents();
    QFile measured(TempPath("out_measures.tsv"));
    ASSERT_TRUE(measured.open(QIODevice::ReadOnly));
    const std::string text = measured.readAll().toStdString();
    auto all = Measured();
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i].meanGray = App().m_auto.meanGray[i];
        all[i].className = "陽性";
    }
    EXPECT_EQ(text, records::MeasuresHeader(records::TableFormat::Tsv) +
                        records::MeasureLines(App().m_fileName, all, 0, records::TableFormat::Tsv));

    // ラベル画像を保存...: after the other items of ファイル, the label map as 16-bit TIFF.
    QAction* labels = MenuItem(res::ID_FILE_SAVE_LABELS);
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->text(), "ラベル画像を保存...");
    ASSERT_TRUE(labels->isEnabled());
    nextSavePath = TempPath("labels");
    labels->trigger();
    ProcessEvents();
    TIFF* tif = TIFFOpen(TempPath("labels.tif").toLocal8Bit().constData(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint16_t bits = 0;
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    EXPECT_EQ(bits, 16);
    std::vector<std::uint16_t> row(static_cast<std::size_t>(App().m_width));
    for (int y = 0; y < App().m_height; ++y) {
        ASSERT_EQ(TIFFReadScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0), 1);
        for (int x = 0; x < App().m_width; ++x) {
            const int v = App().m_auto.labelMap[static_cast<std::size_t>(y) * App().m_width + x];
            ASSERT_EQ(row[static_cast<std::size_t>(x)], v >= 0 ? v + 1 : 0) << x << "," << y;
        }
    }
    TIFFClose(tif);
}

} // namespace
