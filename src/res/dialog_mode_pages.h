#pragma once
#include "platform/dialog.h"

// The two mode pages of the operation panel, dialogs 130 and 131, and their control ids. The
// pages number alike buttons differently.
namespace res {

// Mode 1 page (dialog 130)
inline constexpr int IDC_PAGE1_UNUSED = 1001;      // hidden button without handler
inline constexpr int IDC_PAGE1_FILL_COLOR = 1004;  // "塗りつぶし色設定"
inline constexpr int IDC_PAGE1_UNDO = 1026;        // "クリア": undo of the newest manual region
inline constexpr int IDC_PAGE1_CLEAR_ALL = 1027;   // "オールクリア"
inline constexpr int IDC_PAGE1_START = 1034;       // "開始"
inline constexpr int IDC_PAGE1_FILL_SWATCH = 1049;
inline constexpr int IDC_PAGE1_FILL_TEXT = 1059;

// Mode 2 page (dialog 131)
inline constexpr int IDC_PAGE2_EXECUTE = 1001;     // "実行"
inline constexpr int IDC_PAGE2_UNUSED = 1004;      // hidden button without handler
inline constexpr int IDC_PAGE2_FILL_COLOR = 1026;  // "塗りつぶし色設定"
inline constexpr int IDC_PAGE2_CLEAR = 1027;       // "クリア": clears all results
inline constexpr int IDC_PAGE2_TARGET_PICK = 1034; // "ターゲット色設定"
inline constexpr int IDC_PAGE2_FILL_GROUP = 1049;
inline constexpr int IDC_PAGE2_TARGET_SWATCH = 1050;
inline constexpr int IDC_PAGE2_FILL_SWATCH = 1051;
inline constexpr int IDC_PAGE2_TARGET_TEXT = 1054;
inline constexpr int IDC_PAGE2_FILL_TEXT = 1059;

const platform::DialogTemplate& ModePage1Dialog(); // dialog 130
const platform::DialogTemplate& ModePage2Dialog(); // dialog 131

} // namespace res
