// Classes of cells through the real windows: the keys 1 .. 9 on the regions selected in the
// list page, 表示 → クラスの設定... (names, colours, a class added and removed), what the image
// shows, the information page's counts per class, the settings file and the region files
// written and read back.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/main_frame.h"
#include "gui/recognition_test_support.h"
#include "panels/result/cell_classes_dlg.h"
#include "res/dialog_classes.h"
#include "res/resource_ids.h"

namespace {

using namespace recogtest;

constexpr COLORREF kBlue = MakeColorRef(0, 0, 255);
constexpr COLORREF kGreen = MakeColorRef(0, 200, 0);

class CellClassesTest : public RecognitionFixture {
protected:
    void SetUp() override
    {
        RecognitionFixture::SetUp();
        OpenCells();
        platform::SetSaveFileHandler(
            [this](QWidget*, const platform::SaveFileRequest&) -> std::optional<platform::SaveFileResult> {
                return nextSave;
            });
    }
    void RunMode2()
    {
        PickTarget({Cells()[0].cx, Cells()[0].cy});
        Execute();
        ASSERT_EQ(App().m_resultMode, MODE_AUTO);
        ASSERT_GT(App().m_auto.count, 3);
    }
    void Trigger(int id)
    {
        QAction* item = MenuItem(id);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        ProcessEvents();
    }
    // Rows of the list page selected as a user does: a click, then clicks with Ctrl held.
    void SelectRows(const std::vector<int>& rows)
    {
        QTableView* list = ListPage().List();
        QWidget* viewport = list->viewport();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QPoint at = list->visualRect(list->model()->index(rows[i], 1)).center();
            QTest::mouseClick(viewport, Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier, at);
        }
        ProcessEvents();
    }
    // Rows clicked with Ctrl held: selected ones are let go.
    void ToggleRows(const std::vector<int>& rows)
    {
        QTableView* list = ListPage().List();
        for (const int row : rows)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              list->visualRect(list->model()->index(row, 1)).center());
        ProcessEvents();
    }
    // A key pressed where the user's focus is: the list page, or the image window.
    void KeyInList(Qt::Key key)
    {
        ResultPanel().activateWindow();
        ProcessEvents();
        ListPage().List()->setFocus();
        QTest::keyClick(ListPage().List(), key);
        ProcessEvents();
    }
    void KeyInImage(Qt::Key key)
    {
        Frame().activateWindow();
        ProcessEvents();
        View()->setFocus();
        QTest::keyClick(View(), key);
        ProcessEvents();
    }
    QString Status() { return Frame().MessagePane()->text(); }
    // Each region of the automatic results drawn in the colour its class gives.
    void ExpectDrawnInClassColours(const std::vector<COLORREF>& colorOfClass)
    {
        const QImage shown = View()->OffscreenImage();
        const RegionSet& set = App().m_auto;
        int wrong = 0;
        for (int y = 0; y < loaded.height(); ++y)
            for (int x = 0; x < loaded.width(); ++x) {
                const int l = set.labelMap[static_cast<std::size_t>(y) * loaded.width() + x];
                const COLORREF want = l >= 0 ? colorOfClass[set.regionClass[static_cast<std::size_t>(l)]] : Loaded(x, y);
                const QRgb got = shown.pixel(x, y);
                wrong += MakeColorRef(qRed(got), qGreen(got), qBlue(got)) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
    std::vector<int> ClassesHeld()
    {
        const RegionSet& set = App().m_auto;
        return std::vector<int>(set.regionClass.begin(), set.regionClass.begin() + set.count);
    }
    CellClassesDlg& Dialog()
    {
        auto* dialog = Frame().findChild<CellClassesDlg*>();
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }
    void Choose(int index)
    {
        auto* combo = Dialog().controlAs<QComboBox>(res::IDC_CLASSES_LIST);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        ProcessEvents();
    }
    QStringList Items()
    {
        QStringList items;
        auto* combo = Dialog().controlAs<QComboBox>(res::IDC_CLASSES_LIST);
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    void TypeName(const QString& name)
    {
        auto* box = Dialog().controlAs<QLineEdit>(res::IDC_CLASSES_NAME);
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        // Each character as a key typed (Japanese ones too, which QTest's key names lack).
        for (const QChar c : name) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &release);
        }
        ProcessEvents();
    }
    // Done with the name: the focus goes on to the next control.
    void LeaveName()
    {
        Dialog().controlAs<QCheckBox>(res::IDC_CLASSES_FILL)->setFocus();
        ProcessEvents();
    }
    void Click(int id)
    {
        Dialog().controlAs<QAbstractButton>(id)->click();
        ProcessEvents();
    }

    std::optional<platform::SaveFileResult> nextSave;
};

