// The batch mode's own ways of ending and reporting, through the built
// program: a time limit, the signals, the usage text and the progress lines.
#include "BatchSandbox.h"
#include "SettingsKeys.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The last column is the tour: 2, 0, 1 names each of the three cities once, as the reader demands.
// Turned to begin at city 0 it runs 0, 1, 2, which is the order the route test further down
// expects.
const std::string kThreeCities = "0.100000, 0.200000, 2\n0.500000, 0.500000, 0\n0.900000, 0.300000, 1\n";

// A run without a generation limit, in a sandbox with the picture log off.
struct EndlessRun {
    BatchSandbox box;
    // The settings file goes into the program's own folder before a run is spawned. Each
    // EndlessRun has its own sandbox, so settings and output files from one run cannot reach the
    // next.
    EndlessRun() { WriteText(box.bin / "setting.cfg", kLog + " = FALSE\n"); }
};

bool IsStatusLine(const std::string& line)
{
    // The city count and the generation stand around these fragments and are left free. The
    // iterated search's progress lines also carry " 用时", so the first fragment is the one that
    // tells the two kinds apart.
    return line.find("个城市 第") != std::string::npos && line.find(" 用时") != std::string::npos;
}

}  // namespace

// No --generations is given, so half a second is the limit that ends the run. The seed is given
// because an unseeded run names its seed on stderr, which must stay empty here.
TEST(BatchMode, SecondsEndTheRunWithTheStatusLine)
{
    EndlessRun run;
    // The clock starts before the spawn, so the measured time includes starting and ending the
    // process. That is why 500 ms is checked as a lower limit and not as an exact duration.
    const auto started = std::chrono::steady_clock::now();
    const RunResult r = run.box.Wait(run.box.Spawn({"--random", "50", "--seed", "2", "--seconds", "0.5"}), 30s);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
    ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_TRUE(IsStatusLine(Lines(r.out)[0])) << r.out;
    EXPECT_EQ(r.err, "");
}

// Both signals must end the run like a limit does: status 0, one status line on stdout and the map
// saved. A signal that came before the handlers were installed would kill the process by its
// default action, hence the wait for a first line on stderr.
TEST(BatchMode, InterruptAndTerminateEndTheRunPrintWriteAndSucceed)
{
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        EndlessRun run;
        WriteText(run.box.work / "in.map", kThreeCities);
        // With --seed given, no seed line comes first on stderr, so the first line seen there is a
        // progress line.
        const pid_t pid = run.box.Spawn({"--map", "in.map", "--seed", "1", "--progress", "--out", "out.map"});
        // The first progress line shows the search under way, its handlers in.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // The loop also ends at the deadline. The signal is then sent anyway, and the checks below
        // report the missing progress instead of the test waiting on.
        while (Lines(run.box.ErrorsSoFar()).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ::kill(pid, signal);
        const RunResult r = run.box.Wait(pid, 30s);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> out = Lines(r.out);
        ASSERT_EQ(out.size(), 1u) << r.out;
        EXPECT_TRUE(IsStatusLine(out[0])) << out[0];
        // Progress: status lines on stderr, once a second.
        const std::vector<std::string> progress = Lines(r.err);
        // Without this check an empty list would pass the loop below with nothing tested.
        ASSERT_FALSE(progress.empty());
        for (const std::string& line : progress)
            EXPECT_TRUE(IsStatusLine(line)) << line;
        const std::string saved = ReadText(run.box.work / "out.map");
        EXPECT_EQ(Lines(saved).size(), 3u) << saved;
    }
}

