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
        // The icon fills its control, the box the template gives it.
        const QSize box = icon->size();
        icon->setPixmap(QPixmap::fromImage(res::ApplicationIconImage(qMin(box.width(), box.height()))));
    }
    return platform::Dialog::OnInitDialog();
}
