#pragma once
#include <QString>
#include <QStringList>

#include <optional>

class QCoreApplication;

// The languages the window speaks: Chinese is its own, English a translation.
// Batch output, file names, the map format and the settings keys never
// change with it.
enum class UiLanguage { Chinese, English };

// The window's language for the user's preferred interface languages in
// their order, as QLocale::uiLanguages() lists them: English when it comes
// before any Chinese, Chinese otherwise (a C or POSIX locale included).
UiLanguage ChooseLanguage(const QStringList& uiLanguages);

// Takes "--lang zh|en" (or "--lang=zh|en") out of `arguments`, which are
// laid out as QApplication::arguments() gives them. False, with a message in
// `error`, for a missing or unknown language; `chosen` stays empty when the
// option is absent.
bool TakeLanguageOption(QStringList& arguments, std::optional<UiLanguage>& chosen, QString& error);

// Makes the application's texts, and Qt's own, speak `language`; the
// program's Chinese needs no translation of its own. False when the
// program's translation cannot be loaded (its texts stay Chinese).
bool InstallTranslation(QCoreApplication& app, UiLanguage language);
