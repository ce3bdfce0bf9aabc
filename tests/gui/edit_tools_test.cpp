// The menu 編集 driven as the user drives it: the tools on the image (clicks, a line drawn, an
// outline drawn), the list's selection for deleting and merging, renumbering, and 元に戻す /
// やり直し over all of it, read back from the list, the information page and the pixels shown.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <random>

#include "app/main_frame.h"
#include "gui/recognition_test_support.h"
#include "platform/commands.h"
#include "res/resource_ids.h"
#include "res/strings_edit.h"
#include "res/tr.h"

namespace {

using namespace recogtest;

// Squares of four colours far apart (the default window of ±100 takes one each) on a dark
// background: A and B touch along an edge, C and D stand apart.
constexpr QRgb kDark = qRgb(30, 30, 30);
constexpr QRect kA(5, 5, 10, 8);
constexpr QRect kB(15, 5, 8, 8);
constexpr QRect kC(40, 30, 12, 10);
constexpr QRect kD(60, 45, 6, 6);

QImage Squares()
{
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(kDark);
    const std::pair<QRect, QRgb> squares[] = {
        {kA, qRgb(200, 60, 60)}, {kB, qRgb(60, 200, 60)}, {kC, qRgb(60, 60, 200)}, {kD, qRgb(200, 200, 60)}};
    for (const auto& [rect, colour] : squares)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                image.setPixel(x, y, colour);
    return image;
}

class EditToolsTest : public RecognitionFixture {
protected:
    void Trigger(int id)
    {
        QAction* item = MenuItem(id);
        ASSERT_NE(item, nullptr) << id;
        ASSERT_TRUE(item->isEnabled()) << id;
        item->trigger();
        ProcessEvents();
    }
    bool Enabled(int id)
    {
        QAction* item = MenuItem(id);
        return item && item->isEnabled();
    }
    // The numbers of the list's rows, top to bottom.
    QStringList Numbers()
    {
        QStringList numbers;
        for (int r = 0; r < ListRows(); ++r)
            numbers << Row(r)[0];
        return numbers;
    }
    // A click on a row with Ctrl held adds it to the selection.
    void CtrlClickListRow(int row)
    {
        QTableView* list = ListPage().List();
        QWidget* viewport = list->viewport();
        const QPoint at = list->visualRect(list->model()->index(row, 1)).center();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                            Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
        QApplication::sendEvent(viewport, &release);
    }
    void SelectRows(const std::vector<int>& rows)
    {
        ClickListRow(rows.front());
        for (std::size_t i = 1; i < rows.size(); ++i)
            CtrlClickListRow(rows[i]);
    }
    int RowOf(const QString& number) { return static_cast<int>(Numbers().indexOf(number)); }
    // The left button pressed at the first point, moved through the others and released at the last.
    void Draw(const std::vector<QPoint>& points)
    {
        Send(QEvent::MouseButtonPress, points.front(), Qt::LeftButton);
        for (std::size_t i = 1; i < points.size(); ++i) {
            QMouseEvent move(QEvent::MouseMove, QPointF(points[i]), QPointF(View()->mapToGlobal(points[i])), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(View(), &move);
        }
        Send(QEvent::MouseButtonRelease, points.back(), Qt::LeftButton);
        ProcessEvents();
    }
    // Mode 1's regions on A, B and C, numbered 1, 2, 3.
    void ClickSquares()
    {
        Open(Squares());
        ShowNumbers(false); // the pixels read below are the regions' own
        SelectModeTab(0);
        SetStart(true);
        for (const QRect& r : {kA, kB, kC})
            Click(r.center());
        SetStart(false);
        ASSERT_EQ(Numbers(), (QStringList{"1", "2", "3"}));
    }

    // What the user sees of the results.
    struct Seen {
        QStringList rows;
        QString maskPixels;
        QImage shown;
        friend bool operator==(const Seen&, const Seen&) = default;
    };
    Seen Look()
    {
        Seen s;
        for (int r = 0; r < ListRows(); ++r)
            s.rows << Row(r).join(QLatin1Char(' '));
        s.maskPixels = InfoBox(res::IDC_INFO_MASK_PIXELS);
        s.shown = ShownImage();
        return s;
    }
};

TEST_F(EditToolsTest, EachToolOnDesignedRegions)
{
    ClickSquares();
    const COLORREF fill = Shown(kA.center().x(), kA.center().y());
    // The menu comes after the existing ones, with its shortcuts.
    const QList<QAction*> menus = Frame().menuBar()->actions();
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_EQ(menus.back()->text(), res::Tr(res::kMenuEdit));
    ASSERT_NE(MenuItem(platform::ID_EDIT_UNDO), nullptr);
    QStringList keys;
    for (const QShortcut* s : Frame().findChildren<QShortcut*>())
        keys << s->key().toString();
    EXPECT_TRUE(keys.contains(QStringLiteral("Ctrl+Y")));
    EXPECT_TRUE(keys.contains(QStringLiteral("Ctrl+Shift+Z")));
    EXPECT_FALSE(Enabled(res::ID_EDIT_DELETE)); // nothing selected
    EXPECT_FALSE(Enabled(res::ID_EDIT_REDO)); // nothing undone yet

    // 削除 by a click with the tool: region 2 goes, the others keep their numbers.
    Trigger(res::ID_EDIT_TOOL_DELETE);
    EXPECT_TRUE(MenuItem(res::ID_EDIT_TOOL_DELETE)->isChecked());
    Click({70, 10}); // the background: nothing
    EXPECT_EQ(Numbers(), (QStringList{"1", "2", "3"}));
    Click(kB.center());
    EXPECT_EQ(Numbers(), (QStringList{"1", "3"}));
    EXPECT_EQ(Shown(kB.center().x(), kB.center().y()), Loaded(kB.center().x(), kB.center().y()));
    Trigger(platform::ID_EDIT_UNDO);
    EXPECT_EQ(Numbers(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(Shown(kB.center().x(), kB.center().y()), fill);
    Trigger(res::ID_EDIT_TOOL_DELETE); // put down again
    EXPECT_FALSE(MenuItem(res::ID_EDIT_TOOL_DELETE)->isChecked());

    // 削除 of the selected rows, several at once, by the menu or by Del on the list; undone.
    SelectRows({0, 2});
    Trigger(res::ID_EDIT_DELETE);
    EXPECT_EQ(Numbers(), (QStringList{"2"}));
    Trigger(platform::ID_EDIT_UNDO);
    SelectRows({1});
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(ListPage().List(), &del);
    EXPECT_EQ(Numbers(), (QStringList{"1", "3"}));
    Trigger(platform::ID_EDIT_UNDO);

    // 結合: 1 and 3 do not touch (refused with the message), 1 and 2 do.
    SelectRows({0, 2});
    Trigger(res::ID_EDIT_MERGE);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, res::Tr(res::kMsgMergeNotTouching));
    EXPECT_EQ(Numbers(), (QStringList{"1", "2", "3"}));
    SelectRows({1, 0});
    Trigger(res::ID_EDIT_MERGE);
    EXPECT_EQ(Numbers(), (QStringList{"1", "3"}));
    EXPECT_EQ(Row(0)[1], QString::number(kA.width() * kA.height() + kB.width() * kB.height()));

    // 分割: a line that misses does nothing; one down through C cuts it in two.
    Trigger(res::ID_EDIT_TOOL_SPLIT);
    Draw({{60, 5}, {65, 8}, {70, 5}});
    EXPECT_EQ(Numbers(), (QStringList{"1", "3"}));
    Draw({{45, 27}, {45, 35}, {45, 42}});
    EXPECT_EQ(Numbers(), (QStringList{"1", "3", "4"}));
    EXPECT_EQ(Row(1)[1], QString::number(5 * 10));  // x 40 .. 44
    EXPECT_EQ(Row(2)[1], QString::number(6 * 10));  // x 46 .. 51
    EXPECT_EQ(Shown(45, 35), Loaded(45, 35));      // the cut

    // 追加: a click takes D's patch, an outline drawn the background it encloses.
    Trigger(res::ID_EDIT_TOOL_ADD);
    EXPECT_FALSE(MenuItem(res::ID_EDIT_TOOL_SPLIT)->isChecked());
    Click(kD.center());
    EXPECT_EQ(Numbers(), (QStringList{"1", "3", "4", "5"}));
    EXPECT_EQ(Row(3)[1], QString::number(kD.width() * kD.height()));
    Draw({{2, 40}, {12, 40}, {12, 50}, {2, 50}});
    EXPECT_EQ(Numbers(), (QStringList{"1", "3", "4", "5", "6"}));
    EXPECT_EQ(Row(4)[1], QString::number(10 * 10));
    EXPECT_EQ(Shown(5, 45), fill);

    // 番号を振り直す: 1 .. 5 in row-major order of the first pixels.
    Trigger(res::ID_EDIT_RENUMBER);
    EXPECT_EQ(Numbers(), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(Row(1)[1], QString::number(5 * 10));
    EXPECT_EQ(Row(3)[1], QString::number(10 * 10)); // the outline's first pixel (2, 40) before D's
    EXPECT_TRUE(messages.size() == 1u);
}

// A shorter seeded walk through the menus and the image: every undo gives back what was seen
// before the step, every redo what was seen after it.
TEST_F(EditToolsTest, UndoWalkThroughTheMenus)
{
    ClickSquares();
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<Seen> seen{Look()};
    for (int step = 0; step < 14; ++step) {
        const Seen before = seen.back();
        const std::size_t steps = App().Flow().StepHistory().Steps();
        switch (pick(5)) {
        case 0:
            Trigger(res::ID_EDIT_TOOL_DELETE);
            Click({pick(80), pick(60)});
            break;
        case 1:
            Trigger(res::ID_EDIT_TOOL_SPLIT);
            Draw({{pick(80), pick(60)}, {pick(80), pick(60)}});
            break;
        case 2:
            Trigger(res::ID_EDIT_TOOL_ADD);
            if (pick(2))
                Click({pick(80), pick(60)});
            else {
                const QPoint o(pick(70), pick(50));
                Draw({o, o + QPoint(8, 0), o + QPoint(8, 8), o + QPoint(0, 8)});
            }
            break;
        case 3:
            if (ListRows() >= 2) {
                SelectRows({0, 1});
                Trigger(res::ID_EDIT_MERGE);
                messages.clear();
            }
            break;
        case 4:
            if (ListRows() >= 1) {
                SelectRows({pick(ListRows())});
                Trigger(res::ID_EDIT_DELETE);
            }
            break;
        }
        if (COstranaView* view = View(); view && view->CurrentEditTool() != COstranaView::EditTool::None)
            view->SetEditTool(COstranaView::EditTool::None);
        ListPage().List()->clearSelection();
        App().Flow().SelectRegions({});
        const Seen now = Look();
        if (App().Flow().StepHistory().Steps() != steps)
            seen.push_back(now);
        else
            ASSERT_TRUE(now == before) << "a change that is no step, at " << step;
    }
    ASSERT_GE(seen.size(), 4u);
    for (std::size_t k = seen.size() - 1; k > 0; --k) {
        Trigger(platform::ID_EDIT_UNDO);
        ASSERT_TRUE(Look() == seen[k - 1]) << "undo to " << k - 1;
    }
    // Further back are the three clicks.
    for (int click = 0; click < 3; ++click)
        Trigger(platform::ID_EDIT_UNDO);
    EXPECT_EQ(ListRows(), 0);
    EXPECT_FALSE(Enabled(platform::ID_EDIT_UNDO));
    for (int click = 0; click < 3; ++click)
        Trigger(res::ID_EDIT_REDO);
    ASSERT_TRUE(Look() == seen[0]);
    for (std::size_t k = 1; k < seen.size(); ++k) {
        Trigger(res::ID_EDIT_REDO);
        ASSERT_TRUE(Look() == seen[k]) << "redo to " << k;
    }
    EXPECT_FALSE(Enabled(res::ID_EDIT_REDO));
}

// An edit composes again only the part of the frame it changed: after every tool, undo and redo,
// with the numbers shown and rows highlighted before, the frame is the one a full redraw gives.
TEST_F(EditToolsTest, AnEditRedrawsWhatAFullRedrawWouldShow)
{
    ClickSquares();
    ShowNumbers(true);
    COstranaView* view = View();
    auto expectFull = [&](const char* what) {
        const QImage part = ShownImage();
        view->Invalidate();
        EXPECT_TRUE(ShownImage() == part) << what;
    };
    SelectRows({0, 2}); // highlighted, then gone with the edit
    Trigger(res::ID_EDIT_TOOL_DELETE);
    Click(kB.center());
    expectFull("delete");
    Trigger(res::ID_EDIT_TOOL_SPLIT);
    Draw({{45, 27}, {45, 42}});
    expectFull("split");
    Trigger(res::ID_EDIT_TOOL_ADD);
    Draw({{2, 40}, {12, 40}, {12, 50}, {2, 50}});
    expectFull("outline");
    Trigger(platform::ID_EDIT_UNDO);
    expectFull("undo");
    Trigger(res::ID_EDIT_REDO);
    expectFull("redo");
    SelectRows({0});
    Trigger(res::ID_EDIT_RENUMBER);
    expectFull("renumber");
}

// A class given by its key is a step: undone and redone with the region's colour.
TEST_F(EditToolsTest, AClassChangeIsUndoneAndRedone)
{
    ClickSquares();
    const QPoint a = kA.center();
    const COLORREF fill = Shown(a.x(), a.y());
    SelectRows({0});
    Command(res::ID_CLASS_KEY_FIRST + 1); // the second class, 陰性, drawn in blue
    ListPage().List()->clearSelection();
    App().Flow().SelectRegions({});
    EXPECT_EQ(Shown(a.x(), a.y()), MakeColorRef(0, 0, 255));
    Trigger(platform::ID_EDIT_UNDO);
    EXPECT_EQ(Shown(a.x(), a.y()), fill);
    EXPECT_EQ(App().m_manual.regionClass[0], 0);
    Trigger(res::ID_EDIT_REDO);
    EXPECT_EQ(Shown(a.x(), a.y()), MakeColorRef(0, 0, 255));
    EXPECT_EQ(App().m_manual.regionClass[0], 1);
    // The three clicks are still there to undo behind it.
    for (int step = 0; step < 4; ++step)
        Trigger(platform::ID_EDIT_UNDO);
    EXPECT_EQ(ListRows(), 0);
}

// クリア and オールクリア of Mode 1 are steps too.
TEST_F(EditToolsTest, ClearAndClearAllAreUndone)
{
    ClickSquares();
    const Seen three = Look();
    Undo(); // クリア: the newest region
    EXPECT_EQ(Numbers(), (QStringList{"1", "2"}));
    ClearAllMode1();
    EXPECT_EQ(ListRows(), 0);
    Trigger(platform::ID_EDIT_UNDO);
    EXPECT_EQ(Numbers(), (QStringList{"1", "2"}));
    Trigger(platform::ID_EDIT_UNDO);
    EXPECT_TRUE(Look() == three);
}

// During a run every edit is refused and its items are disabled; a run after edits takes them
// away, and undoing the run brings them back.
TEST_F(EditToolsTest, EditsRefusedDuringARunAndARunAfterEditsIsUndone)
{
    OpenCells();
    PickTarget({Cells()[0].cx, Cells()[0].cy});
    SetTargetPick(false);
    Execute();
    ASSERT_GT(ListRows(), 3);
    Trigger(res::ID_EDIT_TOOL_DELETE);
    Click({Cells()[0].cx, Cells()[0].cy});
    const int edited = ListRows();
    const Seen afterEdits = Look();

    std::vector<std::pair<int, bool>> enabled;
    AtFirstPump([&](ProgressDlg&) {
        for (const int id : {platform::ID_EDIT_UNDO, res::ID_EDIT_REDO, res::ID_EDIT_DELETE, res::ID_EDIT_MERGE,
                             res::ID_EDIT_TOOL_DELETE, res::ID_EDIT_TOOL_SPLIT, res::ID_EDIT_TOOL_ADD,
                             res::ID_EDIT_RENUMBER})
            enabled.push_back({id, Enabled(id)});
        // The commands and a click with the tool given anyway change nothing.
        for (const int id : {platform::ID_EDIT_UNDO, res::ID_EDIT_DELETE, res::ID_EDIT_MERGE, res::ID_EDIT_RENUMBER})
            Command(id);
        Click({Cells()[1].cx, Cells()[1].cy});
    });
    Execute();
    ASSERT_EQ(enabled.size(), 8u);
    for (const auto& [id, on] : enabled)
        EXPECT_FALSE(on) << id;
    // The run's results replace the edited ones; 元に戻す brings those back, やり直し the run's.
    const Seen ran = Look();
    EXPECT_EQ(ListRows(), edited + 1);
    Trigger(platform::ID_EDIT_UNDO);
    EXPECT_TRUE(Look() == afterEdits);
    Trigger(res::ID_EDIT_REDO);
    EXPECT_TRUE(Look() == ran);
}

} // namespace
