#pragma once
#include "Random.h"
#include "TourSolver.h"

#include <cstddef>
#include <string>
#include <vector>

// The cities and tour column of a map file.
struct MapData {
    std::vector<CityPos> cities;
    std::vector<int32_t> tour;
};

// Longer map files are refused: about ten million cities, more than a
// population of their tours could hold in memory.
constexpr std::size_t kMaxMapFileBytes = std::size_t{256} << 20;

// Why a map file could not be read or written.
struct MapFileProblem {
    enum class Kind {
        None,
        System,     // the file could not be opened, read or written: `systemError`
        Syntax,     // `line` breaks the grammar or holds a coordinate that is not finite
        NoCity,     // nothing but white space
        TourEntry,  // the tour entry of `line` is out of range or repeated
        Range,      // a coordinate of `line` is so large that distances would overflow
    };
    Kind kind = Kind::None;
    int systemError = 0;  // an errno value
    long long line = 0;   // counted from 1
};

// Coordinates beyond this magnitude are refused: a distance between two
// such cities, squared as the search does, would overflow.
constexpr double kMaxMapCoordinate = 1e100;

// Parses map-file text: one "x, y, t" line per city, after an optional UTF-8
// byte-order mark. Refuses (false) the whole text when a line breaks the
// grammar, a coordinate is not finite or beyond kMaxMapCoordinate, there is
// no city, or the tour column is not a permutation of 0..n-1; `problem`, if
// given, then says why.
bool ParseMapText(const std::string& text, MapData& out, MapFileProblem* problem = nullptr);

// A map file as read: its cities and tour, or why there are none.
struct MapFileRead {
    MapData map;             // empty unless read
    MapFileProblem problem;  // Kind::None when read
    explicit operator bool() const { return problem.kind == MapFileProblem::Kind::None; }
};

// Reads and parses the map file at `path` (at most kMaxMapFileBytes). The
// caller installs the result (CTourSolver::ReplaceMap), which refuses while
// the set is frozen.
MapFileRead ReadMapFile(const std::string& path);
// Writes FormatMapText of the map to `path`, replacing a regular file whole
// or not at all (WriteFileAtomically). Kind::None when written.
MapFileProblem WriteMapFile(const std::string& path, const std::vector<CityPos>& cities,
                            const std::vector<int32_t>& tour);

// One "%lf, %lf, %d\n" line per city.
std::string FormatMapText(const std::vector<CityPos>& cities, const std::vector<int32_t>& tour);

// Replaces the map by `count` random cities drawn from `rng`, each keeping a
// margin of 0.01 from the edges. Does nothing (false) while running.
bool GenerateRandomMap(CTourSolver& solver, int count, CRandom& rng);
