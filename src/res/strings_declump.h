#pragma once
#include "res/text_marker.h"
// The texts of Mode 2's region stages: cutting touching cells apart, holes, regions at the edge.

namespace res {

// The status bar after a run that left out the regions at the edge; %d: how many.
inline constexpr const char kStatusEdgeLeftOut[] = OSTRANA_TEXT("端の領域を %d 個除きました");

// Their rows in Mode 2's options dialog.
inline constexpr const char kDeclumpSplit[] = OSTRANA_TEXT("分離");
inline constexpr const char kDeclumpNone[] = OSTRANA_TEXT("なし");
inline constexpr const char kDeclumpShape[] = OSTRANA_TEXT("形状");
inline constexpr const char kDeclumpIntensity[] = OSTRANA_TEXT("輝度");
inline constexpr const char kDeclumpDistance[] = OSTRANA_TEXT("中心間の最小距離 (0: 自動)");
inline constexpr const char kDeclumpFillHoles[] = OSTRANA_TEXT("穴を埋める");
inline constexpr const char kDeclumpExcludeEdges[] = OSTRANA_TEXT("端の領域を除く");

} // namespace res
