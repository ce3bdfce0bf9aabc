#pragma once
#include "platform/mdi_frame.h"

// The main window: menus 128 and 129, toolbar, status bar and the MDI area for the image window.
class CMainFrame : public platform::MdiFrameBase {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // Builds menus, accelerators, toolbar and status bar; places the window at (0, 0), 950 x 720.
    bool LoadFrame();

protected:
    void OnUpdateCommand(int id, platform::CmdUI& ui) override;
    // During an automatic run the close is put off: the run is cancelled and the window
    // closes once the run has unwound, since closing destroys the view the run works in.
    void closeEvent(QCloseEvent* event) override;

private:
    // ファイル → 最近使ったファイル: the text and state of place `index`.
    void UpdateRecentFileItem(int index, platform::CmdUI& ui);
};
