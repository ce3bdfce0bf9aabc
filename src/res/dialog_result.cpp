/*
 * Lays out the result panel and its three pages: region list, histogram and information.
 * ResultDialog is the frame, whose tab control is 229 by 300; the pages are separate templates
 * small enough to fit in it, the tallest being the information page at 212 by 276. The tables hold
 * no results: page code has to write them into the controls by id. OK and Cancel are present but
 * hidden in all four templates.
 */
#include "res/dialog_classes.h"
#include "res/strings_classes.h"
#include "res/dialog_result.h"

#include "platform/commands.h"
#include "res/resource_ids.h"
#include "res/strings.h"
#include "res/strings_measures.h"
#include "res/strings_result.h"

namespace res {

using platform::ControlKind;
using platform::IDCANCEL;
using platform::IDOK;
using platform::kAutoHScroll;
using platform::kBorder;
using platform::kHidden;
using platform::kMultiSelect;
using platform::kReadOnly;
using platform::kTabStop;

namespace {
constexpr const char kShellDlg[] = "MS Shell Dlg";
// For boxes the program fills and the user only reads. kTabStop is left out, so the Tab key passes
// over them, and kAutoHScroll lets a text longer than the box, such as a file name, scroll.
constexpr unsigned kReadOnlyBox = kReadOnly | kBorder | kAutoHScroll;
} // namespace

const platform::DialogTemplate& ResultDialog()
{
    // The hidden buttons lie inside the tab's area (y 262 to 276, the tab 4 to 304); if shown,
    // they would overlap the pages.
    static const platform::DialogTemplate t{
        IDD_RESULT, kResultTemplateCaption, kShellDlg, 8, 0, 0, 240, 310, false,
        {
            {IDC_RESULT_TAB, ControlKind::Tab, "", 4, 4, 229, 300},
            {IDOK, ControlKind::DefButton, kOk, 162, 262, 50, 14, kHidden},
            {IDCANCEL, ControlKind::Button, kCancel, 108, 262, 50, 14, kHidden},
        }};
    return t;
}

const platform::DialogTemplate& TabListDialog()
{
    // kMultiSelect lets several regions be chosen at once, so code that reads the selection must
    // be ready for none, one or many. The group box spans x 57 to 202 and encloses the swatch and
    // the Set button; the label check box ends at 13 + 37 = 50 and stands outside it.
    static const platform::DialogTemplate t{
        IDD_TAB_LIST, "", kShellDlg, 8, 0, 0, 211, 223, true,
        {
            {IDC_LIST_REGIONS, ControlKind::ListView, "", 6, 8, 197, 127, kBorder | kTabStop | kMultiSelect},
            {IDC_LIST_LABEL, ControlKind::CheckBox, kListLabel, 13, 153, 37, 12, kTabStop},
            {IDC_LIST_SWATCH, ControlKind::Swatch, "", 65, 154, 57, 15},
            {-1, ControlKind::GroupBox, kListFillGroup, 57, 143, 145, 32},
            {IDC_LIST_SET_COLOR, ControlKind::Button, kListSet, 133, 152, 56, 18, kTabStop},
            {IDC_LIST_COPY, ControlKind::Button, kListCopy, 57, 183, 66, 16, kTabStop},
            {IDC_LIST_COLUMNS, ControlKind::Button, kListColumns, 133, 183, 56, 16, kTabStop},
            {IDOK, ControlKind::DefButton, kOk, 133, 209, 50, 14, kHidden},
            {IDCANCEL, ControlKind::Button, kCancel, 83, 209, 50, 14, kHidden},
        }};
    return t;
}

const platform::DialogTemplate& TabHistogramDialog()
{
    // No visible control is listed, so the chart has to be drawn by the page's own code on the
    // empty 211 by 223 area, the same size as the list page.
    static const platform::DialogTemplate t{
        IDD_TAB_HISTOGRAM, "", kShellDlg, 8, 0, 0, 211, 223, true,
        {
            {IDOK, ControlKind::DefButton, kOk, 153, 209, 50, 14, kHidden},
            {IDCANCEL, ControlKind::Button, kCancel, 101, 209, 50, 14, kHidden},
        }};
    return t;
}

const platform::DialogTemplate& FileInfoDialog()
{
    // Most rows have the label at x 15 and the value at 85. Comment and pixel size are the two
    // boxes that can be edited; pixel size has no kDigitsOnly, so fractions can be typed. The
    // hidden Copy button (y 215 to 225) reaches into the pixel size label at 222, so showing it
    // needs a new place. The last visible row ends at 262 + 12 = 274 of 276: another row needs a
    // taller page, which the 300 high tab must still hold.
    static const platform::DialogTemplate t{
        IDD_FILE_INFO, "", kShellDlg, 8, 0, 0, 212, 276, true,
        {
            {-1, ControlKind::Static, kInfoFileName, 15, 10, 70, 10},
            {IDC_INFO_FILE_NAME, ControlKind::Edit, "", 85, 10, 99, 12, kReadOnlyBox},
            {-1, ControlKind::Static, kInfoImageSize, 15, 25, 63, 10},
            {IDC_INFO_IMAGE_SIZE, ControlKind::Edit, "", 85, 25, 99, 12, kReadOnlyBox},
            {-1, ControlKind::GroupBox, kInfoMouseCursor, 5, 40, 192, 60},
            {-1, ControlKind::Static, kInfoPosition, 15, 50, 39, 10},
            {IDC_INFO_CURSOR_POS, ControlKind::Edit, "", 85, 50, 99, 12, kReadOnlyBox},
            {-1, ControlKind::Static, kInfoRgb, 15, 65, 53, 10},
            {IDC_INFO_CURSOR_RGB, ControlKind::Edit, "", 85, 65, 99, 12, kReadOnlyBox},
            {-1, ControlKind::Static, kInfoGray, 15, 80, 53, 10},
            {IDC_INFO_CURSOR_GRAY, ControlKind::Edit, "", 85, 80, 99, 12, kReadOnlyBox},
            {-1, ControlKind::Static, kInfoMaskPixels, 15, 110, 52, 10},
            {IDC_INFO_MASK_PIXELS, ControlKind::Edit, "", 85, 110, 99, 12, kReadOnlyBox},
            {-1, ControlKind::Static, kInfoSearchPixels, 15, 125, 62, 10},
            {IDC_INFO_SEARCH_PIXELS, ControlKind::Edit, "", 85, 125, 99, 12, kReadOnlyBox},
            {-1, ControlKind::Static, kInfoMaskRatio, 15, 140, 50, 10},
            {IDC_INFO_MASK_RATIO, ControlKind::Edit, "", 85, 140, 99, 12, kReadOnlyBox},
            {-1, ControlKind::Static, kInfoPositiveRatio, 15, 155, 60, 10},
            {IDC_INFO_POSITIVE_RATIO, ControlKind::Edit, "", 85, 155, 99, 12, kReadOnlyBox},
            {-1, ControlKind::GroupBox, kInfoClipboard, 7, 175, 193, 40},
            {IDC_INFO_COMMENT, ControlKind::Edit, "", 15, 185, 169, 12, kBorder | kAutoHScroll | kTabStop},
            {IDC_INFO_ADD, ControlKind::Button, kInfoAdd, 15, 200, 49, 10, kTabStop},
            {IDC_INFO_CLEAR, ControlKind::Button, kInfoClear, 85, 200, 50, 10, kTabStop},
            {IDC_INFO_COPY, ControlKind::Button, kInfoCopy, 56, 215, 45, 10, kHidden},
            {IDC_INFO_PIXEL_SIZE_LABEL, ControlKind::Static, kInfoPixelSize, 15, 222, 68, 10},
            {IDC_INFO_PIXEL_SIZE, ControlKind::Edit, "", 85, 221, 40, 12, kBorder | kAutoHScroll | kTabStop},
            {IDC_INFO_PIXEL_SIZE_SOURCE, ControlKind::Static, "", 15, 235, 185, 10},
            {-1, ControlKind::Static, kInfoClassCounts, 15, 249, 68, 10},
            {IDC_INFO_CLASS_COUNTS, ControlKind::Edit, "", 85, 248, 115, 12, kReadOnlyBox},
            {-1, ControlKind::Static, kInfoPositiveClassRatio, 15, 263, 68, 10},
            {IDC_INFO_CLASS_RATIO, ControlKind::Edit, "", 85, 262, 99, 12, kReadOnlyBox},
            {IDOK, ControlKind::DefButton, kOk, 107, 215, 50, 16, kHidden},
            {IDCANCEL, ControlKind::Button, kCancel, 159, 215, 50, 16, kHidden},
        }};
    return t;
}

} // namespace res
