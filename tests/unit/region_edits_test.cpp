// The edits of the results (delete, merge, split, add, renumber) and the history that undoes
// and redoes them with every recognition, on designed regions and on seeded random walks.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/edit/edit_history.h"
#include "core/edit/region_edits.h"
#include "core/results/clipboard_tables.h"
#include "core/results/label_map_hash.h"
#include "core/results/measure_lines.h"
#include "core/results/record_lines.h"
#include "core/state/message_reporter.h"
#include "core/workflow/workflow.h"
#include "res/strings_edit.h"

namespace {

using edit::EditOutcome;

struct Messages : MessageReporter {
    std::vector<std::string> shown;
    Messages() { SetMessageReporter(this); }
    ~Messages() override { SetMessageReporter(nullptr); }
    void Report(std::string_view text, std::string_view) override { shown.emplace_back(text); }
};

struct Panel : FunctionDlgOps {
    bool IsAreaEntryOn() override { return false; }
    void GetToleranceOffsets(int&, int&, int&, int&, int&, int&) override {}
    void GetMaskPixelLimits(int& maxCount, int& minCount) override
    {
        maxCount = 1000000;
        minCount = 1;
    }
    void ClearAreaEntry() override {}
    void ClearActivePageCheck() override {}
    void ShowPanel(bool) override {}
};

// The off-screen image as the view keeps it.
struct Display : ImageDisplay {
    std::unique_ptr<std::uint32_t[]> bits;
    int width = 0;
    int height = 0;
    void AdoptImage(DecodedImage& image) override
    {
        bits = std::move(image.bitmap);
        width = image.width;
        height = image.height;
    }
    PixelSurface Surface() override { return {bits.get(), width, height, width}; }
    bool ShownColor(int x, int y, COLORREF& color) override
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return false;
        color = PixelSurface::ToColorRef(bits[static_cast<std::size_t>(y) * width + x]);
        return true;
    }
    void Invalidate() override {}
};

struct Progress : RunProgress {
    std::function<void()> onPump;
    void SetProgress(int) override {}
    bool PumpMessages() override
    {
        if (onPump)
            onPump();
        return false;
    }
};

constexpr int kBackground = 30;

// A state, workflow and display around an image whose pixels `colour` gives.
struct Bench {
    Messages messages;
    AnalysisState state;
    Panel panel;
    Display display;
    Workflow flow{state};

    template <class Colour>
    Bench(int width, int height, Colour colour)
    {
        state.m_pFunctionDlg = &panel;
        flow.SetDisplay(&display);
        DecodedImage image;
        image.width = width;
        image.height = height;
        const std::size_t n = static_cast<std::size_t>(width) * height;
        image.bitmap.reset(new std::uint32_t[n]);
        image.red.reset(new std::uint8_t[n]);
        image.green.reset(new std::uint8_t[n]);
        image.blue.reset(new std::uint8_t[n]);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * width + x;
                const std::array<int, 3> c = colour(x, y);
                image.red[i] = static_cast<std::uint8_t>(c[0]);
                image.green[i] = static_cast<std::uint8_t>(c[1]);
                image.blue[i] = static_cast<std::uint8_t>(c[2]);
                image.bitmap[i] = PixelSurface::FromColorRef(MakeColorRef(c[0], c[1], c[2]));
            }
        flow.ReplaceImage(std::move(image), "test.png");
    }
    int At(int x, int y) const { return state.ActiveSet().labelMap[static_cast<std::size_t>(y) * state.m_width + x]; }

    // The regions of a label map (-1 or 0 .. count - 1) become Mode 2's results as an import.
    bool Install(const std::vector<int>& labels)
    {
        const int count = labels.empty() ? 0 : *std::max_element(labels.begin(), labels.end()) + 1;
        std::vector<int> pixels(static_cast<std::size_t>(count), 0);
        std::vector<Point> first(static_cast<std::size_t>(count), Point{-1, -1});
        std::vector<std::int64_t> total(static_cast<std::size_t>(count), 0);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const int k = labels[i];
            if (k < 0)
                continue;
            ++pixels[static_cast<std::size_t>(k)];
            if (first[static_cast<std::size_t>(k)].x < 0)
                first[static_cast<std::size_t>(k)] = {static_cast<int>(i % state.m_width), static_cast<int>(i / state.m_width)};
            total[static_cast<std::size_t>(k)] =
                AddAutoGray(total[static_cast<std::size_t>(k)], state.m_red[i], state.m_green[i], state.m_blue[i]);
        }
        std::vector<int> mean(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k)
            mean[static_cast<std::size_t>(k)] = pixels[static_cast<std::size_t>(k)]
                                                    ? static_cast<int>(total[static_cast<std::size_t>(k)] / pixels[static_cast<std::size_t>(k)])
                                                    : 0;
        state.m_mode = MODE_AUTO;
        return flow.InstallAutoRegions(labels.data(), count, pixels.data(), first.data(), mean.data());
    }
};

