/*
 * Chooses the window's language, from the command line or the user's locales, and installs the
 * matching translators. The option parser edits the argument list in place, so what remains can go
 * to the next parser. Installed translators are children of the application object and live as
 * long as it does.
 */
#include "Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

UiLanguage ChooseLanguage(const QStringList& uiLanguages)
{
    for (const QString& name : uiLanguages) {
        // A name in any other language is passed over: fr, en, zh gives English, while fr alone
        // falls through to Chinese.
        const QLocale::Language language = QLocale(name).language();
        if (language == QLocale::English)
            return UiLanguage::English;
        if (language == QLocale::Chinese)
            return UiLanguage::Chinese;
    }
    return UiLanguage::Chinese;
}

bool TakeLanguageOption(QStringList& arguments, std::optional<UiLanguage>& chosen, QString& error)
{
    const QString option = QStringLiteral("--lang");
    // i moves on only past arguments that stay. From tavrio, --lang, en, a.map the two at index 1
    // and 2 are removed, and a.map is looked at next as the new index 1. A repeated option
    // overrides the earlier one.
    for (qsizetype i = 1; i < arguments.size();) {
        const QString& arg = arguments.at(i);
        QString value;
        qsizetype taken = 1;
        if (arg == option) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("--lang needs a language: zh or en");
                return false;
            }
            value = arguments.at(i + 1);
            taken = 2;
        } else if (arg.startsWith(option + QLatin1Char('='))) {
            value = arg.mid(option.size() + 1);
        } else {
            ++i;
            continue;
        }
        if (value == QLatin1String("zh")) {
            chosen = UiLanguage::Chinese;
        } else if (value == QLatin1String("en")) {
            chosen = UiLanguage::English;
        } else {
            error = QStringLiteral("unknown language '%1' (zh or en)").arg(value);
            return false;
        }
        arguments.remove(i, taken);
    }
    return true;
}

bool InstallTranslation(QCoreApplication& app, UiLanguage language)
{
    // Qt's own texts (the buttons, the file dialogs) in the same language;
    // without Qt's translations installed they stay as Qt writes them.
    auto* qtTexts = new QTranslator(&app);
    if (qtTexts->load(language == UiLanguage::Chinese ? QStringLiteral("qtbase_zh_CN") : QStringLiteral("qtbase_en"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
    // Chinese counts as a success even when Qt's own texts could not be loaded.
    if (language == UiLanguage::Chinese)
        return true;
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral(":/i18n/tavrio_en.qm"))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
