// Bad input as the built program meets it: the batch mode must refuse it
// with one line on stderr and exit status 2, writing nothing; what it cannot
// refuse (settings, full disks, unwritable places) must not stop the search
// or destroy what was there.
#include "BatchSandbox.h"
#include "Random.h"
#include "SettingsKeys.h"
#include "SolverSettings.h"
#include "TourSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kNoPictures = kLog + " = FALSE\n";
const std::string kThreeCities = "0.100000, 0.200000, 2\n0.500000, 0.500000, 0\n0.900000, 0.300000, 1\n";

// The refusal every bad input gets: status 2, one line naming the program,
// no result on stdout, and no file created anywhere.
void ExpectRefused(const BatchSandbox& box, const std::vector<std::string>& args, const std::string& what)
{
    const std::vector<std::string> workBefore = Entries(box.work);
    const RunResult r = box.Run(args);
    EXPECT_EQ(r.status, 2) << what << "\n" << r.err;
    const std::vector<std::string> errLines = Lines(r.err);
    ASSERT_EQ(errLines.size(), 1u) << what << "\n" << r.err;
    EXPECT_EQ(errLines[0].rfind("tavrio: ", 0), 0u) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(Entries(box.bin), std::vector<std::string>{"tavrio"}) << what;
    EXPECT_EQ(Entries(box.work), workBefore) << what;
}

bool IsPermutation(const std::vector<int32_t>& tour)
{
    std::vector<int32_t> sorted = tour;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i] != static_cast<int32_t>(i))
            return false;
    return true;
}

std::vector<int32_t> TourColumn(const std::string& mapText)
{
    std::vector<int32_t> tour;
    for (const std::string& line : Lines(mapText))
        tour.push_back(std::stoi(line.substr(line.rfind(',') + 1)));
    return tour;
}

}  // namespace

