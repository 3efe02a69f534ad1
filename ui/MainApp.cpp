#include "MainApp.h"

#include "MainDlg.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

int CMainApp::InitInstance(const QStringList& arguments)
{
    QString mapPath;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg.startsWith(QLatin1Char('-')) || !mapPath.isEmpty()) {
            std::fprintf(stderr, "tavrio: unexpected argument '%s' (see --help)\n", arg.toLocal8Bit().constData());
            return 2;
        }
        mapPath = arg;
    }
    // The window makes the executable's directory the current one, so a
    // relative name must be resolved first.
    if (!mapPath.isEmpty())
        mapPath = QFileInfo(mapPath).absoluteFilePath();

    CMainDlg dialog;
    if (!mapPath.isEmpty() && !dialog.OpenMapFile(mapPath))
        std::fprintf(stderr, "tavrio: cannot read map file '%s': missing, unreadable or malformed\n",
                     mapPath.toLocal8Bit().constData());
    dialog.show();
    return QApplication::exec();
}
