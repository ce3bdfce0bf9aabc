// Opening images through the menus: the open dialog's formats, the reasons under a failure
// message, the page of a file of several, the 16-bit rule of 表示 and what the status bar says.
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

#include "app/main_frame.h"
#include "core/image/image_file.h"
#include "core/state/buffers.h"
#include "fixtures/hostile_files.h"
#include "fixtures/tiff_writer.h"
#include "gui/support/app_fixture.h"
#include "panels/result/result_dlg.h"
#include "platform/handlers.h"
#include "res/dialog_result.h"
#include "res/resource_ids.h"
#include "view/ostrana_view.h"

namespace {

QImage Gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y) & 0xFF, (y * 53 + 7) & 0xFF, (x * y + 11) & 0xFF));
    return image;
}

// The popup of the menu bar with this title, and its item (a submenu's included) with this text.
QMenu* Popup(QMenuBar* bar, const QString& title)
{
    for (QAction* top : bar->actions())
        if (top->text() == title)
            return top->menu();
    return nullptr;
}

QAction* Item(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Runs `act` on the modal dialog once it shows, from the event loop the dialog runs.
void OnModal(std::function<void(QWidget*)> act)
{
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(modal);
    });
}

int Stretch(int v, int lo, int hi) { return ((std::clamp(v, lo, hi) - lo) * 255 + (hi - lo) / 2) / (hi - lo); }

class OpenImageTest : public AppFixture {
protected:
    void WriteFile(const QString& name, const QByteArray& content)
    {
        QFile f(TempPath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // The submenu 表示 → 16ビット画像の変換 of the current menu bar.
    QMenu* RuleMenu()
    {
        QMenu* view = Popup(Frame().menuBar(), "表示(&V)");
        if (!view)
            return nullptr;
        QAction* sub = Item(view, "16ビット画像の変換");
        return sub ? sub->menu() : nullptr;
    }
    void Trigger(const QString& text)
    {
        QMenu* rules = RuleMenu();
        ASSERT_NE(rules, nullptr);
        QAction* a = Item(rules, text);
        ASSERT_NE(a, nullptr) << text.toStdString();
        a->trigger();
        ProcessEvents();
    }
};

TEST_F(OpenImageTest, TheOpenDialogListsEveryImageFormat)
{
    std::optional<platform::OpenFileRequest> asked;
    platform::SetOpenFileHandler([&](QWidget*, const platform::OpenFileRequest& r) -> std::optional<platform::OpenFileResult> {
        asked = r;
        return std::nullopt;
    });
    Command(res::ID_FILE_OPEN_NOIMAGE);
    ASSERT_TRUE(asked);
    EXPECT_EQ(platform::QtFilterFromPairs(asked->filter),
              "画像ファイル (*.bmp *.dib *.tif *.tiff *.png *.jpg *.jpeg);;すべてのファイル (*.*)");
}

// The message stays the program's; the file's name and the reason below it come as the box's
// informative text.
TEST_F(OpenImageTest, AFailedOpenGivesItsReasonBelowTheMessage)
{
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(Gradient(30, 20), "good.bmp")));
    QByteArray huge("BM");
    auto put32 = [](QByteArray& b, quint32 v) { for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF)); };
    auto put16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xFF)); b.append(char(v >> 8)); };
    put32(huge, 54); put32(huge, 0); put32(huge, 54); put32(huge, 40);
    put32(huge, 100000); put32(huge, 100000); put16(huge, 1); put16(huge, 24);
    put32(huge, 0); put32(huge, 0); put32(huge, 0); put32(huge, 0); put32(huge, 0); put32(huge, 0);
    WriteFile("text.png", "not an image at all");
    WriteFile("cut.bmp", "BM but not really");
    WriteFile("huge.bmp", huge);
    struct Case {
        QString path;
        QString text;
        QString informative; // which file, then why
    };
    const QString bitmap = "bitmapハンドル取得に失敗しました";
    const std::vector<Case> cases = {
        {TempPath("text.png"), bitmap, "text.png\nこの形式の画像は読み込めません。"},
        {TempPath("cut.bmp"), bitmap, "cut.bmp\nファイルが途中で切れています。"},
        {TempPath("missing.tif"), bitmap, "missing.tif\nファイルが見つかりません。"},
        {TempPath(""), bitmap, QFileInfo(TempPath("")).fileName() + "\nファイルを読み込めません。"},
        {TempPath("huge.bmp"), "メモリ確保に失敗しました", "huge.bmp\n画素数が多すぎてメモリに収まりません。"},
    };
    for (const Case& c : cases) {
        messages.clear();
        OpenThroughMenu(c.path);
        ASSERT_EQ(messages.size(), 1u) << c.path.toStdString();
        EXPECT_EQ(messages[0].text, c.text);
        EXPECT_EQ(messages[0].caption, "");
        EXPECT_EQ(messages[0].informative, c.informative);
        EXPECT_EQ(App().m_fileName, "good.bmp");
    }
    // An allocation that fails while decoding: the memory message is its own reason.
    const QString other = WriteBmp(Gradient(12, 9), "other.bmp");
    buffers::FailAllocationsAfter(2);
    messages.clear();
    OpenThroughMenu(other);
    buffers::FailAllocationsAfter(-1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "メモリ確保に失敗しました");
    EXPECT_EQ(messages[0].informative, "other.bmp");
    EXPECT_EQ(App().m_width, 30);
}

