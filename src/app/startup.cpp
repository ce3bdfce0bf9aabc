/*
 * Picks the image's name out of the command line and hands it to the application object from the
 * event loop.
 */
#include "app/startup.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include "app/ostrana_app.h"

namespace startup {

QString ImageFromArguments(const QStringList& arguments)
{
    // After the first "--", names may begin with a dash: `ostrana -- -a.png` gives "-a.png".
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!optionsEnded && arg == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg.isEmpty() || (!optionsEnded && arg.startsWith(QLatin1Char('-'))))
            continue;
        return QFileInfo(arg).absoluteFilePath();
    }
    return {};
}

void OpenFromCommandLine(COstranaApp& app, const QStringList& arguments)
{
    const QString path = ImageFromArguments(arguments);
    if (path.isEmpty())
        return;
    // Queued: the windows are shown and laid out first, as for an open from the menu.
    QPointer<COstranaApp> target(&app);
    // `path` is captured by copy, since the local is gone when the timer fires.
    QTimer::singleShot(0, &app, [target, path] {
        if (target)
            target->OpenImageFile(path);
    });
}

} // namespace startup
