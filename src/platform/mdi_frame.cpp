/*
 * Turns tables of menus, accelerators and tool buttons into Qt actions and shortcuts that carry a
 * command number, and runs the main window around them. DispatchCommand offers a triggered number
 * to the active view, the frame and the application in turn. In the other direction
 * OnUpdateCommand fills a CmdUI, from which menu items and tool buttons take their state.
 * Activating a child switches between the two menus and recomputes the title. Timers, key events
 * and window activation keep the lock indicators and buttons current.
 */
#include "platform/mdi_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>

#include "platform/app_base.h"
#include "platform/commands.h"
#include "platform/doc_view.h"
#include "platform/handlers.h"
#include "platform/ui_text.h"

namespace platform {

namespace {
// How often the lock keys are read while no key reaches this program.
constexpr int kIndicatorPollMilliseconds = 250;
} // namespace

MdiFrameBase::MdiFrameBase()
{
    m_pMdiArea = new QMdiArea(this);
    m_pMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_pMdiArea);
    // The signal also comes, with a null window, when no child is active any more; the handler
    // asks ActiveChild itself.
    connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) {
        OnSubWindowActivated();
    });
}

MdiFrameBase::~MdiFrameBase() = default;

ChildFrame* MdiFrameBase::ActiveChild() const
{
    // activeSubWindow is null while the program is not the active application; currentSubWindow
    // still gives the child last used, so menu and title do not change when the user switches
    // away.
    QMdiSubWindow* sub = m_pMdiArea->activeSubWindow();
    if (!sub)
        sub = m_pMdiArea->currentSubWindow();
    return qobject_cast<ChildFrame*>(sub);
}

void MdiFrameBase::SetMenus(const MenuDef& frameMenu, const MenuDef& documentMenu)
{
    // The tables are copied, but their texts remain pointers and are read again at each switch of
    // menus, so the strings must outlive the frame.
    m_frameMenu = frameMenu;
    m_documentMenu = documentMenu;
    OnSubWindowActivated();
}

void MdiFrameBase::BuildMenuBar(const MenuDef& def)
{
    // The id stands for the table's content: equal id and popup count mean the bar already shows
    // this menu. The count also lets a first table with id 0 through, since the bar is still empty
    // then.
    if (m_currentMenuId == def.id && menuBar()->actions().size() == static_cast<int>(def.popups.size()))
        return;
    m_currentMenuId = def.id;
    QMenuBar* bar = menuBar();
    bar->clear();
    for (const PopupDef& popup : def.popups) {
        QMenu* menu = bar->addMenu(UiText(popup.text));
        AddMenuItems(menu, popup.items);
        // While a menu is open the message pane shows the selected item's prompt (its status
        // tip, which the menu sends through the menu bar to this window; see event()), and
        // nothing for an item without one; the idle text returns when the menu closes.
        connect(menu, &QMenu::aboutToShow, this, [this]() {
            m_menuOpen = true;
            if (m_pMessagePane)
                m_pMessagePane->clear();
            // Refreshes the whole bar, submenus included, just before the popup appears; submenus
            // have no such connection of their own.
            UpdateMenuItems();
        });
        connect(menu, &QMenu::aboutToHide, this, [this]() {
            m_menuOpen = false;
            if (m_pMessagePane)
                m_pMessagePane->setText(m_idleText);
        });
    }
    UpdateMenuItems();
}

void MdiFrameBase::AddMenuItems(QMenu* menu, const std::vector<MenuItemDef>& items)
{
    for (const MenuItemDef& item : items) {
        // Tested before the id, because a submenu may also have id 0 and would otherwise become a
        // separator.
        if (!item.items.empty()) {
            QMenu* sub = menu->addMenu(UiText(item.text));
            AddMenuItems(sub, item.items);
            continue;
        }
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(UiText(item.text));
        action->setData(item.id);
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id]() { DispatchCommand(id); });
    }
}

void MdiFrameBase::UpdateMenuItems()
{
    for (QAction* top : menuBar()->actions())
        if (QMenu* menu = top->menu())
            UpdateMenuActions(menu);
}

void MdiFrameBase::UpdateMenuActions(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (QMenu* sub = action->menu()) {
            UpdateMenuActions(sub);
            continue;
        }
        // A fresh CmdUI for each item: a command no handler knows stays enabled, visible and
        // without a check mark.
        CmdUI ui;
        const int id = action->data().toInt();
        OnUpdateCommand(id, ui);
        // A prompt set as a status tip, not shown from QMenu::hovered: the menu sends every
        // selected item's tip (empty ones too) after that signal, which would clear it.
        const auto prompt = m_prompts.find(id);
        action->setStatusTip(prompt != m_prompts.end() ? prompt->second : QString());
        action->setEnabled(ui.enabled);
        action->setCheckable(ui.checkable);
        // Qt flips a checkable action's mark when it is triggered; this puts back the state the
        // handler reports.
        if (ui.checkable)
            action->setChecked(ui.checked);
        if (!ui.text.isEmpty())
            action->setText(ui.text);
        action->setVisible(ui.visible);
    }
}

