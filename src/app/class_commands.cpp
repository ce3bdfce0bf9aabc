/*
 * Turns a digit key into a class of cells and keeps the one dialog that shows the classes. An
 * event filter on the whole application decides whether a key press counts and hands its index to
 * ClassKey, which makes that class current, gives it to the selected regions and has the dialog
 * show the classes again if it is visible. The selection comes from the result panel's list, or
 * else from the active set. InstallClassKeys and OpenClassesDialog need the main window to exist
 * and do nothing without it.
 */
#include "app/class_commands.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPointer>
#include <QTableView>
#include <vector>

#include "app/ostrana_app.h"
#include "panels/result/cell_classes_dlg.h"
#include "panels/result/region_row_model.h"
#include "panels/result/result_dlg.h"
#include "panels/result/tab_list.h"
#include "platform/mdi_frame.h"
#include "res/strings_classes.h"
#include "res/tr.h"

namespace classcommands {
namespace {

// The regions the user has selected: the list page's selected rows (each row's number names
// its region), else the region highlighted.
std::vector<int> SelectedRegions(COstranaApp& app)
{
    std::vector<int> regions;
    ResultDlg* panel = app.MainWindow() ? app.MainWindow()->findChild<ResultDlg*>() : nullptr;
    if (panel) {
        Tab_List& page = panel->ListPage();
        // A row's first value counts regions from 1, so a row numbered 5 yields region 4. The row
        // check keeps an index past the model's rows from being read.
        if (QTableView* list = page.List(); list && list->selectionModel())
            for (const QModelIndex& index : list->selectionModel()->selectedRows())
                if (index.row() < page.Rows()->rowCount())
                    regions.push_back(page.Rows()->RowAt(index.row())[0] - 1);
    }
    if (regions.empty() && app.ActiveSet().selected >= 0)
        regions.push_back(app.ActiveSet().selected);
    return regions;
}

// The keys 1 .. 9 pressed in the main window or the result panel, where no box takes them as
// text.
class ClassKeys final : public QObject {
public:
    ClassKeys(COstranaApp& app, QObject* parent) : QObject(parent), m_app(app) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter on the application also sees events sent to objects that are not widgets; the
        // type test makes the cast to QWidget further down valid.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Digits on the keypad carry KeypadModifier, which is masked out so that they count too;
        // with Ctrl, Alt or Shift held the key passes on.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->key() < Qt::Key_1 ||
            key->key() > Qt::Key_9)
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // A combo box keeps its digits only when it is editable; on a fixed list they still choose
        // a class.
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
            qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
            (qobject_cast<QComboBox*>(widget) && static_cast<QComboBox*>(widget)->isEditable()))
            return false;
        QWidget* window = widget->window();
        ResultDlg* panel = m_app.MainWindow() ? m_app.MainWindow()->findChild<ResultDlg*>() : nullptr;
        if (window != m_app.MainWindow() && (!panel || window != panel->window()))
            return false;
        ClassKey(m_app, key->key() - Qt::Key_1);
        // The key is consumed even when ClassKey does nothing, as during a run.
        return true;
    }

private:
    COstranaApp& m_app;
};

CellClassesDlg* Dialog(COstranaApp& app)
{
    return app.MainWindow() ? app.MainWindow()->findChild<CellClassesDlg*>() : nullptr;
}

} // namespace

void ClassKey(COstranaApp& app, int cls)
{
    if (app.IsRunActive())
        return;
    // With six classes, key 7 arrives as index 6 and is turned away here; the current class stays
    // and the message names 7.
    if (cls < 0 || static_cast<std::size_t>(cls) >= app.m_classes.size()) {
        app.ShowStatusText(res::Tr(res::kStatusNoSuchClass).arg(cls + 1));
        return;
    }
    Workflow& flow = app.Flow();
    flow.SetCurrentClass(cls);
    const QString name = QString::fromStdString(app.m_classes[static_cast<std::size_t>(cls)].name);
    const std::vector<int> regions = SelectedRegions(app);
    // The current class has changed by now whether or not a region takes it, so the other message
    // reports that alone.
    if (!regions.empty() && flow.SetRegionClass(regions, cls))
        app.ShowStatusText(res::Tr(res::kStatusRegionsClassed).arg(regions.size()).arg(name));
    else
        app.ShowStatusText(res::Tr(res::kStatusCurrentClass).arg(name));
    RefreshClassesDialog(app);
}

void InstallClassKeys(COstranaApp& app)
{
    if (!app.MainWindow())
        return;
    // It goes with the main window, and Qt takes it off the application's filters then.
    qApp->installEventFilter(new ClassKeys(app, app.MainWindow()));
}

void OpenClassesDialog(COstranaApp& app)
{
    CellClassesDlg* dialog = Dialog(app);
    if (!dialog) {
        if (!app.MainWindow())
            return;
        // The main window owns it, and it goes with the main window.
        dialog = new CellClassesDlg();
        if (!dialog->Create(app.MainWindow())) {
            delete dialog;
            return;
        }
    }
    dialog->Open();
}

void RefreshClassesDialog(COstranaApp& app)
{
    if (CellClassesDlg* dialog = Dialog(app); dialog && dialog->isVisible())
        dialog->ShowClasses();
}

} // namespace classcommands
