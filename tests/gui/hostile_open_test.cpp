// The hostile files of fixtures/hostile_files.h opened through the menu over an image with
// results: each is read (a new image) or refused with one message box, the program's message
// with its reason, and after a refusal the image, its results, the list and the information
// page are as they were.
#include <QFile>
#include <cstring>

#include "fixtures/hostile_files.h"
#include "gui/recognition_test_support.h"
#include "res/strings.h"

using namespace recogtest;

namespace {

class HostileOpen : public RecognitionFixture {
protected:
    struct Snapshot {
        std::string fileName;
        int width = 0, height = 0, autoCount = 0, manualCount = 0, listRows = 0;
        Mode resultMode = RESULT_NONE;
        std::vector<int> autoLabels;
        QString maskPixels;
        QImage shown;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Take()
    {
        COstranaApp& app = App();
        Snapshot s{app.m_fileName, app.m_width, app.m_height, app.m_auto.count, app.m_manual.count, ListRows(),
                   app.m_resultMode, {}, ResultPanel().InfoPage().ControlText(res::IDC_INFO_MASK_PIXELS),
                   View()->OffscreenImage().copy()};
        s.autoLabels.assign(app.m_auto.labelMap.get(), app.m_auto.labelMap.get() + app.PixelCount());
        return s;
    }
    // The good image with the results of a run.
    Snapshot OpenWithResults()
    {
        OpenCells();
        PickTarget({Cells()[0].cx, Cells()[0].cy});
        Execute();
        ProcessEvents();
        EXPECT_GT(App().m_auto.count, 3);
        return Take();
    }
    void Run(const std::vector<fixtures::HostileFile>& files)
    {
        nextListChoice = 0; // a file of several pages: the first
        Snapshot before = OpenWithResults();
        int read = 0, refused = 0;
        for (const auto& f : files) {
            SCOPED_TRACE(f.name);
            const QString path = TempPath(QString::fromStdString(f.name));
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<qint64>(f.bytes.size()));
            out.close();
            messages.clear();
            OpenThroughMenu(path);
            if (App().m_fileName == f.name) { // read: a new image without results
                EXPECT_TRUE(messages.empty());
                EXPECT_EQ(App().m_auto.count + App().m_manual.count, 0);
                EXPECT_EQ(ListRows(), 0);
                ++read;
                before = OpenWithResults();
                continue;
            }
            ++refused;
            ASSERT_EQ(messages.size(), 1u);
            const QString text = messages[0].text;
            EXPECT_TRUE(text == res::kMsgBitmapHandleFailed || text == res::kMsgMemoryAllocFailed)
                << text.toStdString();
            EXPECT_FALSE(messages[0].informative.isEmpty());
            ASSERT_TRUE(Take() == before);
            if (testing::Test::HasFatalFailure())
                return;
        }
        EXPECT_GT(read, 0);
        EXPECT_GT(refused, 0);
    }
};

} // namespace

TEST_F(HostileOpen, HeadersAndStreamsAreReadOrRefusedAndTheWorkStays) { Run(fixtures::HostileHeaders()); }

// Two formats here; ostrana-cli's test takes every format.
TEST_F(HostileOpen, CutFilesAreReadOrRefusedAndTheWorkStays) { Run(fixtures::CutFiles("rle png")); }

// Files far too small for what they claim, and JPEGs whose data is corrupt: each refused with
// its own reason under the message, the work open before untouched.
TEST_F(HostileOpen, BombsAndCorruptJpegsAreRefusedWithTheirReason)
{
    std::vector<std::pair<fixtures::HostileFile, const char*>> files;
    for (const fixtures::BombFile& bomb : fixtures::DecompressionBombs())
        files.push_back({bomb.file, res::kReasonBomb});
    for (const fixtures::CorruptJpeg& corrupt : fixtures::CorruptJpegs())
        files.push_back({corrupt.file, res::kReasonCorrupt});
    const Snapshot before = OpenWithResults();
    for (const auto& [f, reason] : files) {
        SCOPED_TRACE(f.name);
        const QString path = TempPath(QString::fromStdString(f.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<qint64>(f.bytes.size()));
        out.close();
        messages.clear();
        OpenThroughMenu(path);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, res::kMsgBitmapHandleFailed);
        EXPECT_TRUE(messages[0].informative.contains(QString::fromUtf8(reason))) << messages[0].informative.toStdString();
        EXPECT_TRUE(Take() == before);
    }
}
