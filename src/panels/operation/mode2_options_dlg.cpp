/*
 * Edits the application's Mode 2 options in place, with no separate confirming step. ShowOptions
 * copies the options into the controls and Chosen builds options from the controls. Apply joins
 * the two directions: it stores what Chosen returns, updates the mask preview, calls m_changed and
 * then lets ShowThreshold display the resulting threshold or the reason there is none. User
 * changes arrive through OnCommand, OnEditChange and OnHScroll and end in Apply. Each showing
 * reloads the controls first, and closing hides the dialog and switches the preview off.
 */
#include "panels/operation/mode2_options_dlg.h"

#include <algorithm>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include "app/ostrana_app.h"
#include "platform/commands.h"
#include "core/pipeline/declump_stage.h"
#include "res/dialog_declump.h"
#include "res/dialog_mode2_options.h"
#include "res/strings_declump.h"
#include "res/strings_mode2.h"
#include "res/tr.h"

Mode2OptionsDlg::Mode2OptionsDlg(std::function<void()> changed)
    : platform::Dialog(res::Mode2OptionsDialog()), m_changed(std::move(changed))
{
    SetEscapeCloses(true);
}

bool Mode2OptionsDlg::OnInitDialog()
{
    platform::Dialog::OnInitDialog();
    auto* source = controlAs<QComboBox>(res::IDC_MODE2_SOURCE);
    // The order matters: ShowOptions and Chosen take index 0 as Window and index 1 as Threshold.
    source->addItem(res::Tr(res::kMode2SourceWindow));
    source->addItem(res::Tr(res::kMode2SourceThreshold));
    auto* channel = controlAs<QComboBox>(res::IDC_MODE2_CHANNEL);
    // The channel and method indexes are cast straight to their enums, so the name tables must
    // keep the enums' order.
    for (const char* name : res::kMode2ChannelNames)
        channel->addItem(res::Tr(name));
    auto* method = controlAs<QComboBox>(res::IDC_MODE2_METHOD);
    for (const char* name : res::kMode2MethodNames)
        method->addItem(res::Tr(name));
    auto* objects = controlAs<QComboBox>(res::IDC_MODE2_OBJECTS);
    objects->addItem(res::Tr(res::kMode2Dark));
    objects->addItem(res::Tr(res::kMode2Bright));
    auto* value = controlAs<QSlider>(res::IDC_MODE2_VALUE);
    value->setRange(0, 255);
    auto* split = controlAs<QComboBox>(res::IDC_DECLUMP_SPLIT);
    // Same rule as above: the index is cast to mode2::Split, so the names follow the order of that
    // enum.
    for (const char* name : {res::kDeclumpNone, res::kDeclumpShape, res::kDeclumpIntensity})
        split->addItem(res::Tr(name));
    // Comes last because an index can be selected only once its item exists, and a value set
    // before the range could be cut to the old one.
    ShowOptions();
    return true;
}

void Mode2OptionsDlg::Open()
{
    show();
    raise();
    activateWindow();
}

void Mode2OptionsDlg::ShowOptions()
{
    const COstranaApp* app = COstranaApp::Get();
    if (!app)
        return;
    const mode2::Options& o = app->m_mode2;
    // Blocks the slider until the function returns, so placing it is not taken for a move by the
    // user, which would switch the method to Value.
    const QSignalBlocker b1(controlAs<QSlider>(res::IDC_MODE2_VALUE));
    controlAs<QComboBox>(res::IDC_MODE2_SOURCE)->setCurrentIndex(o.source == mode2::MaskSource::Window ? 0 : 1);
    controlAs<QComboBox>(res::IDC_MODE2_CHANNEL)->setCurrentIndex(static_cast<int>(o.channel));
    controlAs<QComboBox>(res::IDC_MODE2_METHOD)->setCurrentIndex(static_cast<int>(o.method));
    controlAs<QComboBox>(res::IDC_MODE2_OBJECTS)->setCurrentIndex(o.objects == mode2::Objects::Dark ? 0 : 1);
    controlAs<QSlider>(res::IDC_MODE2_VALUE)->setValue(o.value);
    {
        // Filling these fields must not look like typing: a change signal halfway could run Apply
        // while later controls still hold old contents, and those would be stored.
        const QSignalBlocker b2(controlAs<QComboBox>(res::IDC_DECLUMP_SPLIT));
        const QSignalBlocker b3(controlAs<QLineEdit>(res::IDC_DECLUMP_DISTANCE));
        controlAs<QComboBox>(res::IDC_DECLUMP_SPLIT)->setCurrentIndex(static_cast<int>(o.split));
        controlAs<QLineEdit>(res::IDC_DECLUMP_DISTANCE)->setText(QString::number(o.splitDistance));
        controlAs<QCheckBox>(res::IDC_DECLUMP_FILL_HOLES)->setChecked(o.fillHoles);
        controlAs<QCheckBox>(res::IDC_DECLUMP_EXCLUDE_EDGES)->setChecked(o.excludeEdges);
        const QSignalBlocker b4(controlAs<QLineEdit>(res::IDC_CIRC_MIN));
        const QSignalBlocker b5(controlAs<QLineEdit>(res::IDC_CIRC_MAX));
        controlAs<QCheckBox>(res::IDC_CIRC_FILTER)->setChecked(o.circularity);
        controlAs<QLineEdit>(res::IDC_CIRC_MIN)->setText(QString::number(o.circularityMin));
        controlAs<QLineEdit>(res::IDC_CIRC_MAX)->setText(QString::number(o.circularityMax));
    }
    ShowThreshold();
}