TEST(BadInput, MalformedMapFilesAreRefused)
{
    const std::pair<const char*, std::string> cases[] = {
        {"empty file", ""},
        {"only white space", "\n \r\n\t\n"},
        {"truncated line", "0.1, 0.2, 1\n0.5, 0.5"},
        {"truncated number", "0.1, 0.2, 1\n0.5, 0.5, "},
        {"missing comma", "0.1 0.2 0\n0.5 0.5 1\n"},
        {"text for a number", "0.1, 0.2, 0\nx, 0.5, 1\n"},
        {"fractional tour entry", "0.1, 0.2, 0.5\n0.5, 0.5, 1\n"},
        {"infinite coordinate", "0.1, 1e999, 0\n0.5, 0.5, 1\n"},
        {"nan coordinate", "nan, 0.2, 0\n0.5, 0.5, 1\n"},
        {"repeated tour entry", "0.1, 0.2, 1\n0.5, 0.5, 1\n"},
        {"tour entry past the end", "0.1, 0.2, 0\n0.5, 0.5, 2\n"},
        {"negative tour entry", "0.1, 0.2, -1\n0.5, 0.5, 0\n"},
        {"tour entry beyond int", "0.1, 0.2, 4294967296\n0.5, 0.5, 0\n"},
        {"a header line", "NAME: cities\n0.1, 0.2, 0\n0.5, 0.5, 1\n"},
        {"binary garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18)},
        {"NUL inside a line", std::string("0.1, 0.2, 0\n0.5\0, 0.5, 1\n", 25)},
        {"UTF-16 text", std::string("\xff\xfe" "0\0.\0" "1\0,\0 \0" "0\0,\0 \0" "0\0\n\0", 22)},
        {"one city only", "0.5, 0.5, 0\n"},
    };
    BatchSandbox box;
    for (const auto& [what, text] : cases) {
        WriteText(box.work / "in.map", text);
        ExpectRefused(box, {"--map", "in.map", "--generations", "1", "--out", "out.map"}, what);
    }
}

TEST(BadInput, MapPathsThatCannotBeReadAreRefused)
{
    BatchSandbox box;
    fs::create_directories(box.work / "folder.map");
    WriteText(box.work / "plain.map", kThreeCities);
    std::vector<std::pair<std::string, std::string>> cases = {
        {"missing file", "nothing.map"},
        {"a directory", "folder.map"},
        {"a path through a file", "plain.map/x.map"},
        {"a read error part-way", "/proc/self/mem"},
        {"a device that never ends", "/dev/zero"},
    };
    for (const auto& [what, path] : cases)
        ExpectRefused(box, {"--map", path, "--generations", "1"}, what);

    // Root reads whatever the mode says: there the copy runs as nobody.
    BatchSandbox locked;
    ASSERT_TRUE(locked.RunUnprivileged()) << "no unprivileged user to run the copy as";
    WriteText(locked.work / "locked.map", kThreeCities);
    fs::permissions(locked.work / "locked.map", fs::perms::none);
    ExpectRefused(locked, {"--map", "locked.map", "--generations", "1"}, "no read permission");
    WriteText(locked.work / "readable.map", kThreeCities);
    fs::permissions(locked.work / "readable.map", fs::perms::others_read, fs::perm_options::add);
    const RunResult readable = locked.Run({"--map", "readable.map", "--generations", "1"});
    EXPECT_EQ(readable.status, 0) << readable.err;

    // A TSPLIB instance with a tour file that cannot be read.
    const std::string instance = std::string(TAVRIO_TEST_DATA) + "/tsplib/berlin52.tsp";
    for (const char* tour : {"folder.map", "/proc/self/mem", "/dev/zero"})
        ExpectRefused(box, {"--map", instance, "--tour", tour, "--generations", "1"}, tour);
}

TEST(BadInput, BadArgumentsAreRefused)
{
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"no map", {}},
        {"both map and random", {"--map", "x.map", "--random", "50"}},
        {"too few random cities", {"--random", "9"}},
        {"too many random cities", {"--random", "7501"}},
        {"random count not a number", {"--random", "12abc"}},
        {"negative seed", {"--random", "50", "--seed", "-1"}},
        {"seed beyond 32 bits", {"--random", "50", "--seed", "4294967296"}},
        {"negative generations", {"--random", "50", "--generations", "-1"}},
        {"unknown start tour", {"--random", "50", "--init", "2opt"}},
        {"unknown polish", {"--random", "50", "--improve", "2opt,greedy"}},
        {"seconds not a number", {"--random", "50", "--seconds", "soon"}},
        {"negative seconds", {"--random", "50", "--seconds", "-1"}},
        {"option without its value", {"--random"}},
        {"unknown option", {"--random", "50", "--fast"}},
        {"a tour file for a plain map", {"--map", "plain.map", "--tour", "plain.map", "--generations", "1"}},
        {"a tour file for random cities", {"--random", "50", "--tour", "plain.map", "--generations", "1"}},
        {"no threads", {"--random", "50", "--threads", "0"}},
        {"threads not a number", {"--random", "50", "--threads", "one"}},
    };
    BatchSandbox box;
    WriteText(box.work / "plain.map", kThreeCities);
    for (const auto& [what, args] : cases)
        ExpectRefused(box, args, what);
}

