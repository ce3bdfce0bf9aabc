// What a user meets in the windows in both languages: every control shows whole inside the window
// it sits in (each page of the result panel chosen by its tab), every text shown in English is
// English (panels, pages, the option windows, menus and their status-bar prompts), every entry of
// the English translation file reaches the windows, and the option windows close on Escape.
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabBar>
#include <QSlider>
#include <QTableView>
#include <QToolBar>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <QXmlStreamReader>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/about_dlg.h"
#include "app/main_frame.h"
#include "app/ui_language.h"
#include "gui/recognition_test_support.h"
#include "panels/operation/mode2_options_dlg.h"
#include "panels/result/cell_classes_dlg.h"
#include "panels/result/file_info_dlg.h"
#include "panels/result/result_dlg.h"
#include "panels/result/tab_list.h"
#include "res/dialog_classes.h"
#include "res/dialog_mode2_options.h"
#include "res/resource_ids.h"
#include "res/strings_classes.h"
#include "res/strings_measures.h"
#include "res/strings_mode2.h"
#include "res/tr.h"

using namespace recogtest;

namespace {

class WindowUsabilityTest : public RecognitionFixture {
protected:
    void StartIn(const char* language)
    {
        uilang::SetLanguageForRun(QString::fromLatin1(language));
        Restart();
    }
    void TearDown() override
    {
        RecognitionFixture::TearDown();
        uilang::SetLanguageForRun(QString());
        uilang::StoreLanguage(QString::fromLatin1(uilang::kJapanese));
        uilang::ApplyLanguage(QString::fromLatin1(uilang::kJapanese));
    }
    ResultDlg& Results() { return *dynamic_cast<ResultDlg*>(App().m_pResultDlg); }
    // Chooses a tab of a tab bar with a click on it, as the user does.
    void ClickTab(QTabBar* bar, int index)
    {
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
        ProcessEvents();
        ASSERT_EQ(bar->currentIndex(), index);
    }
    // Mode 2 run on the cells, the mask options opened from the Mode 2 page.
    void RunAndOpenOptions()
    {
        ASSERT_TRUE(OpenCells());
        ClickTab(ModeTabs(), 1);
        PickTarget({Cells()[0].cx, Cells()[0].cy});
        Execute();
        ASSERT_EQ(App().m_resultMode, MODE_AUTO);
        Page2().OpenMaskOptions();
        ProcessEvents();
        ASSERT_NE(Page2().MaskOptions(), nullptr);
    }
    CellClassesDlg* OpenClasses()
    {
        Command(res::ID_VIEW_CELL_CLASSES);
        ProcessEvents();
        return Frame().findChild<CellClassesDlg*>();
    }
};

// Controls of a dialog that show what the user typed or named (class names), not the program's texts.
bool ShowsUserData(const QWidget* w)
{
    static const std::set<QString> ids = {QString::number(res::IDC_CLASSES_LIST), QString::number(res::IDC_CLASSES_NAME),
                                          QString::number(res::IDC_INFO_CLASS_COUNTS),
                                          QString::number(res::IDC_INFO_FILE_NAME)};
    return ids.count(w->objectName()) > 0;
}

bool HasJapanese(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

// Every text a window shows: labels, buttons, group titles, tabs, list items, boxes, headers.
QStringList ShownTexts(QWidget* window)
{
    QStringList texts{window->windowTitle()};
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window->window() || !w->isVisibleTo(window) || ShowsUserData(w))
            continue;
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text() << button->toolTip();
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            texts << group->title();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            texts << edit->text();
        else if (auto* bar = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < bar->count(); ++i)
                texts << bar->tabText(i);
        else if (auto* table = qobject_cast<QTableView*>(w))
            for (int c = 0; table->model() && c < table->model()->columnCount(); ++c)
                texts << table->model()->headerData(c, Qt::Horizontal).toString();
    }
    return texts;
}

void MenuTexts(QMenu* menu, QStringList& texts)
{
    texts << menu->title();
    for (QAction* a : menu->actions()) {
        if (a->menu())
            MenuTexts(a->menu(), texts);
        else if (!a->isSeparator())
            texts << a->text() << a->statusTip();
    }
}

