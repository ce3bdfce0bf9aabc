// The program's two languages: Japanese from the tables unless English is chosen, for one run
// (--lang) or for later starts (表示 → 言語 / Language), and every text of the templates fitting
// its control in both.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextBrowser>
#include <vector>

#include "app/about_dlg.h"
#include "app/main_frame.h"
#include "app/ui_language.h"
#include "core/state/message_reporter.h"
#include "core/state/text_lookup.h"
#include "gui/support/app_fixture.h"
#include "panels/operation/mode2_options_dlg.h"
#include "panels/operation/function_dlg.h"
#include "panels/operation/tab_dlg1.h"
#include "panels/operation/tab_dlg2.h"
#include "panels/result/result_dlg.h"
#include "platform/help_window.h"
#include "platform/ui_text.h"
#include "res/dialog_mode2_options.h"
#include "res/dialog_mode_pages.h"
#include "res/resource_ids.h"
#include "res/strings.h"
#include "res/tr.h"
#include "view/ostrana_view.h"
#include "view/progress_dlg.h"

namespace {

// Turns a menu or menu bar into a list of strings, so that one comparison checks texts, order and
// separators together. The texts keep their ampersands and the tab before a shortcut, as in
// "Open\tCtrl+O", so a lost mnemonic or shortcut shows as a difference too.
QStringList Texts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (QAction* a : actions)
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Searches the menus level by level: a submenu met on the way joins the end of the list and is
// searched later. The id is compared with the number kept in the action's data, not with the text,
// so an item is found in either language. Gives nullptr when no item carries the id.
QAction* ItemWithId(QMenuBar* bar, int id)
{
    std::vector<QMenu*> menus;
    for (QAction* top : bar->actions())
        menus.push_back(top->menu());
    // The list grows inside this loop. An index stays valid when push_back moves the elements,
    // where an iterator or a range-for would not.
    for (std::size_t i = 0; i < menus.size(); ++i)
        for (QAction* a : menus[i]->actions()) {
            if (a->menu())
                menus.push_back(a->menu());
            else if (!a->isSeparator() && a->data().toInt() == id)
                return a;
        }
    return nullptr;
}

// Joins the tab texts with a bar, as in "List|Graph|Image Info", so that one string checks their
// number, order and wording.
QString TabTexts(const QTabBar* bar)
{
    QStringList texts;
    for (int i = 0; i < bar->count(); ++i)
        texts << bar->tabText(i);
    return texts.join(QLatin1Char('|'));
}

// Starts the program in `language` for the run, as --lang does; the run's choice is forgotten
// afterwards, and Japanese installed again for the next test.
class LanguageTest : public AppFixture {
protected:
    void StartIn(const char* language)
    {
        // Set before the restart, because the menus and panels take their texts when the program
        // starts; a language set afterwards would leave the old ones on screen.
        uilang::SetLanguageForRun(QString::fromLatin1(language));
        Restart();
    }
    void TearDown() override
    {
        // The program is taken down first; the lines after it reset state that outlives one test:
        // the run's override, the stored choice, the installed translations and Qt's default
        // locale. A test that stored English or changed the locale would otherwise decide how the
        // next one starts.
        AppFixture::TearDown();
        uilang::SetLanguageForRun(QString());
        uilang::StoreLanguage(QString::fromLatin1(uilang::kJapanese));
        uilang::ApplyLanguage(QString::fromLatin1(uilang::kJapanese));
        QLocale::setDefault(QLocale::system());
    }
    // Finds a panel by its class at whatever depth it lies below the frame, or gives nullptr. Look
    // it up again after StartIn rather than keeping a pointer across the restart.
    template <class T>
    T* Panel()
    {
        const QList<T*> found = Frame().findChildren<T*>();
        return found.isEmpty() ? nullptr : found.front();
    }
};

// The expected menus of one language, written as Texts gives them: "-" for a separator, and for a
// submenu only its title, since its entries are compared on their own.
struct MenuCase {
    const char* language;
    QStringList bar;
    QStringList file;
    QStringList view;
    QStringList range16;
    QStringList help;
    QStringList edit; // the image window's menu 編集, its title first
};

// Checks each language twice, first with the main menu and then, once an image window is open,
// with that window's menu, which has one entry more.
TEST_F(LanguageTest, MenusSpeakTheLanguageOfTheRunAndTheLanguageMenuBoth)
{
    const QStringList languages = {"日本語", "English"};
    const std::vector<MenuCase> cases = {
        {"ja",
         {"ファイル(&F)", "表示(&V)", "ヘルプ(&H)"},
         {"開く\tCtrl+O", "-", "アプリケーションの終了(&X)", "-", "結果を保存...", "画像を保存...", "-", "設定を書き出す...",
          "設定を読み込む...", "最近使ったファイル", "-", "領域を書き出す...", "領域を読み込む...",
          "ラベル画像を保存..."},
         {"ツール バー(&T)", "ステータス バー(&S)", "操作パネル", "結果表示パネル", "16ビット画像の変換",
          "拡大\tCtrl++", "縮小\tCtrl+-", "等倍\tCtrl+0", "ウィンドウに合わせる", "言語 / Language",
          "クラスの設定..."},
         {"自動 (最小〜最大)", "全範囲 (0〜65535)", "範囲を指定..."},
         {"バージョン情報 Ostrana(&A)...", "Ostrana Help"},
         {"編集(&E)", "元に戻す(&U)\tCtrl+Z", "やり直し(&R)\tCtrl+Y", "-", "削除(&D)", "結合(&M)", "-",
          "クリックで削除(&C)", "線で分割(&S)", "クリック・囲みで追加(&A)", "-", "番号を振り直す(&N)"}},
        {"en",
         {"&File", "&View", "&Help"},
         {"Open\tCtrl+O", "-", "E&xit", "-", "Save Results...", "Save Image...", "-", "Export Settings...",
          "Import Settings...", "Recent Files", "-", "Export Regions...", "Import Regions...",
          "Save Label Image..."},
         {"&Toolbar", "&Status Bar", "Operation Panel", "Result Panel", "16-bit Image Conversion",
          "Zoom In\tCtrl++", "Zoom Out\tCtrl+-", "Actual Size\tCtrl+0", "Fit to Window", "言語 / Language",
          "Cell Classes..."},
         {"Automatic (Minimum to Maximum)", "Full Range (0 to 65535)", "Custom Range..."},
         {"&About Ostrana...", "Ostrana Help"},
         {"&Edit", "&Undo\tCtrl+Z", "&Redo\tCtrl+Y", "-", "&Delete", "&Merge", "-", "Delete by &Click",
          "&Split along a Line", "&Add by Click or Outline", "-", "Re&number"}},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.language);
        StartIn(c.language);
        // The image window's menu is the same table with its own commands.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "main menu" : "document menu");
            if (pass == 1) {
                ASSERT_TRUE(App().NewImageWindow());
            }
            ProcessEvents();
            // Fetched in each pass, after NewImageWindow, because the second pass expects a
            // different set of menus in the bar.
            QMenuBar* bar = Frame().menuBar();
            // The image window's menu has 編集 after the others.
            EXPECT_EQ(Texts(bar->actions()), pass == 0 ? c.bar : c.bar + QStringList{c.edit.front()});
            // Fatal on a mismatch, since the lines below index the bar's entries up to 2, or up to
            // 3 in the second pass.
            ASSERT_EQ(bar->actions().size(), pass == 0 ? 3 : 4);
            if (pass == 1) {
                // The first string of the edit row is the title, already compared in the bar;
                // mid(1) leaves the entries below it.
                EXPECT_EQ(Texts(bar->actions()[3]->menu()->actions()), c.edit.mid(1));
            }
            EXPECT_EQ(Texts(bar->actions()[0]->menu()->actions()), c.file);
            QMenu* view = bar->actions()[1]->menu();
            // Fatal as well: the next two lines rely on entry 4 being the 16-bit submenu and entry
            // 9 the language submenu. A new item placed before them has to move these indexes.
            ASSERT_EQ(Texts(view->actions()), c.view);
            EXPECT_EQ(Texts(view->actions()[4]->menu()->actions()), c.range16);
            // The same list for both cases: each language is named in its own words whichever one
            // the program speaks, so a user can find it again.
            EXPECT_EQ(Texts(view->actions()[9]->menu()->actions()), languages);
            EXPECT_EQ(Texts(bar->actions()[2]->menu()->actions()), c.help);
        }
    }
}