void MdiFrameBase::SetAccelerators(const std::vector<AcceleratorDef>& table)
{
    for (const AcceleratorDef& a : table) {
        // Each call adds to the shortcuts already there. The same keys given twice become
        // ambiguous to Qt, and then `activated` is not emitted.
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(a.keys)), this);
        shortcut->setContext(Qt::WindowShortcut);
        const int id = a.command;
        connect(shortcut, &QShortcut::activated, this, [this, id]() {
            // The table belongs to the main window. Qt also passes it the keys of the floating
            // panels it owns, which keep them, as dialogs do.
            if (QApplication::activeWindow() == this)
                DispatchCommand(id);
        });
    }
}

void MdiFrameBase::CreateToolBar(int id, const std::vector<ToolButtonDef>& buttons, const QIcon& image)
{
    m_pToolBar = addToolBar(QString());
    m_pToolBar->setObjectName(QString::number(id));
    m_pToolBar->setIconSize(QSize(16, 15));
    m_pToolBar->setMovable(true);
    for (const ToolButtonDef& b : buttons) {
        // "Open a file\nOpen" gives the status prompt "Open a file" and the tooltip "Open";
        // without a line break value(1) is an empty string.
        const QStringList parts = UiText(b.prompt).split(QLatin1Char('\n'));
        QAction* action = m_pToolBar->addAction(b.image ? b.image() : image, parts.value(1));
        action->setData(b.command);
        action->setToolTip(parts.value(1));
        action->setStatusTip(parts.value(0));
        // Stored for the menus as well, so an item with the same command shows the same prompt.
        m_prompts[b.command] = parts.value(0);
        const int command = b.command;
        connect(action, &QAction::triggered, this, [this, command]() { DispatchCommand(command); });
    }
    // A button follows its command's state as the menu item does; the state changes with what
    // the program holds, so it is read again a few times a second.
    if (!m_pToolBarTimer) {
        m_pToolBarTimer = new QTimer(this);
        connect(m_pToolBarTimer, &QTimer::timeout, this, &MdiFrameBase::UpdateToolBarButtons);
        m_pToolBarTimer->start(kIndicatorPollMilliseconds);
    }
    // Sets the buttons at once, without waiting for the first timer tick.
    UpdateToolBarButtons();
}

void MdiFrameBase::SetCommandPrompts(const std::vector<ToolButtonDef>& prompts)
{
    // Replaces a prompt already stored for the command, so the later call wins. Menu items take it
    // over at their next update.
    for (const ToolButtonDef& p : prompts)
        m_prompts[p.command] = UiText(p.prompt).section(QLatin1Char('\n'), 0, 0);
}

void MdiFrameBase::UpdateToolBarButtons()
{
    if (!m_pToolBar)
        return;
    for (QAction* action : m_pToolBar->actions()) {
        if (action->isSeparator())
            continue;
        // Buttons follow just the enabled flag; check mark, text and visibility from the handler
        // are not applied here.
        CmdUI ui;
        OnUpdateCommand(action->data().toInt(), ui);
        if (action->isEnabled() != ui.enabled)
            action->setEnabled(ui.enabled);
    }
}

void MdiFrameBase::CreateStatusBar(const QString& idleText,
                                   const std::vector<std::pair<int, QString>>& indicators)
{
    m_idleText = idleText;
    QStatusBar* bar = statusBar();
    m_pMessagePane = new QLabel(idleText, bar);
    // The stretch of 1 gives this pane the width the others leave. Permanent widgets line up at
    // the right in the order added: the note, then the indicators.
    bar->addWidget(m_pMessagePane, 1);
    m_pNotePane = new QLabel(bar);
    bar->addPermanentWidget(m_pNotePane);
    for (const auto& [id, text] : indicators) {
        auto* label = new QLabel(bar);
        label->setObjectName(QString::number(id));
        // The label itself is blank while its lock is off, so its text is kept here.
        label->setProperty("indicatorText", text);
        // Reserves room for the full text, so the other panes do not shift when a lock goes on or
        // off.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(text) + 8);
        label->setAlignment(Qt::AlignCenter);
        bar->addPermanentWidget(label);
        m_indicators.emplace_back(id, label);
    }
    RefreshIndicators();
    // One timer and one event filter serve all indicators; without indicators neither is needed.
    if (!m_pIndicatorTimer && !m_indicators.empty()) {
        m_pIndicatorTimer = new QTimer(this);
        connect(m_pIndicatorTimer, &QTimer::timeout, this, &MdiFrameBase::RefreshIndicators);
        m_pIndicatorTimer->start(kIndicatorPollMilliseconds);
        // Keys go to whichever widget has the focus, panels included.
        qApp->installEventFilter(this);
    }
}

