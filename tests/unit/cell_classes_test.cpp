// Classes of cells in the results: the class every recognition gives its regions, the colour
// they are painted in, and the workflow's changes of a region's class and of the list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/state/analysis_state.h"
#include "core/state/cell_classes.h"
#include "core/workflow/workflow.h"
#include "engine_test_support.h"

namespace {

using namespace enginetest;

constexpr COLORREF kFill = MakeColorRef(255, 0, 0);
constexpr COLORREF kBlue = MakeColorRef(0, 0, 255);

// The off-screen image of the tests: what the recognitions paint into and read back.
class SurfaceDisplay final : public ImageDisplay {
public:
    explicit SurfaceDisplay(const AnalysisState& s) : surface(s) {}
    void AdoptImage(DecodedImage&) override {}
    PixelSurface Surface() override { return surface.view; }
    bool ShownColor(int x, int y, COLORREF& color) override
    {
        color = surface.view.GetPixel(x, y);
        return true;
    }
    void Invalidate() override { ++invalidated; }
    enginetest::Surface surface;
    int invalidated = 0;
};

struct Panels : FunctionDlgOps, ModePage1Ops, ModePage2Ops {
    bool IsAreaEntryOn() override { return false; }
    void GetToleranceOffsets(int&, int&, int&, int&, int&, int&) override {}
    void GetMaskPixelLimits(int& maxCount, int& minCount) override
    {
        maxCount = 100000;
        minCount = 1;
    }
    void ClearAreaEntry() override {}
    void ClearActivePageCheck() override {}
    void ShowPanel(bool) override {}
    bool IsStartOn() override { return true; }
    void ClearStart() override {}
    bool IsTargetPickOn() override { return false; }
    void ClearTargetPick() override {}
    void ShowTargetColor() override {}
    COLORREF GetFillColor() const override { return kFill; }
};

struct NoPump : RunProgress {
    void SetProgress(int) override {}
    bool PumpMessages() override { return false; }
};

// Four dark 3 x 3 squares on white, in the corners of a 20 x 12 image.
struct Fixture {
    // The image loaded before the display takes its planes.
    static const AnalysisState& Loaded(AnalysisState& s)
    {
        LoadImage(s, 20, 12, [](int x, int y) {
            const bool square = (x % 16 >= 2 && x % 16 < 5) && (y % 7 >= 2 && y % 7 < 5);
            return square ? Rgb{30, 30, 30} : Rgb{250, 250, 250};
        });
        return s;
    }

    Fixture() : display(Loaded(state))
    {
        state.m_pFunctionDlg = &panels;
        state.m_pModePage1 = &panels;
        state.m_pModePage2 = &panels;
        state.m_targetColor = {30, 30, 30};
        flow.SetDisplay(&display);
    }
    // The colour painted at each pixel of the map's regions, or 0 where there is none.
    std::vector<COLORREF> PaintedRegions(const RegionSet& set)
    {
        std::vector<COLORREF> out(state.PixelCount(), 0);
        for (std::size_t i = 0; i < out.size(); ++i)
            if (set.labelMap[i] >= 0)
                out[i] = display.surface.bits[i] & 0xFFFFFFu;
        return out;
    }
    std::vector<COLORREF> Expected(const RegionSet& set, const std::vector<COLORREF>& colorOfClass)
    {
        std::vector<COLORREF> out(state.PixelCount(), 0);
        for (std::size_t i = 0; i < out.size(); ++i)
            if (set.labelMap[i] >= 0)
                out[i] = PixelSurface::FromColorRef(colorOfClass[set.regionClass[set.labelMap[i]]]) & 0xFFFFFFu;
        return out;
    }

