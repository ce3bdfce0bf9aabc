#pragma once
#include <array>
#include <chrono>
#include <cstdint>

#include "app/analysis_state.h"
#include "app/colorref.h"
#include "app/pixel_surface.h"
#include "recognition/search_area.h"

// How an automatic run ended.
enum class AutoOutcome {
    Completed, // m_auto holds the run's results and the surface is painted: invalidate the view,
               // refresh the pages, set m_resultMode = MODE_AUTO
    Cancelled, // PumpMessages asked to stop: ResetResults has been called and nothing painted;
               // restore the image pixels and invalidate the view
    NoMemory,  // "メモリ確保に失敗しました" shown (empty caption); nothing written to m_auto
    Abandoned, // a pumped command replaced the image or its buffers: the run stopped without
               // touching the new buffers (results reset if the label map is still the run's)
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
// true the run ends before that fill. The cost is linear in the image size: the seed scan
// resumes at the last seed, each region is counted while it is filled and a rejected one is
// turned to -2 through its own pixels, one fill queue serves the run, and the means are taken
// in one final row-major pass. The mask is built in m_auto.labelMap itself (which the view has
// just reset), so during the run that map holds the partial labels; nothing reads it then, as
// the list is empty and no region is selected. Working memory: the fill queue, 4 bytes per
// pixel (touched only as far as the largest region), plus the inside of the search curve, kept
// per curve (1 bit per pixel). Results equal the plain algorithm bit for bit; a queue or curve
// inside that cannot be allocated ends the run at once, before the map is touched.
class AutoEngine {
public:
    AutoEngine();
    ~AutoEngine();
    AutoEngine(const AutoEngine&) = delete;
    AutoEngine& operator=(const AutoEngine&) = delete;

    AutoOutcome Run(AnalysisState& state, AutoRunHost& host, const PixelSurface& surface);

    // Zero pumps before every region.
    void SetPumpInterval(std::chrono::steady_clock::duration interval) { m_pumpInterval = interval; }

    // Frees what is kept between runs (the inside of the last search curve).
    void ReleaseBuffers();

private:
    template <class Codec>
    AutoOutcome Search(AnalysisState& state, AutoRunHost& host, AutoMaskRows& rows, int* mask,
                       std::uint32_t* queue, int maxCount, int minCount, Codec codec,
                       int& labelCount);

    void Finish(AnalysisState& state, int* labels, const PixelSurface& surface,
                std::uint32_t fillPixel, int labelCount);

    std::chrono::steady_clock::duration m_pumpInterval = std::chrono::milliseconds(20);
    AreaInside m_area;
    std::array<int, kAutoCapacity> m_regionSize{};
    std::array<int, kAutoCapacity> m_regionMean{}; // -1: take the exact sum in the final pass
    bool m_stoppedEarly = false; // free pixels are left in the mask
};
