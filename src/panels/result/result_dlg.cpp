#include "panels/result/result_dlg.h"

#include <QTabBar>

#include "app/ostrana_app.h"
#include "res/dialog_result.h"
#include "res/strings_result.h"
#include "res/tr.h"

namespace {
// The pages lie over the tab control's display area, below the tabs.
constexpr int kPageLeft = 20;
constexpr int kPageTop = 40;
constexpr int kScreenLeft = 600;
constexpr int kScreenTop = 200;
} // namespace

ResultDlg::ResultDlg() : platform::Dialog(res::ResultDialog()) {}

ResultDlg::~ResultDlg()
{
    // The pages go with the panel; nobody may reach them afterwards.
    if (COstranaApp* app = COstranaApp::Get()) {
        if (app->m_pTabList == &m_listPage)
            app->m_pTabList = nullptr;
        if (app->m_pTabHistogram == &m_histogramPage)
            app->m_pTabHistogram = nullptr;
        if (app->m_pFileInfoDlg == &m_infoPage)
            app->m_pFileInfoDlg = nullptr;
        if (app->m_pResultDlg == this)
            app->m_pResultDlg = nullptr;
    }
}

QTabBar* ResultDlg::Tab() const { return controlAs<QTabBar>(res::IDC_RESULT_TAB); }

bool ResultDlg::OnInitDialog()
{
    platform::Dialog::OnInitDialog();
    SetWindowText(res::Tr(res::kResultCaption));

    if (m_listPage.Create(this) && m_histogramPage.Create(this) && m_infoPage.Create(this)) {
        // Each page keeps its own template's size: the information page is the tallest.
        for (platform::Dialog* page : {static_cast<platform::Dialog*>(&m_listPage),
                                       static_cast<platform::Dialog*>(&m_histogramPage),
                                       static_cast<platform::Dialog*>(&m_infoPage)})
        {
            page->setFixedSize(page->ClientSize());
            page->move(kPageLeft, kPageTop);
        }
        if (QTabBar* tab = Tab()) {
            tab->addTab(res::Tr(res::kTabList));
            tab->addTab(res::Tr(res::kTabGraph));
            tab->addTab(res::Tr(res::kTabInfo));
            if (tab->count() == 3)
                OnSelchangeTab();
        }
    }

    COstranaApp* app = COstranaApp::Get();
    app->m_pTabList = &m_listPage;
    app->m_pTabHistogram = &m_histogramPage;
    app->m_pFileInfoDlg = &m_infoPage;

    // The window's frame goes to (600, 200); its client area keeps the template's size.
    move(kScreenLeft, kScreenTop);
    UpdateData(false);
    return true;
}

void ResultDlg::OnTabChange(int /*id*/) { OnSelchangeTab(); }

void ResultDlg::OnSelchangeTab()
{
    const QTabBar* tab = Tab();
    const int sel = tab ? tab->currentIndex() : -1;
    m_listPage.setVisible(sel == 0);
    m_histogramPage.setVisible(sel == 1);
    m_infoPage.setVisible(sel == 2);
}

void ResultDlg::OnClose()
{
    COstranaApp::Get()->m_resultDlgVisible = false;
    hide();
}

void ResultDlg::ShowPanel(bool show) { setVisible(show); }
