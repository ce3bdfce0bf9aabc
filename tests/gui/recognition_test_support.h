#pragma once
// Shared by the end-to-end recognition tests: a fixture image of cells drawn by the test, the
// buttons of the operation panel pressed as the user presses them, what the result pages show,
// actions run from inside the progress window's pump, and the literal engines run on a copy of
// the image as the yardstick.
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <cstring>
#include <functional>
#include <vector>

#include "gui/view_test_support.h"
#include "platform/commands.h"
#include "view/progress_dlg.h"
#include "reference/literal_engines.h"
#include "reference/literal_recognition.h"
#include "res/dialog_progress.h"

namespace recogtest {

struct Cell {
    int cx, cy, radius;
    QRgb color;
};

constexpr QRgb kBackground = qRgb(200, 200, 180);
constexpr COLORREF kRed = 0x000000FF;

// Discs of cell colour on a light background: different sizes and shades (a shading pattern
// inside each disc, so the means are not just one colour's grey), one cell cut by column 0 and
// a 2 x 2 speck below the default minimum of 10 pixels.
inline const std::vector<Cell>& Cells()
{
    static const std::vector<Cell> cells = {
        {20, 20, 6, qRgb(120, 40, 60)}, {50, 22, 4, qRgb(130, 45, 62)}, {85, 18, 7, qRgb(110, 35, 70)},
        {25, 55, 5, qRgb(125, 50, 55)}, {60, 60, 8, qRgb(140, 42, 66)}, {95, 62, 3, qRgb(118, 38, 58)},
        {40, 78, 4, qRgb(122, 44, 61)}, {2, 42, 3, qRgb(128, 41, 63)},
    };
    return cells;
}
constexpr QPoint kSpeck(100, 80); // top-left of the 2 x 2 speck

inline bool InCell(const Cell& c, int x, int y)
{
    return (x - c.cx) * (x - c.cx) + (y - c.cy) * (y - c.cy) <= c.radius * c.radius;
}
inline int CellPixels(const Cell& c)
{
    int n = 0;
    for (int y = c.cy - c.radius; y <= c.cy + c.radius; ++y)
        for (int x = c.cx - c.radius; x <= c.cx + c.radius; ++x)
            n += InCell(c, x, y);
    return n;
}

inline QImage CellsImage(int width = 120, int height = 90)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kBackground);
    for (const Cell& c : Cells())
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (InCell(c, x, y)) {
                    const int shade = (x * 7 + y * 3) % 5;
                    image.setPixel(
                        x, y,
                        qRgb(qRed(c.color) + shade, qGreen(c.color) + 2 * shade, qBlue(c.color) + shade));
                }
    for (int y = kSpeck.y(); y < kSpeck.y() + 2; ++y)
        for (int x = kSpeck.x(); x < kSpeck.x() + 2; ++x)
            image.setPixel(x, y, Cells()[0].color);
    return image;
}

// What runs inside the progress window's pump; the hook is a plain function, so the action
// lives here.
inline std::function<void(ProgressDlg&)>& PumpAction()
{
    static std::function<void(ProgressDlg&)> action;
    return action;
}
inline void RunPumpAction(ProgressDlg& dialog)
{
    if (PumpAction())
        PumpAction()(dialog);
}

// The progress windows that exist now.
inline std::vector<ProgressDlg*> ProgressWindows()
{
    std::vector<ProgressDlg*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<ProgressDlg*>(w))
            found.push_back(dialog);
    return found;
}

// Records every position the progress bar of a progress window takes, from the moment the
// window is shown.
class ProgressRecorder : public QObject {
public:
    ProgressRecorder() { qApp->installEventFilter(this); }
    ~ProgressRecorder() override { qApp->removeEventFilter(this); }
    std::vector<int> positions;
    QString title;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<ProgressDlg*>(watched); dialog && dialog->ProgressBar()) {
                title = dialog->windowTitle();
                connect(dialog->ProgressBar(), &QProgressBar::valueChanged, this,
                        [this](int value) { positions.push_back(value); });
            }
        return false;
    }
};

// Settings of a run or click, as the panel holds them.
struct Settings {
    int low = -100;
    int high = 100;
    int maxCount = 10000;
    int minCount = 10;
    COLORREF fill = kRed;
};