mode2::Options Mode2OptionsDlg::Chosen() const
{
    mode2::Options o;
    // Starts from the held options, so whatever the controls cannot supply, such as invalid
    // bounds, keeps its value.
    if (const COstranaApp* app = COstranaApp::Get())
        o = app->m_mode2;
    o.source = controlAs<QComboBox>(res::IDC_MODE2_SOURCE)->currentIndex() == 1 ? mode2::MaskSource::Threshold
                                                                               : mode2::MaskSource::Window;
    // currentIndex() is -1 when nothing is selected; max turns that into the first item instead of
    // an invalid enum value.
    o.channel = static_cast<mode2::Channel>(std::max(0, controlAs<QComboBox>(res::IDC_MODE2_CHANNEL)->currentIndex()));
    o.method = static_cast<mode2::Method>(std::max(0, controlAs<QComboBox>(res::IDC_MODE2_METHOD)->currentIndex()));
    o.objects = controlAs<QComboBox>(res::IDC_MODE2_OBJECTS)->currentIndex() == 1 ? mode2::Objects::Bright
                                                                                 : mode2::Objects::Dark;
    // With the other methods the slider shows the computed threshold. If the held value is 90 and
    // the slider has been moved to a computed 140, the 90 is kept until the method becomes Value.
    if (o.method == mode2::Method::Value)
        o.value = controlAs<QSlider>(res::IDC_MODE2_VALUE)->value();
    o.split = static_cast<mode2::Split>(std::clamp(controlAs<QComboBox>(res::IDC_DECLUMP_SPLIT)->currentIndex(), 0, 2));
    bool number = false;
    const int distance = controlAs<QLineEdit>(res::IDC_DECLUMP_DISTANCE)->text().toInt(&number);
    // Text that is no whole number also gives 0, and so does -3 through the clamp.
    o.splitDistance = number ? std::clamp(distance, 0, mode2::kMaxSplitDistance) : 0; // empty: estimated
    o.fillHoles = controlAs<QCheckBox>(res::IDC_DECLUMP_FILL_HOLES)->isChecked();
    o.excludeEdges = controlAs<QCheckBox>(res::IDC_DECLUMP_EXCLUDE_EDGES)->isChecked();
    // The bounds as typed when they make a range within 0 .. 1; else the ones held stay.
    o.circularity = controlAs<QCheckBox>(res::IDC_CIRC_FILTER)->isChecked();
    bool minNumber = false, maxNumber = false;
    const double lo = controlAs<QLineEdit>(res::IDC_CIRC_MIN)->text().toDouble(&minNumber);
    const double hi = controlAs<QLineEdit>(res::IDC_CIRC_MAX)->text().toDouble(&maxNumber);
    // The bounds change together or not at all: 0.4 and 0.8 are taken, while 0.9 and 0.8 leave
    // both old bounds, as can happen halfway through typing.
    if (minNumber && maxNumber && lo >= 0 && lo <= hi && hi <= 1) {
        o.circularityMin = lo;
        o.circularityMax = hi;
    }
    return o;
}

void Mode2OptionsDlg::OnCommand(int id)
{
    switch (id) {
    case res::IDC_MODE2_CHANNEL:
    case res::IDC_MODE2_METHOD:
    case res::IDC_MODE2_OBJECTS:
        // Choosing how the threshold is made chooses the threshold as the mask source.
        controlAs<QComboBox>(res::IDC_MODE2_SOURCE)->setCurrentIndex(1);
        // Runs after the source is set, because Chosen reads it from the combo box.
        Apply();
        break;
    case res::IDC_MODE2_SOURCE:
    // The preview check is no part of the options; Apply reads it separately and passes it to the
    // workflow.
    case res::IDC_MODE2_PREVIEW:
    case res::IDC_DECLUMP_SPLIT:
    case res::IDC_DECLUMP_FILL_HOLES:
    case res::IDC_DECLUMP_EXCLUDE_EDGES:
    case res::IDC_CIRC_FILTER:
        Apply();
        break;
    default:
        break;
    }
}

