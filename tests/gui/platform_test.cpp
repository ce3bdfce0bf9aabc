// Pieces of the framework layer that the windows rely on.
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "platform/device_context.h"
#include "platform/dialog.h"
#include "platform/handlers.h"

namespace {

TEST(Platform, FileFilterPairsBecomeQtFilters)
{
    EXPECT_EQ(platform::QtFilterFromPairs("bitmapfiles(*.bmp)|*.bmp||").toStdString(), "bitmapfiles (*.bmp)");
    EXPECT_EQ(platform::QtFilterFromPairs("Images|*.bmp|All (*.*)|*.*||").toStdString(),
              "Images (*.bmp);;All (*.*)");
    // Patterns of the second field in the Windows form, ';' separated, become blank separated.
    EXPECT_EQ(platform::QtFilterFromPairs("Images|*.bmp;*.tif||").toStdString(), "Images (*.bmp *.tif)");
}

TEST(Platform, PositiveFontHeightIsTheCellHeight)
{
    for (int height : {12, 16, 24}) {
        const QFont cell = platform::FontForFace("arial", height);
        EXPECT_LE(QFontMetrics(cell).height(), height) << height;
        EXPECT_GE(QFontMetrics(cell).height(), height - 2) << height;
        const QFont em = platform::FontForFace("arial", -height);
        EXPECT_EQ(em.pixelSize(), height);
    }
}

TEST(Platform, DialogUnitsFollowTheBaseUnits)
{
    const platform::DialogTemplate t{1, "", "MS Shell Dlg", 8, 0, 0, 100, 80, true, {}};
    platform::Dialog dialog(t);
    const QSize base = platform::DialogBaseUnits("MS Shell Dlg", 8);
    const QRect r = dialog.MapDialogRect(QRect(4, 8, 40, 16));
    EXPECT_EQ(r.left(), base.width());
    EXPECT_EQ(r.top(), base.height());
    EXPECT_EQ(r.width(), base.width() * 10);
    EXPECT_EQ(r.height(), base.height() * 2);
}

} // namespace

// The real message box: the caption as given, and for an empty one a title that shows no text
// (an empty title would make the window system show the application's name).
TEST(Platform, MessageBoxCarriesTheCaptionOrABlankTitle)
{
    platform::ResetHandlers();
    struct Case {
        QString caption;
        QString title;
    };
    for (const Case& c : {Case{"", " "}, Case{"クリップボード", "クリップボード"}}) {
        QString title, windowTitle, text;
        bool found = false;
        QTimer::singleShot(0, [&]() {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            found = true;
            title = box->windowTitle();
            windowTitle = box->windowHandle() ? box->windowHandle()->title() : QString();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        platform::MessageBox(nullptr, "整数を入力してください。", c.caption);
        ASSERT_TRUE(found) << c.caption.toStdString();
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(windowTitle, c.title);
        EXPECT_EQ(text, "整数を入力してください。");
    }
}