TEST_F(LanguageTest, JapaneseWhateverTheLocaleAndQtsDialogsFollow)
{
    // An English locale is made the default before the restart, so a start that followed the
    // locale would come up in English and fail the checks below.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Restart();
    EXPECT_EQ(uilang::CurrentLanguage(), "ja");
    // value(0) gives an empty string for an empty list, so a missing menu fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(Texts(Frame().menuBar()->actions()).value(0), "ファイル(&F)");
    // Qt's standard buttons speak the program's language (from Debian's Qt translations).
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");

    StartIn("en");
    EXPECT_EQ(uilang::CurrentLanguage(), "en");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

TEST_F(LanguageTest, ATextWithoutATranslationShowsAsItIsInEnglish)
{
    StartIn("en");
    // A text added to the tables and not yet translated: Japanese, through both routes.
    const char* fresh = "まだ訳されていない新しい文";
    EXPECT_EQ(res::Tr(fresh), QString::fromUtf8(fresh));
    EXPECT_EQ(platform::UiText(fresh), QString::fromUtf8(fresh));
    EXPECT_EQ(QString::fromStdString(LookupText(fresh)), QString::fromUtf8(fresh));
    // The same routes translate what the file holds.
    EXPECT_EQ(res::Tr(res::kMenuOpen), "Open\tCtrl+O");
    EXPECT_EQ(platform::UiText(res::kMenuOpen), "Open\tCtrl+O");
    EXPECT_EQ(QString::fromStdString(LookupText(res::kStatusOutsideArea)), "The clicked point is outside the search area");
}

// The expected panel texts of one language; the two tab fields are joined with a bar as TabTexts
// does it.
struct PanelCase {
    const char* language;
    QString operationTitle;
    QString operationTabs;
    QString resultTabs;
    QString start;
    QString fillColor;
    QString execute;
    QString targetGroup;
};

TEST_F(LanguageTest, PanelsShowTheirTemplatesTextsInTheLanguage)
{
    const std::vector<PanelCase> cases = {
        {"ja", "操作パネル", "モード1|モード2", "リスト|グラフ|画像情報", "開始", "塗りつぶし色設定", "実行",
         "ターゲット色"},
        {"en", "Operation Panel", "Mode 1|Mode 2", "List|Graph|Image Info", "Start", "Set Fill Color", "Run",
         "Target color"},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.language);
        StartIn(c.language);
        auto* operation = Panel<FunctionDlg>();
        auto* page1 = Panel<TAB_DLG1>();
        auto* page2 = Panel<TAB_DLG2>();
        auto* result = Panel<ResultDlg>();
        // A panel that was not found stops the test here, before its pointer is used below.
        ASSERT_TRUE(operation && page1 && page2 && result);
        EXPECT_EQ(operation->windowTitle(), c.operationTitle);
        EXPECT_EQ(TabTexts(operation->findChild<QTabBar*>()), c.operationTabs);
        EXPECT_EQ(TabTexts(result->findChild<QTabBar*>()), c.resultTabs);
        EXPECT_EQ(page1->controlAs<QAbstractButton>(res::IDC_PAGE1_START)->text(), c.start);
        EXPECT_EQ(page1->controlAs<QAbstractButton>(res::IDC_PAGE1_FILL_COLOR)->text(), c.fillColor);
        EXPECT_EQ(page2->controlAs<QAbstractButton>(res::IDC_PAGE2_EXECUTE)->text(), c.execute);
        // The titles are gathered into a list because the page may hold several group boxes; only
        // the presence of the target group is asked for, not its place. The joined list goes into
        // the failure text.
        QStringList groups;
        for (QGroupBox* g : page2->findChildren<QGroupBox*>())
            groups << g->title();
        EXPECT_TRUE(groups.contains(c.targetGroup)) << groups.join(QLatin1Char('|')).toStdString();
    }
}