// The controls of `window` that do not show whole: each visible control's rectangle must lie
// inside every widget it sits in, up to the window.
QStringList Clipped(QWidget* window)
{
    QStringList clipped;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window->window() || !w->isVisibleTo(window))
            continue;
        const QRect own(w->mapTo(window, QPoint(0, 0)), w->size());
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            const QRect room(p->mapTo(window, QPoint(0, 0)), p->size());
            if (!room.contains(own)) {
                clipped << QStringLiteral("%1 %2 (%3) at %4,%5 %6x%7 outside %8 (%9x%10)")
                               .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                    qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : QString())
                               .arg(own.x())
                               .arg(own.y())
                               .arg(own.width())
                               .arg(own.height())
                               .arg(QString::fromLatin1(p->metaObject()->className()))
                               .arg(p->width())
                               .arg(p->height());
                break;
            }
            if (p == window)
                break;
        }
    }
    return clipped;
}

// The visible controls of `window` that lie over one another (a group box holds its controls).
QStringList Overlapping(QWidget* window)
{
    std::vector<QWidget*> shown;
    for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(window) && !qobject_cast<QGroupBox*>(w))
            shown.push_back(w);
    QStringList overlapping;
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                overlapping << shown[i]->objectName() + QStringLiteral(" and ") + shown[j]->objectName();
    return overlapping;
}

TEST_F(WindowUsabilityTest, EveryPageOfTheResultPanelShowsWholeInsideItsTabInBothLanguages)
{
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        StartIn(language);
        ASSERT_TRUE(OpenCells());
        ResultDlg& results = Results();
        auto* tabs = results.controlAs<QTabBar>(res::IDC_RESULT_TAB);
        ASSERT_NE(tabs, nullptr);
        for (int page = 0; page < tabs->count(); ++page) {
            SCOPED_TRACE(tabs->tabText(page).toStdString());
            ClickTab(tabs, page);
            EXPECT_EQ(Clipped(&results), QStringList());
            // The shown page lies over the tab control, below its tabs.
            for (platform::Dialog* shown :
                 {static_cast<platform::Dialog*>(&results.ListPage()), static_cast<platform::Dialog*>(&results.InfoPage())})
                if (shown->isVisible()) {
                    EXPECT_TRUE(tabs->geometry().contains(shown->geometry()))
                        << shown->geometry().bottom() << " below " << tabs->geometry().bottom();
                }
        }
        // The information page's pixel size is there to be typed in.
        auto* pixelSize = results.InfoPage().controlAs<QLineEdit>(res::IDC_INFO_PIXEL_SIZE);
        ASSERT_NE(pixelSize, nullptr);
        EXPECT_TRUE(pixelSize->isVisible());
        EXPECT_FALSE(pixelSize->visibleRegion().isEmpty());
        EXPECT_TRUE(results.rect().contains(QRect(pixelSize->mapTo(&results, QPoint(0, 0)), pixelSize->size())));
    }
}

TEST_F(WindowUsabilityTest, TheOptionWindowsShowEveryControlWholeInBothLanguages)
{
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        StartIn(language);
        RunAndOpenOptions();
        Mode2OptionsDlg* options = Page2().MaskOptions();
        auto* source = options->controlAs<QComboBox>(res::IDC_MODE2_SOURCE);
        for (int i = 0; i < source->count(); ++i) {
            source->setCurrentIndex(i);
            emit source->activated(i);
            ProcessEvents();
            EXPECT_EQ(Clipped(options), QStringList()) << source->itemText(i).toStdString();
        }
        EXPECT_EQ(Overlapping(options), QStringList());
        CellClassesDlg* classes = OpenClasses();
        ASSERT_NE(classes, nullptr);
        EXPECT_EQ(Clipped(classes), QStringList());
        EXPECT_EQ(Overlapping(classes), QStringList());
        EXPECT_EQ(Clipped(&OperationPanel()), QStringList());
        CAboutDlg about;
        ASSERT_TRUE(about.Create(&Frame()));
        EXPECT_EQ(Clipped(&about), QStringList());
    }
}

