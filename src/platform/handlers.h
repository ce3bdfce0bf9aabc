#pragma once
#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPrinter;
class QWidget;

// The platform's interactive facilities behind replaceable handlers: the program uses real Qt
// dialogs, tests install handlers that record the call and answer it.
namespace platform {

// --- message box (OK button) ---
// `informative` is the box's second, smaller text (why, what to do); empty for none.
using MessageBoxHandler = std::function<void(QWidget* owner, const QString& text, const QString& caption,
                                             const QString& informative)>;
void MessageBox(QWidget* owner, const QString& text, const QString& caption, const QString& informative = {});
void SetMessageBoxHandler(MessageBoxHandler handler); // empty: the real message box

// --- file open dialog ---
struct OpenFileRequest {
    QString filter;      // in the "description|pattern||" form
    QString defaultExt;
    QString initialName;
    QString folder; // where the dialog starts; empty: the current folder
};
struct OpenFileResult {
    QString path;     // full path
    QString fileName; // name and extension, no folder
};
using OpenFileHandler = std::function<std::optional<OpenFileResult>(QWidget* owner, const OpenFileRequest&)>;
std::optional<OpenFileResult> GetOpenFileName(QWidget* owner, const OpenFileRequest& request);
void SetOpenFileHandler(OpenFileHandler handler);
// Turns "bitmapfiles(*.bmp)|*.bmp||" into the Qt filter "bitmapfiles (*.bmp)"; a description
// without patterns of its own gets the pattern field's, ';' or blank separated.
QString QtFilterFromPairs(const QString& pairs);

// --- file save dialog ---
struct SaveFileFilter {
    QString description; // "TSV (タブ区切り)"
    QString suffix;      // "tsv", no dot
};
struct SaveFileRequest {
    QString caption;
    std::vector<SaveFileFilter> filters; // at least one
    QString initialName;                 // name (and folder) offered
};
struct SaveFileResult {
    QString path;    // full path as chosen; the real dialog adds the filter's suffix to a bare name
    int filter = 0;  // index of the filter chosen
};
using SaveFileHandler = std::function<std::optional<SaveFileResult>(QWidget* owner, const SaveFileRequest&)>;
// The real dialog asks before it replaces an existing file.
std::optional<SaveFileResult> GetSaveFileName(QWidget* owner, const SaveFileRequest& request);
void SetSaveFileHandler(SaveFileHandler handler);

// --- colour dialog; colours are 0x00BBGGRR ---
using ColorHandler = std::function<std::optional<std::uint32_t>(QWidget* owner, std::uint32_t initial)>;
std::optional<std::uint32_t> ChooseColor(QWidget* owner, std::uint32_t initial);
void SetColorHandler(ColorHandler handler);

// --- choice of document type for New; returns the index or nothing when cancelled ---
using ChoiceHandler = std::function<std::optional<int>(QWidget* owner, const QStringList& names)>;
std::optional<int> ChooseDocumentType(QWidget* owner, const QStringList& names);
void SetChoiceHandler(ChoiceHandler handler);

// --- choice of one item from a list under a caption (the page of a file, ...) ---
struct ListChoiceRequest {
    QString caption;
    QString prompt; // a line above the list; may be empty
    QStringList items;
    int initial = 0;
};
using ListChoiceHandler = std::function<std::optional<int>(QWidget* owner, const ListChoiceRequest&)>;
std::optional<int> ChooseFromList(QWidget* owner, const ListChoiceRequest& request);
void SetListChoiceHandler(ListChoiceHandler handler);

// --- two whole numbers low < high within minimum .. maximum (a range) ---
struct RangeRequest {
    QString caption;
    QString lowLabel;
    QString highLabel;
    int low = 0;
    int high = 0;
    int minimum = 0;
    int maximum = 0;
};
using RangeHandler =
    std::function<std::optional<std::pair<int, int>>(QWidget* owner, const RangeRequest& request)>;
// The real dialog accepts only low < high; nothing when cancelled.
std::optional<std::pair<int, int>> AskRange(QWidget* owner, const RangeRequest& request);
void SetRangeHandler(RangeHandler handler);

// --- print dialog: prepares the printer, false when cancelled ---
using PrintHandler = std::function<bool(QWidget* owner, QPrinter& printer)>;
bool RunPrintDialog(QWidget* owner, QPrinter& printer);
void SetPrintHandler(PrintHandler handler);

// --- cursor position in screen coordinates ---
using CursorPosFunction = std::function<QPoint()>;
QPoint GetCursorPos();
void SetCursorPosFunction(CursorPosFunction function);

// --- clipboard, plain text (UTF-8 here) ---
// Replaces the clipboard's content with `text`; false when the platform refused it.
bool SetClipboardText(const QString& text);
bool EmptyClipboard();
// Tests may stand in for the clipboard: the handler gets the text, or nothing to empty it, and
// answers whether the platform took it.
using ClipboardHandler = std::function<bool(const std::optional<QString>& text)>;
void SetClipboardHandler(ClipboardHandler handler);

// --- lock keys, as the window system reports them ---
struct LockKeys {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};
// The keyboard's lock state: the X server's keyboard indicators on the xcb platform; all off
// where the platform tells none (Wayland, offscreen).
LockKeys GetLockKeys();
using LockKeysFunction = std::function<LockKeys()>;
void SetLockKeysFunction(LockKeysFunction function); // empty: the window system's state
// Whether the lock of a status bar indicator (ID_INDICATOR_CAPS, _NUM, _SCRL) is on.
bool IsLockOn(const LockKeys& keys, int indicatorId);

// --- the question before work that was not saved is lost: save, discard or cancel ---
enum class SaveChoice { Save, Discard, Cancel };
using SaveQuestionHandler =
    std::function<SaveChoice(QWidget* owner, const QString& text, const QString& caption)>;
// The real box offers the three standard buttons, Save as the default, Escape as Cancel.
SaveChoice AskSaveChanges(QWidget* owner, const QString& text, const QString& caption);
void SetSaveQuestionHandler(SaveQuestionHandler handler);

// Resets every handler to the real facility.
void ResetHandlers();

} // namespace platform
