#pragma once
#include "CityTypes.h"
#include "HandOver.h"
#include "RunControl.h"
#include "RunOptions.h"
#include "SolverSettings.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct TrendSnapshot;

// The travelling-salesman problem and the state of its search, behind one
// interface: the map, the tours and the counters belong to the hand-over
// (m_handOver), the flags of a run to the solver.
//
// Threads: the owner's thread edits the cities and calls Start/Stop; one
// worker thread at a time runs the search (an EvolutionRun). While it runs,
// or is still setting up, the city set is frozen: every edit is refused.
// The run hands its tours, scores, counters and series samples over through
// the hand-over; readers copy them out with View(), Counters(), ReadSeries()
// or the Format* texts, each under its lock.
class CTourSolver {
public:
    CTourSolver();
    // For tests and tools: settings beside `exeDir` instead of the executable.
    explicit CTourSolver(std::string exeDir);
    // `exeDir` and the folder of "setting.cfg" as ChoosePlaces gives them.
    CTourSolver(std::string exeDir, std::string settingsDir);
    ~CTourSolver();
    CTourSolver(const CTourSolver&) = delete;
    CTourSolver& operator=(const CTourSolver&) = delete;

    // City edits; each does nothing (or returns false) while the set is
    // frozen. The rest are the owner's thread's reads, which need no copy.
    void AddCity(double x, double y);
    void DeleteCity(int index);
    void MoveCity(int index, double x, double y);
    bool Clear();
    int HitTest(double x, double y, double rx, double ry) const;
    int32_t CityCount() const { return m_handOver.Unlocked().cityCount; }
    // The cities there is room for before the arrays grow (by ten).
    int32_t Capacity() const { return m_handOver.Unlocked().capacity; }
    std::string GetExeDir() const { return exeDir; }

    // Tour length from the positions (no distance matrix: children are
    // evaluated from their parent's edges, see ChildEvaluation.h).
    void Evaluate(Chromosome& c) const;

    void LoadSettings();
    void SaveSettings();
    std::string SettingsPath() const { return settingsDir + "setting.cfg"; }

    // The search.
    bool Start();
    // Asks the run to stop and waits for it up to a second; true when it
    // has ended. A run that outlasts the wait goes on.
    bool Stop();
    // Asks the run to stop and returns at once (a held run is woken); the
    // request lasts until the next launch. Join waits for the end.
    void RequestStop();
    // Launches a worker unless one is busy, without Start's wait. With
    // `stopAfterStart` the run ends before its first generation.
    void Launch(bool stopAfterStart = false);
    bool IsRunning() const { return running.load(); }
    // True from a launch until its worker has finished.
    bool IsBusy() const { return m_launched.load(); }
    // The city set may not change: a worker runs or is still setting up
    // (it reads the cities before it sets `running`).
    bool IsFrozen() const { return running.load() || m_launched.load(); }
    // Waits until no worker is busy or `timeout` has passed, whichever
    // comes first; true when none is busy. Returns as soon as a worker ends.
    bool WaitWhileBusy(std::chrono::milliseconds timeout);
    // Waits for the current worker, if any, to finish.
    void Join();
    // The last worker refused to run (too few cities, no memory).
    bool LastRunRefused() const { return lastRunRefused.load(); }
    // The value the countdown resets to after an improvement: set at the
    // first run and at every catastrophe, kept across runs; unset before
    // this solver's first run. Read it once no worker runs.
    std::optional<int32_t> CountdownSpan() const { return countdownSpan; }
    // Keeps the two series of the trend chart (best and average score) from
    // now on, sized for a chart `width` pixels wide (two buckets a pixel).
    // Before, a run's samples are dropped.
    void KeepSeries(int width);

    // Replaces the cities and the best tour with a checked set (the tour must
    // be a permutation); resets the scores as loading a map does.
    bool ReplaceMap(const std::vector<CityPos>& newCities, const std::vector<int32_t>& newTour);
    // Makes a checked permutation the best and the elite tour of the current
    // cities; resets the scores and counters as loading a map does.
    bool ReplaceTour(const std::vector<int32_t>& newTour);

    // Copies for readers on any thread.
    std::string FormatStatusLine() const;
    std::string FormatTitle() const;
    SolverView View() const;
    RunCounters Counters() const;
    // Both series in one piece, unnamed; empty while none are kept.
    void ReadSeries(TrendSnapshot& best, TrendSnapshot& average) const;
    bool HasSeries() const { return m_handOver.HasSeries(); }

    // Seams for batch runs and tests; set them while no worker runs.
    // Seed, clock and threads of the runs (see RunOptions); unset seed: the
    // time in seconds, as in the window.
    RunOptions runOptions;
    // Stop after this many complete generations (0: no limit).
    std::atomic<int64_t> generationLimit{0};
    // Switches the picture log on or off for the runs, whatever
    // "setting.cfg" says, without writing it there.
    std::optional<bool> pictureLogOverride;
    // Installed by the application: draws and saves the three snapshots of
    // catastrophe number `catastrophe` of a run (0, 1, 2, ...).
    std::function<void(CTourSolver&, int32_t catastrophe)> pictureLogHook;
    // Pause, single steps and pace of the worker; lasts as long as the solver.
    CRunControl runControl;
    // Called on the worker once the run is set up and after every
    // generation, with the number of generations completed (0, 1, 2, ...);
    // the run waits for it, so it sees the published state settled.
    std::function<void(CTourSolver&, int64_t)> generationHook;
    // Test seam: hands `report` over as a run's worker does, so a test can
    // show any counters and tours without running the search that far.
    void PublishForTest(const RunReport& report) { m_handOver.Publish(report); }

private:
    void EvolveThreadProc();

    std::string exeDir;
    // Where "setting.cfg" lives: `exeDir`, or the user's configuration
    // folder when `exeDir` may not be written.
    std::string settingsDir;
    CHandOver m_handOver;
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> lastRunRefused{false};
    std::optional<int32_t> countdownSpan;  // written by the worker, at its end
    std::thread m_worker;
    std::atomic<bool> m_launched{false};
    // The worker's end is told under this lock, so a waiter cannot miss it.
    std::mutex m_endMutex;
    std::condition_variable m_ended;
};

// Elapsed-time text: days, "-", then hh:mm:ss.
std::string FormatElapsed(int64_t seconds);
// The status line and the title of one view.
std::string FormatStatusLine(const SolverView& view);
std::string FormatTitle(const SolverView& view);

// The values of the status line and of the title, in their order, each
// written as both texts show them in every language (zero-padded counters,
// six decimals); FormatStatusLine and FormatTitle word them in Chinese.
std::array<std::string, 9> StatusLineFields(int32_t cityCount, const RunCounters& counters);
std::array<std::string, 2> TitleFields(const RunCounters& counters);
// `pattern` with each "%1" to "%9" replaced by the field of that number.
std::string FillFields(const std::string& pattern, const std::string* fields, std::size_t count);
