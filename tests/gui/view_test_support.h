#pragma once
// A fixture that drives the image view with mouse events and reads what it shows, with the
// real operation and result panels switched by their own buttons.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTableView>
#include <functional>
#include <optional>

#include "core/state/page_interfaces.h"
#include "gui/support/app_fixture.h"
#include "panels/operation/function_dlg.h"
#include "panels/result/result_dlg.h"
#include "platform/device_context.h"
#include "res/dialog_function.h"
#include "res/dialog_mode_pages.h"
#include "res/dialog_result.h"
#include "view/ostrana_view.h"

// Sits between the view and the real operation panel, counting how often the view asks for
// the area-entry switch (once per click, and once per timer tick).
struct CountingFunctionDlg : FunctionDlgOps {
    FunctionDlgOps* real = nullptr;
    int areaEntryQueries = 0;
    bool IsAreaEntryOn() override
    {
        ++areaEntryQueries;
        return real->IsAreaEntryOn();
    }
    void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB, int& highB) override
    {
        real->GetToleranceOffsets(lowR, highR, lowG, highG, lowB, highB);
    }
    void GetMaskPixelLimits(int& maxCount, int& minCount) override
    {
        real->GetMaskPixelLimits(maxCount, minCount);
    }
    void ClearAreaEntry() override { real->ClearAreaEntry(); }
    void ClearActivePageCheck() override { real->ClearActivePageCheck(); }
    void ShowPanel(bool show) override { real->ShowPanel(show); }
};

// The same for the Mode 1 page's start switch, which a left click in Mode 1 asks before it
// recognises. `forcedStart` answers in place of the page, for states the panel never lets
// arise (start and area entry on together).
struct CountingModePage1 : ModePage1Ops {
    ModePage1Ops* real = nullptr;
    int startQueries = 0;
    std::function<void()> onStartQuery;
    std::optional<bool> forcedStart;
    bool IsStartOn() override
    {
        ++startQueries;
        if (onStartQuery)
            onStartQuery();
        const bool on = real->IsStartOn();
        return forcedStart ? *forcedStart : on;
    }
    void ClearStart() override { real->ClearStart(); }
    COLORREF GetFillColor() const override { return real->GetFillColor(); }
};

// A test image whose every pixel differs from its neighbours.
inline QImage PatternImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           qRgb((x * 29 + y * 3 + 17) & 0xFF, (y * 41 + x + 5) & 0xFF, (x * y + 90) & 0xFF));
    return image;
}

class ViewFixture : public AppFixture {
protected:
    static constexpr int kWidth = 80;
    static constexpr int kHeight = 60;

    void SetUp() override
    {
        AppFixture::SetUp();
        COstranaApp& app = App();
        ASSERT_NE(app.m_pFunctionDlg, nullptr);
        ASSERT_NE(app.m_pModePage1, nullptr);
        ASSERT_NE(app.m_pModePage2, nullptr);
        ASSERT_NE(app.m_pTabList, nullptr);
        ASSERT_NE(app.m_pFileInfoDlg, nullptr);
        functionDlg.real = app.m_pFunctionDlg;
        page1.real = app.m_pModePage1;
        app.m_pFunctionDlg = &functionDlg;
        app.m_pModePage1 = &page1;
    }
    void TearDown() override
    {
        COstranaApp& app = App();
        app.m_pFunctionDlg = functionDlg.real;
        app.m_pModePage1 = page1.real;
        AppFixture::TearDown();
    }

    // The program started again (RestartApp), with the stand-ins around the new panels.
    void Restart(bool closeFirst = true)
    {
        RestartApp(closeFirst);
        functionDlg.real = App().m_pFunctionDlg;
        page1.real = App().m_pModePage1;
        App().m_pFunctionDlg = &functionDlg;
        App().m_pModePage1 = &page1;
    }

    // Opens `image` through the menu; the view then shows it.
    COstranaView* Open(const QImage& image)
    {
        loaded = image.convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(OpenThroughMenu(WriteBmp(loaded, "image.bmp")));
        COstranaView* view = View();
        EXPECT_NE(view, nullptr);
        return view;
    }
    COstranaView* OpenPattern() { return Open(PatternImage(kWidth, kHeight)); }

