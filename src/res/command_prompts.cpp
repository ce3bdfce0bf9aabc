/*
 * Builds one table that pairs command identifiers with their prompt texts and returns the same
 * table on every call. Fixed commands come from a literal list, and the recent-file entries are
 * appended by a loop over their identifier range.
 */
#include "res/command_prompts.h"

#include "platform/commands.h"
#include "res/resource_ids.h"
#include "res/strings.h"
#include "res/strings_edit.h"
#include "res/strings_prompts.h"
#include "res/strings_classes.h"

namespace res {

const std::vector<platform::ToolButtonDef>& CommandPrompts()
{
    // Filled on the first call and constant afterwards, so callers may keep the reference until
    // static objects are destroyed. The lambda lets the loop add entries before the vector becomes
    // const.
    static const std::vector<platform::ToolButtonDef> prompts = [] {
        // Several identifiers may share one text, as the three open commands and the two help
        // commands do; each still needs its own row.
        std::vector<platform::ToolButtonDef> p = {
            {ID_FILE_OPEN_NOIMAGE, kPromptOpen},
            {ID_FILE_OPEN_IMAGE, kPromptOpen},
            {platform::ID_FILE_OPEN, kPromptOpen},
            {platform::ID_APP_EXIT, kPromptExit},
            {ID_FILE_SAVE_RESULTS, kPromptSaveResults},
            {ID_FILE_SAVE_IMAGE, kPromptSaveImage},
            {ID_FILE_EXPORT_SETTINGS, kPromptExportSettings},
            {ID_FILE_IMPORT_SETTINGS, kPromptImportSettings},
            {ID_FILE_EXPORT_REGIONS, kPromptExportRegions},
            {ID_FILE_IMPORT_REGIONS, kPromptImportRegions},
            {platform::ID_VIEW_TOOLBAR, kPromptToolbar},
            {platform::ID_VIEW_STATUS_BAR, kPromptStatusBar},
            {ID_VIEW_FUNCTION_PANEL, kPromptOperationPanel},
            {ID_VIEW_RESULT_PANEL, kPromptResultPanel},
            {ID_RANGE16_AUTO, kPromptRange16Auto},
            {ID_RANGE16_FULL, kPromptRange16Full},
            {ID_RANGE16_FIXED, kPromptRange16Fixed},
            {ID_VIEW_ZOOM_IN, kPromptZoomIn},
            {ID_VIEW_ZOOM_OUT, kPromptZoomOut},
            {ID_VIEW_ZOOM_ACTUAL, kPromptZoomActual},
            {ID_VIEW_ZOOM_FIT, kPromptZoomFit},
            {ID_LANGUAGE_JAPANESE, kPromptLanguageJapanese},
            {ID_LANGUAGE_ENGLISH, kPromptLanguageEnglish},
            {platform::ID_APP_ABOUT, kAboutPrompt},
            {ID_HELP_MAIN, kPromptHelp},
            {ID_HELP_DOC, kPromptHelp},
            {platform::ID_EDIT_UNDO, kPromptEditUndo},
            {ID_EDIT_REDO, kPromptEditRedo},
            {ID_EDIT_DELETE, kPromptEditDelete},
            {ID_EDIT_MERGE, kPromptEditMerge},
            {ID_EDIT_TOOL_DELETE, kPromptEditDeleteTool},
            {ID_EDIT_TOOL_SPLIT, kPromptEditSplitTool},
            {ID_EDIT_TOOL_ADD, kPromptEditAddTool},
            {ID_EDIT_RENUMBER, kPromptEditRenumber},
            {ID_VIEW_CELL_CLASSES, kPromptCellClasses},
        };
        // Recent-file identifiers must be consecutive from ID_FILE_RECENT_FIRST: a count of 4
        // would add offsets 0 to 3. They all get the same prompt, whichever file they stand for.
        for (int i = 0; i < kRecentFileCount; ++i)
            p.push_back({ID_FILE_RECENT_FIRST + i, kPromptRecentFile});
        return p;
    }();
    return prompts;
}

} // namespace res
