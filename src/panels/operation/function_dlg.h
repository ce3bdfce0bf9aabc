#pragma once
#include "core/state/analysis_state.h"
#include "core/state/page_interfaces.h"
#include "panels/operation/tab_dlg1.h"
#include "panels/operation/tab_dlg2.h"
#include "platform/dialog.h"

class QSlider;
class QTabBar;

// The operation panel: mode tabs with their pages, the six tolerance sliders, the size limits
// of a region and the search-area switch. A modeless tool window, hidden rather than closed.
class FunctionDlg : public platform::Dialog, public FunctionDlgOps {
    Q_OBJECT
public:
    FunctionDlg();
    ~FunctionDlg() override;

    bool IsAreaEntryOn() override;
    void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB,
                             int& highB) override;
    void GetMaskPixelLimits(int& maxCount, int& minCount) override;
    void ClearAreaEntry() override;
    void ClearActivePageCheck() override;
    void ShowPanel(bool show) override;

    // The sliders, their range texts and the boxes set as the user would set them (a settings
    // file read).
    void SetToleranceOffsets(int lowR, int highR, int lowG, int highG, int lowB, int highB);
    void SetMaskPixelLimits(int maxCount, int minCount);

    // The mode's tab selected as a click on it selects it (refused during a run).
    void SelectModeTab(Mode mode);

    TAB_DLG1& Page1() { return m_page1; }
    TAB_DLG2& Page2() { return m_page2; }

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnEditChange(int id) override;
    void OnTabChange(int id) override;
    void OnHScroll(int id) override;
    void OnClose() override;

private:
    void InitSliders();
    void CreatePages();
    void OnSelchangeTab();
    void OnAreaEntryClicked();
    void OnLimitChanged();
    void OnClearArea();

    QTabBar* m_tab = nullptr;
    TAB_DLG1 m_page1;
    TAB_DLG2 m_page2;
    QSlider* m_sliderLowR = nullptr;
    QSlider* m_sliderHighR = nullptr;
    QSlider* m_sliderLowG = nullptr;
    QSlider* m_sliderHighG = nullptr;
    QSlider* m_sliderLowB = nullptr;
    QSlider* m_sliderHighB = nullptr;
    int m_lowR = 0;
    int m_highR = 0;
    int m_lowG = 0;
    int m_highG = 0;
    int m_lowB = 0;
    int m_highB = 0;
    int m_maxPixelCount = 0;
    int m_minPixelCount = 0;
    int m_areaEntry = 0;
};
