#include <QApplication>
#include <QStyleFactory>

#include "app/ostrana_app.h"
#include "platform/thread_pool.h"

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setApplicationName(QStringLiteral("Ostrana"));
    QApplication::setApplicationVersion(QStringLiteral(OSTRANA_VERSION_STRING));
    platform::StartPaintThreads();
    int result = 1;
    {
        COstranaApp app;
        if (app.InitInstance())
            result = QApplication::exec();
    }
    return result;
}
