#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "core/measures/region_measures.h"
#include "core/state/analysis_state.h"
#include "core/state/colorref.h"
#include "core/state/pixel_surface.h"
#include "core/recognition/band_labels.h"
#include "core/recognition/formed_regions.h"
#include "core/recognition/search_area.h"

// How an automatic run ended.
enum class AutoOutcome {
    Completed, // m_auto holds the run's results and the surface is painted: invalidate the view,
               // refresh the pages, set m_resultMode = MODE_AUTO
    Cancelled, // PumpMessages asked to stop: ResetResults has been called and nothing painted;
               // restore the image pixels and invalidate the view
    NoMemory,  // "メモリ確保に失敗しました" shown (empty caption); nothing written to m_auto
    Abandoned, // a pumped command replaced the image or its buffers: the run stopped without
               // touching the new buffers (results reset if the label map is still the run's);
               // also the answer to a Run called while a run pumps, which does nothing
    Refused,   // the mask could not be made (no pixel to take a threshold from, or no threshold
               // found): the message has been shown and nothing was discarded or run
};

// What a run needs from the windows. The panel values are asked for in the order of the run:
// the offsets before the mask, the limits before the search, the fill colour after it.
class AutoRunHost {
public:
    virtual ~AutoRunHost() = default;
    virtual void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB,
                                     int& highB) = 0;
    virtual void GetMaskPixelLimits(int& maxCount, int& minCount) = 0;
    virtual COLORREF GetFillColor() = 0;
    // Progress bar position, 0 .. 100.
    virtual void SetProgress(int position) = 0;
    // Processes pending messages; true when the user asked to cancel.
    virtual bool PumpMessages() = 0;
    // Rows [firstRow, endRow) of the label map `labels` (width x height) hold their final
    // values: nothing writes them again before Run returns. Called from the run's threads, in
    // any order, each row once, while later rows are still being written; for a consumer of
    // the map in row order (its hash). A run that then ends without results (cancelled,
    // abandoned) may have said some rows final all the same.
    virtual void RowsFinal(const int* /*labels*/, int /*width*/, int /*height*/, int /*firstRow*/,
                           int /*endRow*/)
    {
    }
};

class AutoMaskRows;

// Automatic recognition without window code. The image view owns one engine; its
// RecognizeAutomatic creates the progress window (position 1), discards all results
// (list page, ResetResults, RestoreImagePixels) and then calls
//
//     AutoOutcome r = m_autoEngine.Run(app, host, surface);
//
// and acts on the outcome (see AutoOutcome), destroying the progress window in every case.
//
// The run forms the window around m_targetColor, masks the planes (-1 in the window, -2 out),
// cuts the mask to a closed search area (setting m_areaPixelCount), and fills regions from
// seeds in row-major order with the bounds 0, 0, width, height, keeping those whose size lies
// within [minCount, maxCount] (label 0, 1, ...; rejected ones become -2), at most 9999 and at
// most width * height attempts; then it paints the labelled pixels in the fill colour, counts
// them and takes their mean grey values. Progress: 10, 20, 30, 40, then up to 79 as the
// seeds advance through the rows, 80, 90.
//
// PumpMessages is called before the first region's fill and afterwards before a region's fill
// once the pump interval (20 ms unless set) has passed since the previous call; when it returns
// true the run ends before that fill. The window layer must refuse commands that change the
// state while a run pumps; should the image or its buffers be replaced anyway, the run stops
// (Abandoned) without touching them.
//
// The cost is linear in the image size. On several cores (the threads of SetThreads, a pump
// interval above zero, no row hook, an image of 2^18 pixels or more unless the threads are set)
// the regions are found band by band (BandLabels, band_labels.h): the mask and the pieces of
// every band at once, pumping between slabs of rows once the interval has passed, then the
// regions formed in seed order; an image of many tiny pieces, or tables that cannot be had,
// hand over to the one fill queue. Otherwise, and then, the mask is built in m_auto.labelMap
// itself a row at a time just ahead of the search, so that the rows a fill enters are still in
// the cache; during the run that map holds partial labels, which nothing reads then (the list
// is empty and no region is selected). The seed scan resumes at the last seed; each region is
// counted and its grey total taken while it is filled (gray_sum.h says when that equals the
// row-major sum; other regions get the exact sum in the final pass), and a rejected one is
// turned to -2 through its own pixels; one fill queue serves the run. A final pass paints and
// counts in chunks of rows on several cores, the exact sums then taken a region at a time in
// row-major order over its extent. Working memory: the queue, 4 bytes per pixel (touched only
// as far as the largest region; not made on several cores), or the bands' tables (a few bytes
// for each piece), and the inside of the search curve, 1 bit per pixel, kept while the curve
// and the image size stay the same. Results equal the plain algorithm bit for bit. A queue or
// curve inside that cannot be allocated ends the run at once with the memory message, leaving
// the map unlabelled.
class AutoEngine {
public:
    AutoEngine();
    ~AutoEngine();
    AutoEngine(const AutoEngine&) = delete;
    AutoEngine& operator=(const AutoEngine&) = delete;

