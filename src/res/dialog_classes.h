#pragma once
#include "platform/dialog.h"

// The classes of cells (dialog 178), opened by 表示 → クラスの設定...
namespace res {

inline constexpr int IDD_CELL_CLASSES = 178;

inline constexpr int IDC_CLASSES_LIST = 1475;   // the classes, "1: 陽性"; the one chosen is current
inline constexpr int IDC_CLASSES_NAME = 1476;   // the chosen class's name
inline constexpr int IDC_CLASSES_SWATCH = 1477; // its colour
inline constexpr int IDC_CLASSES_COLOR = 1478;  // "色..."
inline constexpr int IDC_CLASSES_FILL = 1479;   // drawn in the mode's fill colour
inline constexpr int IDC_CLASSES_ADD = 1480;
inline constexpr int IDC_CLASSES_REMOVE = 1481;
inline constexpr int IDC_CLASSES_STATE = 1482;  // why a name was not taken

// On the information page (dialog 137).
inline constexpr int IDC_INFO_CLASS_COUNTS = 1483;
inline constexpr int IDC_INFO_CLASS_RATIO = 1484;

const platform::DialogTemplate& CellClassesDialog(); // dialog 178

} // namespace res
