#pragma once
#include <QMdiSubWindow>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

namespace platform {

class DeviceContext;
class DocTemplate;
class View;

class Document : public QObject {
    Q_OBJECT
public:
    Document() = default;
    ~Document() override;

    DocTemplate* Template() const { return m_pTemplate; }
    const QString& Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }
    const QString& PathName() const { return m_pathName; }
    void SetPathName(const QString& path) { m_pathName = path; }
    const std::vector<View*>& Views() const { return m_views; }
    View* FirstView() const { return m_views.empty() ? nullptr : m_views.front(); }

    // Reads (loading) or writes the document's data.
    virtual void Serialize(bool /*loading*/) {}

private:
    friend class DocTemplate;
    friend class View;
    DocTemplate* m_pTemplate = nullptr;
    QString m_title;
    QString m_pathName;
    std::vector<View*> m_views;
};

// A view: a widget inside a child frame that draws its document through OnDraw.
class View : public QWidget {
    Q_OBJECT
public:
    View();
    ~View() override;

    Document* GetDocument() const { return m_pDocument; }
    virtual void OnInitialUpdate() {}
    virtual void OnDraw(DeviceContext& dc) = 0;
    // View-level commands (print); returns whether the command was handled.
    virtual bool OnCommand(int id);

    // Invalidates the whole client area so that it is redrawn.
    virtual void Invalidate();
    // Starts a window timer; OnTimer receives `id`.
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);

    // Mouse input in client coordinates.
    virtual void OnLButtonDown(QPoint) {}
    virtual void OnLButtonDblClk(QPoint) {}
    virtual void OnLButtonUp(QPoint) {}
    virtual void OnRButtonDown(QPoint) {}
    virtual void OnRButtonDblClk(QPoint) {}
    virtual void OnMouseMove(QPoint) {}
    virtual void OnTimer(int) {}

    // The standard print command: print dialog, then OnDraw on the printer.
    virtual void OnFilePrint();
    // The size of what OnDraw draws, used to scale printed pages.
    virtual QSize PrintSize() const { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    friend class DocTemplate;
    Document* m_pDocument = nullptr;
    std::map<int, int> m_timers; // our id -> Qt timer id
};

// A child frame in the MDI area holding one view.
class ChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    ChildFrame();
    ~ChildFrame() override;
    View* GetView() const { return m_pView; }
    // Moves and sizes the frame so that its client area (the view) shows `clientSize` with its
    // top-left corner at `topLeft` in the MDI area: the frame's border and title bar lie above
    // and to the left of that point.
    void PlaceWithClientSize(QPoint topLeft, QSize clientSize);
    // Where the client area's top-left corner stands in the MDI area, measured from its origin
    // as PlaceWithClientSize takes it (the area's scrolling left out).
    QPoint ClientTopLeft() const;
    // The largest client size that keeps the whole frame, with its client area at `topLeft`,
    // inside the MDI area as it is when it shows no scroll bars. May be empty or negative.
    QSize ClientRoom(QPoint topLeft) const;
    // Moves and sizes the whole frame.
    void MoveWindow(const QRect& frameRect);

    // Set by the application when it is shutting down, so that frames that refuse to close
    // let themselves be closed.
    static void SetShuttingDown(bool shuttingDown);
    static bool ShuttingDown();

protected:
    // Style adjustments before the frame is shown: the default keeps every button.
    virtual void PreCreateWindow() {}
    // The close box; the default closes the frame.
    virtual bool OnClose() { return true; }
    void closeEvent(QCloseEvent* event) override;

private:
    friend class DocTemplate;
    // What the frame adds around its widget: border and title bar.
    QMargins Decorations() const;
    View* m_pView = nullptr;
};

// A document template: how to make the document, frame and view of one document type.
class DocTemplate {
public:
    DocTemplate(int resourceId, QString docString, std::function<Document*()> makeDocument,
                std::function<ChildFrame*()> makeFrame, std::function<View*()> makeView);
    ~DocTemplate();

    int ResourceId() const { return m_resourceId; }
    // Field n of the document string (0 window title, 1 document name, 2 name for New).
    QString DocStringField(int n) const;
    const std::vector<Document*>& Documents() const { return m_documents; }

    // Makes a new document with its frame and view in the main window's MDI area. With a path,
    // the document is titled after the file and serialised from it; without one it is untitled
    // ("name" + running number). Returns null when the main window has no MDI area.
    Document* OpenDocumentFile(const QString* path);
    void RemoveDocument(Document* doc);
    void CloseAllDocuments();

private:
    int m_resourceId;
    QString m_docString;
    std::function<Document*()> m_makeDocument;
    std::function<ChildFrame*()> m_makeFrame;
    std::function<View*()> m_makeView;
    std::vector<Document*> m_documents;
    int m_untitledCount = 0;
};

} // namespace platform
