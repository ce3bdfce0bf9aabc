#pragma once
#include <QObject>
#include <QString>
#include <functional>

class QMimeData;
class QWidget;

// Files dropped on a window: a drag that carries a local file is accepted, and the drop hands
// the first file's path on. One filter serves the main window and the image view.
class FileDropFilter : public QObject {
    Q_OBJECT
public:
    using OpenFunction = std::function<void(const QString& path)>;
    FileDropFilter(QObject* parent, OpenFunction open);

    // Lets the window take drops and routes them through this filter.
    void Watch(QWidget* window);

    // The first local file the data names; empty when it names none.
    static QString FirstLocalFile(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OpenFunction m_open;
};
