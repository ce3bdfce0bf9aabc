/*
 * Runs the operation panel and keeps its members, its controls and the application object's mode
 * in step. Slider moves end in OnHScroll, which copies the positions into the members that
 * GetToleranceOffsets hands out; the pixel limits and the area switch go through UpdateData
 * instead. A tab change ends in OnSelchangeTab, which shows one page and sets the application's
 * mode, unless a run is active. The application object holds pointers to the two pages, registered
 * in OnInitDialog and withdrawn in the destructor.
 */
#include "panels/operation/function_dlg.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>

#include "app/ostrana_app.h"
#include "res/defaults.h"
#include "res/dialog_function.h"
#include "res/strings.h"
#include "res/strings_operation.h"
#include "res/tr.h"

namespace {

// Ranges and positions set by code raise no scroll notification.
void InitSlider(QSlider* slider, int minimum, int maximum, int position)
{
    if (!slider)
        return;
    // Both calls below can emit valueChanged: setRange moves a position that lies outside the new
    // range.
    const QSignalBlocker blocker(slider);
    slider->setRange(minimum, maximum);
    slider->setValue(position);
}

int Position(const QSlider* slider) { return slider ? slider->value() : 0; }

} // namespace

FunctionDlg::FunctionDlg() : platform::Dialog(res::FunctionDialog()) {}

FunctionDlg::~FunctionDlg()
{
    // The panel goes with the main window; nothing may reach it or its pages afterwards.
    COstranaApp* app = COstranaApp::Get();
    // The application object may already be gone when the panel is destroyed.
    if (!app)
        return;
    // Each pointer is cleared only while it still refers to this panel or its own page, so one
    // registered by another panel survives.
    if (app->m_pFunctionDlg == this)
        app->m_pFunctionDlg = nullptr;
    if (app->m_pModePage1 == &m_page1)
        app->m_pModePage1 = nullptr;
    if (app->m_pModePage2 == &m_page2)
        app->m_pModePage2 = nullptr;
}

void FunctionDlg::DoDataExchange(platform::DataExchange& dx)
{
    // The sliders are not exchanged here; their values reach the members through InitSliders and
    // OnHScroll.
    dx.Text(res::IDC_FUNC_MAX_PIXELS, m_maxPixelCount);
    dx.Text(res::IDC_FUNC_MIN_PIXELS, m_minPixelCount);
    dx.Check(res::IDC_FUNC_AREA_ENTRY, m_areaEntry);
}

bool FunctionDlg::OnInitDialog()
{
    m_tab = controlAs<QTabBar>(res::IDC_FUNC_TAB);
    m_sliderLowR = controlAs<QSlider>(res::IDC_FUNC_LOW_R);
    m_sliderHighR = controlAs<QSlider>(res::IDC_FUNC_HIGH_R);
    m_sliderLowG = controlAs<QSlider>(res::IDC_FUNC_LOW_G);
    m_sliderHighG = controlAs<QSlider>(res::IDC_FUNC_HIGH_G);
    m_sliderLowB = controlAs<QSlider>(res::IDC_FUNC_LOW_B);
    m_sliderHighB = controlAs<QSlider>(res::IDC_FUNC_HIGH_B);
    platform::Dialog::OnInitDialog();

    SetWindowText(res::Tr(res::kMenuOperationPanel));
    const QString initialRange = res::Tr(res::kOpRangeInitial);
    SetControlText(res::IDC_FUNC_RANGE_R, initialRange);
    SetControlText(res::IDC_FUNC_RANGE_G, initialRange);
    SetControlText(res::IDC_FUNC_RANGE_B, initialRange);

    // Needs the slider pointers fetched above, and must come before UpdateData(false), which
    // writes the default limits into the boxes.
    InitSliders();
    m_areaEntry = 0;

    // The first tab selection happens in here. The area switch is already 0, so that selection
    // does not try to clear a page's check.
    CreatePages();

    if (COstranaApp* app = COstranaApp::Get()) {
        app->m_pModePage1 = &m_page1;
        app->m_pModePage2 = &m_page2;
    }

    // Client area as the template gives it; the frame's top-left corner at (10, 50).
    move(10, 50);
    update();

    UpdateData(false);
    return true;
}

