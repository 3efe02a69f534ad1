// The batch mode's own ways of ending and reporting, through the built
// program: a time limit, the signals, the usage text and the progress lines.
#include "BatchSandbox.h"
#include "SettingsKeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kThreeCities = "0.100000, 0.200000, 2\n0.500000, 0.500000, 0\n0.900000, 0.300000, 1\n";

// A run without a generation limit, in a sandbox with the picture log off.
struct EndlessRun {
    BatchSandbox box;
    EndlessRun() { WriteText(box.bin / "setting.cfg", kLog + " = FALSE\n"); }
};

bool IsStatusLine(const std::string& line)
{
    return line.find("个城市 第") != std::string::npos && line.find(" 用时") != std::string::npos;
}

}  // namespace

TEST(BatchMode, SecondsEndTheRunWithTheStatusLine)
{
    EndlessRun run;
    const auto started = std::chrono::steady_clock::now();
    const RunResult r = run.box.Wait(run.box.Spawn({"--random", "50", "--seed", "2", "--seconds", "0.5"}), 30s);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
    ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_TRUE(IsStatusLine(Lines(r.out)[0])) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST(BatchMode, InterruptAndTerminateEndTheRunPrintWriteAndSucceed)
{
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        EndlessRun run;
        WriteText(run.box.work / "in.map", kThreeCities);
        const pid_t pid = run.box.Spawn({"--map", "in.map", "--seed", "1", "--progress", "--out", "out.map"});
        // The first progress line shows the search under way, its handlers in.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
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
        ASSERT_FALSE(progress.empty());
        for (const std::string& line : progress)
            EXPECT_TRUE(IsStatusLine(line)) << line;
        const std::string saved = ReadText(run.box.work / "out.map");
        EXPECT_EQ(Lines(saved).size(), 3u) << saved;
    }
}

TEST(BatchMode, HelpPrintsTheUsageAndDoesNothingElse)
{
    BatchSandbox box;
    const RunResult r = box.Run({"--random", "50", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: tavrio --batch", 0), 0u) << r.out;
    for (const char* option : {"--map", "--tour", "--random", "--seed", "--generations", "--seconds", "--out",
                               "--out-tsplib", "--out-route", "--out-picture", "--progress", "--bound", "--iterate",
                               "--iterate-seconds"})
        EXPECT_NE(r.out.find(std::string("  ") + option + " "), std::string::npos) << option;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Entries(box.bin), std::vector<std::string>{"tavrio"});
    EXPECT_EQ(Entries(box.work), std::vector<std::string>{});
}

namespace {

bool IsIteratedProgressLine(const std::string& line)
{
    return line.rfind("迭代Lin-Kernighan 扰动", 0) == 0 && line.find("次 里程") != std::string::npos &&
           line.find(" 用时") != std::string::npos;
}

// The 里程 of a status line.
double StatusLength(const std::string& line)
{
    const std::size_t at = line.find("里程");
    return at == std::string::npos ? -1.0 : std::stod(line.substr(at + std::string("里程").size()));
}

}  // namespace

TEST(BatchMode, InterruptAndTerminateEndTheIteratedSearchWithItsBestTourPrintedAndWritten)
{
    const std::vector<std::string> start = {"--random", "2000", "--seed", "3", "--init", "nn"};
    EndlessRun first;
    std::vector<std::string> args = start;
    args.insert(args.end(), {"--generations", "0"});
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
        EXPECT_NE(out[0].find("第00000001代 最优产生于第00000001代"), std::string::npos) << out[0];
        EXPECT_LT(StatusLength(out[0]), startLength);
        const std::string saved = ReadText(run.box.work / "out.map");
        EXPECT_EQ(Lines(saved).size(), 2000u);
        // The map written holds the tour printed.
        args = {"--map", "out.map", "--generations", "0"};
        const RunResult reread = run.box.Run(args);
        EXPECT_NEAR(StatusLength(reread.out), StatusLength(out[0]), 5e-3) << reread.out;
    }
}

TEST(BatchMode, TheIteratedSearchEndsAtWhicheverLimitComesFirst)
{
    // Each pair would run for days on its other limit.
    const std::vector<std::vector<std::string>> limits = {{"--iterate", "20", "--iterate-seconds", "100000"},
                                                          {"--iterate", "4000000000000000000", "--iterate-seconds", "0.5"}};
    for (const auto& limit : limits) {
        SCOPED_TRACE(limit[1]);
        EndlessRun run;
        std::vector<std::string> args = {"--random", "500", "--seed", "5", "--init", "greedy", "--generations", "0"};
        args.insert(args.end(), limit.begin(), limit.end());
        const RunResult r = run.box.Wait(run.box.Spawn(args), 120s);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
    }
}