// The sandbox starts without a settings file and the arguments also ask for a valid run. If that
// run had begun, it would have left a "setting.cfg" beside the program, so the folder listings
// show that --help wins over the other options.
TEST(BatchMode, HelpPrintsTheUsageAndDoesNothingElse)
{
    BatchSandbox box;
    const RunResult r = box.Run({"--random", "50", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: tavrio --batch", 0), 0u) << r.out;
    // Each option is sought with two spaces before it and one after it. Otherwise "--out" would be
    // found inside "--out-tsplib", and "--iterate" inside "--iterate-seconds".
    for (const char* option : {"--map", "--tour", "--random", "--seed", "--generations", "--seconds", "--out",
                               "--out-tsplib", "--out-route", "--out-picture", "--progress", "--bound", "--iterate",
                               "--iterate-seconds"})
        EXPECT_NE(r.out.find(std::string("  ") + option + " "), std::string::npos) << option;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Entries(box.bin), std::vector<std::string>{"tavrio"});
    EXPECT_EQ(Entries(box.work), std::vector<std::string>{});
}

namespace {

// Writes cities in the plain map format with the tour 0, 1, 2 and so on, so the cities are toured
// in the order given. The 17 significant digits bring every finite double back unchanged, which
// the extreme maps below rely on.
std::string MapOf(const std::vector<std::pair<double, double>>& cities)
{
    std::string text;
    // The longest line has two numbers of 24 characters, an index of 20 digits, two separators of
    // 2, the newline and the closing NUL: 74 bytes, so nothing is cut off.
    char line[160];
    for (std::size_t i = 0; i < cities.size(); ++i) {
        std::snprintf(line, sizeof line, "%.17g, %.17g, %zu\n", cities[i].first, cities[i].second, i);
        text += line;
    }
    return text;
}

// Gives the same cities for the same seed on every run, without using the program's own generator.
// The cities lie at random places but are toured in index order, which makes a long start tour
// that leaves a polish plenty to do.
std::string RandomMap(int n, unsigned seed)
{
    std::vector<std::pair<double, double>> cities;
    for (int i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator needs. Seed 9 becomes
        // 9931649550 - 2 * 4294967296 = 1341714958; shifted right by 8 bits that is 5241074, and
        // divided by 2^24 it gives x = 0.312392. The shift drops the low bits, the least random
        // ones, and keeps the result in [0, 1).
        seed = seed * 1103515245u + 12345u;
        const double x = (seed >> 8) / 16777216.0;
        seed = seed * 1103515245u + 12345u;
        cities.emplace_back(x, (seed >> 8) / 16777216.0);
    }
    return MapOf(cities);
}

// The tour column of a map file, checked to be a permutation.
bool HoldsATour(const std::string& mapText, std::size_t cities)
{
    // One flag per city catches repeats. As many distinct entries in range as there are cities can
    // only be a permutation, so no sorting is needed.
    std::vector<bool> seen(cities, false);
    std::size_t count = 0;
    for (const std::string& line : Lines(mapText)) {
        // The entry is whatever follows the last comma; std::stol skips the space before it and
        // throws if no number is there.
        const long entry = std::stol(line.substr(line.rfind(',') + 1));
        // The order of the tests matters: the sign is checked before the cast to an unsigned type,
        // and the range before the entry is used as an index.
        if (entry < 0 || static_cast<std::size_t>(entry) >= cities || seen[static_cast<std::size_t>(entry)])
            return false;
        seen[static_cast<std::size_t>(entry)] = true;
        ++count;
    }
    // Catches a file with too few lines: 39 different entries for 40 cities pass the loop but give
    // a count of 39.
    return count == cities;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. Text that does not
// parse gives an empty object, so the caller's field checks then see missing values. Anything but
// white space after the first object is a parse error, so two objects in one text fail.
QJsonObject ParseJson(const std::string& text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    EXPECT_TRUE(doc.isObject()) << text;
    return doc.object();
}

const std::string kBerlin = std::string(TAVRIO_TEST_DATA) + "/tsplib/berlin52.tsp";

bool IsIteratedProgressLine(const std::string& line)
{
    // A match at position 0 ties the first fragment to the start of the line; the kick count, the
    // length and the time between the other fragments are left free.
    return line.rfind("迭代Lin-Kernighan 扰动", 0) == 0 && line.find("次 里程") != std::string::npos &&
           line.find(" 用时") != std::string::npos;
}

// The 里程 of a status line.
double StatusLength(const std::string& line)
{
    // The label's size is counted in bytes, as the position is, so the number starts right after
    // it whatever the encoding makes of the two characters. std::stod stops at the first character
    // that is no part of a number.
    const std::size_t at = line.find("里程");
    return at == std::string::npos ? -1.0 : std::stod(line.substr(at + std::string("里程").size()));
}

}  // namespace

// Shows that a signal ends both stages at once: the iterated search stops with its best tour, and
// the evolutionary search that would follow does not begin. The baseline run with the same start
// gives the length that tour has to beat.
TEST(BatchMode, InterruptAndTerminateEndTheIteratedSearchWithItsBestTourPrintedAndWritten)
{
    // Shared by the baseline and the interrupted runs. The same cities, seed and nearest-neighbour
    // start make their lengths comparable.
    const std::vector<std::string> start = {"--random", "2000", "--seed", "3", "--init", "nn"};
    EndlessRun first;
    std::vector<std::string> args = start;
    args.insert(args.end(), {"--generations", "0"});
    // With no generations and no polish, the length printed is that of the start tour itself.
    const RunResult unpolished = first.box.Run(args);
    ASSERT_EQ(unpolished.status, 0) << unpolished.err;
    const double startLength = StatusLength(unpolished.out);

    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        EndlessRun run;
        // No kick limit and far more time than the test waits: only the
        // signal can end it.
        args = start;
        args.insert(args.end(), {"--iterate-seconds", "100000", "--progress", "--out", "out.map"});
        const pid_t pid = run.box.Spawn(args);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (Lines(run.box.ErrorsSoFar()).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ::kill(pid, signal);
        const RunResult r = run.box.Wait(pid, 60s);
        EXPECT_EQ(r.status, 0) << r.err;
        // The iterated search's progress, then maybe the search's own.
        const std::vector<std::string> progress = Lines(r.err);
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(IsIteratedProgressLine(progress[0])) << progress[0];
        for (const std::string& line : progress)
            EXPECT_TRUE(IsIteratedProgressLine(line) || IsStatusLine(line)) << line;
        // The search did not run after it: generation 1, the iterated
        // search's tour, shorter than the one it started from.
        const std::vector<std::string> out = Lines(r.out);
        ASSERT_EQ(out.size(), 1u) << r.out;
        EXPECT_TRUE(IsStatusLine(out[0])) << out[0];
        // Generations are counted from 1, so a run whose search made no step still shows 1 both as
        // the current and as the best generation.
        EXPECT_NE(out[0].find("第00000001代 最优产生于第00000001代"), std::string::npos) << out[0];
        EXPECT_LT(StatusLength(out[0]), startLength);
        const std::string saved = ReadText(run.box.work / "out.map");
        EXPECT_EQ(Lines(saved).size(), 2000u);
        // The map written holds the tour printed.
        args = {"--map", "out.map", "--generations", "0"};
        const RunResult reread = run.box.Run(args);
        // The second length is summed anew over 2000 legs from coordinates that have been through
        // a text file, so it is compared within a tolerance and not digit by digit.
        EXPECT_NEAR(StatusLength(reread.out), StatusLength(out[0]), 5e-3) << reread.out;
    }
}

// Each pair holds one limit that is soon reached and one far out of reach, so a run that obeyed
// just one of the two options would overrun the wait in one of the cases. The count of
// 4000000000000000000 still fits a signed 64-bit integer.
TEST(BatchMode, TheIteratedSearchEndsAtWhicheverLimitComesFirst)
{
    // Each pair would run for days on its other limit.
    const std::vector<std::vector<std::string>> limits = {{"--iterate", "20", "--iterate-seconds", "100000"},
                                                          {"--iterate", "4000000000000000000", "--iterate-seconds", "0.5"}};
    for (const auto& limit : limits) {
        SCOPED_TRACE(limit[1]);
        EndlessRun run;
        // No generations are asked for, so the program ends as soon as the iterated search does,
        // and the wait measures that search.
        std::vector<std::string> args = {"--random", "500", "--seed", "5", "--init", "greedy", "--generations", "0"};
        args.insert(args.end(), limit.begin(), limit.end());
        const RunResult r = run.box.Wait(run.box.Spawn(args), 120s);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
    }
}

// Files written to stdout, a pipe or a link to stdout land there in order,
// never renamed over what stdout is; the result lines then go to stderr. A
// stdout that cannot be written is an error.
TEST(BatchMode, OutputGoesToStdoutPipesAndLinksToThem)
{
    EndlessRun run;
    const std::vector<std::string> base{"--random", "10", "--seed", "1", "--generations", "5"};
    // The reference: the same cities, seed and generations written to an ordinary file. The runs
    // below repeat it with other targets, so their bytes must equal this map.
    const RunResult plain = run.box.Run(
        {"--random", "10", "--seed", "1", "--generations", "5", "--out", "plain.map"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string map = ReadText(run.box.work / "plain.map");
    ASSERT_EQ(Lines(map).size(), 10u);

    fs::create_symlink("/dev/stdout", run.box.work / "to-stdout.map");
    const fs::path log = run.box.root / "log.txt";
    for (const char* target : {"-", "/dev/stdout", "/dev/fd/1", "to-stdout.map"}) {
        SCOPED_TRACE(target);
        // The log starts with a line of its own. A target truncated on opening, or replaced by a
        // renamed temporary file, would lose that line, and the comparison below would show it.
        WriteText(log, "before\n");
        SpawnOptions options;
        options.stdoutFile = log.string();
        std::vector<std::string> args = base;
        args.insert(args.end(), {"--out", target});
        const RunResult r = run.box.Run(args, options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadText(log), "before\n" + map);
        // Standard output now carries the map, and a status line mixed into it would spoil the
        // file for a reader. It must therefore turn up on stderr, alone because the seed was
        // given.
        ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
        EXPECT_TRUE(IsStatusLine(Lines(r.err)[0])) << r.err;
    }
    EXPECT_TRUE(fs::is_symlink(run.box.work / "to-stdout.map"));

    // A named pipe is written, not replaced.
    ASSERT_EQ(::mkfifo((run.box.work / "pipe.map").c_str(), 0600), 0);
    std::string piped;
    // Opening a named pipe for writing blocks until somebody opens it for reading, so the reader
    // runs in its own thread and is started before the program. It gets the end of the file when
    // the program closes the pipe.
    std::thread reader([&] { piped = ReadText(run.box.work / "pipe.map"); });
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--out", "pipe.map"});
    const RunResult r = run.box.Run(args);
    // The thread writes to "piped", so it has to be joined before the text is compared.
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(piped, map);
    EXPECT_TRUE(fs::is_fifo(run.box.work / "pipe.map"));

    // Standard output on a full device: status 1 and why, for the result
    // lines and for a file written there.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--json"}, {"--out", "-"}}) {
        SpawnOptions full;
        // Every write to /dev/full fails with "no space left". The status is 1 and not 2, since 2
        // stands for input refused before the run.
        full.stdoutFile = "/dev/full";
        args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        const RunResult f = run.box.Run(args, full);
        EXPECT_EQ(f.status, 1) << f.err;
        EXPECT_NE(f.err.find("No space left on device"), std::string::npos) << f.err;
    }
}

// A map is read once, so a pipe serves as well as a file; what the reader
// refuses is told with its reason and line.
TEST(BatchMode, MapsComeFromPipesAndRefusalsSayWhy)
{
    EndlessRun run;
    const std::string berlin = ReadText(kBerlin);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string says;  // on stdout for status 0, else on stderr
    };
    // The first three bytes are the UTF-8 byte-order mark. It must be skipped, or the first
    // coordinate would not read as a number.
    WriteText(run.box.work / "bom.map", "\xEF\xBB\xBF" + kThreeCities);
    WriteText(run.box.work / "empty.map", "");
    // The size of a coordinate counts, not its sign: -1e101 is refused here, while the extreme
    // maps in the next test are accepted with 1e100.
    WriteText(run.box.work / "huge.map", "0.1, 0.2, 0\n0.5, -1e101, 1\n");
    // City 0 is named twice. The line blamed is the second one, where the repeat shows, and lines
    // are counted from 1.
    WriteText(run.box.work / "tour.map", "0.1, 0.2, 0\n0.5, 0.5, 0\n");
    WriteText(run.box.work / "badline.map", "0.1, 0.2, 0\n0.5; 0.5, 1\n");
    // The first header line lacks its colon; in the file after it the header is sound and the
    // second node has a letter where its x should be. Both messages must name the file.
    WriteText(run.box.work / "badheader.tsp", "NAME berlin52\nTYPE: TSP\nDIMENSION: 2\nNODE_COORD_SECTION\n1 0 0\n2 1 1\nEOF\n");
    WriteText(run.box.work / "badnode.tsp", "NAME: two\nTYPE: TSP\nDIMENSION: 2\nEDGE_WEIGHT_TYPE: EUC_2D\n"
                                            "NODE_COORD_SECTION\n1 0 0\n2 x 1\nEOF\n");
    fs::create_directory(run.box.work / "folder.map");
    const Case cases[] = {
        {"a map on stdin", {"--map", "-"}, kThreeCities, 0, "003个城市"},
        {"a map through /dev/stdin", {"--map", "/dev/stdin"}, kThreeCities, 0, "003个城市"},
        {"an instance on stdin", {"--map", "-"}, berlin, 0, "tsplib berlin52 length"},
        {"a byte-order mark", {"--map", "bom.map"}, "", 0, "003个城市"},
        {"an empty pipe", {"--map", "-"}, "", 2, "standard input: the file holds no city"},
        {"an empty file", {"--map", "empty.map"}, "", 2, "'empty.map': the file holds no city"},
        {"a missing file", {"--map", "missing.map"}, "", 2, "No such file or directory"},
        {"a folder", {"--map", "folder.map"}, "", 2, "Is a directory"},
        {"a huge coordinate", {"--map", "huge.map"}, "", 2, "line 2: a coordinate is too large"},
        {"a repeated tour entry", {"--map", "tour.map"}, "", 2, "line 2: the tour entry"},
        {"a bad city line", {"--map", "badline.map"}, "", 2, "line 2 is not a valid city line"},
        {"a bad TSPLIB header", {"--map", "badheader.tsp"}, "", 2, "cannot import TSPLIB file: badheader.tsp:"},
        {"a bad TSPLIB node", {"--map", "badnode.tsp"}, "", 2, "cannot import TSPLIB file: badnode.tsp:"},
        {"a tour as the map", {"--map", std::string(TAVRIO_TEST_DATA) + "/tsplib/berlin52.opt.tour"}, "", 2,
         "is a TSPLIB tour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpawnOptions options;
        options.stdinText = c.input;
        std::vector<std::string> args = c.args;
        // The fixed seed keeps the seed line off stderr, so a refused case can be held to exactly
        // one line there.
        args.insert(args.end(), {"--seed", "1", "--generations", "1"});
        const RunResult r = run.box.Run(args, options);
        EXPECT_EQ(r.status, c.status) << r.err;
        // The text looked for is on stdout after a success and on stderr after a refusal, so the
        // status expected picks the stream. Both are printed when it is missing.
        EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.says), std::string::npos) << r.out << r.err;
        if (c.status != 0) {
            EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
        }
    }
}

// Maps at the edges of what the reader accepts: every tour method ends,
// with a tour, and no figure overflows.
TEST(BatchMode, EveryMethodEndsOnExtremeButAcceptedMaps)
{
    std::vector<std::pair<double, double>> far, coincident, denormal, clusters, line;
    for (int i = 0; i < 40; ++i) {
        const double sign = i % 2 ? 1.0 : -1.0;
        // Cities flung to opposite corners: i = 1 gives about (0.90e100, -0.40e100). Squared
        // distances reach about 1e200, which a double holds, but a float or a cube of the distance
        // would overflow. 41 and 43 are primes above 39, so no two cities share a multiplier.
        far.emplace_back(sign * 1e100 * ((i * 37) % 41) / 41.0, -sign * 1e100 * ((i * 17) % 43) / 43.0);
        // All cities at one point make every distance and the tour length 0, which tests each
        // division by a length.
        coincident.emplace_back(1e100, -1e100);
        // Coordinates up to 3.9e-309 lie below the smallest normal double, about 2.2e-308. Their
        // squares underflow to 0, so different cities can look as if they had no distance between
        // them.
        denormal.emplace_back(((i * 7) % 40) * 1e-310, ((i * 11) % 40) * 1e-310);
        // Twenty cities in the unit square and twenty near 1e100. Neighbouring doubles there are
        // about 1.9e84 apart, so steps of 1e85 still give different cities, whereas a step like
        // those of the near cluster would vanish in rounding.
        clusters.emplace_back(i < 20 ? ((i * 13) % 20) / 20.0 : 1e100 - ((i * 13) % 20) * 1e85,
                              i < 20 ? ((i * 7) % 20) / 20.0 : 1e100);
        // 29 and 40 have no common factor, so x takes each value from 0 to 39 once, out of order.
        // With every y at 0 the map has no height, which tests any scaling by it.
        line.emplace_back((i * 29) % 40, 0.0);
    }
    const std::pair<const char*, std::string> maps[] = {
        {"far apart", MapOf(far)},           {"coincident far out", MapOf(coincident)},
        {"denormal spread", MapOf(denormal)}, {"a near and a far cluster", MapOf(clusters)},
        {"on one line", MapOf(line)},
    };
    const std::vector<std::vector<std::string>> methods = {
        {"--init", "nn"},         {"--init", "greedy"},         {"--init", "sfc"},
        {"--improve", "2opt"},    {"--improve", "oropt"},       {"--init", "greedy", "--improve", "2opt,oropt"},
        {"--generations", "200"},
    };
    EndlessRun run;
    for (const auto& [what, text] : maps) {
        WriteText(run.box.work / "edge.map", text);
        for (const std::vector<std::string>& method : methods) {
            SCOPED_TRACE(std::string(what) + " " + method[0] + " " + method[1]);
            std::vector<std::string> args{"--map", "edge.map", "--seed", "1", "--out", "out.map", "--json"};
            args.insert(args.end(), method.begin(), method.end());
            // A start or a polish is run with no generations, so that the method's own tour is
            // what gets checked. The last entry brings its own count and tests the search instead.
            if (method[0] != "--generations")
                args.insert(args.end(), {"--generations", "0"});
            // Going through Spawn and Wait sets a limit of 60 seconds, so a method that keeps
            // swapping equal or rounded lengths for ever becomes a failure.
            const RunResult r = run.box.Wait(run.box.Spawn(args), 60s);
            ASSERT_EQ(r.status, 0) << r.err;
            const QJsonObject json = ParseJson(r.out);
            // JSON has no notation for infinity or NaN, so a figure that overflowed could not
            // arrive here as a number.
            EXPECT_TRUE(json.value("length").isDouble()) << r.out;
            EXPECT_TRUE(json.value("average_score").isDouble()) << r.out;
            EXPECT_TRUE(HoldsATour(ReadText(run.box.work / "out.map"), 40));
        }
    }
}

// Without a display the usage, the version and every usage error work, in
// the window's options as in the batch mode's.
// Qt's libraries take most of a short run's time to load: a run that draws
// nothing goes without them, one that draws (here a picture of the end)
// has them.
TEST(BatchMode, OnlyARunThatDrawsLoadsQt)
{
    BatchSandbox box;
    // The picture log has to be off, since its snapshots are drawings too and would blur the
    // difference between the two runs.
    WriteText(box.bin / "setting.cfg", kLog + " = FALSE\n");
    // The plain run comes first: both share one sandbox, and an "end.png" left by the drawing run
    // would make the check on that file fail for the plain one.
    for (const bool draws : {false, true}) {
        SCOPED_TRACE(draws ? "draws" : "draws nothing");
        const std::string trace = draws ? "libraries-drawing" : "libraries-plain";
        SpawnOptions options;
        // The loader's own account of what it opens, one file per process.
        options.environment = {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", (box.root / trace).string()}};
        std::vector<std::string> args = {"--random", "20", "--seed", "3", "--generations", "5"};
        if (draws)
            args.insert(args.end(), {"--out-picture", "end.png"});
        const RunResult r = box.Run(args, options);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string opened;
        // The loader adds a dot and the process id to the name it was given. All files with this
        // prefix are joined, so the check covers any child process as well.
        for (const auto& entry : fs::directory_iterator(box.root))
            if (entry.path().filename().string().rfind(trace + ".", 0) == 0)
                opened += ReadText(entry.path());
        // The program needs the C++ library in either case, so its name proves that the trace was
        // written. Without this check an empty trace would pass as a run that loads no Qt.
        ASSERT_NE(opened.find("libstdc++"), std::string::npos) << "no trace of the loader";
        EXPECT_EQ(opened.find("libQt6Gui") != std::string::npos, draws);
        EXPECT_EQ(fs::exists(box.work / "end.png"), draws);
    }
}

TEST(BatchMode, UsageAndVersionNeedNoDisplay)
{
    struct Case {
        std::vector<std::string> args;  // without --batch
        int status;
        std::string out;  // the start of stdout
    };
    const Case cases[] = {
        {{"--version"}, 0, "tavrio "},
        {{"--help"}, 0, "usage: tavrio "},
        {{"--batch", "--version"}, 0, "tavrio "},
        {{"--batch", "--help"}, 0, "usage: tavrio --batch"},
        {{"--bogus"}, 2, ""},
        {{"--lang", "fr"}, 2, ""},
        {{"--lang=fr"}, 2, ""},
        {{"--batch", "--bogus"}, 2, ""},
        {{"--batch", "--random=5"}, 2, ""},
        {{"--batch", "--progress=yes", "--random", "50"}, 2, ""},
        {{"--batch", "--random", "50", "stray"}, 2, ""},
        {{"--batch", "--map", "", "--generations", "1"}, 2, ""},
        {{"--batch", "--random", "50", "--out-tsplib="}, 2, ""},
    };
    BatchSandbox box;
    for (const Case& c : cases) {
        std::string shown;
        // The quotes make an empty argument visible in the trace.
        for (const std::string& a : c.args)
            shown += "'" + a + "' ";
        SCOPED_TRACE(shown);
        SpawnOptions options;
        // The sandbox adds no --batch of its own here, so a case that wants the batch mode lists
        // it among its arguments.
        options.batch = false;
        options.noDisplay = true;
        const RunResult r = box.Run(c.args, options);
        EXPECT_EQ(r.status, c.status) << r.err;
        // An empty expected start matches any output, so for the refused cases the check that
        // stdout is empty is made separately below.
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
        if (c.status != 0) {
            ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
            EXPECT_EQ(r.err.rfind("tavrio: ", 0), 0u) << r.err;
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
    EXPECT_EQ(Entries(box.work), std::vector<std::string>{});
}

// "--opt=value" and "--opt value" are one; after "--" the map file may be
// named alone, whatever it starts with.
TEST(BatchMode, OptionsTakeTheirValueEitherWayAndDashesEndThem)
{
    EndlessRun run;
    WriteText(run.box.work / "-odd.map", kThreeCities);
    // The word after --map is its value even though it starts with a dash; it must not be taken
    // for an unknown option.
    const RunResult spaced = run.box.Run({"--map", "-odd.map", "--seed", "3", "--generations", "7"});
    ASSERT_EQ(spaced.status, 0) << spaced.err;
    const RunResult joined = run.box.Run({"--map=-odd.map", "--seed=3", "--generations=7"});
    EXPECT_EQ(joined.status, 0) << joined.err;
    const RunResult operand = run.box.Run({"--seed", "3", "--generations", "7", "--", "-odd.map"});
    EXPECT_EQ(operand.status, 0) << operand.err;
    // The status line ends with the time, which may differ by a second.
    auto upToTime = [](const std::string& out) { return out.substr(0, out.find(" 用时")); };
    EXPECT_EQ(upToTime(joined.out), upToTime(spaced.out));
    EXPECT_EQ(upToTime(operand.out), upToTime(spaced.out));
    // Generations are counted from 1, so seven of them end at 8.
    EXPECT_NE(spaced.out.find("第00000008代"), std::string::npos) << spaced.out;
}

// A run without --seed draws one, says it on stderr, and is repeated by it;
// two such runs differ.
TEST(BatchMode, AnUnseededRunPrintsTheSeedThatRepeatsIt)
{
    EndlessRun run;
    const std::vector<std::string> args{"--random", "60", "--generations", "30", "--json"};
    const RunResult first = run.box.Run(args);
    const RunResult second = run.box.Run(args);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    ASSERT_EQ(first.err.rfind("seed ", 0), 0u) << first.err;
    ASSERT_EQ(Lines(first.err).size(), 1u) << first.err;
    // Skips the five characters of "seed ", leaving the number as text to be handed back
    // unchanged.
    const std::string seed = Lines(first.err)[0].substr(5);
    EXPECT_NE(Lines(second.err).at(0), Lines(first.err)[0]);

    std::vector<std::string> again = args;
    again.insert(again.end(), {"--seed", seed});
    const RunResult repeated = run.box.Run(again);
    ASSERT_EQ(repeated.status, 0) << repeated.err;
    EXPECT_EQ(repeated.err, "");
    const QJsonObject a = ParseJson(first.out);
    const QJsonObject b = ParseJson(repeated.out);
    EXPECT_EQ(a.value("seed").toInteger(), std::stoll(seed));
    // The fields are compared exactly, since a repeated run must do the same arithmetic. The
    // elapsed times are left out because they differ from run to run.
    for (const char* field : {"seed", "length", "average_score", "best_generation", "catastrophe_countdown"})
        EXPECT_EQ(a.value(field), b.value(field)) << field;
}

// --json: one object on stdout that a JSON parser reads, with every number
// of the status line; with --progress, one object a line on stderr.
TEST(BatchMode, JsonCarriesEveryNumberOfTheStatusLine)
{
    EndlessRun run;
    const std::vector<std::string> args{"--map", kBerlin, "--seed", "5", "--generations", "40"};
    // Text and JSON come from two separate runs; the fixed seed and generation count are what make
    // their numbers comparable.
    const RunResult text = run.box.Run(args);
    std::vector<std::string> withJson = args;
    withJson.push_back("--json");
    const RunResult json = run.box.Run(withJson);
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(json.status, 0) << json.err;
    ASSERT_EQ(Lines(json.out).size(), 1u) << json.out;
    const QJsonObject o = ParseJson(json.out);

    // The text line's numbers, in order, against the object's fields.
    const std::string status = Lines(text.out).at(0);
    // Returns the number after the first occurrence of a label, so the bare "第" finds the current
    // generation, and the best one needs the longer "最优产生于第". Leading zeros do no harm: "00000041"
    // reads as 41.
    auto after = [&](const std::string& label) {
        const std::size_t at = status.find(label);
        EXPECT_NE(at, std::string::npos) << label;
        return std::stod(status.substr(at + label.size()));
    };
    EXPECT_EQ(o.value("cities").toInteger(), 52);
    EXPECT_EQ(o.value("generation").toInteger(), static_cast<qint64>(after("第")));
    EXPECT_EQ(o.value("best_generation").toInteger(), static_cast<qint64>(after("最优产生于第")));
    EXPECT_NEAR(o.value("score").toDouble(), after("分数"), 1e-6);
    EXPECT_NEAR(o.value("length").toDouble(), after("里程"), 1e-6);
    EXPECT_EQ(o.value("catastrophe_countdown").toInteger(), static_cast<qint64>(after("灾变倒计数")));
    EXPECT_EQ(o.value("catastrophes").toInteger(), static_cast<qint64>(after("灾变计数")));
    EXPECT_NEAR(o.value("average_score").toDouble(), after("群体平均分"), 1e-6);
    EXPECT_TRUE(o.value("elapsed").isDouble());
    EXPECT_GE(o.value("elapsed_seconds").toDouble(), 0.0);
    EXPECT_EQ(o.value("seed").toInteger(), 5);
    // The default of true is what a missing field would give, so the check fails if "interrupted"
    // is absent as well as if it is true.
    EXPECT_EQ(o.value("interrupted").toBool(true), false);

    const std::string tsplibLine = Lines(text.out).at(1);  // tsplib NAME length L optimum O gap G%
    const QJsonObject t = o.value("tsplib").toObject();
    EXPECT_EQ(t.value("name").toString(), "berlin52");
    // The text built from the JSON length must be found exactly where the line's first "length "
    // begins, so the text and the object have to agree on the number.
    EXPECT_EQ(tsplibLine.find("length " + std::to_string(t.value("length").toInteger()) + " optimum 7542 "),
              tsplibLine.find("length ")) << tsplibLine;
    EXPECT_EQ(t.value("optimum").toInteger(), 7542);
    EXPECT_NEAR(t.value("gap_percent").toDouble(),
                100.0 * (t.value("length").toDouble() - 7542) / 7542, 1e-9);

    const RunResult progress =
        run.box.Wait(run.box.Spawn({"--random", "500", "--seed", "1", "--seconds", "2.5", "--progress", "--json"}), 30s);
    ASSERT_EQ(progress.status, 0) << progress.err;
    ASSERT_GE(Lines(progress.err).size(), 2u) << progress.err;
    for (const std::string& line : Lines(progress.err))
        EXPECT_TRUE(ParseJson(line).value("generation").isDouble()) << line;
}

// A signal while the start tour is polished cancels the polish: the tour
// so far is the result, printed and saved.
TEST(BatchMode, ASignalDuringAMethodKeepsTheTourSoFar)
{
    // Enough cities for the polish to be still at work when the signal comes.
    const int n = 60000;
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        EndlessRun run;
        WriteText(run.box.work / "big.map", RandomMap(n, 9));
        const auto started = std::chrono::steady_clock::now();
        // No seed is given on purpose: the seed line the program then prints is what the loop
        // below waits for.
        const pid_t pid = run.box.Spawn({"--map", "big.map", "--improve", "2opt,oropt", "--generations", "0",
                                         "--json", "--out", "out.map"});
        // The seed line comes once the handlers are in.
        while (run.box.ErrorsSoFar().find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() - started < 30s)
            std::this_thread::sleep_for(10ms);
        // Leaves time for the polish to get going after the seed line, so that the signal falls
        // into it.
        std::this_thread::sleep_for(300ms);
        ::kill(pid, signal);
        const RunResult r = run.box.Wait(pid, 60s);
        ASSERT_EQ(r.status, 0) << r.err;
        const QJsonObject o = ParseJson(r.out);
        EXPECT_TRUE(o.value("interrupted").toBool()) << r.out;
        EXPECT_EQ(o.value("cities").toInteger(), n);
        // A move cut off half-way could leave a city twice or not at all, so the saved tour must
        // still be a permutation.
        EXPECT_TRUE(HoldsATour(ReadText(run.box.work / "out.map"), n));
    }
}

TEST(BatchMode, CoordinateFileInRouteAndPicturesOut)
{
    EndlessRun run;
    // The header puts lat before lon, and the first name holds a comma inside quotes, so the
    // columns must be found by their names and the quotes respected.
    WriteText(run.box.work / "paris.csv", "name,lat,lon\n\"Home, sweet\",48.8566,2.3522\nGare,48.8443,2.3744\n"
                                          "Louvre,48.8606,2.3376\nTour,48.8584,2.2945\nB,48.87,2.31\n");
    const RunResult r = run.box.Run({"--map", "paris.csv", "--seed", "1", "--generations", "20", "--out-route",
                                     "route.csv", "--out-picture", "view.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> out = Lines(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    EXPECT_TRUE(IsStatusLine(out[0]));
    EXPECT_EQ(out[1].rfind("coordinates length ", 0), 0u) << out[1];
    EXPECT_EQ(out[1].substr(out[1].size() - 3), " km");
    const std::vector<std::string> route = Lines(ReadText(run.box.work / "route.csv"));
    ASSERT_EQ(route.size(), 6u);
    EXPECT_EQ(route[0], "order,index,name,x,y");
    // Longitude has become x and latitude y, the reverse of their order in the input. The name is
    // quoted again because of its comma.
    EXPECT_EQ(route[1], "1,0,\"Home, sweet\",2.3522,48.8566");
    const std::string svg = ReadText(run.box.work / "view.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("viewBox=\"0 0 880 660\""), std::string::npos);

    for (const char* name : {"view.png", "view.pdf"}) {
        const RunResult again = run.box.Run({"--map", "paris.csv", "--generations", "0", "--out-picture", name});
        ASSERT_EQ(again.status, 0) << again.err;
        const std::string bytes = ReadText(run.box.work / name);
        EXPECT_TRUE(bytes.rfind("\x89PNG", 0) == 0 || bytes.rfind("%PDF-", 0) == 0) << name;
    }
    // PNG's header: width and height, big-endian, at bytes 16 and 20.
    const std::string png = ReadText(run.box.work / "view.png");
    // std::string::substr throws when it starts past the end, so a picture that is too short is
    // stopped here with a plain failure.
    ASSERT_GE(png.size(), 24u);
    // 0x0370 is 3 * 256 + 112 = 880 and 0x0294 is 2 * 256 + 148 = 660, the same size as the SVG's
    // view box. The explicit length of 8 is needed because the literal begins with a NUL.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x03\x70\0\0\x02\x94", 8));
}

TEST(BatchMode, MapFilesStayMapFilesAndTheirRouteIsInMapFractions)
{
    EndlessRun run;
    WriteText(run.box.work / "in.map", kThreeCities);
    const RunResult r = run.box.Run({"--map", "in.map", "--generations", "0", "--out-route", "route.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 1u);
    // The name column stays empty as a map file has no names, and the coordinates are written
    // without their trailing zeros. Order counts from 1, index from 0.
    EXPECT_EQ(ReadText(run.box.work / "route.csv"), "order,index,name,x,y\n1,0,,0.1,0.2\n2,1,,0.5,0.5\n3,2,,0.9,0.3\n");
}

TEST(BatchMode, CoordinateAndPictureOptionsRefuseBadInputWithStatus2)
{
    EndlessRun run;
    WriteText(run.box.work / "bad.csv", "x,y\n1,2\n3,4x\n");
    // Places that all coincide are refused in a coordinate file, although a map file with
    // coincident cities is accepted.
    WriteText(run.box.work / "same.csv", "1 2\n1 2\n");
    WriteText(run.box.work / "good.csv", "1 2\n3 4\n");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--map", "bad.csv"}, "tavrio: cannot import coordinate file 'bad.csv': line 3: not a number\n"},
        {{"--map", "same.csv"}, "tavrio: cannot import coordinate file 'same.csv': every place is at the same point\n"},
        {{"--map", "good.csv", "--out-picture", "view.jpg"},
         "tavrio: --out-picture writes a .png, .svg or .pdf file, not 'view.jpg'\n"},
        {{"--map", "good.csv", "--out-picture", "no/view.svg"},
         "tavrio: cannot write 'no/view.svg': No such file or directory\n"},
        {{"--map", "good.csv", "--out-route", "no/route.csv"},
         "tavrio: cannot write 'no/route.csv': No such file or directory\n"},
        {{"--map", "good.csv", "--out-route"}, "tavrio: option --out-route needs a value (see --help)\n"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        // The common options go first so that the last case really ends with --out-route. Anything
        // added behind it would be taken as its value.
        std::vector<std::string> all = {"--generations", "0"};
        all.insert(all.end(), args.begin(), args.end());
        const RunResult r = run.box.Run(all);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // The whole of stderr is compared, so a seed line printed before the refusal would fail
        // the test too.
        EXPECT_EQ(r.err, message);
    }
    EXPECT_EQ(Entries(run.box.work), (std::vector<std::string>{"bad.csv", "good.csv", "same.csv"}));
}

TEST(BatchMode, BoundLineFollowsTheStatusLine)
{
    const std::string data = std::string(TAVRIO_TEST_DATA) + "/tsplib/";
    // The sides are 0.5 long, so the shortest tour is 2.0, the figure expected for both the bound
    // and the tour.
    const std::string square = "0.25, 0.25, 0\n0.75, 0.25, 1\n0.75, 0.75, 2\n0.25, 0.75, 3\n";
    // Thirteen cities on a circle, toured as a star: one generation does not
    // untangle it.
    std::string star;
    // Steps of 5 around 13 places: 0, 5, 10, 15 - 13 = 2 and so on. 5 and 13 have no common
    // factor, so each city comes up once before the star closes.
    const int order[] = {0, 5, 10, 2, 7, 12, 4, 9, 1, 6, 11, 3, 8};
    for (int i = 0; i < 13; ++i) {
        char line[64];
        // The cities lie at a radius of 0.4, so the best tour, around the circle, is 13 * 0.8 *
        // sin(pi / 13) = 2.48888 long. The pattern for this map expects the bound to reach that
        // figure.
        const double a = 2.0 * M_PI * i / 13.0;
        std::snprintf(line, sizeof line, "%.6f, %.6f, %d\n", 0.5 + 0.4 * std::cos(a), 0.5 + 0.4 * std::sin(a),
                      order[i]);
        star += line;
    }
    struct Case {
        std::vector<std::string> args;
        // The index of the bound line on stdout, which must also be the last line: 1 after the
        // status line, 2 where a "tsplib" line stands between them.
        std::size_t boundLine;
        std::string pattern;
    };
    const Case cases[] = {
        // Map units, six decimals; a tiny map's optimum is known.
        {{"--map", "square.map"}, 1, "bound 2\\.000000 tour 2\\.000000 gap<=0\\.00% optimal"},
        {{"--map", "star.map", "--seed", "1"}, 1, "bound 2\\.48888[0-9] tour [0-9]+\\.[0-9]{6} gap<=[0-9]+\\.[0-9]{2}%"},
        {{"--random", "40", "--seed", "4"}, 1, "bound [0-9]+\\.[0-9]{6} tour [0-9]+\\.[0-9]{6} gap<=[0-9]+\\.[0-9]{2}%"},
        // After the "tsplib" line, in the instance's whole distances.
        {{"--map", data + "eil51.tsp", "--tour", data + "eil51.opt.tour"}, 2,
         "bound 4[12][0-9] tour 426 gap<=[0-2]\\.[0-9]{2}%"},
    };
    for (const Case& c : cases) {
        BatchSandbox box;
        WriteText(box.work / "square.map", square);
        WriteText(box.work / "star.map", star);
        std::vector<std::string> args = c.args;
        for (const char* more : {"--generations", "0", "--bound"})
            args.push_back(more);
        const RunResult r = box.Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> out = Lines(r.out);
        ASSERT_EQ(out.size(), c.boundLine + 1) << r.out;
        EXPECT_TRUE(IsStatusLine(out[0])) << out[0];
        // regex_match has to cover the whole line, so the word "optimal" is allowed only where the
        // pattern spells it out.
        EXPECT_TRUE(std::regex_match(out[c.boundLine], std::regex(c.pattern))) << out[c.boundLine];
    }
}

TEST(BatchMode, BoundOfAMapTooLargeIsUnavailableAndTheSearchStillRuns)
{
    BatchSandbox box;
    // One city more than the 20000 for which a bound is worked out.
    std::string tsp = "NAME : big\nTYPE : TSP\nDIMENSION : 20001\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n";
    for (int i = 1; i <= 20001; ++i)
        tsp += std::to_string(i) + " " + std::to_string(i * 7919 % 10007) + " " + std::to_string(i % 97) + "\n";
    WriteText(box.work / "big.tsp", tsp + "EOF\n");
    const RunResult r = box.Run({"--map", "big.tsp", "--generations", "0", "--bound"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> out = Lines(r.out);
    // The status line, the "tsplib" line and the bound line. A bound that cannot be had still gets
    // its line and leaves the exit status at 0.
    ASSERT_EQ(out.size(), 3u) << r.out;
    EXPECT_TRUE(IsStatusLine(out[0])) << out[0];
    EXPECT_EQ(out[2], "bound unavailable (20001 cities; at most 20000)");
}
