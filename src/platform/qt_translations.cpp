#include "platform/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace platform {

namespace {
// Owned by the application object, so it goes with it.
QPointer<QTranslator> g_installed;
QString g_installedLanguage;
} // namespace

bool InstallQtTranslations(const QString& language)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (g_installed && g_installedLanguage == language)
        return true;
    if (g_installed) {
        QCoreApplication::removeTranslator(g_installed);
        delete g_installed;
    }
    g_installedLanguage.clear();
    if (language.isEmpty() || language == QLatin1String("en"))
        return true;
    auto* translator = new QTranslator(app);
    // qtbase holds the texts of every Qt Widgets and Print Support dialog.
    if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    g_installed = translator;
    g_installedLanguage = language;
    return true;
}

} // namespace platform
