// Commands during work: a seeded random walk over the menu commands, the panels' buttons, the
// page controls and pointer events on the image, fired between runs and from inside the
// automatic run's pump. After every step outside a run the state must agree with itself: the
// result sets, their label maps, the list's rows, the histogram's bins and the information
// page.
#include <QSlider>
#include <QTabBar>
#include <random>

#include "core/results/info_fields.h"
#include "gui/recognition_test_support.h"
#include "res/resource_ids.h"

using namespace recogtest;

namespace {

class RandomCommands : public RecognitionFixture {
protected:
    // A fixed walk; OSTRANA_RANDOM_SEED walks another one (to look further by hand).
    std::mt19937 rng{qEnvironmentVariableIsSet("OSTRANA_RANDOM_SEED")
                         ? static_cast<unsigned>(qEnvironmentVariableIntValue("OSTRANA_RANDOM_SEED"))
                         : 20261220u};
    int steps = 0;
    int runs = 0;
    int pumpActions = 0;
    QString imagePath;

    int Pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    QPoint OnImage()
    {
        // Mostly on the image, sometimes on its border or just beyond it.
        return {Pick(loaded.width() + 4) - 2, Pick(loaded.height() + 4) - 2};
    }
    // A button the user can reach: shown and enabled.
    void PressIfShown(platform::Dialog& dialog, int id)
    {
        QPushButton* b = Button(dialog, id);
        if (b && b->isVisible() && b->isEnabled())
            b->click();
    }
    void SelectResultTab(int index)
    {
        if (auto* tabs = ResultPanel().controlAs<QTabBar>(res::IDC_RESULT_TAB); tabs && tabs->isVisible())
            tabs->setCurrentIndex(index);
    }
    void SetSlider(int id)
    {
        if (auto* s = OperationPanel().controlAs<QSlider>(id); s && s->isVisible())
            s->setValue(s->minimum() + Pick(s->maximum() - s->minimum() + 1));
    }

    // One random user action. Inside a run the same actions come from the pump, where the
    // program refuses what would change the run's input.
    void Act(bool inRun)
    {
        switch (Pick(22)) {
        case 0: Click(OnImage()); break;
        case 1: Click(OnImage(), Qt::RightButton); break;
        case 2: DoubleClick(OnImage()); break;
        case 3: Move(OnImage()); break;
        case 4: SelectModeTab(Pick(2)); break;
        case 5: SetStart(Pick(2)); break;
        case 6: SetTargetPick(Pick(2)); break;
        case 7: SetAreaEntry(Pick(2)); break;
        case 8: PressIfShown(OperationPanel(), res::IDC_FUNC_AREA_CLEAR); break;
        case 9: PressIfShown(Page1(), res::IDC_PAGE1_UNDO); break;
        case 10: PressIfShown(Page1(), res::IDC_PAGE1_CLEAR_ALL); break;
        case 11: PressIfShown(Page2(), res::IDC_PAGE2_CLEAR); break;
        case 12: // a run (inside a run the button is pressed too, and refused)
            SelectModeTab(1);
            runs += !inRun && Button(Page2(), res::IDC_PAGE2_EXECUTE)->isVisible();
            PressIfShown(Page2(), res::IDC_PAGE2_EXECUTE);
            break;
        case 13: SetLimits(Pick(3) ? 10000 : Pick(500), Pick(3) ? 10 : Pick(200)); break;
        case 14: SetSlider(res::IDC_FUNC_LOW_R + Pick(6)); break;
        case 15: SelectResultTab(Pick(3)); break;
        case 16:
            if (ListRows() > 0)
                ClickListRow(Pick(ListRows()));
            break;
        case 17: ShowNumbers(Pick(2)); break;
        case 18: PressIfShown(ResultPanel().InfoPage(), res::IDC_INFO_ADD); break;
        case 19: PressIfShown(ResultPanel().InfoPage(), res::IDC_INFO_CLEAR); break;
        case 20: {
            static const int menu[] = {res::ID_VIEW_FUNCTION_PANEL, res::ID_VIEW_RESULT_PANEL,
                                       res::ID_RANGE16_AUTO, res::ID_RANGE16_FULL, res::ID_FILE_OPEN_IMAGE};
            const int id = menu[Pick(5)];
            nextOpenPath = imagePath; // the same image again: a new image with no results
            Command(id);
            if (id == res::ID_VIEW_FUNCTION_PANEL || id == res::ID_VIEW_RESULT_PANEL)
                Command(id); // and back, so that the panels stay to be pressed
            break;
        }
        default:
            if (inRun && Pick(4) == 0)
                if (auto dialogs = ProgressWindows(); !dialogs.empty())
                    PressCancel(*dialogs.front());
            break;
        }
        ProcessEvents();
    }

