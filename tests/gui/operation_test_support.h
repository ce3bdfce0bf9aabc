/*
 * Lets a test watch which pages the program refreshes and drive the operation panel with user
 * input. RecordingPages puts itself and a nested histogram object into the page pointers of an
 * AnalysisState, so refreshes sent through those pointers end up in its logs instead of the real
 * pages, until its destructor restores the old pointers. OperationFixture looks up the panel, its
 * pages and their controls afresh at each call, and sends mouse and key events straight to the
 * widgets.
 */
#pragma once
// Shared by the operation panel tests: the fixture that reaches the panel and its pages, user
// input helpers, and stand-ins for the result pages that record the refreshes they receive.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <string>
#include <vector>

#include "core/state/page_interfaces.h"
#include "gui/support/app_fixture.h"
#include "panels/operation/function_dlg.h"
#include "panels/operation/tab_dlg1.h"
#include "panels/operation/tab_dlg2.h"
#include "res/dialog_function.h"
#include "res/dialog_mode_pages.h"

// Records every refresh of the list, histogram and information pages, in order, together with
// what the analysis state looked like at that moment.
class RecordingPages : public TabListOps, public TabHistogramOps, public FileInfoOps {
public:
    explicit RecordingPages(const AnalysisState& state) : m_state(state) {}
    // The state points at this object and m_histogram refers back to it, so a copy would log into
    // the original and restore the pages a second time.
    RecordingPages(const RecordingPages&) = delete;
    RecordingPages& operator=(const RecordingPages&) = delete;
    // Puts back the pages that were installed before.
    ~RecordingPages() override
    {
        // Null until Install runs, so a recorder that was never installed leaves the state alone.
        // Nested recorders must be destroyed in reverse order of installing, or an older set of
        // pointers is put back too early.
        if (m_pInstalledIn) {
            m_pInstalledIn->m_pTabList = m_pPreviousList;
            m_pInstalledIn->m_pTabHistogram = m_pPreviousHistogram;
            m_pInstalledIn->m_pFileInfoDlg = m_pPreviousInfo;
        }
    }

    void ClearList() override { Log("ClearList"); }
    void SetupColumns() override { Log("SetupColumns"); }
    void FillManualRows() override { Log("FillManualRows"); }
    void FillAutoRows() override { Log("FillAutoRows"); }
    void RemoveLastManualRow() override { Log("RemoveLastManualRow"); }
    void RedrawPage() override { Log("RedrawPage"); }
    bool IsLabelShown() override { return false; }
    COLORREF GetSelectionColor() override { return 0; }

    void RecomputeHistogram() override
    {
        // Gets one entry per recompute, not per logged call, so its indexes don't line up with
        // those of calls.
        histogramReadyAtRecompute.push_back(m_state.m_histogramReady);
        Log("RecomputeHistogram");
    }

    void ShowCursorInfo(int, int, int, int, int, int) override { Log("ShowCursorInfo"); }
    void ShowImageSize() override { Log("ShowImageSize"); }
    void ShowFileName() override { Log("ShowFileName"); }
    void UpdateInfo() override { Log("UpdateInfo"); }
    void ClearResultFields() override { Log("ClearResultFields"); }

    // Installs the stand-ins; the histogram's RedrawPage is logged apart from the list's.
    void Install(AnalysisState& state)
    {
        m_pInstalledIn = &state;
        m_pPreviousList = state.m_pTabList;
        m_pPreviousHistogram = state.m_pTabHistogram;
        m_pPreviousInfo = state.m_pFileInfoDlg;
        state.m_pTabList = this;
        state.m_pTabHistogram = &m_histogram;
        state.m_pFileInfoDlg = this;
    }

    std::vector<std::string> calls;
    std::vector<int> resultCountsAtCall; // m_manual.count + m_auto.count at each call
    std::vector<bool> histogramReadyAtRecompute;

private:
    // A separate object is needed because a single RedrawPage override in RecordingPages would
    // answer for both the list and the histogram under one name.
    class Histogram : public TabHistogramOps {
    public:
        explicit Histogram(RecordingPages& owner) : m_owner(owner) {}
        void RecomputeHistogram() override { m_owner.RecomputeHistogram(); }
        void RedrawPage() override { m_owner.Log("Histogram.RedrawPage"); }

    private:
        RecordingPages& m_owner;
    };

    void Log(const char* name)
    {
        calls.emplace_back(name);
        // Pushed together with the name, so index i in both vectors is the same call. With 3
        // manual and 0 automatic results, a refresh before they are dropped logs 3, one after logs
        // 0.
        resultCountsAtCall.push_back(m_state.m_manual.count + m_state.m_auto.count);
    }

    const AnalysisState& m_state;
    Histogram m_histogram{*this};
    AnalysisState* m_pInstalledIn = nullptr;
    TabListOps* m_pPreviousList = nullptr;
    TabHistogramOps* m_pPreviousHistogram = nullptr;
    FileInfoOps* m_pPreviousInfo = nullptr;
};

class OperationFixture : public AppFixture {
protected:
    // The panel must already exist as a FunctionDlg, since the cast result is dereferenced
    // unchecked.
    FunctionDlg& Panel() { return *dynamic_cast<FunctionDlg*>(App().m_pFunctionDlg); }
    TAB_DLG1& Page1() { return Panel().Page1(); }
    TAB_DLG2& Page2() { return Panel().Page2(); }
    QTabBar* Tabs() { return Panel().controlAs<QTabBar>(res::IDC_FUNC_TAB); }
    QSlider* Slider(int id) { return Panel().controlAs<QSlider>(id); }
    QLineEdit* Edit(int id) { return Panel().controlAs<QLineEdit>(id); }
    QPushButton* AreaEntry() { return Panel().controlAs<QPushButton>(res::IDC_FUNC_AREA_ENTRY); }
    QPushButton* Start() { return Page1().controlAs<QPushButton>(res::IDC_PAGE1_START); }
    QPushButton* TargetPick() { return Page2().controlAs<QPushButton>(res::IDC_PAGE2_TARGET_PICK); }

    // A click on a tab, as the mouse gives it.
    void ClickTab(int index)
    {
        QTabBar* tabs = Tabs();
        const QPoint p = tabs->tabRect(index).center();
        QMouseEvent press(QEvent::MouseButtonPress, p, tabs->mapToGlobal(p), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tabs, &press);
        // The held buttons are those after the event, so the release carries none while the press
        // carries the left one. sendEvent delivers at once, so the handlers have run when ClickTab
        // returns.
        QMouseEvent release(QEvent::MouseButtonRelease, p, tabs->mapToGlobal(p), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tabs, &release);
    }

    static void Key(QWidget* target, int key, const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &release);
    }

    static void Type(QWidget* target, const QString& text)
    {
        // The character code doubles as the key code: '5' is 0x35, the same as Qt::Key_5, but 'a'
        // is 0x61 while Qt::Key_A is 0x41. Text fields insert the event's text, so letters still
        // arrive as typed.
        for (QChar c : text)
            Key(target, c.unicode(), QString(c));
    }

    QString Text(platform::Dialog& dialog, int id) { return dialog.ControlText(id); }
};
