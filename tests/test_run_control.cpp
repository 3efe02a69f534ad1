#include "MapFile.h"
#include "RunControl.h"
#include "TourSolver.h"
#include "TrendSeries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Short enough never to end a test's wait by itself: only a request can.
constexpr std::chrono::milliseconds kForever = std::chrono::hours(1);

// Polls `done` until it holds; the limit only keeps a broken build from
// hanging, it measures nothing.
template <typename Done>
bool WaitUntil(Done done)
{
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A solver on a random map with its "setting.cfg" in a directory of its own:
// a small population whose catastrophes come within a few generations.
struct Search {
    std::filesystem::path dir;
    std::unique_ptr<CTourSolver> solver;

    explicit Search(uint32_t seed = 0)
    {
        static std::atomic<int> counter{0};
        dir = std::filesystem::temp_directory_path() /
              ("tavrio-pace-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "setting.cfg")
            << "种子数量 = 6\n子女数量 = 8\n最大转移数 = 6\n灾变初始值 = 6\n灾变倍增值 = 1.0\n图片日志 = FALSE\n";
        solver = std::make_unique<CTourSolver>(dir.string() + "/");
        solver->KeepSeries(4096);
        CRandom rng(41);
        GenerateRandomMap(*solver, 50, rng);
        solver->runOptions.seed = seed;
    }
    ~Search()
    {
        solver.reset();
        std::filesystem::remove_all(dir);
    }

    CRunControl& Control() { return solver->runControl; }
    int64_t Generation() const { return solver->View().generation; }
    bool HeldAt(int64_t generation)
    {
        return WaitUntil([&] {
            return Control().WorkerWaits() == CRunControl::Wait::Paused && Generation() == generation;
        });
    }
};

std::string WithoutElapsed(const std::string& status) { return status.substr(0, status.find(" 用时")); }

void ExpectSameSeries(const TrendSnapshot& x, const TrendSnapshot& y)
{
    EXPECT_EQ(x.sampleTotal, y.sampleTotal);
    ASSERT_EQ(x.buckets.size(), y.buckets.size());
    for (std::size_t i = 0; i < x.buckets.size(); ++i) {
        EXPECT_EQ(x.buckets[i].high, y.buckets[i].high) << i;
        EXPECT_EQ(x.buckets[i].low, y.buckets[i].low) << i;
        EXPECT_EQ(x.buckets[i].mean, y.buckets[i].mean) << i;
    }
}

}  // namespace

TEST(RunControl, APausedSteppedAndPacedRunMatchesAnUninterruptedOneBitForBit)
{
    constexpr int64_t kGenerations = 600;
    Search plain(7);
    plain.solver->generationLimit = kGenerations;
    plain.solver->Launch();
    plain.solver->Join();

    Search held(7);
    held.solver->generationLimit = kGenerations;
    CRunControl& control = held.Control();
    // Paused from the start: the run holds after its first generation, then
    // goes one generation per step.
    control.SetPaused(true);
    held.solver->Launch();
    for (int64_t generation = 2; generation < 40; ++generation) {
        ASSERT_TRUE(held.HeldAt(generation));
        control.Step();
    }
    ASSERT_TRUE(held.HeldAt(40));
    // Then paced and paused wherever the pause happens to land; a step in
    // a free run holds it after one more generation.
    control.SetInterval(1ms);
    control.SetPaused(false);
    for (int pause = 0; pause < 6; ++pause) {
        std::this_thread::sleep_for(20ms);
        if (pause % 2)
            control.Step();
        else
            control.SetPaused(true);
        ASSERT_TRUE(WaitUntil([&] {
            return control.WorkerWaits() == CRunControl::Wait::Paused || !held.solver->IsBusy();
        }));
        control.SetPaused(false);
    }
    control.SetInterval(0ms);
    held.solver->Join();

    EXPECT_GT(plain.solver->Counters().catastropheCount, 1);  // the comparison covers re-seeded populations
    const SolverView a = plain.solver->View();
    const SolverView b = held.solver->View();
    EXPECT_EQ(b.generation, kGenerations + 1);
    EXPECT_EQ(a.generation, b.generation);
    EXPECT_EQ(a.bestGeneration, b.bestGeneration);
    EXPECT_EQ(a.bestFitness, b.bestFitness);
    EXPECT_EQ(a.averageFitness, b.averageFitness);
    EXPECT_EQ(a.catastropheCountdown, b.catastropheCountdown);
    EXPECT_EQ(a.catastropheCount, b.catastropheCount);
    EXPECT_EQ(a.bestTour, b.bestTour);
    EXPECT_EQ(a.eliteTour, b.eliteTour);
    EXPECT_EQ(plain.solver->CountdownSpan(), held.solver->CountdownSpan());
    EXPECT_EQ(WithoutElapsed(plain.solver->FormatStatusLine()), WithoutElapsed(held.solver->FormatStatusLine()));
    // One sample of each series per generation: every generation was the same.
    TrendSnapshot plainBest, plainAverage, heldBest, heldAverage;
    plain.solver->ReadSeries(plainBest, plainAverage);
    held.solver->ReadSeries(heldBest, heldAverage);
    ExpectSameSeries(plainBest, heldBest);
    ExpectSameSeries(plainAverage, heldAverage);
}

TEST(RunControl, EveryRequestEndsTheWorkersWaitAtOnce)
{
    enum class Ask { Stop, Pause, Step, Resume };
    struct Case {
        const char* name;
        bool startPaused;
        Ask ask;
        // Where the worker ends up: a finished run, or waiting after this
        // generation.
        bool ended;
        int64_t generation;
        CRunControl::Wait waits;
    };
    const Case cases[] = {
        {"pace, stop", false, Ask::Stop, true, 2, CRunControl::Wait::None},
        {"pace, pause", false, Ask::Pause, false, 2, CRunControl::Wait::Paused},
        {"pace, step", false, Ask::Step, false, 3, CRunControl::Wait::Paused},
        {"pause, stop", true, Ask::Stop, true, 2, CRunControl::Wait::None},
        {"pause, step", true, Ask::Step, false, 3, CRunControl::Wait::Paused},
        // Released, the next generation comes at once; the pace holds the one after.
        {"pause, resume", true, Ask::Resume, false, 3, CRunControl::Wait::Interval},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Search search(3);
        CRunControl& control = search.Control();
        control.SetInterval(kForever);
        control.SetPaused(c.startPaused);
        search.solver->Launch();
        const CRunControl::Wait first = c.startPaused ? CRunControl::Wait::Paused : CRunControl::Wait::Interval;
        ASSERT_TRUE(WaitUntil([&] { return control.WorkerWaits() == first; }));
        ASSERT_EQ(search.Generation(), 2);

        switch (c.ask) {
        case Ask::Stop:
            EXPECT_TRUE(search.solver->Stop());
            break;
        case Ask::Pause:
            control.SetPaused(true);
            break;
        case Ask::Step:
            control.Step();
            break;
        case Ask::Resume:
            control.SetPaused(false);
            break;
        }
        if (c.ended) {
            EXPECT_FALSE(search.solver->IsBusy());
        } else {
            EXPECT_TRUE(WaitUntil([&] {
                return control.WorkerWaits() == c.waits && search.Generation() == c.generation;
            }));
            EXPECT_TRUE(search.solver->Stop());
        }
        EXPECT_EQ(search.Generation(), c.generation);
    }
}

TEST(RunControl, ASpeedChangeDuringAPacedWaitTakesEffectAtOnce)
{
    Search search(5);
    CRunControl& control = search.Control();
    control.SetInterval(kForever);
    search.solver->Launch();
    ASSERT_TRUE(WaitUntil([&] { return control.WorkerWaits() == CRunControl::Wait::Interval; }));
    ASSERT_EQ(search.Generation(), 2);
    // Full speed lets the waiting worker go on...
    control.SetInterval(0ms);
    EXPECT_TRUE(WaitUntil([&] { return search.Generation() > 40; }));
    // ...and a slow pace holds it again at the next generation.
    control.SetInterval(kForever);
    ASSERT_TRUE(WaitUntil([&] { return control.WorkerWaits() == CRunControl::Wait::Interval; }));
    const int64_t held = search.Generation();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(search.Generation(), held);
    EXPECT_EQ(control.WorkerWaits(), CRunControl::Wait::Interval);
    EXPECT_TRUE(search.solver->Stop());
}

TEST(RunControl, ThePaceHoldsEachGenerationForItsIntervalFromTheLastRelease)
{
    CRunControl control;
    control.SetInterval(30ms);
    const std::atomic<bool> stop{false};
    const std::function<std::time_t()> clock = [] { return std::time_t(0); };
    std::time_t start = 0;

    const auto t0 = std::chrono::steady_clock::now();
    // The first gate of a run (its counter after one generation is 2) paces
    // from its own call.
    EXPECT_TRUE(control.Gate(stop, 2, clock, start));
    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_GE(t1 - t0, 30ms);
    EXPECT_TRUE(control.Gate(stop, 3, clock, start));
    EXPECT_GE(std::chrono::steady_clock::now() - t1, 30ms);
    EXPECT_EQ(start, 0);  // only pauses move the start

    control.SetInterval(0ms);
    EXPECT_TRUE(control.Gate(stop, 4, clock, start));
    const std::atomic<bool> stopped{true};
    EXPECT_FALSE(control.Gate(stopped, 5, clock, start));
}

TEST(RunControl, TimeSpentPausedMovesTheRunsStartOn)
{
    CRunControl control;
    std::atomic<bool> stop{false};
    std::atomic<std::time_t> now{1000};
    const std::function<std::time_t()> clock = [&] { return now.load(); };
    std::time_t start = 990;
    control.SetPaused(true);
    std::atomic<bool> passed{false};
    std::thread worker([&] { passed = control.Gate(stop, 2, clock, start); });
    ASSERT_TRUE(WaitUntil([&] { return control.WorkerWaits() == CRunControl::Wait::Paused; }));
    now = 1300;
    control.SetPaused(false);
    worker.join();
    EXPECT_TRUE(passed);
    EXPECT_EQ(start, 1290);
    EXPECT_FALSE(control.IsPaused());
}
