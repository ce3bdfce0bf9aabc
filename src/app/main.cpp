#include <QApplication>
#include <QStyleFactory>
#include <cstdio>

#include "app/ostrana_app.h"
#include "app/startup.h"
#include "app/user_config.h"
#include "app/ui_language.h"
#include "platform/thread_pool.h"

int main(int argc, char** argv)
{
    // --lang leaves the command line here, so the arguments after it are parsed without it.
    bool languageOk = true;
    const QString language = uilang::TakeLanguageOption(argc, argv, languageOk);
    if (!languageOk) {
        std::fputs("ostrana: --lang takes en or ja\n", stderr);
        return 2;
    }
    uilang::SetLanguageForRun(language);
    QApplication qtApp(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The names QSettings keeps the user's arrangement under (~/.config/Ostrana/Ostrana.conf).
    userconfig::SetApplicationIdentity();
    QApplication::setApplicationVersion(QStringLiteral(OSTRANA_VERSION_STRING));
    platform::StartPaintThreads();
    int result = 1;
    {
        COstranaApp app;
        if (app.InitInstance()) {
            startup::OpenFromCommandLine(app, QApplication::arguments());
            result = QApplication::exec();
        }
    }
    return result;
}
