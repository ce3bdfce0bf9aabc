#include "platform/dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>
#include <QTableView>
#include <qdrawutil.h>
#include <algorithm>
#include <functional>

#include "platform/handlers.h"
#include "platform/ui_text.h"

namespace platform {

namespace {
QString g_integerMessage = QStringLiteral("整数を入力してください。");

int MulDiv(int a, int b, int c) { return static_cast<int>((static_cast<long long>(a) * b + c / 2) / c); }

// A report list view that tells its dialog of left clicks after the view has updated the
// selection (a press may change it, a release may finish it).
// A group box drawn as the templates place it: the frame fills the control's rect but for its
// top edge, which runs through the middle of the title, and the title interrupts the line near
// the left end. (The Qt styles put the title above the frame, which then starts a whole text
// line lower, through the first row of controls.)
class GroupBoxControl : public QGroupBox {
public:
    GroupBoxControl(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

    // The frame's top edge, in the box's coordinates.
    int FrameTop() const { return fontMetrics().height() / 2; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        const QString text = title();
        QRect titleRect;
        if (!text.isEmpty()) {
            const int indent = metrics.averageCharWidth();
            const int padding = 2;
            const int width = metrics.horizontalAdvance(QString(text).remove(QLatin1Char('&'))) + 2 * padding;
            titleRect = QRect(indent, 0, std::min(width, this->width() - 2 * indent), metrics.height());
        }
        painter.save();
        // The line stops at the title, whatever lies behind the box.
        if (titleRect.isValid())
            painter.setClipRegion(QRegion(rect()).subtracted(QRegion(titleRect)));
        // An etched line drawn here: the styles' group box frame (Fusion's) moves itself below
        // a title line of its own.
        qDrawShadeRect(&painter, rect().adjusted(0, FrameTop(), 0, 0), palette(), true, 1, 0);
        painter.restore();
        if (titleRect.isValid())
            painter.drawItemText(titleRect, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(), text,
                                 QPalette::WindowText);
    }
};

// The column titles of a list view, cut with the header's elide mode where a column is too
// narrow. Qt 6.4's style passes the header's elide mode on to the label drawing no further
// (CE_Header copies the option as a plain QStyleOptionHeader), so the title is elided here, in
// the label rect the style will draw it in.
class ListViewHeader : public QHeaderView {
public:
    ListViewHeader(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent)
    {
        setSectionsClickable(true);
        setTextElideMode(Qt::ElideRight);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        m_paintedSection = rect;
        QHeaderView::paintSection(painter, rect, logicalIndex);
        m_paintedSection = QRect();
    }
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        // Only while painting: size hints measure the whole title.
        if (m_paintedSection.isNull() || textElideMode() == Qt::ElideNone)
            return;
        QStyleOptionHeader measured(*option);
        measured.rect = m_paintedSection;
        const QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, &measured, this);
        option->text = option->fontMetrics.elidedText(option->text, textElideMode(), label.width());
    }

private:
    mutable QRect m_paintedSection;
};

class ListViewControl : public QTableView {
public:
    ListViewControl(QWidget* parent, std::function<void()> onClick)
        : QTableView(parent), m_onClick(std::move(onClick))
    {
        setHorizontalHeader(new ListViewHeader(Qt::Horizontal, this));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const bool left = event->button() == Qt::LeftButton;
        QTableView::mouseReleaseEvent(event);
        if (left && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// A tab control: the tabs along the top and, below them, the framed display area over which
// the dialog lays its pages.
class TabControl : public QTabBar {
public:
    explicit TabControl(QWidget* parent) : QTabBar(parent)
    {
        setExpanding(false);
        setDrawBase(false);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QStylePainter painter(this);
            QStyleOptionTabWidgetFrame frame;
            frame.initFrom(this);
            const int tabHeight = count() > 0 ? tabRect(0).height() : sizeHint().height();
            const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
            frame.rect = QRect(0, tabHeight - overlap, width(), height() - tabHeight + overlap);
            frame.shape = shape();
            frame.tabBarSize = QSize(tabHeight > 0 ? width() : 0, tabHeight);
            painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
        }
        // The tabs, the selected one last. The style paints a selected tab on below its rect
        // into the frame (its join with a tab widget's pane), which here would leave a block of
        // the tab's colour over the display area: the tabs end two rows into the frame's top.
        QStylePainter painter(this);
        const int tabHeight = count() > 0 ? tabRect(0).height() : 0;
        const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
        painter.setClipRect(QRect(0, 0, width(), tabHeight - overlap + 2) & event->rect());
        const int selected = currentIndex();
        for (int i = 0; i < count(); ++i) {
            if (i == selected)
                continue;
            QStyleOptionTab tab;
            initStyleOption(&tab, i);
            painter.drawControl(QStyle::CE_TabBarTab, tab);
        }
        if (selected >= 0) {
            QStyleOptionTab tab;
            initStyleOption(&tab, selected);
            painter.drawControl(QStyle::CE_TabBarTab, tab);
        }
    }
};
} // namespace

QFont DialogFont(const char* face, int pointSize)
{
    // The dialog faces are Windows faces; here a sans family with Japanese coverage stands in.
    // Sizes are in pixels as a 96 dpi screen shows the point size.
    Q_UNUSED(face);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(MulDiv(pointSize, 96, 72));
    return font;
}

QSize DialogBaseUnits(const char* face, int pointSize)
{
    // The base units of the Windows dialog fonts at 96 dpi. They are fixed rather than measured:
    // the stand-in font has taller line spacing, and layouts keep their proportions this way.
    // At 8 pt the units are one pixel wider than the Windows ones: the stand-in has full-width
    // kana where the Japanese dialog font has proportional ones, and labels such as
    // "マスクピクセル数" (52 units) or "クリップボードに追加" (66 units) must show whole.
    Q_UNUSED(face);
    if (pointSize <= 8)
        return {7, 13};
    return {7, 15};
}

// ---------------------------------------------------------------- DataExchange

void DataExchange::Text(int id, int& value)
{
    if (m_failed)
        return;
    auto* edit = m_pDialog->controlAs<QLineEdit>(id);
    if (!edit)
        return;
    if (!m_saveAndValidate) {
        const QString text = QString::number(value);
        if (edit->text() != text)
            edit->setText(text);
        return;
    }
    bool ok = false;
    const QString text = edit->text().trimmed();
    const long long parsed = text.toLongLong(&ok);
    if (!ok || parsed < INT_MIN || parsed > INT_MAX) {
        m_failed = true;
        MessageBox(m_pDialog, Dialog::IntegerMessage(), QString());
        // The window manager hands the activation back to whichever window it likes once the
        // message box has gone; the box's own window must be active for the typing to reach it.
        if (QWidget* top = edit->window()) {
            top->raise();
            top->activateWindow();
        }
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        return;
    }
    value = static_cast<int>(parsed);
}

void DataExchange::Text(int id, std::string& value)
{
    if (m_failed)
        return;
    QWidget* w = m_pDialog->control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (m_saveAndValidate) {
            value = edit->text().toStdString();
        } else {
            const QString text = QString::fromStdString(value);
            if (edit->text() != text)
                edit->setText(text);
        }
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        if (m_saveAndValidate)
            value = label->text().toStdString();
        else
            label->setText(QString::fromStdString(value));
    }
}

void DataExchange::Check(int id, int& value)
{
    if (m_failed)
        return;
    auto* button = qobject_cast<QAbstractButton*>(m_pDialog->control(id));
    if (!button)
        return;
    if (m_saveAndValidate)
        value = button->isChecked() ? 1 : 0;
    else
        button->setChecked(value != 0);
}

// ---------------------------------------------------------------- Dialog

Dialog::Dialog(const DialogTemplate& dialogTemplate) : m_template(dialogTemplate)
{
    setFont(DialogFont(m_template.fontFace, m_template.pointSize));
    setWindowTitle(UiText(m_template.caption));
}

Dialog::~Dialog() = default;

void Dialog::SetIntegerMessage(const QString& text) { g_integerMessage = text; }
const QString& Dialog::IntegerMessage() { return g_integerMessage; }

QRect Dialog::MapDialogRect(const QRect& du) const
{
    const QSize base = DialogBaseUnits(m_template.fontFace, m_template.pointSize);
    const int left = MulDiv(du.left(), base.width(), 4);
    const int top = MulDiv(du.top(), base.height(), 8);
    const int right = MulDiv(du.left() + du.width(), base.width(), 4);
    const int bottom = MulDiv(du.top() + du.height(), base.height(), 8);
    return QRect(left, top, right - left, bottom - top);
}

QSize Dialog::ClientSize() const
{
    return MapDialogRect(QRect(0, 0, m_template.cx, m_template.cy)).size();
}

bool Dialog::Create(QWidget* parent)
{
    if (m_template.child) {
        setParent(parent, Qt::Widget);
    } else {
        setParent(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    }
    setFixedSize(ClientSize());
    BuildControls();
    hide();
    return OnInitDialog();
}

int Dialog::DoModal(QWidget* parent)
{
    setParent(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(ClientSize());
    BuildControls();
    m_modal = true;
    if (!OnInitDialog())
        return -1;
    return exec();
}

void Dialog::EndDialog(int result)
{
    if (m_modal)
        done(result);
    else
        hide();
}

void Dialog::BuildControls()
{
    if (!m_controls.empty())
        return;
    int anonymous = -1000;
    for (const ControlTemplate& c : m_template.controls) {
        QWidget* w = CreateControl(c);
        w->setGeometry(MapDialogRect(QRect(c.x, c.y, c.cx, c.cy)));
        w->setFocusPolicy((c.style & kTabStop) || c.kind == ControlKind::Edit || c.kind == ControlKind::Slider
                              ? Qt::StrongFocus
                              : (c.kind == ControlKind::Static || c.kind == ControlKind::GroupBox
                                     ? Qt::NoFocus
                                     : w->focusPolicy()));
        w->setObjectName(QString::number(c.id));
        if (c.style & kHidden)
            w->hide();
        m_controls[c.id >= 0 ? c.id : anonymous--] = w;
    }
}

QWidget* Dialog::CreateControl(const ControlTemplate& c)
{
    const QString text = UiText(c.text);
    const int id = c.id;
    switch (c.kind) {
    case ControlKind::Static:
    case ControlKind::Swatch: {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case ControlKind::Icon: {
        auto* label = new QLabel(this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case ControlKind::Edit:
        return CreateEdit(c);
    case ControlKind::Button:
    case ControlKind::DefButton:
    case ControlKind::CheckButton:
        return CreateButton(c, text);
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(text, this);
        connect(box, &QCheckBox::clicked, this, [this, id]() { OnCommand(id); });
        return box;
    }
    case ControlKind::GroupBox: {
        auto* group = new GroupBoxControl(text, this);
        group->lower();
        return group;
    }
    case ControlKind::Tab: {
        auto* tab = new TabControl(this);
        connect(tab, &QTabBar::currentChanged, this, [this, id]() { OnTabChange(id); });
        return tab;
    }
    case ControlKind::Slider:
        return CreateSlider(c);
    case ControlKind::ListView:
        return CreateListView(c);
    case ControlKind::Progress: {
        auto* bar = new QProgressBar(this);
        bar->setTextVisible(false);
        return bar;
    }
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(this);
        connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this, id]() { OnCommand(id); });
        return combo;
    }
    }
    return new QLabel(this);
}

QWidget* Dialog::CreateEdit(const ControlTemplate& c)
{
    const int id = c.id;
    auto* edit = new QLineEdit(this);
    edit->setReadOnly(c.style & kReadOnly);
    edit->setFrame(true);
    edit->setTextMargins(0, 0, 0, 0);
    if (c.style & kDigitsOnly)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    connect(edit, &QLineEdit::textChanged, this, [this, id]() {
        if (!m_updating)
            OnEditChange(id);
    });
    return edit;
}

QWidget* Dialog::CreateButton(const ControlTemplate& c, const QString& text)
{
    const int id = c.id;
    auto* button = new QPushButton(text, this);
    button->setAutoDefault(false);
    button->setDefault(c.kind == ControlKind::DefButton);
    button->setCheckable(c.kind == ControlKind::CheckButton);
    connect(button, &QPushButton::clicked, this, [this, id]() {
        if (id == 1)
            OnOK();
        else if (id == 2)
            OnCancel();
        else
            OnCommand(id);
    });
    return button;
}

QWidget* Dialog::CreateSlider(const ControlTemplate& c)
{
    const int id = c.id;
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setTickPosition(QSlider::NoTicks);
    // Every user move of the slider ends in a scroll notification; positions set by code (with
    // signals blocked) do not.
    connect(slider, &QSlider::valueChanged, this, [this, id]() {
        if (!m_updating)
            OnHScroll(id);
    });
    connect(slider, &QSlider::sliderReleased, this, [this, id]() { OnHScroll(id); });
    return slider;
}

QWidget* Dialog::CreateListView(const ControlTemplate& c)
{
    const int id = c.id;
    auto* table = new ListViewControl(this, [this, id]() { OnListClick(id); });
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode((c.style & kMultiSelect) ? QAbstractItemView::ExtendedSelection
                                                     : QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 2);
    return table;
}

QWidget* Dialog::control(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

QString Dialog::ControlText(int id) const
{
    QWidget* w = control(id);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return QString();
}

void Dialog::SetControlText(int id, const QString& text)
{
    QWidget* w = control(id);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
}

bool Dialog::UpdateData(bool saveAndValidate)
{
    DataExchange dx(this, saveAndValidate);
    const bool wasUpdating = m_updating;
    if (!saveAndValidate)
        m_updating = true; // writing the controls raises no change notifications
    DoDataExchange(dx);
    m_updating = wasUpdating;
    return !dx.Failed();
}

bool Dialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void Dialog::OnClose()
{
    if (m_modal)
        done(QDialog::Rejected);
    else
        hide();
}

void Dialog::OnOK()
{
    if (m_modal && UpdateData(true))
        done(QDialog::Accepted);
}

void Dialog::OnCancel()
{
    if (m_modal)
        done(QDialog::Rejected);
}

void Dialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
    OnClose();
}

void Dialog::keyPressEvent(QKeyEvent* event)
{
    // Modeless panels and pages ignore Enter and Escape; modal dialogs take them as OK and Cancel,
    // and a modeless window that asked for it closes on Escape.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_modal) {
            if (event->key() == Qt::Key_Escape)
                OnCancel();
            else
                OnOK();
        } else if (m_escapeCloses && event->key() == Qt::Key_Escape) {
            OnClose();
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Dialog::reject()
{
    if (m_modal)
        OnCancel();
}

void Dialog::accept()
{
    if (m_modal)
        OnOK();
}

} // namespace platform