TEST_F(WindowUsabilityTest, EveryTextShownInEnglishIsEnglish)
{
    StartIn("en");
    RunAndOpenOptions();
    QStringList japanese, spelling;
    // One spelling throughout, as the first texts had it (color, gray, center).
    const QRegularExpression british(QStringLiteral("colour|grey|centre"), QRegularExpression::CaseInsensitiveOption);
    const auto look = [&](const QString& where, const QStringList& texts) {
        for (const QString& t : texts) {
            if (HasJapanese(t))
                japanese << where + QStringLiteral(": ") + t;
            if (t.contains(british))
                spelling << where + QStringLiteral(": ") + t;
        }
    };
    // Mode 2's options with each mask source and each channel and method chosen.
    Mode2OptionsDlg* options = Page2().MaskOptions();
    auto* source = options->controlAs<QComboBox>(res::IDC_MODE2_SOURCE);
    for (int i = 0; i < source->count(); ++i) {
        source->setCurrentIndex(i);
        emit source->activated(i);
        ProcessEvents();
        for (int id : {res::IDC_MODE2_CHANNEL, res::IDC_MODE2_METHOD}) {
            auto* combo = options->controlAs<QComboBox>(id);
            for (int j = 0; j < combo->count(); ++j) {
                combo->setCurrentIndex(j);
                emit combo->activated(j);
                ProcessEvents();
                look(QStringLiteral("mask options"), ShownTexts(options));
            }
        }
    }
    look(QStringLiteral("Mode 2 page"), ShownTexts(&OperationPanel()));
    ClickTab(ModeTabs(), 0);
    look(QStringLiteral("Mode 1 page"), ShownTexts(&OperationPanel()));
    // The colour window's ranges once a slider has moved.
    auto* slider = OperationPanel().findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Left);
    ProcessEvents();
    const QStringList ranges = ShownTexts(&OperationPanel()).filter(QStringLiteral(" to "));
    EXPECT_EQ(ranges.size(), 3) << ranges.join(QLatin1Char('|')).toStdString();
    look(QStringLiteral("ranges"), ranges);
    // Every page of the result panel, the list's column chooser.
    auto* tabs = Results().controlAs<QTabBar>(res::IDC_RESULT_TAB);
    for (int page = 0; page < tabs->count(); ++page) {
        ClickTab(tabs, page);
        look(QStringLiteral("result panel"), ShownTexts(&Results()));
    }
    QStringList columns;
    MenuTexts(Results().ListPage().ColumnsMenu(), columns);
    look(QStringLiteral("columns"), columns);
    CellClassesDlg* classes = OpenClasses();
    ASSERT_NE(classes, nullptr);
    look(QStringLiteral("classes"), ShownTexts(classes));
    // The image window's menus with their status-bar prompts (the language menu names Japanese
    // in Japanese on purpose).
    QStringList menus;
    for (QAction* top : Frame().menuBar()->actions())
        if (top->menu())
            MenuTexts(top->menu(), menus);
    for (QToolBar* bar : Frame().findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            menus << a->toolTip() << a->statusTip();
    menus.removeAll(QStringLiteral("言語 / Language"));
    menus.removeAll(QStringLiteral("日本語"));
    look(QStringLiteral("menus"), menus);
    EXPECT_EQ(japanese, QStringList());
    EXPECT_EQ(spelling, QStringList());
}

