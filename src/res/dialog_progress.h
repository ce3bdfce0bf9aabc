#pragma once
#include "platform/dialog.h"

namespace res {
inline constexpr int IDC_PROGRESS = 1080;
inline constexpr const char kProgressTitle[] = "領域探索中";
const platform::DialogTemplate& ProgressDialog(); // dialog 140
} // namespace res
