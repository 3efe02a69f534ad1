#include "BatchMode.h"

#include "AtomicFile.h"
#include "BatchOptions.h"
#include "BatchReport.h"
#include "CoordinateFile.h"
#include "FileText.h"
#include "LinKernighan.h"
#include "MapBound.h"
#include "NumberText.h"
#include "MapFile.h"
#include "Places.h"
#include "SolverSettings.h"
#include "TourMethods.h"
#include "TourSolver.h"
#include "TsplibInstance.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
// What a tour method checks; a lock-free atomic may be set from a handler.
std::atomic<bool> g_cancelMethod{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnSignal(int)
{
    g_interrupted = 1;
    g_cancelMethod.store(true, std::memory_order_relaxed);
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "tavrio: %s\n", message.c_str());
    return 2;
}

std::string MapProblemText(const MapFileProblem& problem)
{
    const std::string line = "line " + std::to_string(problem.line);
    switch (problem.kind) {
    case MapFileProblem::Kind::System:
        return std::strerror(problem.systemError);
    case MapFileProblem::Kind::Syntax:
        return line + " is not a valid city line";
    case MapFileProblem::Kind::NoCity:
        return "the file holds no city";
    case MapFileProblem::Kind::TourEntry:
        return line + ": the tour entry is out of range or repeated";
    case MapFileProblem::Kind::Range:
        return line + ": a coordinate is too large (beyond 1e100)";
    case MapFileProblem::Kind::None:
        break;
    }
    return "malformed";
}

// The first line that is not blank starts with a word, as a TSPLIB
// keyword does, and not with a number (nan and inf are numbers too).
bool StartsWithWord(const std::string& text)
{
    std::size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i >= text.size() || !std::isalpha(static_cast<unsigned char>(text[i])))
        return false;
    std::string word;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])) && word.size() < 9)
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
    return word != "nan" && word != "inf" && word != "infinity";
}

// Reads --map once (a pipe cannot be read twice), tells by its content a
// TSPLIB instance from a map file, and loads it. Empty, or why not.
std::string LoadMap(const BatchOptions& o, CTourSolver& solver, std::optional<TsplibInstance>& tsplib,
                    std::optional<CoordinateSet>& coordinates)
{
    std::string text;
    const bool read = o.mapPath == "-" ? ReadDescriptorText(STDIN_FILENO, text, kMaxMapFileBytes)
                                       : ReadFileText(o.mapPath, text, kMaxMapFileBytes);
    const std::string shown = o.mapPath == "-" ? "standard input" : "'" + o.mapPath + "'";
    if (!read)
        return "cannot read map file " + shown + ": " +
               (errno != 0 ? std::strerror(errno) : "larger than a map file may be");
    // Editors on other systems start a UTF-8 file with a byte-order mark.
    const std::string body = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
    const TsplibKind kind = DetectTsplibKind(body);
    if (kind == TsplibKind::Tour)
        return "map file " + shown + " is a TSPLIB tour; give the instance as --map and the tour as --tour";
    // Our own map files keep their name: a broken one is told as such, not
    // read as the places of some other layout.
    const std::size_t dot = o.mapPath.rfind('.');
    const bool mapName = dot != std::string::npos && o.mapPath.find('/', dot) == std::string::npos &&
                         strcasecmp(o.mapPath.c_str() + dot, ".map") == 0;
    if (kind == TsplibKind::None && !mapName && LooksLikeCoordinateText(body)) {
        CoordinateFileProblem problem;
        CoordinateSet places;
        std::vector<int32_t> order;
        if (ParseCoordinateText(body, places, problem))
            for (std::size_t i = 0; i < places.cities.size(); ++i)
                order.push_back(static_cast<int32_t>(i));
        if (order.empty() || !solver.ReplaceMap(places.cities, order))
            return "cannot import coordinate file " + shown + ": " + CoordinateProblemText(problem);
        if (o.tourPath)
            return "--tour needs a TSPLIB instance as --map";
        coordinates = std::move(places);
        return {};
    }
    MapData data;
    MapFileProblem problem;
    if (kind == TsplibKind::None && !ParseMapText(body, data, &problem) && !StartsWithWord(body))
        return "cannot read map file " + shown + ": " + MapProblemText(problem);
    if (kind == TsplibKind::Problem || problem.kind != MapFileProblem::Kind::None) {
        TsplibImport imported;
        std::string reason;
        if (!ImportTsplibRead(o.mapPath, body, o.tourPath.value_or(std::string()), imported, reason))
            return "cannot import TSPLIB file: " + reason;
        if (!solver.ReplaceMap(imported.instance.cities, imported.tour))
            return "cannot import TSPLIB file " + shown;
        tsplib = std::move(imported.instance);
        return {};
    }
    if (o.tourPath)
        return "--tour needs a TSPLIB instance as --map";
    if (!solver.ReplaceMap(data.cities, data.tour))
        return "cannot read map file " + shown;
    return {};
}

