#pragma once
#include <QDialog>
#include <QFont>
#include <QRect>
#include <QString>
#include <map>
#include <string>
#include <vector>

namespace platform {

enum class ControlKind {
    Static,        // text label
    Edit,          // single-line edit box
    Button,        // push button
    DefButton,     // default push button
    CheckButton,   // check box with push-button look (stays pressed while on)
    CheckBox,      // ordinary check box
    GroupBox,
    Tab,           // tab control; pages are laid over its display area
    Slider,        // horizontal slider
    ListView,      // report list view
    Progress,
    Icon,          // picture of an icon
    Swatch,        // empty static used as a colour swatch
    ComboBox,      // drop-down list; the dialog fills its items; a choice by the user is a command
};

// Style flags of a control template.
enum ControlStyle : unsigned {
    kHidden = 1u << 0,
    kReadOnly = 1u << 1,
    kDigitsOnly = 1u << 2,
    kTabStop = 1u << 3,
    kBorder = 1u << 4,
    kAutoHScroll = 1u << 5,
    kMultiSelect = 1u << 6,
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;
    int x, y, cx, cy; // dialog units
    unsigned style = 0;
};

struct DialogTemplate {
    int id;
    const char* caption;
    const char* fontFace;
    int pointSize;
    int x, y, cx, cy; // dialog units
    bool child;       // a page inside another window rather than a top-level window
    std::vector<ControlTemplate> controls;
};

// The font a template names, mapped to what this platform has, and its dialog base units.
QFont DialogFont(const char* face, int pointSize);
QSize DialogBaseUnits(const char* face, int pointSize);

class Dialog;

// Moves values between a dialog's members and its controls.
class DataExchange {
public:
    DataExchange(Dialog* dialog, bool saveAndValidate)
        : m_pDialog(dialog), m_saveAndValidate(saveAndValidate)
    {
    }
    bool SaveAndValidate() const { return m_saveAndValidate; }
    bool Failed() const { return m_failed; }

    // Integer text: a box that holds no integer shows the integer message, gets the focus with
    // its text selected, and keeps the member; the exchange then stops.
    void Text(int id, int& value);
    void Text(int id, std::string& value);
    void Check(int id, int& value);

private:
    Dialog* m_pDialog;
    bool m_saveAndValidate;
    bool m_failed = false;
};

// A dialog built from a template table. Modeless dialogs are created with Create (top-level
// tool windows or child pages), modal ones run with DoModal.
class Dialog : public QDialog {
    Q_OBJECT
public:
    explicit Dialog(const DialogTemplate& dialogTemplate);
    ~Dialog() override;

    // Creates the window and its controls and runs OnInitDialog. A child page is placed inside
    // `parent`; a top-level dialog floats over it.
    bool Create(QWidget* parent);
    int DoModal(QWidget* parent = nullptr);
    void EndDialog(int result);

    QWidget* control(int id) const;
    template <class T>
    T* controlAs(int id) const
    {
        return qobject_cast<T*>(control(id));
    }
    const DialogTemplate& Template() const { return m_template; }

    // Moves the members to the controls (false) or back (true).
    bool UpdateData(bool saveAndValidate = true);
    QRect MapDialogRect(const QRect& dialogUnits) const;
    QSize ClientSize() const;

    void SetWindowText(const QString& text) { setWindowTitle(text); }
    QString ControlText(int id) const;
    void SetControlText(int id, const QString& text);

    static void SetIntegerMessage(const QString& text);
    static const QString& IntegerMessage();

protected:
    virtual void DoDataExchange(DataExchange&) {}
    virtual bool OnInitDialog();
    // BN_CLICKED of a button.
    virtual void OnCommand(int /*id*/) {}
    // EN_CHANGE of an edit box.
    virtual void OnEditChange(int /*id*/) {}
    // TCN_SELCHANGE of a tab control.
    virtual void OnTabChange(int /*id*/) {}
    // A slider moved (by mouse or keyboard).
    virtual void OnHScroll(int /*id*/) {}
    // NM_CLICK of a list view: a left click on it, rows or empty space, once the selection
    // has followed the click. Keyboard moves of the selection send none.
    virtual void OnListClick(int /*id*/) {}
    // The caption's close box; the default hides a modeless dialog and cancels a modal one.
    virtual void OnClose();
    // A modeless window of its own (not a panel or a page): Escape closes it as its close box
    // does. Call before the window is shown.
    void SetEscapeCloses(bool closes) { m_escapeCloses = closes; }
    virtual void OnOK();
    virtual void OnCancel();

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    void accept() override;

private:
    void BuildControls();
    // One control of the template, by kind.
    QWidget* CreateControl(const ControlTemplate& c);
    QWidget* CreateEdit(const ControlTemplate& c);
    QWidget* CreateButton(const ControlTemplate& c, const QString& text);
    QWidget* CreateSlider(const ControlTemplate& c);
    QWidget* CreateListView(const ControlTemplate& c);
    friend class DataExchange;

    DialogTemplate m_template;
    std::map<int, QWidget*> m_controls;
    bool m_modal = false;
    bool m_escapeCloses = false;
    bool m_updating = false;
};

} // namespace platform
