/*
 * Runs the real application inside a GoogleTest fixture and answers its dialogs from fixture
 * fields. SetUp installs handlers that record what was asked and return the prepared `next...`
 * value, then starts the application. A test sets those values first, sends commands through the
 * main frame, lets ProcessEvents run the queued work and checks the records. The handlers capture
 * the fixture, so TearDown removes them once the application is gone. A standalone BMP writer
 * supplies image files in the fixture's temporary folder.
 */
#include "gui/support/app_fixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include "app/main_frame.h"
#include "core/state/memory.h"
#include "platform/commands.h"
#include "platform/handlers.h"
#include "platform/help_window.h"
#include "res/resource_ids.h"
#include "view/ostrana_view.h"

void AppFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    platform::ResetHandlers();
    memory::SetAvailableMemoryFunction(nullptr);
    platform::SetMessageBoxHandler(
        [this](QWidget*, const QString& text, const QString& caption, const QString& informative) {
            messages.push_back({text, caption, informative});
        });
    platform::SetListChoiceHandler([this](QWidget*, const platform::ListChoiceRequest& request) {
        listChoices.push_back(request);
        return nextListChoice;
    });
    platform::SetRangeHandler([this](QWidget*, const platform::RangeRequest& request) {
        rangeRequests.push_back(request);
        return nextRange;
    });
    // The call is counted and recorded before the answer is chosen, so cancelled dialogs count
    // too. The path is not used up: it answers later dialogs until the test changes it.
    platform::SetOpenFileHandler([this](QWidget*, const platform::OpenFileRequest& request)
                                     -> std::optional<platform::OpenFileResult> {
        ++openDialogCalls;
        openRequests.push_back(request);
        if (!nextOpenPath)
            return std::nullopt;
        return platform::OpenFileResult{*nextOpenPath, QFileInfo(*nextOpenPath).fileName()};
    });
    platform::SetColorHandler([this](QWidget*, std::uint32_t initial) -> std::optional<std::uint32_t> {
        colorDialogInitials.push_back(initial);
        return nextColor;
    });
    platform::SetChoiceHandler([this](QWidget*, const QStringList& names) -> std::optional<int> {
        documentChoiceNames = names;
        return nextDocumentChoice;
    });
    platform::SetSaveFileHandler(
        [this](QWidget*, const platform::SaveFileRequest& request) -> std::optional<platform::SaveFileResult> {
            saveRequests.push_back(request);
            if (!nextSavePath)
                return std::nullopt;
            return platform::SaveFileResult{*nextSavePath, 0};
        });
    platform::SetSaveQuestionHandler([this](QWidget*, const QString& text, const QString&) {
        saveQuestions << text;
        return nextSaveChoice;
    });
    // Every test starts as on a first start: nothing remembered.
    QSettings().clear();
    StartApp();
}

void AppFixture::StartApp()
{
    m_app = std::make_unique<COstranaApp>();
    // A failed assertion leaves only this function, so events are processed just for an
    // application that initialised.
    ASSERT_TRUE(m_app->InitInstance());
    ProcessEvents();
}

void AppFixture::RestartApp(bool closeFirst)
{
    if (closeFirst && m_app && m_app->MainFrame())
        m_app->MainFrame()->close();
    // Destroyed before StartApp: its assignment alone would construct the new application while
    // the old one still existed.
    m_app.reset();
    ProcessEvents();
    // A main window that closed ended the event loop for good (QCoreApplication::exit), which
    // would end every modal loop at once from then on: the next start begins with an event loop
    // that runs, as a new process would.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    StartApp();
}

void AppFixture::TearDown()
{
    // The application goes first, while the handlers can still answer anything it asks as it ends.
    m_app.reset();
    platform::HelpWindow::DestroyInstance();
    platform::ResetHandlers();
    memory::SetAvailableMemoryFunction(nullptr);
    QApplication::processEvents();
}

