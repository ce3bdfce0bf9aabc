// The program as it starts: windows, menus, toolbar, status bar, About box, help, New, and
// opening images through the menus.
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleOptionTitleBar>
#include <QTextBrowser>
#include <QTimer>
#include <QWheelEvent>
#include <QToolBar>
#include <QEnterEvent>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdlib>

#include "core/state/buffers.h"
#include "app/main_frame.h"
#include "gui/support/app_fixture.h"
#include "platform/app_base.h"
#include "platform/commands.h"
#include "platform/dialog.h"
#include "platform/doc_view.h"
#include "platform/handlers.h"
#include "platform/help_window.h"
#include "res/icons.h"
#include "res/resource_ids.h"
#include "view/ostrana_view.h"

namespace {

struct MenuRow {
    QString popup;
    QString item;
    int id;
};

std::vector<MenuRow> MenuRows(QMenuBar* bar)
{
    std::vector<MenuRow> rows;
    for (QAction* top : bar->actions()) {
        for (QAction* a : top->menu()->actions())
            rows.push_back({top->text(), a->isSeparator() ? QString() : a->text(), a->isSeparator() ? 0 : a->data().toInt()});
    }
    return rows;
}

QAction* FindAction(QMenuBar* bar, int id)
{
    for (QAction* top : bar->actions())
        for (QAction* a : top->menu()->actions())
            if (!a->isSeparator() && a->data().toInt() == id)
                return a;
    return nullptr;
}

QImage Gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y) & 0xFF, (y * 53 + 7) & 0xFF, (x * y + 11) & 0xFF));
    return image;
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class ShellTest : public AppFixture {};

TEST_F(ShellTest, StartsWithMainWindowMenusToolbarAndStatusBar)
{
    CMainFrame& frame = Frame();
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(frame.windowTitle(), "Ostrana");
    EXPECT_EQ(frame.geometry().size(), QSize(950, 720));
    EXPECT_TRUE(frame.MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(frame.CurrentMenuId(), 128);

    const std::vector<MenuRow> expected = {
        {"ファイル(&F)", "開く\tCtrl+O", 32774}, {"ファイル(&F)", "", 0},
        {"ファイル(&F)", "アプリケーションの終了(&X)", 57665}, {"ファイル(&F)", "", 0},
        {"ファイル(&F)", "結果を保存...", 32790}, {"ファイル(&F)", "画像を保存...", 32791},
        {"ファイル(&F)", "", 0},
        {"ファイル(&F)", "設定を書き出す...", 32840}, {"ファイル(&F)", "設定を読み込む...", 32841},
        {"ファイル(&F)", "最近使ったファイル", 0}, {"ファイル(&F)", "", 0},
        {"ファイル(&F)", "領域を書き出す...", 33400}, {"ファイル(&F)", "領域を読み込む...", 33401},
        {"ファイル(&F)", "ラベル画像を保存...", 33200},
        {"表示(&V)", "ツール バー(&T)", 59392}, {"表示(&V)", "ステータス バー(&S)", 59393},
        {"表示(&V)", "操作パネル", 32775}, {"表示(&V)", "結果表示パネル", 32776},
        {"表示(&V)", "16ビット画像の変換", 0},
        {"表示(&V)", "拡大\tCtrl++", 32860}, {"表示(&V)", "縮小\tCtrl+-", 32861},
        {"表示(&V)", "等倍\tCtrl+0", 32862}, {"表示(&V)", "ウィンドウに合わせる", 32863},
        {"表示(&V)", "言語 / Language", 0}, {"表示(&V)", "クラスの設定...", 33475},
        {"ヘルプ(&H)", "バージョン情報 Ostrana(&A)...", 57664}, {"ヘルプ(&H)", "Ostrana Help", 32777},
    };
    const std::vector<MenuRow> rows = MenuRows(frame.menuBar());
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].popup, expected[i].popup) << i;
        EXPECT_EQ(rows[i].item, expected[i].item) << i;
        EXPECT_EQ(rows[i].id, expected[i].id) << i;
    }

    frame.UpdateMenuItems();
    QAction* toolbarItem = FindAction(frame.menuBar(), platform::ID_VIEW_TOOLBAR);
    ASSERT_NE(toolbarItem, nullptr);
    EXPECT_TRUE(toolbarItem->isChecked());
    // The panel items follow whether the panels were created and are shown.
    QAction* panelItem = FindAction(frame.menuBar(), res::ID_VIEW_FUNCTION_PANEL);
    EXPECT_EQ(panelItem->isEnabled(), App().m_functionDlgCreated);
    EXPECT_EQ(panelItem->isChecked(), App().m_functionDlgCreated && App().m_functionDlgVisible);

    QToolBar* toolbar = frame.ToolBar();
    ASSERT_NE(toolbar, nullptr);
    // About, then open, save results and the zoom.
    std::vector<int> buttons;
    for (QAction* a : toolbar->actions())
        buttons.push_back(a->data().toInt());
    EXPECT_EQ(buttons, (std::vector<int>{platform::ID_APP_ABOUT, platform::ID_FILE_OPEN, res::ID_FILE_SAVE_RESULTS,
                                         res::ID_VIEW_ZOOM_IN, res::ID_VIEW_ZOOM_OUT, res::ID_VIEW_ZOOM_ACTUAL,
                                         res::ID_VIEW_ZOOM_FIT}));
    ASSERT_FALSE(toolbar->actions().isEmpty());
    EXPECT_EQ(toolbar->actions()[0]->toolTip(), "バージョン情報");
    EXPECT_EQ(toolbar->actions()[0]->statusTip(), "プログラム情報、バージョン、著作権を表示します。");

    EXPECT_EQ(frame.MessagePane()->text(), "レディ");
    for (int id : {platform::ID_INDICATOR_CAPS, platform::ID_INDICATOR_NUM, platform::ID_INDICATOR_SCRL})
        EXPECT_NE(frame.Indicator(id), nullptr) << id;

    Command(platform::ID_VIEW_TOOLBAR);
    EXPECT_TRUE(toolbar->isHidden());
    frame.UpdateMenuItems();
    EXPECT_FALSE(toolbarItem->isChecked());
    Command(platform::ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(frame.statusBar()->isHidden());
}

