#pragma once
#include "platform/dialog.h"

// The operation panel, dialog 133, and its control ids.
namespace res {

inline constexpr int IDC_FUNC_MAX_PIXELS = 1000;  // edit box: maximum mask pixel count
inline constexpr int IDC_FUNC_UNUSED = 1001;      // hidden button without handler
inline constexpr int IDC_FUNC_MIN_PIXELS = 1002;  // edit box: minimum mask pixel count
inline constexpr int IDC_FUNC_AREA_CLEAR = 1004;  // "クリア" of the search area
inline constexpr int IDC_FUNC_LOW_R = 1005;       // sliders: lower and upper offsets
inline constexpr int IDC_FUNC_HIGH_R = 1006;
inline constexpr int IDC_FUNC_LOW_G = 1007;
inline constexpr int IDC_FUNC_HIGH_G = 1008;
inline constexpr int IDC_FUNC_LOW_B = 1009;
inline constexpr int IDC_FUNC_HIGH_B = 1010;
inline constexpr int IDC_FUNC_AREA_ENTRY = 1034;  // "設定": search-area entry on the image
inline constexpr int IDC_FUNC_TAB = 1043;         // mode tabs
inline constexpr int IDC_FUNC_RANGE_R = 1055;     // range labels of the three rows
inline constexpr int IDC_FUNC_RANGE_G = 1056;
inline constexpr int IDC_FUNC_RANGE_B = 1057;

const platform::DialogTemplate& FunctionDialog(); // dialog 133

} // namespace res