// Everything the user can read of the results, and the pixels shown.
struct Seen {
    std::uint64_t manualMap = 0;
    std::uint64_t autoMap = 0;
    std::uint64_t surface = 0;
    std::string regions;
    std::string summary;
    std::string measures;
    std::string clipboard;
    std::vector<RegionSlot> manualSlots;
    std::vector<RegionSlot> autoSlots;
    int manualCount = 0;
    int autoCount = 0;
    Mode resultMode = RESULT_NONE;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// Which of the things seen differ, for the failure's message.
std::string Differences(const Seen& a, const Seen& b)
{
    std::string out;
    auto note = [&](bool same, const char* what) {
        if (!same)
            out += std::string(" ") + what;
    };
    note(a.manualMap == b.manualMap, "manual-map");
    note(a.autoMap == b.autoMap, "auto-map");
    note(a.surface == b.surface, "pixels-shown");
    note(a.regions == b.regions, "regions");
    note(a.summary == b.summary, "summary");
    note(a.measures == b.measures, "measures");
    note(a.clipboard == b.clipboard, "clipboard");
    note(a.manualSlots == b.manualSlots, "manual-records");
    note(a.autoSlots == b.autoSlots, "auto-records");
    note(a.manualCount == b.manualCount && a.autoCount == b.autoCount, "counts");
    note(a.resultMode == b.resultMode, "result-mode");
    return out;
}

std::vector<RegionSlot> SlotsOf(const RegionSet& set)
{
    std::vector<RegionSlot> out;
    for (int k = 0; k < set.count; ++k)
        out.push_back(set.SlotOf(k));
    return out;
}

// `withMeasures` false leaves out the measures and the clipboard's table, which follow from the
// maps and records compared (for walks over thousands of regions).
Seen SeenOf(Bench& b, bool withMeasures = true)
{
    const AnalysisState& s = b.state;
    Seen seen;
    const std::size_t n = s.PixelCount();
    seen.manualMap = s.m_manual.labelMap ? results::HashLabelMap(s.m_manual.labelMap.get(), n) : results::HashUnlabelledMap(n);
    seen.autoMap = s.m_auto.labelMap ? results::HashLabelMap(s.m_auto.labelMap.get(), n) : results::HashUnlabelledMap(n);
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ b.display.bits[i]) * 1099511628211ull;
    seen.surface = h;
    seen.regions = records::RegionLines("f", records::RegionsOf(s), records::TableFormat::Tsv);
    seen.summary = records::SummaryLine("f", records::SummaryOf(s), records::TableFormat::Tsv);
    if (withMeasures) {
        seen.measures = records::MeasureLines("f", records::MeasuresOf(s), 0, records::TableFormat::Tsv);
        tables::BuildRegionTable(s, seen.clipboard);
    }
    seen.manualSlots = SlotsOf(s.m_manual);
    seen.autoSlots = SlotsOf(s.m_auto);
    seen.manualCount = s.m_manual.count;
    seen.autoCount = s.m_auto.count;
    seen.resultMode = s.m_resultMode;
    return seen;
}

// The records of every slot, counted the plain way from the label map over the whole image.
void ExpectRecordsMatchMap(const AnalysisState& s, const RegionSet& set, bool manualRule)
{
    if (!set.labelMap)
        return;
    const std::size_t n = s.PixelCount();
    std::vector<int> pixels(static_cast<std::size_t>(set.Capacity()), 0);
    std::vector<std::int64_t> total(static_cast<std::size_t>(set.Capacity()), 0);
    for (std::size_t i = 0; i < n; ++i) {
        const int k = set.labelMap[i];
        if (k < 0)
            continue;
        ASSERT_LT(k, set.count) << "a pixel labelled past the slots handed out";
        ++pixels[static_cast<std::size_t>(k)];
        total[static_cast<std::size_t>(k)] = manualRule ? AddManualGray(total[static_cast<std::size_t>(k)], s.m_red[i], s.m_green[i], s.m_blue[i])
                                                        : AddAutoGray(total[static_cast<std::size_t>(k)], s.m_red[i], s.m_green[i], s.m_blue[i]);
    }
    for (int k = 0; k < set.count; ++k) {
        const auto i = static_cast<std::size_t>(k);
        ASSERT_EQ(set.pixelCount[i], pixels[i]) << "slot " << k;
        if (pixels[i] > 0) {
            ASSERT_EQ(set.meanGray[i], static_cast<int>(total[i] / pixels[i])) << "slot " << k;
        }
    }
}