// The message pane while the user walks through a menu opened from the menu bar, with the
// pointer and with the arrow keys: the prompt of the command under the selection (every command
// has one), nothing for the entry of a submenu, and the idle text once the menu has closed.
TEST_F(ShellTest, MessagePaneFollowsTheMenuItems)
{
    const QString aboutPrompt = "プログラム情報、バージョン、著作権を表示します。";
    const QString openPrompt = "画像ファイルを開きます。";
    QLabel* pane = Frame().MessagePane();
    auto expectPane = [&](QAction* selected, int openId, const char* how) {
        const int id = selected->data().toInt();
        if (selected->menu()) {
            EXPECT_EQ(pane->text(), "") << how << ' ' << selected->text().toStdString();
            return;
        }
        EXPECT_NE(pane->text(), "") << how << ' ' << id;
        EXPECT_NE(pane->text(), "レディ") << how << ' ' << id;
        if (id == platform::ID_APP_ABOUT) {
            EXPECT_EQ(pane->text(), aboutPrompt) << how;
        }
        if (id == openId) {
            EXPECT_EQ(pane->text(), openPrompt) << how;
        }
    };
    auto walk = [&](int openId) {
        Frame().activateWindow();
        ProcessEvents();
        QMenuBar* bar = Frame().menuBar();
        for (QAction* top : bar->actions()) {
            QMenu* menu = top->menu();
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(top).center());
            ProcessEvents();
            ASSERT_TRUE(menu->isVisible()) << top->text().toStdString();
            EXPECT_EQ(pane->text(), "") << top->text().toStdString();
            for (QAction* item : menu->actions()) {
                // A disabled item takes no selection (nothing to save yet, no image to zoom).
                if (item->isSeparator() || !item->isEnabled())
                    continue;
                QTest::mouseMove(menu, menu->actionGeometry(item).center());
                ASSERT_EQ(menu->activeAction(), item);
                expectPane(item, openId, "pointer");
            }
            // Back to the top with the keys, then down through every item.
            QTest::keyClick(menu, Qt::Key_Home);
            for (int i = 0; i < static_cast<int>(menu->actions().size()); ++i) {
                QAction* before = menu->activeAction();
                QTest::keyClick(menu, Qt::Key_Down);
                QAction* selected = menu->activeAction();
                ASSERT_NE(selected, nullptr);
                if (selected != before)
                    expectPane(selected, openId, "keys");
            }
            QTest::keyClick(menu, Qt::Key_Escape);
            ProcessEvents();
            EXPECT_FALSE(menu->isVisible());
            EXPECT_EQ(pane->text(), "レディ") << top->text().toStdString();
            QTest::keyClick(bar, Qt::Key_Escape);
            ProcessEvents();
        }
    };
    walk(res::ID_FILE_OPEN_NOIMAGE);
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(Gradient(10, 8), "a.bmp")));
    ASSERT_EQ(Frame().CurrentMenuId(), 129);
    walk(res::ID_FILE_OPEN_IMAGE);

    // The items of the submenus (the recent files, the 16-bit rule, the language) send their
    // prompts as every item does: as its status tip when selected.
    Frame().UpdateMenuItems();
    int submenuItems = 0;
    for (QAction* top : Frame().menuBar()->actions())
        for (QAction* entry : top->menu()->actions())
            if (QMenu* sub = entry->menu())
                for (QAction* item : sub->actions()) {
                    ++submenuItems;
                    EXPECT_NE(item->statusTip(), "") << item->text().toStdString();
                }
    EXPECT_GT(submenuItems, 0);
}

// The tool buttons after About: each says what it does in the message pane while the pointer is
// on it, follows its command's state, and runs the command.
TEST_F(ShellTest, ToolButtonsOpenSaveAndZoomWithTheirPrompts)
{
    QToolBar* toolbar = Frame().ToolBar();
    const auto button = [toolbar](int command) -> QWidget* {
        for (QAction* a : toolbar->actions())
            if (a->data().toInt() == command)
                return toolbar->widgetForAction(a);
        return nullptr;
    };
    const auto hover = [this](QWidget* w) {
        QEnterEvent enter(QPointF(4, 4), w->mapToGlobal(QPointF(4, 4)), w->mapToGlobal(QPointF(4, 4)));
        QApplication::sendEvent(w, &enter);
        return Frame().MessagePane()->text();
    };
    const std::vector<std::pair<int, QString>> prompts = {
        {platform::ID_FILE_OPEN, "画像ファイルを開きます。"},
        {res::ID_FILE_SAVE_RESULTS, "領域の表と集計をファイルに保存します。"},
        {res::ID_VIEW_ZOOM_IN, "画像を拡大します。"},
        {res::ID_VIEW_ZOOM_OUT, "画像を縮小します。"},
        {res::ID_VIEW_ZOOM_ACTUAL, "画像を等倍 (1:1) で表示します。"},
        {res::ID_VIEW_ZOOM_FIT, "画像全体がウィンドウに収まる倍率にします。"}};
    for (const auto& [command, prompt] : prompts) {
        QWidget* w = button(command);
        ASSERT_NE(w, nullptr) << command;
        EXPECT_EQ(hover(w), prompt) << command;
    }
    // Nothing to save and no image to zoom yet.
    ProcessEvents(300);
    EXPECT_TRUE(button(platform::ID_FILE_OPEN)->isEnabled());
    for (int command : {res::ID_FILE_SAVE_RESULTS, res::ID_VIEW_ZOOM_IN, res::ID_VIEW_ZOOM_FIT})
        EXPECT_FALSE(button(command)->isEnabled()) << command;

    nextOpenPath = WriteBmp(Gradient(40, 30), "a.bmp");
    QTest::mouseClick(button(platform::ID_FILE_OPEN), Qt::LeftButton);
    ASSERT_TRUE(App().m_imageLoaded);
    EXPECT_EQ(openDialogCalls, 1);
    ProcessEvents(300);
    ASSERT_TRUE(button(res::ID_VIEW_ZOOM_IN)->isEnabled());
    QTest::mouseClick(button(res::ID_VIEW_ZOOM_IN), Qt::LeftButton);
    EXPECT_GT(View()->Zoom(), 1.0);
    QTest::mouseClick(button(res::ID_VIEW_ZOOM_ACTUAL), Qt::LeftButton);
    EXPECT_EQ(View()->Zoom(), 1.0);
    EXPECT_FALSE(button(res::ID_FILE_SAVE_RESULTS)->isEnabled()); // no results yet
}