// Each file the run will write, checked before the run so that a long
// search is not lost at its end. Empty, or why one cannot be written.
std::string CheckOutputs(const BatchOptions& o)
{
    std::vector<std::string> paths;
    if (o.outPath)
        paths.push_back(*o.outPath);
    if (o.tsplibPrefix) {
        paths.push_back(*o.tsplibPrefix + ".tsp");
        paths.push_back(*o.tsplibPrefix + ".tour");
    }
    if (o.recordPath)
        paths.push_back(*o.recordPath);
    for (const std::optional<std::string>& path : {o.routePath, o.picturePath})
        if (path)
            paths.push_back(*path);
    for (const std::string& path : paths)
        if (const int error = CheckSaveTarget(path))
            return "cannot write '" + path + "': " + std::strerror(error);
    return {};
}

bool IsStandardOutput(const std::optional<std::string>& path)
{
    if (!path)
        return false;
    const SaveTarget target = FindSaveTarget(*path);
    return target.kind == SaveTarget::Kind::Descriptor && target.fd == STDOUT_FILENO;
}

uint32_t DrawSeed()
{
    std::random_device device;
    return static_cast<uint32_t>(device());
}

}  // namespace

int RunBatch(int& argc, char** argv, BatchDrawingMaker makeDrawing)
{
    BatchOptions o;
    std::string error;
    switch (ParseBatchArguments(argc, argv, o, error)) {
    case BatchCommand::Help:
        std::fputs(BatchUsage().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case BatchCommand::Version:
        std::fputs(VersionText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case BatchCommand::Refused:
        return Fail(error);
    case BatchCommand::Run:
        break;
    }
    // Made before the run when it draws; it outlives everything that draws.
    std::unique_ptr<CBatchDrawing> drawing;
    // The series feed the picture log's charts; the screen width a window
    // would give them does not change the search.
    CTourSolver solver;
    solver.KeepSeries(1920);
    const bool pictureLog = o.pictureLog.value_or(GlobalSettings().pictureLog);
    if (pictureLog || o.recordPath || o.picturePath) {
        if (makeDrawing == nullptr)
            return kBatchNeedsDrawing;
        drawing = makeDrawing();
    }
    std::optional<TsplibInstance> tsplib;
    std::optional<CoordinateSet> coordinates;
    const uint32_t seed = o.seed ? *o.seed : DrawSeed();
    if (!o.mapPath.empty()) {
        error = LoadMap(o, solver, tsplib, coordinates);
        if (!error.empty())
            return Fail(error);
    } else {
        CRandom mainRandom(seed);
        GenerateRandomMap(solver, static_cast<int>(o.randomCount), mainRandom);
    }
    if (solver.CityCount() < 2)
        return Fail("the map needs at least two cities");
    error = CheckOutputs(o);
    if (!error.empty())
        return Fail(error);
    // A file written to stdout keeps it to itself; the result goes beside
    // the progress lines.
    std::FILE* const report = IsStandardOutput(o.outPath) || IsStandardOutput(o.recordPath) ? stderr : stdout;
    // From here a signal ends the run with its result; the seed line tells
    // a script that the handlers are in.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    if (!o.seed)
        std::fprintf(stderr, "seed %u\n", seed);

    // The film is made on the worker; a failure there is told at once and
    // the search goes on.
    std::atomic<bool> searchEnded{false};
    if (o.recordPath) {
        const std::string path = *o.recordPath;
        CBatchDrawing* const film = drawing.get();
        std::string problem;
        if (!film->BeginFilm(path, o.recordEvery > 0 ? o.recordEvery : 1, solver,
                             [film, &searchEnded, path] {
                                 std::fprintf(stderr, "tavrio: cannot write '%s': %s%s\n", path.c_str(),
                                              film->FilmProblem().c_str(),
                                              searchEnded ? "" : "; the recording stops, the search goes on");
                             },
                             problem))
            return Fail("cannot write '" + path + "': " + problem);
    }

    const auto started = std::chrono::steady_clock::now();
    if (o.init || !o.improve.empty()) {
        // A signal cancels the method: the tour so far is kept, as the best
        // tour is when the search is stopped.
        HeuristicControl control;
        control.cancel = &g_cancelMethod;
        const SolverView start = solver.View();
        std::vector<int32_t> tour = start.bestTour;
        if (o.init) {
            std::vector<int32_t> built;
            if (RunTourMethod(*o.init, start.cities, 0, built, control))
                tour = std::move(built);
        }
        if (!g_interrupted)
            PolishTour(o.improve, start.cities, tour, control);
        if (!solver.ReplaceTour(tour))
            return Fail("cannot install the start tour");
    }

    // The bound depends only on the cities, which the search leaves alone.
    std::optional<MapBound> bound;
    if (o.bound) {
        bound.emplace();
        if (ComputeMapBound(solver.View().cities, tsplib ? &*tsplib : nullptr, *bound, {}, o.threads) !=
            MapBoundOutcome::Done)
            bound.reset();
    }

    long long kicksDone = 0;
    if (o.iterateKicks >= 0 || o.iterateSeconds > 0) {
        const SolverView start = solver.View();
        std::vector<int32_t> tour = start.bestTour;
        std::atomic<long long> kicks{0};
        std::atomic<double> length{TourLength(start.cities, tour)};
        IteratedLinKernighanOptions options;
        options.seed = seed;
        options.maxKicks = o.iterateKicks;
        options.maxSeconds = o.iterateSeconds;
        options.kicksMade = &kicks;
        options.onBetter = [&length](const std::vector<int32_t>&, double better) { length = better; };
        HeuristicControl control;
        control.cancel = &g_cancelMethod;
        // On a thread of its own, so this one can tell the progress.
        std::atomic<bool> finished{false};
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
                nextProgress += std::chrono::seconds(1);
            }
        }
        worker.join();
        kicksDone = kicks.load();
        if (!solver.ReplaceTour(tour))
            return Fail("cannot install the iterated search's tour");
    }

    solver.runOptions.seed = seed;
    solver.generationLimit = o.generations;
    solver.runOptions.threads = o.threads;
    solver.pictureLogOverride = o.pictureLog;
    if (drawing)
        drawing->Prepare(argc, argv, solver, pictureLog);

    auto resultNow = [&] {
        BatchResult r;
        r.view = solver.View();
        r.seed = seed;
        r.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        r.interrupted = g_interrupted != 0;
        r.tsplib = tsplib ? &*tsplib : nullptr;
        return r;
    };
    auto nextProgress = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // The picture log writes where the window's would; the files named on
    // the command line are read before and written after, from here.
    CWorkDirectoryScope workDirectory(solver.GetExeDir());
    solver.Launch(o.stopAfterStart || g_interrupted);
    // Wakes every 5 ms for the stop and the progress, and at once when the
    // run ends.
    while (!solver.WaitWhileBusy(std::chrono::milliseconds(5))) {
        const auto now = std::chrono::steady_clock::now();
        if (g_interrupted || (o.seconds > 0 && std::chrono::duration<double>(now - started).count() >= o.seconds))
            solver.RequestStop();
        if (o.progress && now >= nextProgress) {
            const std::string line = o.json ? ResultJson(resultNow()).Text() : solver.FormatStatusLine();
            std::fprintf(stderr, "%s\n", line.c_str());
            nextProgress += std::chrono::seconds(1);
        }
    }
    solver.Join();
    workDirectory.Leave();
    searchEnded = true;
    const bool recorded = !drawing || drawing->FinishFilm(solver);
    if (solver.LastRunRefused())
        return Fail("the search could not start: the population does not fit in memory");

    const BatchResult result = resultNow();
    const CoordinateSet* places = coordinates ? &*coordinates : nullptr;
    const std::string placesSuffix = CoordinateStatusSuffix(places, result.view.cities, result.view.bestTour);
    if (o.json) {
        JsonObject json = ResultJson(result);
        if (o.iterateKicks >= 0 || o.iterateSeconds > 0)
            json.Add("iterated_kicks", int64_t{kicksDone});
        if (o.bound) {
            const std::optional<BoundGap> gap =
                bound ? MapBoundGap(*bound, result.view.cities, result.view.bestTour) : std::nullopt;
            if (gap) {
                JsonObject b;
                b.Add("value", gap->bound).Add("tour", gap->tour).Add("gap_percent", gap->percent).Add("optimal", gap->optimal);
                json.Add("bound", b);
            } else {
                json.AddNull("bound");
            }
        }
        std::fprintf(report, "%s\n", json.Text().c_str());
    } else {
        std::fprintf(report, "%s\n", solver.FormatStatusLine().c_str());
        if (tsplib)
            std::fprintf(report, "%s\n",
                         FormatTsplibBatchLine(*tsplib, result.view.cities, result.view.bestTour).c_str());
        if (!placesSuffix.empty())
            std::fprintf(report, "coordinates length%s\n", placesSuffix.substr(4).c_str());
        if (o.bound)
            std::fprintf(report, "%s\n",
                         bound ? FormatBoundBatchLine(*bound, result.view.cities, result.view.bestTour).c_str()
                               : FormatBoundUnavailableLine(static_cast<int>(result.view.cities.size())).c_str());
    }
    errno = 0;
    if (std::fflush(report) != 0 || std::ferror(report)) {
        if (report == stdout)
            std::fprintf(stderr, "tavrio: cannot write to standard output: %s\n",
                         std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    int status = recorded ? 0 : 1;
    if (o.outPath) {
        const MapFileProblem problem = WriteMapFile(*o.outPath, result.view.cities, result.view.bestTour);
        if (problem.kind != MapFileProblem::Kind::None) {
            std::fprintf(stderr, "tavrio: cannot write '%s': %s\n", o.outPath->c_str(),
                         MapProblemText(problem).c_str());
            status = 1;
        }
    }
    std::string reason;
    if (o.tsplibPrefix && !ExportTsplib(*o.tsplibPrefix, tsplib ? &*tsplib : nullptr, result.view.cities,
                                        result.view.bestTour, reason)) {
        std::fprintf(stderr, "tavrio: %s\n", reason.c_str());
        status = 1;
    }
    if (o.routePath && !ExportRoute(*o.routePath, places, result.view.cities, result.view.bestTour, reason)) {
        std::fprintf(stderr, "tavrio: %s\n", reason.c_str());
        status = 1;
    }
    if (o.picturePath) {
        // The view as the snapshots draw it, with the strip's suffixes.
        const std::string line = FormatStatusLine(result.view) +
                                 TsplibStatusSuffix(tsplib ? &*tsplib : nullptr, result.view.cities,
                                                    result.view.bestTour) +
                                 placesSuffix;
        if (!drawing->SavePicture(*o.picturePath, result.view, line, reason)) {
            std::fprintf(stderr, "tavrio: cannot write '%s': %s\n", o.picturePath->c_str(), reason.c_str());
            status = 1;
        }
    }
    return status;
}
