#include <QApplication>
#include <QStyleFactory>

#include "app/ostrana_app.h"
#include "app/startup.h"
#include "app/user_config.h"

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The names QSettings keeps the user's arrangement under (~/.config/Ostrana/Ostrana.conf).
    userconfig::SetApplicationIdentity();
    QApplication::setApplicationVersion(QStringLiteral(OSTRANA_VERSION_STRING));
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