    AnalysisState state;
    Panels panels;
    Workflow flow{state};
    SurfaceDisplay display;
};

// Mode 1 and Mode 2 give their regions the current class and paint them in its colour; the
// first class, drawn in the fill colour, paints as a run always has.
TEST(CellClasses, RecognitionsTakeTheCurrentClass)
{
    Fixture f;
    ASSERT_EQ(f.state.m_classes, DefaultCellClasses());
    f.state.m_mode = MODE_MANUAL;
    ASSERT_EQ(f.flow.RecognizeManual(3, 3), ManualOutcome::Stored);
    ASSERT_TRUE(f.flow.SetCurrentClass(1));
    ASSERT_EQ(f.flow.RecognizeManual(19, 3), ManualOutcome::Stored);
    ASSERT_EQ(f.state.m_manual.count, 2);
    EXPECT_EQ(f.state.m_manual.regionClass[0], 0);
    EXPECT_EQ(f.state.m_manual.regionClass[1], 1);
    EXPECT_EQ(f.PaintedRegions(f.state.m_manual), f.Expected(f.state.m_manual, {kFill, kBlue}));
    // The newest region taken back leaves its slot to the next click as the first class.
    f.flow.UndoLastManual();
    EXPECT_EQ(f.state.m_manual.regionClass[1], 0);

    EXPECT_FALSE(f.flow.SetCurrentClass(2));
    EXPECT_EQ(f.state.m_currentClass, 1);

    f.state.m_mode = MODE_AUTO;
    NoPump progress;
    for (const int cls : {0, 1}) {
        ASSERT_TRUE(f.flow.SetCurrentClass(cls));
        ASSERT_EQ(f.flow.RunAutomatic(progress), AutoOutcome::Completed);
        ASSERT_EQ(f.state.m_auto.count, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(f.state.m_auto.regionClass[static_cast<std::size_t>(i)], cls);
        EXPECT_EQ(f.PaintedRegions(f.state.m_auto), f.Expected(f.state.m_auto, {kFill, kBlue}));
    }
    // A clear leaves every slot of the first class.
    f.flow.ClearAll();
    for (const std::uint8_t c : f.state.m_auto.regionClass)
        ASSERT_EQ(c, 0);
}

// A change of class repaints exactly the regions changed, refreshes the pages once and marks
// the results changed; a change to nothing new, a class not in the list or a change during
// nothing held changes nothing.
TEST(CellClasses, RegionClassChangesAndRefusals)
{
    Fixture f;
    f.state.m_mode = MODE_AUTO;
    NoPump progress;
    ASSERT_EQ(f.flow.RunAutomatic(progress), AutoOutcome::Completed);
    const std::vector<std::uint32_t> before = f.display.surface.bits;
    const std::uint64_t version = f.flow.ResultsVersion();

    EXPECT_FALSE(f.flow.SetRegionClass({0, 1}, 0));       // already of class 0
    EXPECT_FALSE(f.flow.SetRegionClass({0}, 2));          // no third class
    EXPECT_FALSE(f.flow.SetRegionClass({-1, 4, 99}, 1));  // no such regions
    EXPECT_FALSE(f.flow.SetRegionClass({}, 1));
    EXPECT_EQ(f.display.surface.bits, before);
    EXPECT_EQ(f.flow.ResultsVersion(), version);

    EXPECT_TRUE(f.flow.SetRegionClass({2, 0, 2, 17}, 1));
    EXPECT_GT(f.flow.ResultsVersion(), version);
    const std::vector<std::uint8_t> want = {1, 0, 1, 0};
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(f.state.m_auto.regionClass[i], want[i]) << i;
    EXPECT_EQ(f.PaintedRegions(f.state.m_auto), f.Expected(f.state.m_auto, {kFill, kBlue}));
    // Pixels outside the regions stay as they were.
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (f.state.m_auto.labelMap[i] < 0) {
            ASSERT_EQ(f.display.surface.bits[i], before[i]) << i;
        }
    }

    // Back to the first class: the image as the run painted it, bit for bit.
    EXPECT_TRUE(f.flow.SetRegionClass({0, 1, 2, 3}, 0));
    EXPECT_EQ(f.display.surface.bits, before);
}

// While a run pumps, every change of classes is refused: the run's regions take the class
// current when it began, in that class's colour.
TEST(CellClasses, ChangesDuringARunAreRefused)
{
    Fixture f;
    f.state.m_mode = MODE_AUTO;
    NoPump first;
    ASSERT_EQ(f.flow.RunAutomatic(first), AutoOutcome::Completed);
    struct Meddling : RunProgress {
        Workflow* flow = nullptr;
        int calls = 0;
        int accepted = 0;
        void SetProgress(int) override {}
        bool PumpMessages() override
        {
            ++calls;
            accepted += flow->SetCurrentClass(1);
            accepted += flow->SetRegionClass({0}, 1);
            accepted += flow->SetCellClasses({{"x", kBlue}});
            accepted += flow->RemoveCellClass(1);
            return false;
        }
    } meddling;
    meddling.flow = &f.flow;
    f.flow.SetPumpInterval(std::chrono::steady_clock::duration::zero());
    ASSERT_EQ(f.flow.RunAutomatic(meddling), AutoOutcome::Completed);
    ASSERT_GT(meddling.calls, 0);
    EXPECT_EQ(meddling.accepted, 0);
    EXPECT_EQ(f.state.m_classes, DefaultCellClasses());
    EXPECT_EQ(f.state.m_currentClass, 0);
    for (int i = 0; i < f.state.m_auto.count; ++i)
        EXPECT_EQ(f.state.m_auto.regionClass[static_cast<std::size_t>(i)], 0);
    EXPECT_EQ(f.PaintedRegions(f.state.m_auto), f.Expected(f.state.m_auto, {kFill, kBlue}));
}

// A new list: colours repainted, regions and the current class of a class gone fall back to
// the first; lists out of bounds are refused.
TEST(CellClasses, NewListRepaintsAndFallsBack)
{
    Fixture f;
    f.state.m_mode = MODE_AUTO;
    NoPump progress;
    ASSERT_EQ(f.flow.RunAutomatic(progress), AutoOutcome::Completed);
    const COLORREF green = MakeColorRef(0, 200, 0), grey = MakeColorRef(90, 90, 90);
    ASSERT_TRUE(f.flow.SetCellClasses({{"a", kFillClassColor}, {"b", kBlue}, {"c", green}}));
    ASSERT_TRUE(f.flow.SetRegionClass({1}, 1));
    ASSERT_TRUE(f.flow.SetRegionClass({2, 3}, 2));
    ASSERT_TRUE(f.flow.SetCurrentClass(2));
    EXPECT_EQ(f.PaintedRegions(f.state.m_auto), f.Expected(f.state.m_auto, {kFill, kBlue, green}));

    ASSERT_TRUE(f.flow.SetCellClasses({{"a", grey}, {"b", green}}));
    const std::vector<std::uint8_t> want = {0, 1, 0, 0};
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(f.state.m_auto.regionClass[i], want[i]) << i;
    EXPECT_EQ(f.state.m_currentClass, 0);
    EXPECT_EQ(f.PaintedRegions(f.state.m_auto), f.Expected(f.state.m_auto, {grey, green}));

    const std::vector<CellClass> held = f.state.m_classes;
    EXPECT_FALSE(f.flow.SetCellClasses({}));
    EXPECT_FALSE(f.flow.SetCellClasses({{"a", grey}, {"", green}}));
    EXPECT_FALSE(f.flow.SetCellClasses(std::vector<CellClass>(kMaxClasses + 1, CellClass{"x", grey})));
    EXPECT_EQ(f.state.m_classes, held);
}

} // namespace

