#pragma once
#include <QString>

#include "core/state/analysis_state.h"
#include "core/state/message_reporter.h"
#include "platform/app_base.h"

class CMainFrame;
class COstranaView;

// The application object: the analysis state, start-up and the application's commands.
class COstranaApp : public platform::AppBase, public AnalysisState, private MessageReporter {
    Q_OBJECT
public:
    COstranaApp();
    ~COstranaApp() override;

    // The live instance.
    static COstranaApp* Get();

    bool InitInstance() override;
    void ExitInstance() override;
    bool OnCommand(int id) override;

    CMainFrame* MainFrame() const;

    // Drops results, label maps and the search area before another image is shown.
    void ResetForNewImage();
    COstranaView* FindImageView() const;
    void RefreshImageView();
    bool NewImageWindow();
    // Loads the file into the image view; on success shows size and name on the information page.
    bool OpenImage(const QString& path);
    // The open command of both menus: asks for a file, then replaces the image (and with it
    // results and search area) only once the new file has loaded.
    void OpenImageCommand();

    // After a recognition of `mode` has stored its results: the list rows, the information page,
    // the list page, the histogram, in that order; then the results are marked as that mode's.
    void RefreshPagesForResult(int mode);

    // Writes the unpainted image back into the view's off-screen image.
    void RestoreImagePixels();

    // The fill colour of the active mode's page; left unwritten in any other mode.
    void GetFillColor(COLORREF& color) const;
    // Empties both result sets, shows the unpainted image and refreshes the result pages.
    // Keeps the search area, the result mode, the target colour and the panel's settings.
    void ClearAll();
    // Takes the newest manual region back in the image view; nothing without a view.
    void UndoLastManualRegion();
    // Runs automatic recognition in the image view in Mode 2; nothing without a view.
    void RunAutomaticRecognition();

    // An automatic run pumps messages between regions. While it is on the stack every command
    // that would change what it reads or writes (the image, results, search area, mode) is
    // refused: the handlers ask IsRunActive first.
    bool IsRunActive() const { return m_runActive; }
    void BeginRun();
    // Ends the run; a close of the main window asked for during it happens now (queued).
    void EndRun();
    // The main window asked to close during a run: the run cancels at its next pump.
    void RequestCloseAfterRun() { m_closeAfterRun = true; }
    bool IsCloseRequested() const { return m_closeAfterRun; }

    void OnAppAbout();
    void OnHelp();
    void ToggleFunctionPanel();
    void ToggleResultPanel();

private:
    // A new image is in the view: marks it loaded and shows its size and name.
    void OnImageLoaded();
    void Report(std::string_view text, std::string_view caption) override;
    void CreateFunctionPanel();
    void CreateResultPanel();

    bool m_runActive = false;
    bool m_closeAfterRun = false;
};