// Regions selected in the list take the class of the key pressed, drawn in its colour; the
// information page counts them per class; a key past the list changes nothing; a key in the
// image window with nothing selected only chooses the class the next regions take.
TEST_F(CellClassesTest, KeysClassTheSelectedRegionsAndThePagesCountThem)
{
    RunMode2();
    const int n = App().m_auto.count;
    EXPECT_EQ(Info(res::IDC_INFO_CLASS_COUNTS), QStringLiteral("陽性 %1, 陰性 0").arg(n));
    EXPECT_EQ(Info(res::IDC_INFO_CLASS_RATIO), "100.000000");
    const QImage unclassed = View()->OffscreenImage();
    ExpectDrawnInClassColours({kRed, kBlue});

    SelectRows({0, 2});
    KeyInList(Qt::Key_2);
    std::vector<int> want(static_cast<std::size_t>(n), 0);
    want[0] = want[2] = 1;
    EXPECT_EQ(ClassesHeld(), want);
    EXPECT_EQ(Status(), "2 個の領域をクラス 陰性 にしました");
    EXPECT_EQ(Info(res::IDC_INFO_CLASS_COUNTS), QStringLiteral("陽性 %1, 陰性 2").arg(n - 2));
    EXPECT_EQ(Info(res::IDC_INFO_CLASS_RATIO), QString::asprintf("%f", double(float((n - 2) * 100.0 / n))));
    ExpectDrawnInClassColours({kRed, kBlue});

    KeyInList(Qt::Key_3);
    EXPECT_EQ(Status(), "クラス 3 はありません");
    EXPECT_EQ(ClassesHeld(), want);

    // Back to the first class: the image as the run painted it.
    KeyInList(Qt::Key_1);
    EXPECT_EQ(ClassesHeld(), std::vector<int>(static_cast<std::size_t>(n), 0));
    EXPECT_EQ(View()->OffscreenImage(), unclassed);

    // In the image window with no row selected: the class of the next regions only.
    ToggleRows({0, 2});
    ASSERT_TRUE(ListPage().List()->selectionModel()->selectedRows().isEmpty());
    KeyInImage(Qt::Key_2);
    EXPECT_EQ(Status(), "新しい領域のクラス: 陰性");
    EXPECT_EQ(ClassesHeld(), std::vector<int>(static_cast<std::size_t>(n), 0));
    Execute();
    EXPECT_EQ(ClassesHeld(), std::vector<int>(static_cast<std::size_t>(App().m_auto.count), 1));
    EXPECT_EQ(Info(res::IDC_INFO_CLASS_COUNTS), QStringLiteral("陽性 0, 陰性 %1").arg(App().m_auto.count));
    EXPECT_EQ(Info(res::IDC_INFO_CLASS_RATIO), "0.000000");
    ExpectDrawnInClassColours({kRed, kBlue});
}

