#pragma once

namespace platform {
struct CmdUI;
}
class COstranaApp;

// The commands of the menu 編集: the history, the edits of the list's selection, the view's
// edit tools and the renumbering. The work is the workflow's; these read the selection and the
// tool and say when each item is enabled.
namespace editcommands {

// Whether `id` is one of them.
bool Handles(int id);
void Run(COstranaApp& app, int id);
void Update(const COstranaApp& app, int id, platform::CmdUI& ui);

} // namespace editcommands
