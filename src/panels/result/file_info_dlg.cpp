/*
 * Shows the image's data, the pixel under the cursor and the current results, and collects result
 * lines into a text table for the clipboard. Most fields are formatted into string members, which
 * UpdateData(false) sends to the controls through DoDataExchange. The pixel size box and its label
 * bypass that exchange: an edit goes straight to the workflow, and the label states which size
 * applies. The table in m_clipText outlives each copy, so every added line puts the whole table on
 * the clipboard again.
 */
#include "panels/result/file_info_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "app/ostrana_app.h"
#include "core/measures/pixel_scale.h"
#include "core/state/settings_file.h"
#include "res/dialog_classes.h"
#include "res/strings_measures.h"
#include "core/results/clipboard_tables.h"
#include "core/results/info_fields.h"
#include "platform/handlers.h"
#include "res/dialog_result.h"
#include "res/resource_ids.h"
#include "res/strings.h"
#include "res/tr.h"

FileInfoDlg::FileInfoDlg() : platform::Dialog(res::FileInfoDialog()) { ResetClipText(); }

void FileInfoDlg::DoDataExchange(platform::DataExchange& dx)
{
    dx.Text(res::IDC_INFO_IMAGE_SIZE, m_imageSize);
    dx.Text(res::IDC_INFO_CURSOR_POS, m_cursorPos);
    dx.Text(res::IDC_INFO_CURSOR_RGB, m_cursorRgb);
    dx.Text(res::IDC_INFO_CURSOR_GRAY, m_cursorGray);
    dx.Text(res::IDC_INFO_MASK_PIXELS, m_maskPixels);
    dx.Text(res::IDC_INFO_MASK_RATIO, m_maskRatio);
    dx.Text(res::IDC_INFO_SEARCH_PIXELS, m_searchPixels);
    dx.Text(res::IDC_INFO_POSITIVE_RATIO, m_positiveRatio);
    dx.Text(res::IDC_INFO_CLASS_COUNTS, m_classCounts);
    dx.Text(res::IDC_INFO_CLASS_RATIO, m_classRatio);
    dx.Text(res::IDC_INFO_FILE_NAME, m_fileNameText);
    // The comment box belongs to the user: refreshes of the page (mouse moves over the image,
    // finished recognitions) must not overwrite what is being typed there.
    if (dx.SaveAndValidate())
        dx.Text(res::IDC_INFO_COMMENT, m_comment);
}

void FileInfoDlg::OnCommand(int id)
{
    if (id == res::IDC_INFO_ADD)
        OnAddLine();
    else if (id == res::IDC_INFO_CLEAR)
        OnClearClip();
}

void FileInfoDlg::ShowCursorInfo(int x, int y, int r, int g, int b, int gray)
{
    m_cursorPos = info::FormatCursorPos(x, y);
    m_cursorRgb = info::FormatCursorRgb(r, g, b);
    m_cursorGray = info::FormatInt(gray);
    // Refreshes all exchanged fields, not only these three, so the other members must still hold
    // what should be shown.
    UpdateData(false);
}

void FileInfoDlg::ShowImageSize()
{
    const COstranaApp* app = COstranaApp::Get();
    m_imageSize = info::FormatImageSize(app->m_height, app->m_width);
    UpdateData(false);
}

void FileInfoDlg::ShowFileName()
{
    m_fileNameText = COstranaApp::Get()->m_fileName;
    UpdateData(false);
    ShowPixelSize(); // a new image may state another size
}

void FileInfoDlg::OnEditChange(int id)
{
    if (id != res::IDC_INFO_PIXEL_SIZE)
        return;
    const auto* box = controlAs<QLineEdit>(res::IDC_INFO_PIXEL_SIZE);
    if (!box)
        return;
    const std::string text = box->text().trimmed().toStdString();
    // An empty box passes the initial 0, which stands for no setting: ShowPixelSizeSetting shows
    // any value not above 0 as an empty box.
    double size = 0;
    // A number being typed that is not one yet leaves the setting as it was.
    if (text.empty() || settings::ParsePixelSize(text, size))
        COstranaApp::Get()->Flow().SetPixelSizeSetting(size);
}

