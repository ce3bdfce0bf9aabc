#include "app/user_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QWidget>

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
    s.setValue(key + QStringLiteral("/geometry"), window->geometry());
    s.setValue(key + QStringLiteral("/position"), window->pos());
    s.setValue(key + QStringLiteral("/visible"), visible);
}

bool RestoreWindow(const QString& key, QWidget* window, bool withSize, bool& visible)
{
    QSettings s;
    visible = s.value(key + QStringLiteral("/visible"), visible).toBool();
    const QRect rect = s.value(key + QStringLiteral("/geometry")).toRect();
    if (!window || !rect.isValid())
        return false;
    // A screen taken away since (a second monitor) would leave the window out of reach.
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableVirtualGeometry().intersects(rect);
    if (!onScreen)
        return false;
    if (withSize)
        window->setGeometry(rect);
    else
        window->move(s.value(key + QStringLiteral("/position"), rect.topLeft()).toPoint());
    return true;
}

bool ReadFlag(const QString& key, bool fallback) { return QSettings().value(key, fallback).toBool(); }

void WriteFlag(const QString& key, bool value) { QSettings().setValue(key, value); }

QStringList ReadList(const QString& key) { return QSettings().value(key).toString().split(QLatin1Char(','), Qt::SkipEmptyParts); }

void WriteList(const QString& key, const QStringList& values) { QSettings().setValue(key, values.join(QLatin1Char(','))); }

} // namespace userconfig
