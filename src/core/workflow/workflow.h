#pragma once
#include <cstdint>
#include <chrono>
#include <string>
#include <vector>

#include "core/edit/edit_history.h"
#include "core/edit/region_edits.h"
#include "core/image/decoded_image.h"
#include "core/pipeline/mode2_pipeline.h"
#include "core/recognition/auto_engine.h"
#include "core/recognition/manual_engine.h"
#include "core/recognition/primitives.h"
#include "core/state/analysis_state.h"
#include "core/state/colorref.h"
#include "core/state/pixel_surface.h"

// What shows the image: the image view in the program, a plain buffer in ostrana-cli.
class ImageDisplay {
public:
    virtual ~ImageDisplay() = default;
    // Takes the decoded off-screen image (image.bitmap) and sizes itself to it.
    virtual void AdoptImage(DecodedImage& image) = 0;
    // The off-screen image the recognitions paint into.
    virtual PixelSurface Surface() = 0;
    // The colour the user sees at a pixel of the image: the off-screen image with the overlays.
    virtual bool ShownColor(int x, int y, COLORREF& color) = 0;
    // The off-screen image or something drawn over it changed.
    virtual void Invalidate() = 0;
    // Only the image pixels minX .. maxX, minY .. maxY changed, and what is drawn over them.
    virtual void InvalidatePixels(int /*minX*/, int /*minY*/, int /*maxX*/, int /*maxY*/) { Invalidate(); }
};

// What an automatic run reports while it works; the program's progress window.
class RunProgress {
public:
    virtual ~RunProgress() = default;
    virtual void SetProgress(int position) = 0;
    // Processes pending input; true when the run is to stop.
    virtual bool PumpMessages() = 0;
    // AutoRunHost::RowsFinal of the run: rows of its label map that hold their final values
    // (from the run's threads).
    virtual void RowsFinal(const int* /*labels*/, int /*width*/, int /*height*/, int /*firstRow*/,
                           int /*endRow*/)
    {
    }
};

// The sequence image installed -> recognitions -> results, for the program and ostrana-cli
// alike. It owns the engines, reads the panels through the state's page pointers (skipped
// while null), paints through the display and tells the pages what changed through one
// function per event, each of which states the order of the refreshes once.
//
// One guard protects an automatic run: while it pumps messages, every operation here that
// would change what it reads or writes is refused (IsRunning). The engine's own check of its
// buffers stays as the safety net behind it.
class Workflow {
public:
    explicit Workflow(AnalysisState& state);
    Workflow(const Workflow&) = delete;
    Workflow& operator=(const Workflow&) = delete;

    void SetDisplay(ImageDisplay* display) { m_pDisplay = display; }
    ImageDisplay* Display() const { return m_pDisplay; }
    AnalysisState& State() const { return m_state; }

    bool IsRunning() const { return m_running; }

    // A new image replaces the old one with its results and search area; the display takes the
    // off-screen image. `fileName` is what the information page shows.
    void ReplaceImage(DecodedImage&& image, std::string fileName);
    // The display goes: the image's buffers go with it.
    void ReleaseImage();
    // A mode's label map is made (all -1) when the mode first needs it; false, with the memory
    // message shown, when it cannot be. The image brings none. With `unwritten` a new map is
    // left as it comes, *unwritten set true, for a caller that writes every pixel before any is
    // read.
    bool EnsureLabelMap(RegionSet& set, bool* unwritten = nullptr);

    // Mode 1: the patch of similar colour around the click becomes a region (automatic
    // results are dropped first).
    ManualOutcome RecognizeManual(int x, int y);
    // Takes the newest manual region back.
    void UndoLastManual();
    // Mode 2: every region of the target colour.
    AutoOutcome RunAutomatic(RunProgress& progress);
    void SetPumpInterval(std::chrono::steady_clock::duration interval)
    {
        m_autoEngine.SetPumpInterval(interval);
    }
    // Empties both result sets and shows the unpainted image; the search area stays.
    void ClearAll();

    // The search area: a point added (a closed area is forgotten first, results are dropped;
    // false when no point was added), the curve closed through the points held (at least
    // kMinAreaPoints of them), or everything forgotten.
    bool AddAreaPoint(int x, int y);
    bool CloseSearchArea();
    void ClearSearchArea();
    // Whether a point added now would forget a closed area or drop results.
    bool AreaPointDiscards() const;
    // Takes the newest point of an open area back (a press that turned out to belong to a
    // double click that closes nothing).
    void TakeBackAreaPoint();