// The measures the tables show are those a separate pass over the map measures now, whether
// the run that made the regions measured them or not.
void ExpectMeasuresOfTheMapNow(AnalysisState& s)
{
    const std::string shown = records::MeasureLines("f", records::MeasuresOf(s), 0, records::TableFormat::Tsv);
    AnalysisState::HeldMeasures held = std::move(s.m_autoMeasures);
    s.m_autoMeasures = {};
    const std::string fresh = records::MeasureLines("f", records::MeasuresOf(s), 0, records::TableFormat::Tsv);
    s.m_autoMeasures = std::move(held);
    EXPECT_EQ(shown, fresh);
}

// Rectangles [x0, x1] x [y0, y1] as a label map, label = index in the list.
std::vector<int> Rectangles(int width, int height, const std::vector<std::array<int, 4>>& boxes)
{
    std::vector<int> labels(static_cast<std::size_t>(width) * height, -1);
    for (std::size_t k = 0; k < boxes.size(); ++k)
        for (int y = boxes[k][1]; y <= boxes[k][3]; ++y)
            for (int x = boxes[k][0]; x <= boxes[k][2]; ++x)
                labels[static_cast<std::size_t>(y) * width + x] = static_cast<int>(k);
    return labels;
}

std::array<int, 3> Shade(int x, int y) { return {kBackground + (x * 7 + y * 3) % 50, 90 + (x * y) % 60, 40 + y % 30}; }

// Three regions: 1 and 2 touch along an edge, 3 stands apart.
const std::vector<std::array<int, 4>> kDesigned = {{4, 4, 13, 11}, {14, 4, 21, 11}, {30, 20, 41, 27}};

std::vector<int> Numbers(const AnalysisState& s)
{
    std::vector<int> out;
    for (const records::RegionRecord& r : records::RegionsOf(s))
        out.push_back(r.label);
    return out;
}

} // namespace

// Delete keeps the other numbers; a click outside every region and slots not held do nothing.
TEST(RegionEdits, DeleteKeepsNumbersAndSkipsEmptiedSlotsEverywhere)
{
    Bench b(48, 32, Shade);
    ASSERT_TRUE(b.Install(Rectangles(48, 32, kDesigned)));
    EXPECT_EQ(b.flow.DeleteRegionAt(0, 0), EditOutcome::NothingToDo);
    EXPECT_EQ(b.flow.DeleteRegionAt(15, 5), EditOutcome::Done);
    EXPECT_EQ(b.flow.DeleteRegions({1}), EditOutcome::NothingToDo); // emptied already
    EXPECT_EQ(Numbers(b.state), (std::vector<int>{1, 3}));
    EXPECT_EQ(b.At(15, 5), -1);
    EXPECT_EQ(b.display.Surface().GetPixel(15, 5), MakeColorRef(Shade(15, 5)[0], Shade(15, 5)[1], Shade(15, 5)[2]));
    EXPECT_EQ(records::SummaryOf(b.state).regions, 2);
    std::string table;
    ASSERT_TRUE(tables::BuildRegionTable(b.state, table));
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3); // the header and two regions
    EXPECT_EQ(records::MeasuresOf(b.state).size(), 2u);
    EXPECT_EQ(records::MeasuresOf(b.state)[1].label, 3);
    // Several at once.
    EXPECT_EQ(b.flow.DeleteRegions({0, 2}), EditOutcome::Done);
    EXPECT_TRUE(Numbers(b.state).empty());
    ExpectRecordsMatchMap(b.state, b.state.m_auto, false);
}

