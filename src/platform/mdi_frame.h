#pragma once
#include <QIcon>
#include <QMainWindow>
#include <QMdiArea>
#include <QString>
#include <map>
#include <vector>

class QLabel;
class QMenu;
class QMenuBar;
class QTimer;
class QToolBar;

namespace platform {

class ChildFrame;

// One item of a popup menu; id 0 is a separator, or a submenu when it has items of its own.
struct MenuItemDef {
    const char* text;
    int id;
    std::vector<MenuItemDef> items = {};
};
struct PopupDef {
    const char* text;
    std::vector<MenuItemDef> items;
};
struct MenuDef {
    int id;
    std::vector<PopupDef> popups;
};

struct AcceleratorDef {
    const char* keys; // in QKeySequence's portable form, e.g. "Ctrl+N"
    int command;
};

struct ToolButtonDef {
    int command;
    const char* prompt; // "status prompt\ntooltip"
    QIcon (*image)() = nullptr; // null: the tool bar's image
};

// What an update handler may change before a menu shows.
struct CmdUI {
    bool enabled = true;
    bool checked = false;
    bool checkable = false;
    // Items whose text follows the state (a list of files): empty keeps the text.
    QString text;
    bool visible = true;
};

// The MDI main window: menus and accelerators from tables, a toolbar, a status bar with a
// message pane and lock indicators (GetLockKeys, read again after every key and a few times a
// second for locks changed in other programs), and an MDI area that shows scroll bars when a child
// extends beyond it.
class MdiFrameBase : public QMainWindow {
    Q_OBJECT
public:
    MdiFrameBase();
    ~MdiFrameBase() override;

    QMdiArea* MdiArea() const { return m_pMdiArea; }
    // The child frame that is current (the last active one), or null.
    ChildFrame* ActiveChild() const;

    // Menus: the frame's own menu shows while no child is active, the document menu otherwise.
    void SetMenus(const MenuDef& frameMenu, const MenuDef& documentMenu);
    int CurrentMenuId() const { return m_currentMenuId; }
    void SetAccelerators(const std::vector<AcceleratorDef>& table);
    void CreateToolBar(int id, const std::vector<ToolButtonDef>& buttons, const QIcon& image);
    // The status-bar prompts of menu commands ("prompt\ntip", the part before the line break);
    // a tool button's own prompt is set with it.
    void SetCommandPrompts(const std::vector<ToolButtonDef>& prompts);
    // Enables the tool buttons as their commands' update handlers say (also a few times a second).
    void UpdateToolBarButtons();
    void CreateStatusBar(const QString& idleText, const std::vector<std::pair<int, QString>>& indicators);
    QToolBar* ToolBar() const { return m_pToolBar; }
    QLabel* MessagePane() const { return m_pMessagePane; }
    // A field at the right of the message pane, before the indicators, for a note that lasts
    // (what the document shown is): menus and messages leave it alone.
    QLabel* NotePane() const { return m_pNotePane; }
    QLabel* Indicator(int id) const;
    const QString& IdleText() const { return m_idleText; }

    // Dispatches a command: active view, this frame, then the application.
    void DispatchCommand(int id);
    // Runs the update handlers for every item of the current menu bar.
    void UpdateMenuItems();
    // Recomputes the window title from the application title and the active document.
    void UpdateFrameTitle();
    void SetAppTitle(const QString& title);

protected:
    virtual bool OnCommand(int id);
    virtual void OnUpdateCommand(int id, CmdUI& ui);
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenuBar(const MenuDef& menu);
    void AddMenuItems(QMenu* menu, const std::vector<MenuItemDef>& items);
    void UpdateMenuActions(QMenu* menu);
    void OnSubWindowActivated();
    void RefreshIndicators();

    QMdiArea* m_pMdiArea = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QLabel* m_pMessagePane = nullptr;
    QLabel* m_pNotePane = nullptr;
    // Status prompts by command, from the toolbar's strings; menu items show them too.
    std::map<int, QString> m_prompts;
    bool m_menuOpen = false;
    std::vector<std::pair<int, QLabel*>> m_indicators;
    QTimer* m_pIndicatorTimer = nullptr;
    QTimer* m_pToolBarTimer = nullptr;
    MenuDef m_frameMenu;
    MenuDef m_documentMenu;
    int m_currentMenuId = 0;
    QString m_idleText;
    QString m_appTitle;
};

} // namespace platform
