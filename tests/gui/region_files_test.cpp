// ファイル → 領域を書き出す... and 領域を読み込む... through the real menu items, the dialogs
// answered by the test: a Mode 2 run's regions written as an ImageJ ROI set and as GeoJSON and
// read back give the same list rows and the same painted image; files of other tools (a label
// image) and broken files as a user would bring them.
#include <QAction>
#include <QFile>
#include <QMenuBar>

#include <tiffio.h>

#include "app/main_frame.h"
#include "core/exchange/outlines.h"
#include "core/exchange/roi_set.h"
#include "core/results/measure_lines.h"
#include "gui/recognition_test_support.h"
#include "res/resource_ids.h"
#include "res/strings_exchange.h"
#include "res/tr.h"

namespace {

using namespace recogtest;

class RegionFilesTest : public RecognitionFixture {
protected:
    void SetUp() override
    {
        RecognitionFixture::SetUp();
        OpenCells();
        platform::SetSaveFileHandler(
            [this](QWidget*, const platform::SaveFileRequest& r) -> std::optional<platform::SaveFileResult> {
                saveRequests.push_back(r);
                return nextSave;
            });
    }

    void Trigger(int id)
    {
        QAction* item = MenuItem(id);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        ProcessEvents();
    }
    void RunMode2()
    {
        PickTarget({Cells()[0].cx, Cells()[0].cy});
        Execute();
        ASSERT_EQ(App().m_resultMode, MODE_AUTO);
        ASSERT_GT(App().m_auto.count, 1);
    }
    std::vector<QStringList> Rows()
    {
        std::vector<QStringList> rows;
        for (int r = 0; r < ListPage().List()->model()->rowCount(); ++r)
            rows.push_back(Row(r));
        return rows;
    }
    // The results are gone (another mode's click, say) before the file is read back.
    void Forget()
    {
        ModeTabs()->setCurrentIndex(0);
        ProcessEvents();
        Press(Page1(), res::IDC_PAGE1_CLEAR_ALL);
        ProcessEvents();
        ASSERT_EQ(App().m_auto.count, 0);
    }

    std::string MeasureTable()
    {
        return records::MeasureLines("cells", records::MeasuresOf(App()), 0, records::TableFormat::Tsv);
    }
    // Mode 2's labels, every pixel of no region as -1 (a run marks those it turned away apart).
    std::vector<int> Labels()
    {
        std::vector<int> labels(App().m_auto.labelMap.get(), App().m_auto.labelMap.get() + App().PixelCount());
        for (int& v : labels)
            v = std::max(v, -1);
        return labels;
    }

