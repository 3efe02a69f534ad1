/*
 * Tests CTourSolver as an editable map with its tours, as a scorer of tours and as the owner of a
 * worker run, plus the free functions ImproveTour and DirectoryOfPath. Edits go in through the
 * solver's methods and the result is read back through View. The run tests follow a fixed order:
 * pause, launch, wait until the worker is held, then act and stop. That makes the state under test
 * repeatable without timing a real search.
 */
#include "ExecutablePath.h"
#include "TourSolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// Ends in a slash, the same form ExecutableDirectory returns. The process id keeps runs side by
// side out of each other's folder.
std::string TempDir()
{
    auto dir = std::filesystem::temp_directory_path() / ("tavrio-solver-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}

}  // namespace

TEST(TourSolver, EleventhCityGrowsCapacityByTenAndKeepsEverything)
{
    CTourSolver s(TempDir());
    for (int i = 0; i < 10; ++i)
        s.AddCity(0.1 * i, 0.05 * i);
    EXPECT_EQ(s.Capacity(), 10);
    // A tour other than 0 to 9 in order, so that growth which rebuilt the tour instead of copying
    // it would show.
    ASSERT_TRUE(s.ReplaceTour({9, 1, 2, 3, 4, 5, 6, 7, 8, 0}));
    s.AddCity(0.5, 0.6);
    EXPECT_EQ(s.Capacity(), 20);
    const SolverView v = s.View();
    EXPECT_EQ(v.cityCount, 11);
    EXPECT_DOUBLE_EQ(v.cities[3].x, 0.3);
    EXPECT_DOUBLE_EQ(v.cities[10].y, 0.6);
    // The new city takes the next index, 10, and is appended as the last stop of both tours.
    EXPECT_EQ(v.bestTour, (std::vector<int32_t>{9, 1, 2, 3, 4, 5, 6, 7, 8, 0, 10}));
    EXPECT_EQ(v.eliteTour[10], 10);
}

TEST(TourSolver, DeleteCityRenumbersBothToursAndShiftsCities)
{
    CTourSolver s(TempDir());
    for (int i = 0; i < 5; ++i)
        s.AddCity(i, 0);
    ASSERT_TRUE(s.ReplaceTour({0, 3, 2, 1, 4}));
    s.DeleteCity(2);
    const SolverView v = s.View();
    EXPECT_EQ(v.cityCount, 4);
    // Dropping 2 from 0 3 2 1 4 leaves 0 3 1 4, and the indexes above 2 go down by one: 0 2 1 3.
    EXPECT_EQ(v.bestTour, (std::vector<int32_t>{0, 2, 1, 3}));
    EXPECT_EQ(v.eliteTour, (std::vector<int32_t>{0, 2, 1, 3}));
    EXPECT_EQ(v.cities[2].x, 3);
    EXPECT_EQ(v.cities[3].x, 4);
}

TEST(TourSolver, DeletingTheLastStopOfATourDropsItAndRenumbers)
{
    CTourSolver s(TempDir());
    for (int i = 0; i < 4; ++i)
        s.AddCity(i, 0);
    ASSERT_TRUE(s.ReplaceTour({3, 0, 2, 1}));
    s.DeleteCity(1);
    EXPECT_EQ(s.View().bestTour, (std::vector<int32_t>{2, 0, 1}));
    // An index outside the map is ignored, so the count stays at three.
    s.DeleteCity(7);
    s.DeleteCity(-1);
    EXPECT_EQ(s.CityCount(), 3);
}

TEST(TourSolver, HitTestUsesAnOpenBoxAndPrefersTheNewestCity)
{
    CTourSolver s(TempDir());
    EXPECT_EQ(s.HitTest(0.5, 0.5, 0.1, 0.1), -1);
    s.AddCity(0.5, 0.5);
    s.AddCity(0.5, 0.5);
    EXPECT_EQ(s.HitTest(0.5, 0.5, 0.01, 0.01), 1);
    // In doubles 0.4 + 0.1 is exactly 0.5, while 0.5 - 0.4 falls just below 0.1. A hit test
    // rewritten on the difference would report a hit here.
    EXPECT_EQ(s.HitTest(0.4, 0.5, 0.1, 0.1), -1);  // exactly x + rx away
    EXPECT_EQ(s.HitTest(0.41, 0.5, 0.1, 0.1), 1);
    EXPECT_EQ(s.HitTest(0.5, 0.61, 0.1, 0.1), -1);
}

TEST(TourSolver, EvaluateScoresTheUnitSquareAndCoincidentCities)
{
    CTourSolver s(TempDir());
    s.AddCity(0, 0);
    s.AddCity(1, 0);
    s.AddCity(1, 1);
    s.AddCity(0, 1);
    std::vector<int32_t> tour = s.View().bestTour;
    Chromosome c;
    c.tour = tour.data();
    s.Evaluate(c);
    // The score is one over the closed length: the square's four sides give 1 / 4.
    EXPECT_EQ(c.fitness, 0.25);

    CTourSolver one(TempDir());
    one.AddCity(0.3, 0.3);
    tour = one.View().bestTour;
    // The chromosome borrows the vector's storage, so the pointer is fetched again after each
    // assignment, which may have moved it.
    c.tour = tour.data();
    one.Evaluate(c);
    // A tour of length zero gets this fixed score in place of a division by zero.
    EXPECT_EQ(c.fitness, 100000.0);
    one.AddCity(0.3, 0.3);
    tour = one.View().bestTour;
    c.tour = tour.data();
    one.Evaluate(c);
    EXPECT_EQ(c.fitness, 100000.0);
}

TEST(TourSolver, ImproveLeavesTwoCitiesAloneAndUntanglesACrossedSquare)
{
    std::vector<CityPos> cities{{0, 0}, {1, 1}};
    std::vector<int32_t> tour{0, 1};
    Chromosome c;
    c.tour = tour.data();
    // A score no tour could have; finding it afterwards shows that two cities are not even scored
    // again.
    c.fitness = -7.0;
    ImproveTour(cities.data(), 2, c);
    EXPECT_EQ(c.fitness, -7.0);

    // 0,0 -> 1,1 -> 1,0 -> 0,1 crosses itself; one exchange opens it.
    cities.insert(cities.end(), {{1, 0}, {0, 1}});
    tour = {0, 1, 2, 3};
    c.tour = tour.data();
    ImproveTour(cities.data(), 4, c);
    // The crossed order measures 2 + 2 times 1.414, or 4.83, and the opened one 4. The new order
    // is written through the pointer into the vector, and the score is updated with it.
    EXPECT_EQ(c.fitness, 0.25);
    EXPECT_EQ(tour, (std::vector<int32_t>{0, 2, 1, 3}));
}

TEST(TourSolver, EditsAreRefusedWhileRunningClearIncluded)
{
    CTourSolver s(TempDir());
    s.AddCity(0.1, 0.1);
    s.AddCity(0.2, 0.2);
    s.AddCity(0.3, 0.3);
    ASSERT_TRUE(s.ReplaceTour({0, 2, 1}));
    // A run held after its first generation: running, the set frozen.
    s.runControl.SetPaused(true);
    s.Launch();
    // Polls in steps of a millisecond, at most 5000 times, so a worker that never reaches the hold
    // fails the assertion below instead of hanging.
    for (int i = 0; i < 5000 && s.runControl.WorkerWaits() != CRunControl::Wait::Paused; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(s.IsRunning());
    const SolverView before = s.View();
    // These three return nothing, so their refusal shows only in the unchanged view further down.
    s.AddCity(0.4, 0.4);
    s.DeleteCity(0);
    s.MoveCity(1, 0.9, 0.9);
    EXPECT_FALSE(s.Clear());
    EXPECT_FALSE(s.ReplaceTour({0, 1, 2}));
    EXPECT_FALSE(s.ReplaceMap({{0.5, 0.5}, {0.6, 0.6}}, {0, 1}));
    const SolverView during = s.View();
    EXPECT_EQ(during.cities.size(), 3u);
    EXPECT_EQ(during.cities[1].x, 0.2);
    EXPECT_EQ(during.bestTour, before.bestTour);
    EXPECT_EQ(s.HitTest(0.2, 0.2, 0.01, 0.01), 1);  // hit tests still work
    EXPECT_TRUE(s.Stop());
    EXPECT_TRUE(s.Clear());
    EXPECT_EQ(s.CityCount(), 0);
}

TEST(TourSolver, WaitingWhileBusyEndsWhenTheWorkerDoesNotAtTheTimeout)
{
    CTourSolver s(TempDir());
    s.AddCity(0.1, 0.1);
    s.AddCity(0.2, 0.2);
    s.AddCity(0.3, 0.3);
    EXPECT_TRUE(s.WaitWhileBusy(std::chrono::milliseconds(0)));  // no worker at all
    s.runControl.SetPaused(true);
    s.Launch();
    for (int i = 0; i < 5000 && s.runControl.WorkerWaits() != CRunControl::Wait::Paused; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(s.WaitWhileBusy(std::chrono::milliseconds(10)));  // held: still busy
    // Merely asks the worker to end; the wait below sees it finish and Join then collects the
    // thread.
    s.RequestStop();
    // A missed wake-up would sit out the hour and fail the test by its time.
    EXPECT_TRUE(s.WaitWhileBusy(std::chrono::hours(1)));
    EXPECT_FALSE(s.IsBusy());
    s.Join();
}

TEST(TourSolver, ExecutableDirectoryKeepsTheLastSlash)
{
    EXPECT_EQ(DirectoryOfPath("/usr/local/bin/tavrio"), "/usr/local/bin/");
    EXPECT_EQ(DirectoryOfPath("tavrio"), "");
    EXPECT_EQ(DirectoryOfPath("/tavrio"), "");  // index 0 is never looked at
    const std::string dir = ExecutableDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // Ties the test to the name of its own executable: renaming the build target needs a change
    // here.
    EXPECT_TRUE(std::filesystem::exists(dir + "test_tour_solver"));
}
