/*
 * Carries out the user's actions on one AnalysisState: taking in an image, running the two
 * recognitions, editing regions, drawing the search area, changing classes, undo and redo. An
 * action that changes results opens a step with BeginStep, logs the old and new labels in
 * m_recorder and closes it with EndStep, which hands it to m_history; Undo and Redo replay it
 * through ApplyStep. A notification method such as ResultsStored or ResultsEdited then refreshes
 * the list, histogram, info panel and display, which may be absent. The manual and automatic sets
 * are not meant to hold results together, so one label map can pass between them. While a run
 * pumps messages, m_running turns away edits, undo, new images and further runs.
 */
#include "core/workflow/workflow.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/recognition/search_area.h"
#include "core/state/buffers.h"
#include "core/state/message_reporter.h"
#include "core/state/parallel.h"
#include "core/state/text_lookup.h"
#include "res/defaults.h"
#include "res/strings.h"
#include "res/strings_mode2.h"
#include "res/strings_declump.h"
#include "res/strings_edit.h"

namespace {

// What a new map holds until written, where assertions hold: a pixel the automatic run would
// take for one of its own, free in the window (so a read before the write changes the results).
[[maybe_unused]] constexpr int kUnwrittenLabel = -103;

// The status line of a run that left out the regions at the edge.
std::string EdgeLeftOutText(int count)
{
    // The looked-up text is itself the printf format, so a translation must take exactly one int.
    // The result is cut at 255 characters.
    const std::string format = LookupText(res::kStatusEdgeLeftOut);
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), count);
    return text;
}

// The panel values a recognition asks for, in the order it asks; a missing panel leaves the
// values as the engine passes them in.
class PanelClickHost final : public ManualClickHost {
public:
    explicit PanelClickHost(Workflow& flow) : m_flow(flow) {}
    // Goes back to the workflow, so the window is taken around the colour shown at the moment the
    // engine asks, after earlier results have been wiped from the display.
    bool GetColorWindow(int x, int y, ColorWindow& w) override { return m_flow.GetColorWindow(x, y, w); }
    COLORREF GetFillColor() override { return m_flow.CurrentClassColor(); }
    void GetMaskPixelLimits(int& maxCount, int& minCount) override
    {
        if (FunctionDlgOps* panel = m_flow.State().m_pFunctionDlg)
            panel->GetMaskPixelLimits(maxCount, minCount);
    }

private:
    Workflow& m_flow;
};

// Also forwards the run's progress to the caller's RunProgress. PumpMessages is the point at which
// other Workflow methods can be entered in the middle of a run, which is why m_running exists.
class PanelRunHost final : public AutoRunHost {
public:
    PanelRunHost(Workflow& flow, RunProgress& progress) : m_flow(flow), m_progress(progress) {}
    void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB, int& highB) override
    {
        if (FunctionDlgOps* panel = m_flow.State().m_pFunctionDlg)
            panel->GetToleranceOffsets(lowR, highR, lowG, highG, lowB, highB);
    }
    void GetMaskPixelLimits(int& maxCount, int& minCount) override
    {
        if (FunctionDlgOps* panel = m_flow.State().m_pFunctionDlg)
            panel->GetMaskPixelLimits(maxCount, minCount);
    }
    COLORREF GetFillColor() override { return m_flow.CurrentClassColor(); }
    void SetProgress(int position) override { m_progress.SetProgress(position); }
    bool PumpMessages() override { return m_progress.PumpMessages(); }
    void RowsFinal(const int* labels, int width, int height, int firstRow, int endRow) override
    {
        m_progress.RowsFinal(labels, width, height, firstRow, endRow);
    }

private:
    Workflow& m_flow;
    RunProgress& m_progress;
};

} // namespace

Workflow::Workflow(AnalysisState& state) : m_state(state) {}

// Without a display a default PixelSurface comes back, so code here that writes pixels itself
// tests Valid() first.
PixelSurface Workflow::Surface() { return m_pDisplay ? m_pDisplay->Surface() : PixelSurface{}; }

void Workflow::Invalidate()
{
    if (m_pDisplay)
        m_pDisplay->Invalidate();
}

// Makes the set's map if it has none, with -1 (no region) in each pixel. True also comes back when
// there is no image to make a map for, so it does not promise that a map exists. With `unwritten`
// the fill is left out and the flag set: the caller must then write the whole map before reading
// it, or fill it with -1 itself.
bool Workflow::EnsureLabelMap(RegionSet& set, bool* unwritten)
{
    const std::size_t n = m_state.PixelCount();
    if (set.labelMap || !m_state.m_imageLoaded || n == 0)
        return true;
    set.labelMap = buffers::Allocate<int>(n);
    if (!set.labelMap) {
        ReportMessage(res::kMsgMemoryAllocFailed, "");
        return false;
    }
    // Given before the first write, because that write is what brings the pages in.
    buffers::AdviseHugePages(set.labelMap.get(), n * sizeof(int));
    if (unwritten) {
        // A whole pass over a map that is about to be written anyway is saved; the fresh pages
        // are faulted in by the threads that write them. Where assertions hold, the map is
        // given free-looking pixels instead, so that a reader ahead of the writer shows.
#ifndef NDEBUG
        parallel::Fill(set.labelMap.get(), n, kUnwrittenLabel);
#endif
        *unwritten = true;
        return true;
    }
    parallel::Fill(set.labelMap.get(), n, -1);
    return true;
}

// `justDiscarded` is the caller's word that ResultsDiscarded has just run: filling and logging a
// map taken over are then skipped. Passing true without that call would leave old marks in the map
// and no record of them in the step. `unwritten` is set only when a new map is allocated, not when
// one is taken over.
bool Workflow::PrepareLabelMap(RegionSet& set, RegionSet& other, bool justDiscarded, bool* unwritten)
{
    // The other mode's map holds no results (none found, or all discarded): this mode takes it
    // over, unlabelled, instead of making a second one. Just after ResultsDiscarded it holds
    // only -1 already.
    // A step being recorded keeps what the map held (a run leaves marks other than -1 in it).
    const std::size_t n = m_state.PixelCount();
    if (other.labelMap && other.count == 0 && n > 0) {
        if (set.labelMap) {
            // Both sets have a map, so the spare one is freed. Its marks are logged first, as they
            // cannot be read afterwards. For an image of 4000 x 3000 pixels with 4-byte ints this
            // gives back 48 MB.
            if (m_recorder.Active())
                m_recorder.Log(m_state, other).AddLabelled(other.labelMap.get(), n, -1);
            other.labelMap.reset();
        } else {
            // The marks were the other set's: an undo gives them back to it.
            if (!justDiscarded && m_recorder.Active())
                m_recorder.Log(m_state, other).AddLabelled(other.labelMap.get(), n, -1);
            set.labelMap = std::move(other.labelMap);
            if (!justDiscarded)
                parallel::Fill(set.labelMap.get(), n, -1);
        }
    }
    // Returns at once if the set had a map or has just taken one over.
    return EnsureLabelMap(set, unwritten);
}

// --- the events -------------------------------------------------------------------------------

void Workflow::RefreshHistogram()
{
    if (TabHistogramOps* histogram = m_state.m_pTabHistogram) {
        // The new counts must be in place before the page draws them.
        histogram->RecomputeHistogram();
        histogram->RedrawPage();
    }
}