// Every entry of the translation file is one text with its translation, and the windows show
// that translation in English.
TEST_F(WindowUsabilityTest, EveryEntryOfTheEnglishFileReachesTheWindows)
{
    StartIn("en");
    QFile file(QStringLiteral(OSTRANA_TEST_DATA "/../../src/res/translations/ostrana_en.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    int entries = 0;
    QStringList sources, translations, wrong;
    const auto finish = [&]() {
        ++entries;
        if (sources.size() != 1 || translations.size() != 1) {
            wrong << QStringLiteral("an entry of %1 texts: %2").arg(sources.size()).arg(sources.join(QLatin1Char('|')));
        } else if (translations.front().isEmpty()) {
            wrong << QStringLiteral("untranslated: ") + sources.front();
        } else {
            const std::string source = sources.front().toStdString();
            if (res::Tr(source.c_str()) != translations.front())
                wrong << QStringLiteral("shown as \"%1\": %2").arg(res::Tr(source.c_str()), sources.front());
        }
        sources.clear();
        translations.clear();
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("source"))
            sources << xml.readElementText();
        else if (xml.isStartElement() && xml.name() == QLatin1String("translation")) {
            const bool unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            const QString text = xml.readElementText();
            translations << (unfinished ? QString() : text);
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message"))
            finish();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(entries, 200);
    EXPECT_EQ(wrong, QStringList());
}

TEST_F(WindowUsabilityTest, EscapeClosesTheOptionWindowsAndLeavesThePanels)
{
    RunAndOpenOptions();
    Mode2OptionsDlg* options = Page2().MaskOptions();
    ASSERT_TRUE(options->isVisible());
    options->controlAs<QCheckBox>(res::IDC_MODE2_PREVIEW)->click();
    ProcessEvents();
    ASSERT_TRUE(App().Flow().IsMaskPreviewOn());
    QTest::keyClick(options->controlAs<QComboBox>(res::IDC_MODE2_SOURCE), Qt::Key_Escape);
    ProcessEvents();
    EXPECT_FALSE(options->isVisible());
    // Closed as its close button closes it: the preview goes with it.
    EXPECT_FALSE(App().Flow().IsMaskPreviewOn());

    CellClassesDlg* classes = OpenClasses();
    ASSERT_NE(classes, nullptr);
    ASSERT_TRUE(classes->isVisible());
    QTest::keyClick(classes->controlAs<QComboBox>(res::IDC_CLASSES_LIST), Qt::Key_Escape);
    ProcessEvents();
    EXPECT_FALSE(classes->isVisible());

    // The panels stay where they are.
    QTest::keyClick(OperationPanel().controlAs<QLineEdit>(res::IDC_FUNC_MAX_PIXELS), Qt::Key_Escape);
    QTest::keyClick(&Results().InfoPage(), Qt::Key_Escape);
    ProcessEvents();
    EXPECT_TRUE(OperationPanel().isVisible());
    EXPECT_TRUE(Results().isVisible());
}

} // namespace

namespace {

// The framework's own list of documents that 新規 (Ctrl+N) shows, in the real dialog.
TEST_F(WindowUsabilityTest, TheNewDocumentChoiceSpeaksTheLanguage)
{
    for (const auto& [language, caption] : std::vector<std::pair<const char*, QString>>{{"ja", "新規"}, {"en", "New"}}) {
        SCOPED_TRACE(language);
        StartIn(language);
        platform::SetChoiceHandler(nullptr);
        QString shown;
        QStringList buttons;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            shown = dialog->windowTitle();
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                buttons << b->text();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        Command(platform::ID_FILE_NEW);
        ProcessEvents();
        EXPECT_EQ(shown, caption);
        if (std::string_view(language) == "en") {
            for (const QString& b : buttons) {
                EXPECT_FALSE(HasJapanese(b)) << b.toStdString();
            }
        }
    }
}

} // namespace

namespace {

// ファイル → 設定を読み込む... with a file it cannot take: the reason in English, line and all.
TEST_F(WindowUsabilityTest, ASettingsFileRefusedInEnglishSaysWhyInEnglish)
{
    StartIn("en");
    ASSERT_TRUE(OpenCells());
    const auto import = [&](const QString& path) {
        messages.clear();
        nextOpenPath = path;
        Command(res::ID_FILE_IMPORT_SETTINGS);
        ProcessEvents();
    };
    const auto write = [&](const QByteArray& text) {
        QFile f(TempPath(QStringLiteral("bad.ini")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {"[operation]\nlow = -30,-40,-20\nmax = lots\n",
         "Line 3: [operation] max has a wrong value (a whole number 0 or more): \"lots\""},
        {"[mode2]\nsplit = halves\n", "Line 2: [mode2] split has a wrong value (one of none, shape, intensity): \"halves\""},
        {"[mode1]\nfill = 1,2,3\n[mode3]\n", "Line 3: Unknown section: [mode3]"},
        {"[list]\nlabel = 1\nlabel = 0\n", "Line 3: [list] label is given twice."},
        {"[list]\ncolour = 1\n", "Line 2: [list] has no key colour."},
    };
    for (const auto& [text, why] : cases) {
        SCOPED_TRACE(why.toStdString());
        const QString path = write(text);
        import(path);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "The settings file could not be read.");
        EXPECT_EQ(messages[0].informative, path + "\n" + why);
    }
    import(TempPath(QStringLiteral("missing.ini")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].informative, TempPath(QStringLiteral("missing.ini")) + "\nThe file cannot be opened or read.");
    // A search area that does not fit the image: the status bar says so.
    import(write("[operation]\narea = 5,5 500,5 60,40\n"));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Frame().MessagePane()->text(), "The search area was not set: its point 2 (500,5) lies outside the image");
}

} // namespace

namespace {

// How far a label's text runs out of its room, 0 when it shows whole (wrapped where the label
// wraps).
int Overflow(const QLabel* label)
{
    const QFontMetrics fm(label->font());
    const QRect room = label->contentsRect();
    if (!label->wordWrap())
        return std::max(0, fm.horizontalAdvance(label->text()) - room.width());
    const QRect need = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, label->text());
    return std::max({0, need.width() - room.width(), need.height() - room.height()});
}

// The lines that say why (no threshold, a name refused, where the pixel size comes from) hold
// every message they can show, in both languages.
TEST_F(WindowUsabilityTest, EveryMessageOfTheStateLinesFitsItsLine)
{
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        StartIn(language);
        RunAndOpenOptions();
        CellClassesDlg* classes = OpenClasses();
        ASSERT_NE(classes, nullptr);
        FileInfoDlg& info = Results().InfoPage();
        struct Line {
            platform::Dialog* dialog;
            int id;
            QString text;
        };
        const std::vector<Line> lines = {
            {Page2().MaskOptions(), res::IDC_MODE2_STATE, res::Tr(res::kMode2NoPixels)},
            {Page2().MaskOptions(), res::IDC_MODE2_STATE, res::Tr(res::kMode2NoThreshold)},
            {Page2().MaskOptions(), res::IDC_MODE2_STATE, res::Tr(res::kMode2NoImage)},
            {Page2().MaskOptions(), res::IDC_MODE2_T, res::Tr(res::kMode2ThresholdIs).replace("%d", "255")},
            {classes, res::IDC_CLASSES_STATE, res::Tr(res::kClassesBadName)},
            {classes, res::IDC_CLASSES_STATE, res::Tr(res::kClassesFull)},
            {&info, res::IDC_INFO_PIXEL_SIZE_SOURCE, res::Tr(res::kPixelSizeFromFile).arg("0.123457", "0.123457")},
            {&info, res::IDC_INFO_PIXEL_SIZE_SOURCE, res::Tr(res::kPixelSizeFromSetting).arg("1000000")},
            {&info, res::IDC_INFO_PIXEL_SIZE_SOURCE, res::Tr(res::kPixelSizeUnknown)},
        };
        for (const Line& line : lines) {
            auto* label = line.dialog->controlAs<QLabel>(line.id);
            ASSERT_NE(label, nullptr) << line.id;
            label->setText(line.text);
            EXPECT_EQ(Overflow(label), 0) << line.text.toStdString();
        }
    }
}

} // namespace

