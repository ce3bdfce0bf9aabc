/*
 * Lays out the progress window: a bar and a Cancel button, with OK hidden, so Cancel is the one
 * button the user sees. ProgressDialog returns the one shared table.
 */
#include "res/dialog_progress.h"

#include "platform/commands.h"
#include "res/resource_ids.h"
#include "res/strings.h"

namespace res {

const platform::DialogTemplate& ProgressDialog()
{
    using platform::ControlKind;
    static const platform::DialogTemplate t{
        IDD_PROGRESS, "", "MS Shell Dlg", 8, 0, 0, 246, 50, false,
        {
            {IDC_PROGRESS, ControlKind::Progress, "", 9, 10, 226, 12},
            {platform::IDCANCEL, ControlKind::Button, kCancel, 11, 29, 54, 16, platform::kTabStop},
            {platform::IDOK, ControlKind::DefButton, kOk, 196, 36, 50, 14, platform::kHidden},
        }};
    return t;
}

} // namespace res
