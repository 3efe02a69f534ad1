#pragma once
#include "BackgroundRun.h"
#include "TourMethods.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

// Runs one tour method on a copy of the map off the user-interface thread,
// as a background run does. The iterated Lin–Kernighan search runs the same
// way, without cursor or dialog, until stopped; its best tour so far can be
// read meanwhile and is handed back when it stops.
class CHeuristicRun : public CBackgroundRun {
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
    bool Iterating() const { return Busy() && m_iterated; }
    // Ends an iterated search and waits for it; its best tour is handed back
    // before this returns.
    void Stop();
    // The iterated search's best tour so far and its length; false when
    // none runs or it has not begun.
    bool BestSoFar(std::vector<int32_t>& tour, double& length) const;
    long long KicksMade() const { return m_kicks.load(); }

private:
    QString ProgressLabel() const override;
    void HandBack(bool keep) override;
    void Release() override;

    bool m_iterated = false;
    std::atomic<long long> m_kicks{0};
    // The iterated search's best tour, written by the worker whenever the
    // search reports a better one and copied out by the window at its
    // refresh.
    mutable std::mutex m_bestLock;
    std::vector<int32_t> m_best;
    double m_bestLength = 0.0;
    std::vector<CityPos> m_cities;
    std::vector<int32_t> m_tour;
};
