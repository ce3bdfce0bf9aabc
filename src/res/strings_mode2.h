#pragma once
#include "res/text_marker.h"
// The texts of Mode 2's mask source: the options dialog, the messages of a threshold run and
// the line that reports the threshold used.

namespace res {

inline constexpr const char kMode2NoPixels[] = OSTRANA_TEXT("しきい値を求める画素がありません");
inline constexpr const char kMode2NoThreshold[] =
    OSTRANA_TEXT("この方法ではしきい値が求まりませんでした");

} // namespace res
