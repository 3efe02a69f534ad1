// The README's picture: the window at its first size searching 300 random
// cities, with the trend window below it, taken from the screen of a
// running X server (tools/screenshot.sh runs it under Xvfb).
//   screenshot_window SECONDS DIR/ OUT.png [en]
// DIR stands for the executable's directory: settings go there; "en" takes
// the picture of the English window.
#include "Language.h"
#include "MainDlg.h"
#include "MapFile.h"
#include "Random.h"
#include "Resource.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const bool english = argc == 5 && std::string(argv[4]) == "en";
    if ((argc != 4 && !english) || std::string(argv[2]).empty() || std::string(argv[2]).back() != '/') {
        std::fputs("usage: screenshot_window SECONDS DIR/ OUT.png [en]\n", stderr);
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (english && !InstallTranslation(app, UiLanguage::English)) {
        std::fputs("screenshot_window: the English translation is missing\n", stderr);
        return 1;
    }

    CMainDlg dlg{std::string(argv[2])};
    dlg.move(10, 10);
    dlg.show();
    CRandom rng(7);
    GenerateRandomMap(dlg.Solver(), 300, rng);
    dlg.Action(ID_CALC_START)->trigger();
    if (!dlg.Solver().IsRunning()) {
        std::fputs("screenshot_window: the search did not start\n", stderr);
        return 1;
    }
    dlg.TrendDlg().move(dlg.frameGeometry().left(), dlg.frameGeometry().bottom() + 11);

    bool saved = false;
    QTimer::singleShot(seconds * 1000, &app, [&] {
        // The last refresh of the run, then the picture.
        dlg.TickForTest();
        QApplication::processEvents();
        const QRect both = dlg.frameGeometry().united(dlg.TrendDlg().frameGeometry()).adjusted(-10, -10, 10, 10);
        const QPixmap shot = dlg.screen()->grabWindow(0, both.x(), both.y(), both.width(), both.height());
        saved = shot.toImage().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither).save(argv[3], "PNG");
        dlg.Action(ID_CALC_STOP)->trigger();
        app.quit();
    });
    app.exec();
    if (!saved)
        std::fprintf(stderr, "screenshot_window: cannot write %s\n", argv[3]);
    return saved ? 0 : 1;
}
