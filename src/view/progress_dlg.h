#pragma once
#include "platform/dialog.h"

class QProgressBar;

// The modeless progress window of an automatic run, with its cancel button.
class ProgressDlg : public platform::Dialog {
    Q_OBJECT
public:
    ProgressDlg();
    ~ProgressDlg() override;

    // Creates and shows the window, titled "領域探索中", with the bar's range 0 ... 100, owned
    // by `owner` and standing at the template's place in the owner's client area.
    bool CreateAndShow(QWidget* owner);
    void SetPos(int position);
    int Pos() const;
    // Processes every pending event of the thread, then tells whether cancel was pressed.
    bool PumpMessages();
    bool Cancelled() const { return m_cancel; }
    QProgressBar* ProgressBar() const { return m_progress; }

    // Tests can act from inside the pump (press cancel, run other commands).
    using PumpHook = void (*)(ProgressDlg&);
    static void SetPumpHook(PumpHook hook);

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnClose() override;

private:
    QProgressBar* m_progress = nullptr;
    bool m_cancel = false;
};
