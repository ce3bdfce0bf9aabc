#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/user_config.h"

// A test program that needs screens of its own defines this: the offscreen platform's screen
// configuration (JSON, {"screens": [{"x": .., "y": .., "width": .., "height": ..}, ...]}). Without
// it the platform's one screen of 800 × 800.
extern "C" __attribute__((weak)) const char* OstranaTestScreens();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program keeps the user's arrangement in the configuration folder: the tests keep
    // theirs in a folder of their own, never in the user's.
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    if (OstranaTestScreens) {
        QFile screens(config.filePath(QStringLiteral("screens.json")));
        if (!screens.open(QIODevice::WriteOnly) || screens.write(OstranaTestScreens()) < 0)
            return 1;
        screens.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // Without a runtime folder Qt makes one in the temporary folder and leaves it there: the
    // tests bring their own, removed at the end.
    QTemporaryDir runtime;
    if (!runtime.isValid())
        return 1;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication app(argc, argv);
    userconfig::SetApplicationIdentity();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
