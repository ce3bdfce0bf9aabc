#pragma once
#include "res/text_marker.h"
// The texts of Mode 2's mask source: the options dialog, the messages of a threshold run and
// the line that reports the threshold used.

namespace res {

inline constexpr const char kMode2NoPixels[] = OSTRANA_TEXT("しきい値を求める画素がありません");
inline constexpr const char kMode2NoThreshold[] =
    OSTRANA_TEXT("この方法ではしきい値が求まりませんでした");

// The status line after a threshold run: T, the channel, the method.
inline constexpr const char kMode2StatusThreshold[] = OSTRANA_TEXT("しきい値 %d (%s、%s)");

// The options dialog and the Mode 2 page's button and summary.
inline constexpr const char kMode2Caption[] = OSTRANA_TEXT("モード2のマスク");
inline constexpr const char kMode2OptionsButton[] = OSTRANA_TEXT("マスクの設定...");
inline constexpr const char kMode2Mask[] = OSTRANA_TEXT("マスク");
inline constexpr const char kMode2SourceWindow[] = OSTRANA_TEXT("色の範囲");
inline constexpr const char kMode2SourceThreshold[] = OSTRANA_TEXT("しきい値");
inline constexpr const char kMode2Channel[] = OSTRANA_TEXT("チャンネル");
inline constexpr const char kMode2Method[] = OSTRANA_TEXT("方法");
inline constexpr const char kMode2Value[] = OSTRANA_TEXT("値");
inline constexpr const char kMode2Objects[] = OSTRANA_TEXT("対象");
inline constexpr const char kMode2Dark[] = OSTRANA_TEXT("暗い");
inline constexpr const char kMode2Bright[] = OSTRANA_TEXT("明るい");
inline constexpr const char kMode2Preview[] = OSTRANA_TEXT("プレビュー");
inline constexpr const char kMode2Close[] = OSTRANA_TEXT("閉じる");
// The threshold the dialog shows for the image open: T, or why there is none.
inline constexpr const char kMode2ThresholdIs[] = OSTRANA_TEXT("T = %d");
inline constexpr const char kMode2NoImage[] = OSTRANA_TEXT("画像がありません");

// The channels in the order of mode2::Channel, the methods in that of mode2::Method.
inline constexpr const char* kMode2ChannelNames[] = {
    OSTRANA_TEXT("グレー"), OSTRANA_TEXT("赤"), OSTRANA_TEXT("緑"), OSTRANA_TEXT("青"),
    OSTRANA_TEXT("ヘマトキシリン"), "DAB", OSTRANA_TEXT("エオジン"),
};
inline constexpr const char* kMode2MethodNames[] = {
    OSTRANA_TEXT("固定値"), "Otsu", "Triangle", "Li", "IsoData", "Yen", "Mean", "Minimum",
};

} // namespace res
