#include "EvolutionRun.h"
#include "ExecutablePath.h"
#include "MapFile.h"
#include "TourSolver.h"
#include "TrendSeries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <tuple>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

// A solver whose "setting.cfg" lives in a fresh directory of its own.
struct Fixture {
    std::filesystem::path dir;
    std::unique_ptr<CTourSolver> solver;

    explicit Fixture(const std::string& settings = "")
    {
        static std::atomic<int> counter{0};
        dir = std::filesystem::temp_directory_path() /
              ("tavrio-evo-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(dir);
        // Every run reads all six values from this file.
        SolverSettings defaults;
        defaults.pictureLog = false;
        if (!settings.empty())
            std::ofstream(dir / "setting.cfg") << settings;
        else
            SaveSettingsFile((dir / "setting.cfg").string(), defaults);
        solver = std::make_unique<CTourSolver>(dir.string() + "/");
        solver->KeepSeries(64);
    }
    ~Fixture()
    {
        solver.reset();
        std::filesystem::remove_all(dir);
    }
    void RandomMap(int n, uint32_t seed)
    {
        CRandom rng(seed);
        GenerateRandomMap(*solver, n, rng);
    }
    // Launches the search and waits, however slowly its worker is
    // scheduled, for the run's first report: before it the view still shows
    // the map as it was given. The limit only keeps a broken build from
    // hanging.
    bool StartAndWait()
    {
        solver->Launch();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            TrendSnapshot best, average;
            solver->ReadSeries(best, average);
            if (solver->IsRunning() && best.sampleTotal > 0)
                return true;
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Runs exactly `generations` generations with a fixed seed.
    void RunFor(int64_t generations, uint32_t seed)
    {
        solver->runOptions.seed = seed;
        solver->generationLimit = generations;
        solver->Launch();
        solver->Join();
    }
};

bool IsPermutation(std::vector<int32_t> t)
{
    std::sort(t.begin(), t.end());
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] != static_cast<int32_t>(i))
            return false;
    return true;
}

std::string WithoutElapsed(const std::string& status) { return status.substr(0, status.find(" 用时")); }

}  // namespace

TEST(Evolution, FewerThanTwoCitiesFailToStartAndChangeNothing)
{
    for (int cities : {0, 1}) {
        Fixture f;
        for (int i = 0; i < cities; ++i)
            f.solver->AddCity(0.5, 0.5);
        RunCounters counters = f.solver->Counters();
        counters.generation = 42;
        counters.bestFitness = 0.7;
        f.solver->PublishForTest({counters});
        EXPECT_FALSE(f.solver->Start());
        EXPECT_FALSE(f.solver->IsRunning());
        EXPECT_EQ(f.solver->Counters().generation, 42);
        EXPECT_EQ(f.solver->Counters().bestFitness, 0.7);
        EXPECT_TRUE(f.solver->Stop());
    }
}

TEST(Evolution, AfterGGenerationsTheCounterIsGPlusOneAndToursStayPermutations)
{
    Fixture f;
    f.RandomMap(40, 1);
    f.RunFor(25, 9);
    EXPECT_FALSE(f.solver->IsRunning());
    EXPECT_EQ(f.solver->Counters().generation, 26);
    EXPECT_LE(f.solver->Counters().bestGeneration, 26);
    const SolverView v = f.solver->View();
    EXPECT_TRUE(IsPermutation(v.bestTour));
    EXPECT_TRUE(IsPermutation(v.eliteTour));
    Chromosome c;
    std::vector<int32_t> tour = v.bestTour;
    c.tour = tour.data();
    f.solver->Evaluate(c);
    EXPECT_EQ(c.fitness, f.solver->Counters().bestFitness);
    TrendSnapshot best, average;
    f.solver->ReadSeries(best, average);
    EXPECT_EQ(best.sampleTotal, 26);  // the start's sample and one per generation
    EXPECT_EQ(average.sampleTotal, 26);
}

