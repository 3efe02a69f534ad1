/*
 * Checks that map text files keep their contents through writing and reading, that damaged ones
 * are refused, and that random maps follow their seed. Save and Open carry plain values between
 * the solver and the file functions, and the results are then read through View(). Tests of
 * failure first install a known map, so that a refused load or save can be told from one that
 * changed something.
 */
#include "MapFile.h"
#include "NumberText.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::filesystem::path TempDir() { return scratch::Dir("map"); }

std::string WriteText(const std::string& name, const std::string& text)
{
    return scratch::WriteText(TempDir(), name, text);
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Saves and opens as the window and the batch mode do: the map file's
// functions read and write values, the solver installs what was read.
bool Save(const CTourSolver& s, const std::string& path)
{
    const SolverView v = s.View();
    return WriteMapFile(path, v.cities, v.bestTour).kind == MapFileProblem::Kind::None;
}

bool Open(CTourSolver& s, const std::string& path)
{
    const MapFileRead read = ReadMapFile(path);
    // A failed read stops here before ReplaceMap is called, so the solver keeps its map; a tour
    // that ReplaceMap turns down gives false as well.
    return read && s.ReplaceMap(read.map.cities, read.map.tour);
}

void ThreeCities(CTourSolver& s)
{
    ASSERT_TRUE(s.ReplaceMap({{0.1, 0.2}, {0.5, 0.5}, {0.9, 0.3}}, {2, 0, 1}));
}

}  // namespace

TEST(MapFile, WritesOneLinePerCityWithTheTourColumn)
{
    CTourSolver s(TempDir().string() + "/");
    ThreeCities(s);
    const std::string path = (TempDir() / "three.map").string();
    ASSERT_TRUE(Save(s, path));
    // Line i ends with entry i of the tour, here 2, 0, 1. It is not the position of city i in the
    // tour, which would read 1, 2, 0.
    EXPECT_EQ(ReadText(path), "0.100000, 0.200000, 2\n0.500000, 0.500000, 0\n0.900000, 0.300000, 1\n");
}

TEST(MapFile, LoadingScoresTheTourAndResetsTheCounters)
{
    CTourSolver s(TempDir().string() + "/");
    RunCounters counters = s.Counters();
    counters.generation = 77;
    counters.bestGeneration = 70;
    counters.elapsed = 12;
    s.PublishForTest({counters});
    const std::string path = WriteText("load.map", "0.100000, 0.200000, 2\r\n0.5,0.5,0\n  0.9,   0.3, 1\n\n\n");
    ASSERT_TRUE(Open(s, path));
    const SolverView v = s.View();
    ASSERT_EQ(v.cityCount, 3);
    EXPECT_EQ(v.cities[2].x, 0.9);
    EXPECT_EQ(v.bestTour, (std::vector<int32_t>{2, 0, 1}));
    // The tour is closed: edges 2-0, 0-1 and 1-2 all count, and the fitness is one over their sum.
    const double length = CityDistance(v.cities[1], v.cities[2]) + CityDistance(v.cities[0], v.cities[2]) +
                          CityDistance(v.cities[1], v.cities[0]);
    EXPECT_DOUBLE_EQ(v.bestFitness, 1.0 / length);
    EXPECT_EQ(v.generation, 1);
    EXPECT_EQ(v.bestGeneration, 1);
    EXPECT_EQ(v.elapsed, 0);
    EXPECT_NE(s.FormatStatusLine().find("用时0-00:00:00"), std::string::npos);
}

TEST(MapFile, SaveThenOpenRoundTripsToSixDecimals)
{
    CTourSolver a(TempDir().string() + "/");
    // 0.12345678 rounds up to 0.123457, and 0.0000004 is under half of the last place, so it is
    // written as zero.
    ASSERT_TRUE(a.ReplaceMap({{0.12345678, 1.5}, {-0.25, 0.0000004}, {0.3, 0.7}}, {1, 2, 0}));
    const std::string path = (TempDir() / "round.map").string();
    ASSERT_TRUE(Save(a, path));
    CTourSolver b(TempDir().string() + "/");
    ASSERT_TRUE(Open(b, path));
    const SolverView v = b.View();
    EXPECT_EQ(v.cities[0].x, 0.123457);
    EXPECT_EQ(v.cities[1].x, -0.25);
    EXPECT_EQ(v.cities[1].y, 0.0);
    EXPECT_EQ(v.bestTour, (std::vector<int32_t>{1, 2, 0}));
}

