#pragma once
#include "TourMethods.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QWidget;

// Runs one tour method on a copy of the map off the user-interface thread:
// a busy cursor meanwhile, a progress dialog once it takes longer than half
// a second, and the result handed back on the user-interface thread unless
// the run was cancelled. The iterated Lin–Kernighan search runs the same
// way, without cursor or dialog, until stopped; its best tour so far can be
// read meanwhile and is handed back when it stops.
class CHeuristicRun : public QObject {
    Q_OBJECT
public:
    explicit CHeuristicRun(QWidget* window);
    ~CHeuristicRun() override;

    // Called on the user-interface thread with the finished tour.
    std::function<void(const std::vector<int32_t>& tour)> onResult;
    // Called on the user-interface thread when a run has ended, however.
    std::function<void()> onFinished;

    // False when a run is already going.
    bool Start(TourMethod method, std::vector<CityPos> cities, std::vector<int32_t> tour, int startCity);
    // False when a run is already going.
    bool StartIterated(std::vector<CityPos> cities, std::vector<int32_t> tour, uint32_t seed);
    bool Busy() const { return m_worker.joinable(); }
    bool Iterating() const { return Busy() && m_iterated; }
    // The result, if any, is dropped; the run ends soon after.
    void Cancel();
    // Ends an iterated search and waits for it; its best tour is handed back
    // before this returns.
    void Stop();
    // The iterated search's best tour so far and its length; false when
    // none runs or it has not begun.
    bool BestSoFar(std::vector<int32_t>& tour, double& length) const;
    long long KicksMade() const { return m_kicks.load(); }
    qint64 ElapsedMs() const { return m_clock.elapsed(); }
    // Cancels and waits for the worker; nothing is handed back.
    void Abandon();
    QProgressDialog* ProgressDialog() const { return m_progress; }

private:
    void Launch(std::function<bool()> work);
    void Finish(unsigned run);
    void Poll();

    QWidget* m_window;
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_permille{0};
    bool m_done = false;
    // Set by the worker as its last act: the result may be taken.
    std::atomic<bool> m_finished{false};
    // Set by Cancel and Abandon: whatever the worker returns is dropped.
    bool m_drop = false;
    bool m_iterated = false;
    // Counts the runs, so a hand-back queued by one that was stopped and
    // joined meanwhile is not taken for the next one's.
    unsigned m_run = 0;
    std::atomic<long long> m_kicks{0};
    // The iterated search's best tour, written by the worker whenever the
    // search reports a better one and copied out by the window at its
    // refresh.
    mutable std::mutex m_bestLock;
    std::vector<int32_t> m_best;
    double m_bestLength = 0.0;
    std::vector<CityPos> m_cities;
    std::vector<int32_t> m_tour;
    QPointer<QProgressDialog> m_progress;
    QTimer m_poll;
    QElapsedTimer m_clock;
};
