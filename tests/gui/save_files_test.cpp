// ファイル → 結果を保存 and 画像を保存 through the real menu items, the save dialog answered by
// the test: the saved tables against the built ostrana-cli's output for the same image and
// settings, the saved picture against what the window shows, and the window's overlays against
// ostrana-cli --overlay.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>

#include "app/main_frame.h"
#include "app/user_config.h"
#include "core/image/image_file.h"
#include "core/results/overlay.h"
#include "gui/recognition_test_support.h"
#include "platform/commands.h"
#include "platform/handlers.h"
#include "platform/wait_cursor.h"
#include "res/resource_ids.h"
#include "res/strings.h"
#include "view/ostrana_view.h"

namespace {

using namespace recogtest;

const std::vector<QPoint> kArea = {{8, 6}, {112, 8}, {110, 84}, {6, 82}};

class SaveFilesTest : public RecognitionFixture {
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

    // Chooses `path` with filter `filter` in the next save dialog and triggers the menu item.
    void Save(int id, const QString& path, int filter)
    {
        nextSave = platform::SaveFileResult{path, filter};
        QAction* item = MenuItem(id);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        ProcessEvents();
    }

    // The Mode 2 run through the panels: a closed search area, the target picked, 実行.
    void RunMode2()
    {
        CloseArea(kArea);
        PickTarget({Cells()[0].cx, Cells()[0].cy});
        Execute();
        ASSERT_EQ(App().m_resultMode, MODE_AUTO);
        ASSERT_GT(App().m_auto.count, 0);
    }
    // The same settings as ostrana-cli's options.
    QStringList CliSettings()
    {
        const auto& t = App().m_targetColor;
        QStringList points;
        for (QPoint p : kArea)
            points << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
        return {QStringLiteral("auto"), QStringLiteral("--target"), QStringLiteral("%1,%2,%3").arg(t[0]).arg(t[1]).arg(t[2]),
                QStringLiteral("--area"), points.join(' ')};
    }
    // ostrana-cli run in the image's folder on the image's bare name, as the saved file names it.
    QByteArray RunCli(QStringList args)
    {
        args << QStringLiteral("image.bmp");
        QProcess cli;
        cli.setWorkingDirectory(QFileInfo(TempPath("image.bmp")).absolutePath());
        cli.start(QStringLiteral(OSTRANA_CLI_PATH), args);
        EXPECT_TRUE(cli.waitForFinished(60000));
        EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        return cli.readAllStandardOutput();
    }
    static QByteArray ReadAll(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }
    // A saved picture, read back with the program's own decoders, as 0xFFRRGGBB rows.
    static QImage ReadPicture(const QString& path)
    {
        DecodedImage d;
        const image::LoadResult r = image::ReadImageFile(QFile::encodeName(path).toStdString(), d);
        EXPECT_EQ(r.outcome, LoadOutcome::Loaded) << path.toStdString();
        if (r.outcome != LoadOutcome::Loaded)
            return {};
        QImage out(d.width, d.height, QImage::Format_RGB32);
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * d.width + x;
                out.setPixel(x, y, qRgb(d.red[i], d.green[i], d.blue[i]));
            }
        return out;
    }

    std::vector<platform::SaveFileRequest> saveRequests;
    std::optional<platform::SaveFileResult> nextSave;
};

