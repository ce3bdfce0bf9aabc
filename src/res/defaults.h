#pragma once
#include "core/state/colorref.h"

// Start values of the panels and the drawing constants, in one place: the operation panel, the
// mode pages, the list page, the view and ostrana-cli all read them from here.
namespace res::defaults {

// Operation panel: the colour window's offsets and their slider ranges.
inline constexpr int kLowOffset = -100;
inline constexpr int kHighOffset = 100;
inline constexpr int kLowOffsetMin = -200;
inline constexpr int kLowOffsetMax = 0;
inline constexpr int kHighOffsetMin = 0;
inline constexpr int kHighOffsetMax = 200;
// The region size limits (最大, 最小).
inline constexpr int kMaxPixelCount = 10000;
inline constexpr int kMinPixelCount = 10;

// Both mode pages fill in red until the user picks another colour; Mode 2 starts on black.
inline constexpr COLORREF kFillColor = MakeColorRef(255, 0, 0);
inline constexpr COLORREF kTargetColor = MakeColorRef(0, 0, 0);
// The list page's highlight of the selected region.
inline constexpr COLORREF kSelectionColor = MakeColorRef(0, 255, 0);
// The colour Mode 2's previewed mask is blended with, half and half (0x00RRGGBB, as the
// off-screen image holds its pixels): cyan, apart from the fill colours.
inline constexpr std::uint32_t kMaskPreviewColor = 0x0000FFFFu;

// The view's overlays.
inline constexpr COLORREF kNumberTextColor = MakeColorRef(0, 0, 0);
inline constexpr COLORREF kNumberBackColor = MakeColorRef(255, 255, 255);
inline constexpr const char kNumberFace[] = "arial";
inline constexpr int kNumberHeight = 16;
inline constexpr COLORREF kAreaColor = MakeColorRef(255, 0, 0);
inline constexpr int kAreaPointRadius = 3;
// A document window that holds no image yet (frame size in pixels).
inline constexpr int kEmptyWindowWidth = 320;
inline constexpr int kEmptyWindowHeight = 240;
// The histogram's bars.
inline constexpr COLORREF kHistogramBarColor = MakeColorRef(255, 0, 0);

} // namespace res::defaults