TEST(BatchMode, CoordinateFileInRouteAndPicturesOut)
{
    EndlessRun run;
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
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x03\x70\0\0\x02\x94", 8));
}

TEST(BatchMode, MapFilesStayMapFilesAndTheirRouteIsInMapFractions)
{
    EndlessRun run;
    WriteText(run.box.work / "in.map", kThreeCities);
    const RunResult r = run.box.Run({"--map", "in.map", "--generations", "0", "--out-route", "route.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 1u);
    EXPECT_EQ(ReadText(run.box.work / "route.csv"), "order,index,name,x,y\n1,0,,0.1,0.2\n2,1,,0.5,0.5\n3,2,,0.9,0.3\n");
}

TEST(BatchMode, CoordinateAndPictureOptionsRefuseBadInputWithStatus2)
{
    EndlessRun run;
    WriteText(run.box.work / "bad.csv", "x,y\n1,2\n3,4x\n");
    WriteText(run.box.work / "same.csv", "1 2\n1 2\n");
    WriteText(run.box.work / "good.csv", "1 2\n3 4\n");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--map", "bad.csv"}, "tavrio: cannot import coordinate file 'bad.csv': line 3: not a number\n"},
        {{"--map", "same.csv"}, "tavrio: cannot import coordinate file 'same.csv': every place is at the same point\n"},
        {{"--map", "good.csv", "--out-picture", "view.jpg"},
         "tavrio: --out-picture writes a .png, .svg or .pdf file, not 'view.jpg'\n"},
        {{"--map", "good.csv", "--out-picture", "no/view.svg"},
         "tavrio: cannot write 'no/view.svg': its folder is missing or not writable\n"},
        {{"--map", "good.csv", "--out-route", "no/route.csv"},
         "tavrio: cannot write 'no/route.csv': its folder is missing or not writable\n"},
        {{"--map", "good.csv", "--out-route"}, "tavrio: option --out-route needs a value (see --help)\n"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<std::string> all = {"--generations", "0"};
        all.insert(all.end(), args.begin(), args.end());
        const RunResult r = run.box.Run(all);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message);
    }
    EXPECT_EQ(Entries(run.box.work), (std::vector<std::string>{"bad.csv", "good.csv", "same.csv"}));
}

TEST(BatchMode, BoundLineFollowsTheStatusLine)
{
    const std::string data = std::string(TAVRIO_TEST_DATA) + "/tsplib/";
    const std::string square = "0.25, 0.25, 0\n0.75, 0.25, 1\n0.75, 0.75, 2\n0.25, 0.75, 3\n";
    // Thirteen cities on a circle, toured as a star: one generation does not
    // untangle it.
    std::string star;
    const int order[] = {0, 5, 10, 2, 7, 12, 4, 9, 1, 6, 11, 3, 8};
    for (int i = 0; i < 13; ++i) {
        char line[64];
        const double a = 2.0 * M_PI * i / 13.0;
        std::snprintf(line, sizeof line, "%.6f, %.6f, %d\n", 0.5 + 0.4 * std::cos(a), 0.5 + 0.4 * std::sin(a),
                      order[i]);
        star += line;
    }
    struct Case {
        std::vector<std::string> args;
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
        EXPECT_TRUE(std::regex_match(out[c.boundLine], std::regex(c.pattern))) << out[c.boundLine];
    }
}

TEST(BatchMode, BoundOfAMapTooLargeIsUnavailableAndTheSearchStillRuns)
{
    BatchSandbox box;
    std::string tsp = "NAME : big\nTYPE : TSP\nDIMENSION : 20001\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n";
    for (int i = 1; i <= 20001; ++i)
        tsp += std::to_string(i) + " " + std::to_string(i * 7919 % 10007) + " " + std::to_string(i % 97) + "\n";
    WriteText(box.work / "big.tsp", tsp + "EOF\n");
    const RunResult r = box.Run({"--map", "big.tsp", "--generations", "0", "--bound"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> out = Lines(r.out);
    ASSERT_EQ(out.size(), 3u) << r.out;
    EXPECT_TRUE(IsStatusLine(out[0])) << out[0];
    EXPECT_EQ(out[2], "bound unavailable (20001 cities; at most 20000)");
}
