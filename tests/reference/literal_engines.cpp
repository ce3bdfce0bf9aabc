#include "reference/literal_engines.h"

#include <cstddef>
#include <string>

#include "core/state/buffers.h"
#include "core/state/message_reporter.h"
#include "reference/literal_recognition.h"
#include "res/strings.h"

namespace ref {

namespace {
// The reason shown beside "マスク領域は0でした", worded by the program's own text.
std::string Reason(Refusal why, int pixels = 0, int limit = 0)
{
    return RefusalText(ManualResult{ManualOutcome::Rejected, -1, why, pixels, limit});
}
} // namespace

ManualOutcome RecognizeManual(AnalysisState& state, int x, int y, const ColorWindow* window,
                              int maxCount, int minCount, COLORREF fill,
                              const PixelSurface& surface)
{
    const int width = state.m_width;
    const int height = state.m_height;

    // Step 2.
    if (state.m_areaClosed && !ref::IsInsideArea(x, y, width, height, state.m_curveCount,
                                                 state.m_curveX.get(), state.m_curveY.get())) {
        ReportMessage(res::kMsgMaskRegionZero, "", Reason(Refusal::OutsideArea));
        return ManualOutcome::Rejected;
    }
    // Step 3.
    if (!window) {
        ReportMessage(res::kMsgMaskRegionZero, "", Reason(Refusal::OutsideImage));
        return ManualOutcome::Rejected;
    }
    // Step 4.
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    auto mask = buffers::Allocate<int>(n);
    if (!mask) {
        ReportMessage(res::kMsgMemoryAllocFailed, "");
        return ManualOutcome::NoMemory;
    }
    // Step 5.
    for (std::size_t i = 0; i < n; ++i)
        mask[i] = window->Contains(state.m_red[i], state.m_green[i], state.m_blue[i]) ? 1 : 0;
    // Step 6.
    if (state.m_areaClosed) {
        state.m_areaPixelCount = 0;
        ref::MaskOutsideArea(width, height, mask.get(), state.m_curveCount, state.m_curveX.get(),
                             state.m_curveY.get(), 0, state.m_areaPixelCount);
    }
    // Step 7.
    ref::FloodFillMask(x, y, width, height, 1, 1, width - 1, height - 1, mask.get());
    // Step 9 (step 8's values are the arguments).
    int marked = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (mask[i] == 2)
            ++marked;
    if (marked < minCount || marked > maxCount) {
        ReportMessage(res::kMsgMaskRegionZero, "",
                      marked < minCount ? Reason(Refusal::TooSmall, marked, minCount)
                                        : Reason(Refusal::TooLarge, marked, maxCount));
        return ManualOutcome::Rejected;
    }
    // Step 10.
    RegionSet& set = state.m_manual;
    const int s = set.count;
    long long total = 0;
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            const std::size_t i = static_cast<std::size_t>(py) * width + px;
            if (mask[i] != 2)
                continue;
            set.labelMap[i] = s;
            if (surface.Valid() && px < surface.width && py < surface.height)
                surface.SetPixel(px, py, fill);
            ++set.pixelCount[s];
            total = ref::AddManualGray(total, state.m_red[i], state.m_green[i], state.m_blue[i]);
        }
    }
    // Step 11.
    set.meanGray[s] = set.pixelCount[s] != 0 ? static_cast<int>(total / set.pixelCount[s]) : 0;
    set.position[s] = {x, y};
    // Step 12.
    ++set.count;
    if (set.count == 1000)
        set.count = 0;
    // Step 14 (step 13 frees the mask and invalidates the view).
    if (set.pixelCount[s] == 0) {
        set.count = s;
        ReportMessage(res::kMsgMaskRegionZero, "");
        return ManualOutcome::EmptyRegion;
    }
    return ManualOutcome::Stored;
}

void UndoLastManual(AnalysisState& state, const PixelSurface& surface)
{
    RegionSet& set = state.m_manual;
    const int s = set.count - 1;
    for (int y = 0; y < state.m_height; ++y) {
        for (int x = 0; x < state.m_width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * state.m_width + x;
            if (set.labelMap[i] != s)
                continue;
            if (surface.Valid() && x < surface.width && y < surface.height)
                surface.SetPixel(x, y,
                                 MakeColorRef(state.m_red[i], state.m_green[i], state.m_blue[i]));
            set.labelMap[i] = -1;
        }
    }
    set.pixelCount[s] = 0;
    set.count = s;
}