// Unlike RestartApp, this never closes the main window, and it destroys the help window as well.
// The settings are not cleared in either.
void AppFixture::Restart()
{
    m_app.reset();
    platform::HelpWindow::DestroyInstance();
    QApplication::processEvents();
    m_app = std::make_unique<COstranaApp>();
    ASSERT_TRUE(m_app->InitInstance());
    ProcessEvents();
}

CMainFrame& AppFixture::Frame() { return *m_app->MainFrame(); }

COstranaView* AppFixture::View() { return m_app->FindImageView(); }

// Looks only at direct entries of the top-level menus, not inside submenus. An entry whose data is
// no number reads as 0, so `id` should not be 0.
QAction* AppFixture::MenuItem(int id)
{
    Frame().UpdateMenuItems();
    for (QAction* top : Frame().menuBar()->actions())
        if (QMenu* menu = top->menu())
            for (QAction* a : menu->actions())
                if (!a->isSeparator() && a->data().toInt() == id)
                    return a;
    return nullptr;
}

void AppFixture::Command(int id) { Frame().DispatchCommand(id); }

bool AppFixture::OpenThroughMenu(const QString& path)
{
    nextOpenPath = path;
    Command(View() ? res::ID_FILE_OPEN_IMAGE : res::ID_FILE_OPEN_NOIMAGE);
    ProcessEvents();
    return m_app->m_imageLoaded;
}

COstranaView* AppFixture::NewEmptyImageWindow()
{
    // The answer is an index into the offered names, and it stays set for later choices.
    nextDocumentChoice = 0;
    Command(platform::ID_FILE_NEW);
    ProcessEvents();
    return View();
}

// With 0 the first pass is already the last. With 30, passes of up to 20 ms alternate with 5 ms
// sleeps until 30 ms have elapsed, then one more pass runs.
void AppFixture::ProcessEvents(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // The time is read before the pass, so the last pass begins once it is over: a timer
        // due within it has run, however late a loaded machine gave this thread its turn.
        const bool last = timer.elapsed() >= milliseconds;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // As the program's event loop does: windows closed with delete-on-close go now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (last)
            return;
        QThread::msleep(5);
    }
}

QString AppFixture::TempPath(const QString& name) const { return m_dir.filePath(name); }

QString AppFixture::WriteBmp(const QImage& image, const QString& name)
{
    const QString path = TempPath(name);
    EXPECT_TRUE(WriteBmp24(image, path));
    return path;
}

bool WriteBmp24(const QImage& source, const QString& path)
{
    // One 32-bit QRgb per pixel, which the scan line cast below relies on.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    // BMP rows are padded to a multiple of 4 bytes: for w = 5, 15 + 3 = 18 is masked down to 16;
    // for w = 4, 12 stays 12.
    const int rowBytes = (w * 3 + 3) & ~3;
    const quint32 dataSize = static_cast<quint32>(rowBytes) * static_cast<quint32>(h);
    QByteArray bytes;
    // Both helpers write the low byte first, as BMP requires, whatever the host's byte order.
    auto put16 = [&](quint16 v) { bytes.append(char(v & 0xFF)); bytes.append(char(v >> 8)); };
    auto put32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) bytes.append(char((v >> (8 * i)) & 0xFF)); };
    bytes.append("BM");
    // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
    // pixels. A 5 × 2 image has 32 data bytes and a file size of 86.
    put32(54 + dataSize);
    put32(0);
    put32(54);
    put32(40);
    put32(static_cast<quint32>(w));
    // A positive height means the bottom row is stored first, which the loop below must match.
    put32(static_cast<quint32>(h));
    put16(1);
    put16(24);
    put32(0);
    put32(dataSize);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Zero-filled at the padded length, so the bytes after the last pixel are already right.
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < w; ++x) {
            row[3 * x] = char(qBlue(line[x]));
            row[3 * x + 1] = char(qGreen(line[x]));
            row[3 * x + 2] = char(qRed(line[x]));
        }
        bytes.append(row);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(bytes) == bytes.size();
}

// The set keeps ownership of the returned array, so callers must not free it.
int* AppFixture::LabelMap(RegionSet& set)
{
    EXPECT_TRUE(App().Flow().EnsureLabelMap(set));
    return set.labelMap.get();
}
