#pragma once
#include "res/defaults.h"
#include <QBrush>
#include <memory>

#include "core/state/page_interfaces.h"
#include "platform/dialog.h"

// The Mode 2 page of the operation panel: the target-colour switch and swatch, the fill colour
// of automatic regions, the run and clear all.
class TAB_DLG2 : public platform::Dialog, public ModePage2Ops {
    Q_OBJECT
public:
    TAB_DLG2();
    ~TAB_DLG2() override;

    bool IsTargetPickOn() override;
    void ClearTargetPick() override;
    void ShowTargetColor() override;
    COLORREF GetFillColor() const override;
    // The colour, its text and swatch, as after the colour dialog.
    void SetFillColor(COLORREF color);
    // The mask source in short beside "マスクの設定..."; the options dialog, made at its first
    // opening, shows the state's options again (after a settings file).
    void ShowMaskSource();
    // The mask options dialog, opened as its button opens it (null before the first opening).
    class Mode2OptionsDlg* MaskOptions() { return m_maskOptions.get(); }
    void OpenMaskOptions();

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnCommand(int id) override;

private:
    void OnExecute();
    void OnClearAll();
    void OnTargetPickClicked();
    void OnSetFillColor();
    // Gives the two swatches the colours of their brushes.
    void OnCtlColor();

    std::unique_ptr<class Mode2OptionsDlg> m_maskOptions;
    QBrush m_fillBrush;
    QBrush m_targetBrush;
    COLORREF m_fillColor = res::defaults::kFillColor;
    int m_targetPick = 0;
};
