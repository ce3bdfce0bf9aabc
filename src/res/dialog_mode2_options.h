#pragma once
#include "platform/dialog.h"

// Mode 2's mask options (dialog 150), opened by "マスクの設定..." on the Mode 2 page, and the
// page's button and summary. The rows of later Mode 2 options go below the mask rows (after
// IDC_MODE2_STATE), moving the close button down and growing the dialog.
namespace res {

inline constexpr int IDD_MODE2_OPTIONS = 150;

inline constexpr int IDC_MODE2_SOURCE = 1200;   // 色の範囲 / しきい値
inline constexpr int IDC_MODE2_CHANNEL = 1201;  // the channels
inline constexpr int IDC_MODE2_METHOD = 1202;   // 固定値 and the seven methods
inline constexpr int IDC_MODE2_VALUE = 1203;    // slider 0 .. 255: the fixed value, or T shown
inline constexpr int IDC_MODE2_T = 1204;        // "T = 97"
inline constexpr int IDC_MODE2_OBJECTS = 1205;  // 暗い / 明るい
inline constexpr int IDC_MODE2_PREVIEW = 1206;  // check box: the mask over the image
inline constexpr int IDC_MODE2_STATE = 1207;
// The circularity filter's row: on or off, and its least and greatest circularity.
inline constexpr int IDC_CIRC_FILTER = 1310;
inline constexpr int IDC_CIRC_MIN = 1311;
inline constexpr int IDC_CIRC_MAX = 1312;    // why there is no threshold, or empty

// On the Mode 2 page (dialog 131)
inline constexpr int IDC_PAGE2_MASK_OPTIONS = 1210; // "マスクの設定..."
inline constexpr int IDC_PAGE2_MASK_TEXT = 1211;    // the mask source in short

const platform::DialogTemplate& Mode2OptionsDialog(); // dialog 150

} // namespace res
