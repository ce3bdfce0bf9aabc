// The result panel as it starts, its tabs and menu command, and the information page with its
// clipboard table.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QScreen>
#include <algorithm>
#include <QTabBar>

#include "app/main_frame.h"
#include "gui/support/app_fixture.h"
#include "panels/result/result_dlg.h"
#include "platform/handlers.h"
#include "res/dialog_result.h"
#include "res/resource_ids.h"

namespace {

// Drives the result panel inside the running application and checks what its three pages show.
// Most tests write recognition results straight into the application object, call the information
// page's refresh methods, then read the edit boxes back as text. Setting a result field does not
// update a box by itself, so each change to the results is followed by UpdateInfo() before a box
// is read. The clipboard tests press the page's buttons and compare the whole table, header
// included, because each successful add puts all rows collected so far on the clipboard.
class ResultPanelTest : public AppFixture {
protected:
    ResultDlg& Panel() { return *dynamic_cast<ResultDlg*>(App().m_pResultDlg); }
    FileInfoDlg& Info() { return Panel().InfoPage(); }
    QString Box(int id) { return Info().controlAs<QLineEdit>(id)->text(); }
    // click() needs the button enabled but not visible, so this works while another tab is
    // selected.
    void Press(int id) { Info().controlAs<QPushButton>(id)->click(); }
    // Sends one key press per character straight to the box, so it needs no keyboard focus. The
    // key code is 0 because the line edit takes the event's text. Characters go in at the cursor
    // and earlier text stays, so a test that wants a new comment must clear the box first.
    void Type(int id, const QString& text)
    {
        QLineEdit* edit = Info().controlAs<QLineEdit>(id);
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    }
    static QString Clipboard() { return QGuiApplication::clipboard()->text(); }

    // cells01.bmp, 20 x 10, opened through the menu; three manual regions of 25 pixels in all.
    void OpenCellsWithThreeRegions()
    {
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(qRgb(90, 120, 200));
        // A failed ASSERT leaves this helper but not the test that called it, which then goes on
        // without an image.
        ASSERT_TRUE(OpenThroughMenu(WriteBmp(image, "cells01.bmp")));
        // Each size is stored at the old count, which is then raised, so the sizes land at 0, 1
        // and 2 if the set was empty. 10 + 8 + 7 gives the 25 mask pixels.
        for (int size : {10, 8, 7})
            App().m_manual.pixelCount[static_cast<std::size_t>(App().m_manual.count++)] = size;
        App().m_resultMode = MODE_MANUAL;
        App().m_pFileInfoDlg->UpdateInfo();
    }

    bool MenuChecked(int id)
    {
        // The check marks are brought up to date here; without this call isChecked() could return
        // an older state.
        Frame().UpdateMenuItems();
        for (QAction* top : Frame().menuBar()->actions())
            for (QAction* a : top->menu()->actions())
                if (a->data().toInt() == id)
                    return a->isChecked();
        // Returning false alone would satisfy a caller that expects an unchecked item, so a
        // missing id is reported as a failure of its own.
        ADD_FAILURE() << "no menu item " << id;
        return false;
    }

    const QString kHeader = QStringLiteral("ファイル名\tマスク率(%)\t陽性割合\tコメント\r\n");
};

TEST_F(ResultPanelTest, StartsAsAToolWindowWithThreeTabsAndTheListPage)
{
    ResultDlg& panel = Panel();
    EXPECT_TRUE(App().m_resultDlgCreated);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.isWindow());
    EXPECT_EQ(panel.parentWidget(), &Frame());
    EXPECT_EQ(panel.windowTitle(), "結果表示パネル");
    // On a screen too small to place the panels beside the main window (the test's 800 × 800),
    // the place it always had, moved in so that the whole panel shows.
    const QRect screen = panel.screen()->availableGeometry();
    // The position expected below holds for a narrow screen, so the test stops here if the screen
    // is wider.
    ASSERT_LT(screen.width(), 1366);
    // QRect::right() is the last column inside the rectangle, hence the + 1. On a screen with
    // columns 0 to 799, a panel 300 wide would get min(600, 800 - 300) = 500.
    EXPECT_EQ(panel.frameGeometry().topLeft(),
              QPoint(std::min(600, screen.right() + 1 - panel.frameGeometry().width()), 200));

