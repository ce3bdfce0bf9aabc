/*
 * Lays out the two pages that belong in the operation panel's tab, one for each mode. Both use two
 * columns of buttons at x 0 and 80, each 75 wide, ending at 155 and so fitting the 175 wide tab of
 * FunctionDialog. The pages reuse the same id numbers for different buttons, so a command has to
 * be handled by the page it came from.
 */
#include "res/dialog_mode_pages.h"

#include "platform/commands.h"
#include "res/resource_ids.h"
#include "res/strings.h"
#include "res/strings_operation.h"
#include "res/dialog_mode2_options.h"
#include "res/strings_mode2.h"

namespace res {

using platform::ControlKind;
using platform::kHidden;
using platform::kTabStop;

// Id 1026 is undo on this page but the fill colour button on the other; 1027 clears everything on
// both.
const platform::DialogTemplate& ModePage1Dialog()
{
    // The swatch ends at 78 + 21 = 99, exactly where its text line starts; change one and the
    // other must follow.
    static const platform::DialogTemplate t{
        IDD_TAB_DLG1, "", "MS Shell Dlg", 8, 0, 0, 162, 187, true,
        {
            {IDC_PAGE1_START, ControlKind::CheckButton, kOpStart, 0, 4, 75, 26, kTabStop},
            {IDC_PAGE1_UNDO, ControlKind::Button, kClear, 80, 4, 75, 26, kTabStop},
            {IDC_PAGE1_FILL_COLOR, ControlKind::Button, kOpSetFillColor, 0, 35, 75, 26, kTabStop},
            {IDC_PAGE1_CLEAR_ALL, ControlKind::Button, kOpClearAll, 80, 35, 75, 25, kTabStop},
            {-1, ControlKind::GroupBox, kOpFillColor, 0, 67, 75, 50},
            {IDC_PAGE1_FILL_SWATCH, ControlKind::Swatch, "", 10, 78, 55, 21},
            {IDC_PAGE1_FILL_TEXT, ControlKind::Static, "", 10, 99, 55, 9},
            {platform::IDOK, ControlKind::DefButton, kOk, 95, 173, 50, 14, kHidden},
            {platform::IDCANCEL, ControlKind::Button, kCancel, 111, 173, 50, 14, kHidden},
            {IDC_PAGE1_UNUSED, ControlKind::Button, "", 92, 126, 63, 25, kHidden},
        }};
    return t;
}

const platform::DialogTemplate& ModePage2Dialog()
{
    // The hidden IDC_PAGE2_UNUSED button covers x 88 to 122 and y 130 to 155, which overlaps the
    // mask summary (80 to 158, 134 to 158), so it must stay hidden or move. The mask row starts at
    // 130, just below the group boxes, which end at 67 + 58 = 125.
    static const platform::DialogTemplate t{
        IDD_TAB_DLG2, "", "MS Shell Dlg", 8, 0, 0, 161, 186, true,
        {
            {IDC_PAGE2_EXECUTE, ControlKind::Button, kOpExecute, 0, 5, 75, 25, kTabStop},
            {IDC_PAGE2_CLEAR, ControlKind::Button, kClear, 80, 5, 75, 25, kTabStop},
            {IDC_PAGE2_TARGET_PICK, ControlKind::CheckButton, kOpSetTargetColor, 0, 35, 75, 25,
             kTabStop},
            {IDC_PAGE2_FILL_COLOR, ControlKind::Button, kOpSetFillColor, 80, 35, 75, 25, kTabStop},
            {-1, ControlKind::GroupBox, kOpTargetColor, 0, 67, 75, 58},
            {IDC_PAGE2_TARGET_SWATCH, ControlKind::Swatch, "", 10, 76, 55, 28},
            {IDC_PAGE2_TARGET_TEXT, ControlKind::Static, "", 10, 104, 55, 15},
            {IDC_PAGE2_FILL_GROUP, ControlKind::GroupBox, kOpFillColor, 80, 67, 75, 58},
            {IDC_PAGE2_FILL_SWATCH, ControlKind::Swatch, "", 90, 76, 55, 28},
            {IDC_PAGE2_FILL_TEXT, ControlKind::Static, "", 90, 104, 55, 15},
            {platform::IDOK, ControlKind::DefButton, kOk, 45, 170, 71, 14, kHidden},
            {platform::IDCANCEL, ControlKind::Button, kCancel, 74, 170, 71, 14, kHidden},
            {IDC_PAGE2_UNUSED, ControlKind::Button, "", 88, 130, 34, 25, kHidden},
            {IDC_PAGE2_MASK_OPTIONS, ControlKind::Button, kMode2OptionsButton, 0, 130, 75, 25, kTabStop},
            {IDC_PAGE2_MASK_TEXT, ControlKind::Static, "", 80, 134, 78, 24},
        }};
    return t;
}

} // namespace res
