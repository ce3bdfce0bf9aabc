/*
 * Settles the language from the command line, the stored setting or Japanese, and switches the
 * translations to it. The run's choice stays in a global and is not written to the settings.
 * TakeLanguageOption's result has to reach SetLanguageForRun before StartLanguage is asked, or the
 * stored language wins. ApplyLanguage then changes the translator, the text context, the core's
 * lookup and the current language together.
 */
#include "app/ui_language.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QTranslator>
#include <cstring>

#include "core/state/text_lookup.h"
#include "platform/qt_translations.h"
#include "platform/ui_text.h"
#include "res/strings.h"
#include "res/text_marker.h"
#include "res/tr.h"

namespace uilang {

namespace {
// The settings key; the settings file is the program's own (QSettings "Ostrana", "Ostrana").
constexpr const char kSettingsKey[] = "language";
// Where CMake embeds the compiled translations.
constexpr const char kTranslationFile[] = ":/i18n/ostrana_en.qm";

QString g_runLanguage;
QString g_current = QString::fromLatin1(kJapanese);
// Owned by the application object, so it goes with it.
QPointer<QTranslator> g_translator;

QString Known(const QString& language)
{
    return language == QLatin1String(kEnglish) ? QString::fromLatin1(kEnglish) : QString::fromLatin1(kJapanese);
}

bool IsKnown(const QString& language)
{
    return language == QLatin1String(kEnglish) || language == QLatin1String(kJapanese);
}

std::string LookupForCore(const char* text) { return res::Tr(text).toStdString(); }
} // namespace

QString TakeLanguageOption(int& argc, char** argv, bool& ok)
{
    ok = true;
    QString language;
    // argv is packed in place: `out` is the next free slot and never passes `i`. {"ostrana",
    // "--lang", "en", "a.png"} becomes {"ostrana", "a.png"} with argc 2.
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--lang") == 0) {
            if (i + 1 >= argc) {
                ok = false;
                continue;
            }
            language = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strncmp(arg, "--lang=", 7) == 0) {
            language = QString::fromLocal8Bit(arg + 7);
        } else {
            argv[out++] = argv[i];
            continue;
        }
        // Judged at each option, so one bad value fails the whole line even when a good one
        // follows; among good ones the last wins.
        if (!IsKnown(language))
            ok = false;
    }
    // Keeps argv[argc] null for the shortened list; with nothing taken out, the null is there
    // already.
    if (out < argc)
        argv[out] = nullptr;
    argc = out;
    return ok ? language : QString();
}

void SetLanguageForRun(const QString& language) { g_runLanguage = language; }

QString StoredLanguage()
{
    QSettings settings(QStringLiteral("Ostrana"), QStringLiteral("Ostrana"));
    return Known(settings.value(QLatin1String(kSettingsKey)).toString());
}

void StoreLanguage(const QString& language)
{
    QSettings settings(QStringLiteral("Ostrana"), QStringLiteral("Ostrana"));
    settings.setValue(QLatin1String(kSettingsKey), Known(language));
}

// An empty or unknown run choice falls through to the settings.
QString StartLanguage() { return IsKnown(g_runLanguage) ? g_runLanguage : StoredLanguage(); }

void ApplyLanguage(const QString& language)
{
    const QString chosen = Known(language);
    if (g_translator) {
        // The old translator goes first, and deleting it empties the QPointer, so Japanese leaves
        // none behind.
        QCoreApplication::removeTranslator(g_translator);
        delete g_translator;
    }
    if (chosen == QLatin1String(kEnglish)) {
        // The application object becomes the parent, so it must exist before English is applied.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QString::fromLatin1(kTranslationFile)))
            QCoreApplication::installTranslator(translator);
        g_translator = translator;
        platform::InstallQtTranslations(QString());
    } else {
        platform::InstallQtTranslations(QString::fromLatin1(res::kQtLanguage));
    }
    platform::SetUiTextContext(res::kTextContext);
    SetTextLookup(&LookupForCore);
    g_current = chosen;
}

QString CurrentLanguage() { return g_current; }

} // namespace uilang