// An automatic run's host for the literal engine.
class FixedRunHost : public AutoRunHost {
public:
    explicit FixedRunHost(const Settings& s) : m_s(s) {}
    void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB, int& highB) override
    {
        lowR = lowG = lowB = m_s.low;
        highR = highG = highB = m_s.high;
    }
    void GetMaskPixelLimits(int& maxCount, int& minCount) override
    {
        maxCount = m_s.maxCount;
        minCount = m_s.minCount;
    }
    COLORREF GetFillColor() override { return m_s.fill; }
    void SetProgress(int) override {}
    bool PumpMessages() override { return false; }

private:
    Settings m_s;
};

// A copy of the loaded image (planes, empty label maps, the search area) for the literal
// engines, and the off-screen image they paint.
struct Reference {
    AnalysisState state;
    QImage painted;

    Reference(const AnalysisState& app, const QImage& loaded)
        : painted(loaded.convertToFormat(QImage::Format_RGB32))
    {
        const std::size_t n = app.PixelCount();
        state.m_width = app.m_width;
        state.m_height = app.m_height;
        state.m_imageLoaded = app.m_imageLoaded;
        state.m_red.reset(new std::uint8_t[n]);
        state.m_green.reset(new std::uint8_t[n]);
        state.m_blue.reset(new std::uint8_t[n]);
        std::memcpy(state.m_red.get(), app.m_red.get(), n);
        std::memcpy(state.m_green.get(), app.m_green.get(), n);
        std::memcpy(state.m_blue.get(), app.m_blue.get(), n);
        state.m_manual.labelMap.reset(new int[n]);
        state.m_auto.labelMap.reset(new int[n]);
        std::fill_n(state.m_manual.labelMap.get(), n, -1);
        std::fill_n(state.m_auto.labelMap.get(), n, -1);
        state.m_targetColor = app.m_targetColor;
        state.m_areaClosed = app.m_areaClosed;
        state.m_curveCount = app.m_curveCount;
        if (app.m_areaClosed && app.m_curveCount > 0) {
            state.m_curveX.reset(new float[static_cast<std::size_t>(app.m_curveCount)]);
            state.m_curveY.reset(new float[static_cast<std::size_t>(app.m_curveCount)]);
            std::memcpy(state.m_curveX.get(), app.m_curveX.get(), sizeof(float) * app.m_curveCount);
            std::memcpy(state.m_curveY.get(), app.m_curveY.get(), sizeof(float) * app.m_curveCount);
        }
    }
    PixelSurface Surface()
    {
        return {reinterpret_cast<std::uint32_t*>(painted.bits()), painted.width(), painted.height(),
                painted.bytesPerLine() / 4};
    }
    AutoOutcome Run(const Settings& s)
    {
        FixedRunHost host(s);
        return ref::RecognizeAutomatic(state, host, Surface());
    }
    // A click on the unpainted image: the window around the plane colour at the click.
    ManualOutcome Click(int x, int y, const Settings& s)
    {
        const std::size_t i = static_cast<std::size_t>(y) * state.m_width + x;
        const ColorWindow window = MakeColorWindow(state.m_red[i], state.m_green[i], state.m_blue[i], s.low,
                                                   s.high, s.low, s.high, s.low, s.high);
        return ref::RecognizeManual(state, x, y, &window, s.maxCount, s.minCount, s.fill, Surface());
    }
};

// The parts of a result set that the run or click wrote, compared.
inline void ExpectSameRegions(const RegionSet& got, const RegionSet& want, std::size_t pixels)
{
    ASSERT_EQ(got.count, want.count);
    // A map the program has not made yet holds no labels.
    for (std::size_t i = 0; i < pixels; ++i)
        ASSERT_EQ(got.labelMap ? got.labelMap[i] : -1, want.labelMap[i]) << "pixel " << i;
    for (int s = 0; s < want.count; ++s) {
        const auto k = static_cast<std::size_t>(s);
        EXPECT_EQ(got.pixelCount[k], want.pixelCount[k]) << "slot " << s;
        EXPECT_EQ(got.meanGray[k], want.meanGray[k]) << "slot " << s;
        EXPECT_EQ(got.position[k], want.position[k]) << "slot " << s;
    }
}

