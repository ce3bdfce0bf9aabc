// The hand edits and their history: an image, then clicks, runs, imports, deletes, merges,
// cuts, adds, renumbering, class changes, undos and redos on the way, all chosen by the input.
// After every operation each set's records agree with its label map counted the plain way, and
// an operation that records no step changes nothing; at the end undo all gives back every state
// on the way bit for bit (maps, records, the pixels shown), and redo all the states after each.
#include <array>
#include <memory>
#include <vector>

#include "core/workflow/workflow.h"
#include "fuzz/fuzz_input.h"

namespace {

struct Panel : FunctionDlgOps {
    int low = -20, high = 20, maxCount = 100000, minCount = 1;
    bool IsAreaEntryOn() override { return false; }
    void GetToleranceOffsets(int& lr, int& hr, int& lg, int& hg, int& lb, int& hb) override
    {
        lr = lg = lb = low;
        hr = hg = hb = high;
    }
    void GetMaskPixelLimits(int& mx, int& mn) override
    {
        mx = maxCount;
        mn = minCount;
    }
    void ClearAreaEntry() override {}
    void ClearActivePageCheck() override {}
    void ShowPanel(bool) override {}
};

struct Display : ImageDisplay {
    std::unique_ptr<std::uint32_t[]> bits;
    int width = 0, height = 0;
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
    void SetProgress(int) override {}
    bool PumpMessages() override { return false; }
};

struct Snapshot {
    std::vector<int> manualMap, autoMap;
    std::vector<RegionSlot> manualSlots, autoSlots;
    int manualCount = 0, autoCount = 0;
    Mode resultMode = RESULT_NONE;
    std::vector<std::uint32_t> shown;
    std::vector<CellClass> classes;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

std::vector<RegionSlot> SlotsOf(const RegionSet& set)
{
    std::vector<RegionSlot> out;
    for (int k = 0; k < set.count && k < set.Capacity(); ++k)
        out.push_back(set.SlotOf(k));
    return out;
}

Snapshot Take(const AnalysisState& s, const Display& d)
{
    Snapshot snap;
    const std::size_t n = s.PixelCount();
    // A set without a map yet is one of no labels.
    snap.manualMap.assign(n, -1);
    snap.autoMap.assign(n, -1);
    if (s.m_manual.labelMap)
        snap.manualMap.assign(s.m_manual.labelMap.get(), s.m_manual.labelMap.get() + n);
    if (s.m_auto.labelMap)
        snap.autoMap.assign(s.m_auto.labelMap.get(), s.m_auto.labelMap.get() + n);
    snap.manualSlots = SlotsOf(s.m_manual);
    snap.autoSlots = SlotsOf(s.m_auto);
    snap.manualCount = s.m_manual.count;
    snap.autoCount = s.m_auto.count;
    snap.resultMode = s.m_resultMode;
    snap.shown.assign(d.bits.get(), d.bits.get() + n);
    snap.classes = s.m_classes;
    return snap;
}

// Mode 2's records against its map: every labelled pixel in a slot handed out, each slot's
// count and mean grey those of its pixels. (Mode 1's clicks may take pixels of earlier regions
// without their counts changing, the clicks' own rule, so only its slots' range is asked.)
void ExpectRecordsMatchMap(const AnalysisState& s)
{
    for (const RegionSet* set : {&s.m_manual, &s.m_auto}) {
        if (!set->labelMap)
            continue;
        fuzz::Expect(set->count >= 0 && set->count <= set->Capacity());
        std::vector<int> pixels(static_cast<std::size_t>(set->Capacity()), 0);
        std::vector<std::int64_t> total(static_cast<std::size_t>(set->Capacity()), 0);
        for (std::size_t i = 0; i < s.PixelCount(); ++i) {
            const int k = set->labelMap[i];
            if (k < 0)
                continue;
            fuzz::Expect(k < set->count);
            ++pixels[static_cast<std::size_t>(k)];
            total[static_cast<std::size_t>(k)] = AddAutoGray(total[static_cast<std::size_t>(k)], s.m_red[i], s.m_green[i], s.m_blue[i]);
        }
        if (set != &s.m_auto)
            continue;
        for (int k = 0; k < set->count; ++k) {
            const auto i = static_cast<std::size_t>(k);
            fuzz::Expect(set->pixelCount[i] == pixels[i]);
            if (pixels[i] > 0)
                fuzz::Expect(set->meanGray[i] == static_cast<int>(total[i] / pixels[i]));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    fuzz::MessageLog log;
    const fuzz::Image image = fuzz::Image::From(in, 40);
    AnalysisState state;
    Panel panel;
    Display display;
    Workflow flow(state);
    state.m_pFunctionDlg = &panel;
    flow.SetDisplay(&display);
    {
        DecodedImage d;
        d.width = image.width;
        d.height = image.height;
        const std::size_t n = image.r.size();
        d.bitmap.reset(new std::uint32_t[n]);
        d.red.reset(new std::uint8_t[n]);
        d.green.reset(new std::uint8_t[n]);
        d.blue.reset(new std::uint8_t[n]);
        for (std::size_t i = 0; i < n; ++i) {
            d.red[i] = static_cast<std::uint8_t>(image.r[i]);
            d.green[i] = static_cast<std::uint8_t>(image.g[i]);
            d.blue[i] = static_cast<std::uint8_t>(image.b[i]);
            d.bitmap[i] = PixelSurface::FromColorRef(MakeColorRef(image.r[i], image.g[i], image.b[i]));
        }
        flow.ReplaceImage(std::move(d), "fuzz.png");
    }
    const int w = image.width, h = image.height;
    auto point = [&] { return Point{in.Range(-2, w + 1), in.Range(-2, h + 1)}; };
    auto slots = [&] {
        std::vector<int> chosen(static_cast<std::size_t>(in.Range(0, 4)));
        const RegionSet& set = state.ActiveSet();
        for (int& k : chosen)
            k = in.Range(-1, std::max(0, set.count));
        return chosen;
    };
    std::vector<Snapshot> seen{Take(state, display)};
    std::vector<Mode> tabs{state.m_mode};
    const int steps = in.Range(1, 40);
    for (int step = 0; step < steps; ++step) {
        const std::size_t before = flow.StepHistory().Steps();
        const bool undoable = flow.CanUndo();
        int what = in.Range(0, 15);
        switch (what) {
        case 0:
            state.m_mode = MODE_MANUAL;
            flow.RecognizeManual(in.Range(0, w), in.Range(0, h));
            break;
        case 1: {
            state.m_mode = MODE_AUTO;
            const std::size_t i = static_cast<std::size_t>(in.Range(0, w * h - 1));
            state.m_targetColor = {image.r[i], image.g[i], image.b[i]};
            panel.minCount = in.Range(0, 5);
            Progress progress;
            flow.RunAutomatic(progress);
            break;
        }
        case 2: { // an import: the run's regions of another colour
            std::vector<int> labels(static_cast<std::size_t>(w) * h, -1);
            int count = 0;
            const int every = in.Range(1, 9);
            for (std::size_t i = 0; i < labels.size(); ++i)
                if ((image.r[i] + image.g[i]) % every == 0 && count < 30)
                    labels[i] = count++ % std::max(1, in.Range(1, 8));
            // Numbered by first pixel, the counts and anchors taken from the map.
            std::vector<int> number(64, -1), pixels, mean;
            std::vector<Point> first;
            int held = 0;
            for (std::size_t i = 0; i < labels.size(); ++i) {
                if (labels[i] < 0)
                    continue;
                int& k = number[static_cast<std::size_t>(labels[i])];
                if (k < 0) {
                    k = held++;
                    pixels.push_back(0);
                    mean.push_back(0);
                    first.push_back({static_cast<int>(i % w), static_cast<int>(i / w)});
                }
                labels[i] = k;
            }
            std::vector<std::int64_t> total(static_cast<std::size_t>(held), 0);
            for (std::size_t i = 0; i < labels.size(); ++i)
                if (labels[i] >= 0) {
                    ++pixels[static_cast<std::size_t>(labels[i])];
                    total[static_cast<std::size_t>(labels[i])] =
                        AddAutoGray(total[static_cast<std::size_t>(labels[i])], image.r[i], image.g[i], image.b[i]);
                }
            for (int k = 0; k < held; ++k)
                mean[static_cast<std::size_t>(k)] = static_cast<int>(total[static_cast<std::size_t>(k)] / pixels[static_cast<std::size_t>(k)]);
            state.m_mode = MODE_AUTO;
            flow.InstallAutoRegions(labels.data(), held, pixels.data(), first.data(), mean.data());
            break;
        }
        case 3:
            flow.UndoLastManual();
            break;
        case 4:
            flow.ClearAll();
            break;
        case 5:
            flow.DeleteRegionAt(in.Range(0, w), in.Range(0, h));
            break;
        case 6:
            flow.DeleteRegions(slots());
            break;
        case 7:
            flow.MergeRegions(slots());
            break;
        case 8:
        case 9:
            flow.SplitAlong(point(), point());
            break;
        case 10:
            flow.AddPatchAt(in.Range(-1, w), in.Range(-1, h));
            break;
        case 11: {
            std::vector<Point> outline(static_cast<std::size_t>(in.Range(0, 7)));
            for (Point& p : outline)
                p = point();
            flow.AddOutline(outline);
            break;
        }
        case 12:
            flow.RenumberRegions();
            break;
        case 13:
            flow.SetRegionClass(slots(), in.Range(-1, 3));
            flow.SetCurrentClass(in.Range(-1, 3));
            break;
        case 14: // undo and redo on the way: the states recorded go with them
            if (in.Flag() ? flow.Undo() : false) {
                fuzz::Expect(undoable);
                seen.pop_back();
                tabs.pop_back();
                state.m_mode = tabs.back();
                fuzz::Expect(Take(state, display) == seen.back());
            }
            continue;
        case 15: {
            std::vector<CellClass> classes = state.m_classes;
            if (in.Flag() && classes.size() > 1)
                classes.pop_back();
            else if (classes.size() < 9)
                classes.push_back({"c" + std::to_string(classes.size()), MakeColorRef(in.Byte(), 0, 0)});
            flow.SetCellClasses(classes);
            break;
        }
        }
        ExpectRecordsMatchMap(state);
        const Snapshot now = Take(state, display);
        // A new step follows the steps done (`seen` holds their states) and drops those undone;
        // the bound's end, where the oldest would go, these small images never reach.
        if (!flow.CanRedo() && flow.StepHistory().Steps() == seen.size()) {
            seen.push_back(now);
            tabs.push_back(state.m_mode);
        } else {
            // No step recorded: nothing changed.
            fuzz::Expect(flow.StepHistory().Steps() == before);
            fuzz::Expect(now.manualMap == seen.back().manualMap && now.autoMap == seen.back().autoMap &&
                         now.manualSlots == seen.back().manualSlots && now.autoSlots == seen.back().autoSlots &&
                         now.shown == seen.back().shown && now.classes == seen.back().classes);
        }
    }
    for (std::size_t k = seen.size() - 1; k > 0; --k) {
        fuzz::Expect(flow.Undo());
        state.m_mode = tabs[k - 1];
        fuzz::Expect(Take(state, display) == seen[k - 1]);
    }
    fuzz::Expect(!flow.Undo());
    // Redo goes over the steps that were done when the walk ended.
    for (std::size_t k = 1; k < seen.size(); ++k) {
        fuzz::Expect(flow.Redo());
        state.m_mode = tabs[k];
        fuzz::Expect(Take(state, display) == seen[k]);
    }
    return 0;
}