AutoOutcome RecognizeAutomatic(AnalysisState& state, AutoRunHost& host,
                               const PixelSurface& surface)
{
    RegionSet& set = state.m_auto;
    const int width = state.m_width;
    const int height = state.m_height;

    // Step 3.
    int lowR = 0, highR = 0, lowG = 0, highG = 0, lowB = 0, highB = 0;
    host.GetToleranceOffsets(lowR, highR, lowG, highG, lowB, highB);
    const int r = state.m_targetColor[0];
    const int g = state.m_targetColor[1];
    const int b = state.m_targetColor[2];
    ColorWindow window;
    window.loR = Clamp(r + lowR, 255, 0);
    window.hiR = Clamp(r + highR, 255, 0);
    window.loG = Clamp(g + lowG, 255, 0);
    window.hiG = Clamp(g + highG, 255, 0);
    window.loB = Clamp(b + lowB, 255, 0);
    window.hiB = Clamp(b + highB, 255, 0);
    host.SetProgress(10);

    if (!state.m_imageLoaded) {
        // Without an image no pixel is examined: step 9 only.
        set.count = 0;
        host.SetProgress(80);
        return AutoOutcome::Completed;
    }

    // Step 4.
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    auto mask = buffers::Allocate<int>(n);
    if (!mask) {
        ReportMessage(res::kMsgMemoryAllocFailed, "");
        return AutoOutcome::NoMemory;
    }
    // Step 5.
    for (std::size_t i = 0; i < n; ++i)
        mask[i] = window.Contains(state.m_red[i], state.m_green[i], state.m_blue[i]) ? -1 : -2;
    host.SetProgress(20);
    // Step 6.
    if (state.m_areaClosed) {
        state.m_areaPixelCount = 0;
        ref::MaskOutsideArea(width, height, mask.get(), state.m_curveCount, state.m_curveX.get(),
                             state.m_curveY.get(), -2, state.m_areaPixelCount);
    }
    host.SetProgress(30);
    // Step 7.
    int maxCount = 0;
    int minCount = 0;
    host.GetMaskPixelLimits(maxCount, minCount);
    int label = 0;
    long long attempts = 0;
    host.SetProgress(40);
    // Step 8.
    int seedX = 0;
    int seedY = 0;
    if (ref::FindFirstValue(seedX, seedY, width, height, mask.get(), -1)) {
        for (;;) {
            if (attempts >= static_cast<long long>(width) * height)
                break;
            if (host.PumpMessages()) {
                mask.reset();
                state.ResetResults();
                return AutoOutcome::Cancelled;
            }
            ref::FloodFillLabel(seedX, seedY, width, height, 0, 0, width, height, mask.get(),
                                mask.get(), -1, label);
            int mean = 0;
            if (ref::EvaluateRegion(width, height, mask.get(), maxCount, minCount, label, -2, -2,
                                    state.m_red.get(), state.m_green.get(), state.m_blue.get(),
                                    mean)) {
                set.position[label] = {seedX, seedY};
                set.meanGray[label] = mean;
                ++label;
            }
            ++attempts;
            if (label == 9999)
                break;
            if (!ref::FindFirstValue(seedX, seedY, width, height, mask.get(), -1))
                break;
        }
    }
    // Step 9.
    set.count = label;
    host.SetProgress(80);
    // Step 10.
    const COLORREF fill = host.GetFillColor();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            set.labelMap[i] = mask[i];
            if (mask[i] >= 0) {
                if (surface.Valid() && x < surface.width && y < surface.height)
                    surface.SetPixel(x, y, fill);
                ++set.pixelCount[mask[i]];
            }
        }
    }
    host.SetProgress(90);
    // The closing pump: a cancel pressed after the last region's pump still ends the run.
    if (host.PumpMessages()) {
        state.ResetResults();
        return AutoOutcome::Cancelled;
    }
    return AutoOutcome::Completed;
}

} // namespace ref
