/*
 * Builds documents with their frames and views in the main window's MDI area, and passes Qt's
 * paint, mouse, timer and close events on to overridable hooks. DocTemplate makes the three
 * objects, links them and keeps the list of open documents. Document and view point at each other,
 * so whichever goes first has to clear the other's pointer: a view takes itself out of the
 * document's list, and RemoveDocument nulls the pointer in views that are left. A destroyed
 * frame's signal frees its document, except in CloseAllDocuments, which cuts that signal and frees
 * the document itself.
 */
#include "platform/doc_view.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QStyleOptionTitleBar>
#include <QTimerEvent>
#include <algorithm>

#include "platform/app_base.h"
#include "platform/commands.h"
#include "platform/device_context.h"
#include "platform/handlers.h"
#include "platform/mdi_frame.h"

namespace platform {

Document::~Document() = default;

// ---------------------------------------------------------------- View

View::View()
{
    // Without tracking, Qt reports moves only while a button is held, and OnMouseMove would miss
    // plain hovering.
    setMouseTracking(true);
    // Together with the automatic fill below, this makes Qt paint the background before
    // paintEvent, so OnDraw need not cover every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(true);
}

View::~View()
{
    // The pointer is null when RemoveDocument has already freed the document. Otherwise the view
    // must leave the list, because RemoveDocument and CloseAllDocuments follow the pointers in it.
    if (m_pDocument) {
        auto& views = m_pDocument->m_views;
        views.erase(std::remove(views.begin(), views.end(), this), views.end());
    }
}

bool View::OnCommand(int id)
{
    if (id == ID_FILE_PRINT) {
        OnFilePrint();
        return true;
    }
    return false;
}

void View::Invalidate() { update(); }

void View::SetTimer(int id, int milliseconds)
{
    // Setting an id that is already running replaces its timer. Without this call the old Qt timer
    // would keep firing with no entry left in the map to stop it by.
    KillTimer(id);
    m_timers[id] = startTimer(milliseconds);
}

void View::KillTimer(int id)
{
    auto it = m_timers.find(id);
    if (it != m_timers.end()) {
        killTimer(it->second);
        m_timers.erase(it);
    }
}

// Prints one page by running the same OnDraw that paints the screen, on a painter opened on the
// printer. A cancelled dialog or a painter that cannot start ends the command with nothing drawn.
void View::OnFilePrint()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!RunPrintDialog(this, printer))
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    // Printed images keep their exact pixels (PDF output would otherwise be JPEG-compressed).
    painter.setRenderHint(QPainter::LosslessImageRendering);
    const QSize content = PrintSize();
    const QRect page = painter.viewport();
    if (content.width() > 0 && content.height() > 0 && page.width() > 0 && page.height() > 0) {
        // The smaller ratio keeps the proportions and fits both sides: content of 800x600 on a
        // page of 4800x6600 gives min(6, 11) = 6, so it prints 4800x3600. An empty content or page
        // size skips the scaling, which also avoids a division by zero.
        const double scale = std::min(static_cast<double>(page.width()) / content.width(),
                                      static_cast<double>(page.height()) / content.height());
        painter.scale(scale, scale);
    }
    // The rectangle is in content units, since the painter's scale already maps them to the page.
    DeviceContext dc(painter, QRect(QPoint(0, 0), content));
    OnDraw(dc);
    painter.end();
}

void View::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    DeviceContext dc(painter, event->rect());
    OnDraw(dc);
}

void View::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(p);
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(p);
}

// Qt delivers the second press of a double click here instead of to mousePressEvent, so a double
// click gives one OnLButtonDown, then OnLButtonDblClk, not two OnLButtonDown calls.
void View::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(p);
    else if (event->button() == Qt::RightButton)
        OnRButtonDblClk(p);
}

void View::mouseMoveEvent(QMouseEvent* event) { OnMouseMove(event->position().toPoint()); }

void View::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(event->position().toPoint());
}