TEST(Evolution, TheSameSeedGivesTheSameRunAndAnotherSeedAnother)
{
    std::vector<int32_t> tours[3];
    std::string status[3];
    const uint32_t seeds[3] = {5, 5, 6};
    for (int i = 0; i < 3; ++i) {
        Fixture f;
        f.RandomMap(60, 3);
        f.RunFor(300, seeds[i]);
        tours[i] = f.solver->View().bestTour;
        status[i] = WithoutElapsed(f.solver->FormatStatusLine());
    }
    EXPECT_EQ(tours[0], tours[1]);
    EXPECT_EQ(status[0], status[1]);
    EXPECT_NE(status[0], status[2]);
}

TEST(Evolution, TheBestTourNeverGetsWorseThroughCatastrophesAndRuns)
{
    // A short countdown that never grows: a catastrophe every few generations.
    Fixture f("种子数量 = 4\n子女数量 = 6\n最大转移数 = 5\n灾变初始值 = 3\n灾变倍增值 = 1.0\n图片日志 = FALSE\n");
    f.RandomMap(80, 4);
    CTourSolver& s = *f.solver;
    // The worker reads the clock at a run's start and after every generation:
    // there it is the only writer of what is checked.
    int reading = 0;
    double last = 0.0;
    std::vector<int32_t> lastTour;
    std::vector<std::string> faults;
    bool firstRun = true;
    s.runOptions.clock = [&] {
        // Before the first run the score is the constructor's, no tour's.
        if (firstRun && reading++ == 0)
            return std::time_t(0);
        const SolverView v = s.View();
        const double fitness = v.bestFitness;
        const std::vector<int32_t>& tour = v.bestTour;
        std::vector<int32_t> copy = tour;
        Chromosome c;
        c.tour = copy.data();
        s.Evaluate(c);
        const std::string at = "run reading " + std::to_string(reading) + ", generation " + std::to_string(v.generation);
        if (fitness < last)
            faults.push_back(at + ": the best score fell");
        // Within a run the tour changes only for a better one.
        if (reading >= 2 && tour != lastTour && !(fitness > last))
            faults.push_back(at + ": the best tour changed without a better score");
        if (c.fitness != fitness)
            faults.push_back(at + ": the best score is not the best tour's");
        last = fitness;
        lastTour = tour;
        ++reading;
        return std::time_t(0);
    };
    int catastrophes = 0;
    for (uint32_t run = 0; run < 3; ++run) {
        reading = 0;
        f.RunFor(400, run);
        firstRun = false;
        catastrophes += s.Counters().catastropheCount;
    }
    EXPECT_GE(catastrophes, 10);
    EXPECT_EQ(faults, std::vector<std::string>{});
}

TEST(Evolution, StopDuringTheStartEndsBeforeTheFirstGeneration)
{
    // Not in the form the worker writes, which it must do at the run's end.
    Fixture f("图片日志 = false\n\n种子数量 =  9 seeds\n");
    f.RandomMap(30, 2);
    // The second clock reading is the run's start time: ask to stop there.
    std::atomic<int> readings{0};
    CTourSolver& s = *f.solver;
    s.runOptions.clock = [&] {
        if (++readings == 2)
            s.RequestStop();
        return std::time_t(1000);
    };
    s.Launch();
    s.Join();
    EXPECT_EQ(s.Counters().generation, 1);
    EXPECT_EQ(s.Counters().bestGeneration, 1);
    Chromosome c;
    std::vector<int32_t> tour = s.View().bestTour;
    c.tour = tour.data();
    s.Evaluate(c);
    EXPECT_EQ(c.fitness, s.Counters().bestFitness);
    SolverSettings read;
    read.seedCount = 9;
    read.pictureLog = false;
    std::ifstream written(f.dir / "setting.cfg", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), FormatSettingsText(read));
}

// The start's own promise: it waits 100 ms, then reports whether the
// worker runs. Here the worker already runs, so the answer cannot depend on
// how soon a new one would be scheduled; a worker held until after the wait
// is reported as a failed start below.
TEST(Evolution, StartWaitsAHundredMillisecondsAndReportsTheWorkerRunning)
{
    Fixture f;
    f.RandomMap(200, 8);
    ASSERT_TRUE(f.StartAndWait());
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_TRUE(f.solver->Start());
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(100));
    EXPECT_TRUE(f.solver->IsRunning());
    EXPECT_TRUE(f.solver->Stop());
}

