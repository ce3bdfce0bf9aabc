/*
 * Shows a progress bar in a modeless window while the caller keeps working on the same thread. The
 * caller runs CreateAndShow once, then alternates SetPos with PumpMessages, whose event processing
 * lets the cancel button and the window's close act. Both only set m_cancel, which PumpMessages
 * returns and nothing resets.
 */
#include "view/progress_dlg.h"

#include <QApplication>
#include <QMainWindow>
#include <QProgressBar>

#include "res/dialog_progress.h"
#include "res/tr.h"

namespace {
ProgressDlg::PumpHook g_pumpHook = nullptr;

// Where a window's client area begins on the screen; a main window's begins below its menu bar.
QPoint ClientOrigin(const QWidget& owner)
{
    // QRect::bottom() is y + height - 1, hence the + 1 below: a menu bar at y 0, 22 pixels high,
    // gives 22.
    int top = 0;
    if (const auto* frame = qobject_cast<const QMainWindow*>(&owner))
        if (const QWidget* menu = frame->menuWidget(); menu && !menu->isHidden())
            top = menu->geometry().bottom() + 1;
    return owner.mapToGlobal(QPoint(0, top));
}
} // namespace

ProgressDlg::ProgressDlg() : platform::Dialog(res::ProgressDialog()) {}

ProgressDlg::~ProgressDlg() = default;

void ProgressDlg::SetPumpHook(PumpHook hook) { g_pumpHook = hook; }

bool ProgressDlg::OnInitDialog()
{
    m_progress = controlAs<QProgressBar>(res::IDC_PROGRESS);
    return platform::Dialog::OnInitDialog();
}

bool ProgressDlg::CreateAndShow(QWidget* owner)
{
    if (!Create(owner))
        return false;
    SetWindowText(res::Tr(res::kProgressTitle));
    if (m_progress)
        m_progress->setRange(0, 100);
    // Placed as the template says rather than centred over the owner.
    if (owner)
        move(ClientOrigin(*owner) + MapDialogRect(QRect(Template().x, Template().y, 0, 0)).topLeft());
    show();
    return true;
}

void ProgressDlg::SetPos(int position)
{
    if (m_progress)
        m_progress->setValue(position);
}

int ProgressDlg::Pos() const { return m_progress ? m_progress->value() : 0; }

bool ProgressDlg::PumpMessages()
{
    // The hook runs first, so a cancel made in it shows in this call's result.
    if (g_pumpHook)
        g_pumpHook(*this);
    QApplication::processEvents(QEventLoop::AllEvents);
    return m_cancel;
}

void ProgressDlg::OnCancel() { m_cancel = true; }

void ProgressDlg::OnClose() { m_cancel = true; }