QLabel* MdiFrameBase::Indicator(int id) const
{
    for (const auto& [indicatorId, label] : m_indicators)
        if (indicatorId == id)
            return label;
    return nullptr;
}

void MdiFrameBase::RefreshIndicators()
{
    if (m_indicators.empty())
        return;
    // A single reading serves all labels, so they agree with each other.
    const LockKeys keys = GetLockKeys();
    for (const auto& [id, label] : m_indicators) {
        const QString text = IsLockOn(keys, id) ? label->property("indicatorText").toString() : QString();
        // Polling mostly finds nothing new; an unchanged label is left alone.
        if (label->text() != text)
            label->setText(text);
    }
}

void MdiFrameBase::DispatchCommand(int id)
{
    // The first handler to return true ends the search. Without a child or a view the command
    // starts at the frame, where OnCommand is virtual and a derived frame can take it first.
    if (ChildFrame* child = ActiveChild()) {
        if (View* view = child->GetView(); view && view->OnCommand(id))
            return;
    }
    if (OnCommand(id))
        return;
    if (AppBase* app = AppBase::Current())
        app->OnCommand(id);
}

bool MdiFrameBase::OnCommand(int id)
{
    switch (id) {
    case ID_VIEW_TOOLBAR:
        // Counts as handled even without a tool bar, so the application is not asked.
        if (m_pToolBar)
            m_pToolBar->setVisible(!m_pToolBar->isVisible());
        return true;
    case ID_VIEW_STATUS_BAR:
        statusBar()->setVisible(!statusBar()->isVisible());
        return true;
    default:
        return false;
    }
}

void MdiFrameBase::OnUpdateCommand(int id, CmdUI& ui)
{
    switch (id) {
    case ID_VIEW_TOOLBAR:
        ui.checkable = true;
        // isHidden concerns the bar itself; isVisible would also be false while the frame is not
        // shown.
        ui.checked = m_pToolBar && !m_pToolBar->isHidden();
        break;
    case ID_VIEW_STATUS_BAR:
        ui.checkable = true;
        ui.checked = !statusBar()->isHidden();
        break;
    default:
        break;
    }
}

void MdiFrameBase::OnSubWindowActivated()
{
    const bool childActive = ActiveChild() != nullptr;
    const MenuDef& def = childActive ? m_documentMenu : m_frameMenu;
    // A table without popups, as both are before SetMenus, leaves the menu bar as it stands.
    if (!def.popups.empty())
        BuildMenuBar(def);
    UpdateFrameTitle();
}

void MdiFrameBase::SetAppTitle(const QString& title)
{
    m_appTitle = title;
    UpdateFrameTitle();
}

void MdiFrameBase::UpdateFrameTitle()
{
    // With the title "App" and an active document "Notes" this gives "App - Notes"; with no
    // document, "App".
    QString title = m_appTitle;
    if (ChildFrame* child = ActiveChild()) {
        if (View* view = child->GetView(); view && view->GetDocument())
            title += QStringLiteral(" - ") + view->GetDocument()->Title();
    }
    setWindowTitle(title);
}

void MdiFrameBase::closeEvent(QCloseEvent* event)
{
    // Runs before the base class handles the close, while the frame and its children still exist.
    if (AppBase* app = AppBase::Current())
        app->ExitInstance();
    QMainWindow::closeEvent(event);
}

bool MdiFrameBase::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::StatusTip: {
        // Outside a menu an empty tip means the idle text; inside one, nothing (a separator,
        // an item without a prompt) until the item's prompt is shown (above).
        auto* tip = static_cast<QStatusTipEvent*>(event);
        if (m_pMessagePane)
            m_pMessagePane->setText(tip->tip().isEmpty() && !m_menuOpen ? m_idleText : tip->tip());
        // Ends here: QMainWindow would show the tip as a temporary status bar message, covering
        // the message pane.
        return true;
    }
    case QEvent::WindowActivate:
        // A lock may have changed while another window was active.
        RefreshIndicators();
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

bool MdiFrameBase::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        RefreshIndicators();
    // The filter just observes; the base returns false, so the key still reaches its widget.
    return QMainWindow::eventFilter(watched, event);
}

} // namespace platform