    QTabBar* tab = panel.Tab();
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->count(), 3);
    EXPECT_EQ(tab->tabText(0), "リスト");
    EXPECT_EQ(tab->tabText(1), "グラフ");
    EXPECT_EQ(tab->tabText(2), "画像情報");

    EXPECT_EQ(App().m_pTabList, &panel.ListPage());
    EXPECT_EQ(App().m_pTabHistogram, &panel.HistogramPage());
    EXPECT_EQ(App().m_pFileInfoDlg, &panel.InfoPage());

    // The pages lie one over the other at (20, 40) of the panel, each at its template's size;
    // only the selected one shows.
    const std::vector<platform::Dialog*> pages = {&panel.ListPage(), &panel.HistogramPage(), &panel.InfoPage()};
    for (platform::Dialog* page : pages) {
        EXPECT_EQ(page->parentWidget(), &panel);
        EXPECT_EQ(page->geometry(), QRect(QPoint(20, 40), page->ClientSize()));
        EXPECT_TRUE(panel.geometry().contains(page->geometry().translated(panel.pos())));
    }
    // The final 0 checks that going back to the first page hides the last one.
    for (int sel : {0, 1, 2, 0}) {
        tab->setCurrentIndex(sel);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pages[static_cast<std::size_t>(i)]->isVisible(), i == sel) << sel << " " << i;
    }
}

TEST_F(ResultPanelTest, CloseBoxHidesAndTheMenuCommandTogglesWithItsCheckMark)
{
    ResultDlg& panel = Panel();
    EXPECT_TRUE(MenuChecked(res::ID_VIEW_RESULT_PANEL));

    panel.close();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(App().m_resultDlgVisible);
    EXPECT_FALSE(MenuChecked(res::ID_VIEW_RESULT_PANEL));
    EXPECT_EQ(App().m_pResultDlg, &panel); // hidden, not destroyed

    Command(res::ID_VIEW_RESULT_PANEL);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(MenuChecked(res::ID_VIEW_RESULT_PANEL));
    Command(res::ID_VIEW_RESULT_PANEL);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(MenuChecked(res::ID_VIEW_RESULT_PANEL));
}

TEST_F(ResultPanelTest, EveryTextFitsItsControl)
{
    int checked = 0;
    for (QWidget* w : Panel().findChildren<QWidget*>()) {
        // isVisibleTo() asks whether the widget would show if its parent did, so controls on the
        // two unselected pages are measured too. isVisible() would skip them.
        if (!w->isVisibleTo(w->parentWidget()))
            continue; // the templates' hidden buttons
        const QFontMetrics fm(w->font());
        QString text;
        int room = 0;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            room = label->contentsRect().width();
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            QStyleOptionButton option;
            // initFrom() gives the option the widget's rectangle; without it the style would
            // compute the room from an empty one.
            option.initFrom(button);
            text = button->text();
            room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            QStyleOptionButton option;
            option.initFrom(box);
            text = box->text();
            room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            text = group->title();
            room = group->width() - 16;
        }
        if (text.isEmpty())
            continue;
        ++checked;
        EXPECT_LE(fm.horizontalAdvance(text), room) << text.toStdString();
        EXPECT_LE(fm.height(), w->height()) << text.toStdString();
    }
    // Guards against the loop skipping texts unnoticed. Adding or removing a visible text on the
    // panel means changing this number.
    EXPECT_EQ(checked, 21); // every visible text of the three pages
}