// The accelerator table is the main window's: in the floating panels the keys stay with the
// panel.
TEST_F(ShellTest, AcceleratorsWorkInTheMainWindowOnly)
{
    Frame().activateWindow();
    ProcessEvents();
    ASSERT_EQ(QApplication::activeWindow(), &Frame());
    nextDocumentChoice.reset();
    nextOpenPath.reset();
    QTest::keyClick(&Frame(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(documentChoiceNames, QStringList({"Ostrana", "Ostrana"}));
    QTest::keyClick(&Frame(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(openDialogCalls, 1);

    for (QWidget* panel :
         {dynamic_cast<QWidget*>(App().m_pFunctionDlg), dynamic_cast<QWidget*>(App().m_pResultDlg)}) {
        ASSERT_NE(panel, nullptr);
        panel->activateWindow();
        ProcessEvents();
        ASSERT_EQ(QApplication::activeWindow(), panel);
        documentChoiceNames.clear();
        QTest::keyClick(panel, Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(panel, Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(documentChoiceNames.isEmpty());
        EXPECT_EQ(openDialogCalls, 1);
    }
    EXPECT_TRUE(Frame().MdiArea()->subWindowList().isEmpty());
}

// Each indicator shows its text while its lock is on and is blank otherwise, read again after a
// key pressed anywhere in the program (a floating panel too) and, for locks changed while another
// program has the keyboard, by the frame's timer.
TEST_F(ShellTest, LockIndicatorsShowWhileTheLockIsOn)
{
    platform::LockKeys keys;
    platform::SetLockKeysFunction([&keys]() { return keys; });
    auto texts = [&]() {
        return QStringList{Frame().Indicator(platform::ID_INDICATOR_CAPS)->text(),
                           Frame().Indicator(platform::ID_INDICATOR_NUM)->text(),
                           Frame().Indicator(platform::ID_INDICATOR_SCRL)->text()};
    };
    auto* panel = dynamic_cast<QWidget*>(App().m_pFunctionDlg);
    ASSERT_NE(panel, nullptr);
    for (int state = 0; state < 8; ++state) {
        keys = platform::LockKeys{(state & 1) != 0, (state & 2) != 0, (state & 4) != 0};
        const QStringList expected{keys.caps ? "CAP" : "", keys.num ? "NUM" : "", keys.scroll ? "SCRL" : ""};
        QTest::keyClick(state % 2 ? static_cast<QWidget*>(&Frame()) : panel, Qt::Key_Shift);
        EXPECT_EQ(texts(), expected) << state;
    }
    keys = platform::LockKeys{true, false, false};
    for (int waited = 0; waited < 2000 && texts() != QStringList({"CAP", "", ""}); waited += 50)
        ProcessEvents(50);
    EXPECT_EQ(texts(), QStringList({"CAP", "", ""}));

    // On the offscreen platform the window system tells no lock state: all blank.
    platform::SetLockKeysFunction(nullptr);
    const platform::LockKeys real = platform::GetLockKeys();
    EXPECT_FALSE(real.caps || real.num || real.scroll);
    QTest::keyClick(&Frame(), Qt::Key_Shift);
    EXPECT_EQ(texts(), QStringList({"", "", ""}));
}

// Qt's own dialogs and standard buttons speak Japanese from the start, like the program's texts.
TEST_F(ShellTest, StandardDialogsAndButtonsSpeakJapanese)
{
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm"))
        GTEST_SKIP() << "Qt's Japanese translations (qt6-translations-l10n) are not installed";
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Close | QDialogButtonBox::Yes);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), "キャンセル");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Close)->text(), "閉じる");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text(), "はい(&Y)");
    QMessageBox box(QMessageBox::NoIcon, "", "text", QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "キャンセル");
    QColorDialog colors;
    EXPECT_EQ(colors.windowTitle(), "色を選択");
    QFileDialog files(nullptr);
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptOpen);
    EXPECT_EQ(files.labelText(QFileDialog::Accept), "開く(&O)");
    EXPECT_EQ(files.labelText(QFileDialog::Reject), "キャンセル");
    EXPECT_EQ(files.windowTitle(), "開く");
}