TEST_F(SaveFilesTest, ItemsAreEnabledWhileThereIsSomethingToSave)
{
    QAction* results = MenuItem(res::ID_FILE_SAVE_RESULTS);
    QAction* picture = MenuItem(res::ID_FILE_SAVE_IMAGE);
    ASSERT_NE(results, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(results->text(), QString::fromUtf8(res::kMenuSaveResults));
    EXPECT_EQ(picture->text(), QString::fromUtf8(res::kMenuSaveImage));
    EXPECT_FALSE(results->isEnabled()); // an image, no results yet
    EXPECT_TRUE(picture->isEnabled());
    RunMode2();
    EXPECT_TRUE(MenuItem(res::ID_FILE_SAVE_RESULTS)->isEnabled());
    // Mode 1's page shows no results of its own.
    SelectModeTab(0);
    EXPECT_FALSE(MenuItem(res::ID_FILE_SAVE_RESULTS)->isEnabled());
    EXPECT_TRUE(MenuItem(res::ID_FILE_SAVE_IMAGE)->isEnabled());
}

TEST_F(SaveFilesTest, SavedTablesHoldTheLinesOfOstranaCli)
{
    RunMode2();
    // TSV under the chosen name; CSV chosen by its filter for a name without a suffix.
    struct Case {
        QString chosen;
        int filter;
        QString table;
        QString summary;
        QStringList format;
    };
    const std::vector<Case> cases = {
        {TempPath("counts.tsv"), 0, TempPath("counts.tsv"), TempPath("counts_summary.tsv"), {}},
        {TempPath("counts"), 1, TempPath("counts.csv"), TempPath("counts_summary.csv"), {"--format", "csv"}},
        // The name's own suffix wins over the filter shown.
        {TempPath("other.csv"), 0, TempPath("other.csv"), TempPath("other_summary.csv"), {"--format", "csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        Save(res::ID_FILE_SAVE_RESULTS, c.chosen, c.filter);
        EXPECT_TRUE(messages.empty());
        const QByteArray regions = RunCli(CliSettings() + c.format);
        const QByteArray summary = RunCli(CliSettings() + c.format + QStringList{"--table", "summary"});
        EXPECT_EQ(ReadAll(c.table), regions);
        EXPECT_EQ(ReadAll(c.summary), summary);
        EXPECT_EQ(regions.count('\n'), App().m_auto.count + 1);
    }
    ASSERT_FALSE(saveRequests.empty());
    const platform::SaveFileRequest& asked = saveRequests.front();
    ASSERT_EQ(asked.filters.size(), 2u);
    EXPECT_EQ(asked.filters[0].suffix, "tsv");
    EXPECT_EQ(asked.filters[1].suffix, "csv");
    EXPECT_EQ(asked.initialName, TempPath("image_results.tsv"));
}

TEST_F(SaveFilesTest, AFailedWriteShowsWhyAndACancelWritesNothing)
{
    RunMode2();
    Save(res::ID_FILE_SAVE_RESULTS, TempPath("no/such/folder/counts.tsv"), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QString::fromUtf8(res::kMsgSaveFailed));
    EXPECT_TRUE(messages[0].informative.contains("counts.tsv"));
    messages.clear();
    Save(res::ID_FILE_SAVE_IMAGE, TempPath("no/such/folder/shown.png"), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QString::fromUtf8(res::kMsgSaveFailed));

    messages.clear();
    nextSave.reset();
    QAction* item = MenuItem(res::ID_FILE_SAVE_RESULTS);
    item->trigger();
    ProcessEvents();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(QDir(QFileInfo(TempPath("image.bmp")).absolutePath()).entryList({"*.tsv", "*.csv"}, QDir::Files).size(), 0);
}

// Reading an image and writing results show the busy cursor; a message shown meanwhile has the
// arrow, and the cursor is the ordinary one again once the command is over.
TEST_F(SaveFilesTest, TheBusyCursorShowsWhileFilesAreReadOrWritten)
{
    struct Seen {
        bool waiting = false;
        int shape = -1; // the cursor over the windows; -1: none set
    };
    std::vector<Seen> seen;
    platform::SetMessageBoxHandler([&](QWidget*, const QString& text, const QString& caption, const QString& info) {
        const QCursor* c = QGuiApplication::overrideCursor();
        seen.push_back({platform::WaitCursor::Active(), c ? static_cast<int>(c->shape()) : -1});
        messages.push_back({text, caption, info});
    });
    QFile broken(TempPath("broken.bmp"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("BM but not really");
    broken.close();
    OpenThroughMenu(TempPath("broken.bmp"));
    RunMode2();
    Save(res::ID_FILE_SAVE_RESULTS, TempPath("no/such/folder/counts.tsv"), 0);
    Save(res::ID_FILE_SAVE_LABELS, TempPath("no/such/folder/labels.tif"), 0);
    ASSERT_EQ(seen.size(), 3u);
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.waiting);
        EXPECT_EQ(s.shape, static_cast<int>(Qt::ArrowCursor));
    }
    EXPECT_FALSE(platform::WaitCursor::Active());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The real save dialog starts in the image's folder, whatever folder the open dialog was last in,
// with a name of the image's own for each kind of file.
TEST_F(SaveFilesTest, TheSaveDialogsStartBesideTheImageWithANameOfTheirOwn)
{
    RunMode2();
    QDir(TempPath("")).mkpath("elsewhere");
    userconfig::SetLastOpenFolder(TempPath("elsewhere"));
    platform::SetSaveFileHandler(nullptr);
    struct Case {
        int command;
        QString offered;
    };
    for (const Case& c : {Case{res::ID_FILE_SAVE_RESULTS, "image_results.tsv"},
                          Case{res::ID_FILE_SAVE_IMAGE, "image_overlay.png"},
                          Case{res::ID_FILE_EXPORT_REGIONS, "image_RoiSet.zip"},
                          Case{res::ID_FILE_EXPORT_SETTINGS, "ostrana.ini"}}) {
        SCOPED_TRACE(c.offered.toStdString());
        QString folder;
        QStringList selected;
        bool seen = false;
        // The dialog runs modally: read it, then cancel it, as a user who changes their mind.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = true;
            folder = dialog->directory().absolutePath();
            selected = dialog->selectedFiles();
            dialog->reject();
        });
        MenuItem(c.command)->trigger();
        ProcessEvents();
        ASSERT_TRUE(seen);
        EXPECT_EQ(QDir(folder), QDir(QFileInfo(TempPath("image.bmp")).absolutePath()));
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(QFileInfo(selected[0]).fileName(), c.offered);
    }
    EXPECT_TRUE(messages.empty());
}

// No save writes over the open image, by its own name or through a link to it; every other
// file is the dialog's to confirm.
TEST_F(SaveFilesTest, TheOpenImageIsNeverWrittenOver)
{
    RunMode2();
    const QString image = TempPath("image.bmp");
    const QByteArray before = ReadAll(image);
    ASSERT_TRUE(QFile::link(image, TempPath("link.png")));
    struct Case {
        int command;
        QString chosen;
    };
    for (const Case& c : {Case{res::ID_FILE_SAVE_IMAGE, image}, Case{res::ID_FILE_SAVE_IMAGE, TempPath("link.png")},
                          Case{res::ID_FILE_SAVE_RESULTS, image}, Case{res::ID_FILE_EXPORT_REGIONS, image}}) {
        SCOPED_TRACE(c.chosen.toStdString());
        messages.clear();
        Save(c.command, c.chosen, 0);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QString::fromUtf8(res::kMsgSaveOverImage));
        EXPECT_EQ(messages[0].informative, c.chosen);
        EXPECT_EQ(ReadAll(image), before);
        EXPECT_TRUE(QFileInfo(TempPath("link.png")).isSymLink());
    }
    // Another existing file is written.
    messages.clear();
    Save(res::ID_FILE_SAVE_IMAGE, TempPath("elsewhere.png"), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ReadPicture(TempPath("elsewhere.png")).size(), QSize(120, 90));
}

// Quitting with results that were not saved asks, in the real box: cancel stays, save writes
// them through the save dialog and then quits, discard quits. Saved results and none at all quit
// without a word; a click after the save counts as not saved again.
TEST_F(SaveFilesTest, QuittingWithResultsNotSavedAsksToSaveDiscardOrCancel)
{
    platform::SetSaveQuestionHandler(nullptr);
    struct Asked {
        bool shown = false;
        QString text;
        bool threeButtons = false;
    };
    // Answers the box with `button` when it comes; what it showed goes to `asked`.
    const auto answer = [](QMessageBox::StandardButton button, Asked& asked) {
        QTimer::singleShot(0, [button, &asked] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            asked.shown = true;
            asked.text = box->text();
            asked.threeButtons = box->button(QMessageBox::Save) && box->button(QMessageBox::Discard) &&
                                 box->button(QMessageBox::Cancel);
            box->button(button)->click();
        });
    };
    const QString question = QString::fromUtf8(res::kMsgQuitUnsaved);
    const auto quit = [this] {
        Command(platform::ID_APP_EXIT);
        ProcessEvents();
        return !Frame().isVisible();
    };

    RunMode2();
    const int count = App().m_auto.count;
    Asked asked;
    answer(QMessageBox::Cancel, asked);
    EXPECT_FALSE(quit());
    EXPECT_TRUE(asked.shown);
    EXPECT_EQ(asked.text, question);
    EXPECT_TRUE(asked.threeButtons);
    EXPECT_EQ(App().m_auto.count, count);

    // Save, then the save dialog cancelled: the program stays, nothing written.
    asked = {};
    nextSave.reset();
    answer(QMessageBox::Save, asked);
    EXPECT_FALSE(quit());
    EXPECT_TRUE(asked.shown);
    ASSERT_EQ(saveRequests.size(), 1u);
    EXPECT_EQ(saveRequests.back().initialName, TempPath("image_results.tsv"));

    // Save, the file chosen: written, and the program ends; with Mode 1's page shown, Mode 2's
    // comes forward and its results are the ones written.
    SelectModeTab(0);
    asked = {};
    nextSave = platform::SaveFileResult{TempPath("quit.tsv"), 0};
    answer(QMessageBox::Save, asked);
    EXPECT_TRUE(quit());
    EXPECT_TRUE(asked.shown);
    EXPECT_EQ(ModeTabs()->currentIndex(), 1);
    EXPECT_EQ(ReadAll(TempPath("quit.tsv")).count('\n'), count + 1);

    // Results saved through the menu: no question. None at all: none either.
    Restart(false);
    OpenCells();
    EXPECT_TRUE(quit()) << "an image without results";
    Restart(false);
    OpenCells();
    RunMode2();
    Save(res::ID_FILE_SAVE_RESULTS, TempPath("saved.tsv"), 0);
    asked = {};
    answer(QMessageBox::Cancel, asked);
    EXPECT_TRUE(quit());
    EXPECT_FALSE(asked.shown);

    // A Mode 1 click after the save is work not saved: asked, and discarded.
    Restart(false);
    OpenCells();
    RunMode2();
    Save(res::ID_FILE_SAVE_RESULTS, TempPath("saved.tsv"), 0);
    SelectModeTab(0);
    SetStart(true);
    Click({Cells()[0].cx, Cells()[0].cy});
    ASSERT_EQ(App().m_resultMode, MODE_MANUAL);
    asked = {};
    answer(QMessageBox::Discard, asked);
    EXPECT_TRUE(quit());
    EXPECT_TRUE(asked.shown);
}

