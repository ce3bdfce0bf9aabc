// The operation panel as the user drives it: placement, the mode tabs, the three click switches,
// the tolerance sliders, the size limits, the search-area buttons, hiding and showing.
#include <QAction>
#include <QApplication>
#include <QtTest/QTest>
#include <QFontMetrics>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>

#include "app/main_frame.h"
#include "platform/handlers.h"
#include "gui/operation_test_support.h"
#include "res/resource_ids.h"

namespace {

// The pixels a text covers when a static control draws it from its top-left corner.
QRect InkOf(const QString& text, const QFont& font)
{
    QImage image(600, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignTop, text);
    painter.end();
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 250)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

class OperationPanelTest : public OperationFixture {
protected:
    struct Offsets {
        int v[6];
        friend bool operator==(const Offsets&, const Offsets&) = default;
    };
    Offsets GetOffsets()
    {
        Offsets o{};
        Panel().GetToleranceOffsets(o.v[0], o.v[1], o.v[2], o.v[3], o.v[4], o.v[5]);
        return o;
    }
    std::pair<int, int> Limits()
    {
        int maxCount = -1, minCount = -1;
        Panel().GetMaskPixelLimits(maxCount, minCount);
        return {maxCount, minCount};
    }
    std::vector<QString> RangeLabels()
    {
        return {Text(Panel(), res::IDC_FUNC_RANGE_R), Text(Panel(), res::IDC_FUNC_RANGE_G),
                Text(Panel(), res::IDC_FUNC_RANGE_B)};
    }
    QAction* PanelMenuItem()
    {
        for (QAction* top : Frame().menuBar()->actions())
            for (QAction* a : top->menu()->actions())
                if (a->data().toInt() == res::ID_VIEW_FUNCTION_PANEL)
                    return a;
        return nullptr;
    }
};


TEST_F(OperationPanelTest, StartsBesideTheMainWindowInModeOne)
{
    ASSERT_NE(App().m_pFunctionDlg, nullptr);
    EXPECT_TRUE(App().m_functionDlgCreated);
    EXPECT_TRUE(App().m_functionDlgVisible);
    FunctionDlg& panel = Panel();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.windowTitle(), "操作パネル");
    EXPECT_EQ(panel.frameGeometry().topLeft(), QPoint(10, 50));
    EXPECT_EQ(panel.size(), panel.ClientSize());
    EXPECT_EQ(panel.parentWidget(), &Frame()); // owned by the main window
    EXPECT_TRUE(panel.isWindow());

    EXPECT_EQ(App().m_pModePage1, static_cast<ModePage1Ops*>(&Page1()));
    EXPECT_EQ(App().m_pModePage2, static_cast<ModePage2Ops*>(&Page2()));
    EXPECT_EQ(App().m_mode, MODE_MANUAL);
    ASSERT_EQ(Tabs()->count(), 2);
    EXPECT_EQ(Tabs()->tabText(0), "モード1");
    EXPECT_EQ(Tabs()->tabText(1), "モード2");
    EXPECT_EQ(Tabs()->currentIndex(), 0);
    EXPECT_TRUE(Page1().isVisible());
    EXPECT_FALSE(Page2().isVisible());
    // Both pages lie over the tab's display area, 20 pixels in and 40 down.
    EXPECT_EQ(Page1().geometry(), QRect(QPoint(20, 40), Page1().ClientSize()));
    EXPECT_EQ(Page2().geometry(), QRect(QPoint(20, 40), Page1().ClientSize()));

    EXPECT_EQ(RangeLabels(), std::vector<QString>(3, "-100～100"));
    EXPECT_EQ(GetOffsets(), (Offsets{{-100, 100, -100, 100, -100, 100}}));
    for (int id : {res::IDC_FUNC_LOW_R, res::IDC_FUNC_LOW_G, res::IDC_FUNC_LOW_B}) {
        EXPECT_EQ(Slider(id)->minimum(), -200);
        EXPECT_EQ(Slider(id)->maximum(), 0);
        EXPECT_EQ(Slider(id)->value(), -100);
    }
    for (int id : {res::IDC_FUNC_HIGH_R, res::IDC_FUNC_HIGH_G, res::IDC_FUNC_HIGH_B}) {
        EXPECT_EQ(Slider(id)->minimum(), 0);
        EXPECT_EQ(Slider(id)->maximum(), 200);
        EXPECT_EQ(Slider(id)->value(), 100);
    }
    EXPECT_EQ(Edit(res::IDC_FUNC_MAX_PIXELS)->text(), "10000");
    EXPECT_EQ(Edit(res::IDC_FUNC_MIN_PIXELS)->text(), "10");
    EXPECT_EQ(Limits(), std::make_pair(10000, 10));
    EXPECT_FALSE(AreaEntry()->isChecked());
    EXPECT_FALSE(Panel().IsAreaEntryOn());
    EXPECT_TRUE(messages.empty());
}