// Empties both sets and brings the display and panels in line. ResetResults wipes the labels, so a
// caller that wants the discard to be undoable must call LogDiscard first; AddAreaPoint does not,
// and clears the history instead.
void Workflow::ResultsDiscarded()
{
    m_state.ResetResults();
    m_editor.Emptied(m_state, m_state.m_manual);
    m_editor.Emptied(m_state, m_state.m_auto);
    m_selection.clear();
    // The regions' colours are painted into the display's own pixels, so dropping the labels alone
    // would leave them visible.
    RestoreImagePixels();
    m_state.ClearHistogramReady();
    Invalidate();
    if (TabListOps* list = m_state.m_pTabList) {
        list->ClearList();
        list->SetupColumns();
        list->RedrawPage();
    }
    RefreshHistogram();
    if (FileInfoOps* info = m_state.m_pFileInfoDlg)
        info->ClearResultFields();
}

// To be called once the set of `mode` holds its regions and their classes, since the list rows are
// filled from the state here. Callers close their step only afterwards, so that the result mode
// and search pixels set here are in the state given to the recorder.
void Workflow::ResultsStored(Mode mode)
{
    // A counter: two different readings mean that results were stored, taken back, edited or
    // reclassified in between.
    ++m_resultsVersion;
    // The recognition has just counted the closed area's pixels, or worked on the whole image.
    m_state.m_resultSearchPixels = m_state.m_areaClosed
                                       ? static_cast<long long>(m_state.m_areaPixelCount)
                                       : static_cast<long long>(m_state.m_width) * m_state.m_height;
    Invalidate();
    if (TabListOps* list = m_state.m_pTabList) {
        if (mode == MODE_AUTO)
            list->FillAutoRows();
        else
            list->FillManualRows();
    }
    if (FileInfoOps* info = m_state.m_pFileInfoDlg)
        info->UpdateInfo();
    if (TabListOps* list = m_state.m_pTabList)
        list->RedrawPage();
    RefreshHistogram();
    // Set last: the list, info and histogram calls above run before this value changes.
    m_state.m_resultMode = mode;
}

// Follows UndoLastManual. The newest region is the last row, so one row is taken off instead of
// filling the list again.
void Workflow::LastManualRemoved()
{
    ++m_resultsVersion;
    Invalidate();
    if (TabListOps* list = m_state.m_pTabList)
        list->RemoveLastManualRow();
    RefreshHistogram();
    if (FileInfoOps* info = m_state.m_pFileInfoDlg)
        info->UpdateInfo();
}

// Redraws as little as it can: the changed box, widened by the extents of the regions that were
// highlighted. A null `changed` means the extent is not known and the whole image is drawn. The
// selection is dropped because an edit can give the slots to other regions.
void Workflow::ResultsEdited(const edit::Box* changed)
{
    ++m_resultsVersion;
    m_state.m_autoMeasures = {}; // the run's measures no longer describe the regions
    // The selection goes with the rows; what was highlighted is drawn again.
    edit::Box dirty = changed ? *changed : edit::Box{};
    RegionSet& shown = m_state.ActiveSet();
    // Without extents kept for this set the highlighted regions cannot be located, so the box
    // would be too small.
    bool whole = !changed || !m_editor.HasExtents(m_state, shown);
    std::vector<int> highlighted = m_selection;
    if (shown.selected >= 0)
        highlighted.push_back(shown.selected);
    for (const int slot : highlighted) {
        const edit::Box box = m_editor.ExtentOf(m_state, shown, slot);
        // An empty extent is fine for a slot the edit has emptied. For a region still held it
        // means its place is unknown, so everything is drawn.
        if (box.Empty() && shown.Holds(slot))
            whole = true;
        dirty.Add(box);
    }
    m_selection.clear();
    shown.selected = -1;
    // A step over much of the image is drawn again whole.
    const long long area = dirty.Empty() ? 0
                                         : static_cast<long long>(dirty.maxX - dirty.minX + 1) * (dirty.maxY - dirty.minY + 1);
    // More than a quarter of the image counts as much. With 1,600,000 pixels, a box of 1000 x 500
    // gives 500,000 * 4 = 2,000,000 and the whole image is drawn; one of 1000 x 300 gives
    // 1,200,000 and only the box is.
    if (whole || area * 4 > static_cast<long long>(m_state.PixelCount()))
        Invalidate();
    else if (!dirty.Empty() && m_pDisplay)
        m_pDisplay->InvalidatePixels(dirty.minX, dirty.minY, dirty.maxX, dirty.maxY);
    if (TabListOps* list = m_state.m_pTabList)
        list->ReplaceRows();
    if (FileInfoOps* info = m_state.m_pFileInfoDlg) {
        // An undo can lead back to a state without results; the fields are then emptied rather
        // than counted.
        if (m_state.m_resultMode == RESULT_NONE)
            info->ClearResultFields();
        else
            info->UpdateInfo();
    }
    if (TabListOps* list = m_state.m_pTabList)
        list->RedrawPage();
    RefreshHistogram();
}

// Pixels and numbers are as before, so the rows are refreshed in place, the selection stays and
// the histogram is not recomputed.
void Workflow::RegionClassesChanged()
{
    ++m_resultsVersion;
    Invalidate();
    if (TabListOps* list = m_state.m_pTabList)
        list->RefreshMeasures();
    if (FileInfoOps* info = m_state.m_pFileInfoDlg)
        info->UpdateInfo();
}

// Reads the new image's size and name from the state, so ReplaceImage calls it after everything
// else has been set.
void Workflow::ImageReplaced()
{
    m_state.m_autoMeasures = {};
    if (TabListOps* list = m_state.m_pTabList) {
        list->ClearList();
        list->SetupColumns();
        list->RedrawPage();
    }
    // Not ready until the image has results: the page shows its empty plot area.
    if (TabHistogramOps* histogram = m_state.m_pTabHistogram)
        histogram->RedrawPage();
    if (FileInfoOps* info = m_state.m_pFileInfoDlg) {
        info->ShowImageSize();
        info->ShowFileName();
        info->ClearResultFields();
        info->ClearCursorInfo();
    }
    Invalidate();
}

void Workflow::SearchAreaChanged()
{
    // The result fields keep referring to the area their results were counted in: a change of
    // the area alone leaves them as they are (empty while no results are held).
    Invalidate();
}

// --- the image --------------------------------------------------------------------------------

void Workflow::ReplaceImage(DecodedImage&& image, std::string fileName)
{
    // A run works on the planes that would be freed below. Nothing has been moved out of `image`
    // at this point, so the caller still holds it.
    if (m_running)
        return;
    // From here to the selection, everything that refers to the old image goes before the new
    // planes come in.
    m_state.ReleaseResults();
    m_state.m_resultMode = RESULT_NONE;
    m_state.m_histogramReady = false;
    m_state.ClearSearchArea();
    m_manualEngine.ReleaseBuffers();
    m_autoEngine.ReleaseBuffers();
    m_pipeline.Forget();
    // Steps hold their labels as runs of pixel offsets, which mean nothing in an image of another
    // size.
    m_history.Clear();
    m_editor.Forget();
    m_selection.clear();

    m_state.m_fileName = std::move(fileName);
    m_state.m_width = image.width;
    m_state.m_height = image.height;
    m_state.m_red = std::move(image.red);
    m_state.m_green = std::move(image.green);
    m_state.m_blue = std::move(image.blue);
    // The maps are taken as they come; nothing here fills them with -1. A set left without one
    // gets it from EnsureLabelMap when it is first needed.
    m_state.m_manual.labelMap = std::move(image.manualLabels);
    m_state.m_auto.labelMap = std::move(image.autoLabels);
    m_state.m_filePixelWidthUm = image.pixelWidthUm;
    m_state.m_filePixelHeightUm = image.pixelHeightUm;
    // The planes and label maps have been moved out by now, so the display can take over only what
    // is left in `image`.
    if (m_pDisplay)
        m_pDisplay->AdoptImage(image);
    m_state.m_imageLoaded = true;
    ImageReplaced();
}