TEST(MapFile, MalformedFilesAreRefusedAndTheOldMapKept)
{
    using Kind = MapFileProblem::Kind;
    // (case, text, why it is refused, the line that says so)
    const struct {
        const char* what;
        std::string text;
        Kind kind;
        long long line;
    } bad[] = {
        {"empty", "", Kind::NoCity, 0},
        {"blank", " \n\n\t\n", Kind::NoCity, 0},
        {"missing field", "0.1, 0.2\n", Kind::Syntax, 1},
        {"not a number", "0.1, abc, 0\n", Kind::Syntax, 1},
        {"blank before comma", "0.1 , 0.2, 0\n", Kind::Syntax, 1},
        {"trailing junk", "0.1, 0.2, 0\nxyz\n", Kind::Syntax, 2},
        {"junk after blank lines", "\n0.1, 0.2, 1\r\n\r\n0.3, 0.4, 0\n\nxyz\n", Kind::Syntax, 6},
        {"nan", "nan, 0.2, 0\n", Kind::Syntax, 1},
        {"infinity", "0.1, 0.2, 1\n0.1, inf, 0\n", Kind::Syntax, 2},
        {"huge exponent", "1e999, 0.2, 0\n", Kind::Syntax, 1},
        {"index out of range", "0.1, 0.2, 1\n", Kind::TourEntry, 1},
        {"negative index", "0.1, 0.2, -1\n", Kind::TourEntry, 1},
        {"repeated index", "0.1, 0.2, 0\n\n0.3, 0.4, 0\n", Kind::TourEntry, 3},
        {"binary garbage", std::string("\x00\xff\x13,\x80,", 6), Kind::Syntax, 1},
    };
    for (const auto& c : bad) {
        CTourSolver s(TempDir().string() + "/");
        ThreeCities(s);
        RunCounters counters = s.Counters();
        // A successful load would replace these two values, as it scores the tour and goes back to
        // generation 1.
        counters.bestFitness = 0.5;
        counters.generation = 9;
        s.PublishForTest({counters});
        EXPECT_FALSE(Open(s, WriteText("bad.map", c.text))) << c.what;
        const SolverView v = s.View();
        EXPECT_EQ(v.cityCount, 3) << c.what;
        EXPECT_EQ(v.bestTour[0], 2) << c.what;
        EXPECT_EQ(v.bestFitness, 0.5) << c.what;
        EXPECT_EQ(v.generation, 9) << c.what;
        const MapFileRead read = ReadMapFile(WriteText("bad.map", c.text));
        EXPECT_FALSE(read) << c.what;
        EXPECT_EQ(read.problem.kind, c.kind) << c.what;
        EXPECT_EQ(read.problem.line, c.line) << c.what;
        // Cities parsed before the bad line are not handed out either, as in the trailing-junk
        // case, whose first line is good.
        EXPECT_TRUE(read.map.cities.empty() && read.map.tour.empty()) << c.what;
    }
}

TEST(MapFile, NumbersInEveryScanfFormAreRead)
{
    MapData data;
    // Covers a plus sign, an exponent, a bare point at either end and a hexadecimal float: 0x1p-1
    // is 1 times 2 to the power -1, or 0.5. The last line has no newline and still counts.
    ASSERT_TRUE(ParseMapText("+1.5e-1,-2.,1\n.5,0x1p-1,+0", data));
    EXPECT_EQ(data.cities[0].x, 0.15);
    EXPECT_EQ(data.cities[0].y, -2.0);
    EXPECT_EQ(data.cities[1].x, 0.5);
    EXPECT_EQ(data.cities[1].y, 0.5);
    EXPECT_EQ(data.tour, (std::vector<int32_t>{1, 0}));
}

