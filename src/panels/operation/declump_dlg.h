#pragma once
#include "core/pipeline/mode2_options.h"
#include "platform/dialog.h"

// Dialog 155, modal: 分離 (なし / 形状 / 輝度, one pressed at a time), the least centre distance
// (0: estimated from the image), 穴を埋める and 端の領域を除く. OK leaves the choice in Options();
// the caller stores it in the state's Mode 2 options.
class DeclumpDlg : public platform::Dialog {
    Q_OBJECT
public:
    explicit DeclumpDlg(const mode2::Options& options);
    const mode2::Options& Options() const { return m_options; }

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnOK() override;

private:
    void ShowSplit();

    mode2::Options m_options;
    int m_distance = 0;
    int m_fillHoles = 0;
    int m_excludeEdges = 0;
};