TEST(Evolution, ASecondStartWhileRunningLaunchesNoSecondWorker)
{
    Fixture f;
    f.RandomMap(200, 8);
    std::mutex m;
    std::set<std::thread::id> workers;
    f.solver->runOptions.clock = [&] {
        std::lock_guard<std::mutex> lock(m);
        workers.insert(std::this_thread::get_id());
        return std::time(nullptr);
    };
    ASSERT_TRUE(f.StartAndWait());
    EXPECT_TRUE(f.solver->Start());
    EXPECT_TRUE(f.solver->Start());
    EXPECT_TRUE(f.solver->IsRunning());
    EXPECT_TRUE(f.solver->Stop());
    EXPECT_FALSE(f.solver->IsRunning());
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(workers.size(), 1u);
}

TEST(Evolution, StopAndRestartKeepTheGrownSpan)
{
    // A short countdown and a large factor make the span grow quickly.
    const std::string settings =
        "种子数量 = 4\n子女数量 = 6\n最大转移数 = 5\n灾变初始值 = 5\n灾变倍增值 = 4.0\n图片日志 = FALSE\n";
    Fixture f(settings);
    f.RandomMap(50, 12);
    f.RunFor(400, 1);
    const int32_t grown = f.solver->CountdownSpan().value_or(0);
    ASSERT_GT(grown, 5);
    // Stop at the start of the next run: the countdown resets, the span stays.
    std::atomic<int> readings{0};
    CTourSolver& s = *f.solver;
    s.runOptions.clock = [&] {
        if (++readings == 1)
            s.RequestStop();
        return std::time_t(0);
    };
    s.Launch();
    s.Join();
    EXPECT_EQ(s.CountdownSpan(), grown);
    EXPECT_EQ(s.Counters().catastropheCountdown, 5);
    EXPECT_EQ(s.Counters().catastropheCount, 0);
}

TEST(Evolution, NoChildrenMeansEveryGenerationCountsDown)
{
    const std::string settings =
        "种子数量 = 3\n子女数量 = 0\n最大转移数 = 10\n灾变初始值 = 7\n灾变倍增值 = 3.6\n图片日志 = FALSE\n";
    Fixture f(settings);
    f.RandomMap(20, 3);
    f.RunFor(5, 2);
    EXPECT_EQ(f.solver->Counters().catastropheCountdown, 2);
    f.RunFor(60, 2);
    EXPECT_GT(f.solver->Counters().catastropheCount, 0);
}

TEST(Evolution, PictureLogHookGetsTheCatastrophesNumbersOnTheWorker)
{
    const std::string settings =
        "种子数量 = 2\n子女数量 = 2\n最大转移数 = 3\n灾变初始值 = 1\n灾变倍增值 = 1.0\n图片日志 = TRUE\n";
    Fixture f(settings);
    f.RandomMap(10, 1);
    std::vector<int32_t> numbers;
    std::thread::id caller;
    f.solver->pictureLogHook = [&](CTourSolver& s, int32_t catastrophe) {
        numbers.push_back(catastrophe);
        caller = std::this_thread::get_id();
        EXPECT_TRUE(s.IsRunning());
    };
    f.RunFor(100, 4);
    ASSERT_GE(numbers.size(), 2u);
    for (std::size_t k = 0; k < numbers.size(); ++k)
        EXPECT_EQ(numbers[k], static_cast<int32_t>(k));
    EXPECT_NE(caller, std::this_thread::get_id());
    EXPECT_EQ(static_cast<int>(numbers.size()), f.solver->Counters().catastropheCount);
}

TEST(Evolution, ReadersSeeOnlyPermutationsWhileTheSearchRuns)
{
    Fixture f;
    f.RandomMap(300, 5);
    ASSERT_TRUE(f.StartAndWait());
    for (int i = 0; i < 200; ++i) {
        const SolverView v = f.solver->View();
        ASSERT_TRUE(IsPermutation(v.bestTour));
        ASSERT_TRUE(IsPermutation(v.eliteTour));
        f.solver->FormatStatusLine();
        TrendSnapshot best, average;
        f.solver->ReadSeries(best, average);
    }
    EXPECT_TRUE(f.solver->Stop());
}