// Translates Qt's timer id back to the id given to SetTimer. Timers not in the map, such as those
// QWidget itself may run, go to the base class.
void View::timerEvent(QTimerEvent* event)
{
    for (const auto& [id, qtId] : m_timers) {
        if (qtId == event->timerId()) {
            // OnTimer may call SetTimer or KillTimer and so change the map; returning straight
            // afterwards keeps the loop from stepping on an iterator that is no longer valid.
            OnTimer(id);
            return;
        }
    }
    QWidget::timerEvent(event);
}

// ---------------------------------------------------------------- ChildFrame

namespace {
// One flag for all frames: while it is set, closeEvent does not ask OnClose.
bool g_shuttingDown = false;
}

namespace {

// Title bars of frames whose flags leave out the close box. The styles draw a close box whenever
// a title bar has a system menu; this one leaves it out, moves the other buttons into its place
// and gives the title the room.
class TitleBarStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        if (control == CC_TitleBar && WithoutCloseBox(option)) {
            // The option is const and belongs to the caller, so the button is taken out of a copy.
            // It must also leave activeSubControls, or the style could still be told that a
            // missing button is pressed or hovered.
            QStyleOptionTitleBar copy(*qstyleoption_cast<const QStyleOptionTitleBar*>(option));
            copy.subControls &= ~SC_TitleBarCloseButton;
            if (copy.activeSubControls & SC_TitleBarCloseButton)
                copy.activeSubControls = SC_None;
            QProxyStyle::drawComplexControl(control, &copy, painter, widget);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sc,
                         const QWidget* widget) const override
    {
        const QRect base = QProxyStyle::subControlRect(control, option, sc, widget);
        if (control != CC_TitleBar || !WithoutCloseBox(option))
            return base;
        // Asks the base style directly, because this class's own answer for the close button is an
        // empty rectangle.
        const QRect close = QProxyStyle::subControlRect(control, option, SC_TitleBarCloseButton, widget);
        // The distance from the button next to the close box to the close box itself.
        int nearest = -1;
        for (SubControl button : {SC_TitleBarMaxButton, SC_TitleBarNormalButton, SC_TitleBarMinButton,
                                  SC_TitleBarShadeButton, SC_TitleBarUnshadeButton,
                                  SC_TitleBarContextHelpButton}) {
            const QRect r = QProxyStyle::subControlRect(control, option, button, widget);
            if (r.isValid() && r.right() < close.left())
                nearest = std::max(nearest, r.right());
        }
        // Example: with the close box at 180..195 and the nearest button ending at 178, the shift
        // is 195 - 178 = 17. A button at 163..178 then lands on 180..195, and a title ending at
        // 146 grows to 163. With no button to the left of the close box the shift is 0.
        const int shift = close.isValid() && nearest >= 0 ? close.right() - nearest : 0;
        switch (sc) {
        case SC_TitleBarCloseButton:
            // An empty rectangle leaves no area in which a click could hit the close button.
            return QRect();
        case SC_TitleBarLabel: {
            QRect label = base;
            // With no neighbouring button to move, the title itself takes the room up to the close
            // box's right edge.
            if (close.isValid())
                label.setRight(nearest >= 0 ? label.right() + shift : std::max(label.right(), close.right()));
            return label;
        }
        case SC_TitleBarSysMenu:
            return base;
        default:
            return base.isValid() ? base.translated(shift, 0) : base;
        }
    }

private:
    static bool WithoutCloseBox(const QStyleOptionComplex* option)
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionTitleBar*>(option);
        // The missing close hint counts only together with CustomizeWindowHint, so frames with
        // default flags keep the usual title bar.
        return bar && (bar->titleBarFlags & Qt::CustomizeWindowHint) &&
               !(bar->titleBarFlags & Qt::WindowCloseButtonHint);
    }
};

} // namespace

ChildFrame::ChildFrame()
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* style = new TitleBarStyle;
    // setStyle does not take ownership, so the frame is made the style's parent and frees it.
    style->setParent(this);
    setStyle(style);
}

ChildFrame::~ChildFrame()
{
    // The view goes first: QWidget's destructor emits destroyed before it deletes the children,
    // and that signal deletes the document the view still points to.
    delete widget();
    m_pView = nullptr;
}