TEST_F(SaveFilesTest, SavedPictureIsWhatTheWindowShowsAtFullSize)
{
    RunMode2();
    ShowNumbers(true);
    ClickListRow(1); // the second region in the highlight colour
    ASSERT_EQ(App().m_auto.selected, 1);
    const QImage shown = ShownImage();
    for (const auto& [chosen, filter, written] :
         std::vector<std::tuple<QString, int, QString>>{{TempPath("shown"), 0, TempPath("shown.png")},
                                                       {TempPath("shown"), 1, TempPath("shown.tif")},
                                                       {TempPath("as.tiff"), 0, TempPath("as.tiff")}}) {
        SCOPED_TRACE(written.toStdString());
        Save(res::ID_FILE_SAVE_IMAGE, chosen, filter);
        EXPECT_TRUE(messages.empty());
        const QImage saved = ReadPicture(written);
        ASSERT_EQ(saved.size(), QSize(120, 90));
        EXPECT_EQ(saved, shown);
    }
    // The highlight and the numbers are in it: the picture is not the painted image alone.
    EXPECT_NE(shown, View()->OffscreenImage().copy(0, 0, 120, 90).convertToFormat(QImage::Format_RGB32));
}

TEST_F(SaveFilesTest, OstranaCliOverlayDrawsWhatTheWindowShows)
{
    RunMode2();
    ShowNumbers(false);
    const QImage bare = ShownImage();
    ShowNumbers(true);
    const QImage numbered = ShownImage();
    RunCli(CliSettings() + QStringList{"--overlay", TempPath("overlays")});
    const QImage cli = ReadPicture(TempPath("overlays/image.png"));
    ASSERT_EQ(cli.size(), bare.size());

    // The number boxes, where the window's anti-aliased text and the built-in digits differ.
    QImage inBox(bare.size(), QImage::Format_Mono);
    inBox.fill(0);
    const RegionSet& set = App().m_auto;
    for (int i = 0; i < set.count; ++i) {
        const Point p = set.position[static_cast<std::size_t>(i)];
        const int w = overlay::NumberBoxWidth(static_cast<int>(QString::number(i + 1).size()));
        for (int y = p.y; y < p.y + overlay::NumberBoxHeight() && y < bare.height(); ++y)
            for (int x = p.x; x < p.x + w && x < bare.width(); ++x)
                inBox.setPixel(x, y, 1);
    }
    int fillPixels = 0;
    int curvePixels = 0;
    for (int y = 0; y < bare.height(); ++y)
        for (int x = 0; x < bare.width(); ++x) {
            if (inBox.pixelIndex(x, y)) {
                // Inside a box: the box's white and the digits' black only.
                const QRgb c = cli.pixel(x, y);
                EXPECT_TRUE(c == qRgb(255, 255, 255) || c == qRgb(0, 0, 0)) << x << "," << y;
                continue;
            }
            // Outside the boxes the numbers change nothing, and ostrana-cli draws the same pixels:
            // the fill, the curve, the control points, the image.
            ASSERT_EQ(numbered.pixel(x, y), bare.pixel(x, y)) << x << "," << y;
            ASSERT_EQ(cli.pixel(x, y), bare.pixel(x, y)) << x << "," << y;
            if (set.labelMap[static_cast<std::size_t>(y) * bare.width() + x] >= 0)
                ++fillPixels;
            else if (bare.pixel(x, y) != loaded.pixel(x, y))
                ++curvePixels;
        }
    EXPECT_GT(fillPixels, 100);
    EXPECT_GT(curvePixels, 200);
}

} // namespace