void Mode2OptionsDlg::OnEditChange(int id)
{
    if (id == res::IDC_DECLUMP_DISTANCE || id == res::IDC_CIRC_MIN || id == res::IDC_CIRC_MAX)
        Apply();
}

void Mode2OptionsDlg::OnHScroll(int id)
{
    if (id != res::IDC_MODE2_VALUE)
        return;
    // Moving the slider sets the threshold by hand, as the image tools' threshold dialogs do.
    controlAs<QComboBox>(res::IDC_MODE2_SOURCE)->setCurrentIndex(1);
    // Must precede Apply. With another method left selected, Chosen would ignore the slider, and
    // ShowThreshold could move it back to the computed threshold.
    controlAs<QComboBox>(res::IDC_MODE2_METHOD)->setCurrentIndex(static_cast<int>(mode2::Method::Value));
    Apply();
}

void Mode2OptionsDlg::Apply()
{
    COstranaApp* app = COstranaApp::Get();
    if (!app)
        return;
    app->m_mode2 = Chosen();
    const bool preview = controlAs<QCheckBox>(res::IDC_MODE2_PREVIEW)->isChecked();
    // A hidden dialog does not turn the preview on, even with its box checked.
    app->Flow().SetMaskPreview(preview && isVisible(), app->m_mode2);
    // Called once the options are stored, so a listener reading them from the application finds
    // the new ones.
    if (m_changed)
        m_changed();
    ShowThreshold();
}

void Mode2OptionsDlg::ShowThreshold()
{
    COstranaApp* app = COstranaApp::Get();
    if (!app)
        return;
    const mode2::Options& o = app->m_mode2;
    const bool threshold = o.source == mode2::MaskSource::Threshold;
    // These four controls matter only to a threshold mask, so they are disabled while the source
    // is the window.
    for (int id : {res::IDC_MODE2_CHANNEL, res::IDC_MODE2_METHOD, res::IDC_MODE2_VALUE, res::IDC_MODE2_OBJECTS})
        control(id)->setEnabled(threshold);
    // Both texts start empty and are written at the end in each case, which removes a message left
    // from the previous options.
    QString t;
    QString state;
    if (threshold && !app->m_imageLoaded) {
        state = res::Tr(res::kMode2NoImage);
    } else if (threshold) {
        // The workflow plans the preview's mask whether it is shown or not.
        app->Flow().SetMaskPreview(app->Flow().IsMaskPreviewOn(), o);
        mode2::MaskRefusal refusal = mode2::MaskRefusal::None;
        // The plan may be null; the refusal then selects the message, and a refusal not handled
        // below leaves the state text empty.
        const mode2::MaskPlan* plan = app->Flow().MaskPreview(&refusal);
        if (plan && plan->report.threshold) {
            t = QString::asprintf(res::Tr(res::kMode2ThresholdIs).toUtf8().constData(), plan->report.value);
            if (o.method != mode2::Method::Value) {
                // Without the blocker this move could reach OnHScroll, which would turn the
                // automatic method into Value.
                const QSignalBlocker block(controlAs<QSlider>(res::IDC_MODE2_VALUE));
                controlAs<QSlider>(res::IDC_MODE2_VALUE)->setValue(plan->report.value);
            }
        } else if (refusal == mode2::MaskRefusal::NoPixels) {
            state = res::Tr(res::kMode2NoPixels);
        } else if (refusal == mode2::MaskRefusal::NoThreshold) {
            state = res::Tr(res::kMode2NoThreshold);
        }
    }
    SetControlText(res::IDC_MODE2_T, t);
    SetControlText(res::IDC_MODE2_STATE, state);
}

void Mode2OptionsDlg::showEvent(QShowEvent* event)
{
    platform::Dialog::showEvent(event);
    // The controls are refreshed before Apply. In the reverse order, old control contents would
    // overwrite options changed elsewhere while the dialog was hidden.
    ShowOptions();
    Apply();
}

// Nothing is left to store here, since Apply has already stored each change.
void Mode2OptionsDlg::OnOK() { OnClose(); }

void Mode2OptionsDlg::OnClose()
{
    hide();
    // The preview check box keeps its state, so a checked preview comes back through Apply at the
    // next showing.
    if (COstranaApp* app = COstranaApp::Get())
        app->Flow().SetMaskPreview(false, app->m_mode2);
}
