/*
 * Supplies the labels of the operation panel and its mode pages as compile-time constants. Some
 * are finished texts, others printf-style formats that the caller fills with integers, so the
 * number and type of the arguments must match the placeholders.
 */
#pragma once
#include "res/text_marker.h"
#include "res/strings.h"
// Texts of the operation panel and its two mode pages, in UTF-8.

namespace res {

// A reference, not a copy: auto& keeps the array type, so sizeof still counts the characters and
// the terminator.
inline constexpr auto& kOpTemplateCaption = kTemplateCaption;
inline constexpr const char kOpTabMode1[] = OSTRANA_TEXT("モード1");
inline constexpr const char kOpTabMode2[] = OSTRANA_TEXT("モード2");
inline constexpr const char kOpSearchArea[] = OSTRANA_TEXT("探索領域");
inline constexpr const char kOpThreshold[] = OSTRANA_TEXT("閾値");
inline constexpr const char kOpRed[] = "R";
inline constexpr const char kOpGreen[] = "G";
inline constexpr const char kOpBlue[] = "B";
inline constexpr const char kOpMaximum[] = OSTRANA_TEXT("最大");
inline constexpr const char kOpMinimum[] = OSTRANA_TEXT("最小");
// The range label before the first slider event, and its format afterwards (full-width tilde).
inline constexpr const char kOpRangeInitial[] = OSTRANA_TEXT("-100～100");
// Takes two integers: -100 and 100 give the initial label's range, but with spaces around the
// tilde, so the two strings do not compare equal.
inline constexpr const char kOpRangeFormat[] = OSTRANA_TEXT("%d ～ %d");

inline constexpr const char kOpStart[] = OSTRANA_TEXT("開始");
inline constexpr const char kOpSetFillColor[] = OSTRANA_TEXT("塗りつぶし色設定");
inline constexpr const char kOpClearAll[] = OSTRANA_TEXT("オールクリア");
inline constexpr const char kOpFillColor[] = OSTRANA_TEXT("塗りつぶし色");
inline constexpr const char kOpExecute[] = OSTRANA_TEXT("実行");
inline constexpr const char kOpSetTargetColor[] = OSTRANA_TEXT("ターゲット色設定");
inline constexpr const char kOpTargetColor[] = OSTRANA_TEXT("ターゲット色");
// Takes three integers; 255, 0, 0 gives exactly kOpRedText and 0, 0, 0 gives kOpBlackText, so a
// change of punctuation here belongs in those two as well.
inline constexpr const char kOpColorFormat[] = "(%d,%d,%d)";
inline constexpr const char kOpRedText[] = "(255,0,0)";
inline constexpr const char kOpBlackText[] = "(0,0,0)";

} // namespace res
