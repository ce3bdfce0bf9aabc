#pragma once
// Resource numbers: menus, dialogs, commands and icons. Control ids live with their dialog
// templates in dialogs.h.

namespace res {

inline constexpr int IDR_MAINFRAME = 128;   // main menu, toolbar, accelerators, icon 128
inline constexpr int IDR_OSTRANATYPE = 129; // document menu, icon and string of both templates

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_TAB_DLG1 = 130;
inline constexpr int IDD_TAB_DLG2 = 131;
inline constexpr int IDD_FUNCTION = 133;
inline constexpr int IDD_RESULT = 134;
inline constexpr int IDD_TAB_LIST = 135;
inline constexpr int IDD_TAB_HISTOGRAM = 136;
inline constexpr int IDD_FILE_INFO = 137;
inline constexpr int IDD_PROGRESS = 140;

inline constexpr int ID_FILE_OPEN_IMAGE = 32773;    // menu 129 "開く"
inline constexpr int ID_FILE_OPEN_NOIMAGE = 32774;  // menu 128 "開く"
inline constexpr int ID_VIEW_FUNCTION_PANEL = 32775;
inline constexpr int ID_VIEW_RESULT_PANEL = 32776;
inline constexpr int ID_HELP_MAIN = 32777;          // menu 128 "Ostrana Help"
inline constexpr int ID_HELP_DOC = 32778;           // menu 129 "Ostrana Help"
// 表示 → 16ビット画像の変換, in both menus
inline constexpr int ID_RANGE16_AUTO = 32779;
inline constexpr int ID_RANGE16_FULL = 32780;
inline constexpr int ID_RANGE16_FIXED = 32781;
// ファイル → 結果を保存, 画像を保存, in both menus
inline constexpr int ID_FILE_SAVE_RESULTS = 32790;
inline constexpr int ID_FILE_SAVE_IMAGE = 32791;
// ファイル → 設定を書き出す... / 設定を読み込む... and the recent files, in both menus
inline constexpr int ID_FILE_EXPORT_SETTINGS = 32840;
inline constexpr int ID_FILE_IMPORT_SETTINGS = 32841;
inline constexpr int ID_FILE_RECENT_FIRST = 32842; // .. ID_FILE_RECENT_FIRST + kRecentFileCount - 1
inline constexpr int kRecentFileCount = 8;
// 表示 → the image window's zoom, in both menus
inline constexpr int ID_VIEW_ZOOM_IN = 32860;
inline constexpr int ID_VIEW_ZOOM_OUT = 32861;
inline constexpr int ID_VIEW_ZOOM_ACTUAL = 32862;
inline constexpr int ID_VIEW_ZOOM_FIT = 32863;
// 表示 → 言語 / Language, in both menus
inline constexpr int ID_LANGUAGE_JAPANESE = 32782;
inline constexpr int ID_LANGUAGE_ENGLISH = 32783;

// ファイル → 領域を書き出す... / 領域を読み込む..., in both menus
inline constexpr int ID_FILE_EXPORT_REGIONS = 33400;
inline constexpr int ID_FILE_IMPORT_REGIONS = 33401;

inline constexpr int IDC_ABOUT_ICON = 1050;

// ファイル → ラベル画像を保存..., in both menus
inline constexpr int ID_FILE_SAVE_LABELS = 33200;
// The list page's column chooser; the information page's pixel size.
inline constexpr int IDC_LIST_COLUMNS = 1300;
inline constexpr int IDC_INFO_PIXEL_SIZE_LABEL = 1301;
inline constexpr int IDC_INFO_PIXEL_SIZE = 1302;
inline constexpr int IDC_INFO_PIXEL_SIZE_SOURCE = 1303;

// 編集: 元に戻す is the framework's ID_EDIT_UNDO (Ctrl+Z); the others, in both menus.
inline constexpr int ID_EDIT_REDO = 33450;
inline constexpr int ID_EDIT_DELETE = 33451;
inline constexpr int ID_EDIT_MERGE = 33452;
inline constexpr int ID_EDIT_TOOL_DELETE = 33453;
inline constexpr int ID_EDIT_TOOL_SPLIT = 33454;
inline constexpr int ID_EDIT_TOOL_ADD = 33455;
inline constexpr int ID_EDIT_RENUMBER = 33456;

// 表示 → クラスの設定..., in both menus; the keys 1 .. 9 (the classes in the list's order).
inline constexpr int ID_VIEW_CELL_CLASSES = 33475;
inline constexpr int ID_CLASS_KEY_FIRST = 33476; // .. ID_CLASS_KEY_FIRST + 8

} // namespace res