// The expected messages of one language. The reason in notFound stands below the file's name in
// the box's informative text, while outsideImage is read from the status bar.
struct MessageCase {
    const char* language;
    QString openFailed;
    QString notFound;
    QString regionLimit;
    QString maskZero;
    QString outsideImage; // the status line the core composes
};

// Follows messages by different routes: a failed open, a message reported directly, and a refused
// click, which speaks in a box and in the status bar at once.
TEST_F(LanguageTest, MessageBoxesSpeakTheLanguage)
{
    const std::vector<MessageCase> cases = {
        {"ja", "bitmapハンドル取得に失敗しました", "ファイルが見つかりません。", "領域数が上限(1000)に達しました",
         "マスク領域は0でした", "クリックした点は画像の端か外です"},
        {"en", "Failed to get the bitmap handle", "The file was not found.",
         "The number of regions reached the limit (1000)", "The mask region was 0",
         "The clicked point is on the edge of the image or outside it"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.language);
        StartIn(c.language);
        // The list is emptied so that the count below covers this language's open only.
        messages.clear();
        // No file of this name is written here, so the open has to fail.
        EXPECT_FALSE(OpenThroughMenu(TempPath("missing.bmp")));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.openFailed);
        EXPECT_EQ(messages[0].informative, "missing.bmp\n" + c.notFound);
        // A message the core reports from its table reaches the box translated.
        ReportMessage(res::kMsgRegionLimit, "");
        // Two, because the box of the failed open is still in the list.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].text, c.regionLimit);

        // A Mode 1 click in the image's left column is refused: the message box and the status
        // line that says why.
        QImage white(40, 30, QImage::Format_RGB32);
        white.fill(Qt::white);
        ASSERT_TRUE(OpenThroughMenu(WriteBmp(white, QStringLiteral("white.bmp"))));
        Panel<TAB_DLG1>()->controlAs<QAbstractButton>(res::IDC_PAGE1_START)->click();
        messages.clear();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // x 0 is the left column, while y 15 lies halfway down the 30 rows, so the left edge
            // alone is the cause of the refusal.
            const QPoint at(0, 15);
            // As Qt reports real clicks, the press lists the left button among those held and the
            // release no longer does.
            QMouseEvent event(type, QPointF(at), QPointF(View()->mapToGlobal(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(View(), &event);
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.maskZero);
        EXPECT_EQ(Frame().MessagePane()->text(), c.outsideImage);
    }
}

TEST_F(LanguageTest, HelpOpensTheDocumentOfTheLanguage)
{
    for (const auto& [language, title] : {std::pair{"ja", "Ostrana ヘルプ"}, std::pair{"en", "Ostrana Help"}}) {
        SCOPED_TRACE(language);
        StartIn(language);
        Command(res::ID_HELP_MAIN);
        // Asked for after the command, which is what opens the help and chooses its document.
        platform::HelpWindow* help = platform::HelpWindow::Instance();
        EXPECT_TRUE(help->DocumentFound());
        EXPECT_EQ(help->windowTitle(), QString::fromUtf8(title));
        // A "(&" in the page would be a menu text copied with its mnemonic, such as "ファイル(&F)";
        // the help has to name menus without it.
        EXPECT_FALSE(help->Browser()->toPlainText().contains("(&"));
    }
}

// Three things are kept apart here: the stored language, the one shown since the last start, and
// the one given for a single run. Storing leaves the shown texts alone, and a run's language
// leaves the stored one alone.
TEST_F(LanguageTest, TheLanguageMenuKeepsTheChoiceForTheNextStart)
{
    EXPECT_EQ(uilang::StoredLanguage(), "ja");
    // Brings the menu's state up to date before reading it, then lists the checked languages.
    // Returning a list rather than one name makes two marks at once, or none, fail the comparison.
    const auto checked = [&] {
        Frame().UpdateMenuItems();
        QStringList on;
        for (int id : {res::ID_LANGUAGE_JAPANESE, res::ID_LANGUAGE_ENGLISH})
            if (QAction* a = ItemWithId(Frame().menuBar(), id); a && a->isChecked())
                on << a->text();
        return on;
    };
    EXPECT_EQ(checked(), QStringList({"日本語"}));

    // Choosing English keeps it and says, in both languages, that it comes with the next start.
    Command(res::ID_LANGUAGE_ENGLISH);
    EXPECT_EQ(uilang::StoredLanguage(), "en");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QString::fromUtf8(res::kMsgLanguageNextStart));
    EXPECT_TRUE(messages[0].text.contains("次回") && messages[0].text.contains("next start"));
    // The mark follows the stored choice, while the menu bar on the next line still speaks the
    // language of this start.
    EXPECT_EQ(checked(), QStringList({"English"}));
    EXPECT_EQ(Texts(Frame().menuBar()->actions()).value(0), "ファイル(&F)");

    Restart();
    EXPECT_EQ(Texts(Frame().menuBar()->actions()).value(0), "&File");
    EXPECT_EQ(checked(), QStringList({"English"}));
    // The language shown already: kept, nothing to say.
    messages.clear();
    Command(res::ID_LANGUAGE_ENGLISH);
    EXPECT_TRUE(messages.empty());

    // --lang speaks for one run and keeps nothing.
    StartIn("ja");
    EXPECT_EQ(Texts(Frame().menuBar()->actions()).value(0), "ファイル(&F)");
    // Still English, although the program was just started in Japanese for the run.
    EXPECT_EQ(uilang::StoredLanguage(), "en");
    // An empty language ends the run's override, so the restart below falls back to the stored
    // English.
    uilang::SetLanguageForRun(QString());
    Restart();
    EXPECT_EQ(Texts(Frame().menuBar()->actions()).value(0), "&File");

    Command(res::ID_LANGUAGE_JAPANESE);
    EXPECT_EQ(uilang::StoredLanguage(), "ja");
    Restart();
    EXPECT_EQ(Texts(Frame().menuBar()->actions()).value(0), "ファイル(&F)");
}