// Whatever "setting.cfg" holds, the search runs with values it can use, and
// the file is rewritten with them.
TEST(BadInput, SettingsWithUnusableValuesStillRun)
{
    const std::string defaultsNoPictures = kSeeds + " = 12\n" + kChildren + " = 36\n" + kTransfer + " = 10\n" +
                                           kInit + " = 800\n" + kFactor + " = 3.600000\n" + kLog + " = FALSE\n";
    const std::pair<const char*, std::string> cases[] = {
        {"words for numbers", kSeeds + " = many\n" + kChildren + " = some\n" + kTransfer + " = x\n" + kInit +
                                  " = soon\n" + kFactor + " = big\n"},
        {"zero and negative sizes", kSeeds + " = 0\n" + kChildren + " = -1\n" + kTransfer + " = 0\n"},
        {"negative transfer", kTransfer + " = -7\n"},
        {"population beyond memory", kSeeds + " = 10000\n" + kChildren + " = 10000\n"},
        {"numbers beyond int", kSeeds + " = 99999999999\n" + kInit + " = -99999999999\n"},
        {"countdown start at the int limit", kInit + " = -2147483648\n"},
        {"factor not finite", kFactor + " = 1e999\n"},
        {"factor nan", kFactor + " = nan\n"},
        {"keys without values", kSeeds + " =\n" + kChildren + "\n" + kInit + " =   \n"},
        {"binary garbage", std::string("\0\xff\xfe\x81\x40=\n\xD6\n", 9)},
    };
    BatchSandbox box;
    WriteText(box.work / "in.map", kThreeCities + "0.2, 0.8, 3\n");
    for (const auto& [what, text] : cases) {
        WriteText(box.bin / "setting.cfg", text + kNoPictures);
        const RunResult r = box.Run({"--map", "in.map", "--seed", "3", "--generations", "5"});
        EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
        EXPECT_NE(r.out.find("第00000006代"), std::string::npos) << what << "\n" << r.out;
        EXPECT_EQ(ReadText(box.bin / "setting.cfg"), defaultsNoPictures) << what;
    }
}

TEST(BadInput, SettingsThatCannotBeReadOrWrittenLeaveTheRunAlone)
{
    BatchSandbox box;
    WriteText(box.work / "in.map", kThreeCities);
    const std::vector<std::string> args{"--map", "in.map", "--seed", "3", "--generations", "3"};

    // A directory in its place: read as missing, written nowhere.
    fs::create_directory(box.bin / "setting.cfg");
    RunResult r = box.Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(box.bin / "setting.cfg"));
    fs::remove(box.bin / "setting.cfg");

    // A device that is always full, and never ends when read.
    fs::create_symlink("/dev/full", box.bin / "setting.cfg");
    r = box.Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(box.bin / "setting.cfg"));
    fs::remove(box.bin / "setting.cfg");

    // A full disk: the old file stays whole and no temporary file is left.
    // The search still runs to its end; only its result, on the same full
    // disk, cannot be printed (status 1).
    const std::string old = kSeeds + " = 5\n" + kChildren + " = 3\n" + kLog + " = FALSE\n";
    WriteText(box.bin / "setting.cfg", old);
    r = box.Run(args, 40);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(ReadText(box.bin / "setting.cfg"), old);
    EXPECT_EQ(Entries(box.bin), (std::vector<std::string>{"setting.cfg", "tavrio"}));
}

// The result could not be saved: said on stderr. A target that is a folder,
// or whose folder is missing or not writable, is found before the run
// (status 2, nothing printed); a save that fails at the end gives status 1
// after the status line. An older file of that name is left as it was.
TEST(BadInput, OutputThatCannotBeWrittenIsReported)
{
    BatchSandbox box;
    WriteText(box.bin / "setting.cfg", kNoPictures);
    WriteText(box.work / "in.map", kThreeCities);
    fs::create_directory(box.work / "folder.map");
    const std::string old = "0.1, 0.1, 0\n";
    fs::create_directory(box.work / "folder.tsp");
    struct Case {
        const char* what;
        const char* option;
        std::string path;
        int status;
        std::size_t stdoutLines;
    };
    const Case cases[] = {
        {"missing directory", "--out", "no/such/dir/out.map", 2, 0},
        {"missing directory for TSPLIB", "--out-tsplib", "no/such/x", 2, 0},
        {"a directory", "--out", "folder.map", 2, 0},
        {"a directory for the TSPLIB problem", "--out-tsplib", "folder", 2, 0},
        {"an empty name", "--out", "", 2, 0},
        {"an empty TSPLIB prefix", "--out-tsplib", "", 2, 0},
        {"a full device", "--out", "/dev/full", 1, 1},
        // Root may create files in /proc as far as the modes say; the save
        // then fails at the end.
        {"a directory nobody may create files in", "--out", "/proc/out.map", ::access("/proc", W_OK) == 0 ? 1 : 2,
         ::access("/proc", W_OK) == 0 ? 1u : 0u},
    };
    for (const Case& c : cases) {
        const RunResult r = box.Run({"--map", "in.map", "--seed", "1", "--generations", "2", c.option, c.path});
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(Lines(r.err).size(), 1u) << c.what << "\n" << r.err;
        EXPECT_EQ(Lines(r.out).size(), c.stdoutLines) << c.what;
    }

    WriteText(box.work / "kept.map", old);
    const RunResult full = box.Run({"--map", "in.map", "--generations", "2", "--out", "kept.map"}, 20);
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_EQ(ReadText(box.work / "kept.map"), old);
    EXPECT_EQ(Entries(box.work), (std::vector<std::string>{"folder.map", "folder.tsp", "in.map", "kept.map"}));
}

