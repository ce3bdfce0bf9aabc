#pragma once
#include "core/state/page_interfaces.h"
#include "panels/result/file_info_dlg.h"
#include "panels/result/tab_histogram.h"
#include "panels/result/tab_list.h"
#include "platform/dialog.h"

class QTabBar;

// The result panel (dialog 134): a modeless tool window whose tabs "リスト", "グラフ" and
// "画像情報" show the list, histogram and information pages laid over the tab control.
class ResultDlg : public platform::Dialog, public ResultDlgOps {
    Q_OBJECT
public:
    ResultDlg();
    ~ResultDlg() override;

    void ShowPanel(bool show) override;

    QTabBar* Tab() const;
    Tab_List& ListPage() { return m_listPage; }
    Tab_Histogram& HistogramPage() { return m_histogramPage; }
    FileInfoDlg& InfoPage() { return m_infoPage; }

protected:
    bool OnInitDialog() override;
    void OnTabChange(int id) override;
    void OnClose() override;

private:
    void OnSelchangeTab();

    Tab_List m_listPage;
    Tab_Histogram m_histogramPage;
    FileInfoDlg m_infoPage;
};
