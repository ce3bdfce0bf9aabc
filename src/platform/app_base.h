#pragma once
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace platform {

class DocTemplate;
class MdiFrameBase;

// The application object: one per process (tests make a fresh one per test). It owns the
// document templates and knows the main window.
class AppBase : public QObject {
    Q_OBJECT
public:
    AppBase();
    ~AppBase() override;

    static AppBase* Current();

    virtual bool InitInstance() = 0;
    // Called by the main window when it goes, before the documents are destroyed.
    virtual void ExitInstance();

    void AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate);
    const std::vector<std::unique_ptr<DocTemplate>>& DocTemplates() const { return m_templates; }
    DocTemplate* FirstDocTemplate() const;

    MdiFrameBase* MainWindow() const { return m_pMainWnd; }
    void SetMainWindow(MdiFrameBase* frame) { m_pMainWnd = frame; }

    // Standard commands: New asks for the document type when more than one is registered;
    // Open runs a generic open dialog and makes a new empty document of the first type.
    void OnFileNew();
    void OnFileOpen();
    // Handles application-level commands; returns whether the command was handled.
    virtual bool OnCommand(int id);

    // The program's folder (where the help document lives); tests may point it elsewhere.
    static QString ProgramFolder();
    static void SetProgramFolder(const QString& folder);

private:
    std::vector<std::unique_ptr<DocTemplate>> m_templates;
    MdiFrameBase* m_pMainWnd = nullptr;
};

} // namespace platform