// A file of one page opens without a question, and for 8 bits the status bar says nothing.
TEST_F(OpenImageTest, AnEightBitFileOfOnePageOpensAsBefore)
{
    for (const char* rule : {"自動 (最小〜最大)", "全範囲 (0〜65535)"}) {
        Trigger(QString::fromUtf8(rule));
        ASSERT_TRUE(OpenThroughMenu(WriteBmp(Gradient(10, 8), "a.bmp")));
        EXPECT_TRUE(listChoices.empty());
        EXPECT_EQ(Frame().MessagePane()->text(), "レディ");
        EXPECT_EQ(App().m_fileName, "a.bmp");
        const QImage g = Gradient(10, 8);
        EXPECT_EQ(App().m_red[3 * 10 + 4], qRed(g.pixel(4, 3)));
    }
}

// 表示 → 16ビット画像の変換 in both menus: one rule checked, the range asked in a dialog and kept
// for the session; a cancelled dialog keeps the rule.
TEST_F(OpenImageTest, TheRuleIsAMenuSettingKeptForTheSession)
{
    const auto checked = [&] {
        Frame().UpdateMenuItems();
        QStringList on;
        for (QAction* a : RuleMenu()->actions())
            if (a->isCheckable() && a->isChecked())
                on << a->text();
        return on;
    };
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "main menu" : "document menu");
        QMenu* view = Popup(Frame().menuBar(), "表示(&V)");
        ASSERT_NE(view, nullptr);
        ASSERT_NE(Item(view, "16ビット画像の変換"), nullptr);
        ASSERT_NE(RuleMenu(), nullptr);
        QStringList items;
        for (QAction* a : RuleMenu()->actions())
            items << a->text();
        EXPECT_EQ(items, QStringList({"自動 (最小〜最大)", "全範囲 (0〜65535)", "範囲を指定..."}));
        if (pass == 0) {
            EXPECT_EQ(checked(), QStringList({"自動 (最小〜最大)"}));
            EXPECT_EQ(App().Range16Rule(), image::Range16{}); // auto, and 0 .. 65535 to start a range from
        }

        Trigger("全範囲 (0〜65535)");
        EXPECT_EQ(App().Range16Rule().kind, image::Range16Kind::Full);
        EXPECT_EQ(checked(), QStringList({"全範囲 (0〜65535)"}));

        rangeRequests.clear();
        nextRange = std::pair{100 + pass, 4000};
        Trigger("範囲を指定...");
        ASSERT_EQ(rangeRequests.size(), 1u);
        EXPECT_EQ(rangeRequests[0].minimum, 0);
        EXPECT_EQ(rangeRequests[0].maximum, 65535);
        EXPECT_EQ(rangeRequests[0].low, pass == 0 ? 0 : 100);
        EXPECT_EQ(rangeRequests[0].high, pass == 0 ? 65535 : 4000);
        EXPECT_EQ(App().Range16Rule(), (image::Range16{image::Range16Kind::Fixed, 100 + pass, 4000}));
        EXPECT_EQ(checked(), QStringList({"範囲を指定..."}));

        nextRange.reset();
        Trigger("範囲を指定...");
        EXPECT_EQ(App().Range16Rule(), (image::Range16{image::Range16Kind::Fixed, 100 + pass, 4000}));
        EXPECT_EQ(rangeRequests.back().low, 100 + pass);

        Trigger("自動 (最小〜最大)");
        EXPECT_EQ(App().Range16Rule().kind, image::Range16Kind::Auto);
        EXPECT_EQ(checked(), QStringList({"自動 (最小〜最大)"}));
        if (pass == 0) {
            ASSERT_TRUE(OpenThroughMenu(WriteBmp(Gradient(10, 8), "a.bmp"))); // the document menu now
            EXPECT_EQ(Frame().CurrentMenuId(), 129);
        }
    }
}