    void Send(QEvent::Type type, QPoint p, Qt::MouseButton button)
    {
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(p), QPointF(View()->mapToGlobal(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(View(), &event);
    }
    void Click(QPoint p, Qt::MouseButton button = Qt::LeftButton)
    {
        Send(QEvent::MouseButtonPress, p, button);
        Send(QEvent::MouseButtonRelease, p, button);
    }
    void DoubleClick(QPoint p, Qt::MouseButton button = Qt::LeftButton)
    {
        Click(p, button);
        Send(QEvent::MouseButtonDblClick, p, button);
        Send(QEvent::MouseButtonRelease, p, button);
    }
    void Move(QPoint p) { Send(QEvent::MouseMove, p, Qt::NoButton); }
    // Lets the time run out in which a press may still become the first of a double click (an
    // area point that would drop something waits for it).
    static void WaitPastDoubleClickTime() { ProcessEvents(QApplication::doubleClickInterval() + 30); }

    // The colour the view shows at (x, y), as 0x00BBGGRR.
    COLORREF Shown(int x, int y)
    {
        return platform::RefFromColor(QColor(View()->PresentedFrame().pixel(x, y)));
    }
    COLORREF Loaded(int x, int y) const { return platform::RefFromColor(QColor(loaded.pixel(x, y))); }
    // The image part of the presented frame.
    QImage ShownImage() { return View()->PresentedFrame().copy(0, 0, loaded.width(), loaded.height()); }

    // The operation panel and its pages, driven as the user drives them.
    FunctionDlg& OperationPanel() { return *dynamic_cast<FunctionDlg*>(functionDlg.real); }
    QPushButton* Button(platform::Dialog& dialog, int id) { return dialog.controlAs<QPushButton>(id); }
    static void Switch(QPushButton* button, bool on)
    {
        if (button->isChecked() != on)
            button->click();
    }
    void SetAreaEntry(bool on) { Switch(Button(OperationPanel(), res::IDC_FUNC_AREA_ENTRY), on); }
    void SetStart(bool on) { Switch(Button(OperationPanel().Page1(), res::IDC_PAGE1_START), on); }
    void SetTargetPick(bool on) { Switch(Button(OperationPanel().Page2(), res::IDC_PAGE2_TARGET_PICK), on); }
    // A click on a mode tab: 0 for Mode 1, 1 for Mode 2.
    void SelectModeTab(int index)
    {
        QTabBar* tabs = OperationPanel().controlAs<QTabBar>(res::IDC_FUNC_TAB);
        const QPoint p = tabs->tabRect(index).center();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), QPointF(tabs->mapToGlobal(p)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tabs, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), QPointF(tabs->mapToGlobal(p)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tabs, &release);
    }
    QString TargetText() { return OperationPanel().Page2().ControlText(res::IDC_PAGE2_TARGET_TEXT); }

    // The result panel's pages, driven as the user drives them.
    ResultDlg& ResultPanel() { return *dynamic_cast<ResultDlg*>(App().m_pResultDlg); }
    Tab_List& ListPage() { return ResultPanel().ListPage(); }
    int ListRows() { return ListPage().List()->model()->rowCount(); }
    void ShowNumbers(bool show)
    {
        auto* box = ListPage().controlAs<QCheckBox>(res::IDC_LIST_LABEL);
        if (box->isChecked() != show)
            box->click();
    }
    // Picks the highlight colour with the list page's colour button.
    void ChooseSelectionColor(COLORREF color)
    {
        nextColor = color;
        ListPage().controlAs<QAbstractButton>(res::IDC_LIST_SET_COLOR)->click();
    }
    // A click on a row of the region list, which selects that region.
    void ClickListRow(int row)
    {
        QTableView* list = ListPage().List();
        QWidget* viewport = list->viewport();
        const QPoint at = list->visualRect(list->model()->index(row, 1)).center();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    }
    QString InfoBox(int id) { return ResultPanel().InfoPage().controlAs<QLineEdit>(id)->text(); }

    CountingFunctionDlg functionDlg;
    CountingModePage1 page1;
    QImage loaded;
};