void Workflow::SetPixelSizeSetting(double micrometres)
{
    // Zero, a negative number and NaN (for which the comparison is false) are all stored as 0,
    // which stands for the size the file states. The regions are counted in pixels, so only the
    // measures shown need a refresh.
    m_state.m_pixelSizeSetting = micrometres > 0 ? micrometres : 0;
    if (TabListOps* list = m_state.m_pTabList)
        list->RefreshMeasures();
    if (FileInfoOps* info = m_state.m_pFileInfoDlg)
        info->ShowPixelSize();
}

// Drops the image and everything derived from it. Unlike ReplaceImage it tells no panel and asks
// for no redraw.
void Workflow::ReleaseImage()
{
    m_history.Clear();
    m_editor.Forget();
    m_selection.clear();
    m_manualEngine.ReleaseBuffers();
    m_autoEngine.ReleaseBuffers();
    m_pipeline.Forget();
    m_state.ReleaseImageBuffers();
    m_state.m_imageLoaded = false;
}

bool Workflow::IsInsideImage(int x, int y) const
{
    // Row 0 and column 0 count as outside. In an image of 100 x 80 pixels, x may be 1 to 99 and y
    // 1 to 79.
    return 0 < x && x < m_state.m_width && 0 < y && y < m_state.m_height;
}

// Copies the planes back over the display's pixels, which removes everything painted there. It
// does nothing without all three planes or without a valid surface.
void Workflow::RestoreImagePixels()
{
    const PixelSurface surface = Surface();
    if (!m_state.m_red || !m_state.m_green || !m_state.m_blue || !surface.Valid())
        return;
    // The surface may differ in size from the image, so only the part they share is written. The
    // planes are still stepped by the image's own width.
    const int w = std::min(m_state.m_width, surface.width);
    const int h = std::min(m_state.m_height, surface.height);
    for (int y = 0; y < h; ++y) {
        std::uint32_t* line = surface.Row(y);
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_state.m_width);
        const std::uint8_t* r = m_state.m_red.get() + row;
        const std::uint8_t* g = m_state.m_green.get() + row;
        const std::uint8_t* b = m_state.m_blue.get() + row;
        // Packs an opaque pixel: red 0x12, green 0x34 and blue 0x56 become 0xFF123456.
        for (int x = 0; x < w; ++x)
            line[x] = 0xFF000000u | (static_cast<std::uint32_t>(r[x] & 0xFF) << 16) |
                      (static_cast<std::uint32_t>(g[x] & 0xFF) << 8) | static_cast<std::uint32_t>(b[x] & 0xFF);
    }
    Invalidate();
}

COLORREF Workflow::ActiveFillColor() const
{
    // Chosen by the mode shown, whereas FillColorOf chooses by the set being painted.
    if (m_state.m_mode == MODE_MANUAL && m_state.m_pModePage1)
        return m_state.m_pModePage1->GetFillColor();
    if (m_state.m_mode == MODE_AUTO && m_state.m_pModePage2)
        return m_state.m_pModePage2->GetFillColor();
    return res::defaults::kFillColor;
}

// The window is built around the colour on the display, not the one in the planes, so over a
// painted region it is built around the region's fill. Without a function panel the six offsets
// stay 0. `window` is written only when true is returned.
bool Workflow::GetColorWindow(int x, int y, ColorWindow& window)
{
    if (!m_state.m_imageLoaded || !IsInsideImage(x, y) || !m_pDisplay)
        return false;
    int lowR = 0, highR = 0, lowG = 0, highG = 0, lowB = 0, highB = 0;
    if (FunctionDlgOps* panel = m_state.m_pFunctionDlg)
        panel->GetToleranceOffsets(lowR, highR, lowG, highG, lowB, highB);
    COLORREF shown = 0;
    if (!m_pDisplay->ShownColor(x, y, shown))
        return false;
    window = MakeColorWindow(RedOf(shown), GreenOf(shown), BlueOf(shown), lowR, highR, lowG, highG, lowB, highB);
    return true;
}

// --- recognitions -----------------------------------------------------------------------------

ManualOutcome Workflow::RecognizeManual(int x, int y)
{
    if (m_running)
        return ManualOutcome::Rejected;
    // Manual results are never held together with automatic ones. The colour window is then
    // taken around the unpainted colour, which the display shows again.
    const bool discard = m_state.m_auto.count != 0;
    // Opened before the discard, so that one undo takes the new region away and brings the
    // automatic results back. Both returns below have to close the step.
    BeginStep();
    if (discard) {
        LogDiscard();
        ResultsDiscarded();
    }
    // `discard` is passed on as `justDiscarded`: exactly when it is true, the maps have just been
    // cleared.
    if (!PrepareLabelMap(m_state.m_manual, m_state.m_auto, discard)) {
        EndStep();
        return ManualOutcome::NoMemory;
    }
    PanelClickHost host(*this);
    // The log belongs to the step now open, so the engine is given it for this one call and must
    // not keep it past EndStep.
    m_manualEngine.SetLog(m_recorder.Active() ? &m_recorder.Log(m_state, m_state.m_manual) : nullptr);
    const ManualResult result = m_manualEngine.Recognize(m_state, x, y, host, Surface());
    m_manualEngine.SetLog(nullptr);
    ReportStatus(RefusalText(result));
    if (result.outcome == ManualOutcome::EmptyRegion)
        Invalidate();
    if (result.outcome == ManualOutcome::Stored) {
        // The engine asked the host for the current class's colour; storing the same class keeps
        // later repaints in that colour. It has to be set before ResultsStored fills the rows.
        m_state.m_manual.regionClass[static_cast<std::size_t>(result.slot)] = CurrentClass();
        ResultsStored(MODE_MANUAL);
    }
    EndStep();
    return result.outcome;
}

// Does not step back in the history: the removal is a new step of its own, which Undo can reverse.
void Workflow::UndoLastManual()
{
    if (m_running || m_state.m_manual.count == 0 || !m_state.m_imageLoaded)
        return;
    // The newest region held goes (the numbers after it are free again), as a step.
    BeginStep();
    // The log is taken without asking Active(), because the editor expects one to write to even
    // when no history is kept. EndStep then drops it.
    m_editor.RemoveNewest(m_state, m_state.m_manual, m_recorder.Log(m_state, m_state.m_manual),
                          PainterOf(m_state.m_manual));
    EndStep();
    LastManualRemoved();
}

