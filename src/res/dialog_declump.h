#pragma once
// The rows of Mode 2's options dialog (dialog 150, dialog_mode2_options.*) for the region
// stages: cutting touching cells apart, the least centre distance, holes, the edge.
namespace res {

inline constexpr int IDC_DECLUMP_SPLIT = 1250;         // なし / 形状 / 輝度
inline constexpr int IDC_DECLUMP_DISTANCE = 1251;      // the least centre distance, 0: estimated
inline constexpr int IDC_DECLUMP_FILL_HOLES = 1252;
inline constexpr int IDC_DECLUMP_EXCLUDE_EDGES = 1253;

} // namespace res
