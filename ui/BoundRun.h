#pragma once
#include "MapBound.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

class QWidget;

// Computes the lower bound of a copy of the map off the user-interface
// thread: a busy cursor meanwhile, a progress dialog once it takes longer
// than half a second, and the bound handed back on the user-interface
// thread unless the run was cancelled.
class CBoundRun : public QObject {
    Q_OBJECT
public:
    explicit CBoundRun(QWidget* window);
    ~CBoundRun() override;

    // Called on the user-interface thread with the finished bound.
    std::function<void(const MapBound& bound)> onResult;

    // False when a run is already going. `instance`, when it describes the
    // cities, gives the distances.
    bool Start(std::vector<CityPos> cities, std::optional<TsplibInstance> instance);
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
    // Set by the worker as its last act: the result may be taken.
    std::atomic<bool> m_finished{false};
    std::vector<CityPos> m_cities;
    std::optional<TsplibInstance> m_instance;
    MapBound m_bound;
    QPointer<QProgressDialog> m_progress;
    QTimer m_poll;
    QElapsedTimer m_clock;
};