class RecognitionFixture : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        ProgressDlg::SetPumpHook(&RunPumpAction);
    }
    void TearDown() override
    {
        ProgressDlg::SetPumpHook(nullptr);
        PumpAction() = nullptr;
        ViewFixture::TearDown();
    }

    COstranaView* OpenCells() { return Open(CellsImage()); }

    void Press(platform::Dialog& dialog, int id) { Button(dialog, id)->click(); }
    TAB_DLG1& Page1() { return OperationPanel().Page1(); }
    TAB_DLG2& Page2() { return OperationPanel().Page2(); }
    void Undo() { Press(Page1(), res::IDC_PAGE1_UNDO); }
    void ClearAllMode1() { Press(Page1(), res::IDC_PAGE1_CLEAR_ALL); }
    void Execute() { Press(Page2(), res::IDC_PAGE2_EXECUTE); }
    void SetLimits(int maxCount, int minCount)
    {
        OperationPanel().controlAs<QLineEdit>(res::IDC_FUNC_MAX_PIXELS)->setText(QString::number(maxCount));
        OperationPanel().controlAs<QLineEdit>(res::IDC_FUNC_MIN_PIXELS)->setText(QString::number(minCount));
    }
    QTabBar* ModeTabs() { return OperationPanel().controlAs<QTabBar>(res::IDC_FUNC_TAB); }

    // Mode 2 with the target picked on the image at `at`.
    void PickTarget(QPoint at)
    {
        SelectModeTab(1);
        SetTargetPick(true);
        Click(at);
    }
    // Control points by right clicks, then closed by a double click at the last one (with
    // nothing switched on that the first press would do).
    void CloseArea(const std::vector<QPoint>& points)
    {
        for (QPoint p : points)
            Click(p, Qt::RightButton);
        DoubleClick(points.back());
        ASSERT_TRUE(App().m_areaClosed);
    }

    // Runs `action` at the first pump of the next run only.
    void AtFirstPump(std::function<void(ProgressDlg&)> action)
    {
        auto done = std::make_shared<bool>(false);
        PumpAction() = [action, done](ProgressDlg& dialog) {
            if (*done)
                return;
            *done = true;
            action(dialog);
        };
    }
    static void PressCancel(ProgressDlg& dialog)
    {
        dialog.controlAs<QPushButton>(platform::IDCANCEL)->click();
    }

    // A row of the list as the user reads it.
    QStringList Row(int row)
    {
        QAbstractItemModel* model = ListPage().List()->model();
        QStringList cells;
        for (int c = 0; c < 3; ++c)
            cells << model->data(model->index(row, c)).toString();
        return cells;
    }
    // Every row of the list against the regions of `set`, numbered from 1.
    void ExpectRows(const RegionSet& set)
    {
        ASSERT_EQ(ListRows(), set.count);
        for (int s = 0; s < set.count; ++s) {
            const auto k = static_cast<std::size_t>(s);
            EXPECT_EQ(Row(s), (QStringList{QString::number(s + 1), QString::number(set.pixelCount[k]),
                                           QString::number(set.meanGray[k])}))
                << "row " << s;
        }
    }
    // The histogram counts every region held.
    void ExpectHistogramOf(const RegionSet& set)
    {
        EXPECT_TRUE(App().m_histogramReady);
        const auto& bins = ResultPanel().HistogramPage().BinCounts();
        int total = 0;
        for (int b : bins)
            total += b;
        EXPECT_EQ(total, set.count);
    }
    // The image part of what the window shows, against the loaded image with `labels`'
    // labelled pixels in `fill`.
    void ExpectShownPainted(const int* labels, COLORREF fill) { ExpectPainted(ShownImage(), labels, fill); }
    // The same for the off-screen image, without the overlays.
    void ExpectOffscreenPainted(const int* labels, COLORREF fill)
    {
        ExpectPainted(View()->OffscreenImage(), labels, fill);
    }
    void ExpectPainted(const QImage& image, const int* labels, COLORREF fill)
    {
        int wrong = 0;
        for (int y = 0; y < loaded.height(); ++y)
            for (int x = 0; x < loaded.width(); ++x) {
                const bool painted = labels[static_cast<std::size_t>(y) * loaded.width() + x] >= 0;
                const COLORREF want = painted ? fill : Loaded(x, y);
                wrong += platform::RefFromColor(QColor(image.pixel(x, y))) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
    void ExpectShownUnpainted() { EXPECT_EQ(ShownImage(), loaded); }
    QString Info(int id) { return InfoBox(id); }
};

} // namespace recogtest
