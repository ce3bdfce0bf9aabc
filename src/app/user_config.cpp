#include "app/user_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include "app/window_places.h"
#include "res/resource_ids.h"

namespace userconfig {
namespace {
const QString kRecentKey = QStringLiteral("recent/files");
const QString kFolderKey = QStringLiteral("open/lastFolder");
} // namespace

void SetApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrana"));
    QCoreApplication::setApplicationName(QStringLiteral("Ostrana"));
}

QStringList RecentFiles()
{
    QStringList files = QSettings().value(kRecentKey).toStringList();
    files.removeAll(QString());
    while (files.size() > res::kRecentFileCount)
        files.removeLast();
    return files;
}

void AddRecentFile(const QString& path)
{
    QStringList files = RecentFiles();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > res::kRecentFileCount)
        files.removeLast();
    QSettings().setValue(kRecentKey, files);
}

void RemoveRecentFile(const QString& path)
{
    QStringList files = RecentFiles();
    files.removeAll(path);
    QSettings().setValue(kRecentKey, files);
}

QString LastOpenFolder()
{
    const QString folder = QSettings().value(kFolderKey).toString();
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QString();
}

void SetLastOpenFolder(const QString& folder) { QSettings().setValue(kFolderKey, folder); }

void SaveWindow(const QString& key, const QWidget* window, bool visible)
{
    if (!window)
        return;
    QSettings s;
    // The client area's place, which every window system gives back as it was set; the frame
    // beside it tells the decoration for a start at which the window system has not yet said it.
    s.setValue(key + QStringLiteral("/geometry"), window->geometry());
    s.setValue(key + QStringLiteral("/frame"), window->frameGeometry());
    s.remove(key + QStringLiteral("/position"));
    s.setValue(key + QStringLiteral("/visible"), visible);
}

bool RestoreWindow(const QString& key, QWidget* window, bool withSize, bool& visible)
{
    QSettings s;
    visible = s.value(key + QStringLiteral("/visible"), visible).toBool();
    const QRect kept = s.value(key + QStringLiteral("/geometry")).toRect();
    if (!window || !kept.isValid())
        return false;
    const QRect keptFrame = s.value(key + QStringLiteral("/frame")).toRect();
    QMargins keptMargins(-1, -1, -1, -1);
    if (keptFrame.isValid() && keptFrame.contains(kept))
        keptMargins = QMargins(kept.left() - keptFrame.left(), kept.top() - keptFrame.top(),
                               keptFrame.right() - kept.right(), keptFrame.bottom() - kept.bottom());
    const QMargins margins = windowplaces::FrameMargins(window, keptMargins);
    // Exactly where it was, unless that is off the screens there are now (a monitor taken away,
    // a title bar dragged above the top): then onto the nearest, whole.
    const QRect client(kept.topLeft(), withSize ? kept.size() : window->size());
    const QRect frame = windowplaces::OntoScreens(client.marginsAdded(margins), windowplaces::AvailableScreens(), withSize);
    window->setGeometry(frame.marginsRemoved(margins));
    return true;
}

bool ReadFlag(const QString& key, bool fallback) { return QSettings().value(key, fallback).toBool(); }

void WriteFlag(const QString& key, bool value) { QSettings().setValue(key, value); }

QStringList ReadList(const QString& key) { return QSettings().value(key).toString().split(QLatin1Char(','), Qt::SkipEmptyParts); }

void WriteList(const QString& key, const QStringList& values) { QSettings().setValue(key, values.join(QLatin1Char(','))); }

} // namespace userconfig
