#pragma once
#include <QStringList>

// The application object: shows the main window until it closes.
class CMainApp {
public:
    // `arguments` as QApplication::arguments() gives them: the program name,
    // then optionally one map file to open at start. Returns the exit status.
    int InitInstance(const QStringList& arguments);
};
