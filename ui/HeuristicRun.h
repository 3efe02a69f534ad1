#pragma once
#include "TourMethods.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class QWidget;

// Runs one tour method on a copy of the map off the user-interface thread:
// a busy cursor meanwhile, a progress dialog once it takes longer than half
// a second, and the result handed back on the user-interface thread unless
// the run was cancelled.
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
    bool Busy() const { return m_worker.joinable(); }
    // The result, if any, is dropped; the run ends soon after.
    void Cancel();
    // Cancels and waits for the worker; nothing is handed back.
    void Abandon();
    QProgressDialog* ProgressDialog() const { return m_progress; }

private:
    void Finish();
    void Poll();

    QWidget* m_window;
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_permille{0};
    bool m_done = false;
    std::vector<CityPos> m_cities;
    std::vector<int32_t> m_tour;
    QPointer<QProgressDialog> m_progress;
    QTimer m_poll;
    QElapsedTimer m_clock;
};
