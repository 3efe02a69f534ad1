/*
 * Runs one piece of work on a std::thread and brings its outcome back to the thread that polls for
 * it. Launch resets the flags, then starts the worker and the timer; Poll shows progress and, once
 * it sees the finished flag, calls Finish, which joins the worker and calls HandBack. Abandon
 * cancels, joins early and calls Release instead. A joinable m_worker is what marks a run as
 * going.
 */
#include "BackgroundRun.h"

#include <QApplication>

CBackgroundRun::CBackgroundRun(QWidget* window) : QObject(window), m_window(window)
{
    m_poll.setInterval(20);
    connect(&m_poll, &QTimer::timeout, this, &CBackgroundRun::Poll);
}

CBackgroundRun::~CBackgroundRun()
{
    // A derived destructor must have abandoned already: Busy is then false and this returns before
    // reaching the pure virtual Release.
    Abandon();
}

void CBackgroundRun::Launch(std::function<bool()> work, bool quiet)
{
    m_cancel = false;
    m_permille = 0;
    m_done = false;
    m_finished = false;
    m_drop = false;
    m_quiet = quiet;
    if (!quiet)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    m_clock.start();
    m_worker = std::thread([this, work = std::move(work)] {
        m_done = work();
        // The poll sees this; Qt's event queue is not used from here.
        m_finished.store(true, std::memory_order_release);
    });
    m_poll.start();
}

void CBackgroundRun::Poll()
{
    if (m_finished.load(std::memory_order_acquire)) {
        Finish();
        return;
    }
    if (m_quiet)
        return;
    if (!m_progress && m_clock.elapsed() >= m_quietMs) {
        m_progress = new QProgressDialog(ProgressLabel(), tr("取消"), 0, 1000, m_window);
        m_progress->setWindowTitle(QStringLiteral("Tavrio"));
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setMinimumDuration(0);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        connect(m_progress, &QProgressDialog::canceled, this, &CBackgroundRun::Cancel);
        m_progress->show();
    }
    if (m_progress) {
        if (m_progress->wasCanceled())
            Cancel();
        m_progress->setValue(m_permille.load());
    }
}

void CBackgroundRun::Cancel()
{
    m_drop = true;
    m_cancel = true;
}

void CBackgroundRun::Finish()
{
    if (!Busy())
        return;
    // Joining first makes m_done readable without a lock and Busy false, so HandBack may launch
    // the next run.
    m_worker.join();
    m_poll.stop();
    if (m_progress && m_progress->wasCanceled())
        Cancel();
    if (m_progress)
        m_progress->deleteLater();
    m_progress = nullptr;
    if (!m_quiet)
        QApplication::restoreOverrideCursor();
    // A cancel that came after the worker's last look still drops the result.
    HandBack(m_done && !m_drop);
}

void CBackgroundRun::Abandon()
{
    if (!Busy())
        return;
    m_drop = true;
    m_cancel = true;
    m_worker.join();
    m_poll.stop();
    // The QPointer clears itself on deletion; with no dialog shown this deletes null, which does
    // nothing.
    delete m_progress;
    if (!m_quiet)
        QApplication::restoreOverrideCursor();
    Release();
}