// Goes through four stages: plan the mask, discard the old results, label the image, then store
// the outcome or restore the picture. A refusal in the first stage leaves everything held
// untouched; after that the former results come back only through an undo.
AutoOutcome Workflow::RunAutomatic(RunProgress& progress)
{
    if (m_running || m_state.m_mode != MODE_AUTO)
        return AutoOutcome::Abandoned;
    // The mask is planned first: a threshold that cannot be had refuses the run and keeps the
    // results held.
    mode2::MaskPlan plan;
    // Starts as NoMemory so that an exception, which skips the assignment below, leads to the
    // right case of the switch.
    mode2::MaskRefusal refusal = mode2::MaskRefusal::NoMemory;
    try {
        refusal = m_pipeline.PlanMask(m_state, m_state.m_mode2, plan);
    } catch (const std::bad_alloc&) {
        plan = {};
    }
    switch (refusal) {
    case mode2::MaskRefusal::None:
        break;
    case mode2::MaskRefusal::NoMemory:
        ReportMessage(res::kMsgMemoryAllocFailed, "");
        return AutoOutcome::NoMemory;
    case mode2::MaskRefusal::NoPixels:
        ReportMessage(res::kMode2NoPixels, "");
        return AutoOutcome::Refused;
    case mode2::MaskRefusal::NoThreshold:
        ReportMessage(res::kMode2NoThreshold, "");
        return AutoOutcome::Refused;
    }
    mode2::RegionStages stages = mode2::MakeRegionStages(m_state.m_mode2);
    // The options the run counts with: the options dialog may change the state's while it pumps.
    const bool excludeEdges = m_state.m_mode2.excludeEdges;
    // Guards the state for as long as the run can pump messages. Both ways out below have to clear
    // it, or later edits and runs would be turned away for good.
    m_running = true;
    BeginStep();
    // Before ResultsDiscarded, which wipes the labels this has to record.
    LogDiscard();
    ResultsDiscarded();
    // A run over the planes writes every pixel of the map before it reads one, so a new map is
    // not filled first; a run that ends otherwise leaves it at -1.
    bool unwritten = false;
    // Without all three planes the promise to write the whole map does not hold, so no flag is
    // passed and a new map is filled at once.
    const bool writesWholeMap = m_state.m_red && m_state.m_green && m_state.m_blue;
    if (!PrepareLabelMap(m_state.m_auto, m_state.m_manual, true, writesWholeMap ? &unwritten : nullptr)) {
        m_running = false;
        Invalidate();
        EndStep();
        return AutoOutcome::NoMemory;
    }
    // Remembered so that the fill after the run can tell whether the set still has this very map;
    // the run may have ended with the state changed.
    int* const runMap = m_state.m_auto.labelMap.get();
    PanelRunHost host(*this, progress);
    // Stays NoMemory if RunRegions throws, so the handler need not set it.
    AutoOutcome outcome = AutoOutcome::NoMemory;
    try {
        outcome = m_pipeline.RunRegions(m_state, m_autoEngine, host, Surface(), plan, stages);
    } catch (const std::bad_alloc&) {
        // Memory ran out part way, on this thread or on one the work was shared with: nothing
        // the run made is kept (nor what it painted), the image is.
        m_autoEngine.GatherMeasures(false);
        m_state.ResetResults();
        RestoreImagePixels();
        ReportMessage(res::kMsgMemoryAllocFailed, "");
    }
    // Makes good the fill that was skipped. A completed run has written the whole map, and a map
    // other than the one made here is left alone.
    if (unwritten && outcome != AutoOutcome::Completed && m_state.m_auto.labelMap.get() == runMap)
        parallel::Fill(runMap, m_state.PixelCount(), -1);
    // From here on MaskPreview plans again, with the options that may have been set while the run
    // pumped.
    m_running = false;
    // The run labelled an empty map: what it left there is what it changed.
    if (m_state.m_auto.labelMap && m_recorder.Active())
        m_recorder.Log(m_state, m_state.m_auto).AddLabelledFrom(m_state.m_auto.labelMap.get(), m_state.PixelCount(), -1);
    switch (outcome) {
    case AutoOutcome::Completed:
        m_state.m_autoMask = plan.report;
        // All regions of a run take the class current now, which SetCurrentClass could not change
        // during the run. The clamp keeps the fill within the array whatever the count says.
        std::fill_n(m_state.m_auto.regionClass.begin(), std::clamp(m_state.m_auto.count, 0, m_state.m_auto.Capacity()),
                    CurrentClass());
        ResultsStored(MODE_AUTO);
        {
            std::string status;
            if (plan.report.threshold) {
                char text[256] = {};
                // A translated format must keep the order value, channel, method. The strings
                // LookupText returns live until the end of this statement, so their c_str()
                // pointers hold for the call.
                std::snprintf(text, sizeof text, LookupText(res::kMode2StatusThreshold).c_str(), plan.report.value,
                              LookupText(res::kMode2ChannelNames[static_cast<int>(plan.report.channel)]).c_str(),
                              LookupText(res::kMode2MethodNames[static_cast<int>(plan.report.method)]).c_str());
                status = text;
            }
            // Two blanks go between the parts only when the threshold text is there; otherwise the
            // edge text stands alone.
            if (excludeEdges)
                status += (status.empty() ? "" : "  ") + EdgeLeftOutText(m_state.m_autoLeftOut);
            if (!status.empty())
                ReportStatus(status);
        }
        break;
    case AutoOutcome::Refused:
        break;
    case AutoOutcome::Cancelled:
        // Takes away what the run had painted up to then, and asks for the redraw itself.
        RestoreImagePixels();
        break;
    case AutoOutcome::NoMemory:  // the message has been shown; the results are gone already
    case AutoOutcome::Abandoned: // the state changed under the run; show what is held now
        Invalidate();
        break;
    }
    // Reached by cancelled and failed runs as well. Since LogDiscard ran before the outcome was
    // known, an undo can give the former results back then too.
    EndStep();
    return outcome;
}

void Workflow::SetMaskPreview(bool on, const mode2::Options& options)
{
    // New options matter only while the preview is on; with it off they are stored without a
    // redraw. Planning is left to MaskPreview.
    const bool changed = on != m_preview.on || (on && !(options == m_preview.options));
    m_preview.on = on;
    m_preview.options = options;
    // While a run pumps, the plan held is shown (MaskPreview plans nothing then); the options
    // asked for meanwhile are planned once it ends, instead of being lost.
    if (changed && !m_running)
        Invalidate();
}

// Keeps one plan and makes it again only when something it depends on has changed. The pointer
// returned is to that member, is not null, and its contents change with the next planning; after a
// refusal it is an empty plan.
const mode2::MaskPlan* Workflow::MaskPreview(mode2::MaskRefusal* refusal)
{
    // The planes and the curve are compared by address and not read, so the test costs the same
    // for a large image as for a small one.
    PreviewKey key;
    key.planes[0] = m_state.m_red.get();
    key.planes[1] = m_state.m_green.get();
    key.planes[2] = m_state.m_blue.get();
    key.width = m_state.m_width;
    key.height = m_state.m_height;
    key.areaClosed = m_state.m_areaClosed;
    key.curveCount = m_state.m_curveCount;
    key.curveX = m_state.m_curveX.get();
    key.options = m_preview.options;
    key.generation = m_pipeline.Generation();
    // While a run pumps, its channel bytes stay as they are: the plan held is shown.
    if (!m_running && (!m_preview.planned || !(key == m_preview.key))) {
        try {
            m_preview.refusal = m_pipeline.PlanMask(m_state, m_preview.options, m_preview.plan);
        } catch (const std::bad_alloc&) {
            m_preview.refusal = mode2::MaskRefusal::NoMemory;
        }
        // A refused plan must not go on showing the previous mask.
        if (m_preview.refusal != mode2::MaskRefusal::None)
            m_preview.plan = {};
        // Read again because planning may itself have raised it. With the earlier number stored,
        // the key would never match and each call would plan anew.
        key.generation = m_pipeline.Generation();
        m_preview.key = key;
        // Set after a refusal too, so that a mask that cannot be had is not tried again until the
        // key changes.
        m_preview.planned = true;
    }
    if (refusal)
        *refusal = m_preview.refusal;
    return &m_preview.plan;
}

// Discards the results of both sets as one step. The image and the search area stay.
void Workflow::ClearAll()
{
    if (m_running)
        return;
    BeginStep();
    LogDiscard();
    ResultsDiscarded();
    EndStep();
}

// --- search area and target -------------------------------------------------------------------