TEST(MapFile, UnopenableFilesFailWithTheSystemsReason)
{
    CTourSolver s(TempDir().string() + "/");
    ThreeCities(s);
    EXPECT_FALSE(Open(s, "/nonexistent/x.map"));
    EXPECT_FALSE(Save(s, "/nonexistent/x.map"));
    EXPECT_FALSE(Save(s, "/dev/full"));
    EXPECT_EQ(s.CityCount(), 3);

    std::filesystem::create_directories(TempDir() / "folder.map");
    const std::string folder = (TempDir() / "folder.map").string();
    // On Linux a folder can be opened for reading and only the read fails with EISDIR, so errors
    // after opening have to be reported too.
    const std::pair<std::string, int> reads[] = {{"/nonexistent/x.map", ENOENT}, {folder, EISDIR}};
    for (const auto& [path, error] : reads) {
        const MapFileRead read = ReadMapFile(path);
        EXPECT_FALSE(read) << path;
        EXPECT_EQ(read.problem.kind, MapFileProblem::Kind::System) << path;
        EXPECT_EQ(read.problem.systemError, error) << path;
    }
    const SolverView v = s.View();
    const std::pair<std::string, int> writes[] = {{"/nonexistent/x.map", ENOENT}, {folder, EISDIR}, {"/dev/full", ENOSPC}};
    for (const auto& [path, error] : writes) {
        const MapFileProblem problem = WriteMapFile(path, v.cities, v.bestTour);
        EXPECT_EQ(problem.kind, MapFileProblem::Kind::System) << path;
        EXPECT_EQ(problem.systemError, error) << path;
    }
    EXPECT_EQ(s.CityCount(), 3);
}

TEST(MapFile, AFailedSaveLeavesTheOldFileWhole)
{
    CTourSolver s(TempDir().string() + "/");
    ThreeCities(s);
    const auto dir = TempDir() / "failing";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "keep.map").string();
    ASSERT_TRUE(Save(s, path));
    const std::string before = ReadText(path);
    // Makes 53 cities. At 22 bytes or more a line that is over 1,100 bytes, far past the limit of
    // 100 set below, while the file saved before has 66.
    for (int i = 0; i < 50; ++i)
        s.AddCity(0.01 * i, 0.5);
    // A file-size limit makes the write fail part-way, even for root.
    struct rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 100;
    // Going over the limit raises SIGXFSZ, which by default ends the process; ignored, it lets the
    // write fail with EFBIG instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    // Kept in a variable so that the limit and the handler are restored before the result is
    // checked.
    const bool saved = Save(s, path);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadText(path), before);
    // The one entry is keep.map, so the failed save leaves no half-written file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

// A table of all pairs would need 120,000 squared entries, about 115 GB as doubles, so memory has
// to grow with the number of cities and not with its square.
TEST(MapFile, LargeMapsLoadWithoutQuadraticMemory)
{
    std::string text;
    const int n = 120000;
    text.reserve(n * 30);
    for (int i = 0; i < n; ++i)
        text += FormatFixed6((i % 1000) / 1000.0) + ", " + FormatFixed6((i / 1000) / 120.0) + ", " +
                std::to_string(n - 1 - i) + "\n";
    CTourSolver s(TempDir().string() + "/");
    ASSERT_TRUE(Open(s, WriteText("large.map", text)));
    EXPECT_EQ(s.CityCount(), n);
    EXPECT_GT(s.Counters().bestFitness, 0.0);
}

TEST(RandomMap, CitiesKeepTheMarginOnAGridOfTenThousandths)
{
    CTourSolver s(TempDir().string() + "/");
    s.AddCity(5, 5);
    RunCounters counters = s.Counters();
    counters.bestFitness = 0.3;
    s.PublishForTest({counters});
    CRandom rng(2024);
    ASSERT_TRUE(GenerateRandomMap(s, 500, rng));
    const SolverView view = s.View();
    ASSERT_EQ(view.cityCount, 500);
    for (int i = 0; i < 500; ++i) {
        for (double v : {view.cities[i].x, view.cities[i].y}) {
            // A coordinate is (draw % 9800 + 100) * 0.0001, so it runs from 0.01 to 0.9899; the
            // 1e-12 allows for rounding.
            EXPECT_GE(v, 0.01 - 1e-12);
            EXPECT_LE(v, 0.9899 + 1e-12);
            EXPECT_NEAR(v * 10000, std::round(v * 10000), 1e-6);
        }
        EXPECT_EQ(view.bestTour[i], i);
    }
    EXPECT_EQ(view.bestFitness, 0.3);  // scores of the last run stay
    EXPECT_EQ(view.elapsed, 0);
}

TEST(RandomMap, FirstDrawGivesYAndSecondGivesX)
{
    // Seed 0 draws 38 then 7719.
    CTourSolver s(TempDir().string() + "/");
    CRandom rng(0);
    GenerateRandomMap(s, 1, rng);
    const SolverView v = s.View();
    // The order of the draws is fixed: swapping them would give another map for the same seed.
    // Here y is 0.0138 and x is 0.7819.
    EXPECT_DOUBLE_EQ(v.cities[0].y, (38 + 100) * 0.0001);
    EXPECT_DOUBLE_EQ(v.cities[0].x, (7719 % 9800 + 100) * 0.0001);
}
