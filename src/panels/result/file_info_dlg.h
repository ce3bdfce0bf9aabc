#pragma once
#include <string>

#include "core/state/page_interfaces.h"
#include "platform/dialog.h"

// The information page (dialog 137): image name and size, the pixel under the cursor, the
// result fields of the active mode, and the clipboard table built line by line with "追加".
class FileInfoDlg : public platform::Dialog, public FileInfoOps {
    Q_OBJECT
public:
    FileInfoDlg();

    void ShowCursorInfo(int x, int y, int r, int g, int b, int gray) override;
    void ShowImageSize() override;
    void ShowFileName() override;
    void UpdateInfo() override;
    void ClearResultFields() override;
    // Which pixel size applies, beside the setting's box.
    void ShowPixelSize() override;
    // The setting's box shows the setting (after settings were read from a file).
    void ShowPixelSizeSetting();
    void ClearCursorInfo() override;
    void ResetClipText();

    const std::string& ClipText() const { return m_clipText; }

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnCommand(int id) override;
    void OnEditChange(int id) override;

private:
    void OnAddLine();
    void OnClearClip();
    void CopyTextToClipboard(const std::string& text);

    std::string m_imageSize;
    std::string m_cursorPos;
    std::string m_cursorRgb;
    std::string m_cursorGray;
    std::string m_maskPixels;
    std::string m_maskRatio;
    std::string m_searchPixels;
    std::string m_positiveRatio;
    std::string m_classCounts;
    std::string m_classRatio;
    std::string m_fileNameText;
    std::string m_comment;
    std::string m_clipText;
};