bool Workflow::AreaPointDiscards() const
{
    // Tells beforehand whether AddAreaPoint would drop something: a closed area, or results held
    // in either set.
    return m_state.m_areaClosed || m_state.m_manual.count != 0 || m_state.m_auto.count != 0;
}

void Workflow::TakeBackAreaPoint()
{
    if (m_running || m_state.m_areaClosed || m_state.m_areaPointCount == 0)
        return;
    // Only the count goes down; the point stays in the array until the next one overwrites it. The
    // points of a closed area cannot be taken back this way.
    --m_state.m_areaPointCount;
    Invalidate();
}

bool Workflow::AddAreaPoint(int x, int y)
{
    if (m_running || !m_state.m_imageLoaded || !IsInsideImage(x, y))
        return false;
    // Remembered because ClearSearchArea resets it, and the choice of notification at the end
    // depends on it.
    const bool wasClosed = m_state.m_areaClosed;
    if (wasClosed)
        m_state.ClearSearchArea();
    // A new area invalidates the results measured against the old one, and the history of
    // results counted in the old one.
    if (m_state.m_manual.count != 0 || m_state.m_auto.count != 0) {
        // No step is opened and nothing is logged, so this discard cannot be undone. The older
        // steps would then no longer fit the state, which is a further reason to clear them.
        ResultsDiscarded();
        m_history.Clear();
    }
    m_state.m_areaPoints[static_cast<std::size_t>(m_state.m_areaPointCount)] = Point{x, y};
    // The count wraps to 0 on reaching the capacity, so the next index is inside the array. At
    // most one point fewer than the capacity is therefore held, and the click that fills the store
    // leaves the area without points.
    if (++m_state.m_areaPointCount >= kAreaPointCapacity)
        m_state.m_areaPointCount = 0;
    if (wasClosed)
        SearchAreaChanged();
    else
        Invalidate();
    return true;
}

bool Workflow::CloseSearchArea()
{
    // Through fewer points the curve encloses nothing (a double click out of habit, or the
    // store just wrapped): the area stays open rather than closing around nothing.
    if (m_running || !m_state.m_imageLoaded || m_state.m_areaPointCount < kMinAreaPoints)
        return false;
    const bool closed = CloseSearchAreaCore(m_state);
    // Also after a failure: the previous curve may be gone and must not be drawn any more.
    if (closed)
        SearchAreaChanged();
    else
        Invalidate();
    return closed;
}

void Workflow::ClearSearchArea()
{
    if (m_running)
        return;
    m_state.ClearSearchArea();
    SearchAreaChanged();
}

// Sorts the slots and drops duplicates; the lowest becomes the set's `selected`. {7, 2, 7} gives
// the selection {2, 7} with 2 selected, and an empty list clears both.
void Workflow::SelectRegions(const std::vector<int>& regionSlots)
{
    std::vector<int> chosen = regionSlots;
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    SelectRegion(chosen.empty() ? -1 : chosen.front());
    // After SelectRegion, because that replaces m_selection with its single slot.
    m_selection = std::move(chosen);
}

void Workflow::SelectRegion(int index)
{
    // assign(count, value): one entry for a slot, none for a negative index, which also clears
    // `selected` below.
    m_selection.assign(index >= 0 ? 1 : 0, index);
    if (m_state.m_mode == MODE_MANUAL)
        m_state.m_manual.selected = index;
    else if (m_state.m_mode == MODE_AUTO)
        m_state.m_auto.selected = index;
    Invalidate();
}

bool Workflow::PickTargetColor(int x, int y)
{
    if (!m_state.m_imageLoaded || !m_state.m_red || !IsInsideImage(x, y))
        return false;
    // Rows follow one another without gaps: in an image 640 wide, pixel (5, 2) is at 2 * 640 + 5 =
    // 1285. The colour comes from the planes, so a region painted over the pixel does not affect
    // it.
    const std::size_t i =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(m_state.m_width) + static_cast<std::size_t>(x);
    m_state.m_targetColor = {m_state.m_red[i], m_state.m_green[i], m_state.m_blue[i]};
    if (ModePage2Ops* page = m_state.m_pModePage2)
        page->ShowTargetColor();
    return true;
}

// Takes over a finished labelling as if a run had made it. `labels` must hold one int for each
// pixel, -1 or a slot below `count`, and the other arrays `count` entries each; `classes` may be
// null. The arrays are copied and their lengths cannot be checked here.
bool Workflow::InstallAutoRegions(const int* labels, int count, const int* pixelCount, const Point* position,
                                  const int* meanGray, const std::uint8_t* classes)
{
    if (m_running || m_state.m_mode != MODE_AUTO || !m_state.m_imageLoaded || count < 0 ||
        count > m_state.m_auto.Capacity() - 1)
        return false;
    BeginStep();
    LogDiscard();
    ResultsDiscarded();
    bool unwritten = false; // the copy below writes every pixel
    if (!PrepareLabelMap(m_state.m_auto, m_state.m_manual, true, &unwritten)) {
        Invalidate();
        EndStep();
        return false;
    }
    RegionSet& set = m_state.m_auto;
    const std::size_t n = m_state.PixelCount();
    // Writes the whole map, which is the promise made by passing `unwritten`.
    std::copy(labels, labels + n, set.labelMap.get());
    for (int k = 0; k < count; ++k) {
        const auto s = static_cast<std::size_t>(k);
        set.pixelCount[s] = pixelCount[s];
        set.position[s] = position[s];
        set.meanGray[s] = meanGray[s];
        // With three classes, a given 2 is kept, while 3 or a missing array falls back to the
        // current class.
        set.regionClass[s] = classes && classes[s] < m_state.m_classes.size() ? classes[s] : CurrentClass();
    }
    set.count = count;
    set.selected = -1;
    // Needs the labels, the classes and the count set above, as it paints no label at or past the
    // count.
    PaintRegionClasses(set, -1);
    ResultsStored(MODE_AUTO);
    if (m_recorder.Active())
        m_recorder.Log(m_state, set).AddLabelledFrom(set.labelMap.get(), n, -1);
    EndStep();
    return true;
}

// --- the history ------------------------------------------------------------------------------

void Workflow::BeginStep()
{
    // When no history is kept the recorder is not begun, and the logging that asks Active() first
    // is skipped.
    if (m_keepHistory)
        m_recorder.Begin(m_state);
}

void Workflow::LogDiscard()
{
    if (!m_recorder.Active())
        return;
    const std::size_t n = m_state.PixelCount();
    // Records each labelled pixel of both sets as going to -1, so it must come between BeginStep
    // and ResultsDiscarded. Its counterpart AddLabelledFrom records the opposite way, from -1 to
    // the labels held.
    for (RegionSet* set : {&m_state.m_manual, &m_state.m_auto})
        if (set->labelMap && n > 0)
            m_recorder.Log(m_state, *set).AddLabelled(set->labelMap.get(), n, -1);
}

void Workflow::EndStep()
{
    if (!m_recorder.Active()) {
        // Edits take a log without asking Active(); what they wrote to it is thrown away here.
        m_recorder.Drop();
        return;
    }
    edit::Step step;
    if (!m_recorder.Finish(m_state, step))
        return;
    // Keeps the editor's extents in step with the labels; ResultsEdited relies on them to redraw
    // only a part.
    m_editor.Track(m_state, m_state.m_manual, step.manual.runs);
    m_editor.Track(m_state, m_state.m_auto, step.autoSet.runs);
    // Worked out before the step is moved into the history.
    m_lastChanged = ChangedExtent(step);
    m_history.Push(std::move(step));
}

