#pragma once
// The start command, for window tests that need a running search.
#include "MainDlg.h"
#include "Resource.h"
#include "ThreadSanitizer.h"

#include <QCoreApplication>
#include <QTest>

#include <climits>

// The start reports a failure when the worker was not scheduled within its
// 100 ms, which a loaded machine can cause. Then this waits for the worker
// against a deadline and gives the start command again, which finds the
// search running and only turns the refresh on; the failed start's box is
// not shown to the test. `command` is one that starts a search (the start,
// or a step from idle). False when no search runs in the end.
template <class Command>
bool RunStartingCommand(CMainDlg& dlg, Command command)
{
    const auto shown = dlg.prompts.messageBox;
    const QString refused = QCoreApplication::translate("CMainDlg", "启动计算失败!");
    bool late = false;
    dlg.prompts.messageBox = [&](QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                 const QString& text, QMessageBox::StandardButtons buttons) {
        if (text == refused && !late) {
            late = true;
            return QMessageBox::Ok;
        }
        return shown(parent, icon, caption, text, buttons);
    };
    command();
    if (late && QTest::qWaitFor([&] { return dlg.Solver().IsRunning(); }, 60000))
        dlg.Action(ID_CALC_START)->trigger();
    dlg.prompts.messageBox = shown;
    return dlg.Solver().IsRunning() && dlg.IsRefreshing();
}

inline bool StartSearchAndWait(CMainDlg& dlg)
{
    return RunStartingCommand(dlg, [&dlg] { dlg.Action(ID_CALC_START)->trigger(); });
}

// A loaded machine slows a tour method or a bound past the half second after
// which its progress dialog shows, and the dialog paints through Qt's thread
// pool, which ThreadSanitizer cannot judge. Under it the window's runs never
// show the dialog, so what the tests check there, our own hand-over, does
// not depend on the machine's load.
inline void KeepProgressDialogsAwayUnderTsan(CMainDlg& dlg)
{
#ifdef TAVRIO_UNDER_TSAN
    dlg.HeuristicRun().SetQuietTime(INT_MAX);
    dlg.BoundRun().SetQuietTime(INT_MAX);
#else
    (void)dlg;
#endif
}
