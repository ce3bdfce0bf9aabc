// Mode 2's region stages through the windows: their rows in the Mode 2 options dialog, a run that cuts touching cells apart and leaves out the one at the edge (the list, the
// painting and the status bar), and a cancel during the cut.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/main_frame.h"
#include "gui/operation_test_support.h"
#include "gui/recognition_test_support.h"
#include "panels/operation/mode2_options_dlg.h"
#include "res/dialog_declump.h"
#include "res/dialog_mode2_options.h"
#include "view/progress_dlg.h"

namespace {

using namespace recogtest;

constexpr QRgb kGround = qRgb(230, 225, 220);
constexpr QRgb kCell = qRgb(60, 50, 90);

// Two discs touching in the middle and one cut by the left edge.
QImage TouchingImage()
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(kGround);
    const int discs[][3] = {{40, 40, 14}, {66, 40, 14}, {0, 15, 9}};
    for (const auto& d : discs)
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((x - d[0]) * (x - d[0]) + (y - d[1]) * (y - d[1]) <= d[2] * d[2])
                    image.setPixel(x, y, kCell);
    return image;
}

class DeclumpTest : public RecognitionFixture {
protected:
    void SetUp() override
    {
        RecognitionFixture::SetUp();
        Open(TouchingImage());
        ShowNumbers(false);
        PickTarget({40, 40});
    }
    // The options dialog, opened from the page's button as the user opens it.
    Mode2OptionsDlg& Options()
    {
        Press(Page2(), res::IDC_PAGE2_MASK_OPTIONS);
        Mode2OptionsDlg* dialog = Page2().MaskOptions();
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog && dialog->isVisible());
        return *dialog;
    }
    // Chooses an entry of a combo box as a click on it does.
    static void Choose(Mode2OptionsDlg& d, int id, int index)
    {
        auto* combo = d.controlAs<QComboBox>(id);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
};

TEST_F(DeclumpTest, TheDialogsChoicesCutTheClumpAndLeaveOutTheCellAtTheEdge)
{
    Execute();
    ASSERT_EQ(App().m_auto.count, 2); // the clump and the cut cell

    // As it starts: なし, the distance estimated, nothing else.
    Mode2OptionsDlg& d = Options();
    auto* split = d.controlAs<QComboBox>(res::IDC_DECLUMP_SPLIT);
    EXPECT_EQ(split->currentText(), "なし");
    EXPECT_EQ(split->count(), 3);
    EXPECT_EQ(d.controlAs<QLineEdit>(res::IDC_DECLUMP_DISTANCE)->text(), "0");
    EXPECT_FALSE(d.controlAs<QCheckBox>(res::IDC_DECLUMP_EXCLUDE_EDGES)->isChecked());
    Choose(d, res::IDC_DECLUMP_SPLIT, 1);
    EXPECT_EQ(split->currentText(), "形状");
    d.controlAs<QCheckBox>(res::IDC_DECLUMP_EXCLUDE_EDGES)->click();
    EXPECT_EQ(App().m_mode2.split, mode2::Split::Shape);
    EXPECT_TRUE(App().m_mode2.excludeEdges);
    EXPECT_EQ(App().m_mode2.source, mode2::MaskSource::Window); // the mask rows keep theirs

    Execute();
    ASSERT_EQ(App().m_auto.count, 2); // the two halves of the clump
    EXPECT_EQ(Frame().MessagePane()->text(), "端の領域を 1 個除きました");
    ExpectRows(App().m_auto);
    ExpectShownPainted(App().m_auto.labelMap.get(), kRed);
    // The halves meet at the clump's waist, the left one first.
    EXPECT_EQ(App().m_auto.labelMap[40 * 120 + 45], 0);
    EXPECT_EQ(App().m_auto.labelMap[40 * 120 + 60], 1);
    EXPECT_EQ(App().m_auto.labelMap[15 * 120 + 2], -2);

    // 輝度 and a distance the two centres do not reach: one region again.
    Choose(d, res::IDC_DECLUMP_SPLIT, 2);
    d.controlAs<QLineEdit>(res::IDC_DECLUMP_DISTANCE)->setText("40");
    EXPECT_EQ(App().m_mode2.split, mode2::Split::Intensity);
    EXPECT_EQ(App().m_mode2.splitDistance, 40);
    Execute();
    EXPECT_EQ(App().m_auto.count, 1);
    // Opened again, the dialog shows the choice.
    d.controlAs<QPushButton>(platform::IDOK)->click();
    EXPECT_FALSE(d.isVisible());
    Mode2OptionsDlg& again = Options();
    EXPECT_EQ(again.controlAs<QComboBox>(res::IDC_DECLUMP_SPLIT)->currentText(), "輝度");
    EXPECT_EQ(again.controlAs<QLineEdit>(res::IDC_DECLUMP_DISTANCE)->text(), "40");
    EXPECT_TRUE(again.controlAs<QCheckBox>(res::IDC_DECLUMP_EXCLUDE_EDGES)->isChecked());
}

TEST_F(DeclumpTest, ACancelDuringTheCutLeavesNoResults)
{
    Choose(Options(), res::IDC_DECLUMP_SPLIT, 1);
    // The cut shows its progress past the regions' 40; cancelled at its first pump.
    int cancelledAt = 0;
    PumpAction() = [&](ProgressDlg& dialog) {
        if (!cancelledAt && dialog.Pos() > 40) {
            cancelledAt = dialog.Pos();
            PressCancel(dialog);
        }
    };
    Execute();
    EXPECT_EQ(cancelledAt, 41);
    EXPECT_EQ(App().m_auto.count, 0);
    EXPECT_TRUE(ProgressWindows().empty());
    ExpectShownUnpainted();
}

// A disc and a thin bar of one colour: the circularity row of the dialog keeps the disc.
TEST_F(DeclumpTest, TheCircularityRowLeavesOutTheThinRegions)
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(kGround);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            if ((x - 30) * (x - 30) + (y - 40) * (y - 40) <= 144 || (x >= 60 && x < 100 && y >= 20 && y < 23))
                image.setPixel(x, y, kCell);
    Open(image);
    PickTarget({30, 40});
    Execute();
    ASSERT_EQ(App().m_auto.count, 2);

    Mode2OptionsDlg& d = Options();
    EXPECT_FALSE(d.controlAs<QCheckBox>(res::IDC_CIRC_FILTER)->isChecked()); // off as it starts
    d.controlAs<QLineEdit>(res::IDC_CIRC_MIN)->setText("0.7");
    d.controlAs<QCheckBox>(res::IDC_CIRC_FILTER)->click();
    EXPECT_TRUE(App().m_mode2.circularity);
    EXPECT_EQ(App().m_mode2.circularityMin, 0.7);
    EXPECT_EQ(App().m_mode2.circularityMax, 1.0);
    Execute();
    ASSERT_EQ(App().m_auto.count, 1);
    EXPECT_EQ(App().m_auto.position[0].y, 28); // the disc's first row
    // A range that is none keeps the bounds held.
    d.controlAs<QLineEdit>(res::IDC_CIRC_MAX)->setText("0.5");
    EXPECT_EQ(App().m_mode2.circularityMax, 1.0);
    d.controlAs<QCheckBox>(res::IDC_CIRC_FILTER)->click();
    Execute();
    EXPECT_EQ(App().m_auto.count, 2);
}

} // namespace
