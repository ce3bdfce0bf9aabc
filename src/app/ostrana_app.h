#pragma once
#include <QString>

#include "core/image/image_file.h"
#include "core/state/analysis_state.h"
#include "core/state/message_reporter.h"
#include "core/workflow/workflow.h"
#include "platform/app_base.h"

class CMainFrame;
class COstranaView;
class FileDropFilter;

// The application object: the analysis state, start-up and the application's commands.
class COstranaApp : public platform::AppBase, public AnalysisState, private MessageReporter {
    Q_OBJECT
public:
    COstranaApp();
    ~COstranaApp() override;

    // The live instance.
    static COstranaApp* Get();

    bool InitInstance() override;
    bool OnCommand(int id) override;

    CMainFrame* MainFrame() const;

    // The one sequence image -> recognitions -> results; every command goes through it.
    Workflow& Flow() { return m_flow; }
    const Workflow& Flow() const { return m_flow; }

    COstranaView* FindImageView() const;
    bool NewImageWindow();
    // The open command of both menus: asks for a file, then replaces the image (and with it
    // results and search area) only once the new file has loaded.
    void OpenImageCommand();
    // How the next open maps 16-bit samples to the planes; kept for the session.
    const image::Range16& Range16Rule() const { return m_range16; }
    void SetRange16Rule(const image::Range16& rule) { m_range16 = rule; }

    // Runs automatic recognition in Mode 2 with the progress window; nothing without a view.
    void RunAutomaticRecognition();

    // An automatic run pumps messages between regions; the workflow refuses what would change
    // what it reads or writes.
    bool IsRunActive() const { return m_flow.IsRunning(); }
    // The main window asked to close during a run: the run cancels at its next pump and the
    // window closes when it has ended.
    void RequestCloseAfterRun() { m_closeAfterRun = true; }
    bool IsCloseRequested() const { return m_closeAfterRun; }

    void OnAppAbout();
    void OnHelp();
    void ToggleFunctionPanel();
    void ToggleResultPanel();
    // 拡大, 縮小, 等倍 and ウィンドウに合わせる on the image view.
    void ZoomCommand(int id);

    // Opens an image file as 開く does once a file is chosen (from the dialog, a drop, the
    // command line or the recent files): the page choice and the 16-bit rule apply, and a file
    // that fails to load leaves the work as it was. True when the image was replaced.
    bool OpenImageFile(const QString& path);
    // ファイル → the recent file at `index` (0: newest); a file gone is taken off the list.
    void OpenRecentFile(int index);
    // ファイル → 設定を書き出す... / 設定を読み込む...: ask for the file, then the work below.
    void ExportSettingsCommand();
    void ImportSettingsCommand();
    // The panels' settings to or from a settings file; false with a message box on a problem.
    bool ExportSettings(const QString& path);
    bool ImportSettings(const QString& path);
    // The message pane's text; empty for the idle text.
    void ShowStatusText(const QString& text) { ShowStatus(text.toStdString()); }
    // The main window's and the panels' places kept for the next start (also on close).
    void SaveWindowLayout();
    void ExitInstance() override;
    // 表示 → 言語: keeps `language` ("ja", "en") for the next start and says so.
    void ChooseLanguage(const char* language);

    // The full path of the image shown; empty while none is.
    const QString& ImagePath() const { return m_imagePath; }
    // The results held were written (ファイル → 結果を保存).
    void ResultsSaved() { m_savedResultsVersion = m_flow.ResultsVersion(); }
    // Results held that no save has written since they last changed.
    bool HasUnsavedResults() const;
    // Before the program ends: with results not saved, asks whether to save them (then saves),
    // discard them or stay. True when the program may end.
    bool ConfirmQuit();

private:
    void Report(std::string_view text, std::string_view caption) override;
    void ReportWithReason(std::string_view text, std::string_view caption, std::string_view reason) override;
    void ShowStatus(std::string_view text) override;
    void CreateFunctionPanel();
    void CreateResultPanel();
    // The places kept (`mainKept`: the main window's, restored before it showed), and for the
    // windows without one their places of a first start.
    void RestoreWindowLayout(bool mainKept);
    void PlaceByDefault(bool mainKept, QWidget* operation, QWidget* result);
    // The image window's title (and with it the main window's) after an open.
    void ShowImageTitle(COstranaView* view, const QString& title);

    Workflow m_flow{*this};
    bool m_closeAfterRun = false;
    image::Range16 m_range16;
    FileDropFilter* m_pFileDrop = nullptr;
    QString m_imagePath;
    std::uint64_t m_savedResultsVersion = 0;
};
