#include "BatchMode.h"
#include "BatchOptions.h"
#include "Language.h"
#include "MainApp.h"
#include "QtBatchDrawing.h"

#include <QApplication>
#include <QGuiApplication>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>

// The program's entry once it needs Qt (see main.cpp): the window, or a
// batch run that draws.
extern "C" __attribute__((visibility("default"))) int TavrioGuiMain(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--batch") == 0)
            return RunBatch(argc, argv, MakeQtBatchDrawing);

    // The window's options are checked before Qt looks for a display, so
    // that a mistake is told even where there is none.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    for (const QString& arg : arguments.mid(1)) {
        if (arg == QLatin1String("--"))
            break;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs("usage: tavrio [--lang zh|en] [FILE.map]\n"
                       "       tavrio [--lang zh|en] -- FILE.map\n"
                       "       tavrio --version | --help\n"
                       "       tavrio --batch ...   (see tavrio --batch --help)\n",
                       stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (arg == QLatin1String("--version")) {
            std::fputs(VersionText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    std::optional<UiLanguage> language;
    QString error;
    if (!TakeLanguageOption(arguments, language, error) || !CheckWindowOptions(arguments, error)) {
        std::fprintf(stderr, "tavrio: %s\n", error.toLocal8Bit().constData());
        return 2;
    }

    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Tavrio"));
    // Wayland finds the window's icon and launcher through this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tavrio.Tavrio"));
    CMainApp theApp;
    return theApp.InitInstance(QApplication::arguments());
}