namespace {

// The Mode 2 page says the mask chosen in short beside マスクの設定...: whole for every channel,
// method and side, in both languages.
TEST_F(WindowUsabilityTest, TheMaskInShortFitsBesideItsButtonForEveryChoice)
{
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        StartIn(language);
        RunAndOpenOptions();
        Mode2OptionsDlg* options = Page2().MaskOptions();
        const auto choose = [&](int id, int index) {
            auto* combo = options->controlAs<QComboBox>(id);
            combo->setCurrentIndex(index);
            emit combo->activated(index);
        };
        choose(res::IDC_MODE2_SOURCE, 1);
        auto* shown = Page2().controlAs<QLabel>(res::IDC_PAGE2_MASK_TEXT);
        ASSERT_NE(shown, nullptr);
        QStringList misfits;
        for (int channel = 0; channel < options->controlAs<QComboBox>(res::IDC_MODE2_CHANNEL)->count(); ++channel)
            for (int method = 0; method < options->controlAs<QComboBox>(res::IDC_MODE2_METHOD)->count(); ++method)
                for (int objects = 0; objects < 2; ++objects) {
                    choose(res::IDC_MODE2_CHANNEL, channel);
                    choose(res::IDC_MODE2_METHOD, method);
                    choose(res::IDC_MODE2_OBJECTS, objects);
                    if (Overflow(shown) > 0)
                        misfits << shown->text();
                }
        EXPECT_EQ(misfits, QStringList());
    }
}

} // namespace
