#include "BatchMode.h"
#include "BatchOptions.h"
#include "Language.h"
#include "MainApp.h"

#include <QApplication>
#include <QGuiApplication>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>

int main(int argc, char** argv)
{
    // The batch mode reads its options before Qt starts, and starts Qt
    // only where a run draws.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--batch") == 0)
            return RunBatch(argc, argv);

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
