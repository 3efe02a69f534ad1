/*
 * Runs a whole search from the command line: it parses the options, loads or draws a map,
 * optionally polishes the tour, computes a bound and runs the iterated search, then launches the
 * solver and waits for it. Each stage takes its tour from the solver's view and puts the new one
 * back with ReplaceTour, so the next stage starts from it. Arguments and output folders are
 * checked before the long work begins. Signals only set one atomic flag, which the iterated search
 * is given and the solver's wait loop polls. Results are printed first and the named files written
 * afterwards.
 */
#include "BatchMode.h"

#include "AnimationWriter.h"
#include "CoordinateFile.h"
#include "MapBound.h"
#include "LinKernighan.h"
#include "MapFile.h"
#include "NumberText.h"
#include "PictureFile.h"
#include "Places.h"
#include "Render.h"
#include "RunRecorder.h"
#include "TourMethods.h"
#include "TourSolver.h"
#include "TrendSeries.h"
#include "TsplibInstance.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

// Lock-free, so the handler may set it; it also cancels the iterated search.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Does nothing but set the flag, since little else is allowed in a signal handler. The waiting
// loops in RunBatch turn it into an orderly end.
void OnSignal(int) { g_interrupted = true; }

// What ParseArguments found. The defaults stand for "not given", so RunBatch can tell an absent
// option from one given as zero where that matters.
struct BatchOptions {
    std::string mapPath;
    // -1 means that --random was not given; any value from 0 up counts as given, even one that the
    // range check then refuses.
    long long randomCount = -1;
    // When unset, the random map and the iterated search take the clock's seconds instead, and the
    // solver is handed the empty optional.
    std::optional<uint32_t> seed;
    // 0 sets no limit, which is why an explicit --generations 0 needs the flag below to be told
    // apart.
    long long generations = 0;
    // --generations 0: the run stops once it has started.
    bool stopAfterStart = false;
    std::optional<TourMethod> init;
    std::vector<TourMethod> improve;
    // The iterated Lin–Kernighan search after the polish: kicks (-1: no
    // limit) and seconds (0: no limit); it runs when either is given.
    long long iterateKicks = -1;
    double iterateSeconds = 0.0;
    double seconds = 0.0;
    std::string outPath;
    std::string tourPath;
    std::string tsplibPrefix;
    std::string routePath;
    std::string picturePath;
    std::string recordPath;
    // 0 means not given; the recorder then gets 1, a frame for every generation.
    long long recordEvery = 0;
    bool progress = false;
    bool bound = false;
    int threads = 0;  // one per core
    std::optional<bool> pictureLog;  // unset: as "setting.cfg" says
};

// Accepts a decimal number only if the whole text is used up and the result lies in low..high.
// "12x" stops at the x and is refused; `value` keeps its old content on failure.
bool ParseWhole(const std::string& text, long long low, long long high, long long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtoll reports overflow through errno but never clears it, so a value left by an earlier
    // call would make a good number look bad.
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || v < low || v > high)
        return false;
    value = v;
    return true;
}

// A positive number of seconds, as --seconds takes it.
bool ParseSeconds(const std::string& text, double& seconds)
{
    char* end = nullptr;
    const double t = std::strtod(text.c_str(), &end);
    // Written as !(t > 0.0) so that "nan", which strtod accepts, is refused too: each comparison
    // with it is false. The upper limit also shuts out "inf".
    if (text.empty() || *end != '\0' || !(t > 0.0) || t > 1e9)
        return false;
    seconds = t;
    return true;
}

// Whether a file could be created at `path`: its folder exists and may be
// written. Checked before the run, so a long search is not lost at its end.
bool CanCreate(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // "map.txt" gives ".", "/map.txt" gives "/" and "out/map.txt" gives "out". Without the middle
    // case a file in the root would give an empty folder name.
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    // Creating an entry in a folder takes both write and search permission on it.
    return ::access(dir.c_str(), W_OK | X_OK) == 0;
}

int Fail(const std::string& message)
{
    // Returns 2, the exit status for bad arguments or input, so that callers can report and leave
    // in one statement.
    std::fprintf(stderr, "tavrio: %s\n", message.c_str());
    return 2;
}

