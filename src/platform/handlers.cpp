/*
 * Puts questions to the user and the desktop: messages, file names, colours, list choices, ranges,
 * printing, the clipboard, the cursor and the lock keys. Each of these calls first looks for a
 * replacement function in a variable of this file; if one is set, its answer is returned unchanged
 * and the built-in Qt path is not entered. Otherwise a modal dialog runs, or the system is asked,
 * and a cancelled choice comes back as an empty optional, false or Cancel. The replacements are
 * shared by the whole process, are not locked, and stay until they are set again or ResetHandlers
 * clears them.
 */
#include "platform/handlers.h"
#include "platform/wait_cursor.h"

#include <QApplication>
#include <algorithm>
#include <QClipboard>
#include <QColorDialog>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <unistd.h>

#include "platform/commands.h"
#include "platform/lock_keys.h"
#include "platform/ui_text.h"

namespace platform {

namespace {
// An empty function means that the built-in behaviour applies, which is the state at start and
// after ResetHandlers.
MessageBoxHandler g_messageBox;
OpenFileHandler g_openFile;
ColorHandler g_color;
ChoiceHandler g_choice;
ListChoiceHandler g_listChoice;
RangeHandler g_range;
PrintHandler g_print;
CursorPosFunction g_cursorPos;
ClipboardHandler g_clipboard;
LockKeysFunction g_lockKeys;
} // namespace

void MessageBox(QWidget* owner, const QString& text, const QString& caption, const QString& informative)
{
    // Made before the handler is looked up and kept until the function returns, so it covers a
    // replacement handler as well as the box.
    const ArrowWhileWaiting arrow;
    if (g_messageBox) {
        g_messageBox(owner, text, caption, informative);
        return;
    }
    // An empty title would show the application's name (Qt's fallback for windows without a
    // title); a single space shows as no caption text.
    QMessageBox box(QMessageBox::NoIcon, caption.isEmpty() ? QStringLiteral(" ") : caption, text,
                    QMessageBox::Ok, owner);
    if (!informative.isEmpty())
        box.setInformativeText(informative);
    box.exec();
}

// As with the other setters here, passing an empty function brings back the built-in behaviour.
void SetMessageBoxHandler(MessageBoxHandler handler) { g_messageBox = std::move(handler); }

// Turns "Text|*.txt;*.log||" into "Text (*.txt *.log)". A description that already has parentheses
// keeps them and its pattern field is not used: "Bitmap(*.bmp)|*.bmp||" becomes "Bitmap (*.bmp)",
// with only the blank added.
QString QtFilterFromPairs(const QString& pairs)
{
    // "desc|pattern|desc|pattern||" -> "desc (pattern);;desc (pattern)"
    QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // Steps over pairs. The bound drops a last description that has no pattern, and the first
    // empty description, which the closing "||" produces, ends the list.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString desc = parts[i];
        const int paren = desc.indexOf(QLatin1Char('('));
        if (paren > 0 && desc[paren - 1] != QLatin1Char(' '))
            desc.insert(paren, QLatin1Char(' '));
        // Qt takes the patterns from the parentheses, blank separated.
        if (!desc.contains(QLatin1Char('(')))
            desc += QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                    QLatin1Char(')');
        filters << desc;
    }
    return filters.join(QStringLiteral(";;"));
}

// Returns the full path together with the bare file name, or nothing if the user cancels. Empty
// request fields leave the dialog's own defaults in place.
std::optional<OpenFileResult> GetOpenFileName(QWidget* owner, const OpenFileRequest& request)
{
    if (g_openFile)
        return g_openFile(owner, request);
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QtFilterFromPairs(request.filter));
    if (!request.defaultExt.isEmpty())
        dialog.setDefaultSuffix(request.defaultExt);
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    // A name with an asterisk is a pattern, not a file, so it is not offered as the selection.
    if (!request.initialName.isEmpty() && !request.initialName.contains(QLatin1Char('*')))
        dialog.selectFile(request.initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().front();
    return OpenFileResult{path, QFileInfo(path).fileName()};
}

void SetOpenFileHandler(OpenFileHandler handler) { g_openFile = std::move(handler); }

namespace {
SaveFileHandler g_saveFile;
} // namespace