// Merging: touching regions become the lowest number with the records of their union; regions
// that do not touch are refused with the message and leave nothing in the history.
TEST(RegionEdits, MergeJoinsTouchingRegionsAndRefusesOthers)
{
    Bench b(48, 32, Shade);
    ASSERT_TRUE(b.Install(Rectangles(48, 32, kDesigned)));
    const Seen before = SeenOf(b);
    const std::size_t steps = b.flow.StepHistory().Steps();
    EXPECT_EQ(b.flow.MergeRegions({0, 2}), EditOutcome::NotTouching);
    ASSERT_EQ(b.messages.shown.size(), 1u);
    EXPECT_EQ(b.messages.shown[0], res::kMsgMergeNotTouching);
    EXPECT_EQ(b.flow.MergeRegions({1}), EditOutcome::NothingToDo);
    EXPECT_TRUE(SeenOf(b) == before);
    EXPECT_EQ(b.flow.StepHistory().Steps(), steps);

    EXPECT_EQ(b.flow.MergeRegions({1, 0}), EditOutcome::Done);
    EXPECT_EQ(Numbers(b.state), (std::vector<int>{1, 3}));
    EXPECT_EQ(b.state.m_auto.pixelCount[0], 10 * 8 + 8 * 8);
    EXPECT_EQ(b.At(20, 10), 0);
    ExpectRecordsMatchMap(b.state, b.state.m_auto, false);
}

