/*
 * Turns map-file text into cities and a tour column and back, and wraps both directions in file
 * calls that report failure as a MapFileProblem. Parsing builds the map in a local object and
 * hands it over only after the last check, so a refused text leaves the caller's map as it was.
 * The random generator is separate and fills an unfrozen solver directly.
 */
#include "MapFile.h"

#include "AtomicFile.h"
#include "FileText.h"
#include "NumberText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

bool Refuse(MapFileProblem* problem, MapFileProblem::Kind kind, long long line = 0)
{
    if (problem) {
        problem->kind = kind;
        problem->line = line;
    }
    return false;
}

}  // namespace

bool ParseMapText(const std::string& text, MapData& out, MapFileProblem* problem)
{
    MapData data;
    // The line each city starts on, kept only to say where a tour entry is bad.
    std::vector<long long> lines;
    // Editors on other systems start a UTF-8 file with a byte-order mark.
    std::size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::size_t counted = pos;
    long long line = 1;
    auto skipSpace = [&] {
        while (pos < text.size() && IsScanSpace(text[pos]))
            ++pos;
    };
    skipSpace();
    while (pos < text.size()) {
        // Counts only the newlines passed since the previous city, so line numbers cost one pass
        // over the text in total.
        line += std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                           text.begin() + static_cast<std::ptrdiff_t>(pos), '\n');
        counted = pos;
        CityPos city;
        int t = 0;
        if (!ScanDouble(text, pos, city.x) || pos >= text.size() || text[pos] != ',')
            return Refuse(problem, MapFileProblem::Kind::Syntax, line);
        ++pos;
        if (!ScanDouble(text, pos, city.y) || pos >= text.size() || text[pos] != ',')
            return Refuse(problem, MapFileProblem::Kind::Syntax, line);
        ++pos;
        if (!ScanInt(text, pos, t))
            return Refuse(problem, MapFileProblem::Kind::Syntax, line);
        if (!std::isfinite(city.x) || !std::isfinite(city.y))
            return Refuse(problem, MapFileProblem::Kind::Syntax, line);
        if (std::fabs(city.x) > kMaxMapCoordinate || std::fabs(city.y) > kMaxMapCoordinate)
            return Refuse(problem, MapFileProblem::Kind::Range, line);
        data.cities.push_back(city);
        data.tour.push_back(t);
        if (problem)
            lines.push_back(line);
        skipSpace();
    }
    if (data.cities.empty())
        return Refuse(problem, MapFileProblem::Kind::NoCity);
    std::size_t bad = 0;
    // `lines` runs parallel to the tour but is filled only when a problem is wanted, so it may be
    // indexed only then.
    if (!IsPermutation(data.tour.data(), data.tour.size(), &bad))
        return Refuse(problem, MapFileProblem::Kind::TourEntry, problem ? lines[bad] : 0);
    out = std::move(data);
    return true;
}

std::string FormatMapText(const std::vector<CityPos>& cities, const std::vector<int32_t>& tour)
{
    std::string text;
    // A line like "0.123456, 0.654321, 12345" takes 8 + 2 + 8 + 2 + 5 + 1 = 26 bytes; longer ones
    // just make the string grow.
    text.reserve(cities.size() * 26);
    for (std::size_t i = 0; i < cities.size(); ++i) {
        text += FormatFixed6(cities[i].x);
        text += ", ";
        text += FormatFixed6(cities[i].y);
        text += ", ";
        text += std::to_string(tour[i]);
        text += '\n';
    }
    return text;
}

MapFileProblem WriteMapFile(const std::string& path, const std::vector<CityPos>& cities,
                            const std::vector<int32_t>& tour)
{
    MapFileProblem problem;
    // Cleared so that a value left by an earlier call is not taken for the cause; a failure that
    // sets none becomes EIO.
    errno = 0;
    if (!WriteFileAtomically(path, FormatMapText(cities, tour))) {
        problem.kind = MapFileProblem::Kind::System;
        problem.systemError = errno != 0 ? errno : EIO;
    }
    return problem;
}

MapFileRead ReadMapFile(const std::string& path)
{
    MapFileRead read;
    std::string text;
    errno = 0;
    if (!ReadFileText(path, text, kMaxMapFileBytes)) {
        read.problem.kind = MapFileProblem::Kind::System;
        // Only a file past the size limit fails without an error of its own.
        read.problem.systemError = errno != 0 ? errno : EFBIG;
        return read;
    }
    // The return value can be dropped: a refusal is recorded in read.problem, and read.map then
    // stays empty.
    ParseMapText(text, read.map, &read.problem);
    return read;
}

bool GenerateRandomMap(CTourSolver& solver, int count, CRandom& rng)
{
    if (solver.IsFrozen())
        return false;
    solver.Clear();
    for (int i = 0; i < count; ++i) {
        // Drawn in separate statements because the evaluation order of call arguments is
        // unspecified, and swapped draws would change the map. For r >= 0, r % 9800 + 100 runs
        // from 100 to 9899, giving 0.01 to 0.9899.
        const int r1 = rng.Next();
        const int r2 = rng.Next();
        solver.AddCity((r2 % 9800 + 100) * 0.0001, (r1 % 9800 + 100) * 0.0001);
    }
    return true;
}
