/*
 * Lays out the operation panel: a tab on top, then the search area, the colour threshold sliders
 * and the region size limits. The tab is an empty frame here; the mode pages that belong to it are
 * templates of their own in dialog_mode_pages.cpp. Control ids are unique only within one
 * template: 1034 is the search-area button here, but Start on the Mode 1 page, so a handler must
 * know which dialog a command came from.
 */
#include "res/dialog_function.h"

#include "platform/commands.h"
#include "res/resource_ids.h"
#include "res/strings.h"
#include "res/strings_operation.h"

namespace res {

const platform::DialogTemplate& FunctionDialog()
{
    using platform::ControlKind;
    using platform::kAutoHScroll;
    using platform::kBorder;
    using platform::kDigitsOnly;
    using platform::kHidden;
    using platform::kTabStop;
    // Shared by both limit boxes: whole numbers without a sign. Nothing in the template stops a
    // minimum above the maximum.
    constexpr unsigned kLimitBox = kBorder | kDigitsOnly | kAutoHScroll | kTabStop;
    // Each colour row is 20 below the last (275, 295, 315) and splits into low slider 20 to 70,
    // high slider 70 to 120 and range label 120 to 163. The hidden OK and Cancel start at y 410,
    // where the panel's height ends.
    static const platform::DialogTemplate t{
        IDD_FUNCTION, kOpTemplateCaption, "MS Shell Dlg", 8, 0, 0, 176, 410, false,
        {
            {IDC_FUNC_TAB, ControlKind::Tab, "", 0, 1, 175, 217},
            {-1, ControlKind::GroupBox, kOpSearchArea, 10, 223, 159, 37},
            {IDC_FUNC_AREA_ENTRY, ControlKind::CheckButton, kSet, 20, 233, 59, 20, kTabStop},
            {IDC_FUNC_AREA_CLEAR, ControlKind::Button, kClear, 83, 233, 59, 20, kTabStop},
            {-1, ControlKind::GroupBox, kOpThreshold, 10, 263, 158, 74},
            {-1, ControlKind::Static, kOpRed, 15, 275, 10, 15},
            {IDC_FUNC_LOW_R, ControlKind::Slider, "", 20, 275, 50, 15, kTabStop},
            {IDC_FUNC_HIGH_R, ControlKind::Slider, "", 70, 275, 50, 15, kTabStop},
            {IDC_FUNC_RANGE_R, ControlKind::Static, "", 120, 275, 43, 15},
            {-1, ControlKind::Static, kOpGreen, 15, 295, 10, 15},
            {IDC_FUNC_LOW_G, ControlKind::Slider, "", 20, 295, 50, 15, kTabStop},
            {IDC_FUNC_HIGH_G, ControlKind::Slider, "", 70, 295, 50, 15, kTabStop},
            {IDC_FUNC_RANGE_G, ControlKind::Static, "", 120, 295, 43, 15},
            {-1, ControlKind::Static, kOpBlue, 15, 315, 10, 15},
            {IDC_FUNC_LOW_B, ControlKind::Slider, "", 20, 315, 50, 15, kTabStop},
            {IDC_FUNC_HIGH_B, ControlKind::Slider, "", 70, 315, 50, 15, kTabStop},
            {IDC_FUNC_RANGE_B, ControlKind::Static, "", 120, 315, 43, 15},
            {-1, ControlKind::GroupBox, kMaskPixelCount, 10, 341, 157, 51},
            {-1, ControlKind::Static, kOpMaximum, 20, 354, 20, 11},
            {IDC_FUNC_MAX_PIXELS, ControlKind::Edit, "", 55, 350, 52, 12, kLimitBox},
            {-1, ControlKind::Static, kOpMinimum, 20, 370, 21, 15},
            {IDC_FUNC_MIN_PIXELS, ControlKind::Edit, "", 55, 370, 52, 12, kLimitBox},
            {platform::IDOK, ControlKind::DefButton, kOk, 93, 410, 50, 14, kHidden},
            {platform::IDCANCEL, ControlKind::Button, kCancel, 70, 410, 50, 14, kHidden},
            {IDC_FUNC_UNUSED, ControlKind::Button, "", 120, 263, 33, 27, kHidden},
        }};
    return t;
}

} // namespace res
