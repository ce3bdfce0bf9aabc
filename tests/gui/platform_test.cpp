// Pieces of the framework layer that the windows rely on.
#include <QFontMetrics>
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
