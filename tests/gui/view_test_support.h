#pragma once
// Stand-ins for the panels and pages that the image view talks to, and a fixture that installs
// them into the analysis state and drives the view with mouse events.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <functional>
#include <string>
#include <vector>

#include "app/page_interfaces.h"
#include "gui/support/app_fixture.h"
#include "platform/device_context.h"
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

struct FakeTabList : TabListOps {
    std::vector<std::string> calls; // the list operations, in order
    bool labelsShown = false;
    COLORREF selectionColor = 0x004080FF;
    void ClearList() override { calls.push_back("ClearList"); }
    void SetupColumns() override { calls.push_back("SetupColumns"); }
    void FillManualRows() override { calls.push_back("FillManualRows"); }
    void FillAutoRows() override { calls.push_back("FillAutoRows"); }
    void RemoveLastManualRow() override { calls.push_back("RemoveLastManualRow"); }
    void RedrawPage() override { calls.push_back("RedrawPage"); }
    bool IsLabelShown() override { return labelsShown; }
    COLORREF GetSelectionColor() override { return selectionColor; }
};

struct CursorInfo {
    int x, y, r, g, b, gray;
    friend bool operator==(const CursorInfo&, const CursorInfo&) = default;
};

struct FakeFileInfo : FileInfoOps {
    std::vector<CursorInfo> cursorInfos;
    int updateInfoCalls = 0;
    void ShowCursorInfo(int x, int y, int r, int g, int b, int gray) override
    {
        cursorInfos.push_back({x, y, r, g, b, gray});
    }
    void ShowImageSize() override {}
    void ShowFileName() override {}
    void UpdateInfo() override { ++updateInfoCalls; }
};

inline void PrintTo(const CursorInfo& c, std::ostream* os)
{
    *os << "(" << c.x << "," << c.y << " rgb " << c.r << "," << c.g << "," << c.b << " grey " << c.gray << ")";
}

// A test image whose every pixel differs from its neighbours.
inline QImage PatternImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 29 + y * 3 + 17) & 0xFF, (y * 41 + x + 5) & 0xFF, (x * y + 90) & 0xFF));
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
        app.m_pTabList = &tabList;
        app.m_pFileInfoDlg = &fileInfo;
    }
    void TearDown() override
    {
        COstranaApp& app = App();
        app.m_pFunctionDlg = nullptr;
        app.m_pModePage1 = nullptr;
        app.m_pModePage2 = nullptr;
        app.m_pTabList = nullptr;
        app.m_pFileInfoDlg = nullptr;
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
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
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
    COLORREF Shown(int x, int y) { return platform::RefFromColor(QColor(View()->PresentedFrame().pixel(x, y))); }
    COLORREF Loaded(int x, int y) const { return platform::RefFromColor(QColor(loaded.pixel(x, y))); }
    // The image part of the presented frame.
    QImage ShownImage() { return View()->PresentedFrame().copy(0, 0, loaded.width(), loaded.height()); }

    FakeFunctionDlg functionDlg;
    FakeModePage1 page1;
    FakeModePage2 page2;
    FakeTabList tabList;
    FakeFileInfo fileInfo;
    QImage loaded;
};
