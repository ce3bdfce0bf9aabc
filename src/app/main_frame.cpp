#include "app/main_frame.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include "app/ostrana_app.h"
#include "app/ui_language.h"
#include "platform/commands.h"
#include "res/icons.h"
#include "res/menus.h"
#include "res/resource_ids.h"
#include "res/strings.h"
#include "res/tr.h"

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

bool CMainFrame::LoadFrame()
{
    setWindowIcon(res::ApplicationIcon());
    SetAppTitle(res::Tr(res::kAppTitle));
    SetMenus(res::MainMenu(), res::DocumentMenu());
    SetAccelerators(res::Accelerators());
    CreateToolBar(platform::ID_VIEW_TOOLBAR, res::ToolBarButtons(), res::AboutToolButtonImage());
    CreateStatusBar(res::Tr(res::kStatusReady),
                    {{platform::ID_INDICATOR_CAPS, res::Tr(res::kIndicatorCaps)},
                     {platform::ID_INDICATOR_NUM, res::Tr(res::kIndicatorNum)},
                     {platform::ID_INDICATOR_SCRL, res::Tr(res::kIndicatorScroll)}});
    setGeometry(0, 0, 950, 720);
    move(0, 0);
    return true;
}

void CMainFrame::OnUpdateCommand(int id, platform::CmdUI& ui)
{
    const COstranaApp* app = COstranaApp::Get();
    switch (id) {
    case res::ID_FILE_OPEN_IMAGE:
    case res::ID_FILE_OPEN_NOIMAGE:
        ui.enabled = !app->IsRunActive();
        break;
    case res::ID_VIEW_FUNCTION_PANEL:
        ui.enabled = app->m_functionDlgCreated;
        ui.checkable = true;
        ui.checked = app->m_functionDlgCreated && app->m_functionDlgVisible;
        break;
    case res::ID_VIEW_RESULT_PANEL:
        ui.enabled = app->m_resultDlgCreated;
        ui.checkable = true;
        ui.checked = app->m_resultDlgCreated && app->m_resultDlgVisible;
        break;
    case res::ID_RANGE16_AUTO:
    case res::ID_RANGE16_FULL:
    case res::ID_RANGE16_FIXED: {
        const image::Range16Kind kind = id == res::ID_RANGE16_AUTO   ? image::Range16Kind::Auto
                                        : id == res::ID_RANGE16_FULL ? image::Range16Kind::Full
                                                                     : image::Range16Kind::Fixed;
        ui.checkable = true;
        ui.checked = app->Range16Rule().kind == kind;
        break;
    }
    // The language kept for the next start, which is the one shown unless --lang chose another.
    case res::ID_LANGUAGE_JAPANESE:
    case res::ID_LANGUAGE_ENGLISH:
        ui.checkable = true;
        ui.checked = uilang::StoredLanguage() ==
                     QLatin1String(id == res::ID_LANGUAGE_ENGLISH ? uilang::kEnglish : uilang::kJapanese);
        break;
    default:
        platform::MdiFrameBase::OnUpdateCommand(id, ui);
        break;
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    COstranaApp* app = COstranaApp::Get();
    if (app && app->IsRunActive()) {
        app->RequestCloseAfterRun();
        event->ignore();
        return;
    }
    platform::MdiFrameBase::closeEvent(event);
    // The program ends with its main window. Qt's own quit on the last window would first ask
    // every window to close, and the panels only hide, which would keep the program running.
    if (event->isAccepted())
        QCoreApplication::exit(0);
}
