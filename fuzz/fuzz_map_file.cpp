// Map-file text as the reader meets it: the parser alone, then the same
// bytes through ReadMapFile into one long-lived solver, whose state must stay
// usable by the search and the map view whatever the file held.
#include "FuzzCheck.h"
#include "MapFile.h"
#include "TourSolver.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

bool IsPermutation(const std::vector<int32_t>& tour, std::size_t n)
{
    if (tour.size() < n)
        return false;
    std::vector<char> seen(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t t = tour[i];
        if (t < 0 || static_cast<std::size_t>(t) >= n || seen[static_cast<std::size_t>(t)])
            return false;
        seen[static_cast<std::size_t>(t)] = 1;
    }
    return true;
}

void CheckSolver(const CTourSolver& s)
{
    FUZZ_CHECK(s.CityCount() >= 0 && s.Capacity() >= s.CityCount());
    const SolverView v = s.View();
    const auto n = static_cast<std::size_t>(s.CityCount());
    FUZZ_CHECK(v.cities.size() == n);
    FUZZ_CHECK(IsPermutation(v.bestTour, n));
    FUZZ_CHECK(IsPermutation(v.eliteTour, n));
    FUZZ_CHECK(!std::isnan(v.bestFitness));
}

bool SameView(const SolverView& a, const SolverView& b)
{
    if (a.cities.size() != b.cities.size() || a.bestTour != b.bestTour || a.eliteTour != b.eliteTour)
        return false;
    for (std::size_t i = 0; i < a.cities.size(); ++i)
        if (a.cities[i].x != b.cities[i].x || a.cities[i].y != b.cities[i].y)
            return false;
    return a.bestFitness == b.bestFitness && a.generation == b.generation && a.elapsed == b.elapsed;
}

// An in-memory file the reader opens by path, so every input goes through
// the real file reading without touching the disk.
class MemoryFile {
public:
    MemoryFile() : m_fd(::memfd_create("fuzz-map", MFD_CLOEXEC)) { FUZZ_CHECK(m_fd >= 0); }
    ~MemoryFile() { ::close(m_fd); }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(m_fd); }
    void Set(const uint8_t* data, std::size_t size)
    {
        FUZZ_CHECK(::ftruncate(m_fd, 0) == 0);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
            FUZZ_CHECK(n > 0);
            done += static_cast<std::size_t>(n);
        }
    }

private:
    int m_fd;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // No settings file is read from here.
    static CTourSolver solver("/nonexistent-tavrio-fuzz/");
    static MemoryFile file;

    const std::string text(reinterpret_cast<const char*>(data), size);
    MapData parsed;
    const bool ok = ParseMapText(text, parsed);
    // Asked why, the parser decides the same and names a line of the text.
    MapData same;
    MapFileProblem problem;
    FUZZ_CHECK(ParseMapText(text, same, &problem) == ok);
    FUZZ_CHECK(ok == (problem.kind == MapFileProblem::Kind::None));
    const long long lineCount = 1 + static_cast<long long>(std::count(text.begin(), text.end(), '\n'));
    if (problem.kind == MapFileProblem::Kind::Syntax || problem.kind == MapFileProblem::Kind::TourEntry ||
        problem.kind == MapFileProblem::Kind::Range)
        FUZZ_CHECK(problem.line >= 1 && problem.line <= lineCount);
    if (ok) {
        FUZZ_CHECK(!parsed.cities.empty());
        FUZZ_CHECK(parsed.tour.size() == parsed.cities.size());
        FUZZ_CHECK(IsPermutation(parsed.tour, parsed.cities.size()));
        for (const CityPos& c : parsed.cities)
            FUZZ_CHECK(std::fabs(c.x) <= kMaxMapCoordinate && std::fabs(c.y) <= kMaxMapCoordinate);

        // What the program writes it must read back: same tour, and the
        // coordinates, once rounded to six decimals, stay put.
        const std::string written = FormatMapText(parsed.cities, parsed.tour);
        MapData again;
        FUZZ_CHECK(ParseMapText(written, again));
        FUZZ_CHECK(again.tour == parsed.tour);
        FUZZ_CHECK(FormatMapText(again.cities, again.tour) == written);
    }

    const SolverView before = solver.View();
    file.Set(data, size);
    const MapFileRead fromFile = ReadMapFile(file.Path());
    FUZZ_CHECK(fromFile.problem.kind == problem.kind && fromFile.problem.line == problem.line);
    const bool read = fromFile && solver.ReplaceMap(fromFile.map.cities, fromFile.map.tour);
    FUZZ_CHECK(read == ok);
    CheckSolver(solver);
    if (read) {
        FUZZ_CHECK(static_cast<std::size_t>(solver.CityCount()) == parsed.cities.size());
        const SolverView after = solver.View();
        FUZZ_CHECK(after.bestTour == parsed.tour);
        FUZZ_CHECK(after.generation == 1 && after.bestGeneration == 1 && after.elapsed == 0);
    } else {
        // A refused file leaves the map as it was.
        FUZZ_CHECK(SameView(before, solver.View()));
    }
    return 0;
}
