#pragma once
#include <functional>

#include "core/pipeline/mode2_options.h"
#include "platform/dialog.h"

// Mode 2's mask options (dialog 150): the mask source, the channel, the threshold (a method or
// a fixed value on the slider), the objects' side, and the preview of the mask over the image;
// below them the region stages (分離, the least centre distance, 穴を埋める, 端の領域を除く).
// Every change goes into the state's m_mode2 at once and to the workflow's preview; the
// dialog shows the threshold T the image gives, or why there is none.
class Mode2OptionsDlg : public platform::Dialog {
    Q_OBJECT
public:
    // `changed` is called after every change of the options (the Mode 2 page's summary).
    explicit Mode2OptionsDlg(std::function<void()> changed);

    // The controls from the state's options (after a settings file, an image or an area).
    void ShowOptions();
    // Shows the dialog and brings it to the front.
    void Open();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnHScroll(int id) override;
    void OnEditChange(int id) override;
    void OnOK() override;
    void OnClose() override;
    void showEvent(QShowEvent* event) override;

private:
    mode2::Options Chosen() const;
    // The state's options and the preview from the controls, and the threshold shown.
    void Apply();
    void ShowThreshold();

    std::function<void()> m_changed;
};
