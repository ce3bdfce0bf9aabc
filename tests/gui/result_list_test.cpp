// The list page: columns, rows filled from the results, row clicks, the label switch, the
// highlight colour and the copy of the region table.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QToolTip>
#include <QTableView>

#include "gui/support/app_fixture.h"
#include "panels/result/region_row_model.h"
#include "panels/result/result_dlg.h"
#include "platform/handlers.h"
#include "res/dialog_result.h"

namespace {

class ResultListTest : public AppFixture {
protected:
    Tab_List& Page() { return dynamic_cast<ResultDlg*>(App().m_pResultDlg)->ListPage(); }
    QTableView* List() { return Page().List(); }
    QAbstractItemModel* Model() { return List()->model(); }
    QString Cell(int row, int column) { return Model()->index(row, column).data().toString(); }
    QStringList Row(int row) { return {Cell(row, 0), Cell(row, 1), Cell(row, 2)}; }
    void Press(int id) { Page().controlAs<QAbstractButton>(id)->click(); }
    static QString Clipboard() { return QGuiApplication::clipboard()->text(); }

    // Adds a manual region the way recognition does and asks the page for its row.
    void AddManual(int pixels, int gray)
    {
        RegionSet& set = App().m_manual;
        set.pixelCount[static_cast<std::size_t>(set.count)] = pixels;
        set.meanGray[static_cast<std::size_t>(set.count)] = gray;
        ++set.count;
        App().m_pTabList->FillManualRows();
        App().m_resultMode = MODE_MANUAL;
    }

    // A left click on the list's viewport, on a row or on empty space.
    void ClickList(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* viewport = List()->viewport();
        const QPointF local(at);
        const QPointF global(viewport->mapToGlobal(at));
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, modifiers);
        QApplication::sendEvent(viewport, &release);
    }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ClickList(List()->visualRect(Model()->index(row, 1)).center(), modifiers);
    }

    void OpenImage()
    {
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(qRgb(10, 200, 30));
        ASSERT_TRUE(OpenThroughMenu(WriteBmp(image, "cells.bmp")));
    }

    const QString kHeader = QStringLiteral("ラベル\tピクセル数\tグレースケール値\r\n");
};

TEST_F(ResultListTest, StartsWithThreeColumnsTickedLabelsAndGreen)
{
    ASSERT_EQ(Model()->columnCount(), 3);
    const QStringList titles = {"ラベル", "マスクピクセル数", "平均グレースケール値"};
    const int widths[] = {40, 80, 130};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(Model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
        EXPECT_EQ(List()->horizontalHeader()->sectionSize(c), widths[c]);
    }
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_EQ(List()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(List()->selectionBehavior(), QAbstractItemView::SelectRows);

    EXPECT_TRUE(Page().controlAs<QCheckBox>(res::IDC_LIST_LABEL)->isChecked());
    EXPECT_TRUE(App().m_pTabList->IsLabelShown());
    EXPECT_EQ(App().m_pTabList->GetSelectionColor(), 0x0000FF00u);

    // The swatch is painted green.
    App().Get()->m_pResultDlg->ShowPanel(true);
    const QImage shot = Page().grab().toImage();
    const QRect swatch = Page().control(res::IDC_LIST_SWATCH)->geometry();
    EXPECT_EQ(QColor(shot.pixel(swatch.center())), QColor(0, 255, 0));
}

namespace {
// Records the texts the style is asked to draw (the header labels, as drawn: elided or not).
class DrawnTextRecorder : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                      bool enabled, const QString& text, QPalette::ColorRole role) const override
    {
        texts.push_back(text);
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
    }
    mutable QStringList texts;
};
} // namespace