    // The state against itself.
    void ExpectConsistent()
    {
        COstranaApp& app = App();
        ASSERT_FALSE(app.IsRunActive());
        if (!app.m_imageLoaded)
            return;
        const std::size_t n = app.PixelCount();
        // At most one set holds results: a click drops automatic results, a run drops all.
        ASSERT_FALSE(app.m_manual.count > 0 && app.m_auto.count > 0);
        ASSERT_GE(app.m_manual.count, 0);
        ASSERT_LE(app.m_manual.count, app.m_manual.Capacity());
        ASSERT_GE(app.m_auto.count, 0);
        ASSERT_LE(app.m_auto.count, app.m_auto.Capacity());
        // Automatic labels count exactly their regions' pixels; manual labels name held slots.
        // A mode that has not recognised yet may hold no map: no pixel is labelled there.
        ASSERT_TRUE(app.m_auto.labelMap || app.m_auto.count == 0);
        ASSERT_TRUE(app.m_manual.labelMap || app.m_manual.count == 0);
        std::vector<int> autoPixels(static_cast<std::size_t>(app.m_auto.count), 0);
        for (std::size_t i = 0; i < n; ++i) {
            const int a = app.m_auto.labelMap ? app.m_auto.labelMap[i] : -1;
            ASSERT_LT(a, app.m_auto.count) << "pixel " << i;
            if (a >= 0)
                ++autoPixels[static_cast<std::size_t>(a)];
            const int m = app.m_manual.labelMap ? app.m_manual.labelMap[i] : -1;
            ASSERT_LT(m, app.m_manual.count) << "pixel " << i;
        }
        for (int s = 0; s < app.m_auto.count; ++s) {
            const auto k = static_cast<std::size_t>(s);
            ASSERT_EQ(autoPixels[k], app.m_auto.pixelCount[k]) << "slot " << s;
            ASSERT_GE(app.m_auto.meanGray[k], 0);
            ASSERT_LE(app.m_auto.meanGray[k], 255);
        }
        for (int s = 0; s < app.m_manual.count; ++s) {
            const auto k = static_cast<std::size_t>(s);
            ASSERT_GE(app.m_manual.meanGray[k], 0);
            ASSERT_LE(app.m_manual.meanGray[k], 255);
        }
        // The list shows the rows of the results last stored, each as its region.
        const RegionSet* shown = app.m_resultMode == MODE_AUTO     ? &app.m_auto
                                 : app.m_resultMode == MODE_MANUAL ? &app.m_manual
                                                                   : nullptr;
        const int held = app.m_manual.count + app.m_auto.count;
        ASSERT_EQ(ListRows(), shown ? shown->count : 0) << "held " << held;
        if (shown)
            ExpectRows(*shown);
        // The histogram counts the regions held.
        if (app.m_histogramReady) {
            int total = 0;
            for (int b : ResultPanel().HistogramPage().BinCounts())
                total += b;
            EXPECT_EQ(total, held);
        }
        // The information page shows the figures of a mode's results (at most one set holds
        // any, so either mode's figures are those of the results held), or nothing.
        const QString maskText = ResultPanel().InfoPage().ControlText(res::IDC_INFO_MASK_PIXELS);
        if (!maskText.isEmpty()) {
            const QString searchText = ResultPanel().InfoPage().ControlText(res::IDC_INFO_SEARCH_PIXELS);
            const Mode mode = app.m_mode;
            bool matches = false;
            for (const Mode m : {MODE_MANUAL, MODE_AUTO}) {
                app.m_mode = m;
                info::ResultFields fields;
                ASSERT_TRUE(info::ComputeResultFields(app, fields));
                matches = matches || (maskText.toStdString() == fields.maskPixels &&
                                      searchText.toStdString() == fields.searchPixels);
            }
            app.m_mode = mode;
            EXPECT_TRUE(matches) << maskText.toStdString() << " " << searchText.toStdString();
        }
    }
};

} // namespace

TEST_F(RandomCommands, StateAgreesWithItselfAfterEveryStep)
{
    App().Flow().SetPumpInterval(std::chrono::steady_clock::duration::zero()); // a pump before every region
    OpenCells();
    imagePath = TempPath("image.bmp");
    // A target to begin with, so that runs find regions.
    PickTarget({Cells()[0].cx, Cells()[0].cy});
    PumpAction() = [this](ProgressDlg&) {
        // A few actions at some of the pumps.
        if (Pick(2) != 0)
            return;
        for (int k = Pick(3); k >= 0; --k) {
            ++pumpActions;
            Act(true);
        }
    };
    for (steps = 0; steps < 600; ++steps) {
        SCOPED_TRACE(steps);
        Act(false);
        ExpectConsistent();
        if (testing::Test::HasFatalFailure())
            return;
    }
    // The walk did reach runs and the pump.
    EXPECT_GT(runs, 10);
    EXPECT_GT(pumpActions, 10) << runs << " runs";
    RecordProperty("runs", runs);
    RecordProperty("pump_actions", pumpActions);
}