// The range dialog itself: OK only while LOW < HIGH.
TEST_F(OpenImageTest, TheRangeDialogTakesOnlyALowBelowTheHigh)
{
    platform::SetRangeHandler(nullptr);
    bool okWhenEqual = true;
    OnModal([&](QWidget* dialog) {
        auto* low = dialog->findChild<QSpinBox*>("rangeLow");
        auto* high = dialog->findChild<QSpinBox*>("rangeHigh");
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(low && high && buttons);
        EXPECT_EQ(low->maximum(), 65535);
        EXPECT_EQ(low->value(), 0);
        EXPECT_EQ(high->value(), 65535);
        low->setValue(2000);
        high->setValue(2000);
        okWhenEqual = buttons->button(QDialogButtonBox::Ok)->isEnabled();
        high->setValue(3500);
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    Trigger("範囲を指定...");
    EXPECT_FALSE(okWhenEqual);
    EXPECT_EQ(App().Range16Rule(), (image::Range16{image::Range16Kind::Fixed, 2000, 3500}));

    OnModal([](QWidget* dialog) {
        dialog->findChild<QSpinBox*>("rangeLow")->setValue(10);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    Trigger("範囲を指定...");
    EXPECT_EQ(App().Range16Rule(), (image::Range16{image::Range16Kind::Fixed, 2000, 3500}));
}

// The real list dialog of a choice: the row picked, or nothing when cancelled.
TEST_F(OpenImageTest, TheListDialogGivesTheRowPicked)
{
    platform::SetListChoiceHandler(nullptr);
    const platform::ListChoiceRequest request{"ページの選択", "two pages", {"ページ 1", "ページ 2"}, 0};
    OnModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "ページの選択");
        auto* list = dialog->findChild<QListWidget*>("choiceList");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 2);
        list->setCurrentRow(1);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(platform::ChooseFromList(&Frame(), request), 1);
    OnModal([](QWidget* dialog) { dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click(); });
    EXPECT_EQ(platform::ChooseFromList(&Frame(), request), std::nullopt);
}

// A TIFF of three pages: the page is asked with each page's size and kind; the rule of the
// moment makes the planes of a 16-bit page, and the status bar says which.
TEST_F(OpenImageTest, AFileOfSeveralPagesAsksWhichAndTheStatusBarNamesTheRule)
{
    fixtures::TiffPage rgb{4, 3, 8, 3, {}};
    for (int i = 0; i < 36; ++i)
        rgb.values.push_back(static_cast<std::uint16_t>(i * 7));
    fixtures::TiffPage grey{5, 2, 16, 1, {1000, 1200, 1500, 2000, 2500, 3000, 3500, 3900, 4000, 4095}};
    fixtures::TiffPage grey2{2, 2, 16, 1, {0, 100, 200, 300}};
    const QString path = TempPath("stack.tif");
    ASSERT_TRUE(fixtures::WriteTiff(path.toStdString(), {rgb, grey, grey2}));
    if (image::ListPages(path.toStdString()).empty())
        GTEST_SKIP() << "this build reads no TIFF";

    ASSERT_TRUE(OpenThroughMenu(WriteBmp(Gradient(30, 20), "good.bmp")));
    // Cancelled: nothing changes.
    nextListChoice.reset();
    EXPECT_TRUE(OpenThroughMenu(path));
    ASSERT_EQ(listChoices.size(), 1u);
    EXPECT_EQ(listChoices[0].caption, "ページの選択");
    ASSERT_EQ(listChoices[0].items.size(), 3);
    // Each page's size in the order, and with the names, of the 画像情報 page.
    EXPECT_TRUE(listChoices[0].items[0].startsWith("ページ 1: 高さ 3 × 幅 4, ")) << listChoices[0].items[0].toStdString();
    EXPECT_TRUE(listChoices[0].items[1].startsWith("ページ 2: 高さ 2 × 幅 5, ")) << listChoices[0].items[1].toStdString();
    EXPECT_TRUE(listChoices[0].items[1].endsWith(", 16 ビット"));
    EXPECT_TRUE(listChoices[0].items[2].startsWith("ページ 3: 高さ 2 × 幅 2, "));
    EXPECT_EQ(App().m_fileName, "good.bmp");
    EXPECT_TRUE(messages.empty());

    struct Case {
        const char* rule; // menu item
        std::optional<std::pair<int, int>> range;
        std::function<int(int)> map;
        QString status;
    };
    const std::vector<Case> cases = {
        {"自動 (最小〜最大)", {}, [](int v) { return Stretch(v, 1000, 4095); },
         "stack.tif: ページ 2 / 3, 16ビット → 8ビット: 自動 (最小〜最大)"},
        {"全範囲 (0〜65535)", {}, [](int v) { return (v * 255 + 32767) / 65535; },
         "stack.tif: ページ 2 / 3, 16ビット → 8ビット: 全範囲 (0〜65535)"},
        {"範囲を指定...", std::pair{1500, 3500}, [](int v) { return Stretch(v, 1500, 3500); },
         "stack.tif: ページ 2 / 3, 16ビット → 8ビット: 範囲 1500〜3500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        nextRange = c.range;
        Trigger(QString::fromUtf8(c.rule));
        nextListChoice = 1;
        ASSERT_TRUE(OpenThroughMenu(path));
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(App().m_fileName, "stack.tif");
        ASSERT_EQ(App().m_width, 5);
        ASSERT_EQ(App().m_height, 2);
        EXPECT_EQ(dynamic_cast<ResultDlg*>(App().m_pResultDlg)->InfoPage().ControlText(res::IDC_INFO_IMAGE_SIZE),
                  "高さ 2 × 幅 5");
        for (int i = 0; i < 10; ++i) {
            const int v = c.map(grey.values[static_cast<std::size_t>(i)]);
            EXPECT_EQ(App().m_red[i], v) << i;
            EXPECT_EQ(App().m_green[i], v) << i;
            EXPECT_EQ(App().m_blue[i], v) << i;
        }
        // The rule in the status bar's field of the image, which a menu opened leaves alone.
        EXPECT_EQ(Frame().NotePane()->text(), c.status);
        EXPECT_EQ(Frame().MessagePane()->text(), "レディ");
        QMenu* view = Frame().menuBar()->actions()[1]->menu();
        view->popup(QPoint(0, 0));
        ProcessEvents();
        EXPECT_EQ(Frame().NotePane()->text(), c.status);
        view->close();
        ProcessEvents();
    }
    // An 8-bit page of several: only the page is named.
    nextListChoice = 0;
    ASSERT_TRUE(OpenThroughMenu(path));
    EXPECT_EQ(App().m_width, 4);
    EXPECT_EQ(App().m_red[1], 21);
    EXPECT_EQ(Frame().NotePane()->text(), "stack.tif: ページ 1 / 3");
    // The image window's title names the file and the page shown, and the main window's with it.
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(View()->parentWidget()->windowTitle(), "stack.tif (ページ 1 / 3)");
    EXPECT_EQ(Frame().windowTitle(), "Ostrana - stack.tif (ページ 1 / 3)");
    // A file of one 8-bit page has nothing to note.
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(Gradient(30, 20), "good.bmp")));
    EXPECT_EQ(Frame().NotePane()->text(), "");
}

// The message pane speaks of the image shown and of the last thing done with it: a warning of
// the library about one file, or the word that files were saved, goes when another image opens.
TEST_F(OpenImageTest, MessagesGoWithTheImageTheyDescribe)
{
    // A TIFF of 2 x 2 grey pixels with a tag libtiff does not know: it loads with a warning.
    QByteArray tiff("II\x2A\x00\x08\x00\x00\x00", 8);
    const auto put16 = [&tiff](int v) { tiff.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    const auto put32 = [&put16](int v) { put16(v & 0xFFFF), put16((v >> 16) & 0xFFFF); };
    const std::vector<std::array<int, 3>> entries = {{256, 3, 2},  {257, 3, 2}, {258, 3, 8},   {259, 3, 1},
                                                     {262, 3, 1},  {273, 4, 134}, {277, 3, 1}, {278, 3, 2},
                                                     {279, 4, 4},  {65000, 3, 7}};
    put16(static_cast<int>(entries.size()));
    for (const auto& [tag, type, value] : entries) {
        put16(tag), put16(type), put32(1);
        type == 3 ? (put16(value), put16(0)) : put32(value);
    }
    put32(0);
    ASSERT_EQ(tiff.size(), 134);
    tiff.append("\x10\x40\x80\xC0", 4);
    const QString odd = TempPath("odd.tif");
    {
        QFile f(odd);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(tiff);
    }
    ASSERT_TRUE(OpenThroughMenu(odd));
    ASSERT_TRUE(Frame().MessagePane()->text().startsWith("odd.tif: 警告: ")) << Frame().MessagePane()->text().toStdString();
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(Gradient(30, 20), "good.bmp")));
    EXPECT_EQ(Frame().MessagePane()->text(), "レディ");

    nextSavePath = TempPath("good_overlay.png");
    Command(res::ID_FILE_SAVE_IMAGE);
    ASSERT_TRUE(Frame().MessagePane()->text().startsWith("保存しました: ")) << Frame().MessagePane()->text().toStdString();
    ASSERT_TRUE(OpenThroughMenu(WriteBmp(Gradient(20, 10), "next.bmp")));
    EXPECT_EQ(Frame().MessagePane()->text(), "レディ");
}

} // namespace

