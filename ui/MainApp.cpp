/*
 * Takes the window program from its arguments to the event loop. InitInstance takes out the
 * language option, reads the map path, installs the translation, and only then builds the main
 * window, opens the map and runs the event loop. CheckWindowOptions is the coarser test, which
 * leaves single-dash words to Qt, while ParseCommandLine refuses them.
 */
#include "MainApp.h"

#include "Language.h"
#include "MainDlg.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>

bool ParseCommandLine(const QStringList& arguments, QString& mapPath, QString& error)
{
    mapPath.clear();
    bool operands = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (!operands && arg == QLatin1String("--")) {
            operands = true;
            continue;
        }
        // After "--" a leading dash is part of the name, so "-- -a.map" opens -a.map. A second
        // name is refused either way.
        if ((!operands && arg.startsWith(QLatin1Char('-'))) || !mapPath.isEmpty()) {
            error = QStringLiteral("unexpected argument '%1' (see --help)").arg(arg);
            return false;
        }
        mapPath = arg;
    }
    // The window makes its working directory the current one, so a relative
    // name must be resolved before.
    if (!mapPath.isEmpty())
        mapPath = QFileInfo(mapPath).absoluteFilePath();
    return true;
}

bool CheckWindowOptions(const QStringList& arguments, QString& error)
{
    // Single-dash words belong to Qt (-platform, -style) and are its to judge.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--"))
            break;
        if (arg.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("unexpected argument '%1' (see --help)").arg(arg);
            return false;
        }
    }
    return true;
}

int CMainApp::InitInstance(const QStringList& arguments)
{
    QString mapPath;
    QString error;
    QStringList rest = arguments;
    std::optional<UiLanguage> language;
    // The language option is taken out first, since ParseCommandLine would refuse its leading
    // dashes.
    if (!TakeLanguageOption(rest, language, error) || !ParseCommandLine(rest, mapPath, error)) {
        std::fprintf(stderr, "tavrio: %s\n", error.toLocal8Bit().constData());
        return 2;
    }
    // Before the first window text is made.
    InstallTranslation(*QCoreApplication::instance(),
                       language.value_or(ChooseLanguage(QLocale::system().uiLanguages())));

    CMainDlg dialog;
    // A map that cannot be read is only reported; the window opens all the same.
    if (!mapPath.isEmpty() && !dialog.OpenMapFile(mapPath))
        std::fprintf(stderr, "tavrio: cannot read map file '%s': missing, unreadable or malformed\n",
                     mapPath.toLocal8Bit().constData());
    dialog.show();
    return QApplication::exec();
}