TEST(Evolution, EachReadShowsOneGenerationWhole)
{
    // A small map breeds thousands of generations while the readers look:
    // the best tour read always has the score read with it, the generation
    // counters agree, and both series hold one sample per generation.
    Fixture f;
    f.RandomMap(40, 6);
    ASSERT_TRUE(f.StartAndWait());
    int generationsSeen = 0;
    for (int i = 0; i < 300; ++i) {
        const SolverView v = f.solver->View();
        std::vector<int32_t> tour = v.bestTour;
        Chromosome c{tour.data(), 0.0};
        f.solver->Evaluate(c);
        ASSERT_EQ(c.fitness, v.bestFitness) << "read " << i;
        ASSERT_LE(v.bestGeneration, v.generation);
        TrendSnapshot best, average;
        f.solver->ReadSeries(best, average);
        ASSERT_EQ(best.sampleTotal, average.sampleTotal) << "read " << i;
        generationsSeen = std::max(generationsSeen, best.sampleTotal);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(f.solver->Stop());
    const SolverView v = f.solver->View();
    TrendSnapshot best, average;
    f.solver->ReadSeries(best, average);
    EXPECT_EQ(best.sampleTotal, v.generation);
    EXPECT_GT(generationsSeen, 1);
}

TEST(Evolution, APopulationThatCannotFitRefusesToStart)
{
    // 1000 x 1001 members of 100,000 cities would need 400 GB.
    const std::string settings = "种子数量 = 1000\n子女数量 = 999\n图片日志 = FALSE\n";
    Fixture f(settings);
    std::vector<CityPos> cities(100000, CityPos{0.5, 0.5});
    std::vector<int32_t> tour(cities.size());
    for (std::size_t i = 0; i < tour.size(); ++i)
        tour[i] = static_cast<int32_t>(i);
    ASSERT_TRUE(f.solver->ReplaceMap(cities, tour));
    EXPECT_FALSE(f.solver->Start());
    EXPECT_FALSE(f.solver->IsRunning());
    EXPECT_TRUE(f.solver->LastRunRefused());
}

TEST(Evolution, EditsAreRefusedWhileAWorkerIsStillSettingUp)
{
    Fixture f;
    f.RandomMap(20, 1);
    CTourSolver& s = *f.solver;
    // The first clock reading seeds the worker, before `running` is set;
    // hold the worker there while the edits are tried.
    std::atomic<bool> entered{false}, release{false};
    s.runOptions.clock = [&] {
        if (!entered.exchange(true))
            while (!release)
                std::this_thread::yield();
        return std::time_t(0);
    };
    s.Launch();
    while (!entered)
        std::this_thread::yield();
    EXPECT_FALSE(s.IsRunning());
    EXPECT_TRUE(s.IsFrozen());
    s.AddCity(0.5, 0.5);
    s.DeleteCity(0);
    s.MoveCity(1, 0.9, 0.9);
    CRandom rng(3);
    EXPECT_FALSE(GenerateRandomMap(s, 50, rng));
    EXPECT_FALSE(s.ReplaceMap({CityPos{0.1, 0.1}, CityPos{0.2, 0.2}}, {1, 0}));
    EXPECT_FALSE(s.Clear());
    EXPECT_EQ(s.CityCount(), 20);
    release = true;
    EXPECT_TRUE(s.Stop());
    EXPECT_FALSE(s.IsFrozen());
    s.AddCity(0.5, 0.5);
    EXPECT_EQ(s.CityCount(), 21);
}

TEST(Evolution, AStartWhileAWorkerIsStillSettingUpFailsAndLaunchesNothing)
{
    Fixture f;
    f.RandomMap(20, 1);
    CTourSolver& s = *f.solver;
    // Each worker reads the clock for its seed before it sets `running`;
    // the first worker is held there.
    std::atomic<int> launches{0};
    std::atomic<bool> release{false};
    s.runOptions.clock = [&] {
        if (!s.IsRunning() && ++launches == 1)
            while (!release)
                std::this_thread::yield();
        return std::time(nullptr);
    };
    // Should a start wait for the held worker, this lets it go and stops it.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        release = true;
        s.RequestStop();
    });
    s.Launch();
    while (launches == 0)
        std::this_thread::yield();
    const bool started = s.Start();
    done = true;
    watchdog.join();
    EXPECT_FALSE(started);
    EXPECT_TRUE(s.Stop());
    EXPECT_EQ(launches, 1);
}