namespace {

// FNV-1a 64 over R, G, B of every pixel, row by row: the `info` command's rgb_fnv1a64.
std::uint64_t HashPlanes(const AnalysisState& s)
{
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < s.PixelCount(); ++i)
        for (int v : {s.m_red[i], s.m_green[i], s.m_blue[i]}) {
            h ^= static_cast<std::uint8_t>(v);
            h *= 1099511628211ull;
        }
    return h;
}

// The fourth column of ostrana-cli info's one record for `path`.
std::string CliPlaneHash(const std::vector<std::string>& args)
{
    std::string command = "'" OSTRANA_CLI_PATH "' info";
    for (const std::string& a : args)
        command += " '" + a + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    // Header line, then FILE TAB WIDTH TAB HEIGHT TAB HASH ...
    const std::size_t line = out.find('\n');
    if (line == std::string::npos)
        return {};
    std::string fields = out.substr(line + 1);
    for (int skip = 0; skip < 3; ++skip) {
        const std::size_t tab = fields.find('\t');
        if (tab == std::string::npos)
            return {};
        fields.erase(0, tab + 1);
    }
    return fields.substr(0, std::min(fields.find('\t'), fields.find('\n')));
}

std::string Hex(std::uint64_t v)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

} // namespace

// The window program and ostrana-cli read every format into the same planes, 16-bit rules and
// pages included.
TEST_F(OpenImageTest, BothProgramsReadTheSamePlanes)
{
    const QImage colours = Gradient(23, 17);
    QImage wide(23, 17, QImage::Format_RGBX64);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x)
            wide.setPixelColor(x, y, QColor::fromRgba64(x * 2800 + 100, y * 3700 + 900, (x * y * 160) & 0xFFFF));
    ASSERT_TRUE(colours.save(TempPath("c.png"), "PNG"));
    ASSERT_TRUE(wide.save(TempPath("w16.png"), "PNG"));
    ASSERT_TRUE(colours.save(TempPath("c.jpg"), "JPG", 85));
    fixtures::TiffPage grey{9, 7, 16, 1, {}};
    fixtures::TiffPage rgb{5, 4, 8, 3, {}};
    for (int i = 0; i < 9 * 7; ++i)
        grey.values.push_back(static_cast<std::uint16_t>(1000 + i * 611));
    for (int i = 0; i < 5 * 4 * 3; ++i)
        rgb.values.push_back(static_cast<std::uint16_t>((i * 41) & 0xFF));
    ASSERT_TRUE(fixtures::WriteTiff(TempPath("pages.tif").toStdString(), {grey, rgb}));

    struct Case {
        QString file;
        int page; // 0: the file has one
        QString rule;
        std::vector<std::string> cliOptions;
    };
    const std::vector<Case> cases = {
        {QStringLiteral(OSTRANA_TEST_DATA "/bmpsuite/g/pal8.bmp"), 0, "", {}},
        {TempPath("c.png"), 0, "", {}},
        {TempPath("w16.png"), 0, "全範囲 (0〜65535)", {"--range16", "full"}},
        {TempPath("w16.png"), 0, "自動 (最小〜最大)", {"--range16", "auto"}},
        {TempPath("c.jpg"), 0, "", {}},
        {TempPath("pages.tif"), 1, "自動 (最小〜最大)", {"--page", "1"}},
        {TempPath("pages.tif"), 2, "", {"--page", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " " + c.rule.toStdString());
        if (!c.rule.isEmpty())
            Trigger(c.rule);
        nextListChoice = c.page > 0 ? std::optional<int>(c.page - 1) : std::nullopt;
        ASSERT_TRUE(OpenThroughMenu(c.file));
        std::vector<std::string> args = c.cliOptions;
        args.push_back(c.file.toStdString());
        EXPECT_EQ(Hex(HashPlanes(App())), CliPlaneHash(args));
    }
}

// A TIFF of more pages than are read: the page list says that the later ones are not read.
TEST_F(OpenImageTest, ThePageListSaysThatPagesPastTheLimitAreNotRead)
{
    const std::vector<std::uint8_t> bytes = fixtures::ManyPagesTiff(70000);
    const QString path = TempPath("pages.tif");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    out.close();
    nextListChoice.reset(); // cancelled
    OpenThroughMenu(path);
    ASSERT_EQ(listChoices.size(), 1u);
    EXPECT_EQ(listChoices[0].items.size(), 65535);
    EXPECT_EQ(listChoices[0].prompt, "pages.tif には 65535 ページあります。開くページを選んでください。\n"
                                     "65535 ページ目より後のページは読み込みません。");
}