    // The list page's selection (-1: none) of the active mode's results, highlighted.
    void SelectRegion(int index);
    // Something the display draws from a page's setting changed (the numbers shown).
    void RefreshDisplay() { Invalidate(); }

    // The setting 画素の大きさ (µm) over the file's size (0: none); the pages that show
    // figures in micrometres are refreshed.
    void SetPixelSizeSetting(double micrometres);

    // Mode 2's target: the unpainted colour of the pixel.
    bool PickTargetColor(int x, int y);

    // Regions made elsewhere (read from another tool's file) become Mode 2's results as a run's
    // would: the results held are dropped, the regions are painted in Mode 2's fill colour,
    // listed and counted. `labels` per pixel: -1 or 0 .. count - 1 (at most kAutoCapacity - 1).
    // False during a run, outside Mode 2, without an image or when no label map can be had.
    // `classes`: each region's class (null, or a class not in the list: the current class).
    bool InstallAutoRegions(const int* labels, int count, const int* pixelCount, const Point* position,
                            const int* meanGray, const std::uint8_t* classes = nullptr);

    // The colour window around the colour shown at (x, y), with the operation panel's offsets;
    // false without an image or outside the image's interior.
    bool GetColorWindow(int x, int y, ColorWindow& window);
    bool IsInsideImage(int x, int y) const;
    // Mode 2's mask previewed over the image while its options are chosen: the pixels the
    // threshold of `options` takes (none for the colour window), shown while `on`. Ignored
    // while a run pumps.
    void SetMaskPreview(bool on, const mode2::Options& options);
    bool IsMaskPreviewOn() const { return m_preview.on; }
    // The mask of the preview's options (bytes null when there is none: the colour window, no
    // image, or a refusal, given in `refusal`), planned again when the image, the search area,
    // the options or the kept channel changed; the threshold shown beside the options.
    const mode2::MaskPlan* MaskPreview(mode2::MaskRefusal* refusal = nullptr);
    // Writes the planes back into the off-screen image, removing the fill colours.
    void RestoreImagePixels();
    // The fill colour of the active mode's page.
    COLORREF ActiveFillColor() const;
    // Grows with every change of the results held (stored, the last click undone): the version
    // a save wrote tells whether the results shown are saved.
    std::uint64_t ResultsVersion() const { return m_resultsVersion; }

    // --- edits of the shown mode's results (the active mode's set), each a step of the history;
    // all refused during a run, without an image, or while the other mode holds results.
    // Regions are given by slot (number - 1).
    bool CanEdit() const;
    edit::EditOutcome DeleteRegions(const std::vector<int>& regionSlots);
    edit::EditOutcome DeleteRegionAt(int x, int y);
    // "接していない領域は結合できません" shown for regions that do not touch.
    edit::EditOutcome MergeRegions(const std::vector<int>& regionSlots);
    edit::EditOutcome SplitAlong(Point a, Point b);
    // The patch Mode 1 would grow at the click (its colour window, limits and area), over the
    // unlabelled pixels only.
    edit::EditOutcome AddPatchAt(int x, int y);
    edit::EditOutcome AddOutline(const std::vector<Point>& outline);
    edit::EditOutcome RenumberRegions();
    // The list's selection of the shown set (regionSlots); the lowest is highlighted.
    void SelectRegions(const std::vector<int>& regionSlots);
    const std::vector<int>& SelectedRegions() const { return m_selection; }

    // The history of every recognition, edit, クリア and オールクリア: false when there was
    // nothing to undo or redo, or during a run.
    bool Undo();
    bool Redo();
    bool CanUndo() const { return !m_running && m_history.CanUndo(); }
    bool CanRedo() const { return !m_running && m_history.CanRedo(); }
    edit::History& StepHistory() { return m_history; }
    // Whether the steps are kept for undo (the window program); ostrana-cli keeps none, and
    // its runs then log nothing.
    void SetHistoryKept(bool kept)
    {
        m_keepHistory = kept;
        if (!kept)
            m_history.Clear();
    }
    // The fill colour the pages give a set's regions.
    COLORREF FillColorOf(const RegionSet& set) const;

