#pragma once
// How a page of an image file stores its colours, as the page list names it.

namespace res {

inline constexpr const char kPageKindGrey[] = "グレー";
inline constexpr const char kPageKindRgb[] = "RGB";
inline constexpr const char kPageKindPalette[] = "パレット";
inline constexpr const char kPageKindCmyk[] = "CMYK";
inline constexpr const char kPageKindOther[] = "その他";

} // namespace res