// 100,000 cities load and run in memory that grows with the city count: a
// distance matrix would need 40 GB, the population needs about 180 MB.
TEST(BadInput, AHugeMapLoadsAndRunsInLinearMemory)
{
    const int n = 100000;
    std::string text;
    text.reserve(static_cast<std::size_t>(n) * 26);
    char line[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "%.6f, %.6f, %d\n", (i % 317) / 317.0, (i / 317) / 316.0, n - 1 - i);
        text += line;
    }
    BatchSandbox box;
    WriteText(box.bin / "setting.cfg", kNoPictures);
    WriteText(box.work / "huge.map", text);
    const RunResult r = box.Run({"--map", "huge.map", "--seed", "1", "--generations", "1", "--out", "out.map"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("100000个城市", 0), 0u) << r.out;
    const std::vector<int32_t> tour = TourColumn(ReadText(box.work / "out.map"));
    EXPECT_EQ(tour.size(), static_cast<std::size_t>(n));
    EXPECT_TRUE(IsPermutation(tour));
    EXPECT_LT(r.peakKiB, 1024L * 1024L) << "peak memory in KiB";
}

// A population that cannot be had is refused before anything is written.
TEST(BadInput, APopulationBeyondMemoryIsRefused)
{
    // 1000 x 1000 members of 100,000 cities would need 400 GB.
    std::string text;
    char line[64];
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(line, sizeof line, "%.6f, 0.5, %d\n", i / 100000.0, i);
        text += line;
    }
    BatchSandbox box;
    WriteText(box.bin / "setting.cfg", kSeeds + " = 1000\n" + kChildren + " = 999\n" + kLog + " = FALSE\n");
    WriteText(box.work / "wide.map", text);
    const RunResult r = box.Run({"--map", "wide.map", "--seed", "1", "--generations", "1", "--out", "out.map"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("population"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Entries(box.work), std::vector<std::string>{"wide.map"});
}

// Snapshots that cannot be saved are skipped; the search goes on and later
// snapshots are written. Directories in the files' places stand in for an
// unwritable folder, which root could write anyway.
TEST(BadInput, SnapshotsThatCannotBeSavedDoNotStopTheSearch)
{
    BatchSandbox box;
    // Coincident cities never improve, so the countdown runs out at once.
    WriteText(box.work / "same.map", "0.5, 0.5, 0\n0.5, 0.5, 1\n0.5, 0.5, 2\n");
    WriteText(box.bin / "setting.cfg", kInit + " = 2\n" + kLog + " = TRUE\n");
    const char* blocked[] = {"路径000.bmp", "平均分000.bmp", "最优分000.bmp"};
    for (const char* name : blocked)
        fs::create_directory(box.bin / name);
    const RunResult r = box.Run({"--map", "same.map", "--seed", "1", "--generations", "8"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("灾变计数000"), std::string::npos) << r.out;
    for (const char* name : blocked)
        EXPECT_TRUE(fs::is_directory(box.bin / name)) << name;
    for (const char* name : {"路径001.bmp", "平均分001.bmp", "最优分001.bmp"})
        EXPECT_TRUE(fs::is_regular_file(box.bin / name)) << name;
}

// A countdown span grown in one run meets a negative start value read for
// the next. Nothing shows in an ordinary build; the sanitizer build checks
// that the arithmetic stays inside int.
TEST(BadInput, ASpanKeptFromAnEarlierRunMeetsANegativeStart)
{
    char pattern[] = "/tmp/tavrio-span-XXXXXX";
    const std::string dir = std::string(::mkdtemp(pattern)) + "/";
    GlobalSettings() = SolverSettings{};
    {
        CTourSolver solver(dir, dir);
        CRandom rng(7);
        for (int i = 0; i < 200; ++i)
            solver.AddCity(rng.Next() / 32768.0, rng.Next() / 32768.0);
        solver.runOptions.seed = 11;

        WriteText(dir + "setting.cfg", kFactor + " = 1e12\n" + kLog + " = FALSE\n");
        solver.generationLimit = 100;
        solver.Launch();
        solver.Join();
        ASSERT_EQ(solver.CountdownSpan(), INT_MAX);

        WriteText(dir + "setting.cfg", kInit + " = -5\n" + kFactor + " = 1e12\n" + kLog + " = FALSE\n");
        solver.generationLimit = 50;
        solver.Launch();
        solver.Join();
        EXPECT_FALSE(solver.LastRunRefused());
        const SolverView v = solver.View();
        EXPECT_EQ(v.generation, 51);
        EXPECT_TRUE(IsPermutation(v.bestTour));
    }
    GlobalSettings() = SolverSettings{};
    fs::remove_all(dir);
}

// A film that cannot be made: bad options and places that cannot be written
// are refused before the run; a write that fails during the run is said on
// stderr, the run goes on to its end and prints its result, with status 1.
TEST(BadInput, RecordingsThatCannotBeWrittenAreReported)
{
    BatchSandbox box;
    WriteText(box.work / "in.map", kThreeCities);
    fs::create_directory(box.work / "folder.gif");
    const std::pair<const char*, std::vector<std::string>> refused[] = {
        {"no known extension", {"--record", "run.png"}},
        {"no extension", {"--record", "run"}},
        {"every without a file", {"--record-every", "5"}},
        {"every zero", {"--record", "run.gif", "--record-every", "0"}},
        {"every not a number", {"--record", "run.gif", "--record-every", "often"}},
        {"missing folder", {"--record", "no/such/run.webp"}},
        {"a folder in its place", {"--record", "folder.gif"}},
    };
    for (const auto& [what, extra] : refused) {
        std::vector<std::string> args{"--map", "in.map", "--generations", "2"};
        args.insert(args.end(), extra.begin(), extra.end());
        ExpectRefused(box, args, what);
    }

    WriteText(box.bin / "setting.cfg", kNoPictures);
    fs::create_symlink("/dev/full", box.work / "full.gif");
    fs::create_symlink("/dev/full", box.work / "full.webp");
    for (const char* name : {"full.gif", "full.webp"}) {
        const RunResult r =
            box.Run({"--map", "in.map", "--seed", "1", "--generations", "20", "--record", name, "--out", "out.map"});
        EXPECT_EQ(r.status, 1) << name << "\n" << r.err;
        std::size_t told = 0;
        for (const std::string& line : Lines(r.err))
            told += line.rfind("tavrio: cannot write '" + std::string(name) + "'", 0) == 0;
        EXPECT_EQ(told, 1u) << name << "\n" << r.err;
        // What failed, not only that something did.
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << name << "\n" << r.err;
        EXPECT_NE(r.out.find("第00000021代"), std::string::npos) << name << "\n" << r.out;
        EXPECT_TRUE(fs::is_regular_file(box.work / "out.map")) << name;
        EXPECT_TRUE(fs::is_symlink(box.work / name)) << name;
        fs::remove(box.work / "out.map");
    }
}
