#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/edit/edit_history.h"
#include "core/state/analysis_state.h"
#include "core/state/colorref.h"
#include "core/state/pixel_surface.h"
#include "core/recognition/primitives.h"
#include "core/recognition/search_area.h"

// What a manual click ended with; the view acts on it.
enum class ManualOutcome {
    Stored,       // a region was stored in `slot`: invalidate the view, refresh the pages,
                  // set m_resultMode = MODE_MANUAL
    Rejected,     // "マスク領域は0でした" shown; nothing stored, painted or to redraw
    EmptyRegion,  // the fill marked nothing (its queue could not be allocated) and the limits
                  // let that pass: "マスク領域は0でした" shown, slot given back; invalidate the view
    NoMemory,     // "メモリ確保に失敗しました" shown; nothing stored
    LimitReached, // all 1000 slots are held: "領域数が上限(1000)に達しました" shown
};

// Why a click was refused, for a message that names the box to change.
enum class Refusal {
    None,
    OutsideArea,  // outside the closed search area
    OutsideImage, // on the image's border or beyond it, or no image
    TooSmall,     // the patch has fewer pixels than the minimum
    TooLarge,     // the patch has more pixels than the maximum
};

struct ManualResult {
    ManualOutcome outcome = ManualOutcome::Rejected;
    int slot = -1; // slot of the stored region, else -1
    Refusal refusal = Refusal::None;
    int pixels = 0; // the patch's size when it was refused for its size
    int limit = 0;  // the limit it broke
};

// The reason behind "マスク領域は0でした", naming the limit the patch broke; empty when the
// click was not refused.
std::string RefusalText(const ManualResult& r);

// What the click needs from the windows, asked in the order of the recognition: the colour
// window around the colour shown at the click (false when the point is refused), then the fill
// colour and the size limits once the region has been grown.
class ManualClickHost {
public:
    virtual ~ManualClickHost() = default;
    virtual bool GetColorWindow(int x, int y, ColorWindow& window) = 0;
    virtual COLORREF GetFillColor() = 0;
    virtual void GetMaskPixelLimits(int& maxCount, int& minCount) = 0;
};

// Manual recognition without window code. The image view owns one engine for its life and
// calls, for a Mode 1 click (after discarding automatic results itself):
//
//     ManualResult r = m_manualEngine.Recognize(app, x, y, host, surface);
//     if (r.outcome == ManualOutcome::Stored || r.outcome == ManualOutcome::EmptyRegion)
//         invalidate the view;
//     if (r.outcome == ManualOutcome::Stored) { refresh the pages; app.m_resultMode = MODE_MANUAL; }
//
// Messages are reported through ReportMessage with an empty caption (the fill queue's memory
// message carries "ERROR"). The search-area test, the window, the limits and the fill colour
// are taken in the order of the plain algorithm; the discarding of automatic results (step 1)
// and the page refreshes stay with the view.
//
// A click touches only the region and its border: the region is grown testing the colour
// window and the search area as it goes, with a marker array kept between clicks (1 bit per
// pixel, cleared over the region only), a queue kept between clicks that grows with the largest
// region, and the inside of the closed curve kept while the curve and the image size stay the
// same (1 bit per pixel; m_areaPixelCount is set from it on every click that gets that far).
// The region's pixels are visited in row-major order for the mean. Working memory that cannot
// be allocated ends the click with "メモリ確保に失敗しました" and nothing stored; a queue that
// cannot grow counts as the fill's own failure (an empty region).
//
// Slots: the region takes slot `count`; `count` then advances up to 1000, where all slots are
// held and further clicks are refused with "領域数が上限(1000)に達しました" until an undo frees
// a slot. Results otherwise equal the plain whole-image algorithm bit for bit. UndoLast scans
// only the extent the newest region had when this engine stored it (the whole map for a region
// it did not store).
class ManualEngine {
public:
    ManualEngine();
    ~ManualEngine();
    ManualEngine(const ManualEngine&) = delete;
    ManualEngine& operator=(const ManualEngine&) = delete;

    ManualResult Recognize(AnalysisState& state, int x, int y, ManualClickHost& host,
                           const PixelSurface& surface);
    // The same with values already read; `window` is null when the point was refused.
    ManualResult Recognize(AnalysisState& state, int x, int y, const ColorWindow* window,
                           int maxCount, int minCount, COLORREF fill, const PixelSurface& surface);

    // Takes the newest region back (m_manual.count must not be 0): its pixels get the colours
    // of the planes in the surface and -1 in the label map, pixelCount 0, count = its slot.
    // Does not invalidate anything.
    void UndoLast(AnalysisState& state, const PixelSurface& surface);

    // Frees the buffers kept between clicks (the view calls it when its image goes).
    void ReleaseBuffers();

    // The labels a click writes are logged there (null: not logged).
    void SetLog(edit::LabelLog* log) { m_log = log; }

private:
    struct SlotExtent {
        const int* labelMap = nullptr; // the map the region was written to
        int width = 0;
        int height = 0;
        int minX = 0, minY = 0, maxX = -1, maxY = -1;
    };

    static constexpr std::size_t kInitialQueue = 1 << 14;

    bool EnsureMarkers(std::size_t pixels);
    bool GrowQueue(std::size_t pixels);
    template <class Codec>
    int GrowRegion(const AnalysisState& state, int x, int y, const ColorWindow& window,
                   const AreaInside* inside, Codec codec);
    template <class Codec>
    void ClearMarkers(int n, int width, Codec codec);

    // One bit a pixel: set = in the region being grown; all clear at rest. Bits rather than
    // bytes, as the buffer stays with the image between clicks.
    std::unique_ptr<std::uint64_t[]> m_markers;
    bool Marked(std::size_t i) const { return (m_markers[i >> 6] >> (i & 63)) & 1u; }
    void Mark(std::size_t i) { m_markers[i >> 6] |= std::uint64_t{1} << (i & 63); }
    void Unmark(std::size_t i) { m_markers[i >> 6] &= ~(std::uint64_t{1} << (i & 63)); }
    std::size_t m_markerPixels = 0;
    std::unique_ptr<std::uint32_t[]> m_queue; // the region's pixels; grows as regions need
    std::size_t m_queueCapacity = 0;
    AreaInside m_area; // inside of the last closed curve seen, rebuilt when the curve changes
    std::array<SlotExtent, kManualCapacity> m_extents{};
    int m_minX = 0, m_minY = 0, m_maxX = 0, m_maxY = 0; // extent of the region being grown
    edit::LabelLog* m_log = nullptr;
};
