#include "app/class_commands.h"
#include "app/ostrana_app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "app/about_dlg.h"
#include "app/child_frame.h"
#include "app/file_drop.h"
#include "app/histogram_doc.h"
#include "app/main_frame.h"
#include "app/open_image.h"
#include "app/ostrana_doc.h"
#include "app/save_files.h"
#include "app/panel_settings.h"
#include "app/user_config.h"
#include "app/window_places.h"
#include "app/ui_language.h"
#include "app/region_files.h"
#include "app/edit_commands.h"
#include "panels/operation/function_dlg.h"
#include "panels/result/result_dlg.h"
#include "platform/commands.h"
#include "platform/doc_view.h"
#include "platform/handlers.h"
#include "platform/help_window.h"
#include "platform/wait_cursor.h"
#include "res/resource_ids.h"
#include "res/strings.h"
#include "res/strings_settings.h"
#include "res/tr.h"
#include "view/ostrana_view.h"
#include "view/progress_dlg.h"

// Where the help document is installed, relative to the installed program's folder.
#ifndef OSTRANA_HELP_INSTALL_DIR
#define OSTRANA_HELP_INSTALL_DIR "../share/ostrana"
#endif

COstranaApp::COstranaApp() { SetMessageReporter(this); }

COstranaApp::~COstranaApp()
{
    if (GetMessageReporter() == static_cast<MessageReporter*>(this))
        SetMessageReporter(nullptr);
    // The frames go first, so the view releases the shared buffers while the state still exists.
    for (const auto& t : DocTemplates())
        t->CloseAllDocuments();
    delete MainWindow();
    SetMainWindow(nullptr);
}

COstranaApp* COstranaApp::Get() { return static_cast<COstranaApp*>(platform::AppBase::Current()); }

CMainFrame* COstranaApp::MainFrame() const { return static_cast<CMainFrame*>(MainWindow()); }

void COstranaApp::Report(std::string_view text, std::string_view caption)
{
    QWidget* owner = FindImageView();
    if (!owner)
        owner = MainWindow();
    // The core reports table texts; they are shown in the language installed.
    platform::MessageBox(owner, res::Tr(std::string(text).c_str()), res::Tr(std::string(caption).c_str()));
}

void COstranaApp::ReportWithReason(std::string_view text, std::string_view caption, std::string_view reason)
{
    QWidget* owner = FindImageView();
    if (!owner)
        owner = MainWindow();
    // The reason was composed in the language installed already.
    platform::MessageBox(owner, res::Tr(std::string(text).c_str()), res::Tr(std::string(caption).c_str()),
                         QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size())));
}

