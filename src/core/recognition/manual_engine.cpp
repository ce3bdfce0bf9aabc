/*
 * Turns one click into a stored region and takes the newest one back. Recognize grows a connected
 * patch from the clicked pixel into a queue and a bit array of markers, checks its size, then
 * writes the label, colour and mean grey of its pixels into the slot numbered by the region count.
 * The queue and markers stay allocated between clicks, so each path that marks pixels must also
 * clear them before the click ends. The extent saved with each stored region lets UndoLast scan a
 * small box instead of the whole map.
 */
#include "core/recognition/manual_engine.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/state/buffers.h"
#include "core/state/message_reporter.h"
#include "core/state/text_lookup.h"
#include "core/recognition/queue_codec.h"
#include "res/strings.h"

namespace {

bool ImageReady(const AnalysisState& state)
{
    // The INT_MAX bound matters because GrowRegion returns the number of pixels as an int, with -1
    // kept for failure.
    return state.m_imageLoaded && state.m_width > 0 && state.m_height > 0 && state.m_red &&
           state.m_green && state.m_blue && state.m_manual.labelMap &&
           state.PixelCount() <= static_cast<std::size_t>(INT_MAX);
}

bool InsideClosedArea(const AnalysisState& state, int x, int y)
{
    // A missing coordinate array makes the count 0, so the stored curve count is not used with a
    // null pointer. Recognize derives its count the same way for m_area, which keeps both tests on
    // the same curve.
    const int count = (state.m_curveX && state.m_curveY) ? state.m_curveCount : 0;
    return IsInsideArea(x, y, state.m_width, state.m_height, count, state.m_curveX.get(),
                        state.m_curveY.get());
}

// Lets the overload of Recognize that takes plain values run the same code as the one that asks a
// host. It keeps the caller's window pointer without copying, so the window must outlive the host;
// the host lives only for that one call.
class FixedClickHost : public ManualClickHost {
public:
    FixedClickHost(const ColorWindow* window, int maxCount, int minCount, COLORREF fill)
        : m_window(window), m_maxCount(maxCount), m_minCount(minCount), m_fill(fill)
    {
    }
    bool GetColorWindow(int, int, ColorWindow& window) override
    {
        // A null window stands for a refused point and ends the click as OutsideImage.
        if (!m_window)
            return false;
        window = *m_window;
        return true;
    }
    COLORREF GetFillColor() override { return m_fill; }
    void GetMaskPixelLimits(int& maxCount, int& minCount) override
    {
        maxCount = m_maxCount;
        minCount = m_minCount;
    }

private:
    const ColorWindow* m_window;
    int m_maxCount;
    int m_minCount;
    COLORREF m_fill;
};

// "マスク領域は0でした" with the reason beside it.
ManualResult Refuse(Refusal why, int pixels = 0, int limit = 0)
{
    const ManualResult result{ManualOutcome::Rejected, -1, why, pixels, limit};
    ReportMessage(res::kMsgMaskRegionZero, "", RefusalText(result));
    return result;
}

} // namespace

std::string RefusalText(const ManualResult& r)
{
    // Zero-filled so that Refusal::None yields an empty string. The two size texts are used as
    // formats and must take exactly two ints, the patch's pixels and then the limit; a text longer
    // than 255 bytes is cut.
    char text[256] = {};
    switch (r.refusal) {
    case Refusal::None:
        break;
    case Refusal::TooLarge:
        std::snprintf(text, sizeof text, LookupText(res::kStatusTooLarge).c_str(), r.pixels, r.limit);
        break;
    case Refusal::TooSmall:
        std::snprintf(text, sizeof text, LookupText(res::kStatusTooSmall).c_str(), r.pixels, r.limit);
        break;
    case Refusal::OutsideArea:
        return LookupText(res::kStatusOutsideArea);
    case Refusal::OutsideImage:
        return LookupText(res::kStatusOutsideImage);
    }
    return text;
}

ManualEngine::ManualEngine() = default;
ManualEngine::~ManualEngine() = default;

void ManualEngine::ReleaseBuffers()
{
    m_markers.reset();
    m_markerPixels = 0;
    m_queue.reset();
    m_queueCapacity = 0;
    m_area.Clear();
    // Default extents have a null map and maxX below minX, so a later UndoLast scans the whole map
    // rather than using an old box.
    m_extents.fill(SlotExtent{});
}

