#pragma once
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

// A city as fractions of the drawing area's width and height.
struct CityPos {
    double x = 0.0;
    double y = 0.0;
};

// One member of the population.
struct Chromosome {
    int32_t* tour = nullptr;
    double fitness = 0.0;
    int32_t weight = 0;
};

// Euclidean distance, written out so every build gives the same bits.
inline double CityDistance(const CityPos& a, const CityPos& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return __builtin_sqrt(dx * dx + dy * dy);
}

// What a reader (the window, the picture log, a test) sees of a run, copied
// out under the publication lock so it is always self-consistent.
struct SolverView {
    std::vector<CityPos> cities;
    std::vector<int32_t> bestTour;
    std::vector<int32_t> eliteTour;
    bool running = false;
    double bestFitness = 1.0;
    double averageFitness = 1.0;
    int64_t generation = 1;
    int64_t bestGeneration = 1;
    int32_t catastropheCountdown = 0;
    int32_t catastropheCount = 0;
    int64_t elapsed = 0;
};

// The travelling-salesman problem and the state of its search.
//
// Threads: the owner's thread edits the cities and calls Start/Stop; one
// worker thread at a time runs the search. While the worker runs, the city
// set is frozen and the worker publishes tours, scores and counters under
// m_publish; readers use View() or the Format* texts, which lock it too.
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

    void BuildDistances();
    void FreeDistances();
    double Distance(int a, int b) const;
    void Evaluate(Chromosome& c) const;
    void Improve(Chromosome& c) const;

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
    void SavePictureLog(const std::string& suffix);

    // Map files (mapfile library).
    bool WriteMapFile(const std::string& path) const;
    bool ReadMapFile(const std::string& path);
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

    // Seams for batch runs and tests.
    // Seed of the worker's generator; catastrophe k re-seeds with seed + k.
    // Unset: the time in seconds, as in the window.
    std::optional<uint32_t> runSeed;
    // Stop after this many complete generations (0: no limit).
    std::atomic<int64_t> generationLimit{0};
    // Whether the worker may share the search with a helper thread (used
    // only where two cores exist); false runs it on the worker alone.
    bool allowHelper = true;
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };
    // Installed by the application: draws and saves the three snapshots.
    std::function<void(CTourSolver&, const std::string&)> pictureLogHook;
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
    std::vector<std::vector<double>> distRows;
    int32_t distRowCount = 0;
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
    bool countdownSpanSet = false;

    // Guards every field the worker publishes during a run.
    mutable std::mutex publishMutex;

private:
    void EvolveThreadProc();
    // The scores and counters of `v`; the caller holds publishMutex.
    void CopyCounters(SolverView& v) const;
    friend class EvolutionRun;

    std::thread m_worker;
    std::atomic<bool> m_launched{false};
};

// Directory of the running executable, ending in "/"; empty if unknown.
std::string ExecutableDirectory();
// The directory part of `path` up to and including its last "/", scanning
// from the end down to index 1; empty when there is none.
std::string DirectoryOfPath(const std::string& path);

// Elapsed-time text: days, "-", then hh:mm:ss.
std::string FormatElapsed(int64_t seconds);
// The status text of a map of `cityCount` cities with the scores and
// counters of `counters` (its cities are not looked at).
std::string FormatStatusLine(const SolverView& counters, int32_t cityCount);

// The values of the status line and of the title, in their order, each
// written as both texts show them in every language (zero-padded counters,
// six decimals); FormatStatusLine and FormatTitle word them in Chinese.
std::array<std::string, 9> StatusLineFields(int32_t cityCount, const SolverView& counters);
std::array<std::string, 2> TitleFields(const SolverView& counters);
// `pattern` with each "%1" to "%9" replaced by the field of that number.
std::string FillFields(const std::string& pattern, const std::string* fields, std::size_t count);
