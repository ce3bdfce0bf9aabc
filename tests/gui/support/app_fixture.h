#pragma once
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ostrana_app.h"
#include "platform/handlers.h"

class CMainFrame;
class QAction;
class COstranaView;

// A message box the program showed.
struct ShownMessage {
    QString text;
    QString caption;
    QString informative;
};

// A fresh application per test, started as the program starts, with every interactive
// facility answered by the test: message boxes are recorded, the open dialog returns
// `nextOpenPath`, the colour dialog `nextColor`.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    COstranaApp& App() { return *m_app; }
    CMainFrame& Frame();
    COstranaView* View();

    // Runs a command as the menu or accelerator would.
    void Command(int id);
    // The item of a top-level menu of the main window's menu bar that sends `id`, with its
    // enabled state brought up to date; null when no menu holds it.
    QAction* MenuItem(int id);
    // Opens `path` through the image window's open command (or the main menu's while no
    // window exists). Returns whether an image is loaded afterwards.
    bool OpenThroughMenu(const QString& path);
    // An image window that holds no image: 新規 with the image document chosen.
    COstranaView* NewEmptyImageWindow();
    // The program ended (its main window closed as the user closes it, or not) and started
    // again, with what it remembered.
    void RestartApp(bool closeFirst = true);
    // Ends the program and starts it again, as a user would (the handlers above stay).
    void Restart();
    // Lets queued events (repaints, timers due) run, for at least `milliseconds`; the last
    // pass comes after that time, so every timer due by then has run.
    static void ProcessEvents(int milliseconds = 0);

    // Writes a 24-bit bitmap from an image into the temporary folder and returns its path.
    QString WriteBmp(const QImage& image, const QString& name);
    QString TempPath(const QString& name) const;
    // The label map of a mode's set, made (all -1) if the program has not needed it yet, for a
    // test that writes results by hand.
    int* LabelMap(RegionSet& set);

    std::vector<ShownMessage> messages;
    std::optional<QString> nextOpenPath;      // null: the dialog is cancelled
    std::optional<std::uint32_t> nextColor;   // null: the colour dialog is cancelled
    std::vector<std::uint32_t> colorDialogInitials;
    int openDialogCalls = 0;
    std::vector<platform::OpenFileRequest> openRequests;
    std::optional<int> nextDocumentChoice;
    QStringList documentChoiceNames;
    // List choices (the page of a file): every request asked, answered with `nextListChoice`.
    std::vector<platform::ListChoiceRequest> listChoices;
    std::optional<int> nextListChoice;
    // The range dialog: every request asked, answered with `nextRange`.
    std::vector<platform::RangeRequest> rangeRequests;
    std::optional<std::pair<int, int>> nextRange;
    // The save dialog: every request asked, answered with `nextSavePath`.
    std::vector<platform::SaveFileRequest> saveRequests;
    std::optional<QString> nextSavePath;
    // The question before results not saved are lost: every text asked, answered with
    // `nextSaveChoice`.
    QStringList saveQuestions;
    platform::SaveChoice nextSaveChoice = platform::SaveChoice::Discard;

private:
    void StartApp();
    std::unique_ptr<COstranaApp> m_app;
    QTemporaryDir m_dir;
};

// Writes an image as an uncompressed 24-bit BMP (bottom-up), independent of Qt's writer.
bool WriteBmp24(const QImage& image, const QString& path);

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
