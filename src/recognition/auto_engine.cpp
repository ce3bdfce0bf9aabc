/*
 * Finds connected regions of pixels near a target colour and leaves their labels, sizes, seed
 * positions and mean greys in the automatic region set. Run turns the colour planes into a mask of
 * free (-1) and barred (-2) pixels, bars what lies outside a closed search curve, and hands the
 * mask to Search, which writes labels from 0 up over the free pixels. Only a completed search is
 * copied into the label map, painted and measured. The host's message pump can change the shared
 * state in mid-search, so Search compares a snapshot of it after each pump before going on.
 */
#include "recognition/auto_engine.h"

#include <climits>
#include <cstddef>
#include <cstdint>

#include "app/buffers.h"
#include "app/message_reporter.h"
#include "recognition/primitives.h"
#include "recognition/queue_codec.h"
#include "res/strings.h"

namespace {

// The buffers a run works on; a pumped command that replaces any of them ends the run.
struct Snapshot {
    // The plane and map pointers are held only to be compared, never read through, so a snapshot
    // may outlive the buffers it names.
    const int* red;
    const int* green;
    const int* blue;
    const int* labels;
    int width;
    int height;
    bool loaded;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot TakeSnapshot(const AnalysisState& s)
{
    return {s.m_red.get(), s.m_green.get(),          s.m_blue.get(), s.m_auto.labelMap.get(),
            s.m_width,     s.m_height,               s.m_imageLoaded};
}

// Also answers an image with more pixels than an int can count, so the user sees the same message
// for both.
AutoOutcome OutOfMemory()
{
    ReportMessage(res::kMsgMemoryAllocFailed, "");
    return AutoOutcome::NoMemory;
}

} // namespace

AutoEngine::AutoEngine() = default;
AutoEngine::~AutoEngine() = default;

void AutoEngine::ReleaseBuffers() { m_area.Clear(); }

AutoOutcome AutoEngine::Run(AnalysisState& state, AutoRunHost& host, const PixelSurface& surface)
{
    int lowR = 0, highR = 0, lowG = 0, highG = 0, lowB = 0, highB = 0;
    host.GetToleranceOffsets(lowR, highR, lowG, highG, lowB, highB);
    const ColorWindow window =
        MakeColorWindow(state.m_targetColor[0], state.m_targetColor[1], state.m_targetColor[2],
                        lowR, highR, lowG, highG, lowB, highB);
    host.SetProgress(10);

    RegionSet& set = state.m_auto;
    const std::size_t pixels = state.PixelCount();
    if (!state.m_imageLoaded || pixels == 0 || !state.m_red || !state.m_green || !state.m_blue ||
        !set.labelMap) {
        // No image: nothing is examined and the run ends without regions.
        set.count = 0;
        host.SetProgress(80);
        return AutoOutcome::Completed;
    }
    // A single region may cover the whole image and its size is stored as an int, so larger images
    // are refused before any counting.
    if (pixels > static_cast<std::size_t>(INT_MAX))
        return OutOfMemory();

    // The mask is a buffer of its own: a run that is cancelled, abandoned or short of memory
    // returns without having written partial labels to the label map.
    auto mask = buffers::Allocate<int>(pixels);
    if (!mask)
        return OutOfMemory();
    const int* red = state.m_red.get();
    const int* green = state.m_green.get();
    const int* blue = state.m_blue.get();
    for (std::size_t i = 0; i < pixels; ++i)
        mask[i] = window.Contains(red[i], green[i], blue[i]) ? -1 : -2;
    host.SetProgress(20);

    if (state.m_areaClosed) {
        // A missing coordinate array counts as a curve of no points, so the null pointer is never
        // paired with a positive count.
        const int count = (state.m_curveX && state.m_curveY) ? state.m_curveCount : 0;
        // The inside kept from an earlier run is used again when it describes this size and curve;
        // Build runs only when it does not, and only a failed Build ends the run.
        if (!m_area.Describes(state.m_width, state.m_height, count, state.m_curveX.get(),
                              state.m_curveY.get()) &&
            !m_area.Build(state.m_width, state.m_height, count, state.m_curveX.get(),
                          state.m_curveY.get()))
            return OutOfMemory();
        state.m_areaPixelCount = 0;
        m_area.MaskOutside(mask.get(), -2, state.m_areaPixelCount);
    }
    host.SetProgress(30);

    int maxCount = 0;
    int minCount = 0;
    host.GetMaskPixelLimits(maxCount, minCount);
    host.SetProgress(40);

    int labelCount = 0;
    {
        // The block frees the queue before the final pass. One entry per pixel is enough because a
        // pixel is queued at most once per fill.
        auto queue = buffers::Allocate<std::uint32_t>(pixels);
        if (!queue)
            return OutOfMemory();
        const AutoOutcome searched =
            PackedQueueCodec::Fits(state.m_width, state.m_height)
                ? Search(state, host, mask.get(), queue.get(), maxCount, minCount,
                         PackedQueueCodec{}, labelCount)
                : Search(state, host, mask.get(), queue.get(), maxCount, minCount,
                         IndexQueueCodec{state.m_width}, labelCount);
        if (searched != AutoOutcome::Completed)
            return searched;
    }
    set.count = labelCount;
    host.SetProgress(80);

    // One row-major pass: the label map, the paint, the pixel counts and the grey totals
    // (row-major within each region, as the truncated running total requires).
    const COLORREF fill = host.GetFillColor();
    const std::uint32_t fillPixel = PixelSurface::FromColorRef(fill);
    for (int l = 0; l < labelCount; ++l)
        set.meanGray[l] = 0;
    int* labels = set.labelMap.get();
    const int width = state.m_width;
    for (int y = 0; y < state.m_height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        // The surface may be absent or smaller than the image. With an image 800 wide and a
        // surface 640 wide, columns 640 to 799 are still labelled and counted but not painted.
        std::uint32_t* paintRow = (surface.Valid() && y < surface.height) ? surface.Row(y) : nullptr;
        const int paintWidth = paintRow ? surface.width : 0;
        for (int x = 0; x < width; ++x) {
            const std::size_t i = row + static_cast<std::size_t>(x);
            const int v = mask[i];
            labels[i] = v;
            // Skips barred pixels and also those still at -1 because the search stopped at the
            // label limit.
            if (v < 0)
                continue;
            if (x < paintWidth)
                paintRow[x] = fillPixel;
            // The count is only added to here, unlike the grey total cleared above, so it must be
            // zero when the run starts.
            ++set.pixelCount[v];
            set.meanGray[v] = AddAutoGray(set.meanGray[v], red[i], green[i], blue[i]);
        }
    }
    for (int l = 0; l < labelCount; ++l)
        set.meanGray[l] = m_regionSize[l] != 0 ? set.meanGray[l] / m_regionSize[l] : 0;
    host.SetProgress(90);
    return AutoOutcome::Completed;
}

template <class Codec>
AutoOutcome AutoEngine::Search(AnalysisState& state, AutoRunHost& host, int* mask,
                               std::uint32_t* queue, int maxCount, int minCount, Codec codec,
                               int& labelCount)
{
    using Clock = std::chrono::steady_clock;
    const int width = state.m_width;
    const int height = state.m_height;
    const std::size_t pixels = state.PixelCount();
    const std::ptrdiff_t stride = width;
    const Snapshot before = TakeSnapshot(state);
    RegionSet& set = state.m_auto;

    Clock::time_point lastPump{};
    bool pumped = false;
    int progress = 40;
    int label = 0;
    long long attempts = 0;
    const long long attemptLimit = static_cast<long long>(pixels);

    // Every pixel before the last seed has left -1 for good, so the scan resumes there.
    std::size_t seed = 0;
    while (seed < pixels && mask[seed] != -1)
        ++seed;
    while (seed < pixels) {
        if (attempts >= attemptLimit)
            break;
        // Splits the index into row and column: with width 640, seed 1300 gives row 2, column 20.
        const int seedY = static_cast<int>(seed / static_cast<std::size_t>(width));
        const int seedX = static_cast<int>(seed - static_cast<std::size_t>(seedY) * width);

        if (!pumped || m_pumpInterval <= Clock::duration::zero() ||
            Clock::now() - lastPump >= m_pumpInterval) {
            // The search owns the span from 40 to 79: with height 480, a seed in row 240 gives 60.
            // The bar is set only when the value grows.
            const int p = 40 + static_cast<int>(40LL * seedY / height);
            if (p > progress) {
                progress = p;
                host.SetProgress(p);
            }
            const bool cancel = host.PumpMessages();
            pumped = true;
            if (m_pumpInterval > Clock::duration::zero())
                lastPump = Clock::now();
            // Tested before the cancel flag, so results belonging to a replaced image are not
            // reset here. The sizes and pointers read before the pump would no longer fit it.
            if (!(TakeSnapshot(state) == before))
                return AutoOutcome::Abandoned;
            if (cancel) {
                state.ResetResults();
                return AutoOutcome::Cancelled;
            }
        }

        // The fill with the bounds 0, 0, width, height: row 0 is entered only by steps right,
        // column 0 only by steps down or up within it.
        mask[seed] = label;
        // Pixels are labelled as they are queued, not as they are taken out, so none enters twice.
        // The queue never wraps: at the end, entries 0 to tail - 1 are the whole region and tail
        // is its size.
        queue[0] = codec.Encode(seedX, seedY);
        std::size_t tail = 1;
        for (std::size_t head = 0; head < tail; ++head) {
            int px = 0;
            int py = 0;
            codec.Decode(queue[head], px, py);
            const std::ptrdiff_t pi = static_cast<std::ptrdiff_t>(py) * stride + px;
            if (py - 1 > 0 && mask[pi - stride] == -1) {
                mask[pi - stride] = label;
                queue[tail++] = codec.Encode(px, py - 1);
            }
            if (px + 1 < width && mask[pi + 1] == -1) {
                mask[pi + 1] = label;
                queue[tail++] = codec.Encode(px + 1, py);
            }
            if (py + 1 < height && mask[pi + stride] == -1) {
                mask[pi + stride] = label;
                queue[tail++] = codec.Encode(px, py + 1);
            }
            // A column 0 pixel reachable only from its right stays free and later seeds its own
            // region. With (1,1), (1,2) and (0,2) free, the fill from (1,1) takes (1,2) but leaves
            // (0,2).
            if (px - 1 > 0 && mask[pi - 1] == -1) {
                mask[pi - 1] = label;
                queue[tail++] = codec.Encode(px - 1, py);
            }
        }

        const long long n = static_cast<long long>(tail);
        // Both limits are inclusive: with 10 and 500, a region of 9 pixels is rejected while 10
        // and 500 are kept.
        if (n >= minCount && n <= maxCount) {
            // The seed is the region's first pixel in row-major order, since no earlier pixel was
            // still free.
            set.position[label] = {seedX, seedY};
            m_regionSize[label] = static_cast<int>(n);
            ++label;
        } else {
            // The next region takes the same label number, so these pixels must lose it first.
            // They become -2 rather than -1 so that they are not seeded again.
            for (std::size_t k = 0; k < tail; ++k) {
                int px = 0;
                int py = 0;
                codec.Decode(queue[k], px, py);
                mask[static_cast<std::ptrdiff_t>(py) * stride + px] = -2;
            }
        }
        ++attempts;
        // Labels end at kAutoCapacity - 2, which keeps every index inside the per-region arrays.
        if (label == kAutoCapacity - 1)
            break;
        ++seed;
        while (seed < pixels && mask[seed] != -1)
            ++seed;
    }
    labelCount = label;
    return AutoOutcome::Completed;
}