// A change of the list is a step with the regions it re-classes: undone, the list, every
// region's class and its colour come back together, so no region is left with a number the
// list no longer has; redone, the change is made again.
TEST(CellClasses, ListChangesAreUndoneWithTheRegionsTheyReclassed)
{
    Fixture f;
    f.state.m_mode = MODE_AUTO;
    constexpr COLORREF kGreen = MakeColorRef(0, 200, 0);
    ASSERT_TRUE(f.flow.SetCellClasses({{"陽性", kFillClassColor}, {"陰性", kBlue}, {"不明", kGreen}}));
    NoPump run;
    ASSERT_EQ(f.flow.RunAutomatic(run), AutoOutcome::Completed);
    ASSERT_EQ(f.state.m_auto.count, 4);
    ASSERT_TRUE(f.flow.SetRegionClass({1}, 1));
    ASSERT_TRUE(f.flow.SetRegionClass({2, 3}, 2));
    const std::vector<CellClass> three = f.state.m_classes;
    const std::vector<std::uint8_t> classesBefore(f.state.m_auto.regionClass.begin(), f.state.m_auto.regionClass.begin() + 4);
    const std::vector<COLORREF> paintedBefore = f.PaintedRegions(f.state.m_auto);
    ASSERT_EQ(paintedBefore, f.Expected(f.state.m_auto, {kFill, kBlue, kGreen}));

    struct Change {
        const char* what;
        bool (*apply)(Workflow&);
        std::vector<std::uint8_t> classesAfter;
    };
    const Change changes[] = {
        {"the middle class removed", [](Workflow& w) { return w.RemoveCellClass(1); }, {0, 0, 1, 1}},
        {"a list of one class", [](Workflow& w) { return w.SetCellClasses({{"細胞", kFillClassColor}}); }, {0, 0, 0, 0}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.apply(f.flow));
        const std::vector<CellClass> after = f.state.m_classes;
        ASSERT_EQ(std::vector<std::uint8_t>(f.state.m_auto.regionClass.begin(), f.state.m_auto.regionClass.begin() + 4),
                  c.classesAfter);

        ASSERT_TRUE(f.flow.Undo());
        EXPECT_EQ(f.state.m_classes, three);
        EXPECT_EQ(std::vector<std::uint8_t>(f.state.m_auto.regionClass.begin(), f.state.m_auto.regionClass.begin() + 4),
                  classesBefore);
        EXPECT_EQ(f.PaintedRegions(f.state.m_auto), paintedBefore);

        ASSERT_TRUE(f.flow.Redo());
        EXPECT_EQ(f.state.m_classes, after);
        EXPECT_EQ(std::vector<std::uint8_t>(f.state.m_auto.regionClass.begin(), f.state.m_auto.regionClass.begin() + 4),
                  c.classesAfter);
        ASSERT_TRUE(f.flow.Undo());
    }
    // Further back, the class changes of the regions, then the run, as before.
    ASSERT_TRUE(f.flow.Undo());
    EXPECT_EQ(f.state.m_auto.regionClass[1], 1);
    EXPECT_EQ(f.state.m_auto.regionClass[2], 0);
    ASSERT_TRUE(f.flow.Undo());
    EXPECT_EQ(f.state.m_auto.regionClass[1], 0);
    EXPECT_EQ(f.state.m_classes, three);
}