bool ManualEngine::EnsureMarkers(std::size_t pixels)
{
    // The pixel count alone decides reuse: the bits are all clear between clicks, so a 200 x 300
    // image can take over the array of a 300 x 200 one.
    if (m_markers && m_markerPixels == pixels)
        return true;
    // The old array goes before the new one is requested, so both are not held at once. If the
    // allocation then fails, the size stays 0 and the next click tries again.
    m_markers.reset();
    m_markerPixels = 0;
    // Rounded up to whole words: 64 pixels need 1 word, 65 need 2.
    const std::size_t words = (pixels + 63) / 64;
    auto markers = buffers::Allocate<std::uint64_t>(words);
    if (!markers)
        return false;
    std::memset(markers.get(), 0, words * sizeof(std::uint64_t));
    m_markers = std::move(markers);
    m_markerPixels = pixels;
    return true;
}

// For an image of 100,000 pixels the capacity goes 16384, 32768, 65536, 100000. On failure the old
// queue and its entries stay as they were, which GrowRegion needs to clear its marks.
bool ManualEngine::GrowQueue(std::size_t pixels)
{
    // Regions hold at most `pixels` entries; the queue starts small and doubles.
    const std::size_t capacity =
        std::min(pixels, std::max<std::size_t>(kInitialQueue, 2 * m_queueCapacity));
    if (m_queue && capacity <= m_queueCapacity)
        return false;
    auto queue = buffers::Allocate<std::uint32_t>(capacity);
    if (!queue)
        return false;
    // The full old capacity is copied, as growth during a fill happens when every entry is in use.
    // Entries keep their positions, so the caller's head and tail stay valid.
    if (m_queue)
        std::memcpy(queue.get(), m_queue.get(), m_queueCapacity * sizeof(std::uint32_t));
    m_queue = std::move(queue);
    m_queueCapacity = capacity;
    return true;
}

// Grows the region from the seed with the fill's bounds 1, 1, width - 1, height - 1: the seed
// always joins; a step must land strictly inside the bounds; a neighbour joins when its plane
// colour lies in the window and, with a closed area, it lies inside the curve. Joined pixels
// are marked and listed in the queue (the seed first). Returns their number, or -1 when the
// queue could not grow (then nothing is marked).
template <class Codec>
int ManualEngine::GrowRegion(const AnalysisState& state, int x, int y, const ColorWindow& window,
                             const AreaInside* inside, Codec codec)
{
    const int width = state.m_width;
    const std::size_t pixels = state.PixelCount();
    // With a width of 10, a horizontal step may land on columns 2 to 8, while Recognize accepts a
    // seed in columns 1 to 9.
    const int minX = 1;
    const int minY = 1;
    const int maxX = state.m_width - 1;
    const int maxY = state.m_height - 1;
    const std::uint8_t* red = state.m_red.get();
    const std::uint8_t* green = state.m_green.get();
    const std::uint8_t* blue = state.m_blue.get();
    const std::ptrdiff_t stride = width;

    if (!m_queue && !GrowQueue(pixels))
        return -1;
    std::size_t tail = 0;
    bool failed = false;
    m_minX = m_maxX = x;
    m_minY = m_maxY = y;
    auto visit = [&](int px, int py, std::ptrdiff_t i) {
        if (Marked(static_cast<std::size_t>(i)) || !window.Contains(red[i], green[i], blue[i]) ||
            (inside && !inside->Contains(px, py)))
            return;
        // Room is made before the pixel is marked, so that each marked pixel is also in the queue.
        // ClearMarkers relies on this, since it finds the marks through the queue.
        if (tail == m_queueCapacity && !GrowQueue(pixels)) {
            failed = true;
            return;
        }
        Mark(static_cast<std::size_t>(i));
        m_queue[tail++] = codec.Encode(px, py);
        m_minX = std::min(m_minX, px);
        m_maxX = std::max(m_maxX, px);
        m_minY = std::min(m_minY, py);
        m_maxY = std::max(m_maxY, py);
    };

    Mark(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(y) * stride + x));
    m_queue[tail++] = codec.Encode(x, y);
    // Entries are read but not removed, so when head reaches tail the queue from 0 to tail is the
    // complete region. The queue is indexed afresh each time because visit may have replaced the
    // buffer.
    for (std::size_t head = 0; head < tail && !failed; ++head) {
        int px = 0;
        int py = 0;
        codec.Decode(m_queue[head], px, py);
        const std::ptrdiff_t pi = static_cast<std::ptrdiff_t>(py) * stride + px;
        // Only the coordinate that changes is tested. A seed in column 1 can therefore spread up
        // and down that column, although no step from column 2 enters it.
        if (py - 1 > minY)
            visit(px, py - 1, pi - stride);
        if (px + 1 < maxX)
            visit(px + 1, py, pi + 1);
        if (py + 1 < maxY)
            visit(px, py + 1, pi + stride);
        if (px - 1 > minX)
            visit(px - 1, py, pi - 1);
    }
    if (failed) {
        ClearMarkers(static_cast<int>(tail), width, codec);
        return -1;
    }
    return static_cast<int>(tail);
}