TEST_F(ResultPanelTest, InformationPageShowsTheExample)
{
    OpenCellsWithThreeRegions();
    EXPECT_EQ(Box(res::IDC_INFO_FILE_NAME), "cells01.bmp");
    EXPECT_EQ(Box(res::IDC_INFO_IMAGE_SIZE), "高さ 10 × 幅 20");
    EXPECT_EQ(Box(res::IDC_INFO_MASK_PIXELS), "25");
    EXPECT_EQ(Box(res::IDC_INFO_SEARCH_PIXELS), "200");
    // 25 of 20 × 10 = 200 pixels is 12.5 percent. The trailing space belongs to the text and
    // reappears in the clipboard rows.
    EXPECT_EQ(Box(res::IDC_INFO_MASK_RATIO), "12.500000 ");
    // Agrees with three regions per 200 pixels, times 100: 1.5.
    EXPECT_EQ(Box(res::IDC_INFO_POSITIVE_RATIO), "1.500000");

    App().m_pFileInfoDlg->ShowCursorInfo(3, 4, 10, 20, 30, 18);
    EXPECT_EQ(Box(res::IDC_INFO_CURSOR_POS), "3 , 4");
    EXPECT_EQ(Box(res::IDC_INFO_CURSOR_RGB), "10 , 20 , 30");
    EXPECT_EQ(Box(res::IDC_INFO_CURSOR_GRAY), "18");

    // "追加" twice with nothing changed: two identical lines after the header.
    Press(res::IDC_INFO_ADD);
    const QString line = QStringLiteral("cells01.bmp\t12.500000 \t1.500000\t\r\n");
    EXPECT_EQ(Clipboard(), kHeader + line);
    Press(res::IDC_INFO_ADD);
    EXPECT_EQ(Clipboard(), kHeader + line + line);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ResultPanelTest, ReadOnlyBoxesAndTheEditableComment)
{
    for (int id : {res::IDC_INFO_FILE_NAME, res::IDC_INFO_IMAGE_SIZE, res::IDC_INFO_CURSOR_POS,
                   res::IDC_INFO_CURSOR_RGB, res::IDC_INFO_CURSOR_GRAY, res::IDC_INFO_MASK_PIXELS,
                   res::IDC_INFO_SEARCH_PIXELS, res::IDC_INFO_MASK_RATIO, res::IDC_INFO_POSITIVE_RATIO})
        EXPECT_TRUE(Info().controlAs<QLineEdit>(id)->isReadOnly()) << id;
    EXPECT_FALSE(Info().controlAs<QLineEdit>(res::IDC_INFO_COMMENT)->isReadOnly());
    // Asked relative to the page, since isVisible() would be false anyway while another tab is
    // selected.
    EXPECT_FALSE(Info().control(res::IDC_INFO_COPY)->isVisibleTo(&Info()));
}

TEST_F(ResultPanelTest, AddWithEmptyFieldsAppendsTabsAndTheComment)
{
    Type(res::IDC_INFO_COMMENT, QStringLiteral("対照"));
    Press(res::IDC_INFO_ADD);
    // With no image open the first three columns are empty, leaving their three tabs before the
    // comment.
    EXPECT_EQ(Clipboard(), kHeader + QStringLiteral("\t\t\t対照\r\n"));
    EXPECT_EQ(Box(res::IDC_INFO_COMMENT), "対照"); // the box keeps its text
}

TEST_F(ResultPanelTest, RefreshesLeaveTheCommentBeingTyped)
{
    OpenCellsWithThreeRegions();
    Type(res::IDC_INFO_COMMENT, QStringLiteral("first"));
    Press(res::IDC_INFO_ADD);
    // The user starts the next comment; the mouse moves over the image, a recognition ends.
    Info().controlAs<QLineEdit>(res::IDC_INFO_COMMENT)->clear();
    Type(res::IDC_INFO_COMMENT, QStringLiteral("sec"));
    // The four refreshes fall between "sec" and "ond", so one that cleared or replaced the comment
    // would spoil the word.
    App().m_pFileInfoDlg->ShowCursorInfo(1, 1, 0, 0, 0, 0);
    App().m_pFileInfoDlg->UpdateInfo();
    App().m_pFileInfoDlg->ShowImageSize();
    App().m_pFileInfoDlg->ShowFileName();
    Type(res::IDC_INFO_COMMENT, QStringLiteral("ond"));
    EXPECT_EQ(Box(res::IDC_INFO_COMMENT), "second");
    Press(res::IDC_INFO_ADD);
    // The first row keeps "first", so a row holds the comment as it was when added.
    EXPECT_EQ(Clipboard(), kHeader + QStringLiteral("cells01.bmp\t12.500000 \t1.500000\tfirst\r\n") +
                               QStringLiteral("cells01.bmp\t12.500000 \t1.500000\tsecond\r\n"));
}