    // The class new regions take (m_currentClass, the first while it names none) and the
    // colour they are painted in.
    std::uint8_t CurrentClass() const;
    COLORREF CurrentClassColor() const;
    // The class new regions take; false (nothing changed) during a run or for a class not in
    // the list.
    bool SetCurrentClass(int cls);
    // The regions `indices` (0-based) of the active mode's results take class `cls` and are
    // painted in its colour; indices out of range are passed over. False, with nothing
    // changed, during a run, for a class not in the list, or when no region changes class.
    bool SetRegionClass(const std::vector<int>& indices, int cls);
    // A new list of classes (1 .. kMaxClasses, each named): regions of a class past its end
    // take the first, the current class likewise; every region is painted again. False, with
    // nothing changed, during a run or for a list out of those bounds.
    bool SetCellClasses(std::vector<CellClass> classes);
    // The class `cls` leaves the list: its regions take the first class left (and the current
    // class likewise), the classes after it move up one. False, with nothing changed, during a
    // run, for a class not in the list or the last class left.
    bool RemoveCellClass(int cls);


private:
    // The steps of the history: Begin before anything changes (discarding logs what goes),
    // End when the operation is over (a step is kept when anything changed).
    void BeginStep();
    void LogDiscard();
    void EndStep();
    void ApplyStep(const edit::Step& step, bool undo);
    void ApplyChange(RegionSet& set, RegionSet& other, const edit::SetChange& change, bool undo);
    edit::Painter PainterOf(const RegionSet& set);
    RegionSet* EditSet();
    edit::EditOutcome EndEdit(edit::EditOutcome outcome);

    // Paints the regions of `set` in their classes' colours (those of class `onlyClass` alone
    // when it is not negative).
    void PaintRegionClasses(const RegionSet& set, int onlyClass);
    // The histogram recomputed from the held results and redrawn; a step of the events below.
    void RefreshHistogram();
    // The events, each with its refreshes in order.
    void ResultsDiscarded();
    void ResultsStored(Mode mode);
    void LastManualRemoved();
    // `changed`: the image pixels the step changed, with the numbers and highlights drawn over
    // them (null: all of it).
    void ResultsEdited(const edit::Box* changed = nullptr);
    // What a step changed of the picture: its label runs, and the numbers of the regions whose
    // records changed, where they were and where they are.
    edit::Box ChangedExtent(const edit::Step& step) const;
    void RegionClassesChanged();
    void ImageReplaced();
    void SearchAreaChanged();

    void Invalidate();
    PixelSurface Surface();
    // The map a recognition of `set` labels into. Both modes never hold results together, so
    // the other mode's map, while it holds no results, becomes this one's, unlabelled (or goes,
    // when this one has its own): one map serves the image instead of two. `justDiscarded`:
    // ResultsDiscarded has just run, so that map holds only -1. `unwritten` as for
    // EnsureLabelMap.
    bool PrepareLabelMap(RegionSet& set, RegionSet& other, bool justDiscarded, bool* unwritten = nullptr);

    AnalysisState& m_state;
    ImageDisplay* m_pDisplay = nullptr;
    ManualEngine m_manualEngine;
    AutoEngine m_autoEngine;
    mode2::Pipeline m_pipeline;
    // What the preview's plan was made from; planned again when any of it changes.
    struct PreviewKey {
        const std::uint8_t* planes[3] = {nullptr, nullptr, nullptr};
        int width = 0;
        int height = 0;
        bool areaClosed = false;
        int curveCount = 0;
        const float* curveX = nullptr;
        unsigned generation = 0;
        mode2::Options options;
        friend bool operator==(const PreviewKey&, const PreviewKey&) = default;
    };
    struct Preview {
        bool on = false;
        bool planned = false;
        mode2::Options options;
        PreviewKey key;
        mode2::MaskPlan plan;
        mode2::MaskRefusal refusal = mode2::MaskRefusal::None;
    } m_preview;
    bool m_running = false;
    std::uint64_t m_resultsVersion = 0;
    edit::RegionEditor m_editor;
    edit::History m_history;
    edit::StepRecorder m_recorder;
    std::vector<int> m_selection;
    bool m_keepHistory = true;
    edit::Box m_lastChanged; // ChangedExtent of the step EndStep kept last
};