// Works from the first n queue entries, so the cost follows the region and not the image. Their
// order does not matter, but the codec must be the one that wrote them.
template <class Codec>
void ManualEngine::ClearMarkers(int n, int width, Codec codec)
{
    for (int k = 0; k < n; ++k) {
        int px = 0;
        int py = 0;
        codec.Decode(m_queue[k], px, py);
        Unmark(static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + static_cast<std::size_t>(px));
    }
}

ManualResult ManualEngine::Recognize(AnalysisState& state, int x, int y,
                                     const ColorWindow* window, int maxCount, int minCount,
                                     COLORREF fill, const PixelSurface& surface)
{
    FixedClickHost host(window, maxCount, minCount, fill);
    return Recognize(state, x, y, host, surface);
}

ManualResult ManualEngine::Recognize(AnalysisState& state, int x, int y, ManualClickHost& host,
                                     const PixelSurface& surface)
{
    RegionSet& set = state.m_manual;
    // Reusing a slot would corrupt the region that holds it, so the 1001st region is refused.
    if (set.count >= set.Capacity()) {
        ReportMessage(res::kMsgRegionLimit, "");
        return {ManualOutcome::LimitReached, -1};
    }
    if (state.m_areaClosed && !InsideClosedArea(state, x, y))
        return Refuse(Refusal::OutsideArea);
    ColorWindow window;
    // The host is asked before the image is checked, so it gets the question even when no image is
    // ready.
    if (!host.GetColorWindow(x, y, window) || !ImageReady(state))
        return Refuse(Refusal::OutsideImage);

    const int width = state.m_width;
    const int height = state.m_height;
    const std::size_t pixels = state.PixelCount();
    const AreaInside* inside = nullptr;
    bool memoryOk = EnsureMarkers(pixels);
    if (memoryOk && state.m_areaClosed) {
        const int count = (state.m_curveX && state.m_curveY) ? state.m_curveCount : 0;
        // The inside of the curve is rebuilt only when the size or the curve differs from what
        // m_area holds. If Build fails, the pointer set below is not used, because the click ends
        // at the memory check.
        if (!m_area.Describes(width, height, count, state.m_curveX.get(), state.m_curveY.get()))
            memoryOk = m_area.Build(width, height, count, state.m_curveX.get(),
                                    state.m_curveY.get());
        inside = &m_area;
    }
    if (!memoryOk) {
        ReportMessage(res::kMsgMemoryAllocFailed, "");
        return {ManualOutcome::NoMemory, -1};
    }
    // Set before the region is grown, so the count is updated even when the click is then refused
    // for its size.
    if (inside)
        state.m_areaPixelCount = inside->PixelCount();

    // The fill: its seed test is inclusive of the bounds 1 .. width - 1, 1 .. height - 1.
    int n = 0;
    // One choice for the whole click: growing, sorting, decoding and clearing all have to read the
    // queue with the same codec.
    const bool packed = PackedQueueCodec::Fits(width, height);
    if (x >= 1 && x <= width - 1 && y >= 1 && y <= height - 1) {
        n = packed ? GrowRegion(state, x, y, window, inside, PackedQueueCodec{})
                   : GrowRegion(state, x, y, window, inside, IndexQueueCodec{width});
        // The marks are already cleared here. With 0 pixels, a minimum above 0 refuses the click
        // as TooSmall; a minimum of 0 lets it reach the EmptyRegion end below.
        if (n < 0) {
            ReportMessage(res::kMsgMemoryAllocFailed, res::kCaptionError);
            n = 0;
        }
    }
    auto clearMarkers = [&]() {
        if (packed)
            ClearMarkers(n, width, PackedQueueCodec{});
        else
            ClearMarkers(n, width, IndexQueueCodec{width});
    };

    const COLORREF fill = host.GetFillColor();
    int maxCount = 0;
    int minCount = 0;
    host.GetMaskPixelLimits(maxCount, minCount);
    // Both limits are inclusive: with 50 and 200, patches of 50 and 200 pixels pass and one of 49
    // is too small. The markers are cleared first because this return skips the later clearing.
    if (n < minCount || n > maxCount) {
        clearMarkers();
        return n < minCount ? Refuse(Refusal::TooSmall, n, minCount) : Refuse(Refusal::TooLarge, n, maxCount);
    }

    // Label, paint and sum in row-major order (the truncated running total depends on it):
    // sweep the region's extent when it is dense, else sort its list.
    const int s = set.count;
    int* labels = set.labelMap.get();
    const std::uint8_t* red = state.m_red.get();
    const std::uint8_t* green = state.m_green.get();
    const std::uint8_t* blue = state.m_blue.get();
    const bool paint = surface.Valid();
    std::int64_t total = 0;
    int added = 0;
    auto take = [&](int px, int py, std::size_t i) {
        // Logged before the write, while labels[i] still holds the previous label.
        if (m_log)
            m_log->Add(i, labels[i], s);
        labels[i] = s;
        // The surface may be smaller than the image; pixels beyond it are labelled and summed but
        // not painted.
        if (paint && px < surface.width && py < surface.height)
            surface.SetPixel(px, py, fill);
        total = AddManualGray(total, red[i], green[i], blue[i]);
        ++added;
    };
    if (n > 0) {
        const double area = (static_cast<double>(m_maxX) - m_minX + 1) *
                            (static_cast<double>(m_maxY) - m_minY + 1);
        // bits is about log2 of n, so n * bits stands for the cost of sorting. For n = 1000 it is
        // 10, and the sweep is chosen up to a box of 40,000 pixels, such as 200 x 200. Stopping at
        // 31 keeps the shift within an int.
        int bits = 1;
        while (bits < 31 && (1 << bits) < n)
            ++bits;
        if (area <= 4.0 * n * bits) {
            for (int py = m_minY; py <= m_maxY; ++py) {
                const std::size_t row = static_cast<std::size_t>(py) * static_cast<std::size_t>(width);
                for (int px = m_minX; px <= m_maxX; ++px)
                    if (Marked(row + static_cast<std::size_t>(px)))
                        take(px, py, row + static_cast<std::size_t>(px));
            }
        } else {
            // This gives row-major order only as long as a codec's values increase by row and then
            // by column.
            std::sort(m_queue.get(), m_queue.get() + n);
            for (int k = 0; k < n; ++k) {
                int px = 0;
                int py = 0;
                if (packed)
                    PackedQueueCodec{}.Decode(m_queue[k], px, py);
                else
                    IndexQueueCodec{width}.Decode(m_queue[k], px, py);
                take(px, py,
                     static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(px));
            }
        }
        // Must follow the sweep, which finds the region by its markers.
        clearMarkers();
    }
    // Adds to what the slot holds, so a free slot must have a count of 0, as UndoLast leaves it.
    set.pixelCount[s] += added;
    set.meanGray[s] = set.pixelCount[s] != 0 ? static_cast<int>(total / set.pixelCount[s]) : 0;
    set.position[s] = {x, y};
    ++set.count;
    // The map pointer and size are kept with the box so that UndoLast can tell whether it still
    // applies.
    m_extents[s] = {labels, width, height, m_minX, m_minY, m_maxX, m_maxY};

    if (set.pixelCount[s] == 0) {
        set.count = s;
        ReportMessage(res::kMsgMaskRegionZero, "");
        return {ManualOutcome::EmptyRegion, -1};
    }
    return {ManualOutcome::Stored, s};
}

