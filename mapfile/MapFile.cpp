#include "MapFile.h"

#include "AtomicFile.h"
#include "FileText.h"
#include "NumberText.h"

#include <cmath>

bool ParseMapText(const std::string& text, MapData& out)
{
    MapData data;
    std::size_t pos = 0;
    auto skipSpace = [&] {
        while (pos < text.size() && IsScanSpace(text[pos]))
            ++pos;
    };
    skipSpace();
    while (pos < text.size()) {
        CityPos city;
        int t = 0;
        if (!ScanDouble(text, pos, city.x) || pos >= text.size() || text[pos] != ',')
            return false;
        ++pos;
        if (!ScanDouble(text, pos, city.y) || pos >= text.size() || text[pos] != ',')
            return false;
        ++pos;
        if (!ScanInt(text, pos, t))
            return false;
        if (!std::isfinite(city.x) || !std::isfinite(city.y))
            return false;
        data.cities.push_back(city);
        data.tour.push_back(t);
        skipSpace();
    }
    if (data.cities.empty())
        return false;
    if (!IsPermutation(data.tour.data(), data.tour.size()))
        return false;
    out = std::move(data);
    return true;
}

std::string FormatMapText(const std::vector<CityPos>& cities, const std::vector<int32_t>& tour)
{
    std::string text;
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

bool CTourSolver::WriteMapFile(const std::string& path) const
{
    const SolverView v = View();
    return WriteFileAtomically(path, FormatMapText(v.cities, v.bestTour));
}

bool CTourSolver::ReadMapFile(const std::string& path)
{
    if (IsFrozen())
        return false;
    std::string text;
    if (!ReadFileText(path, text, kMaxMapFileBytes))
        return false;
    MapData data;
    if (!ParseMapText(text, data))
        return false;
    return ReplaceMap(data.cities, data.tour);
}

bool GenerateRandomMap(CTourSolver& solver, int count, CRandom& rng)
{
    if (solver.IsFrozen())
        return false;
    solver.Clear();
    for (int i = 0; i < count; ++i) {
        const int r1 = rng.Next();
        const int r2 = rng.Next();
        solver.AddCity((r2 % 9800 + 100) * 0.0001, (r1 % 9800 + 100) * 0.0001);
    }
    return true;
}
