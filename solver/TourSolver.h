#pragma once
#include "CityTypes.h"
#include "HandOver.h"
#include "RunControl.h"
#include "SolverSettings.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CTrendSeries;
struct TrendSnapshot;

// The travelling-salesman problem and the state of its search.
//
// Threads: the owner's thread edits the cities and calls Start/Stop; one
// worker thread at a time runs the search (an EvolutionRun). While it runs,
// the city set is frozen and the run hands its tours, scores, counters and
// series samples over through m_handOver; readers use View(), ReadSeries()
// or the Format* texts, which read there too.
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

    // City operations; all but HitTest do nothing while running.
    void AddCity(double x, double y);
    void DeleteCity(int index);
    void MoveCity(int index, double x, double y);
    int HitTest(double x, double y, double rx, double ry) const;
    void Clear();
    std::string GetExeDir() const { return exeDir; }

    // Tour length from the positions (no distance matrix: children are
    // evaluated from their parent's edges, see ChildEvaluation.h).
    void Evaluate(Chromosome& c) const { EvaluateTour(cities.data(), cityCount, c); }
    void Improve(Chromosome& c) const { ImproveTour(cities.data(), cityCount, c); }

    void LoadSettings();
    void SaveSettings();
    std::string SettingsPath() const { return settingsDir + "setting.cfg"; }

    // The search.
    bool Start();
    bool Stop();
    // Launches a worker unless one is busy, without Start's wait. With
    // `stopAfterStart` the run ends before its first generation.
    void Launch(bool stopAfterStart = false);
    bool IsRunning() const { return running.load(); }
    // True from a launch until its worker has finished.
    bool IsBusy() const { return m_launched.load(); }
    // The city set may not change: a worker runs or is still setting up
    // (it reads the cities before it sets `running`).
    bool IsFrozen() const { return running.load() || m_launched.load(); }
    // Waits for the current worker, if any, to finish.
    void Join();
    // Set by a worker that refused to run (too few cities, no memory).
    std::atomic<bool> lastRunRefused{false};
    // Sizes and names the two series of the trend chart (two buckets per
    // unit of `width`) and feeds them from now on; Detach stops that.
    void AttachSeries(CTrendSeries& best, CTrendSeries& avg, int width);
    void DetachSeries();

    // Replaces the cities and the best tour with a checked set (the tour must
    // be a permutation); resets the scores as loading a map does.
    bool ReplaceMap(const std::vector<CityPos>& newCities, const std::vector<int32_t>& newTour);
    // Makes a checked permutation the best and the elite tour of the current
    // cities; resets the scores and counters as loading a map does.
    bool ReplaceTour(const std::vector<int32_t>& newTour);

    // Status texts.
    std::string FormatStatusLine() const;
    std::string FormatTitle() const;

    SolverView View() const;
    // Both series in one piece, empty where none is attached.
    void ReadSeries(TrendSnapshot& best, TrendSnapshot& average) const;

    // Seams for batch runs and tests.
    // Seed of the worker's generator; catastrophe k re-seeds with seed + k.
    // Unset: the time in seconds, as in the window.
    std::optional<uint32_t> runSeed;
    // Threads a run shares its evaluations among; 0: one per core.
    int threads = 0;
    // Stop after this many complete generations (0: no limit).
    std::atomic<int64_t> generationLimit{0};
    // Switches the picture log on or off for the runs, whatever
    // "setting.cfg" says, without writing it there.
    std::optional<bool> pictureLogOverride;
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };
    // Installed by the application: draws and saves the three snapshots of
    // catastrophe number `catastrophe` of a run (0, 1, 2, ...).
    std::function<void(CTourSolver&, int32_t catastrophe)> pictureLogHook;
    // Pause, single steps and pace of the worker; lasts as long as the solver.
    CRunControl runControl;
    // Called on the worker once the run is set up and after every
    // generation, with the number of generations completed (0, 1, 2, ...);
    // the run waits for it, so it sees the published state settled.
    std::function<void(CTourSolver&, int64_t)> generationHook;

    // Fields, as the rest of the program names them.
    CTrendSeries* avgSeries = nullptr;
    CTrendSeries* bestSeries = nullptr;
    std::vector<CityPos> cities;
    int32_t capacity = 0;
    int32_t cityCount = 0;
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
    std::vector<int32_t> bestTour;
    std::vector<int32_t> eliteTour;
    double bestFitness = 1.0;
    double averageFitness = 1.0;
    int64_t generation = 1;
    int64_t bestGeneration = 1;
    int32_t catastropheCountdown = 800;
    int32_t catastropheCount = 0;
    int64_t elapsed = 0;
    std::string exeDir;
    // Where "setting.cfg" lives: `exeDir`, or the user's configuration
    // folder when `exeDir` may not be written.
    std::string settingsDir;
    // The value the countdown resets to after an improvement; set at the
    // first run and at every catastrophe, kept across runs.
    int32_t countdownSpan = 0;

private:
    // Scores a newly installed best tour and resets the counters, as
    // loading a map does; the caller holds the hand-over's lock.
    void ScoreNewTour();
    void EvolveThreadProc();
    friend class CHandOver;

    CHandOver m_handOver{*this};
    bool countdownSpanSet = false;  // a run of this process has set it
    std::thread m_worker;
    std::atomic<bool> m_launched{false};
};

// Elapsed-time text: days, "-", then hh:mm:ss.
std::string FormatElapsed(int64_t seconds);
// The status line and the title of one view.
std::string FormatStatusLine(const SolverView& view);
std::string FormatTitle(const SolverView& view);

// The values of the status line and of the title, in their order, each
// written as both texts show them in every language (zero-padded counters,
// six decimals); FormatStatusLine and FormatTitle word them in Chinese.
std::array<std::string, 9> StatusLineFields(int32_t cityCount, const SolverView& counters);
std::array<std::string, 2> TitleFields(const SolverView& counters);
// `pattern` with each "%1" to "%9" replaced by the field of that number.
std::string FillFields(const std::string& pattern, const std::string* fields, std::size_t count);
