/*
 * Lays out Mode 2's options as rows from top to bottom: where the mask comes from, its channel,
 * method and value, then splitting, distance, holes and edges, then the circularity limits. The
 * combo boxes and the two changing texts are blank in the table, so the opening code has to fill
 * them by id. The rows for cutting cells apart take their ids from dialog_declump.h, the other
 * options from this dialog's own header.
 */
#include "res/dialog_mode2_options.h"

#include "platform/commands.h"
#include "res/strings.h"
#include "res/strings_measures.h"
#include "res/strings_mode2.h"
#include "res/dialog_declump.h"
#include "res/strings_declump.h"

namespace res {

using platform::ControlKind;
using platform::kBorder;
using platform::kDigitsOnly;
using platform::kTabStop;

const platform::DialogTemplate& Mode2OptionsDialog()
{
    // There is a Close button under IDOK but no IDCANCEL row, so the dialog offers no button for
    // taking changes back. The distance box accepts digits alone, while the circularity boxes
    // leave kDigitsOnly out, so a decimal point can be typed. Close ends at 197 + 14 = 211 of 218,
    // which leaves no room for another row at the present height.
    static const platform::DialogTemplate t{
        IDD_MODE2_OPTIONS, kMode2Caption, "MS Shell Dlg", 8, 0, 0, 180, 218, false,
        {
            {-1, ControlKind::Static, kMode2Mask, 7, 9, 50, 8},
            {IDC_MODE2_SOURCE, ControlKind::ComboBox, "", 60, 7, 112, 12, kTabStop},
            {-1, ControlKind::Static, kMode2Channel, 7, 25, 50, 8},
            {IDC_MODE2_CHANNEL, ControlKind::ComboBox, "", 60, 23, 112, 12, kTabStop},
            {-1, ControlKind::Static, kMode2Method, 7, 41, 50, 8},
            {IDC_MODE2_METHOD, ControlKind::ComboBox, "", 60, 39, 112, 12, kTabStop},
            {-1, ControlKind::Static, kMode2Value, 7, 57, 50, 8},
            {IDC_MODE2_VALUE, ControlKind::Slider, "", 58, 55, 78, 14, kTabStop},
            {IDC_MODE2_T, ControlKind::Static, "", 140, 57, 36, 8},
            {-1, ControlKind::Static, kMode2Objects, 7, 75, 50, 8},
            {IDC_MODE2_OBJECTS, ControlKind::ComboBox, "", 60, 73, 112, 12, kTabStop},
            {IDC_MODE2_PREVIEW, ControlKind::CheckBox, kMode2Preview, 7, 91, 100, 10, kTabStop},
            {IDC_MODE2_STATE, ControlKind::Static, "", 7, 105, 166, 8},
            // Later Mode 2 options: rows from here down.
            {-1, ControlKind::Static, kDeclumpSplit, 7, 121, 50, 10},
            {IDC_DECLUMP_SPLIT, ControlKind::ComboBox, "", 60, 119, 112, 12, kTabStop},
            {-1, ControlKind::Static, kDeclumpDistance, 7, 137, 118, 10},
            {IDC_DECLUMP_DISTANCE, ControlKind::Edit, "", 128, 135, 44, 12, kTabStop | kBorder | kDigitsOnly},
            {IDC_DECLUMP_FILL_HOLES, ControlKind::CheckBox, kDeclumpFillHoles, 7, 152, 165, 10, kTabStop},
            {IDC_DECLUMP_EXCLUDE_EDGES, ControlKind::CheckBox, kDeclumpExcludeEdges, 7, 165, 165, 10, kTabStop},
            {IDC_CIRC_FILTER, ControlKind::CheckBox, kCircularityFilter, 7, 180, 100, 10, kTabStop},
            {IDC_CIRC_MIN, ControlKind::Edit, "", 108, 178, 30, 12, kTabStop | kBorder},
            {IDC_CIRC_MAX, ControlKind::Edit, "", 142, 178, 30, 12, kTabStop | kBorder},
            {platform::IDOK, ControlKind::DefButton, kMode2Close, 122, 197, 50, 14, kTabStop},
        }};
    return t;
}

} // namespace res