// The flag stays as set until the next call; CloseAllDocuments therefore saves the old value and
// puts it back.
void ChildFrame::SetShuttingDown(bool shuttingDown) { g_shuttingDown = shuttingDown; }
bool ChildFrame::ShuttingDown() { return g_shuttingDown; }

// Works from the client rectangle outwards. With decorations of 4 left, 24 top, 4 right and 4
// bottom, a client of 200x100 at (50, 60) gives a frame of 208x128 at (46, 36).
void ChildFrame::PlaceWithClientSize(QPoint topLeft, QSize clientSize)
{
    // Positions in the workspace are taken from its origin: a workspace left scrolled would put
    // the window at a place the scroll bars can no longer bring back into view.
    if (QMdiArea* area = mdiArea()) {
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->minimum());
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->minimum());
    }
    const QRect client(topLeft, clientSize);
    MoveWindow(client.marginsAdded(Decorations()));
    // The workspace keeps scroll bars that an earlier place or size needed (a window that comes
    // back to the same place sends it nothing): it is told to measure its windows again.
    if (QMdiArea* area = mdiArea()) {
        QResizeEvent measure(area->viewport()->size(), area->viewport()->size());
        QCoreApplication::sendEvent(area->viewport(), &measure);
    }
}

QMargins ChildFrame::Decorations() const
{
    // The decorations are what the frame adds around its widget; before the frame has been
    // laid out, the style tells them.
    QWidget* inner = widget();
    if (inner && isVisible() && inner->geometry().isValid() && !inner->size().isEmpty()) {
        const QRect g = inner->geometry();
        // QRect::right() is the last pixel inside, hence the extra 1: in a frame 208 wide, a
        // widget at x = 4 and 200 wide has right() = 203, and 208 - 203 - 1 = 4.
        return QMargins(g.left(), g.top(), width() - g.right() - 1, height() - g.bottom() - 1);
    }
    const int fw = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int th = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    return QMargins(fw, th, fw, fw);
}

QPoint ChildFrame::ClientTopLeft() const
{
    const QWidget* inner = widget();
    QMdiArea* area = mdiArea();
    if (!inner || !area)
        return pos();
    const QScrollBar* h = area->horizontalScrollBar();
    const QScrollBar* v = area->verticalScrollBar();
    // mapTo gives the position as scrolled; adding the scroll offset turns it back into a position
    // from the workspace's origin. Without a widget or an area the frame's own position is
    // returned.
    return inner->mapTo(area->viewport(), QPoint(0, 0)) +
           QPoint(h->value() - h->minimum(), v->value() - v->minimum());
}

QSize ChildFrame::ClientRoom(QPoint topLeft) const
{
    QMdiArea* area = mdiArea();
    if (!area)
        return QSize();
    const QMargins decorations = Decorations();
    const QSize workspace = area->maximumViewportSize();
    // Only the right and bottom decorations are subtracted, as the left and top ones lie before
    // topLeft. In a workspace 800 wide, x = 10 and a right border of 4 leave 786.
    return QSize(workspace.width() - topLeft.x() - decorations.right(),
                 workspace.height() - topLeft.y() - decorations.bottom());
}

void ChildFrame::MoveWindow(const QRect& frameRect)
{
    setGeometry(frameRect);
    // Asks for a repaint even if the geometry did not change, in which case Qt would send none.
    if (widget())
        widget()->update();
}

// OnClose can refuse by returning false, and the ignored event keeps the frame open. Once
// accepted, WA_DeleteOnClose has the frame deleted, which in turn removes its document.
void ChildFrame::closeEvent(QCloseEvent* event)
{
    if (g_shuttingDown || OnClose())
        QMdiSubWindow::closeEvent(event);
    else
        event->ignore();
}

// ---------------------------------------------------------------- DocTemplate

DocTemplate::DocTemplate(int resourceId, QString docString, std::function<Document*()> makeDocument,
                         std::function<ChildFrame*()> makeFrame, std::function<View*()> makeView)
    : m_resourceId(resourceId), m_docString(std::move(docString)),
      m_makeDocument(std::move(makeDocument)), m_makeFrame(std::move(makeFrame)),
      m_makeView(std::move(makeView))
{
}