// The box around everything a step changes on the display: its pixels and the numbers drawn beside
// its regions. The same box serves undo and redo, as it covers the state on both sides.
edit::Box Workflow::ChangedExtent(const edit::Step& step) const
{
    // A number is drawn from its region's position to the right and down, at most this far.
    constexpr int kNumberWidth = 64;
    constexpr int kNumberHeight = 32;
    edit::Box box;
    // At least 1, since the offsets are divided by it.
    const auto width = static_cast<std::size_t>(std::max(m_state.m_width, 1));
    for (const edit::SetChange* c : {&step.manual, &step.autoSet}) {
        for (const edit::LabelRun& r : c->runs) {
            // In an image 100 wide, a run from 250 of length 30 ends at 279: row 2, x 50 to 79.
            // With length 80 it ends at 329 in row 3; a run that passes a row's end takes the full
            // width of its rows.
            const std::size_t last = r.start + static_cast<std::size_t>(std::max(r.length, 1)) - 1;
            const int y0 = static_cast<int>(r.start / width);
            const int y1 = static_cast<int>(last / width);
            if (y0 == y1) {
                box.Add(static_cast<int>(r.start % width), y0);
                box.Add(static_cast<int>(last % width), y1);
            } else {
                box.Add(0, y0);
                box.Add(m_state.m_width - 1, y1);
            }
        }
        for (const edit::SlotChange& s : c->regionSlots)
            for (const RegionSlot& r : {s.before, s.after})
                if (r.pixelCount > 0) {
                    // Done for the slot before and after the change: the old number has to vanish
                    // and the new one to appear. A side without pixels has no number.
                    box.Add(r.position.x, r.position.y);
                    box.Add(r.position.x + kNumberWidth, r.position.y + kNumberHeight);
                }
    }
    // The allowance for a number can pass the edge: at x = 980 in an image 1000 wide it reaches
    // 1044 and is cut to 999.
    if (!box.Empty()) {
        box.minX = std::max(box.minX, 0);
        box.minY = std::max(box.minY, 0);
        box.maxX = std::min(box.maxX, m_state.m_width - 1);
        box.maxY = std::min(box.maxY, m_state.m_height - 1);
    }
    return box;
}

// Replays one set's part of a step, backwards with `undo` and forwards without. `other` is needed
// only to take over its map when this set has none.
void Workflow::ApplyChange(RegionSet& set, RegionSet& other, const edit::SetChange& change, bool undo)
{
    if (!change.touched)
        return;
    const std::size_t n = m_state.PixelCount();
    if (!set.labelMap && other.labelMap && other.count == 0 && n > 0)
        set.labelMap = std::move(other.labelMap); // it holds only -1
    if (!EnsureLabelMap(set))
        return;
    int* labels = set.labelMap.get();
    const edit::Painter paint = PainterOf(set);
    const int width = m_state.m_width;
    auto write = [&](const edit::LabelRun& r, int label) {
        // The test against n keeps a run from writing past the map.
        for (std::size_t i = r.start; i < r.start + static_cast<std::size_t>(r.length) && i < n; ++i) {
            labels[i] = label;
            paint.Paint(m_state, static_cast<int>(i % static_cast<std::size_t>(width)),
                        static_cast<int>(i / static_cast<std::size_t>(width)), label);
        }
    };
    // The records first, so that the pixels are painted in their regions' classes.
    bool classChanged = false;
    for (const edit::SlotChange& c : change.regionSlots) {
        set.SetSlot(c.slot, undo ? c.before : c.after);
        classChanged = classChanged || c.before.regionClass != c.after.regionClass;
    }
    std::vector<edit::LabelRun> applied;
    if (undo) {
        // Backwards, because a step can hold a pixel twice. If a discard took it from 4 to -1 and
        // a run then from -1 to 0, undo must write -1 first and 4 last. Redo goes forwards and
        // ends at 0.
        for (auto r = change.runs.rbegin(); r != change.runs.rend(); ++r)
            write(*r, r->before);
    } else {
        for (const edit::LabelRun& r : change.runs)
            write(r, r.after);
    }
    set.count = undo ? change.countBefore : change.countAfter;
    set.selected = -1;
    // The extents grow over the labels written.
    applied.reserve(change.runs.size());
    for (const edit::LabelRun& r : change.runs)
        applied.push_back({r.start, r.length, -1, undo ? r.before : r.after});
    m_editor.Track(m_state, set, applied);
    // A region whose class changed without its pixels shows its class's colour again.
    if (classChanged && set.count > 0)
        PaintRegionClasses(set, -1);
}

void Workflow::ApplyStep(const edit::Step& step, bool undo)
{
    RegionSet& manual = m_state.m_manual;
    RegionSet& autoSet = m_state.m_auto;
    // The set that holds results at the end being undone (or at the start being redone) goes
    // first, so that its map is empty when the other takes it over.
    const bool manualFirst = undo ? step.manual.countAfter > 0 : step.manual.countBefore > 0;
    // Example: a click discarded five automatic regions and stored a manual one. For undo the
    // manual count after the step is 1, so that set is emptied first and its map can pass to the
    // automatic one. For redo the manual count before is 0, so the automatic set goes first.
    if (manualFirst) {
        ApplyChange(manual, autoSet, step.manual, undo);
        ApplyChange(autoSet, manual, step.autoSet, undo);
    } else {
        ApplyChange(autoSet, manual, step.autoSet, undo);
        ApplyChange(manual, autoSet, step.manual, undo);
    }
    // The pixels above were painted with the list of classes held until now. If this call changes
    // the list, the colours are out of date, hence the repaint below.
    edit::SetGlobals(m_state, undo ? step.before : step.after);
    if (manual.count == 0 && autoSet.count == 0)
        m_state.m_histogramReady = false;
    if (step.before.classes != step.after.classes) {
        // The list of classes came back: every region shows its class's colour and name again.
        for (RegionSet* set : {&manual, &autoSet})
            if (set->count > 0)
                PaintRegionClasses(*set, -1);
        ResultsEdited(nullptr);
        RegionClassesChanged();
        return;
    }
    const edit::Box changed = ChangedExtent(step);
    ResultsEdited(&changed);
}

bool Workflow::Undo()
{
    if (m_running || !m_state.m_imageLoaded)
        return false;
    // The step stays in the history's hands; replaying it records nothing new.
    const edit::Step* step = m_history.TakeUndo();
    if (!step)
        return false;
    ApplyStep(*step, true);
    return true;
}

bool Workflow::Redo()
{
    if (m_running || !m_state.m_imageLoaded)
        return false;
    const edit::Step* step = m_history.TakeRedo();
    if (!step)
        return false;
    ApplyStep(*step, false);
    return true;
}

// --- edits ------------------------------------------------------------------------------------

COLORREF Workflow::FillColorOf(const RegionSet& set) const
{
    // Goes by the set, not by the mode shown, so that a step replayed on the other mode's set is
    // still painted in that mode's fill.
    if (&set == &m_state.m_manual && m_state.m_pModePage1)
        return m_state.m_pModePage1->GetFillColor();
    if (&set == &m_state.m_auto && m_state.m_pModePage2)
        return m_state.m_pModePage2->GetFillColor();
    return res::defaults::kFillColor;
}

// The painter refers to `set` and to this workflow, so it must not outlive them. The fill is fixed
// now, but a slot's class is looked up at each call: a class written after this is still used. A
// slot outside the array is painted as class 0.
edit::Painter Workflow::PainterOf(const RegionSet& set)
{
    // Each region in its class's colour, read when it is painted.
    edit::Painter paint;
    paint.surface = Surface();
    const COLORREF fill = FillColorOf(set);
    paint.fillOf = [this, &set, fill](int slot) {
        const int cls = slot >= 0 && slot < set.Capacity() ? set.regionClass[static_cast<std::size_t>(slot)] : 0;
        return ClassDrawColor(m_state.m_classes, cls, fill);
    };
    return paint;
}

