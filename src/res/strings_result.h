#pragma once
#include "res/text_marker.h"
// Texts shown only by the result panel and its pages, in UTF-8. A text that another window
// shows too is defined once in strings.h and named here under the page's own name.

#include "res/strings.h"

namespace res {

inline constexpr auto& kResultCaption = kMenuResultPanel;
inline constexpr auto& kResultTemplateCaption = kTemplateCaption;
inline constexpr const char kTabList[] = OSTRANA_TEXT("リスト");
inline constexpr const char kTabGraph[] = OSTRANA_TEXT("グラフ");
inline constexpr const char kTabInfo[] = OSTRANA_TEXT("画像情報");

// Information page
inline constexpr const char kInfoFileName[] = OSTRANA_TEXT("ファイル名");
inline constexpr const char kInfoImageSize[] = OSTRANA_TEXT("画像サイズ(縦×横)");
inline constexpr const char kInfoMouseCursor[] = OSTRANA_TEXT("マウスカーソル");
inline constexpr const char kInfoPosition[] = OSTRANA_TEXT("位置(X,Y)");
inline constexpr const char kInfoRgb[] = OSTRANA_TEXT("RGB値(R,G,B)");
inline constexpr const char kInfoGray[] = OSTRANA_TEXT("グレースケール値");
inline constexpr auto& kInfoMaskPixels = kMaskPixelCount;
inline constexpr const char kInfoSearchPixels[] = OSTRANA_TEXT("探索ピクセル数");
inline constexpr const char kInfoMaskRatio[] = OSTRANA_TEXT("マスク割合(%)");
inline constexpr const char kInfoPositiveRatio[] = OSTRANA_TEXT("陽性割合");
inline constexpr const char kInfoClipboard[] = OSTRANA_TEXT("クリップボード");
inline constexpr const char kInfoAdd[] = OSTRANA_TEXT("追加");
inline constexpr auto& kInfoClear = kClear;
inline constexpr const char kInfoCopy[] = OSTRANA_TEXT("コピー");
// Formats of the information page; "×" is U+00D7 with a blank on each side.
// The image size, height first, each figure named; the page choice of a multi-page file
// writes a page's size the same way.
inline constexpr const char kFmtImageSize[] = OSTRANA_TEXT("高さ %d × 幅 %d");
inline constexpr const char kFmtCursorPos[] = "%d , %d";
inline constexpr const char kFmtCursorRgb[] = "%d , %d , %d";
// Header of the information page's clipboard table. The clipboard tables are data, the same in
// every language and in ostrana-cli's output, so their own texts are not translated.
inline constexpr auto& kInfoTableFileName = kInfoFileName;
inline constexpr const char kInfoTableMaskRatio[] = "マスク率(%)";
inline constexpr auto& kInfoTablePositiveRatio = kInfoPositiveRatio;
inline constexpr const char kInfoTableComment[] = "コメント";

// List page
inline constexpr const char kListLabel[] = OSTRANA_TEXT("ラベル");
inline constexpr const char kListFillGroup[] = OSTRANA_TEXT("選択時の塗りつぶし色");
inline constexpr auto& kListSet = kSet;
inline constexpr const char kListCopy[] = OSTRANA_TEXT("クリップボードに追加");
inline constexpr auto& kListColumnLabel = kListLabel;
inline constexpr auto& kListColumnPixels = kMaskPixelCount;
inline constexpr const char kListColumnGray[] = OSTRANA_TEXT("平均グレースケール値");
// Header of the list page's clipboard table.
inline constexpr auto& kListTableLabel = kListLabel;
inline constexpr const char kListTablePixels[] = "ピクセル数";
inline constexpr auto& kListTableGray = kInfoGray;

// Histogram page
inline constexpr const char kHistogramVertical[] = OSTRANA_TEXT("縦軸；度数");
inline constexpr const char kFmtHistogramHorizontal[] = OSTRANA_TEXT("横軸；マスクピクセル数 [ 0～%d ]");
inline constexpr const char kFmtHistogramCount[] = OSTRANA_TEXT("マスク領域数:%d");

} // namespace res
