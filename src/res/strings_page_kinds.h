#pragma once
#include "res/text_marker.h"
// How a page of an image file stores its colours, as the page list names it.

namespace res {

inline constexpr const char kPageKindGrey[] = OSTRANA_TEXT("グレー");
inline constexpr const char kPageKindRgb[] = "RGB";
inline constexpr const char kPageKindPalette[] = OSTRANA_TEXT("パレット");
inline constexpr const char kPageKindCmyk[] = "CMYK";
inline constexpr const char kPageKindOther[] = OSTRANA_TEXT("その他");

} // namespace res