// Returns the chosen path and the index of the filter in request.filters, from which the caller
// can tell the format.
std::optional<SaveFileResult> GetSaveFileName(QWidget* owner, const SaveFileRequest& request)
{
    if (g_saveFile)
        return g_saveFile(owner, request);
    // The code below takes the first filter without asking, so an empty list ends here. A
    // replacement handler is called before this check and may receive such a request.
    if (request.filters.empty())
        return std::nullopt;
    QFileDialog dialog(owner, request.caption);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList names;
    // Each name is built from the filter at the same position, so an index in names is also an
    // index in request.filters. "Bitmap" with "bmp" gives "Bitmap (*.bmp)".
    for (const SaveFileFilter& f : request.filters)
        names << QStringLiteral("%1 (*.%2)").arg(f.description, f.suffix);
    dialog.setNameFilters(names);
    // Applies until the user changes the filter, as filterSelected reports only later choices.
    dialog.setDefaultSuffix(request.filters.front().suffix);
    // A bare name gets the suffix of the filter shown when the user accepts.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &request, names](const QString& f) {
        const qsizetype i = names.indexOf(f);
        if (i >= 0)
            dialog.setDefaultSuffix(request.filters[static_cast<std::size_t>(i)].suffix);
    });
    // A name with its folder starts the dialog in that folder.
    if (const QFileInfo offered(request.initialName); !request.initialName.isEmpty() && offered.isAbsolute())
        dialog.setDirectory(offered.absolutePath());
    if (!request.initialName.isEmpty())
        dialog.selectFile(request.initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const qsizetype chosen = names.indexOf(dialog.selectedNameFilter());
    // indexOf gives -1 for a filter text that is not in the list; this becomes 0, the first
    // filter, so the index is always usable.
    return SaveFileResult{dialog.selectedFiles().front(), static_cast<int>(std::max<qsizetype>(chosen, 0))};
}

void SetSaveFileHandler(SaveFileHandler handler) { g_saveFile = std::move(handler); }

// Colours are packed with red in the lowest byte, then green, then blue: 0x00FF8000 means red 0,
// green 128, blue 255. The top byte is ignored on the way in and is zero in the result.
std::optional<std::uint32_t> ChooseColor(QWidget* owner, std::uint32_t initial)
{
    if (g_color)
        return g_color(owner, initial);
    const QColor start((initial & 0xFF), (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
    const QColor chosen = QColorDialog::getColor(start, owner);
    // QColorDialog reports a cancelled dialog as an invalid colour.
    if (!chosen.isValid())
        return std::nullopt;
    return static_cast<std::uint32_t>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
}

void SetColorHandler(ColorHandler handler) { g_color = std::move(handler); }

namespace {

// A list to pick one item from, with OK and Cancel; a double click picks too.
std::optional<int> RunListDialog(QWidget* owner, const QString& caption, const QString& prompt,
                                 const QStringList& items, int initial)
{
    // The dialog lives on the stack and owns the widgets made below, so they go with it on return
    // and the row has to be read before that.
    QDialog dialog(owner);
    dialog.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&dialog);
    if (!prompt.isEmpty())
        layout->addWidget(new QLabel(prompt, &dialog));
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("choiceList"));
    list->addItems(items);
    // A start row outside the list falls back to the first one. With no items there is no current
    // row, and the check after exec then returns nothing even for OK.
    list->setCurrentRow(initial >= 0 && initial < items.size() ? initial : 0);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
        return std::nullopt;
    return list->currentRow();
}

} // namespace

// The result is an index into names, with the first entry selected at the start.
std::optional<int> ChooseDocumentType(QWidget* owner, const QStringList& names)
{
    if (g_choice)
        return g_choice(owner, names);
    return RunListDialog(owner, UiText("新規"), QString(), names, 0);
}

void SetChoiceHandler(ChoiceHandler handler) { g_choice = std::move(handler); }

std::optional<int> ChooseFromList(QWidget* owner, const ListChoiceRequest& request)
{
    if (g_listChoice)
        return g_listChoice(owner, request);
    return RunListDialog(owner, request.caption, request.prompt, request.items, request.initial);
}

void SetListChoiceHandler(ListChoiceHandler handler) { g_listChoice = std::move(handler); }

