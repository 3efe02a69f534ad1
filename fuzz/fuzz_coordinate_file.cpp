// Coordinate files as the importer meets them: any bytes. What is accepted
// must fit the map, and its route must read back as the same places.
#include "CoordinateFile.h"
#include "FuzzCheck.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)LooksLikeCoordinateText(text);
    CoordinateSet set;
    CoordinateFileProblem problem;
    if (!ParseCoordinateText(text, set, problem)) {
        FUZZ_CHECK(problem.kind != CoordinateFileProblem::Kind::None);
        FUZZ_CHECK(!CoordinateProblemText(problem).empty());
        FUZZ_CHECK(set.coords.empty());
        return 0;
    }
    const std::size_t n = set.coords.size();
    FUZZ_CHECK(n >= 2 && n <= kTsplibMaxNodes);
    FUZZ_CHECK(set.names.size() == n && set.cities.size() == n);
    for (const CityPos& c : set.cities)
        FUZZ_CHECK(c.x >= 0.01 && c.x <= 0.99 && c.y >= 0.01 && c.y <= 0.99);
    std::vector<int32_t> tour(n);
    std::iota(tour.begin(), tour.end(), 0);
    const std::optional<double> length = set.Length(tour);
    FUZZ_CHECK(length && std::isfinite(*length) && *length >= 0.0);
    FUZZ_CHECK(!CoordinateStatusSuffix(&set, set.cities, tour).empty());

    // The route, read back, holds the same places (it has its own header).
    CoordinateSet again;
    const bool reread = ParseCoordinateText(FormatRouteCsv(&set, set.cities, tour), again, problem);
    FUZZ_CHECK(reread);
    FUZZ_CHECK(again.coords.size() == n);
    for (std::size_t i = 0; i < n; ++i)
        FUZZ_CHECK(again.names[i] == set.names[i] && again.coords[i].x == set.coords[i].x &&
                   again.coords[i].y == set.coords[i].y);
    return 0;
}
