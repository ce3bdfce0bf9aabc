/*
 * Declares the progress dialog's template, its bar's id and a title, as the template's caption is
 * empty.
 */
#pragma once
#include "res/text_marker.h"
#include "platform/dialog.h"

namespace res {
inline constexpr int IDC_PROGRESS = 1080;
inline constexpr const char kProgressTitle[] = OSTRANA_TEXT("領域探索中");
const platform::DialogTemplate& ProgressDialog(); // dialog 140
} // namespace res
