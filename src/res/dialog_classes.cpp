/*
 * Describes the window in which the user names, colours, adds and removes cell classes.
 * CellClassesDialog hands out one fixed table of controls. The list, the name box and the state
 * text start empty there, so the code that opens the dialog has to fill them by id.
 */
#include "res/dialog_classes.h"

#include "platform/commands.h"
#include "res/strings_classes.h"

namespace res {

using platform::ControlKind;
using platform::kAutoHScroll;
using platform::kBorder;
using platform::kTabStop;

const platform::DialogTemplate& CellClassesDialog()
{
    // Built on the first call and shared by later ones, so the reference stays valid until the
    // program ends. The right-hand column runs from 50 to 182: Add ends at 50 + 64 = 114, Remove
    // at 118 + 64 = 182.
    static const platform::DialogTemplate t{
        IDD_CELL_CLASSES, kClassesCaption, "MS Shell Dlg", 8, 0, 0, 190, 136, false,
        {
            {-1, ControlKind::Static, kClassesClass, 7, 9, 40, 8},
            {IDC_CLASSES_LIST, ControlKind::ComboBox, "", 50, 7, 132, 12, kTabStop},
            {-1, ControlKind::Static, kClassesName, 7, 27, 40, 8},
            {IDC_CLASSES_NAME, ControlKind::Edit, "", 50, 25, 132, 12, kTabStop | kBorder | kAutoHScroll},
            {IDC_CLASSES_SWATCH, ControlKind::Swatch, "", 50, 43, 20, 12},
            {IDC_CLASSES_COLOR, ControlKind::Button, kClassesColor, 74, 42, 40, 14, kTabStop},
            {IDC_CLASSES_FILL, ControlKind::CheckBox, kClassesFollowFill, 50, 60, 132, 10, kTabStop},
            {IDC_CLASSES_ADD, ControlKind::Button, kClassesAdd, 50, 75, 64, 14, kTabStop},
            {IDC_CLASSES_REMOVE, ControlKind::Button, kClassesRemove, 118, 75, 64, 14, kTabStop},
            {IDC_CLASSES_STATE, ControlKind::Static, "", 7, 93, 176, 20},
            {platform::IDOK, ControlKind::DefButton, kClassesClose, 132, 116, 50, 14, kTabStop},
        }};
    return t;
}

} // namespace res