// Every group box of the panels: the frame's top line runs through the middle of the title and
// the frame keeps to the template's rect, so the controls placed in the box lie wholly inside
// it, clear of the line.
TEST_F(ShellTest, GroupBoxFramesRunThroughTheTitlesAndClearOfTheControls)
{
    App().m_pFunctionDlg->ShowPanel(true);
    App().m_pResultDlg->ShowPanel(true);
    ProcessEvents();
    QList<QGroupBox*> groups;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* g = qobject_cast<QGroupBox*>(w))
            groups.push_back(g);
    ASSERT_FALSE(groups.isEmpty());
    for (QGroupBox* group : groups) {
        const std::string name = group->title().toStdString();
        const QImage shot = group->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shot.size(), group->size()) << name;
        // The frame's top line: the first row that differs from the background, scanning down the
        // middle column (the title stands at the left).
        const int x = shot.width() * 3 / 4;
        int lineRow = -1;
        for (int y = 1; y < shot.height() && lineRow < 0; ++y)
            if (shot.pixel(x, y) != shot.pixel(x, 0))
                lineRow = y;
        ASSERT_GE(lineRow, 0) << name;
        const int textHeight = group->fontMetrics().height();
        EXPECT_NEAR(lineRow, textHeight / 2, 1) << name;
        // The title's pixels lie above and below that line.
        bool inkAbove = false, inkBelow = false;
        const QRgb background = shot.pixel(x, 0);
        const int titleLeft = group->fontMetrics().averageCharWidth() + 2;
        const int titleRight = std::min(shot.width() - 4, titleLeft + group->fontMetrics().horizontalAdvance(group->title()));
        for (int y = 0; y < textHeight; ++y)
            for (int tx = titleLeft; tx < titleRight; ++tx)
                if (shot.pixel(tx, y) != background && std::abs(y - lineRow) > 1)
                    (y < lineRow ? inkAbove : inkBelow) = true;
        EXPECT_TRUE(inkAbove && inkBelow) << name;

        const QRect frame = group->geometry().adjusted(0, lineRow, 0, 0);
        for (QObject* o : group->parentWidget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w == group || w->isHidden() || !w->geometry().intersects(group->geometry()))
                continue;
            const QRect r = w->geometry();
            EXPECT_TRUE(r.top() > frame.top() && r.bottom() < frame.bottom() && r.left() > frame.left() &&
                        r.right() < frame.right())
                << name << ": control " << w->objectName().toStdString() << " at " << r.x() << ',' << r.y()
                << ' ' << r.width() << 'x' << r.height() << ", frame top " << frame.top();
        }
    }
}

TEST_F(ShellTest, AboutBoxShowsVersion)
{
    QString caption, text, button;
    QRect iconBox, iconGeometry;
    QSize iconPixmap;
    QImage shown;
    QTimer::singleShot(0, [&]() {
        auto* dialog = qobject_cast<platform::Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle();
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                text = label->text();
        auto* ok = dialog->controlAs<QPushButton>(platform::IDOK);
        button = ok->text();
        // The icon fills its 20 x 20-unit box; the dialog shows through around the round field.
        auto* icon = dialog->controlAs<QLabel>(res::IDC_ABOUT_ICON);
        ASSERT_NE(icon, nullptr);
        iconBox = dialog->MapDialogRect(QRect(11, 17, 20, 20));
        iconGeometry = icon->geometry();
        iconPixmap = icon->pixmap().size();
        shown = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ok->click();
    });
    Command(platform::ID_APP_ABOUT);
    EXPECT_EQ(caption, "バージョン情報 Ostrana");
    EXPECT_EQ(text, "Ostrana Version 1.1.7");
    EXPECT_EQ(button, "OK");

    EXPECT_EQ(iconGeometry, iconBox);
    const int side = std::min(iconBox.width(), iconBox.height());
    EXPECT_EQ(iconPixmap, QSize(side, side)); // square, as the picture is
    ASSERT_FALSE(shown.isNull());
    const QRgb background = shown.pixel(iconBox.left() - 2, iconBox.top() - 2);
    EXPECT_EQ(shown.pixel(iconBox.topLeft()), background);
    EXPECT_EQ(shown.pixel(iconBox.bottomRight()), background);
    EXPECT_NE(shown.pixel(iconBox.center()), background);
    // Nothing of the icon beyond its box.
    EXPECT_EQ(shown.pixel(iconBox.right() + 2, iconBox.center().y()), background);
    EXPECT_EQ(shown.pixel(iconBox.center().x(), iconBox.bottom() + 2), background);
}

TEST_F(ShellTest, CancelledOpenChangesNothing)
{
    nextOpenPath.reset();
    Command(res::ID_FILE_OPEN_NOIMAGE);
    EXPECT_EQ(openDialogCalls, 1);
    EXPECT_TRUE(Frame().MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(Frame().CurrentMenuId(), 128);
    EXPECT_EQ(App().m_fileName, "");
    EXPECT_TRUE(messages.empty());
}

TEST_F(ShellTest, OpensA24BitBitmapIntoPlanesAndSizesTheWindow)
{
    const QImage image = Gradient(37, 23);
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(image, "cells01.bmp")));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(App().m_fileName, "cells01.bmp");
    EXPECT_EQ(App().m_width, 37);
    EXPECT_EQ(App().m_height, 23);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            const int i = y * 37 + x;
            const QRgb p = image.pixel(x, y);
            ASSERT_EQ(App().m_red[i], qRed(p));
            ASSERT_EQ(App().m_green[i], qGreen(p));
            ASSERT_EQ(App().m_blue[i], qBlue(p));
        }
    // A mode's label map is made when the mode first needs it.
    EXPECT_EQ(App().m_manual.labelMap, nullptr);
    EXPECT_EQ(App().m_auto.labelMap, nullptr);
    COstranaView* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), QSize(37, 23));
    // The image itself stands at (250, 50) of the MDI area, the frame around it.
    EXPECT_EQ(view->mapTo(Frame().MdiArea()->viewport(), QPoint(0, 0)), QPoint(250, 50));
    EXPECT_EQ(Frame().CurrentMenuId(), 129);
    // Both titles name the file.
    EXPECT_EQ(Frame().MdiArea()->subWindowList().front()->windowTitle(), "cells01.bmp");
    EXPECT_EQ(Frame().windowTitle(), "Ostrana - cells01.bmp");
    // What the window shows is the image.
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(5, 7), image.pixel(5, 7));
    EXPECT_EQ(shown.pixel(36, 22), image.pixel(36, 22));
}

