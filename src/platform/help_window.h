#pragma once
#include <QString>
#include <QWidget>

class QTextBrowser;

namespace platform {

// A help window showing an HTML document; a missing document is reported in the window.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    // Shows `file` (relative to the current directory or absolute).
    void ShowDocument(const QString& file);
    QTextBrowser* Browser() const { return m_pBrowser; }
    bool DocumentFound() const { return m_found; }

    static HelpWindow* Instance();
    static void DestroyInstance();

private:
    QTextBrowser* m_pBrowser;
    bool m_found = false;
};

} // namespace platform
