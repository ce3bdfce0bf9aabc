/*
 * Shows one HTML file in a window of its own, or a short error page in the same browser when the
 * file cannot be read. One shared window is made at the first request and lives until
 * DestroyInstance.
 */
#include "platform/help_window.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace platform {

namespace {
HelpWindow* g_instance = nullptr;
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pBrowser = new QTextBrowser(this);
    m_pBrowser->setOpenExternalLinks(false);
    layout->addWidget(m_pBrowser);
    resize(720, 640);
}

void HelpWindow::ShowDocument(const QString& file)
{
    // An absolute `file` stands as it is; the directory applies to a relative one.
    const QFileInfo info(QDir::current(), file);
    m_found = info.isFile() && info.isReadable();
    if (m_found) {
        m_pBrowser->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
        // Read after setSource, which has loaded the document by then; an untitled one shows its
        // file name.
        setWindowTitle(m_pBrowser->documentTitle().isEmpty() ? info.fileName() : m_pBrowser->documentTitle());
    } else {
        m_pBrowser->setHtml(QStringLiteral("<h2>Help file not found</h2><p>The help file could not be opened:</p><p><tt>%1</tt></p>")
                                .arg(info.absoluteFilePath().toHtmlEscaped()));
        setWindowTitle(info.fileName());
    }
    show();
    raise();
}

HelpWindow* HelpWindow::Instance()
{
    if (!g_instance)
        g_instance = new HelpWindow();
    return g_instance;
}

void HelpWindow::DestroyInstance()
{
    delete g_instance;
    // Cleared so that a later Instance() makes a new window.
    g_instance = nullptr;
}

} // namespace platform
