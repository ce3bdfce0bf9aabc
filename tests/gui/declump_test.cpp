// Mode 2's region stages through the windows: the "分離・穴・端..." dialog of the Mode 2 page,
// a run that cuts touching cells apart and leaves out the one at the edge (the list, the
// painting and the status bar), and a cancel during the cut.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "app/main_frame.h"
#include "gui/operation_test_support.h"
#include "gui/recognition_test_support.h"
#include "panels/operation/declump_dlg.h"
#include "res/dialog_declump.h"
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
    // Opens the dialog from the page, lets `act` work on it as the user would, then presses OK
    // (or Cancel).
    void InDialog(const std::function<void(DeclumpDlg&)>& act, bool ok = true)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<DeclumpDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            act(*dialog);
            dialog->controlAs<QPushButton>(ok ? platform::IDOK : platform::IDCANCEL)->click();
        });
        Press(Page2(), res::IDC_PAGE2_DECLUMP);
        EXPECT_TRUE(seen);
    }
    static bool Pressed(DeclumpDlg& d, int id) { return d.controlAs<QPushButton>(id)->isChecked(); }
};

TEST_F(DeclumpTest, TheDialogsChoicesCutTheClumpAndLeaveOutTheCellAtTheEdge)
{
    Execute();
    ASSERT_EQ(App().m_auto.count, 2); // the clump and the cut cell

    // As it starts: なし, the distance estimated, nothing else.
    InDialog([&](DeclumpDlg& d) {
        EXPECT_TRUE(Pressed(d, res::IDC_DECLUMP_NONE));
        EXPECT_FALSE(Pressed(d, res::IDC_DECLUMP_SHAPE));
        EXPECT_EQ(d.controlAs<QLineEdit>(res::IDC_DECLUMP_DISTANCE)->text(), "0");
        EXPECT_FALSE(d.controlAs<QCheckBox>(res::IDC_DECLUMP_EXCLUDE_EDGES)->isChecked());
        d.controlAs<QPushButton>(res::IDC_DECLUMP_SHAPE)->click();
        EXPECT_FALSE(Pressed(d, res::IDC_DECLUMP_NONE)); // one at a time
        EXPECT_TRUE(Pressed(d, res::IDC_DECLUMP_SHAPE));
        d.controlAs<QCheckBox>(res::IDC_DECLUMP_EXCLUDE_EDGES)->click();
    });
    EXPECT_EQ(App().m_mode2.split, mode2::Split::Shape);
    EXPECT_TRUE(App().m_mode2.excludeEdges);

    Execute();
    ASSERT_EQ(App().m_auto.count, 2); // the two halves of the clump
    EXPECT_EQ(Frame().MessagePane()->text(), "端の領域を 1 個除きました");
    ExpectRows(App().m_auto);
    ExpectShownPainted(App().m_auto.labelMap.get(), kRed);
    // The halves meet at the clump's waist, the left one first.
    EXPECT_EQ(App().m_auto.labelMap[40 * 120 + 45], 0);
    EXPECT_EQ(App().m_auto.labelMap[40 * 120 + 60], 1);
    EXPECT_EQ(App().m_auto.labelMap[15 * 120 + 2], -2);

    // Cancel keeps the choice; 輝度 pressed and a distance the two centres do not reach.
    InDialog([&](DeclumpDlg& d) {
        EXPECT_TRUE(Pressed(d, res::IDC_DECLUMP_SHAPE));
        d.controlAs<QPushButton>(res::IDC_DECLUMP_INTENSITY)->click();
    }, false);
    EXPECT_EQ(App().m_mode2.split, mode2::Split::Shape);
    InDialog([&](DeclumpDlg& d) {
        d.controlAs<QPushButton>(res::IDC_DECLUMP_INTENSITY)->click();
        d.controlAs<QLineEdit>(res::IDC_DECLUMP_DISTANCE)->setText("40");
    });
    EXPECT_EQ(App().m_mode2.splitDistance, 40);
    Execute();
    EXPECT_EQ(App().m_auto.count, 1);
}

TEST_F(DeclumpTest, ACancelDuringTheCutLeavesNoResults)
{
    InDialog([&](DeclumpDlg& d) { d.controlAs<QPushButton>(res::IDC_DECLUMP_SHAPE)->click(); });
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

} // namespace