// A command line and what TakeLanguageOption should leave of it. The program's name counts as the
// first argument in args and rest; an empty language stands for no option as well as for a refused
// one.
struct OptionCase {
    std::vector<const char*> args;
    bool ok;
    QString language;
    std::vector<const char*> rest;
};

// The cases fix these rules: the last of two options wins, a refused option is still taken out
// together with its value ("fr" goes, "a.bmp" stays), and a longer name such as "--language" is
// left where it was.
TEST(LanguageOptionTest, LangLeavesTheCommandLineAndTheRestKeepsItsOrder)
{
    const std::vector<OptionCase> cases = {
        {{"ostrana"}, true, "", {"ostrana"}},
        {{"ostrana", "a.bmp", "b.tif"}, true, "", {"ostrana", "a.bmp", "b.tif"}},
        {{"ostrana", "--lang", "en"}, true, "en", {"ostrana"}},
        {{"ostrana", "a.bmp", "--lang", "ja", "b.tif"}, true, "ja", {"ostrana", "a.bmp", "b.tif"}},
        {{"ostrana", "--lang=en", "a.bmp"}, true, "en", {"ostrana", "a.bmp"}},
        {{"ostrana", "--lang", "ja", "--lang", "en"}, true, "en", {"ostrana"}},
        {{"ostrana", "--lang"}, false, "", {"ostrana"}},
        {{"ostrana", "--lang", "fr", "a.bmp"}, false, "", {"ostrana", "a.bmp"}},
        {{"ostrana", "--lang="}, false, "", {"ostrana"}},
        {{"ostrana", "--language", "en"}, true, "", {"ostrana", "--language", "en"}},
    };
    for (const OptionCase& c : cases) {
        // argv needs writable characters, so the arguments are copied into strings. The pointers
        // lead into this vector, which therefore must not grow or go away while argv is in use.
        std::vector<std::string> storage(c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& s : storage)
            argv.push_back(s.data());
        // Ends the array with a null pointer as main's argv does; the last check of the loop wants
        // it right behind the shortened list too.
        argv.push_back(nullptr);
        int argc = static_cast<int>(c.args.size());
        // Starts as the opposite of the expected value, so a call that never sets it fails.
        bool ok = !c.ok;
        const QString language = uilang::TakeLanguageOption(argc, argv.data(), ok);
        // Built from the copies, since the call has already shortened argv. It names up to two
        // arguments after the program: "--lang en" for the third case, nothing for the first.
        const std::string trace = storage.size() > 1 ? storage[1] + " " + (storage.size() > 2 ? storage[2] : "") : "";
        SCOPED_TRACE(trace);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(language, c.language);
        // Fatal, because the loop below uses argc as the bound for c.rest as well.
        ASSERT_EQ(argc, static_cast<int>(c.rest.size()));
        for (int i = 0; i < argc; ++i)
            EXPECT_STREQ(argv[static_cast<std::size_t>(i)], c.rest[static_cast<std::size_t>(i)]);
        EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
    }
}

