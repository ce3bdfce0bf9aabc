/*
 * Lays out a small dialog for cutting touching cells apart: three split choices, a distance, two
 * check boxes, OK and Cancel. DeclumpDialog only returns the table; reading the controls is left
 * to its caller.
 */
#include "res/dialog_declump.h"

#include "platform/commands.h"
#include "res/strings.h"
#include "res/strings_declump.h"

namespace res {

using platform::ControlKind;
using platform::kBorder;
using platform::kDigitsOnly;
using platform::kTabStop;

const platform::DialogTemplate& DeclumpDialog()
{
    // The three choices have separate ids and no row ties them together, so keeping just one
    // pressed is up to the code behind them. They are 42 wide and 2 apart: 40, 84, 128.
    // kDigitsOnly keeps a minus sign or decimal point out of the distance.
    static const platform::DialogTemplate t{
        IDD_DECLUMP, kDeclumpCaption, "MS Shell Dlg", 8, 0, 0, 176, 112, false,
        {
            {-1, ControlKind::Static, kDeclumpSplit, 7, 9, 30, 10},
            {IDC_DECLUMP_NONE, ControlKind::CheckButton, kDeclumpNone, 40, 6, 42, 15, kTabStop},
            {IDC_DECLUMP_SHAPE, ControlKind::CheckButton, kDeclumpShape, 84, 6, 42, 15, kTabStop},
            {IDC_DECLUMP_INTENSITY, ControlKind::CheckButton, kDeclumpIntensity, 128, 6, 42, 15, kTabStop},
            {-1, ControlKind::Static, kDeclumpDistance, 7, 27, 162, 10},
            {IDC_DECLUMP_DISTANCE, ControlKind::Edit, "", 7, 39, 40, 13, kTabStop | kBorder | kDigitsOnly},
            {IDC_DECLUMP_FILL_HOLES, ControlKind::CheckBox, kDeclumpFillHoles, 7, 58, 162, 10, kTabStop},
            {IDC_DECLUMP_EXCLUDE_EDGES, ControlKind::CheckBox, kDeclumpExcludeEdges, 7, 72, 162, 10, kTabStop},
            {platform::IDOK, ControlKind::DefButton, kOk, 62, 90, 50, 14, kTabStop},
            {platform::IDCANCEL, ControlKind::Button, kCancel, 118, 90, 50, 14, kTabStop},
        }};
    return t;
}

} // namespace res
