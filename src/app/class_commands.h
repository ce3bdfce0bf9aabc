#pragma once

class COstranaApp;

// The classes of cells in the window program: the keys 1 .. 9 and the dialog.
namespace classcommands {

// Key `cls` + 1: the class becomes the current class, and the regions selected in the list
// page (or the region highlighted) take it; the status bar says which. A key past the list
// says there is no such class. Nothing during a run.
void ClassKey(COstranaApp& app, int cls);

// The keys 1 .. 9 in the main window and the result panel (not in a box that takes text), for as
// long as the main window lives.
void InstallClassKeys(COstranaApp& app);

// 表示 → クラスの設定...: the dialog, made once and shown.
void OpenClassesDialog(COstranaApp& app);

// The dialog shows the classes again, when it is open.
void RefreshClassesDialog(COstranaApp& app);

} // namespace classcommands
