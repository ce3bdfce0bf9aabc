/*
 * Lets windows accept a dragged local file and passes its path to the function given at
 * construction. Watch must be called for each window that is to take drops. The drag and the drop
 * apply the same test, so a drag without a local file is left to the window's own handling at both
 * stages.
 */
#include "app/file_drop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

FileDropFilter::FileDropFilter(QObject* parent, OpenFunction open) : QObject(parent), m_open(std::move(open)) {}

void FileDropFilter::Watch(QWidget* window)
{
    if (!window)
        return;
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

QString FileDropFilter::FirstLocalFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    return {};
}

bool FileDropFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (FirstLocalFile(drag->mimeData()).isEmpty())
            return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // The path is copied out now because the event and its data may be gone when the deferred
        // call runs.
        const QString path = FirstLocalFile(drop->mimeData());
        if (path.isEmpty())
            return false;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // After the drag has ended: the open may ask about pages and show messages, and the
        // source of the drag waits for the drop to return.
        QTimer::singleShot(0, this, [this, path] {
            if (m_open)
                m_open(path);
        });
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
