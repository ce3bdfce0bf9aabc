/*
 * Carries out the editing commands and works out the state of their menu items. Handles has to be
 * asked first, since Run and Update take an id without a case of its own for a tool of the image
 * view. The edits themselves go to the workflow. Run and Update read the selection through the
 * same helper, so deleting and merging are enabled by the very regions they would act on.
 */
#include "app/edit_commands.h"

#include "app/ostrana_app.h"
#include "panels/result/tab_list.h"
#include "platform/commands.h"
#include "platform/mdi_frame.h"
#include "res/resource_ids.h"
#include "view/ostrana_view.h"

namespace editcommands {

namespace {

using Tool = COstranaView::EditTool;

Tool ToolOf(int id)
{
    switch (id) {
    case res::ID_EDIT_TOOL_DELETE: return Tool::Delete;
    case res::ID_EDIT_TOOL_SPLIT: return Tool::Split;
    case res::ID_EDIT_TOOL_ADD: return Tool::Add;
    default: return Tool::None;
    }
}

// The list's selected rows (the rows pressed or chosen by the keyboard), as slots.
std::vector<int> Selection(const COstranaApp& app)
{
    // If the list page is absent or of another type the cast yields null, and the workflow's own
    // selection is used.
    if (const auto* list = dynamic_cast<const Tab_List*>(app.m_pTabList))
        return list->SelectedSlots();
    return app.Flow().SelectedRegions();
}

} // namespace

bool Handles(int id)
{
    switch (id) {
    case platform::ID_EDIT_UNDO:
    case res::ID_EDIT_REDO:
    case res::ID_EDIT_DELETE:
    case res::ID_EDIT_MERGE:
    case res::ID_EDIT_TOOL_DELETE:
    case res::ID_EDIT_TOOL_SPLIT:
    case res::ID_EDIT_TOOL_ADD:
    case res::ID_EDIT_RENUMBER:
        return true;
    default:
        return false;
    }
}

void Run(COstranaApp& app, int id)
{
    Workflow& flow = app.Flow();
    switch (id) {
    case platform::ID_EDIT_UNDO:
        flow.Undo();
        break;
    case res::ID_EDIT_REDO:
        flow.Redo();
        break;
    case res::ID_EDIT_DELETE:
        flow.DeleteRegions(Selection(app));
        break;
    case res::ID_EDIT_MERGE:
        flow.MergeRegions(Selection(app));
        break;
    case res::ID_EDIT_RENUMBER:
        flow.RenumberRegions();
        break;
    default:
        // A tool chosen again is put down.
        if (COstranaView* view = app.FindImageView()) {
            // With Split in hand, choosing Split gives None, while choosing Add switches straight
            // to Add.
            const Tool tool = ToolOf(id);
            view->SetEditTool(view->CurrentEditTool() == tool ? Tool::None : tool);
        }
        break;
    }
}

void Update(const COstranaApp& app, int id, platform::CmdUI& ui)
{
    const Workflow& flow = app.Flow();
    switch (id) {
    case platform::ID_EDIT_UNDO:
        ui.enabled = flow.CanUndo();
        break;
    case res::ID_EDIT_REDO:
        ui.enabled = flow.CanRedo();
        break;
    case res::ID_EDIT_DELETE:
        ui.enabled = flow.CanEdit() && !Selection(app).empty();
        break;
    case res::ID_EDIT_MERGE:
        // Merging takes at least two regions; with one selected, deleting is enabled and merging
        // is not.
        ui.enabled = flow.CanEdit() && Selection(app).size() >= 2;
        break;
    case res::ID_EDIT_RENUMBER:
        ui.enabled = flow.CanEdit() && app.ActiveSet().Held() > 0;
        break;
    // The tools depend on no selection, only on a view that holds an image and no run in progress;
    // the check mark follows the view's current tool.
    default: {
        const COstranaView* view = app.FindImageView();
        ui.checkable = true;
        ui.enabled = view && view->HoldsImage() && !flow.IsRunning();
        ui.checked = view && view->CurrentEditTool() == ToolOf(id);
        break;
    }
    }
}

} // namespace editcommands