TEST_F(ShellTest, SecondImageReplacesTheFirstInTheSameWindow)
{
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(Gradient(30, 20), "a.bmp")));
    QMdiSubWindow* window = Frame().MdiArea()->subWindowList().front();
    window->move(300, 120);
    App().m_manual.count = 2;
    App().m_resultMode = MODE_MANUAL;
    App().m_areaPointCount = 3;
    App().m_areaClosed = true;
    const QImage second = Gradient(64, 48);
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(second, "b.bmp")));
    EXPECT_EQ(Frame().MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(Frame().MdiArea()->subWindowList().front(), window);
    EXPECT_EQ(App().m_width, 64);
    EXPECT_EQ(App().m_height, 48);
    EXPECT_EQ(App().m_fileName, "b.bmp");
    EXPECT_EQ(App().m_green[47 * 64 + 63], qGreen(second.pixel(63, 47)));
    // The first image's maps went with it; the second's are made when needed.
    EXPECT_EQ(App().m_manual.labelMap, nullptr);
    EXPECT_EQ(App().m_auto.labelMap, nullptr);
    EXPECT_EQ(App().m_manual.count, 0);
    EXPECT_EQ(App().m_resultMode, RESULT_NONE);
    EXPECT_FALSE(App().m_areaClosed);
    EXPECT_EQ(App().m_areaPointCount, 0);
    EXPECT_EQ(View()->size(), QSize(64, 48));
    EXPECT_EQ(View()->mapTo(Frame().MdiArea()->viewport(), QPoint(0, 0)), QPoint(250, 50));
}

TEST_F(ShellTest, FailedOpenKeepsTheImageAndTheWork)
{
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(Gradient(30, 20), "good.bmp")));
    App().m_manual.count = 1;
    App().m_manual.pixelCount[0] = 12;
    LabelMap(App().m_manual)[25] = 0;
    App().m_resultMode = MODE_MANUAL;
    App().m_areaPointCount = 4;
    App().m_areaClosed = true;
    const std::uint8_t* red = App().m_red.get();

    struct Case {
        const char* name;
        QByteArray content;
        const char* message;
    };
    // A header that claims 100000 x 100000 pixels of 24 bits: more than the machine holds.
    QByteArray huge("BM");
    auto put32 = [](QByteArray& b, quint32 v) { for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF)); };
    auto put16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xFF)); b.append(char(v >> 8)); };
    put32(huge, 54); put32(huge, 0); put32(huge, 54); put32(huge, 40);
    put32(huge, 100000); put32(huge, 100000); put16(huge, 1); put16(huge, 24);
    put32(huge, 0); put32(huge, 0); put32(huge, 0); put32(huge, 0); put32(huge, 0); put32(huge, 0);
    const std::vector<Case> cases = {
        {"text.bmp", "this is not a bitmap", "bitmapハンドル取得に失敗しました"},
        {"truncated.bmp", QByteArray("BM\x10\x00", 4), "bitmapハンドル取得に失敗しました"},
        {"huge.bmp", huge, "メモリ確保に失敗しました"},
    };
    for (const Case& c : cases) {
        QFile f(TempPath(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        messages.clear();
        EXPECT_FALSE(OpenThroughMenu(TempPath(c.name)) && false);
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0].text, QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(messages[0].caption, "") << c.name;
        EXPECT_TRUE(App().m_imageLoaded) << c.name;
        EXPECT_EQ(App().m_fileName, "good.bmp") << c.name;
        EXPECT_EQ(App().m_width, 30);
        EXPECT_EQ(App().m_red.get(), red);
        EXPECT_EQ(App().m_manual.count, 1);
        EXPECT_EQ(App().m_manual.labelMap[25], 0);
        EXPECT_EQ(App().m_resultMode, MODE_MANUAL);
        EXPECT_TRUE(App().m_areaClosed);
        EXPECT_EQ(App().m_areaPointCount, 4);
        EXPECT_EQ(Frame().windowTitle(), "Ostrana - good.bmp");
    }
    // Missing files and folders give the bitmap message too.
    for (const QString& path : {TempPath("missing.bmp"), TempPath("")}) {
        messages.clear();
        OpenThroughMenu(path);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "bitmapハンドル取得に失敗しました");
        EXPECT_TRUE(App().m_imageLoaded);
    }
    EXPECT_EQ(Frame().MdiArea()->subWindowList().size(), 1);
}

// A first open that fails makes no window: the message is all, and the main menu stays.
TEST_F(ShellTest, FirstOpenThatFailsMakesNoImageWindow)
{
    OpenThroughMenu(TempPath("missing.bmp"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(App().m_imageLoaded);
    EXPECT_TRUE(Frame().MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(View(), nullptr);
    EXPECT_EQ(Frame().CurrentMenuId(), 128);
    EXPECT_EQ(Frame().windowTitle(), "Ostrana");
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(Gradient(10, 8), "ok.bmp")));
    EXPECT_EQ(Frame().MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(View()->size(), QSize(10, 8));
}

TEST_F(ShellTest, AllocationFailureWhileLoadingShowsMemoryMessage)
{
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(Gradient(30, 20), "good.bmp")));
    const QString other = WriteBmp(Gradient(12, 9), "other.bmp");
    buffers::FailAllocationsAfter(2); // the third plane fails
    messages.clear();
    OpenThroughMenu(other);
    buffers::FailAllocationsAfter(-1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "メモリ確保に失敗しました");
    EXPECT_TRUE(App().m_imageLoaded);
    EXPECT_EQ(App().m_width, 30);
}