TEST_F(OperationPanelTest, TabsSetTheModeAndShowTheirPage)
{
    ClickTab(1);
    EXPECT_EQ(App().m_mode, MODE_AUTO);
    EXPECT_FALSE(Page1().isVisible());
    EXPECT_TRUE(Page2().isVisible());
    ClickTab(0);
    EXPECT_EQ(App().m_mode, MODE_MANUAL);
    EXPECT_TRUE(Page1().isVisible());
    EXPECT_FALSE(Page2().isVisible());
}

// The three click switches never let "設定" and the shown page's switch be on together; the
// hidden page's switch is left alone.
TEST_F(OperationPanelTest, ClickSwitchesKeepApart)
{
    struct Case {
        const char* steps; // A "設定", S "開始", T "ターゲット色設定", 1 / 2 a tab
        bool area, start, target;
        int mode;
    };
    const std::vector<Case> cases = {
        {"A", true, false, false, MODE_MANUAL},
        {"AA", false, false, false, MODE_MANUAL},
        {"SS", false, false, false, MODE_MANUAL},
        {"SA", true, false, false, MODE_MANUAL},
        {"AS", false, true, false, MODE_MANUAL},
        {"SAS", false, true, false, MODE_MANUAL},
        {"A2T", false, false, true, MODE_AUTO},
        {"2TA", true, false, false, MODE_AUTO},
        {"S2T", false, true, true, MODE_AUTO},     // the hidden page's switch is spared
        {"S2A", true, true, false, MODE_AUTO},     // "設定" releases only the shown page's switch
        {"S2T1", false, true, true, MODE_MANUAL},  // tabs without "設定" keep both switches
        {"S2A1", true, false, false, MODE_MANUAL}, // a tab selected while "設定" is on
        {"S2T1A2", true, false, false, MODE_AUTO},
        {"2T1A", true, false, true, MODE_MANUAL},
        {"2T1A2", true, false, false, MODE_AUTO},
        {"A2", true, false, false, MODE_AUTO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        // Back to the start: everything off, Mode 1.
        if (AreaEntry()->isChecked())
            AreaEntry()->click();
        ClickTab(1);
        if (TargetPick()->isChecked())
            TargetPick()->click();
        ClickTab(0);
        if (Start()->isChecked())
            Start()->click();
        ASSERT_FALSE(Panel().IsAreaEntryOn() || Page1().IsStartOn() || Page2().IsTargetPickOn());

        for (const char* s = c.steps; *s; ++s) {
            switch (*s) {
            case 'A': AreaEntry()->click(); break;
            case 'S': ASSERT_TRUE(Page1().isVisible()); Start()->click(); break;
            case 'T': ASSERT_TRUE(Page2().isVisible()); TargetPick()->click(); break;
            case '1': ClickTab(0); break;
            case '2': ClickTab(1); break;
            }
        }
        EXPECT_EQ(Panel().IsAreaEntryOn(), c.area);
        EXPECT_EQ(AreaEntry()->isChecked(), c.area);
        EXPECT_EQ(Page1().IsStartOn(), c.start);
        EXPECT_EQ(Start()->isChecked(), c.start);
        EXPECT_EQ(Page2().IsTargetPickOn(), c.target);
        EXPECT_EQ(TargetPick()->isChecked(), c.target);
        EXPECT_EQ(App().m_mode, c.mode);
    }
}

TEST_F(OperationPanelTest, SliderEventRewritesAllLabelsAndReadsAllSixSliders)
{
    // Positions set by code raise no scroll event: the offsets and labels stay as they were.
    const std::vector<std::pair<int, int>> silent = {
        {res::IDC_FUNC_HIGH_R, 150}, {res::IDC_FUNC_LOW_G, -20}, {res::IDC_FUNC_HIGH_G, 0},
        {res::IDC_FUNC_LOW_B, -200}, {res::IDC_FUNC_HIGH_B, 200}};
    for (auto [id, value] : silent) {
        const QSignalBlocker blocker(Slider(id));
        Slider(id)->setValue(value);
    }
    EXPECT_EQ(GetOffsets(), (Offsets{{-100, 100, -100, 100, -100, 100}}));
    EXPECT_EQ(RangeLabels(), std::vector<QString>(3, "-100～100"));

    // One user move of one slider reads all six and rewrites all three labels.
    Key(Slider(res::IDC_FUNC_LOW_R), Qt::Key_Right);
    EXPECT_EQ(GetOffsets(), (Offsets{{-99, 150, -20, 0, -200, 200}}));
    EXPECT_EQ(RangeLabels(), (std::vector<QString>{"-99 ～ 150", "-20 ～ 0", "-200 ～ 200"}));
}

TEST_F(OperationPanelTest, LabelsTakeTheSpacedFormEvenAtTheStartValues)
{
    QSlider* slider = Slider(res::IDC_FUNC_HIGH_G);
    Key(slider, Qt::Key_Right);
    Key(slider, Qt::Key_Left);
    EXPECT_EQ(slider->value(), 100);
    EXPECT_EQ(RangeLabels(), std::vector<QString>(3, "-100 ～ 100"));
}

TEST_F(OperationPanelTest, SlidersReachTheEndsOfTheirRanges)
{
    struct Case {
        int id;
        int key;
        int index; // into the offsets
        int expected;
    };
    const std::vector<Case> cases = {
        {res::IDC_FUNC_LOW_R, Qt::Key_End, 0, 0},      {res::IDC_FUNC_LOW_R, Qt::Key_Home, 0, -200},
        {res::IDC_FUNC_HIGH_G, Qt::Key_Home, 3, 0},    {res::IDC_FUNC_HIGH_G, Qt::Key_End, 3, 200},
        {res::IDC_FUNC_LOW_B, Qt::Key_PageUp, 4, -90}, {res::IDC_FUNC_HIGH_B, Qt::Key_End, 5, 200},
    };
    for (const Case& c : cases) {
        Key(Slider(c.id), c.key);
        EXPECT_EQ(GetOffsets().v[c.index], c.expected) << c.id << " " << c.key;
    }
    EXPECT_EQ(RangeLabels(), (std::vector<QString>{"-200 ～ 100", "-100 ～ 200", "-90 ～ 200"}));
}

TEST_F(OperationPanelTest, LimitsFollowEveryKeystrokeAndTakeDigitsOnly)
{
    QLineEdit* maxBox = Edit(res::IDC_FUNC_MAX_PIXELS);
    QLineEdit* minBox = Edit(res::IDC_FUNC_MIN_PIXELS);
    Key(maxBox, Qt::Key_End);
    Type(maxBox, "5");
    EXPECT_EQ(Limits(), std::make_pair(100005, 10));
    Type(minBox, "-");
    EXPECT_EQ(minBox->text(), "10");
    Key(minBox, Qt::Key_Home);
    Type(minBox, "0");
    EXPECT_EQ(Limits(), std::make_pair(100005, 10)); // "010" is 10
    minBox->selectAll();
    Type(minBox, "0");
    // Nothing relates the two limits: 0 and a minimum over the maximum are taken.
    EXPECT_EQ(Limits(), std::make_pair(100005, 0));
    maxBox->selectAll();
    Type(maxBox, "7");
    EXPECT_EQ(Limits(), std::make_pair(7, 0));
    EXPECT_TRUE(messages.empty());
}

TEST_F(OperationPanelTest, EmptyLimitBoxShowsTheIntegerMessageAndGetsItsNumberBack)
{
    struct Case {
        int id;
        bool selectAll; // delete the whole text at once, or digit by digit
        QString restored;
        std::pair<int, int> limits;
    };
    const std::vector<Case> cases = {
        {res::IDC_FUNC_MAX_PIXELS, true, "10000", {10000, 10}},
        {res::IDC_FUNC_MIN_PIXELS, false, "1", {25, 1}}, // the last number the box held; 最大 as typed above
    };
    // While the message is up the window manager may activate the main window; afterwards the
    // panel must be active again, with the box focused and its number selected.
    platform::SetMessageBoxHandler([this](QWidget*, const QString& text, const QString& caption,
                                          const QString& informative) {
        messages.push_back({text, caption, informative});
        Frame().activateWindow();
        ProcessEvents();
    });
    for (const Case& c : cases) {
        messages.clear();
        Panel().activateWindow();
        ProcessEvents();
        QLineEdit* box = Edit(c.id);
        if (c.selectAll) {
            box->selectAll();
            Key(box, Qt::Key_Delete);
        } else {
            Key(box, Qt::Key_End);
            while (!box->text().isEmpty() && messages.empty())
                Key(box, Qt::Key_Backspace);
        }
        ASSERT_EQ(messages.size(), 1u) << c.id;
        EXPECT_EQ(messages[0].text, "整数を入力してください。");
        EXPECT_EQ(Panel().focusWidget(), box);
        EXPECT_EQ(box->text(), c.restored);
        EXPECT_EQ(Limits(), c.limits);
        EXPECT_EQ(messages.size(), 1u);
        ProcessEvents();
        EXPECT_EQ(QApplication::activeWindow(), &Panel());
        EXPECT_EQ(QApplication::focusWidget(), box);
        EXPECT_EQ(box->selectedText(), c.restored);
        // Digits typed now reach the box and replace the number.
        QTest::keyClicks(QApplication::focusWidget(), "25");
        EXPECT_EQ(box->text(), "25");
    }
}

TEST_F(OperationPanelTest, ClearingTheSearchAreaKeepsResultsAndTheSwitch)
{
    RecordingPages pages(App());
    pages.Install(App());
    App().m_areaPointCount = 4;
    App().m_areaPoints[0] = {3, 4};
    App().m_areaClosed = true;
    App().m_curveCount = 81;
    App().m_areaPixelCount = 120;
    App().m_manual.count = 2;
    App().m_resultMode = MODE_MANUAL;
    AreaEntry()->click();

    Panel().controlAs<QPushButton>(res::IDC_FUNC_AREA_CLEAR)->click();
    EXPECT_EQ(App().m_areaPointCount, 0);
    EXPECT_FALSE(App().m_areaClosed);
    EXPECT_EQ(App().m_curveCount, 0);
    EXPECT_EQ(App().m_areaPixelCount, 0);
    EXPECT_EQ(App().m_manual.count, 2);
    EXPECT_EQ(App().m_resultMode, MODE_MANUAL);
    EXPECT_TRUE(Panel().IsAreaEntryOn());
    // The results' figures keep the area they were counted in: no page is refreshed.
    EXPECT_TRUE(pages.calls.empty());

    // Without any area the button changes nothing either.
    Panel().controlAs<QPushButton>(res::IDC_FUNC_AREA_CLEAR)->click();
    EXPECT_TRUE(pages.calls.empty());

    // Switching "設定" off only clears the flag; the points stay.
    App().m_areaPointCount = 2;
    AreaEntry()->click();
    EXPECT_FALSE(Panel().IsAreaEntryOn());
    EXPECT_EQ(App().m_areaPointCount, 2);
}

TEST_F(OperationPanelTest, CloseBoxHidesAndTheMenuCommandTogglesWithItsCheckMark)
{
    QAction* item = PanelMenuItem();
    ASSERT_NE(item, nullptr);
    Frame().UpdateMenuItems();
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(item->isChecked());

    EXPECT_FALSE(Panel().close());
    EXPECT_FALSE(Panel().isVisible());
    EXPECT_FALSE(App().m_functionDlgVisible);
    EXPECT_EQ(App().m_pFunctionDlg, static_cast<FunctionDlgOps*>(&Panel())); // not destroyed
    Frame().UpdateMenuItems();
    EXPECT_FALSE(item->isChecked());

    Command(res::ID_VIEW_FUNCTION_PANEL);
    EXPECT_TRUE(Panel().isVisible());
    EXPECT_TRUE(App().m_functionDlgVisible);
    Frame().UpdateMenuItems();
    EXPECT_TRUE(item->isChecked());

    Command(res::ID_VIEW_FUNCTION_PANEL);
    EXPECT_FALSE(Panel().isVisible());
    EXPECT_FALSE(App().m_functionDlgVisible);
}

TEST_F(OperationPanelTest, HidingAndShowingKeepsEverySetting)
{
    ClickTab(1);
    TargetPick()->click();
    Key(Slider(res::IDC_FUNC_LOW_G), Qt::Key_End);
    Key(Slider(res::IDC_FUNC_HIGH_B), Qt::Key_Home);
    Edit(res::IDC_FUNC_MAX_PIXELS)->selectAll();
    Type(Edit(res::IDC_FUNC_MAX_PIXELS), "321");
    ClickTab(0);
    Start()->click();
    ClickTab(1); // "設定" is off: both page switches stay on
    nextColor = 0x00FF8000;
    Page2().controlAs<QPushButton>(res::IDC_PAGE2_FILL_COLOR)->click();

    auto snapshot = [&]() {
        QStringList s;
        s << QString::number(Tabs()->currentIndex()) << QString::number(App().m_mode)
          << QString::number(Page1().isVisible()) << QString::number(Page2().isVisible());
        for (int v : GetOffsets().v)
            s << QString::number(v);
        for (const QString& l : RangeLabels())
            s << l;
        auto [maxCount, minCount] = Limits();
        s << QString::number(maxCount) << QString::number(minCount)
          << Edit(res::IDC_FUNC_MAX_PIXELS)->text() << QString::number(Panel().IsAreaEntryOn())
          << QString::number(Page1().IsStartOn()) << QString::number(Page2().IsTargetPickOn())
          << QString::number(Page1().GetFillColor()) << QString::number(Page2().GetFillColor())
          << Text(Page2(), res::IDC_PAGE2_FILL_TEXT);
        return s.join('|');
    };
    const QString before = snapshot();
    EXPECT_EQ(before, "1|102|0|1|-100|100|0|100|-100|0|-100 ～ 100|0 ～ 100|-100 ～ 0|321|10|321|0|1|1|"
                      "255|16744448|(0,128,255)");

    Panel().close();
    Command(res::ID_VIEW_FUNCTION_PANEL);
    EXPECT_TRUE(Panel().isVisible());
    EXPECT_EQ(snapshot(), before);
    Command(res::ID_VIEW_FUNCTION_PANEL);
    Command(res::ID_VIEW_FUNCTION_PANEL);
    EXPECT_EQ(snapshot(), before);
}

// Every text of the panel and its pages shows whole in the dialog font at the template's size.
TEST_F(OperationPanelTest, EveryTextFitsItsControl)
{
    // The range labels and colour texts are checked with their widest values too.
    Panel().SetControlText(res::IDC_FUNC_RANGE_G, "-200 ～ 200");
    Page2().SetControlText(res::IDC_PAGE2_TARGET_TEXT, "(255,255,255)");
    Page1().SetControlText(res::IDC_PAGE1_FILL_TEXT, "(255,255,255)");
    int checked = 0;
    for (platform::Dialog* dialog : std::vector<platform::Dialog*>{&Panel(), &Page1(), &Page2()}) {
        for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isHidden())
                continue;
            const QFontMetrics fm(w->font());
            if (auto* label = qobject_cast<QLabel*>(w)) {
                if (label->text().isEmpty())
                    continue;
                const QRect ink = InkOf(label->text(), label->font());
                EXPECT_LT(ink.right(), label->width()) << label->text().toStdString();
                EXPECT_LT(ink.bottom(), label->height()) << label->text().toStdString();
                ++checked;
            } else if (auto* button = qobject_cast<QPushButton*>(w)) {
                const int margin = 2 * 4; // frame and a little air on each side
                EXPECT_LE(fm.horizontalAdvance(button->text()) + margin, button->width())
                    << button->text().toStdString();
                EXPECT_LE(fm.height() + 4, button->height()) << button->text().toStdString();
                ++checked;
            } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
                EXPECT_LE(fm.horizontalAdvance(group->title()) + 2 * 8, group->width())
                    << group->title().toStdString();
                ++checked;
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                EXPECT_LE(fm.horizontalAdvance("1000000") + 4, edit->width());
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 31); // with the Mode 2 page's mask options button and its summary
}

// The selected tab joins the frame of the pages; below the tab row the display area is the
// frame's own colour, under the selected tab as beside it.
TEST_F(OperationPanelTest, TheSelectedTabLeavesNoBlockOverThePages)
{
    QTabBar* tabs = Panel().controlAs<QTabBar>(res::IDC_FUNC_TAB);
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        ClickTab(index);
        ProcessEvents();
        const QImage shot = Panel().grab().toImage();
        const QRect tab = tabs->tabRect(index).translated(tabs->pos());
        const int besideX = tabs->x() + tabs->tabRect(1).right() + 20; // in the frame, past both tabs
        const int pagesTop = Page1().y();
        ASSERT_LT(tab.bottom() + 3, pagesTop);
        int differing = 0;
        for (int y = tab.bottom() + 3; y < pagesTop; ++y)
            for (int x = tab.left() + 3; x < tab.right() - 2; ++x)
                differing += shot.pixel(x, y) != shot.pixel(besideX, y);
        EXPECT_EQ(differing, 0);
    }
}

} // namespace