void FileInfoDlg::ShowPixelSize()
{
    auto* label = controlAs<QLabel>(res::IDC_INFO_PIXEL_SIZE_SOURCE);
    if (!label)
        return;
    // The setting is a single number, so its text needs only the width; a size from the file is
    // shown as width and height.
    const measures::PixelScale scale = measures::PixelScaleOf(*COstranaApp::Get());
    const auto number = [](double v) { return QString::fromStdString(settings::DecimalText(v)); };
    switch (scale.source) {
    case measures::PixelSizeSource::Setting:
        label->setText(res::Tr(res::kPixelSizeFromSetting).arg(number(scale.width)));
        break;
    case measures::PixelSizeSource::File:
        label->setText(res::Tr(res::kPixelSizeFromFile).arg(number(scale.width), number(scale.height)));
        break;
    case measures::PixelSizeSource::Unknown:
        label->setText(res::Tr(res::kPixelSizeUnknown));
        break;
    }
}

void FileInfoDlg::ShowPixelSizeSetting()
{
    if (auto* box = controlAs<QLineEdit>(res::IDC_INFO_PIXEL_SIZE)) {
        const double v = COstranaApp::Get()->m_pixelSizeSetting;
        // Without the blocker, setText could come back through OnEditChange and store the
        // formatted text as if the user had typed it.
        const QSignalBlocker quiet(box);
        box->setText(v > 0 ? QString::fromStdString(settings::DecimalText(v)) : QString());
    }
    // The label has to be refreshed separately, because the blocked edit does not lead to it.
    ShowPixelSize();
}

void FileInfoDlg::UpdateInfo()
{
    info::ResultFields fields;
    // If no fields can be computed, the members keep their former values and are shown again;
    // emptying them is left to ClearResultFields.
    if (info::ComputeResultFields(*COstranaApp::Get(), fields)) {
        m_maskPixels = std::move(fields.maskPixels);
        m_searchPixels = std::move(fields.searchPixels);
        m_maskRatio = std::move(fields.maskRatio);
        m_positiveRatio = std::move(fields.positiveRatio);
        m_classCounts = info::ClassCountsText(*COstranaApp::Get(), fields.classCounts);
        m_classRatio = std::move(fields.positiveClassRatio);
    }
    UpdateData(false);
}

void FileInfoDlg::ClearResultFields()
{
    // Results that were discarded must not be shown, nor reach the table through "追加".
    m_maskPixels.clear();
    m_searchPixels.clear();
    m_maskRatio.clear();
    m_positiveRatio.clear();
    m_classCounts.clear();
    m_classRatio.clear();
    UpdateData(false);
}

void FileInfoDlg::ClearCursorInfo()
{
    // The values of the previous image's pixels must not stand beside the new image.
    m_cursorPos.clear();
    m_cursorRgb.clear();
    m_cursorGray.clear();
    UpdateData(false);
}

void FileInfoDlg::ResetClipText() { m_clipText = tables::InfoTableHeader(); }

// Adds one line to the table and copies the table. Reading the controls first is what brings the
// comment into m_comment, since the exchange handles that box only in this direction. If the line
// cannot be appended, the clipboard is left untouched.
void FileInfoDlg::OnAddLine()
{
    // The line holds what the page shows; nothing is recomputed.
    UpdateData(true);
    if (!tables::AppendInfoLine(m_clipText, m_fileNameText, m_maskRatio, m_positiveRatio, m_comment)) {
        platform::MessageBox(this, QString(), res::Tr(res::kCaptionClipboardError));
        return;
    }
    // The line is already in m_clipText here, so if the copy fails it is not lost: the next
    // successful add copies both lines.
    CopyTextToClipboard(m_clipText);
}

void FileInfoDlg::OnClearClip()
{
    // The table goes back to its header even if the clipboard cannot be emptied, so the next add
    // starts a new table.
    ResetClipText();
    // A clipboard that cannot be emptied is not reported.
    platform::EmptyClipboard();
}

void FileInfoDlg::CopyTextToClipboard(const std::string& text)
{
    if (!platform::SetClipboardText(QString::fromStdString(text)))
        platform::MessageBox(this, QString(), res::Tr(res::kCaptionClipboardError));
}