// A title wider than its column keeps the width, ends in "…" where it is cut, and shows in full
// as the header's tooltip.
TEST_F(ResultListTest, HeaderTitlesTooWideAreElidedAndShownInFullAsTooltips)
{
    App().Get()->m_pResultDlg->ShowPanel(true);
    QHeaderView* header = List()->horizontalHeader();
    auto* recorder = new DrawnTextRecorder(QStyleFactory::create("Fusion"));
    recorder->setParent(header);
    header->setStyle(recorder);
    header->grab();
    const QString title = "マスクピクセル数";
    ASSERT_EQ(header->sectionSize(1), 80);
    ASSERT_GT(header->fontMetrics().horizontalAdvance(title), 80 - 8); // too wide: it must be cut
    QString drawn;
    for (const QString& t : recorder->texts)
        if (!t.isEmpty() && title.startsWith(QString(t).remove(QChar(0x2026))) && t != "ラベル")
            drawn = t;
    ASSERT_FALSE(drawn.isEmpty()) << recorder->texts.join('|').toStdString();
    EXPECT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
    EXPECT_LT(drawn.size(), title.size() + 1);

    const QStringList titles = {"ラベル", "マスクピクセル数", "平均グレースケール値"};
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(Model()->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString(), titles[c]);
    const QPoint at(header->sectionViewportPosition(1) + 20, header->height() / 2);
    QHelpEvent help(QEvent::ToolTip, at, header->viewport()->mapToGlobal(at));
    QApplication::sendEvent(header->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), title);
    QToolTip::hideText();
}

TEST_F(ResultListTest, LabelSwitchFollowsTheCheckBox)
{
    auto* box = Page().controlAs<QCheckBox>(res::IDC_LIST_LABEL);
    box->click();
    App().m_pTabList->RedrawPage(); // a refresh before the view asks keeps the user's choice
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(App().m_pTabList->IsLabelShown());
    box->click();
    EXPECT_TRUE(App().m_pTabList->IsLabelShown());
}

TEST_F(ResultListTest, ColourDialogOpensOnTheHighlightAndSetsIt)
{
    nextColor = 0x00FF0000; // blue
    Press(res::IDC_LIST_SET_COLOR);
    EXPECT_EQ(App().m_pTabList->GetSelectionColor(), 0x00FF0000u);
    const QRect swatch = Page().control(res::IDC_LIST_SWATCH)->geometry();
    EXPECT_EQ(QColor(Page().grab().toImage().pixel(swatch.center())), QColor(0, 0, 255));

    nextColor.reset(); // cancelled: nothing changes
    Press(res::IDC_LIST_SET_COLOR);
    EXPECT_EQ(App().m_pTabList->GetSelectionColor(), 0x00FF0000u);
    // Each time on the highlight in use: the start green, then the blue chosen.
    EXPECT_EQ(colorDialogInitials, (std::vector<std::uint32_t>{0x0000FF00, 0x00FF0000}));
}

TEST_F(ResultListTest, ManualRowsAddOneAtATimeAndUndoRemovesTheLast)
{
    AddManual(120, 143);
    AddManual(85, 97);
    AddManual(33, 12);
    ASSERT_EQ(Model()->rowCount(), 3);
    EXPECT_EQ(Row(0), (QStringList{"1", "120", "143"}));
    EXPECT_EQ(Row(2), (QStringList{"3", "33", "12"}));

    --App().m_manual.count; // the newest region undone
    App().m_pTabList->RemoveLastManualRow();
    ASSERT_EQ(Model()->rowCount(), 2);
    EXPECT_EQ(Row(1), (QStringList{"2", "85", "97"}));

    // Rows follow m_mode: manual rows are not added while Mode 2 is active.
    App().m_mode = MODE_AUTO;
    AddManual(5, 5);
    EXPECT_EQ(Model()->rowCount(), 2);
}

TEST_F(ResultListTest, AutomaticRowsFillTheWholeSetAtOnce)
{
    App().m_mode = MODE_AUTO;
    RegionSet& set = App().m_auto;
    for (int i = 0; i < 9999; ++i) {
        set.pixelCount[static_cast<std::size_t>(i)] = 10 + i;
        set.meanGray[static_cast<std::size_t>(i)] = i % 256;
    }
    set.count = 9999;
    App().m_pTabList->ClearList();
    App().m_pTabList->SetupColumns();
    App().m_pTabList->FillAutoRows();
    ASSERT_EQ(Model()->rowCount(), 9999);
    EXPECT_EQ(Row(0), (QStringList{"1", "10", "0"}));
    EXPECT_EQ(Row(9998), (QStringList{"9999", "10008", "14"}));

    App().m_pTabList->ClearList();
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_EQ(Model()->columnCount(), 0);
    App().m_mode = static_cast<Mode>(0); // no mode: no columns
    App().m_pTabList->SetupColumns();
    EXPECT_EQ(Model()->columnCount(), 0);
}