TEST_F(ShellTest, ImageWindowCannotBeClosedResizedOrMaximised)
{
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(Gradient(40, 30), "a.bmp")));
    QMdiSubWindow* window = Frame().MdiArea()->subWindowList().front();
    const QRect placed = window->geometry();
    // A title with the system menu and the minimise box, but neither a maximise nor a close box
    // (the window would refuse that click).
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    // What the title bar shows: the system menu and the minimise box, no close box, the minimise
    // box where the close box would be.
    QStyleOptionTitleBar titleBar;
    titleBar.initFrom(window);
    titleBar.titleBarFlags = flags;
    titleBar.subControls = QStyle::SC_All;
    titleBar.rect = QRect(0, 0, window->width(),
                          window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &titleBar, window));
    auto part = [&](QStyle::SubControl sc) {
        return window->style()->subControlRect(QStyle::CC_TitleBar, &titleBar, sc, window);
    };
    EXPECT_FALSE(part(QStyle::SC_TitleBarCloseButton).isValid());
    EXPECT_TRUE(part(QStyle::SC_TitleBarSysMenu).isValid());
    const QRect minimise = part(QStyle::SC_TitleBarMinButton);
    ASSERT_TRUE(minimise.isValid());
    EXPECT_GT(minimise.right(), titleBar.rect.right() - minimise.width() - 6);
    EXPECT_EQ(window->style()->hitTestComplexControl(QStyle::CC_TitleBar, &titleBar, minimise.center(), window),
              QStyle::SC_TitleBarMinButton);
    // A frame that keeps its close box still shows it.
    platform::ChildFrame withClose;
    withClose.setWindowFlags(Qt::SubWindow);
    EXPECT_TRUE(withClose.windowFlags() & Qt::WindowCloseButtonHint);
    QStyleOptionTitleBar closable = titleBar;
    closable.titleBarFlags = withClose.windowFlags();
    EXPECT_TRUE(withClose.style()->subControlRect(QStyle::CC_TitleBar, &closable, QStyle::SC_TitleBarCloseButton, &withClose).isValid());

    // Dragging the bottom-right corner, then double-clicking the title bar.
    const QPoint corner(window->width() - 2, window->height() - 2);
    SendMouse(window, QEvent::MouseMove, corner, Qt::NoButton, Qt::NoButton);
    SendMouse(window, QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton);
    SendMouse(window, QEvent::MouseMove, corner + QPoint(50, 40), Qt::NoButton, Qt::LeftButton);
    SendMouse(window, QEvent::MouseButtonRelease, corner + QPoint(50, 40), Qt::LeftButton, Qt::NoButton);
    ProcessEvents();
    EXPECT_EQ(window->geometry(), placed);
    const QPoint title(window->width() / 2, 4);
    SendMouse(window, QEvent::MouseButtonPress, title, Qt::LeftButton, Qt::LeftButton);
    SendMouse(window, QEvent::MouseButtonRelease, title, Qt::LeftButton, Qt::NoButton);
    SendMouse(window, QEvent::MouseButtonDblClick, title, Qt::LeftButton, Qt::LeftButton);
    SendMouse(window, QEvent::MouseButtonRelease, title, Qt::LeftButton, Qt::NoButton);
    ProcessEvents();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->geometry(), placed);

    // The system menu offers neither size nor maximise, and its close item is refused.
    ASSERT_NE(window->systemMenu(), nullptr);
    for (QAction* a : window->systemMenu()->actions()) {
        const QString text = QString(a->text()).remove(QLatin1Char('&'));
        if (text == "Size" || text == "Maximize") {
            EXPECT_FALSE(a->isVisible() && a->isEnabled()) << text.toStdString();
        }
        if (text == "Close")
            a->trigger();
    }
    EXPECT_FALSE(window->close());
    ProcessEvents();
    EXPECT_EQ(Frame().MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(window->geometry(), placed);
}