TEST_F(ResultPanelTest, ClearStartsTheTableAfreshAndEmptiesTheClipboard)
{
    OpenCellsWithThreeRegions();
    Type(res::IDC_INFO_COMMENT, QStringLiteral("x"));
    Press(res::IDC_INFO_ADD);
    Press(res::IDC_INFO_CLEAR);
    EXPECT_EQ(Clipboard(), "");
    EXPECT_EQ(Box(res::IDC_INFO_MASK_RATIO), "12.500000 ");
    EXPECT_EQ(Box(res::IDC_INFO_COMMENT), "x");
    // A single row after the header shows that the row added before the clear is gone.
    Press(res::IDC_INFO_ADD);
    EXPECT_EQ(Clipboard(), kHeader + QStringLiteral("cells01.bmp\t12.500000 \t1.500000\tx\r\n"));
}

TEST_F(ResultPanelTest, RefusedClipboardShowsTheErrorAndKeepsTheLine)
{
    OpenCellsWithThreeRegions();
    platform::SetClipboardHandler([](const std::optional<QString>&) { return false; });
    Press(res::IDC_INFO_ADD);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "CLIP_BOARD_ERROR");
    EXPECT_EQ(messages[0].text, "");

    // The handler writes into this local by reference, so it must not be called after the test
    // body ends.
    std::optional<QString> taken;
    platform::SetClipboardHandler([&taken](const std::optional<QString>& text) {
        taken = text;
        return true;
    });
    Press(res::IDC_INFO_ADD);
    const QString line = QStringLiteral("cells01.bmp\t12.500000 \t1.500000\t\r\n");
    // Two rows after one accepted press: the refused press had already added its row to the table.
    EXPECT_EQ(taken, kHeader + line + line);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(ResultPanelTest, ResultFieldsFollowTheActiveModeAndTheSearchArea)
{
    OpenCellsWithThreeRegions();
    App().m_areaClosed = true;
    App().m_areaPixelCount = 0; // closed, not yet counted by a recognition
    App().m_pFileInfoDlg->UpdateInfo();
    // A closed area replaces the image's 200 pixels as the divisor. With 25 mask pixels and a
    // count of 0, both ratios must read zero, not infinity.
    EXPECT_EQ(Box(res::IDC_INFO_SEARCH_PIXELS), "0");
    EXPECT_EQ(Box(res::IDC_INFO_MASK_RATIO), "0.000000 ");
    EXPECT_EQ(Box(res::IDC_INFO_POSITIVE_RATIO), "0.000000");

    App().m_areaPixelCount = 300;
    App().ResetResults();
    App().m_manual.pixelCount[0] = 100;
    App().m_manual.count = 1;
    App().m_pFileInfoDlg->UpdateInfo();
    // 100 / 300 × 100 in single precision; double precision would print 33.333333.
    EXPECT_EQ(Box(res::IDC_INFO_MASK_RATIO), "33.333332 ");

    App().m_mode = MODE_AUTO; // the other tab, nothing recognised there
    App().m_pFileInfoDlg->UpdateInfo();
    // The manual set still holds 100 pixels, but the boxes follow m_mode, and the automatic set is
    // empty. The search area is shared by both modes and stays 300.
    EXPECT_EQ(Box(res::IDC_INFO_MASK_PIXELS), "0");
    EXPECT_EQ(Box(res::IDC_INFO_SEARCH_PIXELS), "300");
}

} // namespace