// A line across a region cuts it into the pieces it leaves; the piece with the first pixel keeps
// the number, the others take the next numbers. A line that misses, or one that enters a region
// without cutting it through, does nothing.
TEST(RegionEdits, SplitCutsAlongTheLineOrDoesNothing)
{
    Bench b(48, 32, Shade);
    ASSERT_TRUE(b.Install(Rectangles(48, 32, kDesigned)));
    const Seen before = SeenOf(b);
    struct Miss {
        Point a, b;
    };
    for (const Miss& m : {Miss{{0, 0}, {47, 0}}, Miss{{25, 2}, {25, 30}}, Miss{{30, 24}, {35, 24}}, Miss{{-5, -5}, {-1, 40}}}) {
        EXPECT_EQ(b.flow.SplitAlong(m.a, m.b), EditOutcome::NothingToDo) << m.a.x << "," << m.a.y;
        EXPECT_TRUE(SeenOf(b) == before);
    }
    // Region 3 (x 30 .. 41) cut at column 35 from above to below, region 1 cut diagonally.
    EXPECT_EQ(b.flow.SplitAlong({35, 15}, {35, 35}), EditOutcome::Done);
    EXPECT_EQ(Numbers(b.state), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(b.At(34, 20), 2);
    EXPECT_EQ(b.At(35, 20), -1);
    EXPECT_EQ(b.At(36, 20), 3);
    EXPECT_EQ(b.state.m_auto.pixelCount[2], 5 * 8);
    EXPECT_EQ(b.state.m_auto.pixelCount[3], 6 * 8);
    EXPECT_EQ(b.state.m_auto.position[3], (Point{36, 20}));
    EXPECT_EQ(b.flow.SplitAlong({3, 12}, {12, 3}), EditOutcome::Done);
    EXPECT_EQ(Numbers(b.state), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(b.At(4, 4), 0);
    EXPECT_EQ(b.At(13, 11), 4);
    ExpectRecordsMatchMap(b.state, b.state.m_auto, false);
    // Renumbering gives 1 .. n in the order of the first pixels: 1, the lower piece of 1 (its
    // first pixel at (13, 4) comes before region 2's (14, 4)), 2, and the two pieces of 3.
    const std::vector<int> labelAt = {b.At(4, 4), b.At(13, 4), b.At(14, 4), b.At(30, 20), b.At(36, 20)};
    EXPECT_EQ(labelAt, (std::vector<int>{0, 4, 1, 2, 3}));
    EXPECT_EQ(b.flow.RenumberRegions(), EditOutcome::Done);
    EXPECT_EQ((std::vector<int>{b.At(4, 4), b.At(13, 4), b.At(14, 4), b.At(30, 20), b.At(36, 20)}),
              (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(b.flow.RenumberRegions(), EditOutcome::NothingToDo);
    ExpectRecordsMatchMap(b.state, b.state.m_auto, false);
}

// Adding in Mode 2's results: a click takes Mode 1's patch over the unlabelled pixels, an
// outline its unlabelled pixels; both take the next numbers.
TEST(RegionEdits, AddTakesThePatchOrTheOutlinesUnlabelledPixels)
{
    // A patch of one colour at x 30 .. 39, y 2 .. 9, on a background of another.
    Bench b(48, 32, [](int x, int y) {
        return (x >= 30 && x <= 39 && y >= 2 && y <= 9) ? std::array<int, 3>{200, 60, 60} : std::array<int, 3>{30, 30, 30};
    });
    ASSERT_TRUE(b.Install(Rectangles(48, 32, kDesigned)));
    EXPECT_EQ(b.flow.AddPatchAt(33, 5), EditOutcome::Done);
    EXPECT_EQ(Numbers(b.state), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(b.state.m_auto.pixelCount[3], 80);
    EXPECT_EQ(b.state.m_auto.position[3], (Point{33, 5}));
    EXPECT_EQ(b.flow.AddPatchAt(33, 5), EditOutcome::NothingToDo); // a region is there already
    // An outline over region 1 and the background around it takes only the background.
    EXPECT_EQ(b.flow.AddOutline({{2, 2}, {10, 2}, {10, 14}, {2, 14}}), EditOutcome::Done);
    EXPECT_EQ(b.At(3, 3), 4);
    EXPECT_EQ(b.At(5, 5), 0);
    EXPECT_EQ(b.state.m_auto.pixelCount[4], 8 * 12 - 6 * 8); // columns 2 .. 9, rows 2 .. 13
    EXPECT_EQ(b.flow.AddOutline({{5, 5}, {9, 5}, {9, 9}}), EditOutcome::NothingToDo); // inside region 1
    ExpectRecordsMatchMap(b.state, b.state.m_auto, false);
}

// A step holds the pixels it changed, not the image: the same deletion on a small and on a large
// image costs the same; the history drops its oldest steps past its bound.
TEST(RegionEdits, StepsHoldWhatChangedAndTheHistoryIsBounded)
{
    std::size_t bytes[2] = {};
    for (const int size : {40, 1000}) {
        Bench b(size, size, Shade);
        ASSERT_TRUE(b.Install(Rectangles(size, size, kDesigned)));
        const std::size_t held = b.flow.StepHistory().Bytes();
        ASSERT_EQ(b.flow.DeleteRegions({2}), EditOutcome::Done);
        bytes[size == 40 ? 0 : 1] = b.flow.StepHistory().Bytes() - held;
    }
    EXPECT_EQ(bytes[0], bytes[1]);
    EXPECT_LT(bytes[0], 8u * 1024u); // 8 runs and one record, and the step's own fields

    Bench b(40, 40, Shade);
    ASSERT_TRUE(b.Install(Rectangles(40, 40, kDesigned)));
    b.flow.StepHistory().SetBound(3 * bytes[0]);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(b.flow.AddOutline({{30, 2}, {36, 2}, {36, 8}, {30, 8}}), EditOutcome::Done);
        ASSERT_EQ(b.flow.DeleteRegions({b.state.m_auto.count - 1}), EditOutcome::Done);
    }
    EXPECT_LE(b.flow.StepHistory().Bytes(), 3 * bytes[0]);
    int undone = 0;
    while (b.flow.Undo())
        ++undone;
    EXPECT_GT(undone, 0);
    EXPECT_LT(undone, 20);
}

// A run after edits: the edits go, and the run is undone back to the edited results; edits and
// the history are refused while the run pumps.
TEST(RegionEdits, RunAfterEditsIsUndoneAndEditsAreRefusedDuringTheRun)
{
    Bench b(48, 32, [](int x, int y) {
        return ((x / 6 + y / 6) % 3 == 0) ? std::array<int, 3>{200, 60, 60} : std::array<int, 3>{30, 30, 30};
    });
    ASSERT_TRUE(b.Install(Rectangles(48, 32, kDesigned)));
    ASSERT_EQ(b.flow.DeleteRegions({1}), EditOutcome::Done);
    ASSERT_EQ(b.flow.SplitAlong({35, 15}, {35, 35}), EditOutcome::Done);
    const Seen edited = SeenOf(b);
    b.state.m_targetColor = {200, 60, 60};
    Progress progress;
    std::vector<EditOutcome> during;
    bool undid = true;
    progress.onPump = [&] {
        during.push_back(b.flow.DeleteRegions({0}));
        during.push_back(b.flow.MergeRegions({0, 1}));
        during.push_back(b.flow.SplitAlong({0, 0}, {47, 31}));
        during.push_back(b.flow.AddOutline({{0, 0}, {10, 0}, {0, 10}}));
        during.push_back(b.flow.RenumberRegions());
        undid = undid && (b.flow.Undo() || b.flow.Redo() || b.flow.CanUndo() || b.flow.CanEdit());
    };
    b.flow.SetPumpInterval(std::chrono::steady_clock::duration::zero());
    ASSERT_EQ(b.flow.RunAutomatic(progress), AutoOutcome::Completed);
    ASSERT_FALSE(during.empty());
    for (const EditOutcome o : during)
        EXPECT_EQ(o, EditOutcome::NothingToDo);
    EXPECT_FALSE(undid);
    const Seen ran = SeenOf(b);
    EXPECT_FALSE(ran == edited);
    ASSERT_TRUE(b.flow.Undo());
    EXPECT_TRUE(SeenOf(b) == edited) << Differences(SeenOf(b), edited);
    ASSERT_TRUE(b.flow.Redo());
    EXPECT_TRUE(SeenOf(b) == ran) << Differences(SeenOf(b), ran);
}

// ostrana-cli keeps no history: the same runs, clicks and edits give the same results, and
// nothing is kept to undo.
TEST(RegionEdits, WithoutAHistoryTheResultsAreTheSame)
{
    auto colour = [](int x, int y) {
        return ((x / 6 + y / 5) % 3 == 0) ? std::array<int, 3>{200, 60, 60} : std::array<int, 3>{30, 30, 30};
    };
    Bench kept(48, 32, colour);
    Bench none(48, 32, colour);
    none.flow.SetHistoryKept(false);
    for (Bench* b : {&kept, &none}) {
        b->state.m_mode = MODE_AUTO;
        b->state.m_targetColor = {200, 60, 60};
        Progress progress;
        ASSERT_EQ(b->flow.RunAutomatic(progress), AutoOutcome::Completed);
        b->flow.SplitAlong({0, 2}, {47, 2});
        b->flow.DeleteRegions({0});
        b->state.m_mode = MODE_MANUAL;
        b->flow.RecognizeManual(3, 3);
    }
    EXPECT_TRUE(SeenOf(kept) == SeenOf(none)) << Differences(SeenOf(kept), SeenOf(none));
    EXPECT_EQ(kept.flow.StepHistory().Steps(), 4u);
    EXPECT_EQ(none.flow.StepHistory().Steps(), 0u);
    EXPECT_FALSE(none.flow.Undo());
}

// Seeded random walks over every step the history takes (clicks, runs, imports, クリア,
// オールクリア, all the edits, class changes, in both modes): N undos give back every state on the way bit for
// bit (maps, tables, the pixels shown), N redos the states after each step; the records always
// agree with the map counted the plain way.
TEST(RegionEdits, RandomWalksUndoAndRedoBitForBit)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const int width = 64;
        const int height = 48;
        // Blobs of a few colours on a background.
        std::vector<std::array<int, 3>> colours(static_cast<std::size_t>(width) * height, {30, 30, 30});
        for (int blob = 0; blob < 14; ++blob) {
            const int x0 = static_cast<int>(rng() % (width - 12));
            const int y0 = static_cast<int>(rng() % (height - 10));
            const int w = 3 + static_cast<int>(rng() % 10);
            const int h = 3 + static_cast<int>(rng() % 8);
            const std::array<int, 3> c = {blob % 2 ? 200 : 60, 60 + 40 * (blob % 3), 60};
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                    colours[static_cast<std::size_t>(y) * width + x] = c;
        }
        Bench b(width, height, [&](int x, int y) { return colours[static_cast<std::size_t>(y) * width + x]; });
        // Half the walks measure in the runs' final passes: the measures shown stay those of
        // the map through every edit, undo and redo.
        b.state.m_measureRuns = seed % 2 == 1;
        int measuredRuns = 0;
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        auto heldSlots = [&] {
            std::vector<int> held;
            const RegionSet& set = b.state.ActiveSet();
            for (int k = 0; k < set.count; ++k)
                if (set.Holds(k))
                    held.push_back(k);
            return held;
        };
        auto randomPoint = [&] { return Point{pick(width + 8) - 4, pick(height + 8) - 4}; };
        std::vector<Seen> seen{SeenOf(b)};
        std::vector<int> ops{-1};
        // The tab shown at each state: the tables are those of the mode shown.
        std::vector<Mode> tabs{b.state.m_mode};
        const int kSteps = 60;
        int guard = 0;
        while (static_cast<int>(seen.size()) <= kSteps && ++guard < 2000) {
            const std::size_t stepsBefore = b.flow.StepHistory().Steps();
            const std::uint64_t version = b.flow.ResultsVersion();
            const int what = pick(14);
            const std::vector<int> held = heldSlots();
            switch (what) {
            case 0: // Mode 1 clicks
                b.state.m_mode = MODE_MANUAL;
                b.flow.RecognizeManual(1 + pick(width - 2), 1 + pick(height - 2));
                break;
            case 1: { // a run of Mode 2 on one of the colours
                b.state.m_mode = MODE_AUTO;
                const Point p{pick(width), pick(height)};
                const std::array<int, 3> c = colours[static_cast<std::size_t>(p.y) * width + p.x];
                b.state.m_targetColor = {c[0], c[1], c[2]};
                Progress progress;
                b.flow.RunAutomatic(progress);
                measuredRuns += b.state.m_autoMeasures.regions.empty() ? 0 : 1;
                break;
            }
            case 2: { // an import of rectangles
                std::vector<std::array<int, 4>> boxes;
                for (int k = pick(6); k >= 0; --k) {
                    const int x0 = pick(width - 8);
                    const int y0 = pick(height - 8);
                    boxes.push_back({x0, y0, x0 + 1 + pick(7), y0 + 1 + pick(7)});
                }
                b.Install(Rectangles(width, height, boxes));
                break;
            }
            case 3:
                b.flow.UndoLastManual();
                break;
            case 4:
                if (pick(4) == 0)
                    b.flow.ClearAll();
                break;
            case 5:
                b.flow.DeleteRegionAt(pick(width), pick(height));
                break;
            case 6:
                if (!held.empty())
                    b.flow.DeleteRegions({held[static_cast<std::size_t>(pick(static_cast<int>(held.size())))],
                                          held[static_cast<std::size_t>(pick(static_cast<int>(held.size())))]});
                break;
            case 7:
                if (held.size() >= 2)
                    b.flow.MergeRegions({held[static_cast<std::size_t>(pick(static_cast<int>(held.size())))],
                                         held[static_cast<std::size_t>(pick(static_cast<int>(held.size())))],
                                         held[static_cast<std::size_t>(pick(static_cast<int>(held.size())))]});
                break;
            case 8:
            case 9:
                b.flow.SplitAlong(randomPoint(), randomPoint());
                break;
            case 10:
                b.flow.AddPatchAt(pick(width), pick(height));
                break;
            case 11: {
                std::vector<Point> outline;
                for (int k = 3 + pick(4); k > 0; --k)
                    outline.push_back(randomPoint());
                b.flow.AddOutline(outline);
                break;
            }
            case 12:
                if (pick(3) == 0)
                    b.flow.RenumberRegions();
                break;
            case 13: // a class change, and the class new regions take
                if (!held.empty())
                    b.flow.SetRegionClass({held[static_cast<std::size_t>(pick(static_cast<int>(held.size())))]}, pick(2));
                b.flow.SetCurrentClass(pick(2));
                break;
            }
            // Mode 1's clicks may take pixels of earlier regions without their counts changing
            // (the clicks' own rule), so the plain count holds for Mode 2's results.
            ExpectRecordsMatchMap(b.state, b.state.m_auto, false);
            ExpectMeasuresOfTheMapNow(b.state);
            const Seen now = SeenOf(b);
            if (b.flow.StepHistory().Steps() == stepsBefore + 1) {
                seen.push_back(now);
                ops.push_back(what);
                tabs.push_back(b.state.m_mode);
            } else {
                ASSERT_EQ(b.flow.StepHistory().Steps(), stepsBefore) << "operation " << what;
                ASSERT_TRUE(now == seen.back()) << "operation " << what << " changed what it did not record:"
                                                << Differences(now, seen.back());
                (void)version;
            }
        }
        ASSERT_EQ(static_cast<int>(seen.size()), kSteps + 1);
        EXPECT_EQ(measuredRuns > 0, b.state.m_measureRuns);
        for (int k = kSteps; k > 0; --k) {
            ASSERT_TRUE(b.flow.Undo()) << k;
            b.state.m_mode = tabs[static_cast<std::size_t>(k - 1)];
            ASSERT_TRUE(SeenOf(b) == seen[static_cast<std::size_t>(k - 1)])
                << "undo of step " << k << " (operation " << ops[static_cast<std::size_t>(k)] << "):" << Differences(SeenOf(b), seen[static_cast<std::size_t>(k - 1)]);
        }
        EXPECT_FALSE(b.flow.Undo());
        for (int k = 1; k <= kSteps; ++k) {
            ASSERT_TRUE(b.flow.Redo()) << k;
            b.state.m_mode = tabs[static_cast<std::size_t>(k)];
            ASSERT_TRUE(SeenOf(b) == seen[static_cast<std::size_t>(k)])
                << "redo to step " << k << ":" << Differences(SeenOf(b), seen[static_cast<std::size_t>(k)]);
        }
        EXPECT_FALSE(b.flow.Redo());
        // And edits go on from there on extents the history kept up to date.
        b.flow.SplitAlong({0, 0}, {width - 1, height - 1});
        ExpectRecordsMatchMap(b.state, b.state.m_auto, false);
    }
}

// Edits at the set's capacity: 9995 regions, cuts that would pass the 10 000 slots refused and
// leaving everything as it was, adds up to the last slot, merges, deletes and renumbering that
// free slots again; the records always agree with the map, and undo all / redo all give every
// state back bit for bit.
TEST(RegionEdits, RandomWalksAtTheCapacity)
{
    const int width = 300;
    const int height = 300;
    // Cells of 2 × 2 on a pitch of 3; every other one reaches its right neighbour.
    std::vector<int> cells(static_cast<std::size_t>(width) * height, -1);
    int count = 0;
    for (int j = 0; j < 100 && count < kAutoCapacity - 5; ++j)
        for (int i = 0; i < 100 && count < kAutoCapacity - 5; ++i, ++count)
            for (int y = 3 * j; y < 3 * j + 2; ++y)
                for (int x = 3 * i; x < 3 * i + (i % 2 == 0 ? 3 : 2); ++x)
                    cells[static_cast<std::size_t>(y) * width + x] = count;
    Bench b(width, height, [&](int x, int y) {
        return cells[static_cast<std::size_t>(y) * width + x] >= 0 ? std::array<int, 3>{200, 60, 60}
                                                                    : std::array<int, 3>{kBackground, kBackground, kBackground};
    });
    // Numbered by first pixel, which the rows of cells already are.
    ASSERT_TRUE(b.Install(cells));
    ASSERT_EQ(b.state.m_auto.count, kAutoCapacity - 5);
    std::mt19937 rng(11);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const Seen first = SeenOf(b);
    std::vector<Seen> seen{SeenOf(b, false)};
    int refusedAtTheLimit = 0;
    for (int step = 0; step < 40; ++step) {
        const std::size_t stepsBefore = b.flow.StepHistory().Steps();
        const RegionSet& set = b.state.m_auto;
        const int what = pick(7);
        EditOutcome outcome = EditOutcome::NothingToDo;
        switch (what) {
        case 0:
        case 1: { // a cut across a row of cells: one new slot per cell it crosses
            const int y = 3 * pick(100);
            const int x = 3 * pick(100);
            outcome = b.flow.SplitAlong({x, y + 1}, {x + 3 * pick(4) + 1, y + 1});
            break;
        }
        case 2: { // a small outline over the gaps
            const int x = 3 * pick(99) + 2;
            const int y = 3 * pick(99) + 2;
            outcome = b.flow.AddOutline({{x, y - 2}, {x + 1, y - 2}, {x + 1, y + 2}, {x, y + 2}});
            break;
        }
        case 3:
            outcome = b.flow.DeleteRegions({pick(set.count), pick(set.count)});
            break;
        case 4: { // a cell and its right neighbour
            const int k = pick(set.count - 1) & ~1;
            outcome = b.flow.MergeRegions({k, k + 1});
            break;
        }
        case 5:
            outcome = pick(3) == 0 ? b.flow.RenumberRegions() : EditOutcome::NothingToDo;
            break;
        case 6:
            b.flow.SetRegionClass({pick(set.count)}, pick(2));
            break;
        }
        refusedAtTheLimit += outcome == EditOutcome::LimitReached;
        ASSERT_LE(set.count, set.Capacity());
        ExpectRecordsMatchMap(b.state, set, false);
        const Seen now = SeenOf(b, false);
        if (b.flow.StepHistory().Steps() == stepsBefore + 1) {
            seen.push_back(now);
        } else {
            ASSERT_TRUE(now == seen.back()) << "operation " << what << " changed what it did not record:"
                                            << Differences(now, seen.back());
        }
    }
    EXPECT_GT(refusedAtTheLimit, 0);
    const Seen last = SeenOf(b);
    for (std::size_t k = seen.size() - 1; k > 0; --k) {
        ASSERT_TRUE(b.flow.Undo());
        ASSERT_TRUE(SeenOf(b, false) == seen[k - 1]) << "undo of step " << k << ":" << Differences(SeenOf(b, false), seen[k - 1]);
    }
    EXPECT_TRUE(SeenOf(b) == first) << Differences(SeenOf(b), first);
    for (std::size_t k = 1; k < seen.size(); ++k) {
        ASSERT_TRUE(b.flow.Redo());
        ASSERT_TRUE(SeenOf(b, false) == seen[k]) << "redo to step " << k << ":" << Differences(SeenOf(b, false), seen[k]);
    }
    EXPECT_TRUE(SeenOf(b) == last) << Differences(SeenOf(b), last);
}
