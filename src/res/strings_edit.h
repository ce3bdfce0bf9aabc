/*
 * Supplies the wording of the edit commands as compile-time UTF-8 constants, so the texts need no
 * set-up before use. A command has a menu label and a matching prompt that spells out what it acts
 * on: the list's selection, a click or a drawn line on the image, or the numbering of the regions.
 * A change of what a command does therefore touches both texts.
 */
#pragma once
#include "res/text_marker.h"
// The texts of the edits of the results and their history.

namespace res {

// The menu 編集 and its items.
inline constexpr const char kMenuEdit[] = OSTRANA_TEXT("編集(&E)");
// The letters after & (U, R, D, M, C, S, A, N) are all different, so each picks one item; a new
// item needs an unused letter.
inline constexpr const char kMenuEditUndo[] = OSTRANA_TEXT("元に戻す(&U)\tCtrl+Z");
inline constexpr const char kMenuEditRedo[] = OSTRANA_TEXT("やり直し(&R)\tCtrl+Y");
inline constexpr const char kMenuEditDelete[] = OSTRANA_TEXT("削除(&D)");
inline constexpr const char kMenuEditMerge[] = OSTRANA_TEXT("結合(&M)");
inline constexpr const char kMenuEditDeleteTool[] = OSTRANA_TEXT("クリックで削除(&C)");
inline constexpr const char kMenuEditSplitTool[] = OSTRANA_TEXT("線で分割(&S)");
inline constexpr const char kMenuEditAddTool[] = OSTRANA_TEXT("クリック・囲みで追加(&A)");
inline constexpr const char kMenuEditRenumber[] = OSTRANA_TEXT("番号を振り直す(&N)");

// Their status-bar prompts.
inline constexpr const char kPromptEditUndo[] = OSTRANA_TEXT("最後の操作を元に戻します。");
inline constexpr const char kPromptEditRedo[] = OSTRANA_TEXT("元に戻した操作をやり直します。");
inline constexpr const char kPromptEditDelete[] = OSTRANA_TEXT("リストで選択した領域を削除します。");
inline constexpr const char kPromptEditMerge[] = OSTRANA_TEXT("リストで選択した接する領域を一つにします。");
inline constexpr const char kPromptEditDeleteTool[] = OSTRANA_TEXT("画像上でクリックした領域を削除します。");
inline constexpr const char kPromptEditSplitTool[] = OSTRANA_TEXT("画像上に引いた線で領域を切り分けます。");
inline constexpr const char kPromptEditAddTool[] = OSTRANA_TEXT("クリックした部分、または囲んだ部分を領域として加えます。");
inline constexpr const char kPromptEditRenumber[] = OSTRANA_TEXT("領域の番号を左上から順に振り直します。");

// Messages.
inline constexpr const char kMsgMergeNotTouching[] = OSTRANA_TEXT("接していない領域は結合できません");
// Names no number, unlike kMsgRegionLimit, whose text states 1000 and must follow that limit.
inline constexpr const char kMsgEditRegionLimit[] = OSTRANA_TEXT("領域数が上限に達しました");

} // namespace res
