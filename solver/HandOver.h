#pragma once
#include "CityTypes.h"
#include "TrendSeries.h"

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

// The scores and counters that the status line and the title show.
struct RunCounters {
    double bestFitness = 1.0;
    double averageFitness = 1.0;
    int64_t generation = 1;
    int64_t bestGeneration = 1;
    int32_t catastropheCountdown = 800;
    int32_t catastropheCount = 0;
    int64_t elapsed = 0;
};

// What a reader (the window, the picture log, a test) sees of a run, copied
// out in one piece by the hand-over, so it never mixes two generations: the
// cities and both tours (cityCount entries each), whether a run is going,
// and the counters.
struct SolverView : RunCounters {
    std::vector<CityPos> cities;
    std::vector<int32_t> bestTour;
    std::vector<int32_t> eliteTour;
    bool running = false;
    int32_t cityCount = 0;
};

// The map and the scores of a solver, as its hand-over keeps them: the
// first cityCount entries of the three arrays are in use, the rest is room
// for more cities (capacity in all).
struct SolverState {
    std::vector<CityPos> cities;
    std::vector<int32_t> bestTour;
    std::vector<int32_t> eliteTour;
    int32_t capacity = 0;
    int32_t cityCount = 0;
    RunCounters counters;
};

// What a run hands over at one moment: all its counters, the tours that
// changed since its last report, and the series samples not yet handed over.
struct RunReport {
    RunCounters counters;
    const int32_t* eliteTour = nullptr;  // null: unchanged
    const int32_t* bestTour = nullptr;   // null: unchanged
    bool resetSeries = false;            // empty both series before the samples
    bool hasSamples = false;
    double bestSample = 0.0;
    double averageSample = 0.0;
};

// Where a run reports to and learns whether to go on.
class CRunSink {
public:
    virtual void Publish(const RunReport& report) = 0;
    // Asked before the first generation and after each one, with the
    // generation counter as it then stands.
    virtual bool StopRequested(int64_t generation) = 0;
    // At a catastrophe with the picture log on, after a Publish; the run
    // numbers its catastrophes from 0.
    virtual void SnapshotDue(int32_t catastrophe) = 0;
    // Once the run is set up (0) and after every generation, with the
    // number of generations completed; the state is published by then.
    virtual void GenerationDone(int64_t completed) { (void)completed; }
    // Between two generations, once no stop is due: may hold the run (a
    // pause, a single step, a pace) and move `start` on by the time held,
    // so the elapsed time leaves it out. False when a stop ended the hold.
    virtual bool Hold(int64_t generation, std::time_t& start)
    {
        (void)generation;
        (void)start;
        return true;
    }

protected:
    ~CRunSink() = default;
};

// The one place where the worker and the readers of a solver meet, and the
// owner of what they share: the map, the tours, the counters and the two
// series of the trend chart (best and average score). The worker writes a
// whole report under the lock; every reader (the map view with its status
// strip, the title, the trend window, the picture log) copies what it draws
// under the same lock, once per refresh, so it never mixes two generations.
// The owner's thread changes the map under the lock too, and only while no
// worker runs.
class CHandOver {
public:
    CHandOver() = default;
    CHandOver(const CHandOver&) = delete;
    CHandOver& operator=(const CHandOver&) = delete;

    // Worker side.
    void Publish(const RunReport& report);

    // Reader side.
    void Read(SolverView& view) const;          // cities, tours and counters
    void ReadCounters(SolverView& view) const;  // the counters and cityCount only
    void ReadSeries(TrendSnapshot& best, TrendSnapshot& average) const;

    // The owner's thread: `change` edits the state under the lock.
    template <class Change>
    decltype(auto) Edit(Change&& change)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return change(m_state);
    }
    // Without the lock, where no one else writes: the cities and their count
    // on the owner's thread (only it changes them), and the whole state on a
    // worker before its first report (the set is frozen meanwhile).
    const SolverState& Unlocked() const { return m_state; }

    // Keeps both series from now on, `buckets` buckets each (none: the
    // samples are dropped, as before the first call).
    void KeepSeries(int buckets);
    bool HasSeries() const;

private:
    mutable std::mutex m_mutex;
    SolverState m_state;
    CTrendSeries m_bestSeries;
    CTrendSeries m_averageSeries;
};
