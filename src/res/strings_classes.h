#pragma once
// Texts of the classes of cells: the menu item, the dialog, the status lines of the keys 1 .. 9
// and the information page's rows.

#include "res/text_marker.h"

namespace res {

inline constexpr const char kMenuCellClasses[] = OSTRANA_TEXT("クラスの設定...");
inline constexpr const char kPromptCellClasses[] =
    OSTRANA_TEXT("細胞のクラスの名前と色を設定し、新しい領域のクラスを選びます (キー 1〜9)。");

inline constexpr const char kClassesCaption[] = OSTRANA_TEXT("クラスの設定");
inline constexpr const char kClassesClass[] = OSTRANA_TEXT("クラス");
inline constexpr const char kClassesName[] = OSTRANA_TEXT("名前");
inline constexpr const char kClassesColor[] = OSTRANA_TEXT("色...");
inline constexpr const char kClassesFollowFill[] = OSTRANA_TEXT("塗りつぶし色で描く");
inline constexpr const char kClassesAdd[] = OSTRANA_TEXT("クラスを追加");
inline constexpr const char kClassesRemove[] = OSTRANA_TEXT("クラスを削除");
inline constexpr const char kClassesClose[] = OSTRANA_TEXT("閉じる");
// A row of the class box: "1: 陽性".
inline constexpr const char kClassesItem[] = "%1: %2";
inline constexpr const char kClassesNewName[] = OSTRANA_TEXT("クラス");
inline constexpr const char kClassesBadName[] =
    OSTRANA_TEXT("名前は空にできず、ほかのクラスと同じ名前や ':' ';' は使えません。");
inline constexpr const char kClassesFull[] = OSTRANA_TEXT("クラスは 9 個までです。");

// Status lines of the keys 1 .. 9 (the class's name; and the regions given it).
inline constexpr const char kStatusCurrentClass[] = OSTRANA_TEXT("新しい領域のクラス: %1");
inline constexpr const char kStatusRegionsClassed[] = OSTRANA_TEXT("%1 個の領域をクラス %2 にしました");
inline constexpr const char kStatusNoSuchClass[] = OSTRANA_TEXT("クラス %1 はありません");

// The information page.
inline constexpr const char kInfoClassCounts[] = OSTRANA_TEXT("クラス別の数");
inline constexpr const char kInfoPositiveClassRatio[] = OSTRANA_TEXT("陽性率(%)");

} // namespace res