// Empty on success, else the message for stderr.
std::string ParseArguments(int argc, char** argv, BatchOptions& o, bool& help)
{
    bool haveMap = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The switch that chose this mode is skipped wherever it stands among the arguments.
        if (arg == "--batch")
            continue;
        if (arg == "--help" || arg == "-h") {
            // Help ends the parsing with no error, so mistakes further along are not looked at;
            // one found before it is still reported.
            help = true;
            return {};
        }
        if (arg == "--progress") {
            o.progress = true;
            continue;
        }
        if (arg == "--bound") {
            o.bound = true;
            continue;
        }
        if (i + 1 >= argc)
            return "option " + arg + " needs a value (see --help)";
        // The next word is consumed whatever it looks like: in "--out --progress" the file is
        // named "--progress" and no progress is shown.
        const std::string value = argv[++i];
        long long number = 0;
        if (arg == "--iterate") {
            if (!ParseWhole(value, 0, 4000000000000000000LL, number))
                return "--iterate takes a whole number of kicks from 0, not '" + value + "'";
            o.iterateKicks = number;
        } else if (arg == "--iterate-seconds") {
            if (!ParseSeconds(value, o.iterateSeconds))
                return "--iterate-seconds takes a positive number, not '" + value + "'";
        } else if (arg == "--map") {
            o.mapPath = value;
            haveMap = true;
        } else if (arg == "--random") {
            // The range here is wider than the message says, so that 5 is stored, marks the option
            // as given and is refused by the check after the loop with the same wording. Text such
            // as "ten" or "-5" is refused here.
            if (!ParseWhole(value, 0, 1000000000, number))
                return "--random takes a city count from 10 to 7500, not '" + value + "'";
            o.randomCount = number;
        } else if (arg == "--seed") {
            if (!ParseWhole(value, 0, 4294967295LL, number))
                return "--seed takes a whole number from 0 to 4294967295, not '" + value + "'";
            // The cast loses nothing: the upper limit above is the largest uint32_t.
            o.seed = static_cast<uint32_t>(number);
        } else if (arg == "--generations") {
            if (!ParseWhole(value, 0, 4000000000000000000LL, number))
                return "--generations takes a whole number from 0, not '" + value + "'";
            o.generations = number;
            // Assigned both ways, so a later --generations 5 undoes an earlier --generations 0.
            o.stopAfterStart = number == 0;
        } else if (arg == "--seconds") {
            char* end = nullptr;
            double t = std::strtod(value.c_str(), &end);
            // Keeps the same range as ParseSeconds; a change to one belongs in the other as well.
            if (value.empty() || *end != '\0' || !(t > 0.0) || t > 1e9)
                return "--seconds takes a positive number, not '" + value + "'";
            o.seconds = t;
        } else if (arg == "--threads") {
            if (!ParseWhole(value, 1, 1024, number))
                return "--threads takes a whole number from 1 to 1024, not '" + value + "'";
            o.threads = static_cast<int>(number);
        } else if (arg == "--init") {
            TourMethod m;
            // A known name is not enough: the method must also build a tour from nothing, as the
            // improving ones belong to --improve.
            if (!TourMethodFromName(value, m) || !IsConstruction(m))
                return "--init takes nn, greedy or sfc, not '" + value + "'";
            o.init = m;
        } else if (arg == "--improve") {
            std::string bad;
            // On failure `bad` holds the text to quote, so the message can name the entry at fault
            // instead of the whole list.
            if (!ImprovementListFromText(value, o.improve, bad))
                return "--improve takes 2opt, oropt, lk or a comma-separated list of them, not '" + bad + "'";
        } else if (arg == "--out") {
            o.outPath = value;
        } else if (arg == "--tour") {
            o.tourPath = value;
        } else if (arg == "--out-tsplib") {
            o.tsplibPrefix = value;
        } else if (arg == "--out-route") {
            o.routePath = value;
        } else if (arg == "--out-picture") {
            // RunBatch later dereferences PictureFormatOf for this path without a test, so a name
            // with no known format must not get past this point.
            if (!PictureFormatOf(value))
                return "--out-picture writes a .png, .svg or .pdf file, not '" + value + "'";
            o.picturePath = value;
        } else if (arg == "--record") {
            if (!CAnimationWriter::FormatOf(value))
                return "--record writes a .gif or .webp file, not '" + value + "'";
            o.recordPath = value;
        } else if (arg == "--picture-log") {
            if (value != "on" && value != "off")
                return "--picture-log takes on or off, not '" + value + "'";
            // Either word sets the optional: "off" stores false, which overrides the setting,
            // while leaving the option out keeps it in force.
            o.pictureLog = value == "on";
        } else if (arg == "--record-every") {
            if (!ParseWhole(value, 1, 4000000000000000000LL, number))
                return "--record-every takes a positive whole number, not '" + value + "'";
            o.recordEvery = number;
        } else {
            return "unknown option '" + arg + "' (see --help)";
        }
    }
    // The two sides are equal when both sources are given (true, true) or neither is (false,
    // false); exactly one makes them differ.
    if (haveMap == (o.randomCount >= 0))
        return "give exactly one of --map FILE and --random N (see --help)";
    if (o.randomCount >= 0 && (o.randomCount < 10 || o.randomCount > 7500))
        return "--random takes a city count from 10 to 7500, not " + std::to_string(o.randomCount);
    // Checked after the loop, so --record-every may come before --record.
    if (o.recordEvery > 0 && o.recordPath.empty())
        return "--record-every needs --record FILE (see --help)";
    return {};
}

}  // namespace