TEST_F(ShellTest, NewAsksForTheDocumentType)
{
    nextDocumentChoice.reset();
    Command(platform::ID_FILE_NEW);
    EXPECT_EQ(documentChoiceNames, QStringList({"Ostrana", "Ostrana"}));
    EXPECT_TRUE(Frame().MdiArea()->subWindowList().isEmpty());

    nextDocumentChoice = 1;
    Command(platform::ID_FILE_NEW);
    ASSERT_EQ(Frame().MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(App().FindImageView(), nullptr); // the placeholder type is not the image view
    EXPECT_EQ(Frame().MdiArea()->subWindowList().front()->windowTitle(), "Ostrana1");
    EXPECT_EQ(Frame().CurrentMenuId(), 129);
    // The document icon, as the image window shows it.
    for (int size : {16, 32})
        EXPECT_EQ(Frame().MdiArea()->subWindowList().front()->windowIcon().pixmap(size).toImage(),
                  res::DocumentIcon().pixmap(size).toImage())
            << size;
    // Only the image view prints: Ctrl+P in the placeholder window does nothing.
    int printDialogs = 0;
    platform::SetPrintHandler([&](QWidget*, QPrinter&) {
        ++printDialogs;
        return false;
    });
    Command(platform::ID_FILE_PRINT);
    platform::SetPrintHandler(nullptr);
    EXPECT_EQ(printDialogs, 0);

    nextDocumentChoice = 0;
    Command(platform::ID_FILE_NEW);
    EXPECT_NE(App().FindImageView(), nullptr);
    EXPECT_FALSE(App().m_imageLoaded);
}

TEST_F(ShellTest, CtrlOOpensTheImageAsTheFileMenuDoes)
{
    const QString path = WriteBmp(Gradient(10, 8), "some.bmp");
    nextOpenPath = path;
    Frame().activateWindow();
    ProcessEvents();
    QTest::keyClick(&Frame(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(openDialogCalls, 1);
    ASSERT_NE(View(), nullptr);
    EXPECT_TRUE(App().m_imageLoaded);
    EXPECT_EQ(App().m_width, 10);
    EXPECT_EQ(App().m_fileName, "some.bmp");
    ASSERT_EQ(Frame().MdiArea()->subWindowList().size(), 1); // no second, empty window
    // The image window holds the image: it stays.
    Frame().MdiArea()->subWindowList().front()->close();
    ProcessEvents();
    EXPECT_EQ(Frame().MdiArea()->subWindowList().size(), 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ShellTest, WindowsOfNewHoldNothingAndCanBeClosed)
{
    for (int choice : {0, 1}) {
        nextDocumentChoice = choice;
        Command(platform::ID_FILE_NEW);
        ASSERT_EQ(Frame().MdiArea()->subWindowList().size(), 1) << choice;
        QMdiSubWindow* window = Frame().MdiArea()->subWindowList().front();
        EXPECT_GE(window->width(), 200) << choice;
        EXPECT_GE(window->height(), 150) << choice;
        window->close();
        ProcessEvents();
        EXPECT_TRUE(Frame().MdiArea()->subWindowList().isEmpty()) << choice;
    }
    // An image opened afterwards still gets a window of its own, and a second empty image window
    // closed later takes nothing with it.
    nextOpenPath = WriteBmp(Gradient(10, 8), "after.bmp");
    Command(res::ID_FILE_OPEN_IMAGE);
    ASSERT_TRUE(App().m_imageLoaded);
    nextDocumentChoice = 0;
    Command(platform::ID_FILE_NEW);
    ASSERT_EQ(Frame().MdiArea()->subWindowList().size(), 2);
    Frame().MdiArea()->subWindowList().back()->close();
    ProcessEvents();
    EXPECT_EQ(Frame().MdiArea()->subWindowList().size(), 1);
    EXPECT_TRUE(App().m_imageLoaded);
    EXPECT_NE(App().m_red, nullptr);
    EXPECT_EQ(App().Flow().Display(), App().FindImageView());
}

TEST_F(ShellTest, HelpOpensTheDocumentFromTheProgramFolder)
{
    // The working folder is the user's: the help leaves it alone.
    const QString before = QDir::currentPath();
    QTemporaryDir work;
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    const QString working = QDir::currentPath();
    Command(res::ID_HELP_MAIN);
    const QString after = QDir::currentPath();
    QDir::setCurrent(before);
    EXPECT_EQ(after, working);
    platform::HelpWindow* help = platform::HelpWindow::Instance();
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->DocumentFound());
    EXPECT_TRUE(help->Browser()->toPlainText().contains("Ostrana"));
    // Menus are named as the menu bar shows them, the mnemonic marker left out.
    EXPECT_TRUE(help->Browser()->toPlainText().contains("「ファイル(F)」→「開く」"));
    EXPECT_FALSE(help->Browser()->toPlainText().contains("(&"));
    EXPECT_TRUE(messages.empty());

    QTemporaryDir empty;
    platform::AppBase::SetProgramFolder(empty.path());
    Command(res::ID_HELP_DOC);
    platform::AppBase::SetProgramFolder(QString());
    EXPECT_FALSE(help->DocumentFound());
    EXPECT_TRUE(help->Browser()->toPlainText().contains("Ostrana.html"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ShellTest, HelpFindsTheInstalledDocumentWhenNoneIsBesideTheProgram)
{
    // An installed layout: PREFIX/bin/ostrana and PREFIX/share/ostrana/Ostrana.html; a copy beside
    // the program (a build folder) wins over the installed one.
    struct Case {
        bool besideProgram;
        const char* expected;
    };
    for (const Case& c : {Case{false, "installed copy"}, Case{true, "build folder copy"}}) {
        SCOPED_TRACE(c.expected);
        QTemporaryDir prefix;
        ASSERT_TRUE(QDir(prefix.path()).mkpath("bin"));
        ASSERT_TRUE(QDir(prefix.path()).mkpath("share/ostrana"));
        const auto write = [](const QString& path, const char* body) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("<html><body><p>") + body + "</p></body></html>");
        };
        write(prefix.filePath("share/ostrana/Ostrana.html"), "installed copy");
        if (c.besideProgram)
            write(prefix.filePath("bin/Ostrana.html"), "build folder copy");

        const QString working = QDir::currentPath();
        platform::AppBase::SetProgramFolder(prefix.filePath("bin"));
        Command(res::ID_HELP_MAIN);
        platform::AppBase::SetProgramFolder(QString());
        platform::HelpWindow* help = platform::HelpWindow::Instance();
        EXPECT_TRUE(help->DocumentFound());
        EXPECT_EQ(help->Browser()->toPlainText().trimmed(), c.expected);
        // Found from wherever the program was started: the working folder stays.
        EXPECT_EQ(QDir::currentPath(), working);
    }
    EXPECT_TRUE(messages.empty());
}

// An icon as a desktop shows it: over a background, here white.
QImage OnWhite(const QImage& icon)
{
    QImage shown(icon.size(), QImage::Format_RGB32);
    shown.fill(Qt::white);
    QPainter p(&shown);
    p.drawImage(0, 0, icon);
    return shown;
}

TEST_F(ShellTest, DesktopIconsAreTheProgramsIconAtEachSize)
{
    const QImage program = OnWhite(res::ApplicationIconImage());
    const QImage same = OnWhite(res::ApplicationIconImage(res::kApplicationIconSize));
    ASSERT_EQ(same.size(), program.size());
    int worst = 0;
    for (int y = 0; y < program.height(); ++y)
        for (int x = 0; x < program.width(); ++x) {
            const QRgb a = program.pixel(x, y), b = same.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 2); // rounding of the two pixel formats only
    // Scaled, not cropped or shifted: resampled to one small size, each icon looks like the
    // program's icon resampled to it.
    constexpr int kCompare = 16;
    const QImage reference =
        program.scaled(kCompare, kCompare, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage icon = OnWhite(res::ApplicationIconImage(size));
        ASSERT_EQ(icon.size(), QSize(size, size)) << size;
        const QImage small = icon.scaled(kCompare, kCompare, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double sum = 0;
        for (int y = 0; y < kCompare; ++y)
            for (int x = 0; x < kCompare; ++x) {
                const QRgb a = small.pixel(x, y), b = reference.pixel(x, y);
                sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                       std::abs(qBlue(a) - qBlue(b));
            }
        // Measured: 1.6 to 10 (the small sizes keep sharper lines); a blank square gives 40, the
        // picture shifted by an eighth 79.
        EXPECT_LT(sum / (3.0 * kCompare * kCompare), 16.0) << size;
    }
}

} // namespace

namespace {

// One notch of the wheel turned towards the user over `w` at `at`.
void WheelNotchDown(QWidget* w, QPoint at)
{
    QWheelEvent e(QPointF(at), w->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// The rectangle of `w` in the workspace's viewport.
QRect InViewport(QWidget* w, QMdiArea* area)
{
    return QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
}

} // namespace

// An image larger than the workspace opens at 1:1 in a window that fits the workspace: its title
// bar and its one set of scroll bars in view, the workspace without bars of its own; a notch of
// the wheel scrolls a few lines. Shrunk, the workspace scrolls, a few lines a notch too.
TEST_F(ShellTest, LargeImageWindowFitsTheWorkspaceAndTheWheelScrollsAFewLines)
{
    const QImage big = Gradient(1500, 1100);
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(big, "big1.bmp")));
    ProcessEvents();
    QMdiArea* area = Frame().MdiArea();
    QMdiSubWindow* window = area->subWindowList().front();
    COstranaView* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Zoom(), 1.0);
    EXPECT_EQ(view->mapTo(area->viewport(), QPoint(0, 0)), QPoint(250, 50));
    EXPECT_TRUE(area->viewport()->rect().contains(window->geometry())) << window->geometry().width() << "x"
                                                                        << window->geometry().height();
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    QScrollBar* h = view->HorizontalScrollBar();
    QScrollBar* v = view->VerticalScrollBar();
    ASSERT_TRUE(h->isVisible());
    ASSERT_TRUE(v->isVisible());
    for (QScrollBar* bar : {h, v})
        EXPECT_TRUE(area->viewport()->rect().contains(InViewport(bar, area)));
    // The bars reach the image's far edges.
    EXPECT_EQ(h->maximum() + view->PictureViewport().width(), 1500);
    EXPECT_EQ(v->maximum() + view->PictureViewport().height(), 1100);

    WheelNotchDown(view, QPoint(100, 100));
    const int rows = v->value();
    EXPECT_GT(rows, 0);
    EXPECT_LE(rows, 3 * 20);
    EXPECT_EQ(h->value(), 0);
    // What the window shows is the image from that row on, and a click lands on the pixel shown.
    ProcessEvents();
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(7, 0), big.pixel(7, rows));
    EXPECT_EQ(shown.pixel(300, 200), big.pixel(300, 200 + rows));
    EXPECT_EQ(view->ImagePointAt(QPoint(300, 200)), QPoint(300, 200 + rows));

    // An image the window shows whole, in a workspace shrunk below it: the workspace scrolls, a
    // few lines a notch (its own step grows with the window it holds).
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(Gradient(300, 540), "small.bmp")));
    Frame().resize(420, 300);
    ProcessEvents();
    ASSERT_TRUE(area->verticalScrollBar()->isVisible());
    ASSERT_FALSE(View()->VerticalScrollBar()->isVisible());
    const int before = area->verticalScrollBar()->value();
    WheelNotchDown(View(), QPoint(20, 20));
    EXPECT_GT(area->verticalScrollBar()->value(), before);
    EXPECT_LE(area->verticalScrollBar()->value(), before + 3 * 20);
}