// The dialog: the class chosen is the current one, a name typed renames it (one that cannot
// be a name is refused with the reason), 色... gives it a colour the image shows at once, a
// class added becomes current and a run takes it, a class removed hands its regions to the
// first; the settings file keeps the list and reads it back.
TEST_F(CellClassesTest, TheDialogEditsTheClassesAndTheSettingsFileKeepsThem)
{
    RunMode2();
    Trigger(res::ID_VIEW_CELL_CLASSES);
    ASSERT_TRUE(Dialog().isVisible());
    EXPECT_EQ(Items(), (QStringList{"1: 陽性", "2: 陰性"}));
    EXPECT_TRUE(Dialog().controlAs<QCheckBox>(res::IDC_CLASSES_FILL)->isChecked());

    Choose(1);
    EXPECT_EQ(App().m_currentClass, 1);
    EXPECT_FALSE(Dialog().controlAs<QCheckBox>(res::IDC_CLASSES_FILL)->isChecked());
    TypeName("Ki-67 陰性");
    EXPECT_EQ(Items(), (QStringList{"1: 陽性", "2: 陰性"})); // not before the user is done
    LeaveName();
    EXPECT_EQ(Items(), (QStringList{"1: 陽性", "2: Ki-67 陰性"}));
    EXPECT_EQ(Dialog().ControlText(res::IDC_CLASSES_STATE), "");
    for (const QString& bad : {QStringLiteral("a;b"), QStringLiteral("陽性"), QStringLiteral(" ")}) {
        TypeName(bad);
        EXPECT_EQ(Dialog().ControlText(res::IDC_CLASSES_STATE),
                  "名前は空にできず、ほかのクラスと同じ名前や ':' ';' は使えません。") << bad.toStdString();
        LeaveName();
        EXPECT_EQ(App().m_classes[1].name, "Ki-67 陰性") << bad.toStdString();
    }
    TypeName("Ki-67 陰性");
    EXPECT_EQ(Dialog().ControlText(res::IDC_CLASSES_STATE), "");

    // Two regions of the second class, then its colour.
    Dialog().hide();
    SelectRows({1, 3});
    KeyInList(Qt::Key_2);
    Trigger(res::ID_VIEW_CELL_CLASSES);
    nextColor = kGreen;
    Click(res::IDC_CLASSES_COLOR);
    EXPECT_EQ(App().m_classes[1].color, kGreen);
    ExpectDrawnInClassColours({kRed, kGreen});

    // The first class drawn in a colour of its own, and in the fill colour again.
    Choose(0);
    nextColor = kBlue;
    Click(res::IDC_CLASSES_COLOR);
    EXPECT_FALSE(Dialog().controlAs<QCheckBox>(res::IDC_CLASSES_FILL)->isChecked());
    ExpectDrawnInClassColours({kBlue, kGreen});
    Click(res::IDC_CLASSES_FILL);
    ExpectDrawnInClassColours({kRed, kGreen});

    // A third class: current at once, and a run's regions are of it.
    Click(res::IDC_CLASSES_ADD);
    EXPECT_EQ(Items(), (QStringList{"1: 陽性", "2: Ki-67 陰性", "3: クラス 3"}));
    EXPECT_EQ(App().m_currentClass, 2);
    const COLORREF third = App().m_classes[2].color;
    Execute();
    EXPECT_EQ(ClassesHeld(), std::vector<int>(static_cast<std::size_t>(App().m_auto.count), 2));
    ExpectDrawnInClassColours({kRed, kGreen, third});

    // The settings file holds the list and the current class, and gives them back.
    const QString ini = TempPath("classes.ini");
    nextSave = platform::SaveFileResult{ini, 0};
    Trigger(res::ID_FILE_EXPORT_SETTINGS);
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("\n[classes]\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nlist = 陽性:fill; Ki-67 陰性:0,200,0; クラス 3:%1,%2,%3\n")
                                  .arg(RedOf(third))
                                  .arg(GreenOf(third))
                                  .arg(BlueOf(third))))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\ncurrent = 3\n")) << text.toStdString();

    // Removed: its regions take the first class; the list is two again.
    Click(res::IDC_CLASSES_REMOVE);
    EXPECT_EQ(Items(), (QStringList{"1: 陽性", "2: Ki-67 陰性"}));
    EXPECT_EQ(ClassesHeld(), std::vector<int>(static_cast<std::size_t>(App().m_auto.count), 0));
    ExpectDrawnInClassColours({kRed, kGreen});

    nextOpenPath = ini;
    Trigger(res::ID_FILE_IMPORT_SETTINGS);
    EXPECT_EQ(App().m_classes.size(), 3u);
    EXPECT_EQ(App().m_currentClass, 2);
    EXPECT_EQ(Items(), (QStringList{"1: 陽性", "2: Ki-67 陰性", "3: クラス 3"}));
}

// The classes go out with the regions and come back: GeoJSON by name, the ROI set by group;
// the regions read back are of the classes they were written with, drawn the same.
TEST_F(CellClassesTest, RegionFilesCarryTheClassesBothWays)
{
    RunMode2();
    SelectRows({0, 1});
    KeyInList(Qt::Key_2);
    const std::vector<int> classes = ClassesHeld();
    const QImage shown = View()->OffscreenImage();
    for (const auto& [name, filter] : {std::pair{QStringLiteral("cells_RoiSet.zip"), 0},
                                       std::pair{QStringLiteral("cells.geojson"), 1}}) {
        SCOPED_TRACE(name.toStdString());
        nextSave = platform::SaveFileResult{TempPath(name), filter};
        Trigger(res::ID_FILE_EXPORT_REGIONS);
        ASSERT_TRUE(messages.empty()) << messages.front().informative.toStdString();
        if (filter == 1) {
            QFile f(TempPath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll().contains("\"classification\":{\"name\":\"陰性\",\"color\":[0,0,255]}"));
        }
        // Another image's worth of results first: a click in Mode 1 drops them.
        ModeTabs()->setCurrentIndex(0);
        ProcessEvents();
        Press(Page1(), res::IDC_PAGE1_CLEAR_ALL);
        ProcessEvents();
        ASSERT_EQ(App().m_auto.count, 0);
        nextOpenPath = TempPath(name);
        Trigger(res::ID_FILE_IMPORT_REGIONS);
        ASSERT_TRUE(messages.empty()) << messages.front().informative.toStdString();
        EXPECT_EQ(ClassesHeld(), classes);
        EXPECT_EQ(View()->OffscreenImage(), shown);
        EXPECT_EQ(App().m_classes, DefaultCellClasses());
    }
}

} // namespace