void FunctionDlg::InitSliders()
{
    using namespace res::defaults;
    for (QSlider* low : {m_sliderLowR, m_sliderLowG, m_sliderLowB})
        InitSlider(low, kLowOffsetMin, kLowOffsetMax, kLowOffset);
    for (QSlider* high : {m_sliderHighR, m_sliderHighG, m_sliderHighB})
        InitSlider(high, kHighOffsetMin, kHighOffsetMax, kHighOffset);
    // With signals blocked no scroll handler runs, so the members are given the same defaults by
    // hand.
    m_lowR = m_lowG = m_lowB = kLowOffset;
    m_highR = m_highG = m_highB = kHighOffset;
    m_maxPixelCount = kMaxPixelCount;
    m_minPixelCount = kMinPixelCount;
}

void FunctionDlg::CreatePages()
{
    if (!m_page1.Create(this) || !m_page2.Create(this))
        return;
    // The rectangle is the first page's client size with its corner at (20, 40) in the panel, the
    // place below the tab bar where both pages lie on top of each other.
    const QRect rect = QRect(QPoint(0, 0), m_page1.ClientSize()).translated(20, 40);
    // Both pages take the first page's size (the two templates differ by a unit).
    m_page1.setFixedSize(rect.size());
    m_page1.move(rect.topLeft());
    m_page2.setFixedSize(rect.size());
    m_page2.move(rect.topLeft());
    bool inserted = false;
    if (m_tab) {
        // Inserting the first tab selects it; the mode selection below runs once instead.
        const QSignalBlocker blocker(m_tab);
        // insertTab returns the index it used. The second tab is tried only when the first got
        // index 0, because OnSelchangeTab relies on 0 being manual and 1 automatic.
        inserted = m_tab->insertTab(0, res::Tr(res::kOpTabMode1)) == 0 &&
                   m_tab->insertTab(1, res::Tr(res::kOpTabMode2)) == 1;
    }
    if (inserted)
        OnSelchangeTab();
}

void FunctionDlg::OnCommand(int id)
{
    switch (id) {
    case res::IDC_FUNC_AREA_ENTRY:
        OnAreaEntryClicked();
        break;
    case res::IDC_FUNC_AREA_CLEAR:
        OnClearArea();
        break;
    default:
        break;
    }
}

void FunctionDlg::OnEditChange(int id)
{
    if (id == res::IDC_FUNC_MAX_PIXELS || id == res::IDC_FUNC_MIN_PIXELS)
        OnLimitChanged();
}

void FunctionDlg::OnTabChange(int id)
{
    if (id == res::IDC_FUNC_TAB)
        OnSelchangeTab();
}

void FunctionDlg::SelectModeTab(Mode mode)
{
    if (!m_tab)
        return;
    const int index = mode == MODE_MANUAL ? 0 : 1;
    // QTabBar emits nothing when the index stays the same, so in that case the handler is called
    // directly to set page and mode.
    if (m_tab->currentIndex() != index)
        m_tab->setCurrentIndex(index); // the tab bar's signal takes it the way of a click
    else
        OnSelchangeTab();
}

void FunctionDlg::OnSelchangeTab()
{
    COstranaApp* app = COstranaApp::Get();
    if (app && app->IsRunActive() && m_tab) {
        // The mode decides the fill colour and the results shown: the tab of the running mode
        // stays selected.
        const QSignalBlocker blocker(m_tab);
        // The blocker keeps this reset from coming back into this handler as another tab change.
        m_tab->setCurrentIndex(app->m_mode == MODE_MANUAL ? 0 : 1);
        return;
    }
    // Without a tab bar the index is -1: both pages are hidden and the mode stays as it was.
    const int sel = m_tab ? m_tab->currentIndex() : -1;
    m_page1.setVisible(sel == 0);
    m_page2.setVisible(sel == 1);
    if (app) {
        if (sel == 0)
            app->m_mode = MODE_MANUAL;
        else if (sel == 1)
            app->m_mode = MODE_AUTO;
    }
    // Comes after the mode is set, because ClearActivePageCheck chooses the page by m_mode.
    if (m_areaEntry == 1)
        ClearActivePageCheck();
}

void FunctionDlg::OnHScroll(int /*id*/)
{
    // All six positions are read whichever slider moved, so the id is ignored and
    // SetToleranceOffsets can pass 0.
    m_lowR = Position(m_sliderLowR);
    m_highR = Position(m_sliderHighR);
    m_lowG = Position(m_sliderLowG);
    m_highG = Position(m_sliderHighG);
    m_lowB = Position(m_sliderLowB);
    m_highB = Position(m_sliderHighB);
    // The named byte array keeps the UTF-8 text alive for the three calls using constData().
    const QByteArray format = res::Tr(res::kOpRangeFormat).toUtf8();
    SetControlText(res::IDC_FUNC_RANGE_R, QString::asprintf(format.constData(), m_lowR, m_highR));
    SetControlText(res::IDC_FUNC_RANGE_G, QString::asprintf(format.constData(), m_lowG, m_highG));
    SetControlText(res::IDC_FUNC_RANGE_B, QString::asprintf(format.constData(), m_lowB, m_highB));
    UpdateData(false);
}

