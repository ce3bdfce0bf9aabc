#pragma once
#include "res/defaults.h"
#include <QBrush>

#include "core/state/page_interfaces.h"
#include "platform/dialog.h"

// The Mode 1 page of the operation panel: the start switch of manual recognition, the fill
// colour of manual regions, undo of the newest region and clear all.
class TAB_DLG1 : public platform::Dialog, public ModePage1Ops {
    Q_OBJECT
public:
    TAB_DLG1();
    ~TAB_DLG1() override;

    bool IsStartOn() override;
    void ClearStart() override;
    COLORREF GetFillColor() const override;
    // The colour, its text and swatch, as after the colour dialog.
    void SetFillColor(COLORREF color);

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnCommand(int id) override;

private:
    void OnStartClicked();
    void OnSetFillColor();
    void OnUndoLast();
    void OnClearAll();
    // Gives the swatch the colour of its brush.
    void OnCtlColor();

    QBrush m_fillBrush;
    int m_start = 0;
    COLORREF m_fillColor = res::defaults::kFillColor;
};
