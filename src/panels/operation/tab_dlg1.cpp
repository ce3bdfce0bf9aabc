/*
 * Handles the Mode 1 page's controls: OnCommand takes each button press, which either changes the
 * page's own switch or fill colour or goes on to the application's workflow. The switch exists
 * both as m_start and as the button's state, tied by DoDataExchange, so code that sets the member
 * calls UpdateData(false) to show it.
 */
#include "panels/operation/tab_dlg1.h"

#include "app/ostrana_app.h"
#include "panels/operation/swatch.h"
#include "platform/device_context.h"
#include "platform/handlers.h"
#include "res/defaults.h"
#include "res/dialog_mode_pages.h"
#include "res/tr.h"

TAB_DLG1::TAB_DLG1() : platform::Dialog(res::ModePage1Dialog()) {}

TAB_DLG1::~TAB_DLG1()
{
    // The registered pointer is cleared only while it names this page, so another page registered
    // since then stays registered.
    COstranaApp* app = COstranaApp::Get();
    if (app && app->m_pModePage1 == this)
        app->m_pModePage1 = nullptr;
}

void TAB_DLG1::DoDataExchange(platform::DataExchange& dx)
{
    dx.Check(res::IDC_PAGE1_START, m_start);
}

bool TAB_DLG1::OnInitDialog()
{
    platform::Dialog::OnInitDialog();
    SetControlText(res::IDC_PAGE1_FILL_TEXT, res::Tr(res::kOpRedText));
    m_fillBrush = QBrush(platform::ColorFromRef(res::defaults::kFillColor));
    m_start = 0;
    m_fillColor = res::defaults::kFillColor;
    UpdateData(false);
    OnCtlColor();
    return true;
}

void TAB_DLG1::OnCommand(int id)
{
    switch (id) {
    case res::IDC_PAGE1_START:
        OnStartClicked();
        break;
    case res::IDC_PAGE1_FILL_COLOR:
        OnSetFillColor();
        break;
    case res::IDC_PAGE1_UNDO:
        OnUndoLast();
        break;
    case res::IDC_PAGE1_CLEAR_ALL:
        OnClearAll();
        break;
    default:
        break;
    }
}

void TAB_DLG1::OnCtlColor() { PaintSwatch(control(res::IDC_PAGE1_FILL_SWATCH), m_fillBrush); }

// Reads the member without asking the button, so it depends on OnStartClicked having followed each
// click.
bool TAB_DLG1::IsStartOn() { return m_start == 1; }

void TAB_DLG1::ClearStart()
{
    m_start = 0;
    UpdateData(false);
}

COLORREF TAB_DLG1::GetFillColor() const { return m_fillColor; }

void TAB_DLG1::OnStartClicked()
{
    // The button has toggled itself already; the member follows it.
    if (m_start == 1) {
        m_start = 0;
    } else {
        // Only switching on ends the area entry; switching off leaves it alone.
        m_start = 1;
        if (COstranaApp* app = COstranaApp::Get(); app && app->m_pFunctionDlg)
            app->m_pFunctionDlg->ClearAreaEntry();
    }
}

void TAB_DLG1::OnSetFillColor()
{
    // The dialog starts on the colour the page holds.
    const std::optional<COLORREF> chosen = platform::ChooseColor(nullptr, m_fillColor);
    // Without a chosen colour nothing changes.
    if (chosen)
        SetFillColor(*chosen);
}

void TAB_DLG1::SetFillColor(COLORREF color)
{
    // GetFillColor reads the value and OnCtlColor paints the brush, so both have to change
    // together.
    m_fillColor = color;
    m_fillBrush = QBrush(platform::ColorFromRef(m_fillColor));
    SetControlText(res::IDC_PAGE1_FILL_TEXT, ColorText(m_fillColor));
    OnCtlColor();
    update();
}

void TAB_DLG1::OnUndoLast()
{
    if (COstranaApp* app = COstranaApp::Get())
        app->Flow().UndoLastManual();
}

void TAB_DLG1::OnClearAll()
{
    if (COstranaApp* app = COstranaApp::Get())
        app->Flow().ClearAll();
}