TEST_F(ResultListTest, ClickSelectsTheLowestSelectedRowOfTheActiveMode)
{
    OpenImage();
    for (int i = 0; i < 4; ++i)
        AddManual(10 + i, 100 + i);
    App().m_pResultDlg->ShowPanel(true);
    ProcessEvents();

    ClickRow(2);
    EXPECT_EQ(App().m_manual.selected, 2);
    ClickRow(1, Qt::ControlModifier); // rows 1 and 2 selected: the lower one counts
    EXPECT_EQ(App().m_manual.selected, 1);
    ClickRow(3, Qt::ShiftModifier);
    EXPECT_EQ(App().m_manual.selected, 1);

    // Keyboard moves change the list's selection but not the region shown.
    ClickRow(0);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(List(), &down);
    EXPECT_EQ(List()->selectionModel()->selectedRows().value(0).row(), 1);
    EXPECT_EQ(App().m_manual.selected, 0);

    // A click below the last row clears the selection.
    ClickList(QPoint(20, List()->viewport()->height() - 5));
    EXPECT_TRUE(List()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(App().m_manual.selected, -1);

    // After a switch to Mode 2 a click writes Mode 2's selection.
    App().m_mode = MODE_AUTO;
    ClickRow(3);
    EXPECT_EQ(App().m_auto.selected, 3);
    EXPECT_EQ(App().m_manual.selected, -1);
}

TEST_F(ResultListTest, CopyFollowsTheResultMode)
{
    QGuiApplication::clipboard()->setText("before");
    AddManual(120, 143);
    AddManual(85, 97);
    Press(res::IDC_LIST_COPY); // no image: nothing happens
    EXPECT_EQ(Clipboard(), "before");

    OpenImage();
    OpenImage(); // another image drops the results
    EXPECT_EQ(App().m_resultMode, RESULT_NONE);
    QGuiApplication::clipboard()->setText("before");
    Press(res::IDC_LIST_COPY); // RESULT_NONE: the clipboard is emptied
    EXPECT_EQ(Clipboard(), "");

    AddManual(120, 143);
    AddManual(85, 97);
    App().m_mode = MODE_AUTO; // the tab switched; the results held are still manual
    Press(res::IDC_LIST_COPY);
    EXPECT_EQ(Clipboard(), kHeader + "1\t120\t143\r\n2\t85\t97\r\n");

    App().ResetResults();
    App().m_auto.pixelCount[0] = 64;
    App().m_auto.meanGray[0] = 201;
    App().m_auto.count = 1;
    App().m_resultMode = MODE_AUTO;
    Press(res::IDC_LIST_COPY);
    EXPECT_EQ(Clipboard(), kHeader + "1\t64\t201\r\n");

    App().ResetResults(); // results of a mode, but no regions: the header alone
    Press(res::IDC_LIST_COPY);
    EXPECT_EQ(Clipboard(), kHeader);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ResultListTest, RefusedClipboardShowsTheError)
{
    OpenImage();
    AddManual(1, 2);
    platform::SetClipboardHandler([](const std::optional<QString>&) { return false; });
    Press(res::IDC_LIST_COPY);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "CLIP_BOARD_ERROR");
    EXPECT_EQ(messages[0].text, "");
    EXPECT_EQ(Model()->rowCount(), 1);
}

TEST_F(ResultListTest, NewImageClearsTheList)
{
    OpenImage();
    AddManual(7, 8);
    OpenImage();
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_EQ(Model()->columnCount(), 3);
}

} // namespace
