/*
 * Edits the application's list of cell classes. A change of name or colour, or a new class, is
 * made in a copy of m_classes and handed whole to SetCellClasses; ShowClasses then fills the
 * controls from the state again, so the dialog holds no list of its own. The chosen class is an
 * index kept by the workflow, and naming, colouring and removing apply to it. Typing only checks a
 * name, which is stored when editing finishes.
 */
#include "panels/result/cell_classes_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "app/ostrana_app.h"
#include "core/state/settings_file.h"
#include "panels/operation/swatch.h"
#include "platform/commands.h"
#include "platform/handlers.h"
#include "res/dialog_classes.h"
#include "res/strings_classes.h"
#include "res/tr.h"

namespace {
// A colour for a class added in the dialog (green), the user's to change.
constexpr COLORREF kNewClassColor = MakeColorRef(0, 170, 0);
} // namespace

CellClassesDlg::CellClassesDlg() : platform::Dialog(res::CellClassesDialog()) { SetEscapeCloses(true); }

bool CellClassesDlg::OnInitDialog()
{
    platform::Dialog::OnInitDialog();
    // A name is taken when the user is done with it (Enter, or the focus leaves the box).
    connect(controlAs<QLineEdit>(res::IDC_CLASSES_NAME), &QLineEdit::editingFinished, this,
            [this]() { OnNameFinished(); });
    // Why a name was refused takes two lines where it needs them.
    controlAs<QLabel>(res::IDC_CLASSES_STATE)->setWordWrap(true);
    ShowClasses();
    return true;
}

void CellClassesDlg::Open()
{
    show();
    raise();
    activateWindow();
}

void CellClassesDlg::showEvent(QShowEvent* event)
{
    platform::Dialog::showEvent(event);
    // The classes can change while the dialog is hidden, so each showing reads them again.
    ShowClasses();
}

void CellClassesDlg::ShowClasses()
{
    const COstranaApp* app = COstranaApp::Get();
    auto* list = controlAs<QComboBox>(res::IDC_CLASSES_LIST);
    if (!app || !list)
        return;
    const int current = app->Flow().CurrentClass();
    {
        // Clearing and refilling the list changes its index, which unblocked could come back
        // through OnCommand as a choice by the user. Items are numbered from 1, so the class at
        // index 0 is shown as 1.
        const QSignalBlocker block(list);
        list->clear();
        for (std::size_t i = 0; i < app->m_classes.size(); ++i)
            list->addItem(QString::fromLatin1(res::kClassesItem)
                              .arg(static_cast<int>(i) + 1)
                              .arg(QString::fromStdString(app->m_classes[i].name)));
        list->setCurrentIndex(current);
    }
    // Needs a current index that lies inside the list, so the list must hold at least one class;
    // the remove button is disabled at one.
    const CellClass& c = app->m_classes[static_cast<std::size_t>(current)];
    auto* name = controlAs<QLineEdit>(res::IDC_CLASSES_NAME);
    // Text that already matches is not written again, since setText would move the cursor to the
    // end and drop the undo history.
    if (name && name->text().toStdString() != c.name) {
        const QSignalBlocker block(name);
        name->setText(QString::fromStdString(c.name));
    }
    // The active fill colour is needed because a class may follow it instead of having a colour of
    // its own.
    const COLORREF drawn = ClassDrawColor(app->m_classes, current, app->Flow().ActiveFillColor());
    PaintSwatch(control(res::IDC_CLASSES_SWATCH), QBrush(QColor(RedOf(drawn), GreenOf(drawn), BlueOf(drawn))));
    if (auto* fill = controlAs<QCheckBox>(res::IDC_CLASSES_FILL)) {
        const QSignalBlocker block(fill);
        fill->setChecked(c.color == kFillClassColor);
    }
    // The list keeps its length during a run, so both buttons are off until it ends.
    const bool running = app->IsRunActive();
    control(res::IDC_CLASSES_ADD)->setEnabled(!running && app->m_classes.size() < static_cast<std::size_t>(kMaxClasses));
    control(res::IDC_CLASSES_REMOVE)->setEnabled(!running && app->m_classes.size() > 1);
}

void CellClassesDlg::OnCommand(int id)
{
    COstranaApp* app = COstranaApp::Get();
    if (!app)
        return;
    switch (id) {
    case res::IDC_CLASSES_LIST:
        app->Flow().SetCurrentClass(controlAs<QComboBox>(res::IDC_CLASSES_LIST)->currentIndex());
        // The message was about the name typed for the class chosen before.
        SetControlText(res::IDC_CLASSES_STATE, QString());
        ShowClasses();
        break;
    case res::IDC_CLASSES_COLOR:
        OnChooseColor();
        break;
    case res::IDC_CLASSES_FILL: {
        std::vector<CellClass> classes = app->m_classes;
        CellClass& c = classes[static_cast<std::size_t>(app->Flow().CurrentClass())];
        // Off: the class keeps the colour it is drawn in now, as its own.
        c.color = controlAs<QCheckBox>(res::IDC_CLASSES_FILL)->isChecked()
                      ? kFillClassColor
                      : ClassDrawColor(app->m_classes, app->Flow().CurrentClass(), app->Flow().ActiveFillColor());
        app->Flow().SetCellClasses(std::move(classes));
        // Follows whether or not the list was accepted, so after a refusal the check box shows
        // what the state holds.
        ShowClasses();
        break;
    }
    case res::IDC_CLASSES_ADD:
        OnAdd();
        break;
    case res::IDC_CLASSES_REMOVE:
        OnRemove();
        break;
    default:
        break;
    }
}

