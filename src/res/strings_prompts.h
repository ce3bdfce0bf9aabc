/*
 * Holds the Japanese source texts that explain menu items and tool buttons, as constants fixed at
 * compile time. OSTRANA_TEXT leaves a text as it is and only lets lupdate collect it; res::Tr
 * later finds the translation by that same text. Changing even one character here, the line break
 * included, therefore cuts the text off from its translation until the translation files follow.
 */
#pragma once
#include "res/text_marker.h"

// Status-bar prompts of the menu items and tool buttons: the prompt, then after a line break the
// tool button's tip (only the buttons show it).
namespace res {

// A translation needs the line break too, or the button is left without a separate tip.
inline constexpr const char kPromptOpen[] = OSTRANA_TEXT("画像ファイルを開きます。\n開く (Ctrl+O)");
inline constexpr const char kPromptExit[] = OSTRANA_TEXT("アプリケーションを終了します。");
inline constexpr const char kPromptSaveResults[] =
    OSTRANA_TEXT("領域の表と集計をファイルに保存します。\n結果を保存");
inline constexpr const char kPromptSaveImage[] =
    OSTRANA_TEXT("表示中の画像を、塗りつぶし・番号・探索領域ごとファイルに保存します。");
inline constexpr const char kPromptExportSettings[] = OSTRANA_TEXT("パネルの設定をファイルに書き出します。");
inline constexpr const char kPromptImportSettings[] = OSTRANA_TEXT("ファイルからパネルの設定を読み込みます。");
// Names no file, so one text serves whichever entry of the recent list is pointed at.
inline constexpr const char kPromptRecentFile[] = OSTRANA_TEXT("この画像ファイルをもう一度開きます。");
inline constexpr const char kPromptExportRegions[] = OSTRANA_TEXT("領域をほかのツールのファイルに書き出します。");
inline constexpr const char kPromptImportRegions[] = OSTRANA_TEXT("ほかのツールのファイルから領域を読み込みます。");
inline constexpr const char kPromptToolbar[] = OSTRANA_TEXT("ツール バーの表示と非表示を切り替えます。");
inline constexpr const char kPromptStatusBar[] = OSTRANA_TEXT("ステータス バーの表示と非表示を切り替えます。");
inline constexpr const char kPromptOperationPanel[] = OSTRANA_TEXT("操作パネルの表示と非表示を切り替えます。");
inline constexpr const char kPromptResultPanel[] = OSTRANA_TEXT("結果表示パネルの表示と非表示を切り替えます。");
inline constexpr const char kPromptRange16Auto[] =
    OSTRANA_TEXT("次に開く16ビット画像を、その最小〜最大の範囲で8ビットにします。");
inline constexpr const char kPromptRange16Full[] =
    OSTRANA_TEXT("次に開く16ビット画像を、0〜65535 の全範囲で8ビットにします。");
inline constexpr const char kPromptRange16Fixed[] =
    OSTRANA_TEXT("次に開く16ビット画像を8ビットにする範囲を指定します。");
// In Ctrl++ the first plus joins the keys and the second is the key itself.
inline constexpr const char kPromptZoomIn[] = OSTRANA_TEXT("画像を拡大します。\n拡大 (Ctrl++)");
inline constexpr const char kPromptZoomOut[] = OSTRANA_TEXT("画像を縮小します。\n縮小 (Ctrl+-)");
inline constexpr const char kPromptZoomActual[] = OSTRANA_TEXT("画像を等倍 (1:1) で表示します。\n等倍 (Ctrl+0)");
inline constexpr const char kPromptZoomFit[] =
    OSTRANA_TEXT("画像全体がウィンドウに収まる倍率にします。\nウィンドウに合わせる");
inline constexpr const char kPromptLanguageJapanese[] = OSTRANA_TEXT("次の起動から日本語で表示します。");
inline constexpr const char kPromptLanguageEnglish[] = OSTRANA_TEXT("次の起動から英語で表示します。");
inline constexpr const char kPromptHelp[] = OSTRANA_TEXT("Ostrana のヘルプを表示します。");

} // namespace res
