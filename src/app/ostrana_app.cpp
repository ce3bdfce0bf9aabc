#include "app/ostrana_app.h"

#include <QDir>
#include <QTimer>

#include "app/about_dlg.h"
#include "app/child_frame.h"
#include "app/histogram_doc.h"
#include "app/main_frame.h"
#include "app/ostrana_doc.h"
#include "panels/operation/function_dlg.h"
#include "panels/result/result_dlg.h"
#include "platform/commands.h"
#include "platform/doc_view.h"
#include "platform/handlers.h"
#include "platform/help_window.h"
#include "res/resource_ids.h"
#include "res/strings.h"
#include "view/ostrana_view.h"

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
    platform::MessageBox(owner, QString::fromUtf8(text.data(), static_cast<int>(text.size())),
                         QString::fromUtf8(caption.data(), static_cast<int>(caption.size())));
}

bool COstranaApp::InitInstance()
{
    platform::Dialog::SetIntegerMessage(QString::fromUtf8(res::kMsgEnterInteger));

    AddDocTemplate(std::make_unique<platform::DocTemplate>(
        res::IDR_OSTRANATYPE, QString::fromUtf8(res::kDocString), [] { return new COstranaDoc; },
        [] { return new CChildFrame; }, [] { return new COstranaView; }));
    AddDocTemplate(std::make_unique<platform::DocTemplate>(
        res::IDR_OSTRANATYPE, QString::fromUtf8(res::kDocString), [] { return new HistogramDoc; },
        [] { return new HistogramFrm; }, [] { return new HistogramView; }));

    auto* frame = new CMainFrame;
    if (!frame->LoadFrame()) {
        delete frame;
        return false;
    }
    SetMainWindow(frame);
    // The command line is ignored: no document is opened at start.
    frame->show();

    CreateFunctionPanel();
    CreateResultPanel();
    return true;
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

void COstranaApp::ExitInstance() { platform::AppBase::ExitInstance(); }

bool COstranaApp::OnCommand(int id)
{
    switch (id) {
    case platform::ID_FILE_NEW:
    case platform::ID_FILE_OPEN:
        // A new document would bring a second image view while the run works on the first.
        if (IsRunActive())
            return true;
        return platform::AppBase::OnCommand(id);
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
    default:
        return platform::AppBase::OnCommand(id);
    }
}

void COstranaApp::ResetForNewImage()
{
    ReleaseResults();
    if (m_pTabList) {
        m_pTabList->ClearList();
        m_pTabList->SetupColumns();
    }
    m_resultMode = RESULT_NONE;
    m_imageLoaded = false;
    m_histogramReady = false;
    ClearSearchArea();
    if (m_pTabList)
        m_pTabList->RedrawPage();
}

COstranaView* COstranaApp::FindImageView() const
{
    platform::DocTemplate* t = FirstDocTemplate();
    if (!t || t->Documents().empty())
        return nullptr;
    return qobject_cast<COstranaView*>(t->Documents().front()->FirstView());
}

void COstranaApp::RefreshImageView()
{
    if (COstranaView* view = FindImageView())
        view->Invalidate();
}

bool COstranaApp::NewImageWindow()
{
    platform::DocTemplate* t = FirstDocTemplate();
    if (!t)
        return false;
    t->OpenDocumentFile(nullptr);
    return true;
}

void COstranaApp::OnImageLoaded()
{
    m_imageLoaded = true;
    if (m_pFileInfoDlg) {
        m_pFileInfoDlg->ShowImageSize();
        m_pFileInfoDlg->ShowFileName();
    }
}

bool COstranaApp::OpenImage(const QString& path)
{
    if (IsRunActive())
        return false;
    COstranaView* view = FindImageView();
    if (!view)
        return false;
    if (!view->LoadBitmapFile(path)) {
        m_imageLoaded = false;
        return false;
    }
    OnImageLoaded();
    return true;
}

void COstranaApp::OpenImageCommand()
{
    if (IsRunActive())
        return;
    platform::OpenFileRequest request;
    request.filter = QString::fromUtf8(res::kOpenFilter);
    request.defaultExt = QString::fromUtf8(res::kOpenDefaultExt);
    request.initialName = QString::fromUtf8(res::kOpenInitialName);
    std::optional<platform::OpenFileResult> chosen = platform::GetOpenFileName(nullptr, request);
    if (!chosen)
        return;

    // The image window is made on first use; later opens reuse the one image view.
    if (!FindImageView())
        NewImageWindow();
    COstranaView* view = FindImageView();
    if (!view)
        return;

    // The new file is read before anything is dropped: a file that fails to load leaves the
    // image, its results and the search area as they were.
    DecodedImage image;
    if (!view->ReadBitmap(chosen->path, image))
        return;

    m_fileName = chosen->fileName.toStdString();
    if (m_imageLoaded)
        ResetForNewImage();
    view->InstallImage(std::move(image));
    OnImageLoaded();
    RefreshImageView();
}

void COstranaApp::RefreshPagesForResult(int mode)
{
    if (m_pTabList) {
        if (mode == MODE_AUTO)
            m_pTabList->FillAutoRows();
        else
            m_pTabList->FillManualRows();
    }
    if (m_pFileInfoDlg)
        m_pFileInfoDlg->UpdateInfo();
    if (m_pTabList)
        m_pTabList->RedrawPage();
    if (m_pTabHistogram) {
        m_pTabHistogram->RecomputeHistogram();
        m_pTabHistogram->RedrawPage();
    }
    m_resultMode = mode;
}

void COstranaApp::RestoreImagePixels()
{
    // Filled in by the view's repaint of the original pixels.
    if (COstranaView* view = FindImageView())
        view->RepaintOriginal();
}

void COstranaApp::GetFillColor(COLORREF& color) const
{
    if (m_mode == MODE_MANUAL) {
        if (m_pModePage1)
            color = m_pModePage1->GetFillColor();
    } else if (m_mode == MODE_AUTO) {
        if (m_pModePage2)
            color = m_pModePage2->GetFillColor();
    }
}

void COstranaApp::ClearAll()
{
    if (IsRunActive())
        return;
    ResetResults();
    RestoreImagePixels();
    ClearHistogramReady();
    RefreshImageView();
    if (m_pTabList) {
        m_pTabList->ClearList();
        m_pTabList->SetupColumns();
        m_pTabList->RedrawPage();
    }
    if (m_pTabHistogram) {
        m_pTabHistogram->RecomputeHistogram();
        m_pTabHistogram->RedrawPage();
    }
    if (m_pFileInfoDlg)
        m_pFileInfoDlg->UpdateInfo();
}

void COstranaApp::UndoLastManualRegion()
{
    COstranaView* view = FindImageView();
    if (!view || m_manual.count == 0 || IsRunActive())
        return;
    view->UndoLastManual();
}

void COstranaApp::RunAutomaticRecognition()
{
    COstranaView* view = FindImageView();
    if (!view || m_mode != MODE_AUTO || IsRunActive())
        return;
    view->RecognizeAutomatic();
}

void COstranaApp::BeginRun()
{
    m_runActive = true;
    m_closeAfterRun = false;
}

void COstranaApp::EndRun()
{
    m_runActive = false;
    if (!m_closeAfterRun)
        return;
    m_closeAfterRun = false;
    // Queued: the run was started from a button of a panel that goes with the main window.
    if (QWidget* frame = MainWindow())
        QTimer::singleShot(0, frame, [frame] { frame->close(); });
}

void COstranaApp::OnAppAbout()
{
    CAboutDlg dialog;
    dialog.DoModal(MainWindow());
}

void COstranaApp::OnHelp()
{
    // The help document is looked up in the program's folder, which becomes the current one.
    QDir::setCurrent(ProgramFolder());
    platform::HelpWindow::Instance()->ShowDocument(QString::fromUtf8(res::kHelpFile));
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
