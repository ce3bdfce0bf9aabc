#include "app/about_dlg.h"

#include <QLabel>

#include "res/dialogs.h"
#include "res/icons.h"
#include "res/resource_ids.h"

CAboutDlg::CAboutDlg() : platform::Dialog(res::AboutDialog()) {}

bool CAboutDlg::OnInitDialog()
{
    setWindowIcon(res::ApplicationIcon());
    if (auto* icon = controlAs<QLabel>(res::IDC_ABOUT_ICON)) {
        // The icon is drawn at its natural size from the control's top-left corner.
        icon->setPixmap(QPixmap::fromImage(res::ApplicationIconImage()));
        icon->resize(70, 70);
    }
    return platform::Dialog::OnInitDialog();
}
