/*
 * Connects the code behind the result panel with its templates, through control ids and functions
 * that return shared tables. Numbers repeat between pages: 1001 is Add on the information page and
 * Set on the list page, so a control must be looked up in its own page.
 */
#pragma once
#include "platform/dialog.h"

// Templates of the result panel (dialog 134) and its pages (135 list, 136 histogram,
// 137 information), with their control ids.
namespace res {

// Result panel
inline constexpr int IDC_RESULT_TAB = 1043;

// Information page
inline constexpr int IDC_INFO_IMAGE_SIZE = 1000;
inline constexpr int IDC_INFO_ADD = 1001;
inline constexpr int IDC_INFO_CURSOR_POS = 1002;
inline constexpr int IDC_INFO_CURSOR_RGB = 1003;
// Its button is hidden in the template.
inline constexpr int IDC_INFO_COPY = 1004;
inline constexpr int IDC_INFO_MASK_PIXELS = 1012;
inline constexpr int IDC_INFO_MASK_RATIO = 1013;
inline constexpr int IDC_INFO_SEARCH_PIXELS = 1014;
inline constexpr int IDC_INFO_POSITIVE_RATIO = 1015;
inline constexpr int IDC_INFO_FILE_NAME = 1016;
inline constexpr int IDC_INFO_COMMENT = 1017;
inline constexpr int IDC_INFO_CURSOR_GRAY = 1024;
inline constexpr int IDC_INFO_CLEAR = 1026;

// List page
inline constexpr int IDC_LIST_SET_COLOR = 1001;
inline constexpr int IDC_LIST_COPY = 1004;
inline constexpr int IDC_LIST_LABEL = 1034;
inline constexpr int IDC_LIST_REGIONS = 1062;
inline constexpr int IDC_LIST_SWATCH = 1063;

const platform::DialogTemplate& ResultDialog();       // 134
const platform::DialogTemplate& TabListDialog();      // 135
const platform::DialogTemplate& TabHistogramDialog(); // 136
// The class count and ratio boxes of this page have their ids in dialog_classes.h.
const platform::DialogTemplate& FileInfoDialog();     // 137

} // namespace res
