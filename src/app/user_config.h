#pragma once
#include <QString>
#include <QStringList>

class QWidget;

// What the user arranges and expects to find again, kept in the user's configuration folder
// (QSettings under the organisation and application names set in main()): the recent files,
// the open dialog's last folder and where the windows were. The analysis settings are not
// among them: they start at their start values every time.
namespace userconfig {

// Sets the organisation and application names QSettings files its values under.
void SetApplicationIdentity();

// Newest first, at most res::kRecentFileCount full paths.
QStringList RecentFiles();
// Puts the file first (once), dropping the oldest beyond the count.
void AddRecentFile(const QString& path);
void RemoveRecentFile(const QString& path);

QString LastOpenFolder();
void SetLastOpenFolder(const QString& folder);

// Where a window was and whether it showed, restored exactly, or moved onto the screens there
// are now when it would lie off them. `withSize`: the window's size is the user's too (the main
// window), not only its place.
void SaveWindow(const QString& key, const QWidget* window, bool visible);
// True when a place was kept (the window is then moved there); `visible` gets the visibility
// kept, or stays as it was.
bool RestoreWindow(const QString& key, QWidget* window, bool withSize, bool& visible);
bool ReadFlag(const QString& key, bool fallback);
// A list of names kept under `key`; empty when none.
QStringList ReadList(const QString& key);
void WriteList(const QString& key, const QStringList& values);
void WriteFlag(const QString& key, bool value);

} // namespace userconfig
