/*
 * Carries the panels' settings between the running program and the settings::PanelSettings record
 * that a settings file is read into or written from. Collect builds the record from the
 * application object and the panels that exist; Apply goes the other way, setting the panels, the
 * application's fields and the workflow, and redraws at the end. The search area is entered
 * through the workflow's own calls, after a check of its points against the image. ErrorText is
 * separate from both and turns a reading or writing error into a message for the user.
 */
#include "app/panel_settings.h"

#include "app/class_commands.h"
#include "app/ostrana_app.h"
#include "platform/mdi_frame.h"
#include "panels/operation/function_dlg.h"
#include "panels/result/result_dlg.h"
#include "res/tr.h"
#include "res/strings_settings.h"

namespace panelsettings {
namespace {

// RgbOf and RefOf undo each other: index 0 is red, 1 green, 2 blue. RefOf({255, 128, 0}) gives
// MakeColorRef(255, 128, 0), and RgbOf turns that back into {255, 128, 0}.
settings::Rgb RgbOf(COLORREF c) { return {RedOf(c), GreenOf(c), BlueOf(c)}; }
COLORREF RefOf(const settings::Rgb& c) { return MakeColorRef(c[0], c[1], c[2]); }

// The panels themselves (the page pointers may stand for something else in between).
FunctionDlg* OperationPanel(COstranaApp& app)
{
    // Null without a main window or while it has no such child, so callers test the result before
    // use.
    return app.MainWindow() ? app.MainWindow()->findChild<FunctionDlg*>() : nullptr;
}
ResultDlg* ResultPanel(COstranaApp& app)
{
    return app.MainWindow() ? app.MainWindow()->findChild<ResultDlg*>() : nullptr;
}

QByteArray Utf8(const std::string& s) { return QByteArray::fromStdString(s); }

// Replaces the search area as a whole or leaves it alone: each reason to refuse is tested before
// the held area is cleared.
void ApplyArea(COstranaApp& app, const std::vector<Point>& area)
{
    Workflow& flow = app.Flow();
    // Without an image there are no bounds to test points against. A file without an area passes
    // silently, as the user loses nothing by it.
    if (!app.m_imageLoaded) {
        if (!area.empty())
            app.ShowStatusText(res::Tr(res::kStatusSettingsAreaNoImage));
        return;
    }
    // A separate pass over the points before any change: if the third of five lies outside, the
    // held area stays and the status text names point 3 (i is 2, shown from 1) with its
    // coordinates.
    for (std::size_t i = 0; i < area.size(); ++i) {
        if (!flow.IsInsideImage(area[i].x, area[i].y)) {
            app.ShowStatusText(QString::asprintf(res::Tr(res::kStatusSettingsAreaOutside).toUtf8().constData(),
                                                 static_cast<int>(i + 1),
                                                 area[i].x, area[i].y));
            return;
        }
    }
    // What the user does: クリア of a held area, then the points, then the double click.
    if (app.m_areaPointCount > 0 || app.m_areaClosed)
        flow.ClearSearchArea();
    // An empty area in the file means no search area. The held one is already cleared here, so
    // this return leaves none.
    if (area.empty())
        return;
    for (const Point& p : area)
        flow.AddAreaPoint(p.x, p.y);
    flow.CloseSearchArea();
}

} // namespace

// Starts from the start values, so a setting whose panel or page does not exist keeps a valid
// value in the record. Without the operation panel, for example, the tolerance offsets and pixel
// limits are those of StartValues().
settings::PanelSettings Collect(COstranaApp& app)
{
    settings::PanelSettings s = settings::StartValues();
    if (FunctionDlgOps* panel = app.m_pFunctionDlg) {
        panel->GetToleranceOffsets(s.low[0], s.high[0], s.low[1], s.high[1], s.low[2], s.high[2]);
        // The maximum comes before the minimum, here and in Apply's SetMaskPixelLimits; the two
        // calls must keep the same order or a round trip swaps the limits.
        panel->GetMaskPixelLimits(s.maxCount, s.minCount);
    }
    if (app.m_pModePage1)
        s.fillManual = RgbOf(app.m_pModePage1->GetFillColor());
    if (app.m_pModePage2)
        s.fillAuto = RgbOf(app.m_pModePage2->GetFillColor());
    // Held by the application object, not by a page, so it is read even when no panel exists.
    s.target = {app.m_targetColor[0], app.m_targetColor[1], app.m_targetColor[2]};
    if (TabListOps* list = app.m_pTabList) {
        s.label = list->IsLabelShown();
        s.highlight = RgbOf(list->GetSelectionColor());
    }
    // Only a closed area is a search area; points still being entered are not one yet.
    if (app.m_areaClosed)
        for (int i = 0; i < app.m_areaPointCount; ++i)
            s.area.push_back(app.m_areaPoints[static_cast<std::size_t>(i)]);
    s.range16 = app.Range16Rule();
    s.pixelSize = app.m_pixelSizeSetting;
    s.mode2 = app.m_mode2;
    s.classes = app.m_classes;
    s.currentClass = app.m_currentClass;
    return s;
}

// Each panel is looked up and tested on its own, so a missing one costs its own controls and the
// other settings still take effect. Values are stored before the page that shows them is
// refreshed, since the Show calls carry no value themselves.
void Apply(COstranaApp& app, const settings::PanelSettings& s)
{
    if (FunctionDlg* panel = OperationPanel(app)) {
        panel->SetToleranceOffsets(s.low[0], s.high[0], s.low[1], s.high[1], s.low[2], s.high[2]);
        panel->SetMaskPixelLimits(s.maxCount, s.minCount);
        panel->Page1().SetFillColor(RefOf(s.fillManual));
        panel->Page2().SetFillColor(RefOf(s.fillAuto));
    }
    app.m_targetColor = {s.target[0], s.target[1], s.target[2]};
    if (app.m_pModePage2)
        app.m_pModePage2->ShowTargetColor();
    if (ResultDlg* panel = ResultPanel(app)) {
        panel->ListPage().SetLabelShown(s.label);
        panel->ListPage().SetSelectionColor(RefOf(s.highlight));
    }
    app.SetRange16Rule(s.range16);
    app.Flow().SetPixelSizeSetting(s.pixelSize);
    if (ResultDlg* panel = ResultPanel(app))
        panel->InfoPage().ShowPixelSizeSetting();
    app.m_mode2 = s.mode2;
    if (FunctionDlg* panel = OperationPanel(app))
        panel->Page2().ShowMaskSource();
    // The list goes in before the current class, so that the number is set against the file's
    // classes and not against the list held before. The classes dialog is refreshed after both.
    app.Flow().SetCellClasses(s.classes);
    app.Flow().SetCurrentClass(s.currentClass);
    classcommands::RefreshClassesDialog(app);
    // An area that is turned down costs just the area: ApplyArea returns early with a status text,
    // and the settings above stay applied.
    ApplyArea(app, s.area);
    // The numbers and the highlight are drawn from the list page's settings.
    app.Flow().RefreshDisplay();
}

// The translated texts serve as printf formats, so each translation must keep the placeholders in
// the order and of the types passed here. For an unknown key that is the section, then the key.
QString ErrorText(const settings::Error& e)
{
    // The texts in the language of the windows (formats too).
    const auto tr = [](const char* t) { return res::Tr(t).toUtf8(); };
    // The line prefix appears for line numbers above 0; an error without a line starts with its
    // own text. The temporary byte array from tr lives until the end of the full expression, long
    // enough for asprintf to read it.
    QString text = e.line > 0 ? QString::asprintf(tr(res::kSettingsLine).constData(), e.line) : QString();
    // Named arrays keep the bytes alive while the calls below use their raw pointers. They are
    // UTF-8, as QString::asprintf expects for %s.
    const QByteArray section = Utf8(e.section);
    const QByteArray key = Utf8(e.key);
    const QByteArray value = Utf8(e.value);
    switch (e.kind) {
    case settings::ErrorKind::None:
        return {};
    case settings::ErrorKind::CannotOpen:
        return text + res::Tr(res::kSettingsCannotOpen);
    case settings::ErrorKind::CannotWrite:
        return text + res::Tr(res::kSettingsCannotWrite);
    case settings::ErrorKind::NotUtf8:
        return text + res::Tr(res::kSettingsNotUtf8);
    case settings::ErrorKind::Malformed:
        // Text from the file is passed as an argument, not as part of the format, so a percent
        // sign in it is printed as it stands.
        return text + QString::asprintf(tr(res::kSettingsMalformed).constData(), value.constData());
    case settings::ErrorKind::UnknownSection:
        return text + QString::asprintf(tr(res::kSettingsUnknownSection).constData(), section.constData());
    case settings::ErrorKind::KeyOutsideSection:
        return text + QString::asprintf(tr(res::kSettingsOutsideSection).constData(), key.constData());
    case settings::ErrorKind::UnknownKey:
        return text + QString::asprintf(tr(res::kSettingsUnknownKey).constData(), section.constData(), key.constData());
    case settings::ErrorKind::DuplicateKey:
        return text + QString::asprintf(tr(res::kSettingsDuplicateKey).constData(), section.constData(), key.constData());
    case settings::ErrorKind::TooLarge:
        return text + res::Tr(res::kSettingsTooLarge);
    // The inner switch picks the phrase for the expected form; its breaks leave that switch alone,
    // and all forms meet at the one return below. A new ValueForm needs a case here, or its phrase
    // stays empty.
    case settings::ErrorKind::BadValue: {
        QByteArray form;
        switch (e.form) {
        case settings::ValueForm::LowOffsets:
            form = tr(res::kSettingsFormLow);
            break;
        case settings::ValueForm::HighOffsets:
            form = tr(res::kSettingsFormHigh);
            break;
        case settings::ValueForm::Count:
            form = tr(res::kSettingsFormCount);
            break;
        case settings::ValueForm::Color:
            form = tr(res::kSettingsFormColor);
            break;
        case settings::ValueForm::Flag:
            form = tr(res::kSettingsFormFlag);
            break;
        case settings::ValueForm::Points:
            form = tr(res::kSettingsFormPoints);
            break;
        case settings::ValueForm::Range16:
            form = tr(res::kSettingsFormRange16);
            break;
        case settings::ValueForm::PixelSize:
            form = tr(res::kSettingsFormPixelSize);
            break;
        case settings::ValueForm::MaskSource:
            form = tr(res::kSettingsFormMask);
            break;
        case settings::ValueForm::Channel:
            form = tr(res::kSettingsFormChannel);
            break;
        case settings::ValueForm::Threshold:
            form = tr(res::kSettingsFormThreshold);
            break;
        case settings::ValueForm::Objects:
            form = tr(res::kSettingsFormObjects);
            break;
        case settings::ValueForm::Split:
            form = tr(res::kSettingsFormSplit);
            break;
        case settings::ValueForm::Distance:
            form = tr(res::kSettingsFormDistance);
            break;
        case settings::ValueForm::Circularity:
            form = tr(res::kSettingsFormCircularity);
            break;
        case settings::ValueForm::Classes:
            form = tr(res::kSettingsFormClasses);
            break;
        case settings::ValueForm::ClassNumber:
            form = tr(res::kSettingsFormClassNumber);
            break;
        }
        // Four strings in fixed order: section, key, expected form, value found.
        return text + QString::asprintf(tr(res::kSettingsBadValue).constData(), section.constData(), key.constData(), form.constData(),
                                        value.constData());
    }
    }
    // Reached for a kind that no case names; the result is then the line prefix alone, or empty
    // without a line.
    return text;
}

} // namespace panelsettings
