/*
 * Builds the main window's fixed parts, sets the state of its menu and toolbar commands, and
 * decides whether the window may close. The commands themselves are carried out elsewhere, for the
 * most part in COstranaApp::OnCommand; here their state is read afresh from the application on
 * each update, so nothing has to be kept in step. LoadFrame must run after the language is
 * applied, because it takes the menu and status texts at that moment. Closing goes through
 * closeEvent, which may put it off until a run ends or refuse it over unsaved results.
 */
#include "app/main_frame.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include "app/edit_commands.h"
#include "app/ostrana_app.h"
#include "app/save_files.h"
#include "app/user_config.h"
#include "app/ui_language.h"
#include "app/region_files.h"
#include "platform/commands.h"
#include "res/command_prompts.h"
#include "res/icons.h"
#include "res/menus.h"
#include "res/resource_ids.h"
#include "res/strings.h"
#include "res/strings_settings.h"
#include "view/ostrana_view.h"
#include "view/view_zoom.h"
#include "res/tr.h"

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

bool CMainFrame::LoadFrame()
{
    setWindowIcon(res::ApplicationIcon());
    SetAppTitle(res::Tr(res::kAppTitle));
    SetMenus(res::MainMenu(), res::DocumentMenu());
    SetAccelerators(res::Accelerators());
    SetCommandPrompts(res::CommandPrompts());
    CreateToolBar(platform::ID_VIEW_TOOLBAR, res::ToolBarButtons(), res::AboutToolButtonImage());
    CreateStatusBar(res::Tr(res::kStatusReady),
                    {{platform::ID_INDICATOR_CAPS, res::Tr(res::kIndicatorCaps)},
                     {platform::ID_INDICATOR_NUM, res::Tr(res::kIndicatorNum)},
                     {platform::ID_INDICATOR_SCRL, res::Tr(res::kIndicatorScroll)}});
    // setGeometry places the area inside the window's decoration, while move places the decorated
    // frame, so the second call brings the title bar onto the screen. This is a starting place
    // only: InitInstance then restores the kept place or computes a default one.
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
        // Opening replaces the image a run is working on. OpenImageFile checks again by itself,
        // since a dropped file gets there without passing this state.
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
        // Each item is ticked by comparing its own kind with the rule in force, so the three act
        // as one choice. Cancelling the question for a fixed range leaves the rule, and therefore
        // the tick, as it was.
        ui.checked = app->Range16Rule().kind == kind;
        break;
    }
    case res::ID_FILE_SAVE_RESULTS:
        ui.enabled = savefiles::CanSaveResults(*app);
        break;
    case res::ID_FILE_SAVE_IMAGE:
        ui.enabled = savefiles::CanSaveImage(*app);
        break;
    case res::ID_FILE_IMPORT_SETTINGS:
        // Importing changes the panels, which a run reads while it works.
        ui.enabled = !app->IsRunActive();
        break;
    case res::ID_FILE_EXPORT_REGIONS:
        ui.enabled = regionfiles::CanExportRegions(*app);
        break;
    case res::ID_FILE_IMPORT_REGIONS:
        ui.enabled = regionfiles::CanImportRegions(*app);
        break;
    case res::ID_FILE_SAVE_LABELS:
        ui.enabled = savefiles::CanSaveResults(*app);
        break;
    case res::ID_VIEW_ZOOM_IN:
    case res::ID_VIEW_ZOOM_OUT:
    case res::ID_VIEW_ZOOM_ACTUAL:
    case res::ID_VIEW_ZOOM_FIT: {
        // While a view shows an image, and no step beyond the ends.
        const COstranaView* view = app->FindImageView();
        ui.enabled = view && view->HoldsImage();
        // Both limit tests start from an enabled item, which also guarantees that view is not
        // null. At zoom::kMax only zooming in is greyed; the other zoom items stay available.
        if (ui.enabled && id == res::ID_VIEW_ZOOM_IN)
            ui.enabled = view->Zoom() < zoom::kMax;
        if (ui.enabled && id == res::ID_VIEW_ZOOM_OUT)
            ui.enabled = view->Zoom() > zoom::kMin;
        break;
    }
    case res::ID_VIEW_CELL_CLASSES:
        ui.enabled = true;
        break;
    // The language kept for the next start, which is the one shown unless --lang chose another.
    case res::ID_LANGUAGE_JAPANESE:
    case res::ID_LANGUAGE_ENGLISH:
        ui.checkable = true;
        ui.checked = uilang::StoredLanguage() ==
                     QLatin1String(id == res::ID_LANGUAGE_ENGLISH ? uilang::kEnglish : uilang::kJapanese);
        break;
    default:
        // The ids of the recent files are consecutive, and the offset from the first is the place
        // in the list. OnCommand computes the same offset, so the text shown and the file opened
        // agree.
        if (id >= res::ID_FILE_RECENT_FIRST && id < res::ID_FILE_RECENT_FIRST + res::kRecentFileCount) {
            UpdateRecentFileItem(id - res::ID_FILE_RECENT_FIRST, ui);
            break;
        }
        if (editcommands::Handles(id)) {
            editcommands::Update(*app, id, ui);
            break;
        }
        platform::MdiFrameBase::OnUpdateCommand(id, ui);
        break;
    }
}

void CMainFrame::UpdateRecentFileItem(int index, platform::CmdUI& ui)
{
    const QStringList files = userconfig::RecentFiles();
    if (files.isEmpty()) {
        // The first place says the list is empty.
        ui.visible = index == 0;
        ui.enabled = false;
        ui.text = res::Tr(res::kMenuRecentNone);
        return;
    }
    // With three files the places 0 to 2 show and the rest are hidden. The return below also keeps
    // files[index] within the list.
    ui.visible = index < files.size();
    if (!ui.visible)
        return;
    // An '&' of a path is a letter, not a mnemonic.
    QString path = files[index];
    path.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The path is passed as an argument, not as part of the format, so a '%' in it stays as it is.
    // Place 0 is numbered 1, and a file "a&b.tif" arrives here as "a&&b.tif".
    ui.text = QString::asprintf(res::kMenuRecentItem, index + 1, path.toUtf8().constData());
    ui.enabled = !COstranaApp::Get()->IsRunActive();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    COstranaApp* app = COstranaApp::Get();
    if (app && app->IsRunActive()) {
        // The request makes the run's message pump report a cancel. Once the run has unwound,
        // RunAutomaticRecognition queues another close, which comes back here with no run active
        // and only then reaches the question about unsaved results.
        app->RequestCloseAfterRun();
        event->ignore();
        return;
    }
    // False means the user cancelled, or chose to save and the save was not completed; the window
    // then stays open.
    if (app && !app->ConfirmQuit()) {
        event->ignore();
        return;
    }
    platform::MdiFrameBase::closeEvent(event);
    // The program ends with its main window. Qt's own quit on the last window would first ask
    // every window to close, and the panels only hide, which would keep the program running.
    if (event->isAccepted())
        QCoreApplication::exit(0);
}