void ManualEngine::UndoLast(AnalysisState& state, const PixelSurface& surface)
{
    RegionSet& set = state.m_manual;
    if (set.count <= 0)
        return;
    const int s = set.count - 1;
    int* labels = set.labelMap.get();
    // Without a map or image there is nothing to restore, but the slot is still freed below.
    if (labels && state.m_width > 0 && state.m_height > 0 && state.m_red && state.m_green &&
        state.m_blue) {
        const int width = state.m_width;
        // The newest region's pixels lie within the extent it had when stored; a record from
        // another map or size means a full scan.
        int x0 = 0, y0 = 0, x1 = width - 1, y1 = state.m_height - 1;
        const SlotExtent& e = m_extents[static_cast<std::size_t>(s)];
        if (e.labelMap == labels && e.width == width && e.height == state.m_height &&
            e.minX <= e.maxX) {
            x0 = e.minX;
            y0 = e.minY;
            x1 = e.maxX;
            y1 = e.maxY;
        }
        const bool paint = surface.Valid();
        for (int y = y0; y <= y1; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int x = x0; x <= x1; ++x) {
                const std::size_t i = row + static_cast<std::size_t>(x);
                // The box can also hold background and pixels of other regions, which must stay
                // untouched.
                if (labels[i] != s)
                    continue;
                if (paint && x < surface.width && y < surface.height)
                    surface.SetPixel(x, y,
                                     MakeColorRef(state.m_red[i], state.m_green[i], state.m_blue[i]));
                labels[i] = -1;
            }
        }
    }
    set.pixelCount[s] = 0;
    set.count = s;
}