// Asks for two whole numbers and returns them only if the first is strictly below the second;
// equal values do not count as a range.
std::optional<std::pair<int, int>> AskRange(QWidget* owner, const RangeRequest& request)
{
    if (g_range)
        return g_range(owner, request);
    QDialog dialog(owner);
    dialog.setWindowTitle(request.caption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const auto spin = [&](const char* name, int value) {
        auto* box = new QSpinBox(&dialog);
        box->setObjectName(QLatin1String(name));
        // The limits must come before the value: a new spin box allows 0 to 99, so a value of 300
        // set first would be cut to 99. A value outside the request's limits is moved to the
        // nearest one.
        box->setRange(request.minimum, request.maximum);
        box->setValue(value);
        return box;
    };
    QSpinBox* low = spin("rangeLow", request.low);
    QSpinBox* high = spin("rangeHigh", request.high);
    form->addRow(request.lowLabel, low);
    form->addRow(request.highLabel, high);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // Holds references to local variables, which works because the signals it serves are handled
    // while exec runs below.
    const auto check = [&] { ok->setEnabled(low->value() < high->value()); };
    QObject::connect(low, &QSpinBox::valueChanged, &dialog, check);
    QObject::connect(high, &QSpinBox::valueChanged, &dialog, check);
    // The connections were made after the starting values were set, so the OK button needs this
    // first check by hand.
    check();
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Repeats the test on the final values, so the rule for the result does not rest on the
    // button's state alone.
    if (dialog.exec() != QDialog::Accepted || low->value() >= high->value())
        return std::nullopt;
    return std::pair{low->value(), high->value()};
}

void SetRangeHandler(RangeHandler handler) { g_range = std::move(handler); }

// The dialog writes the user's choices into the caller's printer; View::OnFilePrint opens its
// painter on that printer only when this returns true.
bool RunPrintDialog(QWidget* owner, QPrinter& printer)
{
    if (g_print)
        return g_print(owner, printer);
    QPrintDialog dialog(&printer, owner);
    return dialog.exec() == QDialog::Accepted;
}

void SetPrintHandler(PrintHandler handler) { g_print = std::move(handler); }

// The built-in position is in screen coordinates, not relative to a widget.
QPoint GetCursorPos() { return g_cursorPos ? g_cursorPos() : QCursor::pos(); }

void SetCursorPosFunction(CursorPosFunction function) { g_cursorPos = std::move(function); }

bool SetClipboardText(const QString& text)
{
    if (g_clipboard)
        return g_clipboard(text);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    // setText reports no failure, so the text is read back, and only an exact match counts as
    // success.
    return clipboard->text() == text;
}

bool EmptyClipboard()
{
    // Emptying goes through the same handler as setting text; nullopt tells it apart from a
    // request to store an empty string.
    if (g_clipboard)
        return g_clipboard(std::nullopt);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->clear();
    return true;
}

void SetClipboardHandler(ClipboardHandler handler) { g_clipboard = std::move(handler); }

LockKeys GetLockKeys() { return g_lockKeys ? g_lockKeys() : ReadWindowSystemLockKeys(); }

void SetLockKeysFunction(LockKeysFunction function) { g_lockKeys = std::move(function); }

// An id that is none of the three lock indicators counts as off.
bool IsLockOn(const LockKeys& keys, int indicatorId)
{
    switch (indicatorId) {
    case ID_INDICATOR_CAPS:
        return keys.caps;
    case ID_INDICATOR_NUM:
        return keys.num;
    case ID_INDICATOR_SCRL:
        return keys.scroll;
    default:
        return false;
    }
}


namespace {
SaveQuestionHandler g_saveQuestion;
}

// Save is the default button, so Enter saves, while Escape or closing the box means Cancel.
SaveChoice AskSaveChanges(QWidget* owner, const QString& text, const QString& caption)
{
    if (g_saveQuestion)
        return g_saveQuestion(owner, text, caption);
    QMessageBox box(QMessageBox::Question, caption.isEmpty() ? QStringLiteral(" ") : caption, text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, owner);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveChoice::Save;
    case QMessageBox::Discard:
        return SaveChoice::Discard;
    // Whatever is not plainly Save or Discard ends as Cancel, so changes are not dropped without
    // an explicit choice.
    default:
        return SaveChoice::Cancel;
    }
}

void SetSaveQuestionHandler(SaveQuestionHandler handler) { g_saveQuestion = std::move(handler); }

// Brings back the built-in behaviour everywhere. A newly added handler variable has to be cleared
// here too, or it would outlast the reset.
void ResetHandlers()
{
    g_saveQuestion = nullptr;
    g_saveFile = nullptr;
    g_messageBox = nullptr;
    g_openFile = nullptr;
    g_saveFile = nullptr;
    g_color = nullptr;
    g_choice = nullptr;
    g_listChoice = nullptr;
    g_range = nullptr;
    g_print = nullptr;
    g_cursorPos = nullptr;
    g_clipboard = nullptr;
    g_lockKeys = nullptr;
}

} // namespace platform
