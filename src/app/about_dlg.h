#pragma once
#include "platform/dialog.h"

// The About box (dialog 100).
class CAboutDlg : public platform::Dialog {
    Q_OBJECT
public:
    CAboutDlg();

protected:
    bool OnInitDialog() override;
};
