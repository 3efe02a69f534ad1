#include "ExecutablePath.h"
#include "TourSolver.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string TempDir()
{
    auto dir = std::filesystem::temp_directory_path() / ("tavrio-solver-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}

std::vector<int32_t> Tour(const std::vector<int32_t>& t, int n) { return {t.begin(), t.begin() + n}; }

}  // namespace

TEST(TourSolver, EleventhCityGrowsCapacityByTenAndKeepsEverything)
{
    CTourSolver s(TempDir());
    for (int i = 0; i < 10; ++i)
        s.AddCity(0.1 * i, 0.05 * i);
    EXPECT_EQ(s.capacity, 10);
    s.bestTour[0] = 9;
    s.bestTour[9] = 0;
    s.AddCity(0.5, 0.6);
    EXPECT_EQ(s.capacity, 20);
    EXPECT_EQ(s.cityCount, 11);
    EXPECT_DOUBLE_EQ(s.cities[3].x, 0.3);
    EXPECT_DOUBLE_EQ(s.cities[10].y, 0.6);
    EXPECT_EQ(Tour(s.bestTour, 11), (std::vector<int32_t>{9, 1, 2, 3, 4, 5, 6, 7, 8, 0, 10}));
    EXPECT_EQ(s.eliteTour[10], 10);
}

TEST(TourSolver, DeleteCityRenumbersBothToursAndShiftsCities)
{
    CTourSolver s(TempDir());
    for (int i = 0; i < 5; ++i)
        s.AddCity(i, 0);
    const std::vector<int32_t> before{0, 3, 2, 1, 4};
    std::copy(before.begin(), before.end(), s.bestTour.begin());
    std::copy(before.begin(), before.end(), s.eliteTour.begin());
    s.DeleteCity(2);
    EXPECT_EQ(s.cityCount, 4);
    EXPECT_EQ(Tour(s.bestTour, 4), (std::vector<int32_t>{0, 2, 1, 3}));
    EXPECT_EQ(Tour(s.eliteTour, 4), (std::vector<int32_t>{0, 2, 1, 3}));
    EXPECT_EQ(s.cities[2].x, 3);
    EXPECT_EQ(s.cities[3].x, 4);
}

TEST(TourSolver, DeletingTheLastStopOfATourDropsItAndRenumbers)
{
    CTourSolver s(TempDir());
    for (int i = 0; i < 4; ++i)
        s.AddCity(i, 0);
    const std::vector<int32_t> before{3, 0, 2, 1};
    std::copy(before.begin(), before.end(), s.bestTour.begin());
    s.DeleteCity(1);
    EXPECT_EQ(Tour(s.bestTour, 3), (std::vector<int32_t>{2, 0, 1}));
    s.DeleteCity(7);
    s.DeleteCity(-1);
    EXPECT_EQ(s.cityCount, 3);
}

TEST(TourSolver, HitTestUsesAnOpenBoxAndPrefersTheNewestCity)
{
    CTourSolver s(TempDir());
    EXPECT_EQ(s.HitTest(0.5, 0.5, 0.1, 0.1), -1);
    s.AddCity(0.5, 0.5);
    s.AddCity(0.5, 0.5);
    EXPECT_EQ(s.HitTest(0.5, 0.5, 0.01, 0.01), 1);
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
    Chromosome c;
    c.tour = s.bestTour.data();
    s.Evaluate(c);
    EXPECT_EQ(c.fitness, 0.25);

    CTourSolver one(TempDir());
    one.AddCity(0.3, 0.3);
    c.tour = one.bestTour.data();
    one.Evaluate(c);
    EXPECT_EQ(c.fitness, 100000.0);
    one.AddCity(0.3, 0.3);
    c.tour = one.bestTour.data();
    one.Evaluate(c);
    EXPECT_EQ(c.fitness, 100000.0);
}

TEST(TourSolver, ImproveLeavesTwoCitiesAloneAndUntanglesACrossedSquare)
{
    CTourSolver s(TempDir());
    s.AddCity(0, 0);
    s.AddCity(1, 1);
    Chromosome c;
    c.tour = s.bestTour.data();
    c.fitness = -7.0;
    s.Improve(c);
    EXPECT_EQ(c.fitness, -7.0);

    // 0,0 -> 1,1 -> 1,0 -> 0,1 crosses itself; one exchange opens it.
    s.AddCity(1, 0);
    s.AddCity(0, 1);
    c.tour = s.bestTour.data();
    s.Improve(c);
    EXPECT_EQ(c.fitness, 0.25);
    EXPECT_EQ(Tour(s.bestTour, 4), (std::vector<int32_t>{0, 2, 1, 3}));
}

TEST(TourSolver, CityEditsAreRefusedWhileRunning)
{
    CTourSolver s(TempDir());
    s.AddCity(0.1, 0.1);
    s.AddCity(0.2, 0.2);
    s.running = true;
    s.AddCity(0.3, 0.3);
    s.DeleteCity(0);
    s.MoveCity(1, 0.9, 0.9);
    EXPECT_EQ(s.cityCount, 2);
    EXPECT_EQ(s.cities[1].x, 0.2);
    EXPECT_EQ(s.HitTest(0.2, 0.2, 0.01, 0.01), 1);  // hit tests still work
    s.running = false;
}

TEST(TourSolver, ExecutableDirectoryKeepsTheLastSlash)
{
    EXPECT_EQ(DirectoryOfPath("/usr/local/bin/tavrio"), "/usr/local/bin/");
    EXPECT_EQ(DirectoryOfPath("tavrio"), "");
    EXPECT_EQ(DirectoryOfPath("/tavrio"), "");  // index 0 is never looked at
    const std::string dir = ExecutableDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(dir + "test_tour_solver"));
}
