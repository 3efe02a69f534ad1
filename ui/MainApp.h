#pragma once
#include <QString>
#include <QStringList>

// Reads `arguments` as QApplication::arguments() gives them: the program
// name, then at most one map file, which comes back as an absolute path
// (empty when none); after "--" a name may start with '-'. False, with a
// message in `error`, for anything else.
bool ParseCommandLine(const QStringList& arguments, QString& mapPath, QString& error);

// Before Qt starts: false for a "--" option the window does not know (once
// --lang has been taken out), so the mistake is told without a display.
bool CheckWindowOptions(const QStringList& arguments, QString& error);

// The application object: shows the main window until it closes.
class CMainApp {
public:
    // `arguments` as QApplication::arguments() gives them: the program name,
    // optionally "--lang zh|en" (otherwise the user's locale chooses), and
    // optionally one map file to open at start. Returns the exit status.
    int InitInstance(const QStringList& arguments);
};
