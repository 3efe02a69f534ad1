#include "BatchMode.h"
#include "BatchOptions.h"
#include "Language.h"
#include "MainApp.h"
#include "Render.h"
#include "SolverSettings.h"
#include "TourSolver.h"

#include <QApplication>
#include <QGuiApplication>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--batch") != 0)
            continue;
        // Snapshots and films need fonts, hence an application, but never a
        // screen.
        std::unique_ptr<QGuiApplication> gui;
        auto prepareDrawing = [&](CTourSolver& solver, bool recording) {
            const bool pictureLog = solver.pictureLogOverride.value_or(GlobalSettings().pictureLog);
            if (!pictureLog && !recording)
                return;
            qputenv("QT_QPA_PLATFORM", "offscreen");
            gui = std::make_unique<QGuiApplication>(argc, argv);
            std::setlocale(LC_NUMERIC, "C");
            if (pictureLog)
                InstallPictureLog(solver, {DiskRoomOf, [] {
                                               std::fputs("tavrio: the disk is nearly full (less than 1 GiB or 5% "
                                                          "free): the picture log pauses for the rest of the run\n",
                                                          stderr);
                                           }});
        };
        return RunBatch(argc, argv, prepareDrawing);
    }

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