// The set that edits work on, or null if there is none. Results held in the other set also give
// null, as editing would leave both sets holding regions.
RegionSet* Workflow::EditSet()
{
    if (m_running || !m_state.m_imageLoaded || (m_state.m_mode != MODE_MANUAL && m_state.m_mode != MODE_AUTO))
        return nullptr;
    RegionSet& set = m_state.ActiveSet();
    RegionSet& other = &set == &m_state.m_manual ? m_state.m_auto : m_state.m_manual;
    if (other.count != 0)
        return nullptr;
    return &set;
}

// The cast is sound because EditSet changes nothing; it is not const only because it hands out a
// set that can be changed.
bool Workflow::CanEdit() const { return const_cast<Workflow*>(this)->EditSet() != nullptr; }

// Closes the step of an edit whatever its outcome, so an edit that has called BeginStep must
// return through here. NothingToDo and Refused show no message box.
edit::EditOutcome Workflow::EndEdit(edit::EditOutcome outcome)
{
    // EndStep sets this only when a step was finished; otherwise the box of an earlier edit would
    // be used.
    m_lastChanged = edit::Box{};
    EndStep();
    switch (outcome) {
    case edit::EditOutcome::Done:
        ResultsEdited(&m_lastChanged);
        break;
    case edit::EditOutcome::NotTouching:
        ReportMessage(res::kMsgMergeNotTouching, "");
        break;
    case edit::EditOutcome::LimitReached:
        ReportMessage(res::kMsgEditRegionLimit, "");
        break;
    case edit::EditOutcome::NothingToDo:
    case edit::EditOutcome::Refused:
        break;
    }
    return outcome;
}

edit::EditOutcome Workflow::DeleteRegions(const std::vector<int>& regionSlots)
{
    RegionSet* set = EditSet();
    if (!set)
        return edit::EditOutcome::NothingToDo;
    BeginStep();
    // The editor has done its work by the time EndEdit is entered, since its outcome is the
    // argument.
    return EndEdit(m_editor.Delete(m_state, *set, regionSlots, m_recorder.Log(m_state, *set), PainterOf(*set)));
}

edit::EditOutcome Workflow::DeleteRegionAt(int x, int y)
{
    RegionSet* set = EditSet();
    if (!set)
        return edit::EditOutcome::NothingToDo;
    const int slot = edit::RegionEditor::SlotAt(m_state, *set, x, y);
    if (slot < 0)
        return edit::EditOutcome::NothingToDo;
    return DeleteRegions({slot});
}

edit::EditOutcome Workflow::MergeRegions(const std::vector<int>& regionSlots)
{
    RegionSet* set = EditSet();
    if (!set)
        return edit::EditOutcome::NothingToDo;
    // The grey value of a new region follows the rule of the set it goes into, so that it agrees
    // with its neighbours.
    const edit::GrayRule rule = set == &m_state.m_manual ? edit::GrayRule::Manual : edit::GrayRule::Auto;
    BeginStep();
    return EndEdit(m_editor.Merge(m_state, *set, regionSlots, rule, m_recorder.Log(m_state, *set), PainterOf(*set)));
}

edit::EditOutcome Workflow::SplitAlong(Point a, Point b)
{
    RegionSet* set = EditSet();
    if (!set)
        return edit::EditOutcome::NothingToDo;
    const edit::GrayRule rule = set == &m_state.m_manual ? edit::GrayRule::Manual : edit::GrayRule::Auto;
    BeginStep();
    return EndEdit(m_editor.Split(m_state, *set, a, b, rule, m_recorder.Log(m_state, *set), PainterOf(*set)));
}

edit::EditOutcome Workflow::AddPatchAt(int x, int y)
{
    RegionSet* set = EditSet();
    if (!set)
        return edit::EditOutcome::NothingToDo;
    RegionSet& other = set == &m_state.m_manual ? m_state.m_auto : m_state.m_manual;
    if (!PrepareLabelMap(*set, other, false))
        return edit::EditOutcome::NothingToDo;
    ManualResult refusal;
    refusal.outcome = ManualOutcome::Rejected;
    ColorWindow window;
    // This refusal and the next return before BeginStep, so there is no step to close.
    if (m_state.m_areaClosed && !IsInsideArea(x, y, m_state.m_width, m_state.m_height, m_state.m_curveCount,
                                              m_state.m_curveX.get(), m_state.m_curveY.get())) {
        refusal.refusal = Refusal::OutsideArea;
        ReportStatus(RefusalText(refusal));
        return edit::EditOutcome::Refused;
    }
    if (!GetColorWindow(x, y, window)) {
        refusal.refusal = Refusal::OutsideImage;
        ReportStatus(RefusalText(refusal));
        return edit::EditOutcome::Refused;
    }
    int maxCount = 0;
    int minCount = 0;
    // Without a panel there is no lower limit, and the upper one is the whole image, held to what
    // an int can take.
    if (FunctionDlgOps* panel = m_state.m_pFunctionDlg)
        panel->GetMaskPixelLimits(maxCount, minCount);
    else
        maxCount = static_cast<int>(std::min<std::size_t>(m_state.PixelCount(), 0x7FFFFFFF));
    const edit::GrayRule rule = set == &m_state.m_manual ? edit::GrayRule::Manual : edit::GrayRule::Auto;
    int size = 0;
    bool small = false;
    BeginStep();
    // The new region takes the current class (and is painted in its colour).
    const int slot = set->count;
    // The new region will get the slot at `count`. Its class is written beforehand because the
    // painter looks it up while the pixels are painted. The old value is kept, to be put back if
    // no region comes of it.
    const std::uint8_t kept = slot < set->Capacity() ? set->regionClass[static_cast<std::size_t>(slot)] : 0;
    if (slot < set->Capacity())
        set->regionClass[static_cast<std::size_t>(slot)] = CurrentClass();
    const edit::EditOutcome outcome = m_editor.AddPatch(m_state, *set, x, y, window, maxCount, minCount, rule,
                                                        m_recorder.Log(m_state, *set), PainterOf(*set), &size, &small);
    if (outcome != edit::EditOutcome::Done && slot < set->Capacity())
        set->regionClass[static_cast<std::size_t>(slot)] = kept;
    // A size above 0 means that the patch was found but its size refused. With a minimum of 50 and
    // a patch of 30 pixels the text names TooSmall, 30 and 50.
    if (outcome == edit::EditOutcome::Refused && size > 0) {
        refusal.refusal = small ? Refusal::TooSmall : Refusal::TooLarge;
        refusal.pixels = size;
        refusal.limit = small ? minCount : maxCount;
        ReportStatus(RefusalText(refusal));
    }
    // The first region of an empty image makes the results this mode's. ResultsStored, which does
    // this after a recognition, is not called for edits. It must come before EndEdit closes the
    // step.
    if (outcome == edit::EditOutcome::Done && m_state.m_resultMode == RESULT_NONE) {
        m_state.m_resultMode = set == &m_state.m_manual ? MODE_MANUAL : MODE_AUTO;
        m_state.m_resultSearchPixels = m_state.m_areaClosed ? static_cast<long long>(m_state.m_areaPixelCount)
                                                            : static_cast<long long>(m_state.m_width) * m_state.m_height;
    }
    return EndEdit(outcome);
}

