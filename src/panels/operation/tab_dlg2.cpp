/*
 * Handles the Mode 2 page: picking the target colour, choosing the fill colour, starting the
 * automatic run and opening the mask options. The target colour and the mask options live in the
 * application object, and ShowTargetColor and ShowMaskSource bring the page into line with them;
 * the fill colour is the page's own. The options dialog reports its changes through a callback to
 * ShowMaskSource, which in turn refreshes the dialog while it is visible.
 */
#include "panels/operation/tab_dlg2.h"

#include <QLabel>

#include "app/ostrana_app.h"
#include "panels/operation/swatch.h"
#include "platform/device_context.h"
#include "platform/handlers.h"
#include "res/defaults.h"
#include "panels/operation/mode2_options_dlg.h"
#include "res/dialog_mode2_options.h"
#include "res/dialog_mode_pages.h"
#include "res/strings_mode2.h"
#include "res/tr.h"

TAB_DLG2::TAB_DLG2() : platform::Dialog(res::ModePage2Dialog()) {}

TAB_DLG2::~TAB_DLG2()
{
    // Another page may have taken the registered pointer by now; then it is left as it is.
    COstranaApp* app = COstranaApp::Get();
    if (app && app->m_pModePage2 == this)
        app->m_pModePage2 = nullptr;
}

void TAB_DLG2::DoDataExchange(platform::DataExchange& dx)
{
    dx.Check(res::IDC_PAGE2_TARGET_PICK, m_targetPick);
}

bool TAB_DLG2::OnInitDialog()
{
    platform::Dialog::OnInitDialog();
    SetControlText(res::IDC_PAGE2_TARGET_TEXT, res::Tr(res::kOpBlackText));
    SetControlText(res::IDC_PAGE2_FILL_TEXT, res::Tr(res::kOpRedText));
    m_targetBrush = QBrush(platform::ColorFromRef(res::defaults::kTargetColor));
    m_fillBrush = QBrush(platform::ColorFromRef(res::defaults::kFillColor));
    m_targetPick = 0;
    m_fillColor = res::defaults::kFillColor;
    UpdateData(false);
    OnCtlColor();
    // The mask in short takes the label's second line where one is not enough.
    if (auto* maskText = controlAs<QLabel>(res::IDC_PAGE2_MASK_TEXT))
        maskText->setWordWrap(true);
    ShowMaskSource();
    return true;
}

void TAB_DLG2::ShowMaskSource()
{
    const COstranaApp* app = COstranaApp::Get();
    if (!app)
        return;
    // The text for a threshold is channel, sign and method. With the method Value, a value of 120
    // and dark objects, it is the channel's name followed by "≤ 120"; for other objects the sign
    // is ">", and for other methods the method's name replaces the number.
    const mode2::Options& o = app->m_mode2;
    QString text = res::Tr(res::kMode2SourceWindow);
    if (o.source == mode2::MaskSource::Threshold) {
        const QString method = o.method == mode2::Method::Value
                                   ? QString::number(o.value)
                                   : res::Tr(res::kMode2MethodNames[static_cast<int>(o.method)]);
        text = res::Tr(res::kMode2ChannelNames[static_cast<int>(o.channel)]) + QStringLiteral(" ") +
               (o.objects == mode2::Objects::Dark ? QStringLiteral("≤ ") : QStringLiteral("> ")) + method;
    }
    SetControlText(res::IDC_PAGE2_MASK_TEXT, text);
    // This also runs after an edit in the dialog itself, so ShowOptions must not call the change
    // callback, or the two would call each other without end.
    if (m_maskOptions && m_maskOptions->isVisible())
        m_maskOptions->ShowOptions();
}

void TAB_DLG2::OpenMaskOptions()
{
    // The dialog is made once and then kept. If Create fails the pointer is emptied again, so
    // MaskOptions() stays null and the next press makes a new attempt.
    if (!m_maskOptions) {
        m_maskOptions = std::make_unique<Mode2OptionsDlg>([this]() { ShowMaskSource(); });
        if (!m_maskOptions->Create(window())) {
            m_maskOptions.reset();
            return;
        }
    }
    m_maskOptions->Open();
}

void TAB_DLG2::OnCommand(int id)
{
    switch (id) {
    case res::IDC_PAGE2_EXECUTE:
        OnExecute();
        break;
    case res::IDC_PAGE2_CLEAR:
        OnClearAll();
        break;
    case res::IDC_PAGE2_TARGET_PICK:
        OnTargetPickClicked();
        break;
    case res::IDC_PAGE2_FILL_COLOR:
        OnSetFillColor();
        break;
    case res::IDC_PAGE2_MASK_OPTIONS:
        OpenMaskOptions();
        break;
    default:
        break;
    }
}

void TAB_DLG2::OnCtlColor()
{
    PaintSwatch(control(res::IDC_PAGE2_TARGET_SWATCH), m_targetBrush);
    PaintSwatch(control(res::IDC_PAGE2_FILL_SWATCH), m_fillBrush);
}

bool TAB_DLG2::IsTargetPickOn()
{
    // Takes the button's present state into the member first, so the answer does not depend on the
    // click handler having run.
    UpdateData(true);
    return m_targetPick == 1;
}

void TAB_DLG2::ClearTargetPick()
{
    m_targetPick = 0;
    UpdateData(false);
}

void TAB_DLG2::ShowTargetColor()
{
    // Elements 0, 1 and 2 are red, green and blue. The page keeps no copy of the numbers, only the
    // brush and the text made from them.
    const COstranaApp* app = COstranaApp::Get();
    if (!app)
        return;
    const int r = app->m_targetColor[0];
    const int g = app->m_targetColor[1];
    const int b = app->m_targetColor[2];
    SetControlText(res::IDC_PAGE2_TARGET_TEXT, ColorText(r, g, b));
    m_targetBrush = QBrush(platform::ColorFromRef(MakeColorRef(r, g, b)));
    OnCtlColor();
    update();
}

COLORREF TAB_DLG2::GetFillColor() const { return m_fillColor; }

void TAB_DLG2::OnExecute()
{
    if (COstranaApp* app = COstranaApp::Get())
        app->RunAutomaticRecognition();
}

void TAB_DLG2::OnClearAll()
{
    if (COstranaApp* app = COstranaApp::Get())
        app->Flow().ClearAll();
}

void TAB_DLG2::OnTargetPickClicked()
{
    if (m_targetPick == 1) {
        m_targetPick = 0;
    } else {
        // Only switching the pick on ends the area entry in the function dialog.
        m_targetPick = 1;
        if (COstranaApp* app = COstranaApp::Get(); app && app->m_pFunctionDlg)
            app->m_pFunctionDlg->ClearAreaEntry();
    }
}

void TAB_DLG2::OnSetFillColor()
{
    // The dialog starts on the colour the page holds.
    const std::optional<COLORREF> chosen = platform::ChooseColor(nullptr, m_fillColor);
    if (chosen)
        SetFillColor(*chosen);
}

void TAB_DLG2::SetFillColor(COLORREF color)
{
    // The value, brush and text change together, because GetFillColor returns the value while the
    // swatch is painted from the brush.
    m_fillColor = color;
    m_fillBrush = QBrush(platform::ColorFromRef(m_fillColor));
    SetControlText(res::IDC_PAGE2_FILL_TEXT, ColorText(m_fillColor));
    OnCtlColor();
    update();
}