void FunctionDlg::OnLimitChanged()
{
    // The members follow every keystroke; a box without a number gets its last value back,
    // selected, so that the next digits typed replace it.
    const bool valid = UpdateData(true);
    UpdateData(false);
    if (!valid) {
        // The focused box is taken to be the one being typed in.
        if (auto* edit = qobject_cast<QLineEdit*>(focusWidget()))
            edit->selectAll();
    }
}

void FunctionDlg::OnAreaEntryClicked()
{
    if (const COstranaApp* app = COstranaApp::Get(); app && app->IsRunActive()) {
        // Refused during a run: the button shows the member's state again.
        UpdateData(false);
        return;
    }
    // The button has toggled itself already; the member follows it.
    if (m_areaEntry == 0) {
        m_areaEntry = 1;
        // Area entry and the active page's own check exclude each other, so switching one on
        // clears the other.
        ClearActivePageCheck();
    } else {
        m_areaEntry = 0;
    }
}

void FunctionDlg::OnClearArea()
{
    if (COstranaApp* app = COstranaApp::Get())
        app->Flow().ClearSearchArea();
}

void FunctionDlg::OnClose()
{
    // Closing only hides the window, so the pages, their registered pointers and the entered
    // values remain for the next time it is shown.
    if (COstranaApp* app = COstranaApp::Get())
        app->m_functionDlgVisible = false;
    hide();
}

void FunctionDlg::SetToleranceOffsets(int lowR, int highR, int lowG, int highG, int lowB, int highB)
{
    const std::pair<QSlider*, int> positions[] = {{m_sliderLowR, lowR}, {m_sliderHighR, highR},
                                                  {m_sliderLowG, lowG}, {m_sliderHighG, highG},
                                                  {m_sliderLowB, lowB}, {m_sliderHighB, highB}};
    for (const auto& [slider, value] : positions) {
        if (!slider)
            continue;
        const QSignalBlocker blocker(slider);
        // setValue limits the value to the slider's range. OnHScroll then reads the position back,
        // so the members hold the limited value and not the one passed in.
        slider->setValue(value);
    }
    // The members and range texts follow the sliders as after the user's scroll.
    OnHScroll(0);
}

void FunctionDlg::SetMaskPixelLimits(int maxCount, int minCount)
{
    // The members are set before the write to the controls; a read first would replace them with
    // the boxes' old contents.
    m_maxPixelCount = maxCount;
    m_minPixelCount = minCount;
    UpdateData(false);
}

bool FunctionDlg::IsAreaEntryOn() { return m_areaEntry == 1; }

void FunctionDlg::GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB,
                                      int& highB)
{
    // Brings the box and switch members up to date; the offsets below come from the last OnHScroll
    // or InitSliders.
    UpdateData(true);
    lowR = m_lowR;
    highR = m_highR;
    lowG = m_lowG;
    highG = m_highG;
    lowB = m_lowB;
    highB = m_highB;
}

void FunctionDlg::GetMaskPixelLimits(int& maxCount, int& minCount)
{
    UpdateData(true);
    maxCount = m_maxPixelCount;
    minCount = m_minPixelCount;
    // Writes the values just returned back, so the boxes show what the caller works with.
    UpdateData(false);
}

void FunctionDlg::ClearAreaEntry()
{
    m_areaEntry = 0;
    UpdateData(false);
}

void FunctionDlg::ClearActivePageCheck()
{
    COstranaApp* app = COstranaApp::Get();
    if (!app)
        return;
    // The page is reached through the application's pointers, which are null until OnInitDialog
    // registers them; the call then does nothing.
    if (app->m_mode == MODE_MANUAL) {
        if (app->m_pModePage1)
            app->m_pModePage1->ClearStart();
    } else if (app->m_mode == MODE_AUTO) {
        if (app->m_pModePage2)
            app->m_pModePage2->ClearTargetPick();
    }
}

void FunctionDlg::ShowPanel(bool show) { setVisible(show); }
