/*
 * Builds the fixed tables for the menus, the keyboard shortcuts and the tool bar, each made once
 * on first use and then shared. MakeMenu produces both menus, which differ in their id, their open
 * and help commands and the Edit popup. The tables are tied together only by command ids: zooming
 * in is ID_VIEW_ZOOM_IN from the menu, from Ctrl++ and from the tool bar, so one handler can serve
 * all three.
 */
#include "res/menus.h"

#include "platform/commands.h"
#include "res/resource_ids.h"
#include "res/strings_measures.h"
#include "res/strings.h"
#include "res/strings_edit.h"
#include "res/strings_exchange.h"
#include "res/strings_classes.h"
#include "res/strings_settings.h"
#include "res/strings_prompts.h"
#include "res/toolbar_icons.h"

namespace res {

namespace {
// Numbered places; their texts are the files' names, set when the menu shows.
std::vector<platform::MenuItemDef> RecentItems()
{
    // Place i gets the command ID_FILE_RECENT_FIRST + i, so the third place is
    // ID_FILE_RECENT_FIRST + 2. The kRecentFileCount ids from the first one on must therefore stay
    // free of other commands, and a handler gets the place back by subtracting the first id.
    std::vector<platform::MenuItemDef> items;
    for (int i = 0; i < kRecentFileCount; ++i)
        items.push_back(platform::MenuItemDef{kMenuRecentNone, ID_FILE_RECENT_FIRST + i});
    return items;
}

// `edits`: the menu 編集, for the windows that hold an image.
platform::MenuDef MakeMenu(int id, int openCommand, int helpCommand, bool edits)
{
    using platform::MenuItemDef;
    // Command 0 stands on entries that run nothing themselves: the blank ones between groups and
    // those that open a submenu, such as the recent files. Open and help are passed in because
    // each kind of window has its own ids for them.
    platform::MenuDef menu{
        id,
        {
            {kMenuFile, {MenuItemDef{kMenuOpen, openCommand}, MenuItemDef{"", 0},
                         MenuItemDef{kMenuExit, platform::ID_APP_EXIT}, MenuItemDef{"", 0},
                         MenuItemDef{kMenuSaveResults, ID_FILE_SAVE_RESULTS},
                         MenuItemDef{kMenuSaveImage, ID_FILE_SAVE_IMAGE},
                         MenuItemDef{"", 0},
                         MenuItemDef{kMenuExportSettings, ID_FILE_EXPORT_SETTINGS},
                         MenuItemDef{kMenuImportSettings, ID_FILE_IMPORT_SETTINGS},
                         MenuItemDef{kMenuRecentFiles, 0, RecentItems()},
                         MenuItemDef{"", 0},
                         MenuItemDef{kMenuExportRegions, ID_FILE_EXPORT_REGIONS},
                         MenuItemDef{kMenuImportRegions, ID_FILE_IMPORT_REGIONS},
                         MenuItemDef{kMenuSaveLabels, ID_FILE_SAVE_LABELS}}},
            {kMenuView, {MenuItemDef{kMenuToolbar, platform::ID_VIEW_TOOLBAR},
                         MenuItemDef{kMenuStatusBar, platform::ID_VIEW_STATUS_BAR},
                         MenuItemDef{kMenuOperationPanel, ID_VIEW_FUNCTION_PANEL},
                         MenuItemDef{kMenuResultPanel, ID_VIEW_RESULT_PANEL},
                         MenuItemDef{kMenuRange16, 0,
                                     {MenuItemDef{kMenuRange16Auto, ID_RANGE16_AUTO},
                                      MenuItemDef{kMenuRange16Full, ID_RANGE16_FULL},
                                      MenuItemDef{kMenuRange16Fixed, ID_RANGE16_FIXED}}},
                         MenuItemDef{kMenuZoomIn, ID_VIEW_ZOOM_IN},
                         MenuItemDef{kMenuZoomOut, ID_VIEW_ZOOM_OUT},
                         MenuItemDef{kMenuZoomActual, ID_VIEW_ZOOM_ACTUAL},
                         MenuItemDef{kMenuZoomFit, ID_VIEW_ZOOM_FIT},
                         MenuItemDef{kMenuLanguage, 0,
                                     {MenuItemDef{kMenuLanguageJapanese, ID_LANGUAGE_JAPANESE},
                                      MenuItemDef{kMenuLanguageEnglish, ID_LANGUAGE_ENGLISH}}},
                         MenuItemDef{kMenuCellClasses, ID_VIEW_CELL_CLASSES}}},
            {kMenuHelp, {MenuItemDef{kMenuAbout, platform::ID_APP_ABOUT},
                         MenuItemDef{kMenuHelpTopics, helpCommand}}},
        }};
    if (!edits)
        return menu;
    // Appended after Help, so File, View and Help keep positions 0, 1 and 2 in both menus and Edit
    // is 3 where it exists. Undo has the platform's id, the one Ctrl+Z sends; redo has this
    // program's, as does Ctrl+Y.
    menu.popups.push_back(
            {kMenuEdit, {MenuItemDef{kMenuEditUndo, platform::ID_EDIT_UNDO},
                         MenuItemDef{kMenuEditRedo, ID_EDIT_REDO}, MenuItemDef{"", 0},
                         MenuItemDef{kMenuEditDelete, ID_EDIT_DELETE},
                         MenuItemDef{kMenuEditMerge, ID_EDIT_MERGE}, MenuItemDef{"", 0},
                         MenuItemDef{kMenuEditDeleteTool, ID_EDIT_TOOL_DELETE},
                         MenuItemDef{kMenuEditSplitTool, ID_EDIT_TOOL_SPLIT},
                         MenuItemDef{kMenuEditAddTool, ID_EDIT_TOOL_ADD}, MenuItemDef{"", 0},
                         MenuItemDef{kMenuEditRenumber, ID_EDIT_RENUMBER}}});
    return menu;
}
} // namespace

const platform::MenuDef& MainMenu()
{
    // For windows without an image: no Edit popup, yet the save and export entries are still
    // listed, so enabling or disabling them is not settled here.
    static const platform::MenuDef menu = MakeMenu(IDR_MAINFRAME, ID_FILE_OPEN_NOIMAGE, ID_HELP_MAIN, false);
    return menu;
}

const platform::MenuDef& DocumentMenu()
{
    static const platform::MenuDef menu = MakeMenu(IDR_OSTRANATYPE, ID_FILE_OPEN_IMAGE, ID_HELP_DOC, true);
    return menu;
}

const std::vector<platform::AcceleratorDef>& Accelerators()
{
    using namespace platform;
    // Several keys may share a command, as Ctrl+Z and Alt+Backspace do for undo. Ctrl+O sends
    // ID_FILE_OPEN, while the menus name ID_FILE_OPEN_NOIMAGE or ID_FILE_OPEN_IMAGE, so a change
    // to opening has to consider all three. Likewise Ctrl+S sends ID_FILE_SAVE, not the
    // ID_FILE_SAVE_RESULTS of the menu and the tool bar.
    static const std::vector<AcceleratorDef> table = {
        {"Ctrl+N", ID_FILE_NEW},       {"Ctrl+O", ID_FILE_OPEN},       {"Ctrl+S", ID_FILE_SAVE},
        {"Ctrl+P", ID_FILE_PRINT},     {"Ctrl+Z", ID_EDIT_UNDO},       {"Ctrl+X", ID_EDIT_CUT},
        {"Ctrl+C", ID_EDIT_COPY},      {"Ctrl+V", ID_EDIT_PASTE},      {"Alt+Backspace", ID_EDIT_UNDO},
        {"Shift+Del", ID_EDIT_CUT},    {"Ctrl+Ins", ID_EDIT_COPY},     {"Shift+Ins", ID_EDIT_PASTE},
        {"F6", ID_NEXT_PANE},          {"Shift+F6", ID_PREV_PANE},
        {"Ctrl++", res::ID_VIEW_ZOOM_IN}, {"Ctrl+-", res::ID_VIEW_ZOOM_OUT}, {"Ctrl+0", res::ID_VIEW_ZOOM_ACTUAL},
        {"Ctrl+Y", res::ID_EDIT_REDO}, {"Ctrl+Shift+Z", res::ID_EDIT_REDO},
    };
    return table;
}

// Each row pairs a command with its prompt and, except for About, the function that draws its
// picture. The function is named, not called, so building this table paints nothing.
const std::vector<platform::ToolButtonDef>& ToolBarButtons()
{
    // About first, then open, save results and the zoom.
    static const std::vector<platform::ToolButtonDef> buttons = {
        {platform::ID_APP_ABOUT, kAboutPrompt},
        {platform::ID_FILE_OPEN, kPromptOpen, OpenToolButtonImage},
        {ID_FILE_SAVE_RESULTS, kPromptSaveResults, SaveResultsToolButtonImage},
        {ID_VIEW_ZOOM_IN, kPromptZoomIn, ZoomInToolButtonImage},
        {ID_VIEW_ZOOM_OUT, kPromptZoomOut, ZoomOutToolButtonImage},
        {ID_VIEW_ZOOM_ACTUAL, kPromptZoomActual, ZoomActualToolButtonImage},
        {ID_VIEW_ZOOM_FIT, kPromptZoomFit, ZoomFitToolButtonImage},
    };
    return buttons;
}

} // namespace res
