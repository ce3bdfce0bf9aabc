#include "res/menus.h"

#include "platform/commands.h"
#include "res/resource_ids.h"
#include "res/strings.h"

namespace res {

namespace {
platform::MenuDef MakeMenu(int id, int openCommand, int helpCommand)
{
    using platform::MenuItemDef;
    return platform::MenuDef{
        id,
        {
            {kMenuFile, {MenuItemDef{kMenuOpen, openCommand}, MenuItemDef{"", 0},
                         MenuItemDef{kMenuExit, platform::ID_APP_EXIT}}},
            {kMenuView, {MenuItemDef{kMenuToolbar, platform::ID_VIEW_TOOLBAR},
                         MenuItemDef{kMenuStatusBar, platform::ID_VIEW_STATUS_BAR},
                         MenuItemDef{kMenuOperationPanel, ID_VIEW_FUNCTION_PANEL},
                         MenuItemDef{kMenuResultPanel, ID_VIEW_RESULT_PANEL},
                         MenuItemDef{kMenuRange16, 0,
                                     {MenuItemDef{kMenuRange16Auto, ID_RANGE16_AUTO},
                                      MenuItemDef{kMenuRange16Full, ID_RANGE16_FULL},
                                      MenuItemDef{kMenuRange16Fixed, ID_RANGE16_FIXED}}},
                         MenuItemDef{kMenuLanguage, 0,
                                     {MenuItemDef{kMenuLanguageJapanese, ID_LANGUAGE_JAPANESE},
                                      MenuItemDef{kMenuLanguageEnglish, ID_LANGUAGE_ENGLISH}}}}},
            {kMenuHelp, {MenuItemDef{kMenuAbout, platform::ID_APP_ABOUT},
                         MenuItemDef{kMenuHelpTopics, helpCommand}}},
        }};
}
} // namespace

const platform::MenuDef& MainMenu()
{
    static const platform::MenuDef menu = MakeMenu(IDR_MAINFRAME, ID_FILE_OPEN_NOIMAGE, ID_HELP_MAIN);
    return menu;
}

const platform::MenuDef& DocumentMenu()
{
    static const platform::MenuDef menu = MakeMenu(IDR_OSTRANATYPE, ID_FILE_OPEN_IMAGE, ID_HELP_DOC);
    return menu;
}

const std::vector<platform::AcceleratorDef>& Accelerators()
{
    using namespace platform;
    static const std::vector<AcceleratorDef> table = {
        {"Ctrl+N", ID_FILE_NEW},       {"Ctrl+O", ID_FILE_OPEN},       {"Ctrl+S", ID_FILE_SAVE},
        {"Ctrl+P", ID_FILE_PRINT},     {"Ctrl+Z", ID_EDIT_UNDO},       {"Ctrl+X", ID_EDIT_CUT},
        {"Ctrl+C", ID_EDIT_COPY},      {"Ctrl+V", ID_EDIT_PASTE},      {"Alt+Backspace", ID_EDIT_UNDO},
        {"Shift+Del", ID_EDIT_CUT},    {"Ctrl+Ins", ID_EDIT_COPY},     {"Shift+Ins", ID_EDIT_PASTE},
        {"F6", ID_NEXT_PANE},          {"Shift+F6", ID_PREV_PANE},
    };
    return table;
}

const std::vector<platform::ToolButtonDef>& ToolBarButtons()
{
    static const std::vector<platform::ToolButtonDef> buttons = {{platform::ID_APP_ABOUT, kAboutPrompt}};
    return buttons;
}

} // namespace res
