/*
 * Holds the application object that the rest of the program reaches through Current, owns the
 * document templates and carries out the basic file commands. Templates keep the order in which
 * they were added: the first serves opening, and a choice among several serves new documents.
 */
#include "platform/app_base.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "platform/commands.h"
#include "platform/doc_view.h"
#include "platform/handlers.h"
#include "platform/mdi_frame.h"

namespace platform {

namespace {
AppBase* g_current = nullptr;
}

AppBase::AppBase() { g_current = this; }

AppBase::~AppBase()
{
    // The derived class's part is already destroyed here; ExitInstance closes the documents while
    // it still exists.
    for (auto& t : m_templates)
        t->CloseAllDocuments();
    // An application object made later may have taken the place, and then it stays.
    if (g_current == this)
        g_current = nullptr;
}

AppBase* AppBase::Current() { return g_current; }

void AppBase::ExitInstance()
{
    for (auto& t : m_templates)
        t->CloseAllDocuments();
}

void AppBase::AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate)
{
    m_templates.push_back(std::move(docTemplate));
}

DocTemplate* AppBase::FirstDocTemplate() const
{
    return m_templates.empty() ? nullptr : m_templates.front().get();
}

void AppBase::OnFileNew()
{
    if (m_templates.empty())
        return;
    int index = 0;
    if (m_templates.size() > 1) {
        QStringList names;
        for (auto& t : m_templates)
            names << t->DocStringField(2);
        std::optional<int> choice = ChooseDocumentType(m_pMainWnd, names);
        // The answer is an index into the names, which follow the template order; it is checked
        // before the cast, where -1 would become a huge index.
        if (!choice || *choice < 0 || *choice >= static_cast<int>(m_templates.size()))
            return;
        index = *choice;
    }
    m_templates[static_cast<std::size_t>(index)]->OpenDocumentFile(nullptr);
}

void AppBase::OnFileOpen()
{
    DocTemplate* first = FirstDocTemplate();
    if (!first)
        return;
    OpenFileRequest request;
    request.filter = QStringLiteral("*.*|*.*||");
    std::optional<OpenFileResult> chosen = GetOpenFileName(m_pMainWnd, request);
    if (!chosen)
        return;
    first->OpenDocumentFile(&chosen->path);
}

// True means the command was recognised, even if the user then cancelled its dialog.
bool AppBase::OnCommand(int id)
{
    switch (id) {
    case ID_FILE_NEW:
        OnFileNew();
        return true;
    case ID_FILE_OPEN:
        OnFileOpen();
        return true;
    case ID_APP_EXIT:
        if (m_pMainWnd)
            m_pMainWnd->close();
        return true;
    default:
        return false;
    }
}

namespace {
QString g_programFolder;
}

void AppBase::SetProgramFolder(const QString& folder) { g_programFolder = folder; }

QString AppBase::ProgramFolder()
{
    // A folder set explicitly takes precedence over the executable's own.
    if (!g_programFolder.isEmpty())
        return g_programFolder;
    return QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
}

} // namespace platform