// ---------------------------------------------------------------- every text fits its control

QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

// Why a text does not fit its control, empty when it fits.
QString Misfit(QWidget* w)
{
    const QFontMetrics fm(w->font());
    // A text exactly as large as its room fits. A need of 52 in a room of 50 gives the widget's
    // class, the text and "52 px in 50 px".
    const auto report = [&](const QString& text, int need, int room) {
        return need <= room ? QString()
                            : QStringLiteral("%1 \"%2\": %3 px in %4 px")
                                  .arg(QString::fromLatin1(w->metaObject()->className()), text)
                                  .arg(need)
                                  .arg(room);
    };
    if (auto* label = qobject_cast<QLabel*>(w)) {
        const QString text = label->text();
        // Rich text is left out because the font metrics would measure its tags as letters.
        if (text.isEmpty() || label->textFormat() == Qt::RichText)
            return QString();
        const QRect room = label->contentsRect();
        const int flags = Qt::TextShowMnemonic | (label->wordWrap() ? Qt::TextWordWrap : 0);
        // A wrapping label gets its real width and grows downwards; a single line gets 100000 px,
        // so that its full width comes back instead of a wrapped one.
        const QRect need = fm.boundingRect(QRect(0, 0, label->wordWrap() ? room.width() : 100000, 100000),
                                           flags, text);
        const QString wide = report(text, need.width(), room.width());
        // One line is measured by its ink: the templates give some lines less than the font's
        // full line height, and the glyphs still show whole.
        const bool oneLine = need.height() < 2 * fm.lineSpacing();
        // With a line spacing of 20 px, a need of 20 is below 40 and counts as one line, a need of
        // 40 as several. tightBoundingRect takes no mnemonic flag, so the ampersand is removed
        // first.
        const int high = oneLine ? fm.tightBoundingRect(Plain(text)).height() : need.height();
        return wide.isEmpty() ? report(text, high, room.height()) : wide;
    }
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        // The style gives what is left beside the check mark's square, which is narrower than the
        // widget.
        const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        return report(box->text(), fm.horizontalAdvance(Plain(box->text())), room.width());
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        if (button->text().isEmpty())
            return QString();
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // Some styles draw a wider frame around a default button, which would leave the text less
        // room than a plain one has.
        if (button->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const QString wide = report(button->text(), fm.horizontalAdvance(Plain(button->text())), room.width());
        return wide.isEmpty() ? report(button->text(), fm.tightBoundingRect(Plain(button->text())).height(), room.height())
                              : wide;
    }
    // In a box 200 px wide with an average character of 8 px, the title may take 180 px: 180 + 4
    // equals 200 - 16.
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        if (group->title().isEmpty())
            return QString();
        // The title sits on the frame line, one average character in from each side, with 2 px
        // of padding around it.
        return report(group->title(), fm.horizontalAdvance(Plain(group->title())) + 4,
                      group->width() - 2 * fm.averageCharWidth());
    }
    if (auto* bar = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            QString misfit = report(bar->tabText(i), fm.horizontalAdvance(Plain(bar->tabText(i))), tab.width());
            // A tab can hold its text and still run past the end of the bar. QRect's right is the
            // last pixel inside: a tab at x 100 and 60 px wide ends at 159 and needs a bar of 160.
            if (misfit.isEmpty())
                misfit = report(bar->tabText(i), tab.right() + 1, bar->width());
            if (!misfit.isEmpty())
                return misfit;
        }
    }
    // Reached by a tab bar whose tabs all fit and by widgets of kinds not measured above; both
    // count as fitting.
    return QString();
}