void COstranaApp::ShowStatus(std::string_view text)
{
    CMainFrame* frame = MainFrame();
    QLabel* pane = frame ? frame->MessagePane() : nullptr;
    if (!pane)
        return;
    pane->setText(text.empty() ? frame->IdleText()
                               : QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

// Where QSettings keeps the arrangement of the windows.
namespace {
const QString kMainWindowKey = QStringLiteral("window/main");
const QString kOperationPanelKey = QStringLiteral("window/operationPanel");
const QString kResultPanelKey = QStringLiteral("window/resultPanel");
const QString kToolBarKey = QStringLiteral("window/toolBar");
const QString kStatusBarKey = QStringLiteral("window/statusBar");
} // namespace

bool COstranaApp::InitInstance()
{
    uilang::ApplyLanguage(uilang::StartLanguage());
    platform::Dialog::SetIntegerMessage(res::Tr(res::kMsgEnterInteger));

    // A file dropped on the main window or on the image goes through the open of 開く.
    m_pFileDrop = new FileDropFilter(this, [this](const QString& path) { OpenImageFile(path); });
    AddDocTemplate(std::make_unique<platform::DocTemplate>(
        res::IDR_OSTRANATYPE, QString::fromUtf8(res::kDocString), [] { return new COstranaDoc; },
        [] { return new CChildFrame; }, [this] {
            auto* view = new COstranaView;
            m_pFileDrop->Watch(view);
            return view;
        }));
    AddDocTemplate(std::make_unique<platform::DocTemplate>(
        res::IDR_OSTRANATYPE, QString::fromUtf8(res::kDocString), [] { return new HistogramDoc; },
        [] { return new HistogramFrm; }, [] { return new HistogramView; }));

    auto* frame = new CMainFrame;
    if (!frame->LoadFrame()) {
        delete frame;
        return false;
    }
    SetMainWindow(frame);
    // Where the user left it, from the start (the panels follow once they exist).
    bool frameShown = true;
    const bool frameKept = userconfig::RestoreWindow(kMainWindowKey, frame, true, frameShown);
    // A file named on the command line is opened by main() once the event loop runs.
    frame->show();

    CreateFunctionPanel();
    CreateResultPanel();
    classcommands::InstallClassKeys(*this);
    m_pFileDrop->Watch(frame);
    RestoreWindowLayout(frameKept);
    return true;
}

void COstranaApp::PlaceByDefault(bool mainKept, QWidget* operation, QWidget* result)
{
    CMainFrame* frame = MainFrame();
    const QScreen* screen = frame->screen() ? frame->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QMargins mainMargins = windowplaces::FrameMargins(frame);
    const auto frameSize = [](const QWidget* w) {
        return w ? w->size().grownBy(windowplaces::FrameMargins(w)) : QSize(0, 0);
    };
    // Beside a main window kept where the user left it, the panels go to its right.
    const QRect area = mainKept ? QRect(frame->frameGeometry().topLeft(), screen->availableGeometry().bottomRight())
                                : screen->availableGeometry();
    const QSize mainFrame = mainKept ? frame->frameGeometry().size() : frameSize(frame);
    // Where the panels place themselves as they are made is where they go on too small a screen.
    const auto former = [&area](const QWidget* w) { return w ? w->pos() - area.topLeft() : QPoint(); };
    const windowplaces::Layout layout = windowplaces::DefaultLayout(area, mainFrame, frameSize(operation),
                                                                    frameSize(result), former(operation), former(result));
    // A top-level window's move places its frame, whatever the window system's decoration.
    if (!mainKept) {
        if (layout.main.size() != mainFrame)
            frame->resize(layout.main.size().shrunkBy(mainMargins));
        frame->move(layout.main.topLeft());
    }
    const std::vector<QRect> screens = windowplaces::AvailableScreens();
    for (const auto& [panel, place] : {std::pair{operation, layout.operation}, std::pair{result, layout.result}})
        if (panel)
            panel->move(windowplaces::OntoScreens(place, screens, false).topLeft());
}

void COstranaApp::RestoreWindowLayout(bool mainKept)
{
    // The analysis settings are not kept: only where the windows are and what shows.
    CMainFrame* frame = MainFrame();
    if (!frame)
        return;
    if (QToolBar* bar = frame->ToolBar())
        bar->setVisible(userconfig::ReadFlag(kToolBarKey, !bar->isHidden()));
    frame->statusBar()->setVisible(userconfig::ReadFlag(kStatusBarKey, !frame->statusBar()->isHidden()));
    // A window without a kept place takes its place of a first start.
    QWidget* operationByDefault = nullptr;
    QWidget* resultByDefault = nullptr;
    if (auto* panel = frame->findChild<FunctionDlg*>(); panel && m_functionDlgCreated) {
        if (!userconfig::RestoreWindow(kOperationPanelKey, panel, false, m_functionDlgVisible))
            operationByDefault = panel;
        panel->ShowPanel(m_functionDlgVisible);
    }
    if (auto* panel = frame->findChild<ResultDlg*>(); panel && m_resultDlgCreated) {
        if (!userconfig::RestoreWindow(kResultPanelKey, panel, false, m_resultDlgVisible))
            resultByDefault = panel;
        panel->ShowPanel(m_resultDlgVisible);
    }
    if (!mainKept || operationByDefault || resultByDefault)
        PlaceByDefault(mainKept, operationByDefault, resultByDefault);
}

void COstranaApp::SaveWindowLayout()
{
    CMainFrame* frame = MainFrame();
    if (!frame)
        return;
    userconfig::SaveWindow(kMainWindowKey, frame, true);
    if (QToolBar* bar = frame->ToolBar())
        userconfig::WriteFlag(kToolBarKey, !bar->isHidden());
    userconfig::WriteFlag(kStatusBarKey, !frame->statusBar()->isHidden());
    // The panels themselves: the page pointers may stand for something in between.
    if (m_functionDlgCreated)
        userconfig::SaveWindow(kOperationPanelKey, frame->findChild<FunctionDlg*>(), m_functionDlgVisible);
    if (m_resultDlgCreated)
        userconfig::SaveWindow(kResultPanelKey, frame->findChild<ResultDlg*>(), m_resultDlgVisible);
}

void COstranaApp::ExitInstance()
{
    SaveWindowLayout();
    platform::AppBase::ExitInstance();
}

void COstranaApp::CreateFunctionPanel()
{
    // The panel floats beside the main window, which owns it and takes it along when it goes.
    auto* panel = new FunctionDlg;
    m_pFunctionDlg = panel;
    panel->Create(MainWindow());
    panel->show();
    m_functionDlgCreated = true;
}

void COstranaApp::CreateResultPanel()
{
    // Created without a parent of its own: the main window owns the tool window.
    auto* panel = new ResultDlg;
    if (!panel->Create(MainWindow())) {
        delete panel;
        return;
    }
    m_pResultDlg = panel;
    m_resultDlgCreated = true;
    panel->show();
}

bool COstranaApp::OnCommand(int id)
{
    switch (id) {
    case platform::ID_FILE_NEW:
        // A new document would bring a second image view while the run works on the first.
        if (IsRunActive())
            return true;
        return platform::AppBase::OnCommand(id);
    case platform::ID_FILE_OPEN: // Ctrl+O: the same as ファイル → 開く
    case res::ID_FILE_OPEN_IMAGE:
    case res::ID_FILE_OPEN_NOIMAGE:
        OpenImageCommand();
        return true;
    case platform::ID_APP_ABOUT:
        OnAppAbout();
        return true;
    case res::ID_HELP_MAIN:
    case res::ID_HELP_DOC:
        OnHelp();
        return true;
    case res::ID_VIEW_FUNCTION_PANEL:
        ToggleFunctionPanel();
        return true;
    case res::ID_VIEW_RESULT_PANEL:
        ToggleResultPanel();
        return true;
    // The range last given stays for the next time it is asked.
    case res::ID_RANGE16_AUTO:
        m_range16.kind = image::Range16Kind::Auto;
        return true;
    case res::ID_RANGE16_FULL:
        m_range16.kind = image::Range16Kind::Full;
        return true;
    case res::ID_RANGE16_FIXED:
        if (const auto rule = openimage::AskFixedRange(MainWindow(), m_range16))
            m_range16 = *rule;
        return true;
    case res::ID_FILE_SAVE_RESULTS:
        savefiles::SaveResultsCommand(*this, MainWindow());
        return true;
    case res::ID_FILE_SAVE_IMAGE:
        savefiles::SaveImageCommand(*this, MainWindow());
        return true;
    case res::ID_FILE_EXPORT_SETTINGS:
        ExportSettingsCommand();
        return true;
    case res::ID_FILE_IMPORT_SETTINGS:
        ImportSettingsCommand();
        return true;
    case res::ID_FILE_EXPORT_REGIONS:
        regionfiles::ExportRegionsCommand(*this, MainWindow());
        return true;
    case res::ID_FILE_IMPORT_REGIONS:
        regionfiles::ImportRegionsCommand(*this, MainWindow());
        return true;
    case res::ID_FILE_SAVE_LABELS:
        savefiles::SaveLabelsCommand(*this, MainWindow());
        return true;
    // The zoom belongs to the image view; nothing while no view shows an image.
    case res::ID_VIEW_ZOOM_IN:
    case res::ID_VIEW_ZOOM_OUT:
    case res::ID_VIEW_ZOOM_ACTUAL:
    case res::ID_VIEW_ZOOM_FIT:
        ZoomCommand(id);
        return true;
    case res::ID_LANGUAGE_JAPANESE:
    case res::ID_LANGUAGE_ENGLISH:
        ChooseLanguage(id == res::ID_LANGUAGE_ENGLISH ? uilang::kEnglish : uilang::kJapanese);
        return true;
    case res::ID_VIEW_CELL_CLASSES:
        classcommands::OpenClassesDialog(*this);
        return true;
    default:
        if (id >= res::ID_CLASS_KEY_FIRST && id < res::ID_CLASS_KEY_FIRST + kMaxClasses) {
            classcommands::ClassKey(*this, id - res::ID_CLASS_KEY_FIRST);
            return true;
        }
        if (id >= res::ID_FILE_RECENT_FIRST && id < res::ID_FILE_RECENT_FIRST + res::kRecentFileCount) {
            OpenRecentFile(id - res::ID_FILE_RECENT_FIRST);
            return true;
        }
        if (editcommands::Handles(id)) {
            editcommands::Run(*this, id);
            return true;
        }
        return platform::AppBase::OnCommand(id);
    }
}

COstranaView* COstranaApp::FindImageView() const
{
    platform::DocTemplate* t = FirstDocTemplate();
    if (!t || t->Documents().empty())
        return nullptr;
    return qobject_cast<COstranaView*>(t->Documents().front()->FirstView());
}

bool COstranaApp::NewImageWindow()
{
    platform::DocTemplate* t = FirstDocTemplate();
    if (!t)
        return false;
    t->OpenDocumentFile(nullptr);
    return true;
}

void COstranaApp::OpenImageCommand()
{
    if (IsRunActive())
        return;
    platform::OpenFileRequest request;
    request.filter = res::Tr(res::kOpenFilter);
    request.defaultExt = QString::fromUtf8(res::kOpenDefaultExt);
    request.initialName = QString::fromUtf8(res::kOpenInitialName);
    request.folder = userconfig::LastOpenFolder();
    std::optional<platform::OpenFileResult> chosen = platform::GetOpenFileName(nullptr, request);
    if (!chosen)
        return;
    userconfig::SetLastOpenFolder(QFileInfo(chosen->path).absolutePath());
    OpenImageFile(chosen->path);
}

bool COstranaApp::OpenImageFile(const QString& path)
{
    if (IsRunActive() || path.isEmpty())
        return false;
    const QString fileName = QFileInfo(path).fileName();
    // The name as the file system spells it, whatever its encoding.
    const std::vector<image::PageInfo> pages = image::ListPages(QFile::encodeName(path).toStdString());
    image::DecodeOptions options;
    options.range16 = m_range16;
    // Each mode's label map is made when a recognition first needs it.
    options.manualLabels = false;
    options.autoLabels = false;
    const std::optional<int> page = openimage::ChoosePage(MainWindow(), fileName, pages);
    if (!page)
        return false;
    options.page = *page;

    // The new file is read before anything is dropped: a file that fails to load leaves the
    // image, its results and the search area as they were, and makes no window of its own.
    const platform::WaitCursor busy;
    COstranaView* view = FindImageView();
    DecodedImage image;
    image::LoadResult loaded;
    if (!COstranaView::ReadImage(view ? static_cast<QWidget*>(view) : MainWindow(), path, image, options, &loaded))
        return false;
    // The image window is made on first use; later opens reuse the one image view.
    if (!view) {
        NewImageWindow();
        view = FindImageView();
    }
    if (!view)
        return false;
    m_flow.SetDisplay(view);
    m_flow.ReplaceImage(std::move(image), fileName.toStdString());
    m_imagePath = QFileInfo(path).absoluteFilePath();
    ShowImageTitle(view, openimage::WindowTitle(fileName, static_cast<int>(pages.size()), options.page));
    // The messages of the previous image and of what was done with it go; the page and the
    // 16-bit rule stay beside the message pane while this image is shown.
    ShowStatus(openimage::WarningAfterOpen(fileName, loaded.detail).toStdString());
    if (CMainFrame* frame = MainFrame(); frame && frame->NotePane())
        frame->NotePane()->setText(openimage::ImageNote(fileName, pages, options.page, options.range16));
    userconfig::AddRecentFile(QFileInfo(path).absoluteFilePath());
    return true;
}

void COstranaApp::ShowImageTitle(COstranaView* view, const QString& title)
{
    if (platform::Document* doc = view->GetDocument())
        doc->SetTitle(title);
    if (QWidget* frame = view->parentWidget())
        frame->setWindowTitle(title);
    if (CMainFrame* main = MainFrame())
        main->UpdateFrameTitle();
}

void COstranaApp::OpenRecentFile(int index)
{
    if (IsRunActive())
        return;
    const QStringList files = userconfig::RecentFiles();
    if (index < 0 || index >= files.size())
        return;
    const QString path = files[index];
    if (!QFileInfo(path).isFile()) {
        userconfig::RemoveRecentFile(path);
        platform::MessageBox(MainWindow(), res::Tr(res::kMsgRecentMissing), QString(), path);
        return;
    }
    OpenImageFile(path);
}

void COstranaApp::ExportSettingsCommand()
{
    platform::SaveFileRequest request;
    request.caption = res::Tr(res::kMenuExportSettings);
    request.filters = {{res::Tr(res::kSettingsFileKind), QString::fromUtf8(res::kSettingsDefaultExt)}};
    // Beside the open image, as the other saves.
    const QString folder = savefiles::ImageFolder(*this);
    request.initialName = folder.isEmpty() ? QString::fromUtf8(res::kSettingsInitialName)
                                           : QDir(folder).filePath(QString::fromUtf8(res::kSettingsInitialName));
    if (const std::optional<platform::SaveFileResult> chosen = platform::GetSaveFileName(MainWindow(), request))
        ExportSettings(chosen->path);
}

void COstranaApp::ImportSettingsCommand()
{
    if (IsRunActive())
        return;
    platform::OpenFileRequest request;
    request.filter = res::Tr(res::kSettingsFilter);
    request.defaultExt = QString::fromUtf8(res::kSettingsDefaultExt);
    if (const std::optional<platform::OpenFileResult> chosen = platform::GetOpenFileName(MainWindow(), request))
        ImportSettings(chosen->path);
}

bool COstranaApp::ExportSettings(const QString& path)
{
    settings::Error error;
    if (settings::WriteFile(QFile::encodeName(path).toStdString(), panelsettings::Collect(*this), error))
        return true;
    platform::MessageBox(MainWindow(), res::Tr(res::kMsgSettingsNotWritten), QString(),
                         path + QStringLiteral("\n") + panelsettings::ErrorText(error));
    return false;
}

bool COstranaApp::ImportSettings(const QString& path)
{
    // A run reads the panels while it works.
    if (IsRunActive())
        return false;
    settings::PanelSettings s = settings::StartValues();
    settings::Error error;
    if (!settings::ReadFile(QFile::encodeName(path).toStdString(), s, error)) {
        platform::MessageBox(MainWindow(), res::Tr(res::kMsgSettingsNotRead), QString(),
                             path + QStringLiteral("\n") + panelsettings::ErrorText(error));
        return false;
    }
    panelsettings::Apply(*this, s);
    return true;
}

namespace {

// The progress window of a run: its bar, its cancel button and the message pump.
class ProgressWindowRun final : public RunProgress {
public:
    ProgressWindowRun(const COstranaApp& app, QPointer<ProgressDlg> progress) : m_app(app), m_progress(progress) {}
    void SetProgress(int position) override
    {
        if (m_progress)
            m_progress->SetPos(position);
    }
    bool PumpMessages() override
    {
        // A progress window gone with its owner can no longer be cancelled: the run stops.
        if (!m_progress) {
            QApplication::processEvents(QEventLoop::AllEvents);
            return true;
        }
        const bool cancel = m_progress->PumpMessages();
        return cancel || !m_progress || m_app.IsCloseRequested();
    }

private:
    const COstranaApp& m_app;
    QPointer<ProgressDlg> m_progress;
};

} // namespace

void COstranaApp::RunAutomaticRecognition()
{
    if (!FindImageView() || m_mode != MODE_AUTO || IsRunActive())
        return;
    m_closeAfterRun = false;
    // Owned by the main window, as the panels are; guarded all the same.
    QPointer<ProgressDlg> progress = new ProgressDlg;
    progress->CreateAndShow(MainWindow());
    progress->SetPos(1);
    ProgressWindowRun run(*this, progress);
    m_flow.RunAutomatic(run);
    delete progress.data();

    if (!m_closeAfterRun)
        return;
    m_closeAfterRun = false;
    // Queued: the run was started from a button of a panel that goes with the main window.
    if (QWidget* frame = MainWindow())
        QTimer::singleShot(0, frame, [frame] { frame->close(); });
}

void COstranaApp::ZoomCommand(int id)
{
    COstranaView* view = FindImageView();
    if (!view || !view->HoldsImage())
        return;
    switch (id) {
    case res::ID_VIEW_ZOOM_IN:
        view->ZoomIn();
        break;
    case res::ID_VIEW_ZOOM_OUT:
        view->ZoomOut();
        break;
    case res::ID_VIEW_ZOOM_ACTUAL:
        view->ZoomActualSize();
        break;
    case res::ID_VIEW_ZOOM_FIT:
        view->ZoomToFit();
        break;
    default:
        break;
    }
}

void COstranaApp::OnAppAbout()
{
    CAboutDlg dialog;
    dialog.DoModal(MainWindow());
}

void COstranaApp::OnHelp()
{
    // The help document is looked up in the program's folder; an installed program finds it in
    // the data folder instead (share/ostrana beside bin/). The working folder stays as it is, so
    // that relative paths given later resolve where they did before.
    const QString folder = ProgramFolder();
    const QString name = QString::fromUtf8(uilang::CurrentLanguage() == QLatin1String(uilang::kEnglish)
                                               ? res::kHelpFileEnglish
                                               : res::kHelpFile);
    QString file = QDir(folder).filePath(name);
    const QString installed =
        QDir::cleanPath(QDir(folder).filePath(QStringLiteral(OSTRANA_HELP_INSTALL_DIR "/") + name));
    if (!QFileInfo::exists(file) && QFileInfo::exists(installed))
        file = installed;
    platform::HelpWindow::Instance()->ShowDocument(file);
}

void COstranaApp::ChooseLanguage(const char* language)
{
    // The windows are built from their texts once, so a new language is kept for the next start
    // rather than applied to the windows already made.
    const QString chosen = QString::fromLatin1(language);
    uilang::StoreLanguage(chosen);
    if (chosen != uilang::CurrentLanguage())
        platform::MessageBox(MainWindow(), QString::fromUtf8(res::kMsgLanguageNextStart), res::Tr(res::kAppTitle));
}

bool COstranaApp::HasUnsavedResults() const
{
    const bool held = (m_resultMode == MODE_MANUAL && m_manual.count > 0) ||
                      (m_resultMode == MODE_AUTO && m_auto.count > 0);
    return held && m_flow.ResultsVersion() != m_savedResultsVersion;
}

bool COstranaApp::ConfirmQuit()
{
    if (!HasUnsavedResults())
        return true;
    switch (platform::AskSaveChanges(MainWindow(), res::Tr(res::kMsgQuitUnsaved), res::Tr(res::kAppTitle))) {
    case platform::SaveChoice::Save:
        // The results are saved from their mode's page: it is shown, as a click on its tab
        // shows it.
        if (m_resultMode != m_mode && MainFrame())
            if (auto* panel = MainFrame()->findChild<FunctionDlg*>())
                panel->SelectModeTab(m_resultMode);
        // Ends only once they are written: a cancelled or failed save keeps the program open.
        return savefiles::CanSaveResults(*this) && savefiles::SaveResultsCommand(*this, MainWindow());
    case platform::SaveChoice::Discard:
        return true;
    case platform::SaveChoice::Cancel:
        break;
    }
    return false;
}

void COstranaApp::ToggleFunctionPanel()
{
    if (!m_functionDlgCreated || !m_pFunctionDlg)
        return;
    m_functionDlgVisible = !m_functionDlgVisible;
    m_pFunctionDlg->ShowPanel(m_functionDlgVisible);
}

void COstranaApp::ToggleResultPanel()
{
    if (!m_resultDlgCreated || !m_pResultDlg)
        return;
    m_resultDlgVisible = !m_resultDlgVisible;
    m_pResultDlg->ShowPanel(m_resultDlgVisible);
}
