// A run of Mode 2 whose work shared among the cores runs out of memory on one of the pool's
// threads: the window says so once, keeps the image unpainted and holds no results, and the
// next run counts as ever.
#include <QComboBox>

#include <algorithm>
#include <string>
#include <vector>

#include "core/recognition/auto_engine.h"
#include "core/state/parallel.h"
#include "gui/operation_test_support.h"
#include "gui/recognition_test_support.h"
#include "panels/operation/mode2_options_dlg.h"
#include "res/dialog_declump.h"
#include "res/dialog_mode2_options.h"
#include "res/strings.h"
#include "view/progress_dlg.h"

namespace {

using namespace recogtest;

constexpr QRgb kGround = qRgb(230, 225, 220);
constexpr QRgb kCell = qRgb(60, 50, 90);

// Rows of pairs of touching discs, tall enough that every step of a run is shared out.
QImage PairsImage()
{
    QImage image(480, 640, QImage::Format_RGB32);
    image.fill(kGround);
    for (int cy = 20; cy < image.height() - 20; cy += 40)
        for (int cx = 20; cx < image.width() - 50; cx += 70)
            for (const int dx : {0, 26})
                for (int y = cy - 14; y <= cy + 14; ++y)
                    for (int x = cx + dx - 14; x <= cx + dx + 14; ++x)
                        if ((x - cx - dx) * (x - cx - dx) + (y - cy) * (y - cy) <= 14 * 14)
                            image.setPixel(x, y, kCell);
    return image;
}

class PoolFailureTest : public RecognitionFixture {
protected:
    void SetUp() override
    {
        RecognitionFixture::SetUp();
        AutoEngine::SetThreads(8);
        Open(PairsImage());
        ShowNumbers(false);
        PickTarget({20, 20});
    }
    bool AllUnlabelled(const RegionSet& set)
    {
        return !set.labelMap || std::all_of(set.labelMap.get(), set.labelMap.get() + App().PixelCount(),
                                            [](int v) { return v == -1; });
    }
    void TearDown() override
    {
        parallel::FailPoolItemForTesting(0);
        AutoEngine::SetThreads(0);
        RecognitionFixture::TearDown();
    }
    // 形状 chosen in the options dialog, opened from the page's button as the user opens it.
    void ChooseShapeSplit()
    {
        Press(Page2(), res::IDC_PAGE2_MASK_OPTIONS);
        Mode2OptionsDlg* dialog = Page2().MaskOptions();
        ASSERT_NE(dialog, nullptr);
        auto* combo = dialog->controlAs<QComboBox>(res::IDC_DECLUMP_SPLIT);
        combo->setCurrentIndex(1);
        emit combo->activated(1);
        ASSERT_EQ(combo->currentText(), "形状");
        dialog->controlAs<QPushButton>(platform::IDOK)->click();
    }
};

TEST_F(PoolFailureTest, ARunThatRunsOutOfMemoryOnAPoolThreadSaysSoAndKeepsTheImage)
{
    for (const bool split : {false, true}) {
        if (split)
            ChooseShapeSplit();
        Execute();
        ASSERT_TRUE(messages.empty());
        const int count = App().m_auto.count;
        ASSERT_GT(count, 20);
        const std::vector<int> labels(App().m_auto.labelMap.get(), App().m_auto.labelMap.get() + App().PixelCount());

        int failed = 0;
        for (const long n : {1L, 2L, 7L, 40L, 300L, 3000L}) {
            SCOPED_TRACE(std::string(split ? "split" : "no split") + ", pool item " + std::to_string(n) + " fails");
            parallel::FailPoolItemForTesting(n);
            Execute();
            const bool fired = parallel::detail::g_failCountdown.load() <= 0;
            parallel::FailPoolItemForTesting(0);
            EXPECT_TRUE(ProgressWindows().empty());
            if (fired) {
                ++failed;
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_EQ(messages[0].text, QString::fromUtf8(res::kMsgMemoryAllocFailed));
                EXPECT_EQ(App().m_auto.count, 0);
                EXPECT_TRUE(AllUnlabelled(App().m_auto));
                EXPECT_EQ(ListRows(), 0);
                EXPECT_TRUE(App().m_imageLoaded);
                ExpectShownUnpainted();
                messages.clear();
                Execute(); // the next run counts as ever
            }
            EXPECT_TRUE(messages.empty());
            ASSERT_EQ(App().m_auto.count, count);
            EXPECT_TRUE(std::equal(labels.begin(), labels.end(), App().m_auto.labelMap.get()));
            ExpectRows(App().m_auto);
            ExpectShownPainted(App().m_auto.labelMap.get(), kRed);
        }
        // A run always shares out some of its work.
        EXPECT_GE(failed, 1);
    }
}

} // namespace