TEST_F(LanguageTest, EveryVisibleTextFitsItsControlInBothLanguages)
{
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        StartIn(language);
        // The panels as they start, the About box and the progress window of a run.
        CAboutDlg about;
        ASSERT_TRUE(about.Create(&Frame()));
        ProgressDlg progress;
        ASSERT_TRUE(progress.CreateAndShow(&Frame()));
        // Mode 2's mask options, opened from the Mode 2 page.
        auto* page2 = Panel<TAB_DLG2>();
        ASSERT_TRUE(page2);
        page2->OpenMaskOptions();
        ASSERT_TRUE(page2->MaskOptions());
        EXPECT_EQ(page2->MaskOptions()->windowTitle(),
                  QString::fromUtf8(std::string_view(language) == "ja" ? "モード2のマスク" : "Mode 2 mask"));
        // With a threshold chosen, its rows show their texts too.
        auto* source = page2->MaskOptions()->controlAs<QComboBox>(res::IDC_MODE2_SOURCE);
        ASSERT_NE(source, nullptr);
        source->setCurrentIndex(source->count() - 1);
        // setCurrentIndex alone does not send activated, which Qt keeps for a choice made by the
        // user, so the signal is sent by hand to make the dialog act on it.
        emit source->activated(source->count() - 1);
        // The classes of cells, from 表示 → クラスの設定....
        Command(res::ID_VIEW_CELL_CLASSES);
        ProcessEvents();
        std::vector<platform::Dialog*> dialogs;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<platform::Dialog*>(w))
                dialogs.push_back(d);
        // A dialog that failed to open would have no texts to misfit and pass unnoticed; the count
        // catches that.
        ASSERT_GE(dialogs.size(), 11u); // operation panel and its 2 pages, result panel and its 3, About, progress, mask options, classes
        int checkedTexts = 0;
        for (platform::Dialog* d : dialogs) {
            for (QWidget* w : d->findChildren<QWidget*>()) {
                // Each page is a dialog of its own; a control belongs to the nearest.
                QWidget* owner = w->parentWidget();
                // findChildren goes down through nested pages, so a page's button turns up under
                // its panel too. Climbing to the nearest dialog assigns it to the page alone, and
                // it is measured once.
                while (owner && !qobject_cast<platform::Dialog*>(owner))
                    owner = owner->parentWidget();
                // isVisibleTo asks whether the control would show if its dialog did, so the texts
                // on a page behind another tab are measured too, while controls hidden within
                // their dialog are skipped.
                if (owner != d || !w->isVisibleTo(d))
                    continue;
                const QString misfit = Misfit(w);
                // Not fatal, so one run lists all the misfits of both languages.
                EXPECT_TRUE(misfit.isEmpty()) << d->metaObject()->className() << ": " << misfit.toStdString();
                if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w) ||
                    qobject_cast<QTabBar*>(w))
                    ++checkedTexts;
            }
        }
        // Guards against a loop that skips nearly everything and so finds no misfit.
        EXPECT_GT(checkedTexts, 40);
        // Closed here, and both local dialogs are destroyed at the end of the round, before the
        // next StartIn restarts the program whose frame they were created on.
        progress.close();
    }
}

} // namespace