namespace {

// Keeps every report's counters.
struct RecordingSink : CRunSink {
    std::vector<RunCounters> reports;
    void Publish(const RunReport& report) override { reports.push_back(report.counters); }
    bool StopRequested(int64_t) override { return false; }
    void SnapshotDue(int32_t) override {}
};

bool SameCounters(const std::vector<RunCounters>& a, const std::vector<RunCounters>& b)
{
    auto key = [](const RunCounters& c) {
        return std::make_tuple(c.bestFitness, c.averageFitness, c.generation, c.bestGeneration,
                               c.catastropheCountdown, c.catastropheCount, c.elapsed);
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](const RunCounters& x, const RunCounters& y) { return key(x) == key(y); });
}

}  // namespace

TEST(EvolutionRun, RunsSteppedSideBySideGiveWhatEachGivesAlone)
{
    // Nothing of a run lives outside it: two runs stepped in turn on one
    // thread report what one run reports alone, through catastrophes (which
    // re-seed the generator), with or without helper threads.
    CRandom rng(21);
    std::vector<CityPos> cities;
    for (int i = 0; i < 60; ++i)
        cities.push_back(CityPos{rng.Next() / 32768.0, rng.Next() / 32768.0});
    std::vector<int32_t> tour(cities.size());
    for (std::size_t i = 0; i < tour.size(); ++i)
        tour[i] = static_cast<int32_t>(i);
    SolverSettings settings;
    settings.catastropheInit = 15;
    settings.catastropheFactor = 1.0;
    settings.pictureLog = false;
    RunOptions options;
    options.seed = 9;
    options.clock = [] { return std::time_t(0); };
    const int n = static_cast<int>(cities.size());
    const int generations = 400;

    options.threads = 1;
    RecordingSink alone;
    EvolutionRun single(cities.data(), n, tour.data(), settings, std::nullopt, options, alone);
    ASSERT_TRUE(single.Allocate());
    ASSERT_TRUE(single.Begin());
    for (int g = 0; g < generations; ++g)
        single.Generation();
    ASSERT_GT(single.Counters().catastropheCount, 0);

    RecordingSink first, second;
    EvolutionRun a(cities.data(), n, tour.data(), settings, std::nullopt, options, first);
    options.threads = 4;
    EvolutionRun b(cities.data(), n, tour.data(), settings, std::nullopt, options, second);
    ASSERT_TRUE(a.Allocate() && b.Allocate());
    ASSERT_TRUE(a.Begin() && b.Begin());
    for (int g = 0; g < generations; ++g) {
        a.Generation();
        b.Generation();
    }
    EXPECT_TRUE(SameCounters(first.reports, alone.reports));
    EXPECT_TRUE(SameCounters(second.reports, alone.reports));
    EXPECT_EQ(a.CountdownSpan(), single.CountdownSpan());
}

TEST(EvolutionRun, ThreadsAreCappedAtTheParentsAndDefaultToOnePerCore)
{
    const int cores = UsableCores();
    struct Case {
        int asked, units, expected;
    };
    const Case cases[] = {
        {1, 12, 1}, {2, 12, 2}, {8, 12, 8}, {12, 12, 12}, {13, 12, 12}, {1000, 12, 12},
        // One parent: a second thread still makes the draws ahead.
        {1, 1, 1}, {2, 1, 2}, {8, 1, 2},
        {0, 1000, std::min(cores, 1000)}, {0, 2, std::min(cores, 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunThreads(c.asked, c.units), c.expected) << c.asked << " asked, " << c.units << " units";
}

#if defined(__linux__)
TEST(EvolutionRun, TheDefaultThreadsAreTheCoresTheProcessMayUse)
{
    // Narrowed to fewer cores (as taskset does), the default takes no more
    // threads than those: more would only take turns with the worker.
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> mine;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all))
            mine.push_back(cpu);
    ASSERT_EQ(UsableCores(), static_cast<int>(mine.size()));
    for (const std::size_t keep : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        if (keep > mine.size())
            break;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < keep; ++i)
            CPU_SET(mine[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        const int cores = UsableCores(), threads = RunThreads(0, 12);
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        EXPECT_EQ(cores, static_cast<int>(keep));
        EXPECT_EQ(threads, static_cast<int>(keep));
    }
}
#endif
