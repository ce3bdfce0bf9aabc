// Mode 2 on a threshold through the windows: "マスクの設定..." on the Mode 2 page opens the mask
// options, whose every change is previewed over the image at once; a run on the threshold
// counts the cells, the status bar gives T, and the summary keeps the channel and T.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>

#include "app/main_frame.h"
#include "core/pipeline/channel.h"
#include "core/pipeline/mask_preview.h"
#include "core/results/record_lines.h"
#include "gui/operation_test_support.h"
#include "gui/recognition_test_support.h"
#include "panels/operation/mode2_options_dlg.h"
#include "res/defaults.h"
#include "res/dialog_mode2_options.h"
#include "res/strings_mode2.h"
#include "res/tr.h"

namespace {

using namespace recogtest;

class Mode2ThresholdTest : public RecognitionFixture {
protected:
    void SetUp() override
    {
        RecognitionFixture::SetUp();
        OpenCells();
        ShowNumbers(false);
        SelectModeTab(1);
    }
    Mode2OptionsDlg& OpenOptions()
    {
        Press(Page2(), res::IDC_PAGE2_MASK_OPTIONS);
        Mode2OptionsDlg* dialog = Page2().MaskOptions();
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        return *dialog;
    }
    // A choice in a drop-down list, as the user makes it.
    static void Choose(platform::Dialog& dialog, int id, int index)
    {
        auto* combo = dialog.controlAs<QComboBox>(id);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    static QString Text(platform::Dialog& dialog, int id) { return dialog.controlAs<QLabel>(id)->text(); }
    // The pixels shown in the preview's blend, against the channel's bytes on the chosen side.
    void ExpectPreview(const mode2::Options& o, int t)
    {
        const QImage shown = ShownImage();
        int wrong = 0;
        int taken = 0;
        for (int y = 0; y < loaded.height(); ++y)
            for (int x = 0; x < loaded.width(); ++x) {
                const QRgb c = loaded.pixel(x, y);
                const int v = mode2::ChannelByte(o.channel, qRed(c), qGreen(c), qBlue(c));
                const bool in = o.objects == mode2::Objects::Dark ? v <= t : v > t;
                taken += in;
                const std::uint32_t want =
                    in ? mode2::PreviewPixel(0xFF000000u | c, res::defaults::kMaskPreviewColor) : (0xFF000000u | c);
                wrong += (shown.pixel(x, y) | 0xFF000000u) != want;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(taken, 0);
    }
};

} // namespace

// The preview follows each control at once: the channel, the method, the slider (which sets
// the value by hand), the side; it goes when unchecked and when the dialog closes.
TEST_F(Mode2ThresholdTest, PreviewFollowsEveryChoice)
{
    Mode2OptionsDlg& dialog = OpenOptions();
    EXPECT_EQ(Text(Page2(), res::IDC_PAGE2_MASK_TEXT), res::Tr(res::kMode2SourceWindow));
    const QImage before = ShownImage();
    dialog.controlAs<QCheckBox>(res::IDC_MODE2_PREVIEW)->click();
    EXPECT_EQ(ShownImage(), before); // the colour window has no preview

    Choose(dialog, res::IDC_MODE2_SOURCE, 1);
    const mode2::Options& o = App().m_mode2;
    EXPECT_EQ(o.source, mode2::MaskSource::Threshold);
    EXPECT_EQ(o.method, mode2::Method::Otsu);
    ASSERT_TRUE(App().Flow().MaskPreview()->report.threshold);
    const int otsu = App().Flow().MaskPreview()->report.value;
    EXPECT_EQ(Text(dialog, res::IDC_MODE2_T), QStringLiteral("T = %1").arg(otsu));
    EXPECT_EQ(dialog.controlAs<QSlider>(res::IDC_MODE2_VALUE)->value(), otsu);
    ExpectPreview(o, otsu);

    Choose(dialog, res::IDC_MODE2_CHANNEL, static_cast<int>(mode2::Channel::Red));
    EXPECT_EQ(o.channel, mode2::Channel::Red);
    ExpectPreview(o, App().Flow().MaskPreview()->report.value);

    Choose(dialog, res::IDC_MODE2_METHOD, static_cast<int>(mode2::Method::Mean));
    EXPECT_EQ(o.method, mode2::Method::Mean);
    ExpectPreview(o, App().Flow().MaskPreview()->report.value);

    // By hand: halfway between the image's darkest and brightest red.
    int lo = 255, hi = 0;
    for (int y = 0; y < loaded.height(); ++y)
        for (int x = 0; x < loaded.width(); ++x) {
            lo = std::min(lo, qRed(loaded.pixel(x, y)));
            hi = std::max(hi, qRed(loaded.pixel(x, y)));
        }
    const int mid = (lo + hi) / 2;
    dialog.controlAs<QSlider>(res::IDC_MODE2_VALUE)->setValue(mid);
    EXPECT_EQ(o.method, mode2::Method::Value);
    EXPECT_EQ(o.value, mid);
    EXPECT_EQ(dialog.controlAs<QComboBox>(res::IDC_MODE2_METHOD)->currentText(), res::Tr(res::kMode2MethodNames[0]));
    ExpectPreview(o, mid);

    Choose(dialog, res::IDC_MODE2_OBJECTS, 1);
    EXPECT_EQ(o.objects, mode2::Objects::Bright);
    ExpectPreview(o, mid);
    EXPECT_EQ(Text(Page2(), res::IDC_PAGE2_MASK_TEXT),
              res::Tr(res::kMode2ChannelNames[static_cast<int>(mode2::Channel::Red)]) + QStringLiteral(" > %1").arg(mid));

    dialog.controlAs<QCheckBox>(res::IDC_MODE2_PREVIEW)->click();
    EXPECT_EQ(ShownImage(), before);
    dialog.controlAs<QCheckBox>(res::IDC_MODE2_PREVIEW)->click();
    EXPECT_NE(ShownImage(), before);
    dialog.controlAs<QPushButton>(platform::IDOK)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(ShownImage(), before);
}

// A run on the threshold: the cells found are the fill's regions of the threshold's mask (the
// colour window around nothing would find none), the status bar gives T, channel and method,
// and the summary record keeps channel and T; a method that finds none refuses with its message
// (a search area without pixels) and runs nothing.
TEST_F(Mode2ThresholdTest, RunOnTheThresholdReportsIt)
{
    Mode2OptionsDlg& dialog = OpenOptions();
    Choose(dialog, res::IDC_MODE2_SOURCE, 1);
    const int t = App().Flow().MaskPreview()->report.value;
    Execute();
    EXPECT_TRUE(messages.empty());
    // The cells are darker than the background: every cell but the speck and the cut sliver.
    EXPECT_EQ(App().m_auto.count, 8);
    EXPECT_EQ(ListRows(), 8);
    EXPECT_TRUE(Frame().MessagePane()->text().contains(QStringLiteral("%1").arg(t))) << Frame().MessagePane()->text().toStdString();
    EXPECT_TRUE(Frame().MessagePane()->text().contains(res::Tr(res::kMode2ChannelNames[0])));
    const records::SummaryRecord s = records::SummaryOf(App());
    EXPECT_EQ(s.channel, "grey");
    EXPECT_EQ(s.threshold, std::to_string(t));

    // An area through three points on a line holds no pixel to take a method's threshold from.
    CloseArea({{20, 20}, {40, 20}, {60, 20}});
    ASSERT_EQ(App().m_areaPixelCount, 0);
    Choose(dialog, res::IDC_MODE2_METHOD, static_cast<int>(mode2::Method::Otsu));
    EXPECT_EQ(Text(dialog, res::IDC_MODE2_STATE), res::Tr(res::kMode2NoPixels));
    EXPECT_EQ(Text(dialog, res::IDC_MODE2_T), QString());
    messages.clear();
    const Mode resultMode = App().m_resultMode;
    Execute();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, res::Tr(res::kMode2NoPixels));
    EXPECT_TRUE(ProgressWindows().empty());
    EXPECT_EQ(App().m_resultMode, resultMode); // nothing was run or stored
    EXPECT_EQ(ListRows(), 0);
}
