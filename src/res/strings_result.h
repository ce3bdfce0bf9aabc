#pragma once
// Texts shown only by the result panel and its pages, in UTF-8.

namespace res {

inline constexpr const char kResultCaption[] = "結果表示パネル";
inline constexpr const char kResultTemplateCaption[] = "Dialog";
inline constexpr const char kTabList[] = "リスト";
inline constexpr const char kTabGraph[] = "グラフ";
inline constexpr const char kTabInfo[] = "画像情報";

// Information page
inline constexpr const char kInfoFileName[] = "ファイル名";
inline constexpr const char kInfoImageSize[] = "画像サイズ(縦×横)";
inline constexpr const char kInfoMouseCursor[] = "マウスカーソル";
inline constexpr const char kInfoPosition[] = "位置(X,Y)";
inline constexpr const char kInfoRgb[] = "RGB値(R,G,B)";
inline constexpr const char kInfoGray[] = "グレースケール値";
inline constexpr const char kInfoMaskPixels[] = "マスクピクセル数";
inline constexpr const char kInfoSearchPixels[] = "探索ピクセル数";
inline constexpr const char kInfoMaskRatio[] = "マスク割合(%)";
inline constexpr const char kInfoPositiveRatio[] = "陽性割合";
inline constexpr const char kInfoClipboard[] = "クリップボード";
inline constexpr const char kInfoAdd[] = "追加";
inline constexpr const char kInfoClear[] = "クリア";
inline constexpr const char kInfoCopy[] = "コピー";
// Formats of the information page; "×" is U+00D7 with a blank on each side.
inline constexpr const char kFmtImageSize[] = "%d × %d";
inline constexpr const char kFmtCursorPos[] = "%d , %d";
inline constexpr const char kFmtCursorRgb[] = "%d , %d , %d";
// Header of the information page's clipboard table.
inline constexpr const char kInfoTableFileName[] = "ファイル名";
inline constexpr const char kInfoTableMaskRatio[] = "マスク率(%)";
inline constexpr const char kInfoTablePositiveRatio[] = "陽性割合";
inline constexpr const char kInfoTableComment[] = "コメント";

// List page
inline constexpr const char kListLabel[] = "ラベル";
inline constexpr const char kListFillGroup[] = "選択時の塗りつぶし色";
inline constexpr const char kListSet[] = "設定";
inline constexpr const char kListCopy[] = "クリップボードに追加";
inline constexpr const char kListColumnLabel[] = "ラベル";
inline constexpr const char kListColumnPixels[] = "マスクピクセル数";
inline constexpr const char kListColumnGray[] = "平均グレースケール値";
// Header of the list page's clipboard table.
inline constexpr const char kListTableLabel[] = "ラベル";
inline constexpr const char kListTablePixels[] = "ピクセル数";
inline constexpr const char kListTableGray[] = "グレースケール値";

// Histogram page
inline constexpr const char kHistogramVertical[] = "縦軸；度数";
inline constexpr const char kFmtHistogramHorizontal[] = "横軸；マスクピクセル数 [ 0～%d ]";
inline constexpr const char kFmtHistogramCount[] = "マスク領域数:%d";

} // namespace res
