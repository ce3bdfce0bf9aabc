#pragma once
// A fixture that drives the image view with mouse events and reads what it shows, with the
// real result panel and stand-ins for the operation panel and its mode pages (switched on and
// off by the tests, and recording what the view asks of them).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <functional>
#include <string>
#include <vector>

#include "app/page_interfaces.h"
#include "gui/support/app_fixture.h"
#include "panels/result/result_dlg.h"
#include "platform/device_context.h"
#include "res/dialog_result.h"
#include "view/ostrana_view.h"

struct FakeFunctionDlg : FunctionDlgOps {
    bool areaEntry = false;
    int offsets[6] = {0, 0, 0, 0, 0, 0}; // lowR, highR, lowG, highG, lowB, highB
    int areaEntryQueries = 0;
    bool IsAreaEntryOn() override
    {
        ++areaEntryQueries;
        return areaEntry;
    }
    void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB, int& highB) override
    {
        lowR = offsets[0];
        highR = offsets[1];
        lowG = offsets[2];
        highG = offsets[3];
        lowB = offsets[4];
        highB = offsets[5];
    }
    void GetMaskPixelLimits(int& maxCount, int& minCount) override
    {
        maxCount = 10000;
        minCount = 10;
    }
    void ClearAreaEntry() override { areaEntry = false; }
    void ClearActivePageCheck() override {}
    void ShowPanel(bool) override {}
};

struct FakeModePage1 : ModePage1Ops {
    bool start = false;
    int startQueries = 0;
    std::function<void()> onStartQuery;
    bool IsStartOn() override
    {
        ++startQueries;
        if (onStartQuery)
            onStartQuery();
        return start;
    }
    void ClearStart() override { start = false; }
    COLORREF GetFillColor() const override { return 0x000000FF; }
};

struct FakeModePage2 : ModePage2Ops {
    bool targetPick = false;
    int showTargetCalls = 0;
    bool IsTargetPickOn() override { return targetPick; }
    void ClearTargetPick() override { targetPick = false; }
    void ShowTargetColor() override { ++showTargetCalls; }
    COLORREF GetFillColor() const override { return 0x00FF0000; }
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
        app.m_pFunctionDlg = &functionDlg;
        app.m_pModePage1 = &page1;
        app.m_pModePage2 = &page2;
        ASSERT_NE(app.m_pTabList, nullptr);
        ASSERT_NE(app.m_pFileInfoDlg, nullptr);
    }
    void TearDown() override
    {
        COstranaApp& app = App();
        app.m_pFunctionDlg = nullptr;
        app.m_pModePage1 = nullptr;
        app.m_pModePage2 = nullptr;
        AppFixture::TearDown();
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

    // The colour the view shows at (x, y), as 0x00BBGGRR.
    COLORREF Shown(int x, int y)
    {
        return platform::RefFromColor(QColor(View()->PresentedFrame().pixel(x, y)));
    }
    COLORREF Loaded(int x, int y) const { return platform::RefFromColor(QColor(loaded.pixel(x, y))); }
    // The image part of the presented frame.
    QImage ShownImage() { return View()->PresentedFrame().copy(0, 0, loaded.width(), loaded.height()); }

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

    FakeFunctionDlg functionDlg;
    FakeModePage1 page1;
    FakeModePage2 page2;
    QImage loaded;
};