// Apart from kBoundMaxCities the figures here are plain text. Limits such as 10..7500 have to
// follow ParseArguments by hand, and 880 x 660 the snapshot constants.
std::string BatchUsage()
{
    return "usage: tavrio --batch (--map FILE | --random N) [--tour FILE] [--seed S]\n"
           "                      [--init METHOD] [--improve LIST]\n"
           "                      [--iterate K] [--iterate-seconds T]\n"
           "                      [--generations G] [--seconds T] [--out FILE]\n"
           "                      [--out-tsplib PREFIX] [--out-route FILE.csv]\n"
           "                      [--out-picture FILE] [--threads N]\n"
           "                      [--record FILE [--record-every K]] [--progress]\n"
           "                      [--bound]\n"
           "                      [--picture-log on|off]\n"
           "Runs one search without a window and prints the final status line.\n"
           "  --map FILE       start from the cities and tour of a map file, or import\n"
           "                   a TSPLIB instance (.tsp) or a coordinate file (CSV with\n"
           "                   x,y or lon,lat columns), each recognised by its content\n"
           "  --tour FILE      with a TSPLIB map: start from this .tour or .opt.tour\n"
           "  --random N       start from N random cities (10..7500)\n"
           "  --seed S         make the run reproducible (0..4294967295)\n"
           "  --init METHOD    build the start tour: nn (nearest neighbour from city 0),\n"
           "                   greedy (shortest edges first) or sfc (Hilbert curve order)\n"
           "  --improve LIST   then polish it: 2opt, oropt, lk (Lin-Kernighan) or a\n"
           "                   list such as 2opt,oropt,lk; the list is repeated until\n"
           "                   no method shortens the tour\n"
           "  --iterate K      then run K kicks of the iterated Lin-Kernighan search\n"
           "                   (reproducible with --seed)\n"
           "  --iterate-seconds T  run the iterated search for at most T seconds; with\n"
           "                   --iterate, whichever limit comes first ends it. Ctrl-C or\n"
           "                   SIGTERM ends it with its best tour, which is printed and\n"
           "                   written as the result; the search then stops at generation 1\n"
           "  --generations G  stop after G complete generations; 0 stops once the run\n"
           "                   has started (generation 1), e.g. after --init, --improve\n"
           "                   and --iterate\n"
           "  --seconds T      stop after T seconds\n"
           "  --out FILE       write the final map (cities and best tour)\n"
           "  --out-tsplib PREFIX  write PREFIX.tsp and PREFIX.tour (best tour)\n"
           "  --out-route FILE.csv  write the best tour as order,index,name,x,y from city 0,\n"
           "                   in the coordinate file's own coordinates (else map fractions)\n"
           "  --out-picture FILE  draw the final map view, 880 x 660, as FILE ending in\n"
           "                   .png, .svg or .pdf (vector drawings)\n"
           "  --threads N      share the search among N threads (default: one per core;\n"
           "                   1: the worker alone); the result is the same for every N\n"
           "  --record FILE    film the run as an animation, FILE ending in .gif or .webp\n"
           "                   (lossless): 880 x 660 frames of the map with its status\n"
           "                   strip, as the picture log draws it, 10 frames a second;\n"
           "                   one at the start, one every K generations, and the end\n"
           "  --record-every K  a frame every K generations (default 1)\n"
           "  --progress       print the status line to stderr once a second; during\n"
           "                   the iterated search, its kicks, length and time\n"
           "  --bound          before the search, compute a proven lower bound on the\n"
           "                   tour length; after it, print the bound, the final tour\n"
           "                   and the gap between them (see below)\n"
           "  --picture-log on|off  save the snapshots of every catastrophe, or not, for\n"
           "                   this run, whatever \"setting.cfg\" says (it is not changed);\n"
           "                   they pause when the disk has less than 1 GiB or 5% free\n"
           "Without --generations and --seconds it runs until Ctrl-C or SIGTERM.\n"
           "For a TSPLIB instance a second line gives the tour in the instance's units:\n"
           "  tsplib NAME length L optimum O gap G%\n"
           "where \"optimum O gap G%\" is left out unless NAME.opt.tour lies beside\n"
           "the .tsp. For a coordinate file it is the tour in the file's units:\n"
           "  coordinates length L      (or \"L km\" for longitude/latitude, a planar\n"
           "                            approximation about the mean latitude)\n"
           "With --bound one more line follows:\n"
           "  bound B tour T gap<=G%\n"
           "No tour is shorter than B, so the tour is at most G% longer than the best\n"
           "possible. B and T are whole numbers in a TSPLIB instance's own distances,\n"
           "else map units with six decimals. On maps of at most 15 cities B is the\n"
           "optimum, and \" optimal\" ends the line when the tour reaches it. Above\n"
           "the largest map it can do in a few minutes it reads\n"
           "  bound unavailable (N cities; at most " + std::to_string(kBoundMaxCities) + ")\n"
           "and the search runs as usual.\n"
           "\"setting.cfg\" and the picture log's snapshots go beside the executable when\n"
           "its folder may be written; else the settings go to ~/.config/tavrio/ and the\n"
           "snapshots to Tavrio/ in the pictures folder (or to ~/.local/share/tavrio/).\n";
}

