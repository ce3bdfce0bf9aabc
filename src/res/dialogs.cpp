/*
 * Lays out the About box: an icon, one line of text and OK.
 */
#include "res/dialogs.h"

#include "platform/commands.h"
#include "res/resource_ids.h"
#include "res/strings.h"

namespace res {

using platform::ControlKind;

const platform::DialogTemplate& AboutDialog()
{
    // Dialog units scale with the font, so the same numbers give another size here than in the
    // dialogs set in MS Shell Dlg 8.
    static const platform::DialogTemplate t{
        IDD_ABOUTBOX, kAboutCaption, "MS UI Gothic", 9, 0, 0, 235, 55, false,
        {
            {IDC_ABOUT_ICON, ControlKind::Icon, "", 11, 17, 20, 20},
            {-1, ControlKind::Static, kAboutText, 40, 10, 119, 8},
            {platform::IDOK, ControlKind::DefButton, kOk, 178, 7, 50, 16, platform::kTabStop},
        }};
    return t;
}

} // namespace res
