// The ways a file is opened besides 開く: dropped on the main window or the image, named on
// the command line, chosen from the recent files. Each goes through the same open.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include "app/file_drop.h"
#include "app/main_frame.h"
#include "app/startup.h"
#include "app/user_config.h"
#include "gui/view_test_support.h"
#include "res/resource_ids.h"

namespace {

class OpenWaysTest : public ViewFixture {
protected:
    QString Image(const QString& name, int width = 12, int height = 9)
    {
        return WriteBmp(PatternImage(width, height), name);
    }
    // A drag of `urls` entering `target` and dropped there; whether the drag was accepted.
    bool Drop(QWidget* target, const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(5, 5);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        ProcessEvents();
        return drop.isAccepted();
    }
    // The places of ファイル → 最近使ったファイル as the menu shows them.
    QStringList RecentItems()
    {
        Frame().UpdateMenuItems();
        QStringList texts;
        for (QAction* top : Frame().menuBar()->actions())
            for (QAction* item : top->menu()->actions())
                if (QMenu* sub = item->menu(); sub && item->text() == "最近使ったファイル")
                    for (QAction* place : sub->actions())
                        if (place->isVisible())
                            texts << place->text() + (place->isEnabled() ? "" : " (disabled)");
        return texts;
    }
    QAction* RecentAction(int index)
    {
        for (QAction* top : Frame().menuBar()->actions())
            for (QAction* item : top->menu()->actions())
                if (QMenu* sub = item->menu())
                    for (QAction* place : sub->actions())
                        if (place->data().toInt() == res::ID_FILE_RECENT_FIRST + index)
                            return place;
        return nullptr;
    }
};

TEST_F(OpenWaysTest, AFileDroppedOnTheMainWindowOrTheImageIsOpened)
{
    const QString first = Image("first.bmp", 12, 9);
    const QString second = Image("second.bmp", 20, 7);
    // Nothing but local files is taken.
    EXPECT_FALSE(Drop(&Frame(), {QUrl("https://example.org/a.bmp")}));
    EXPECT_FALSE(App().m_imageLoaded);

    ASSERT_TRUE(Drop(&Frame(), {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}));
    EXPECT_TRUE(App().m_imageLoaded);
    EXPECT_EQ(App().m_fileName, "first.bmp"); // the first of several
    EXPECT_EQ(App().m_width, 12);
    EXPECT_EQ(openDialogCalls, 0);

    ASSERT_NE(View(), nullptr);
    EXPECT_TRUE(View()->acceptDrops());
    ASSERT_TRUE(Drop(View(), {QUrl("https://example.org/x"), QUrl::fromLocalFile(second)}));
    EXPECT_EQ(App().m_fileName, "second.bmp");
    EXPECT_EQ(App().m_width, 20);
    EXPECT_EQ(Frame().MdiArea()->subWindowList().size(), 1);

    // A file that does not load leaves the work as it was, as 開く does.
    QFile bad(TempPath("bad.bmp"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("no image");
    bad.close();
    ASSERT_TRUE(Drop(View(), {QUrl::fromLocalFile(bad.fileName())}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "bitmapハンドル取得に失敗しました");
    EXPECT_EQ(App().m_fileName, "second.bmp");
    EXPECT_TRUE(App().m_imageLoaded);
}

TEST_F(OpenWaysTest, TheFileNamedOnTheCommandLineIsOpenedAfterStartUp)
{
    struct Case {
        QStringList arguments;
        QString expected;
    };
    const QString cwd = QDir::currentPath();
    const Case cases[] = {
        {{"ostrana"}, ""},
        {{"ostrana", "a.bmp", "b.bmp"}, cwd + "/a.bmp"},
        {{"ostrana", "--unknown", "/x/y.tif"}, "/x/y.tif"},
        {{"ostrana", "--", "-dash.bmp"}, cwd + "/-dash.bmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startup::ImageFromArguments(c.arguments), c.expected) << c.arguments.join(' ').toStdString();

    const QString path = Image("named.bmp", 14, 6);
    startup::OpenFromCommandLine(App(), {"ostrana", path});
    EXPECT_FALSE(App().m_imageLoaded); // once the event loop runs
    ProcessEvents();
    EXPECT_TRUE(App().m_imageLoaded);
    EXPECT_EQ(App().m_fileName, "named.bmp");
    EXPECT_EQ(App().m_width, 14);
    EXPECT_EQ(userconfig::RecentFiles(), QStringList{path});
}

TEST_F(OpenWaysTest, TheRecentFilesAreTheLastEightOpenedNewestFirst)
{
    EXPECT_EQ(RecentItems(), QStringList{"(なし) (disabled)"});
    QStringList paths;
    for (int i = 0; i < 10; ++i) {
        paths << Image(QStringLiteral("img%1.bmp").arg(i), 10 + i, 8);
        ASSERT_TRUE(OpenThroughMenu(paths.back()));
    }
    QStringList expected;
    for (int i = 0; i < 8; ++i)
        expected << QStringLiteral("&%1 %2").arg(i + 1).arg(paths[9 - i]);
    EXPECT_EQ(RecentItems(), expected);

    // Chosen from the list: opened, and first again.
    RecentAction(3)->trigger();
    EXPECT_EQ(App().m_fileName, "img6.bmp");
    EXPECT_EQ(App().m_width, 16);
    EXPECT_EQ(RecentItems().front(), "&1 " + paths[6]);
    EXPECT_EQ(RecentItems().size(), 8);

    // A file gone: a message, and off the list; the image on screen stays.
    ASSERT_TRUE(QFile::remove(paths[8]));
    const int index = static_cast<int>(userconfig::RecentFiles().indexOf(paths[8]));
    ASSERT_GE(index, 0);
    RecentAction(index)->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "ファイルが見つかりません。最近使ったファイルの一覧から外しました。");
    EXPECT_EQ(messages[0].informative, paths[8]);
    EXPECT_FALSE(userconfig::RecentFiles().contains(paths[8]));
    EXPECT_EQ(RecentItems().size(), 7);
    EXPECT_EQ(App().m_fileName, "img6.bmp");

    // Kept for the next start; an '&' of a name shows as itself.
    const QString amp = Image("a&b.bmp");
    ASSERT_TRUE(OpenThroughMenu(amp));
    Restart();
    const QStringList after = RecentItems();
    ASSERT_EQ(after.size(), 8);
    EXPECT_EQ(after.front(), "&1 " + QString(amp).replace("&", "&&"));
    EXPECT_FALSE(App().m_imageLoaded); // nothing opened at start-up
}

TEST_F(OpenWaysTest, TheOpenDialogStartsInTheFolderOfTheLastFileChosen)
{
    nextOpenPath.reset();
    Command(res::ID_FILE_OPEN_NOIMAGE);
    ASSERT_EQ(openRequests.size(), 1u);
    EXPECT_EQ(openRequests[0].folder, "");
    QDir(TempPath("")).mkpath("sub");
    ASSERT_TRUE(OpenThroughMenu(Image("sub/in.bmp")));
    nextOpenPath.reset();
    Command(res::ID_FILE_OPEN_IMAGE);
    ASSERT_EQ(openRequests.size(), 3u);
    EXPECT_EQ(QDir(openRequests[2].folder), QDir(TempPath("sub")));
    // A drop is no choice in the dialog: the folder stays.
    ASSERT_TRUE(Drop(&Frame(), {QUrl::fromLocalFile(Image("other.bmp"))}));
    nextOpenPath.reset();
    Command(res::ID_FILE_OPEN_IMAGE);
    EXPECT_EQ(QDir(openRequests.back().folder), QDir(TempPath("sub")));
}

} // namespace