void CellClassesDlg::OnEditChange(int id)
{
    // Gives the verdict on the name at each edit but stores nothing; OnNameFinished does that.
    if (id == res::IDC_CLASSES_NAME)
        SetControlText(res::IDC_CLASSES_STATE, NameTyped() ? QString() : res::Tr(res::kClassesBadName));
}

bool CellClassesDlg::NameTyped(std::string* name) const
{
    const COstranaApp* app = COstranaApp::Get();
    if (!app)
        return false;
    // Spaces around the name are dropped before the checks. The chosen class is left out of the
    // comparison, so its own name is no duplicate: with classes "A" and "B" and "A" chosen, " B "
    // is refused as taken, while " A " is not. The output is written only for a name that passes.
    const std::string typed = controlAs<QLineEdit>(res::IDC_CLASSES_NAME)->text().trimmed().toStdString();
    const int current = app->Flow().CurrentClass();
    bool ok = settings::IsClassName(typed);
    for (std::size_t i = 0; i < app->m_classes.size(); ++i)
        if (static_cast<int>(i) != current && app->m_classes[i].name == typed)
            ok = false;
    if (ok && name)
        *name = typed;
    return ok;
}

void CellClassesDlg::OnNameFinished()
{
    COstranaApp* app = COstranaApp::Get();
    if (!app)
        return;
    std::string name;
    const int current = app->Flow().CurrentClass();
    // A name that cannot be one leaves the class as it was; the reason stays shown.
    if (!NameTyped(&name) || app->m_classes[static_cast<std::size_t>(current)].name == name)
        return;
    std::vector<CellClass> classes = app->m_classes;
    classes[static_cast<std::size_t>(current)].name = name;
    if (app->Flow().SetCellClasses(std::move(classes)))
        ShowClasses();
}

void CellClassesDlg::OnChooseColor()
{
    COstranaApp* app = COstranaApp::Get();
    if (!app)
        return;
    const int current = app->Flow().CurrentClass();
    // The colour dialog starts on the colour seen in the image, also for a class that follows the
    // fill colour.
    const COLORREF drawn = ClassDrawColor(app->m_classes, current, app->Flow().ActiveFillColor());
    const std::optional<std::uint32_t> chosen = platform::ChooseColor(this, drawn);
    if (!chosen)
        return;
    std::vector<CellClass> classes = app->m_classes;
    // Only the three colour bytes are kept; the top byte is cleared.
    classes[static_cast<std::size_t>(current)].color = *chosen & 0xFFFFFFu;
    app->Flow().SetCellClasses(std::move(classes));
    ShowClasses();
}

void CellClassesDlg::OnAdd()
{
    COstranaApp* app = COstranaApp::Get();
    // Repeats the button's condition, as a run may have begun since the controls were last
    // refreshed.
    if (!app || app->IsRunActive())
        return;
    if (app->m_classes.size() >= static_cast<std::size_t>(kMaxClasses)) {
        SetControlText(res::IDC_CLASSES_STATE, res::Tr(res::kClassesFull));
        return;
    }
    // "クラス 3", or the next number free.
    std::vector<CellClass> classes = app->m_classes;
    const std::string base = res::Tr(res::kClassesNewName).toStdString() + " ";
    // Counting starts one past the number of classes. With two classes, one of them already named
    // with 3, n = 3 is taken and the new class gets 4. The loop ends because the list is finite.
    for (int n = static_cast<int>(classes.size()) + 1;; ++n) {
        const std::string name = base + std::to_string(n);
        bool used = false;
        for (const CellClass& c : classes)
            used = used || c.name == name;
        if (!used) {
            classes.push_back({name, kNewClassColor});
            break;
        }
    }
    // The index is worked out before the list is moved away, and it becomes current only after the
    // workflow has accepted the list, since until then no class has that index.
    const int added = static_cast<int>(classes.size()) - 1;
    if (app->Flow().SetCellClasses(std::move(classes)))
        app->Flow().SetCurrentClass(added);
    SetControlText(res::IDC_CLASSES_STATE, QString());
    ShowClasses();
}

void CellClassesDlg::OnRemove()
{
    COstranaApp* app = COstranaApp::Get();
    if (!app)
        return;
    app->Flow().RemoveCellClass(app->Flow().CurrentClass());
    SetControlText(res::IDC_CLASSES_STATE, QString());
    // Reads the current index afresh, since the one before the removal may no longer fit the list.
    ShowClasses();
}

// Hiding keeps the dialog, so Open can show it again.
void CellClassesDlg::OnOK() { hide(); }