// Like AddPatchAt, but the caller gives the shape: no colour window is taken and the panel's pixel
// limits do not apply.
edit::EditOutcome Workflow::AddOutline(const std::vector<Point>& outline)
{
    RegionSet* set = EditSet();
    if (!set)
        return edit::EditOutcome::NothingToDo;
    RegionSet& other = set == &m_state.m_manual ? m_state.m_auto : m_state.m_manual;
    if (!PrepareLabelMap(*set, other, false))
        return edit::EditOutcome::NothingToDo;
    const edit::GrayRule rule = set == &m_state.m_manual ? edit::GrayRule::Manual : edit::GrayRule::Auto;
    BeginStep();
    const int slot = set->count;
    const std::uint8_t kept = slot < set->Capacity() ? set->regionClass[static_cast<std::size_t>(slot)] : 0;
    // As in AddPatchAt, the class goes in before the painting and is taken back on failure.
    if (slot < set->Capacity())
        set->regionClass[static_cast<std::size_t>(slot)] = CurrentClass();
    const edit::EditOutcome outcome =
        m_editor.AddOutline(m_state, *set, outline, rule, m_recorder.Log(m_state, *set), PainterOf(*set));
    if (outcome != edit::EditOutcome::Done && slot < set->Capacity())
        set->regionClass[static_cast<std::size_t>(slot)] = kept;
    if (outcome == edit::EditOutcome::Done && m_state.m_resultMode == RESULT_NONE) {
        m_state.m_resultMode = set == &m_state.m_manual ? MODE_MANUAL : MODE_AUTO;
        m_state.m_resultSearchPixels = m_state.m_areaClosed ? static_cast<long long>(m_state.m_areaPixelCount)
                                                            : static_cast<long long>(m_state.m_width) * m_state.m_height;
    }
    return EndEdit(outcome);
}

edit::EditOutcome Workflow::RenumberRegions()
{
    RegionSet* set = EditSet();
    if (!set)
        return edit::EditOutcome::NothingToDo;
    BeginStep();
    return EndEdit(m_editor.Renumber(m_state, *set, m_recorder.Log(m_state, *set)));
}

// --- classes of cells -------------------------------------------------------------------------

std::uint8_t Workflow::CurrentClass() const
{
    // A number outside the list counts as class 0, so the result can index the list as long as it
    // is not empty.
    const int n = static_cast<int>(m_state.m_classes.size());
    return static_cast<std::uint8_t>(m_state.m_currentClass >= 0 && m_state.m_currentClass < n ? m_state.m_currentClass
                                                                                                 : 0);
}

COLORREF Workflow::CurrentClassColor() const
{
    return ClassDrawColor(m_state.m_classes, CurrentClass(), ActiveFillColor());
}

// Colours the pixels of one class, or of all classes if `onlyClass` is negative. It works from the
// labels and classes held, so these must be up to date, and it leaves the redraw to its callers.
void Workflow::PaintRegionClasses(const RegionSet& set, int onlyClass)
{
    const PixelSurface surface = Surface();
    if (!surface.Valid() || !set.labelMap || set.count <= 0)
        return;
    // One colour for each class, worked out once instead of for each pixel. The extra entry makes
    // kMaxClasses itself a valid index, to which larger numbers are held below.
    std::uint32_t colors[kMaxClasses + 1];
    const COLORREF fill = FillColorOf(set);
    for (int c = 0; c <= kMaxClasses; ++c)
        colors[c] = PixelSurface::FromColorRef(ClassDrawColor(m_state.m_classes, c, fill));
    const int w = std::min(m_state.m_width, surface.width);
    const int h = std::min(m_state.m_height, surface.height);
    const int count = std::min(set.count, set.Capacity());
    const std::uint8_t* cls = set.regionClass.data();
    for (int y = 0; y < h; ++y) {
        const int* row = set.labelMap.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_state.m_width);
        std::uint32_t* line = surface.Row(y);
        for (int x = 0; x < w; ++x) {
            const int l = row[x];
            // With three regions, labels 0 to 2 are painted; -1, other negative marks and numbers
            // from 3 up leave the pixel as it is.
            if (l < 0 || l >= count)
                continue;
            const int c = std::min<int>(cls[l], kMaxClasses);
            if (onlyClass < 0 || c == onlyClass)
                line[x] = colors[c];
        }
    }
}


bool Workflow::SetCurrentClass(int cls)
{
    // A run gives its regions the class current when it began, whose colour it paints.
    if (m_running || cls < 0 || cls >= static_cast<int>(m_state.m_classes.size()))
        return false;
    m_state.m_currentClass = cls;
    return true;
}

// Gives the class to the listed regions of the set shown. Slots out of range, empty ones and those
// already in the class are passed over; if nothing remains, false is returned and nothing is
// redrawn.
bool Workflow::SetRegionClass(const std::vector<int>& indices, int cls)
{
    if (m_running || cls < 0 || cls >= static_cast<int>(m_state.m_classes.size()))
        return false;
    RegionSet& set = m_state.ActiveSet();
    const int count = std::min(set.count, set.Capacity());
    bool changed = false;
    // A step of the history: the records carry the classes.
    BeginStep();
    for (const int i : indices) {
        if (i < 0 || i >= count || !set.Holds(i) || set.regionClass[static_cast<std::size_t>(i)] == cls)
            continue;
        set.regionClass[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(cls);
        changed = true;
    }
    EndStep();
    if (!changed)
        return false;
    // Painting this one class is enough, as the changed regions all belong to it now.
    PaintRegionClasses(set, cls);
    RegionClassesChanged();
    return true;
}

bool Workflow::SetCellClasses(std::vector<CellClass> classes)
{
    if (m_running || classes.empty() || classes.size() > static_cast<std::size_t>(kMaxClasses))
        return false;
    for (const CellClass& c : classes)
        if (c.name.empty())
            return false;
    // The new list and the regions that lose their class are one step of the history.
    BeginStep();
    m_state.m_classes = std::move(classes);
    const auto n = static_cast<std::uint8_t>(m_state.m_classes.size());
    // Goes over the whole arrays, including slots without a region. When four classes become two,
    // regions of class 2 and 3 go to class 0.
    for (RegionSet* set : {&m_state.m_manual, &m_state.m_auto})
        for (std::uint8_t& c : set->regionClass)
            if (c >= n)
                c = 0;
    EndStep();
    if (m_state.m_currentClass < 0 || m_state.m_currentClass >= n)
        m_state.m_currentClass = 0;
    PaintRegionClasses(m_state.ActiveSet(), -1);
    RegionClassesChanged();
    return true;
}

// The last class cannot be removed, so the list does not become empty here.
bool Workflow::RemoveCellClass(int cls)
{
    const int n = static_cast<int>(m_state.m_classes.size());
    if (m_running || cls < 0 || cls >= n || n <= 1)
        return false;
    BeginStep();
    m_state.m_classes.erase(m_state.m_classes.begin() + cls);
    // Removing class 1 of 0 to 3 sends 1 to 0 and moves 2 to 1 and 3 to 2, while 0 stays. The
    // regions keep the class they had under its new number.
    const auto moved = [cls](int c) { return c == cls ? 0 : c > cls ? c - 1 : c; };
    for (RegionSet* set : {&m_state.m_manual, &m_state.m_auto})
        for (std::uint8_t& c : set->regionClass)
            c = static_cast<std::uint8_t>(moved(c));
    EndStep();
    // Moved by the same rule, so the class that was current stays current unless it is the one
    // removed.
    m_state.m_currentClass = moved(m_state.m_currentClass);
    PaintRegionClasses(m_state.ActiveSet(), -1);
    RegionClassesChanged();
    return true;
}