    std::vector<platform::SaveFileRequest> saveRequests;
    std::optional<platform::SaveFileResult> nextSave;
};

TEST_F(RegionFilesTest, ARunWrittenAndReadBackGivesTheSameRegions)
{
    EXPECT_FALSE(MenuItem(res::ID_FILE_EXPORT_REGIONS)->isEnabled()); // nothing to write yet
    EXPECT_TRUE(MenuItem(res::ID_FILE_IMPORT_REGIONS)->isEnabled());
    RunMode2();
    const std::vector<QStringList> rows = Rows();
    const std::vector<int> labels = Labels();
    const QImage shown = ShownImage();
    const std::string measures = MeasureTable();

    for (const auto& [name, filter] : {std::pair{QStringLiteral("cells_RoiSet.zip"), 0},
                                       std::pair{QStringLiteral("cells.geojson"), 1}}) {
        SCOPED_TRACE(name.toStdString());
        nextSave = platform::SaveFileResult{TempPath(name), filter};
        Trigger(res::ID_FILE_EXPORT_REGIONS);
        ASSERT_TRUE(messages.empty()) << messages.front().informative.toStdString();
        ASSERT_TRUE(QFile::exists(TempPath(name)));
        if (filter == 1) {
            // QuPath's properties: the object kind, the number, the class with its colour (the
            // fill colour the region is drawn in) and the measures.
            QFile f(TempPath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray text = f.readAll();
            EXPECT_TRUE(text.contains("\"objectType\":\"detection\",\"number\":1,\"classification\":{\"name\":"
                                      "\"陽性\",\"color\":[255,0,0]},\"measurements\":{\"area_px\":" +
                                      QByteArray::number(App().m_auto.pixelCount[0]) + ",")) << text.left(400).toStdString();
        }
        EXPECT_EQ(saveRequests.back().initialName, TempPath("image_RoiSet.zip"));

        Forget();
        nextOpenPath = TempPath(name);
        Trigger(res::ID_FILE_IMPORT_REGIONS);
        ASSERT_TRUE(messages.empty()) << messages.front().informative.toStdString();
        // Mode 2's page shows them, as after the run.
        EXPECT_EQ(ModeTabs()->currentIndex(), 1);
        EXPECT_EQ(App().m_resultMode, MODE_AUTO);
        EXPECT_EQ(Rows(), rows);
        EXPECT_EQ(Labels(), labels);
        EXPECT_EQ(ShownImage(), shown);
        EXPECT_EQ(MeasureTable(), measures);
        EXPECT_TRUE(MenuItem(res::ID_FILE_SAVE_RESULTS)->isEnabled());
    }
}

TEST_F(RegionFilesTest, ALabelImageOfAnotherToolBecomesTheRegions)
{
    // Two cells of 20 × 12 pixels labelled 7 and 3 in a 16-bit label image, 3 the lower one.
    const int w = App().m_width, h = App().m_height;
    std::vector<std::uint16_t> values(static_cast<std::size_t>(w) * h, 0);
    for (int y = 10; y < 22; ++y)
        for (int x = 10; x < 30; ++x) {
            values[static_cast<std::size_t>(y * w + x)] = 7;
            values[static_cast<std::size_t>((y + 30) * w + x + 40)] = 3;
        }
    const QString path = TempPath("labels.tif");
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    for (int y = 0; y < h; ++y)
        ASSERT_GE(TIFFWriteScanline(tif, values.data() + static_cast<std::size_t>(y) * w, y, 0), 0);
    TIFFClose(tif);

    nextOpenPath = path;
    Trigger(res::ID_FILE_IMPORT_REGIONS);
    ASSERT_TRUE(messages.empty()) << messages.front().informative.toStdString();
    ASSERT_EQ(ListPage().List()->model()->rowCount(), 2);
    EXPECT_EQ(Row(0).mid(0, 2), (QStringList{"1", "240"}));
    EXPECT_EQ(Row(1).mid(0, 2), (QStringList{"2", "240"}));
    EXPECT_EQ(App().m_auto.position[0], (Point{10, 10}));
    EXPECT_EQ(App().m_auto.position[1], (Point{50, 40}));
    EXPECT_EQ(Shown(28, 20), Page2().GetFillColor()); // clear of the number drawn at the first pixel
}

TEST_F(RegionFilesTest, OnePolygonRoiBecomesARegionOrTheSearchArea)
{
    // An L of two rectangles as ImageJ's polygon ROI, alone in its file.
    const int w = App().m_width, h = App().m_height;
    std::vector<int> labels(static_cast<std::size_t>(w) * h, -1);
    for (int y = 20; y < 60; ++y)
        for (int x = 20; x < (y < 40 ? 80 : 40); ++x)
            labels[static_cast<std::size_t>(y * w + x)] = 0;
    const auto outline = exchange::TraceOutlines(labels.data(), w, h, 1);
    const std::vector<std::uint8_t> roi = exchange::EncodeRoi(outline[0], "cell");
    const QString path = TempPath("cell.roi");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(roi.data()), static_cast<qint64>(roi.size()));
    f.close();

    // Cancelled: nothing changes.
    RunMode2();
    const int before = App().m_auto.count;
    nextOpenPath = path;
    nextListChoice.reset();
    Trigger(res::ID_FILE_IMPORT_REGIONS);
    ASSERT_EQ(listChoices.size(), 1u);
    EXPECT_EQ(listChoices[0].items.size(), 2);
    EXPECT_EQ(App().m_auto.count, before);
    EXPECT_FALSE(App().m_areaClosed);

    // As a region: one region of the L's pixels.
    nextListChoice = 0;
    Trigger(res::ID_FILE_IMPORT_REGIONS);
    ASSERT_EQ(App().m_auto.count, 1);
    EXPECT_EQ(App().m_auto.pixelCount[0], 20 * 60 + 20 * 20);
    EXPECT_EQ(App().m_auto.position[0], (Point{20, 20}));

    // As the search area: the L's corners are its control points, closed; the results go, as
    // with any new area.
    nextListChoice = 1;
    Trigger(res::ID_FILE_IMPORT_REGIONS);
    ASSERT_TRUE(messages.empty()) << messages.front().informative.toStdString();
    EXPECT_TRUE(App().m_areaClosed);
    ASSERT_EQ(App().m_areaPointCount, 6);
    EXPECT_EQ(App().m_areaPoints[0], (Point{20, 20}));
    EXPECT_EQ(App().m_areaPoints[1], (Point{80, 20}));
    EXPECT_EQ(App().m_auto.count, 0);
}

// A GeoJSON polygon whose corners lie at the ends of the numbers a file can write (its edges'
// crossings overflow a plain double): read through the menu, it is one region of the image's
// pixels it covers, listed and painted as any.
TEST_F(RegionFilesTest, AShapeAtTheEndsOfTheNumbersGivesThePixelsInsideTheImage)
{
    const QString path = TempPath("far.geojson");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"type\":\"Polygon\",\"coordinates\":[[[-1e308,0.5],[1e308,100000.5],[1e308,0.5]]]}");
    f.close();
    messages.clear();
    nextOpenPath = path;
    Trigger(res::ID_FILE_IMPORT_REGIONS);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(App().m_auto.count, 1);
    const std::vector<QStringList> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], QString::number(App().m_width * App().m_height));
    const QImage shown = View()->OffscreenImage();
    EXPECT_EQ(shown.pixelColor(0, 0), shown.pixelColor(App().m_width - 1, App().m_height - 1));
}

TEST_F(RegionFilesTest, ABrokenFileSaysWhyAndKeepsTheResults)
{
    RunMode2();
    const std::vector<QStringList> rows = Rows();
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"cut.zip", QByteArray("PK\x03\x04\x14\x00\x00\x00", 8), "ImageJ ROI file"},
        {"bad.geojson", QByteArray("{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"geometry\":"
                                   "{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[1e999,1],[2,2]]]}}]}"),
         "GeoJSON"},
        {"words.txt", QByteArray("hello"), "neither"},
        {"small.png", QByteArray("\x89PNG\r\n\x1a\n", 8), "label image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = TempPath(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        messages.clear();
        nextOpenPath = path;
        Trigger(res::ID_FILE_IMPORT_REGIONS);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, res::Tr(res::kMsgRegionsNotRead));
        EXPECT_TRUE(messages[0].informative.contains(path)) << messages[0].informative.toStdString();
        EXPECT_TRUE(messages[0].informative.contains(QString::fromUtf8(c.reason))) << messages[0].informative.toStdString();
        EXPECT_EQ(Rows(), rows);
    }
}

} // namespace
