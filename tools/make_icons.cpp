// Writes the program's icon as the PNG files of a hicolor icon theme:
//   make_icons OUTPUT_FOLDER NAME SIZE...  ->  OUTPUT_FOLDER/SIZExSIZE/apps/NAME.png
// Run at build time, so the installed icons are always the picture the program itself shows.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdio>

#include "res/icons.h"

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: make_icons OUTPUT_FOLDER NAME SIZE...\n");
        return 2;
    }
    const QDir output(args[1]);
    const QString& name = args[2];
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "make_icons: bad size \"%s\"\n", qPrintable(args[i]));
            return 2;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = output.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (!output.mkpath(folder) || !res::ApplicationIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