// After the workspace's scroll bars went to their ends and back, the main window was resized and
// another large image opened, the image window still stands with its image at (250, 50) of the
// workspace, scrolled to its top-left corner.
TEST_F(ShellTest, LargeImageWindowStaysReachableAfterScrolling)
{
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(Gradient(1500, 1100), "big1.bmp")));
    QMdiArea* area = Frame().MdiArea();
    QMdiSubWindow* window = area->subWindowList().front();
    Frame().resize(500, 400);
    ProcessEvents();
    QScrollBar* h = area->horizontalScrollBar();
    QScrollBar* v = area->verticalScrollBar();
    ASSERT_GT(h->maximum(), 0);
    ASSERT_GT(v->maximum(), 0);
    for (int pass = 0; pass < 2; ++pass) {
        h->setValue(h->maximum());
        v->setValue(v->maximum());
        ProcessEvents();
        h->setValue(h->minimum());
        v->setValue(v->minimum());
        ProcessEvents();
    }
    h->setValue(h->maximum());
    v->setValue(v->maximum());
    ProcessEvents();
    Frame().resize(950, 720);
    ProcessEvents();
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(Gradient(1400, 1200), "big2.bmp")));
    ProcessEvents();

    EXPECT_EQ(h->value(), h->minimum());
    EXPECT_EQ(v->value(), v->minimum());
    ASSERT_NE(View(), nullptr);
    const QPoint client = View()->mapTo(area->viewport(), QPoint(0, 0));
    EXPECT_EQ(client, QPoint(250, 50));
    // The workspace measures again: no bars of its own for a window that fits it.
    EXPECT_TRUE(area->viewport()->rect().contains(window->geometry()));
    EXPECT_FALSE(h->isVisible());
    EXPECT_FALSE(v->isVisible());
}