// Frames go while the document list still exists, since they are closed through it.
DocTemplate::~DocTemplate() { CloseAllDocuments(); }

QString DocTemplate::DocStringField(int n) const
{
    const QStringList fields = m_docString.split(QLatin1Char('\n'));
    // Fields past the end are empty: "Main\nPicture" gives "Picture" for 1 and an empty string for
    // 2. n must not be negative.
    return n < fields.size() ? fields[n] : QString();
}

// The main window is checked before anything is made, so a null return leaves no half-built
// document behind.
Document* DocTemplate::OpenDocumentFile(const QString* path)
{
    AppBase* app = AppBase::Current();
    MdiFrameBase* main = app ? app->MainWindow() : nullptr;
    if (!main || !main->MdiArea())
        return nullptr;

    Document* doc = m_makeDocument();
    doc->m_pTemplate = this;
    m_documents.push_back(doc);
    if (path) {
        doc->SetPathName(*path);
        doc->SetTitle(QFileInfo(*path).fileName());
    } else {
        // The counter rises only for untitled documents and does not go back when one closes, so
        // numbers are not reused within a template.
        doc->SetTitle(DocStringField(1) + QString::number(++m_untitledCount));
    }

    ChildFrame* frame = m_makeFrame();
    View* view = m_makeView();
    view->m_pDocument = doc;
    doc->m_views.push_back(view);
    frame->m_pView = view;
    frame->setWidget(view);
    frame->setWindowTitle(doc->Title());
    // Runs before the frame joins the MDI area, so that flags changed by an override are in place
    // when it is first shown.
    frame->PreCreateWindow();
    // The main window is the context object, so the connection ends with it. The lambda holds this
    // template, whose destructor closes the remaining frames first.
    QObject::connect(frame, &QObject::destroyed, main, [this, doc]() { RemoveDocument(doc); });
    main->MdiArea()->addSubWindow(frame);
    frame->show();
    // Comes before Serialize: an override of OnInitialUpdate sees the path and title but not yet
    // the loaded data.
    view->OnInitialUpdate();
    if (path)
        doc->Serialize(true);
    main->MdiArea()->setActiveSubWindow(frame);
    main->UpdateFrameTitle();
    return doc;
}

// A document that is not listed is ignored, so a second call for the same pointer does no harm.
void DocTemplate::RemoveDocument(Document* doc)
{
    auto it = std::find(m_documents.begin(), m_documents.end(), doc);
    if (it == m_documents.end())
        return;
    m_documents.erase(it);
    // The frame announces its end before its children go: its views outlive the document by a
    // moment and must not reach back into it.
    for (View* view : doc->m_views)
        view->m_pDocument = nullptr;
    delete doc;
}

void DocTemplate::CloseAllDocuments()
{
    // Deleting a frame deletes its view; the frame's destroyed signal removes the document.
    const bool wasShuttingDown = ChildFrame::ShuttingDown();
    ChildFrame::SetShuttingDown(true);
    while (!m_documents.empty()) {
        Document* doc = m_documents.back();
        // A copy is needed because each deleted view erases itself from the document's own list
        // during the loop.
        std::vector<View*> views = doc->m_views;
        bool deleted = false;
        for (View* v : views) {
            if (auto* frame = qobject_cast<ChildFrame*>(v->parentWidget())) {
                // Cuts the link to RemoveDocument, so the document stays valid until all its views
                // are gone and is freed once, below.
                QObject::disconnect(frame, &QObject::destroyed, nullptr, nullptr);
                delete frame;
            } else {
                delete v;
            }
        }
        auto it = std::find(m_documents.begin(), m_documents.end(), doc);
        if (it != m_documents.end()) {
            m_documents.erase(it);
            deleted = true;
        }
        // Freed only if it was still listed; one that is missing has already been freed by
        // RemoveDocument.
        if (deleted)
            delete doc;
    }
    ChildFrame::SetShuttingDown(wasShuttingDown);
}

} // namespace platform
