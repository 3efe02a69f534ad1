// The window under a long run, for tools/soak.sh: a random map, the search
// running with the 100 ms refresh and the trend window, on whatever
// platform Qt is given (offscreen in the soak), for a number of seconds.
//   soak_window SECONDS CITIES DIR/
// DIR stands for the executable's directory: settings and snapshots go there.
#include "MainDlg.h"
#include "MapFile.h"
#include "Random.h"
#include "Resource.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4 || std::string(argv[3]).empty() || std::string(argv[3]).back() != '/') {
        std::fputs("usage: soak_window SECONDS CITIES DIR/\n", stderr);
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    const int cities = std::atoi(argv[2]);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    bool failed = false;
    CMainDlg dlg{std::string(argv[3])};
    // A message box here is a failed start or stop; say it instead of waiting.
    dlg.prompts.messageBox = [&](QWidget*, QMessageBox::Icon, const QString& caption, const QString& text,
                                 QMessageBox::StandardButtons) {
        std::fprintf(stderr, "soak_window: %s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
        failed = true;
        return QMessageBox::Ok;
    };
    dlg.show();

    CRandom rng(1);
    GenerateRandomMap(dlg.Solver(), cities, rng);
    dlg.Action(ID_CALC_START)->trigger();
    if (!dlg.Solver().IsRunning() || !dlg.IsRefreshing()) {
        std::fputs("soak_window: the search did not start\n", stderr);
        return 1;
    }
    QTimer::singleShot(seconds * 1000, &app, [&] {
        std::printf("%s\n", dlg.Solver().FormatStatusLine().c_str());
        dlg.Action(ID_CALC_STOP)->trigger();
        if (dlg.Solver().IsRunning())
            failed = true;
        app.quit();
    });
    app.exec();
    return failed ? 1 : 0;
}
