#pragma once
#include "platform/dialog.h"

// Dialog 155: the region stages of Mode 2 (cutting touching cells apart, holes, the edge),
// opened by the Mode 2 page's "分離・穴・端..." button; and its control ids.
namespace res {

inline constexpr int IDD_DECLUMP = 155;
inline constexpr int IDC_DECLUMP_NONE = 1250;      // "なし"
inline constexpr int IDC_DECLUMP_SHAPE = 1251;     // "形状"
inline constexpr int IDC_DECLUMP_INTENSITY = 1252; // "輝度"
inline constexpr int IDC_DECLUMP_DISTANCE = 1253;  // the least centre distance, 0: estimated
inline constexpr int IDC_DECLUMP_FILL_HOLES = 1254;
inline constexpr int IDC_DECLUMP_EXCLUDE_EDGES = 1255;
inline constexpr int IDC_PAGE2_DECLUMP = 1256;     // the Mode 2 page's button that opens it

const platform::DialogTemplate& DeclumpDialog(); // dialog 155

} // namespace res