// Returns 0 on success, 2 when the input is refused or the search cannot start, and 1 when a
// result was computed and printed but a file could not be written. Nothing is printed to stdout
// before the search has ended, except the help.
int RunBatch(int argc, char** argv, const std::function<void(CTourSolver&, bool)>& prepareDrawing)
{
    BatchOptions o;
    bool help = false;
    // Help is looked at before the error, though the two never come together: parsing returns an
    // empty message with it.
    const std::string error = ParseArguments(argc, argv, o, help);
    if (help) {
        std::fputs(BatchUsage().c_str(), stdout);
        return 0;
    }
    if (!error.empty())
        return Fail(error);

    // The series feed the picture log's charts; the screen width a window
    // would give them does not change the search.
    CTrendSeries bestSeries, avgSeries;
    // Declared after the two series it is given, so it is destroyed before them.
    CTourSolver solver;
    solver.AttachSeries(bestSeries, avgSeries, 1920);
    std::optional<TsplibInstance> tsplib;
    std::optional<CoordinateSet> coordinates;
    // The order of the tests decides how a file is read: TSPLIB first, then a coordinate file, and
    // the program's own map format for whatever neither test claims.
    if (!o.mapPath.empty() && DetectTsplibFileKind(o.mapPath) != TsplibKind::None) {
        TsplibImport imported;
        std::string reason;
        if (!ImportTsplib(o.mapPath, o.tourPath, imported, reason))
            return Fail("cannot import TSPLIB file: " + reason);
        if (!solver.ReplaceMap(imported.instance.cities, imported.tour))
            return Fail("cannot import TSPLIB file '" + o.mapPath + "'");
        // Moved only now, because ReplaceMap above still needed the instance's cities.
        tsplib = std::move(imported.instance);
    } else if (!o.tourPath.empty()) {
        // Reached for a map that is not TSPLIB and for --random alike, so a tour file is refused
        // rather than silently ignored.
        return Fail("--tour needs a TSPLIB instance as --map");
    } else if (!o.mapPath.empty() && LooksLikeCoordinateFile(o.mapPath)) {
        CoordinateFileProblem problem;
        CoordinateSet places;
        std::vector<int32_t> order;
        // A coordinate file brings no tour, so the cities are visited in file order: three rows
        // give 0, 1, 2. A failed read leaves `order` empty, which the test below takes as the
        // failure sign, as it does a file without cities.
        if (ReadCoordinateFile(o.mapPath, places, problem))
            for (std::size_t i = 0; i < places.cities.size(); ++i)
                order.push_back(static_cast<int32_t>(i));
        if (order.empty() || !solver.ReplaceMap(places.cities, order))
            return Fail("cannot import coordinate file '" + o.mapPath + "': " + CoordinateProblemText(problem));
        coordinates = std::move(places);
    } else if (!o.mapPath.empty()) {
        if (!solver.ReadMapFile(o.mapPath))
            return Fail("cannot read map file '" + o.mapPath + "': missing, unreadable or malformed");
    } else {
        // The same --seed also serves the iterated search and the solver further down, so one
        // number fixes the map and what is done with it.
        CRandom mainRandom(o.seed ? *o.seed : static_cast<uint32_t>(std::time(nullptr)));
        GenerateRandomMap(solver, static_cast<int>(o.randomCount), mainRandom);
    }
    if (solver.cityCount < 2)
        return Fail("the map needs at least two cities");
    if (!o.outPath.empty() && !CanCreate(o.outPath))
        return Fail("cannot write '" + o.outPath + "': its folder is missing or not writable");
    // One test covers PREFIX.tour as well: both files go to the same folder, and CanCreate looks
    // at the folder, not at the file.
    if (!o.tsplibPrefix.empty() && !CanCreate(o.tsplibPrefix + ".tsp"))
        return Fail("cannot write '" + o.tsplibPrefix + ".tsp': its folder is missing or not writable");
    for (const std::string& path : {o.routePath, o.picturePath})
        if (!path.empty() && !CanCreate(path))
            return Fail("cannot write '" + path + "': its folder is missing or not writable");
    if (!o.recordPath.empty() && !CanCreate(o.recordPath))
        return Fail("cannot write '" + o.recordPath + "': its folder is missing or not writable");

    // The film is made on the worker; a failure there is told at once and
    // the search goes on.
    CAnimationWriter film;
    // Declared after `film`, on which it is built, so that it is destroyed first.
    std::unique_ptr<CRunRecorder> recorder;
    if (!o.recordPath.empty()) {
        if (!film.Begin(o.recordPath, QSize(kSnapshotWidth, kSnapshotHeight), 100))
            return Fail("cannot write '" + o.recordPath + "'");
        // A copy for the callback to capture by value, since the callback is kept by the recorder
        // and outlives this block.
        const std::string path = o.recordPath;
        recorder = std::make_unique<CRunRecorder>(film, o.recordEvery > 0 ? o.recordEvery : 1, [path] {
            std::fprintf(stderr, "tavrio: cannot write '%s'; the recording stops, the search goes on\n", path.c_str());
        });
        recorder->Install(solver);
    }

    if (o.init || !o.improve.empty()) {
        // One view supplies both cities and tour. Without --init the polish starts from the map's
        // own tour; with it, from the newly built one.
        const SolverView start = solver.View();
        std::vector<int32_t> tour = start.bestTour;
        if (o.init)
            RunTourMethod(*o.init, start.cities, 0, tour);
        // With --init alone the list is empty and the built tour goes on unpolished.
        PolishTour(o.improve, start.cities, tour);
        if (!solver.ReplaceTour(tour))
            return Fail("cannot install the start tour");
    }

    // The bound depends only on the cities, which the search leaves alone.
    std::optional<MapBound> bound;
    // An outcome other than Done empties the optional again. The printing at the end relies on
    // this: requested but empty gives the "unavailable" line.
    if (o.bound) {
        bound.emplace();
        if (ComputeMapBound(solver.View().cities, tsplib ? &*tsplib : nullptr, *bound, {}, o.threads) !=
            MapBoundOutcome::Done)
            bound.reset();
    }

    // From here a signal ends what runs with the best tour so far.
    std::signal(SIGINT, OnSignal);
    // The polish and the bound above run before these handlers are in place, so a signal during
    // them does not set the flag.
    std::signal(SIGTERM, OnSignal);

    // The defaults, -1 kicks and 0 seconds, skip this block. An explicit --iterate 0 enters it
    // with a limit of no kicks.
    if (o.iterateKicks >= 0 || o.iterateSeconds > 0) {
        const SolverView start = solver.View();
        std::vector<int32_t> tour = start.bestTour;
        std::atomic<long long> kicks{0};
        // Starts at the length of the tour handed in, so a progress line is right even before the
        // first improvement. Both counters are atomic because the worker updates them while this
        // thread prints.
        std::atomic<double> length{TourLength(start.cities, tour)};
        IteratedLinKernighanOptions options;
        options.seed = o.seed ? *o.seed : static_cast<uint32_t>(std::time(nullptr));
        options.maxKicks = o.iterateKicks;
        options.maxSeconds = o.iterateSeconds;
        options.kicksMade = &kicks;
        options.onBetter = [&length](const std::vector<int32_t>&, double better) { length = better; };
        HeuristicControl control;
        // The search watches the signal flag itself, so an interrupt needs no relay through the
        // loop below.
        control.cancel = &g_interrupted;
        // On a thread of its own, so this one can tell the progress.
        std::atomic<bool> finished{false};
        // Captures this block's locals by reference, which holds because the block is not left
        // before the join. While the worker runs, `tour` belongs to it and this thread reads only
        // the atomics.
        std::thread worker([&] {
            IteratedLinKernighan(start.cities, tour, options, control);
            finished = true;
        });
        const auto began = std::chrono::steady_clock::now();
        auto nextProgress = began + std::chrono::seconds(1);
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto now = std::chrono::steady_clock::now();
            if (o.progress && now >= nextProgress) {
                const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - began).count();
                std::fprintf(stderr, "迭代Lin-Kernighan 扰动%lld次 里程%s 用时%s\n", kicks.load(),
                             FormatFixed6(length.load()).c_str(), FormatElapsed(seconds).c_str());
                // Counted from the time that was due, not from `now`, so delays do not add up: a
                // line due at 1.000 s and printed at 1.004 s is followed by one due at 2.000 s.
                nextProgress += std::chrono::seconds(1);
            }
        }
        // `tour` may be read only after this; the loop's flag alone says that the search has
        // returned, not that the thread has ended.
        worker.join();
        if (!solver.ReplaceTour(tour))
            return Fail("cannot install the iterated search's tour");
    }

    // These settings and the drawing hook must be in place before Launch starts the run.
    solver.runSeed = o.seed;
    solver.generationLimit = o.generations;
    solver.threads = o.threads;
    solver.pictureLogOverride = o.pictureLog;
    // The function may be empty. It learns of a film or a picture file here because both need
    // drawing, the picture even though it is made after the search.
    if (prepareDrawing)
        prepareDrawing(solver, recorder != nullptr || !o.picturePath.empty());

    // The --seconds limit counts from here: time spent on the polish, the bound and the iterated
    // search is not taken off it.
    const auto started = std::chrono::steady_clock::now();
    auto nextProgress = started + std::chrono::seconds(1);
    // The picture log writes where the window's would; the files named on
    // the command line are read before and written after, from here.
    CWorkDirectoryScope workDirectory(solver.GetExeDir());
    // Interrupted already: the tour stays as the iterated search left it.
    solver.Launch(o.stopAfterStart || g_interrupted);
    while (solver.IsBusy()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto now = std::chrono::steady_clock::now();
        // The elapsed time is compared as a double, so a limit of 0.5 works; whole seconds would
        // round it away. The request only asks: the loop goes on until the solver is no longer
        // busy.
        if (g_interrupted || (o.seconds > 0 && std::chrono::duration<double>(now - started).count() >= o.seconds))
            solver.stopRequested = true;
        if (o.progress && now >= nextProgress) {
            std::fprintf(stderr, "%s\n", solver.FormatStatusLine().c_str());
            nextProgress += std::chrono::seconds(1);
        }
    }
    solver.Join();
    // Must come before the files below are written, or a relative path such as "best.map" would be
    // taken from the solver's folder instead of the caller's.
    workDirectory.Leave();
    // The recorder is finished even when the run was refused. A failed film is only remembered
    // here, so the other results are still printed and written, and it shows in the exit status at
    // the very end.
    const bool recorded = recorder == nullptr || recorder->Finish(solver);
    if (solver.lastRunRefused)
        return Fail("the search could not start: the population does not fit in memory");

    std::printf("%s\n", solver.FormatStatusLine().c_str());
    // The lines, the exported files and the picture are made from this one view, so they describe
    // the same tour.
    const SolverView result = solver.View();
    if (tsplib)
        std::printf("%s\n", FormatTsplibBatchLine(*tsplib, result.cities, result.bestTour).c_str());
    // Null unless the map came from a coordinate file; the route export is handed the same
    // pointer.
    const CoordinateSet* places = coordinates ? &*coordinates : nullptr;
    const std::string placesSuffix = CoordinateStatusSuffix(places, result.cities, result.bestTour);
    // The suffix is worded for the status strip; its first four characters are cut so that the
    // rest can follow "coordinates length". A non-empty suffix must have at least four, as substr
    // throws on a shorter one.
    if (!placesSuffix.empty())
        std::printf("coordinates length%s\n", placesSuffix.substr(4).c_str());
    // Tests the request, not the bound: a bound that could not be computed still gets its line.
    if (o.bound)
        std::printf("%s\n", bound ? FormatBoundBatchLine(*bound, result.cities, result.bestTour).c_str()
                                  : FormatBoundUnavailableLine(static_cast<int>(result.cities.size())).c_str());
    // Sends the result lines out before any file is written, so they are not held in the buffer
    // while the exports run.
    std::fflush(stdout);
    // From here on the first failure returns 1 and the files after it are not written: map, TSPLIB
    // pair, route, picture, in that order.
    if (!o.outPath.empty() && !solver.WriteMapFile(o.outPath)) {
        std::fprintf(stderr, "tavrio: cannot write '%s'\n", o.outPath.c_str());
        return 1;
    }
    std::string reason;
    // An imported instance is passed along, else null. `reason` is filled by whichever export
    // fails and is printed as it stands.
    if (!o.tsplibPrefix.empty() &&
        !ExportTsplib(o.tsplibPrefix, tsplib ? &*tsplib : nullptr, result.cities, result.bestTour, reason)) {
        std::fprintf(stderr, "tavrio: %s\n", reason.c_str());
        return 1;
    }
    if (!o.routePath.empty() && !ExportRoute(o.routePath, places, result.cities, result.bestTour, reason)) {
        std::fprintf(stderr, "tavrio: %s\n", reason.c_str());
        return 1;
    }
    if (!o.picturePath.empty()) {
        // The view as the snapshots draw it, with the strip's suffixes.
        const std::string status = FormatStatusLine(result) +
                                   TsplibStatusSuffix(tsplib ? &*tsplib : nullptr, result.cities, result.bestTour) +
                                   placesSuffix;
        // The format can be dereferenced untested because ParseArguments refused paths without
        // one.
        const QByteArray bytes = MapPictureBytes(*PictureFormatOf(o.picturePath), result, status, kSnapshotWidth,
                                                 kSnapshotHeight);
        if (!SavePictureBytes(o.picturePath, bytes, reason)) {
            std::fprintf(stderr, "tavrio: cannot write '%s': %s\n", o.picturePath.c_str(), reason.c_str());
            return 1;
        }
    }
    // Reached only when the files asked for were written; a film that failed earlier still turns
    // the status into 1.
    return recorded ? 0 : 1;
}
