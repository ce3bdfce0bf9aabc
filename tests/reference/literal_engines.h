#pragma once
// Manual and automatic recognition written plainly, step by step over whole-image masks, as
// the yardstick for src/recognition/manual_engine and auto_engine.

#include "core/state/analysis_state.h"
#include "core/state/colorref.h"
#include "core/state/pixel_surface.h"
#include "core/recognition/auto_engine.h"
#include "core/recognition/manual_engine.h"
#include "core/recognition/primitives.h"

namespace ref {

// The click after the view's own first steps: the search-area test, then (with `window`, null
// when the view refused the point) mask, area cut, fill with the bounds 1, 1, W - 1, H - 1,
// limits, labelling in slot count, painting, mean, position, count advance (999 wraps to 0)
// and the empty-region give-back. `window` is null whenever no image is loaded.
ManualOutcome RecognizeManual(AnalysisState& state, int x, int y, const ColorWindow* window,
                              int maxCount, int minCount, COLORREF fill,
                              const PixelSurface& surface);

// Scans the whole label map for the newest slot.
void UndoLastManual(AnalysisState& state, const PixelSurface& surface);

// The run after the view's discarding of results: window around m_targetColor, mask, area cut,
// the seed loop with FindFirstValue from the top-left each time, a pump before every region and
// one closing pump after the painting,
// FloodFillLabel (bounds 0, 0, W, H), EvaluateRegion, the 9999 and attempt limits, then the
// copy into m_auto.labelMap with painting and counting. Progress 10, 20, 30, 40, 80, 90.
// Completed, Cancelled (after ResetResults) or NoMemory.
AutoOutcome RecognizeAutomatic(AnalysisState& state, AutoRunHost& host,
                               const PixelSurface& surface);

} // namespace ref