    // A call made while a run pumps (from a pumped command) does nothing and yields Abandoned.
    // With `bytes` set the mask is the pixels whose byte lies in its range (a threshold on a
    // channel) instead of the colour window; the rest of the run is the same.
    AutoOutcome Run(AnalysisState& state, AutoRunHost& host, const PixelSurface& surface,
                    const ByteMask& bytes = {});
    // The same run with a stage between the regions and the size limits (formed_regions.h): the
    // regions formed band by band on several cores, all of them, without limits or stop; the
    // stage's pieces then taken in the order of their first pixels, those it keeps numbered
    // up to the 9999 stop (the rest -1, those it does not keep -2), and the final pass paints,
    // counts and measures them as Run does. Equal to forming every region by the one fill,
    // staging them on the whole map and numbering them in that order. No value (nothing
    // written to the state, though the host may have been asked for its values and pumped)
    // when the run cannot take this way: one thread, a row hook, a pump before every region,
    // a small image or one of many tiny pieces, no memory for the bands.
    std::optional<AutoOutcome> RunFormed(AnalysisState& state, AutoRunHost& host, const PixelSurface& surface,
                                         const ByteMask& bytes, formed::Stage& stage);
    // True while Run is on the stack: the window layer refuses commands that change the state.
    bool IsRunning() const { return m_running; }

    // Zero pumps before every region.
    void SetPumpInterval(std::chrono::steady_clock::duration interval) { m_pumpInterval = interval; }

    // Whether the last run found its regions band by band on several cores (BandLabels); for
    // tests and benchmarks.
    bool LastRunBanded() const { return m_lastBanded; }

    // Frees what is kept between runs (the inside of the last search curve).
    void ReleaseBuffers();

    // Whether the next runs (Run, not RunFormed) measure their regions in their final pass,
    // leaving the measures in state.m_autoMeasures (as MeasureRegions gives them on the map
    // and planes the run leaves); off by default. A run that cannot have the room for them
    // leaves them out, and they are measured afterwards when asked for.
    void GatherMeasures(bool on) { m_gatherMeasures = on; }

    // For tests: called for every row as the mask is built and as the final pass reaches it,
    // so that a test can slow a run down or act at a chosen moment of it. Null: none.
    enum class Phase { Mask, Finish };
    using RowHook = void (*)(Phase phase, int row);
    static void SetRowHook(RowHook hook);
    // The threads of a run: 0 (the default) one per core of the job (parallel::Cores), at most
    // 16; 1 none beside the caller (the one fill queue). For tests and benchmarks.
    static void SetThreads(int threads);

private:
    template <class Codec>
    AutoOutcome Search(AnalysisState& state, AutoRunHost& host, AutoMaskRows& rows, int* mask,
                       std::uint32_t* queue, int maxCount, int minCount, Codec codec,
                       int& labelCount, int progressFloor);
    std::optional<AutoOutcome> SearchBanded(AnalysisState& state, AutoRunHost& host, BandLabels& bands,
                                            const BandLabels::Input& input, int threads, int maxCount,
                                            int minCount, int& labelCount, int& progress);

    template <class PrepareRow>
    void Finish(AnalysisState& state, int* labels, const PixelSurface& surface,
                std::uint32_t fillPixel, int labelCount, int threads, const PrepareRow& prepare);
    template <class PrepareRow>
    bool FinishBanded(AnalysisState& state, int* labels, const PixelSurface& surface,
                      std::uint32_t fillPixel, int labelCount, int bands, const PrepareRow& prepare);
    template <class PrepareRow>
    void FinishSerial(AnalysisState& state, int* labels, const PixelSurface& surface,
                      std::uint32_t fillPixel, int labelCount, const PrepareRow& prepare);

    AutoOutcome RunOnce(AnalysisState& state, AutoRunHost& host, const PixelSurface& surface,
                        const ByteMask& bytes);
    std::optional<AutoOutcome> RunFormedOnce(AnalysisState& state, AutoRunHost& host, const PixelSurface& surface,
                                             const ByteMask& bytes, formed::Stage& stage);
    // After a run ended by an exception (memory that ran out, here or on the cores): the
    // engine is ready for the next run.
    void EndAfterFailure()
    {
        m_running = false;
        m_finalRows = nullptr;
        m_measuring = false;
    }

    std::chrono::steady_clock::duration m_pumpInterval = std::chrono::milliseconds(20);
    bool m_running = false;
    AreaInside m_area;
    std::array<int, kAutoCapacity> m_regionSize{};
    std::array<int, kAutoCapacity> m_regionMean{}; // -1: take the exact sum in the final pass
    std::array<std::int64_t, kAutoCapacity> m_regionTotal{}; // the exact sums
    bool m_stoppedEarly = false; // free pixels are left in the mask
    AutoRunHost* m_finalRows = nullptr; // told of the rows the final pass has made final
    bool m_lastBanded = false;
    bool m_gatherMeasures = false;
    bool m_measuring = false; // this run's final pass measures
    measures::PassMeasures m_measures; // started for a final pass that measures
};
