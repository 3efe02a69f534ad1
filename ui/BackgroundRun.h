#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

class QWidget;

// One computation off the user-interface thread at a time: a busy cursor
// meanwhile, a progress dialog once it takes longer than half a second, and
// the result handed back on the user-interface thread unless the run was
// cancelled. The worker touches no Qt object: its last act sets an atomic
// flag, which a 20 ms poll reads before it joins the worker.
class CBackgroundRun : public QObject {
    Q_OBJECT
public:
    bool Busy() const { return m_worker.joinable(); }
    // The result, if any, is dropped; the run ends soon after.
    void Cancel();
    // Cancels and waits for the worker; nothing is handed back.
    void Abandon();
    QProgressDialog* ProgressDialog() const { return m_progress; }
    // Since the run started.
    qint64 ElapsedMs() const { return m_clock.elapsed(); }
    // How long a run shows only the busy cursor before its progress dialog.
    void SetQuietTime(int ms) { m_quietMs = ms; }

protected:
    explicit CBackgroundRun(QWidget* window);
    // A derived run calls Abandon in its own destructor: its worker reads
    // the derived run's members.
    ~CBackgroundRun() override;

    // Runs `work` on a new worker; its result says whether there is one to
    // hand back. A `quiet` run shows neither cursor nor dialog.
    void Launch(std::function<bool()> work, bool quiet);
    // Joins the worker and hands its result back, unless dropped.
    void Finish();
    // The progress dialog's text.
    virtual QString ProgressLabel() const = 0;
    // On the user-interface thread once the worker has joined of itself or
    // been stopped: lets the run's data go and hands the result back if
    // `keep` (it produced one and was not cancelled).
    virtual void HandBack(bool keep) = 0;
    // The worker abandoned: lets the run's data go, handing nothing back.
    virtual void Release() = 0;

    std::atomic<bool> m_cancel{false};
    // The share of the work done, in thousandths; written by the worker.
    std::atomic<int> m_permille{0};

private:
    void Poll();

    QWidget* m_window;
    std::thread m_worker;
    bool m_quiet = false;
    int m_quietMs = 500;
    bool m_done = false;
    // Set by the worker as its last act: the result may be taken.
    std::atomic<bool> m_finished{false};
    // Set by Cancel and Abandon: whatever the worker returns is dropped.
    bool m_drop = false;
    QPointer<QProgressDialog> m_progress;
    QTimer m_poll;
    QElapsedTimer m_clock;
};
