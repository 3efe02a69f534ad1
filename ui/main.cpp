#include "BatchMode.h"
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

    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs("usage: tavrio [--lang zh|en] [FILE.map]\n"
                       "       tavrio --batch ...   (see tavrio --batch --help)\n",
                       stdout);
            return 0;
        }
    }

    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Tavrio"));
    // Wayland finds the window's icon and launcher through this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tavrio.Tavrio"));
    CMainApp theApp;
    return theApp.InitInstance(QApplication::arguments());
}
