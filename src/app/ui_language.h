#pragma once
#include <QString>

// The language the window program speaks: Japanese, the texts of the tables, unless English is
// chosen, for one run on the command line (--lang en|ja) or for every later start in 表示 → 言語
// (kept in the program's settings). The system locale plays no part.
namespace uilang {

inline constexpr const char kJapanese[] = "ja";
inline constexpr const char kEnglish[] = "en";

// Takes "--lang LANG" or "--lang=LANG" out of the command line (the rest stays, in order, for
// the other arguments' parsing). Returns the language given, empty when none; `ok` false when
// the option has no value or the value is neither "en" nor "ja".
QString TakeLanguageOption(int& argc, char** argv, bool& ok);

// The command line's choice for this run; empty: the stored one.
void SetLanguageForRun(const QString& language);
// The language kept for later starts ("ja" when none is kept or the kept one is unknown).
QString StoredLanguage();
void StoreLanguage(const QString& language);
// What the program starts in: the run's choice, else the stored one.
QString StartLanguage();

// Installs `language` for the program's texts and Qt's own dialogs: the English translation is
// embedded in the program; Japanese removes it. Unknown languages count as Japanese.
void ApplyLanguage(const QString& language);
// The language applied last ("ja" before any).
QString CurrentLanguage();

} // namespace uilang
