// TSPLIB text as the importer meets it: any bytes as an instance and as a
// tour. What is accepted must be usable by the map and the gap, and what the
// program writes from it must read back the same.
#include "FuzzCheck.h"
#include "Tsplib.h"
#include "TsplibInstance.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Feeds one input to both TSPLIB readers and follows whatever either accepts through the later
// steps. An accepted instance is measured, imported again from the same text, checked against the
// map's margins, written out and parsed back; an accepted tour is range-checked and makes a
// similar round trip. A broken expectation aborts through FUZZ_CHECK, while a refusal is fine as
// long as there is an error text.
bool IsPermutation(const std::vector<int32_t>& tour, std::size_t n)
{
    std::string ignored;
    return CheckTsplibTour(tour, n, ignored);
}

void CheckProblem(const std::string& text, const TsplibProblem& p)
{
    const std::size_t n = p.coords.size();
    FUZZ_CHECK(n >= 1 && n <= kTsplibMaxNodes);
    FUZZ_CHECK(IsPermutation(p.fileOrder, n));
    for (const TsplibCoord& c : p.coords)
        FUZZ_CHECK(std::isfinite(c.x) && std::isfinite(c.y) && std::fabs(c.x) <= kTsplibMaxCoordinate &&
                   std::fabs(c.y) <= kTsplibMaxCoordinate);
    FUZZ_CHECK(TsplibTourLength(p.metric, p.coords, p.fileOrder) >= 0);

    TsplibImport im;
    std::string error;
    FUZZ_CHECK(ImportTsplibText(text, nullptr, nullptr, im, error));
    FUZZ_CHECK(im.tour == p.fileOrder);
    FUZZ_CHECK(im.instance.cities.size() == n);
    for (const CityPos& c : im.instance.cities)
        FUZZ_CHECK(c.x >= 0.01 && c.x <= 0.99 && c.y >= 0.01 && c.y <= 0.99);
    FUZZ_CHECK(!TsplibStatusSuffix(&im.instance, im.instance.cities, im.tour).empty());

    TsplibProblem again;
    FUZZ_CHECK(ParseTsplibProblem(FormatTsplibProblem(im.instance), again, error));
    FUZZ_CHECK(again.name == p.name && again.metric == p.metric && again.coords.size() == n);
    // Compared exactly, without a tolerance, so the writer must print enough digits to restore
    // each double.
    for (std::size_t i = 0; i < n; ++i)
        FUZZ_CHECK(again.coords[i].x == p.coords[i].x && again.coords[i].y == p.coords[i].y);
}

void CheckTour(const TsplibTour& t)
{
    FUZZ_CHECK(!t.nodes.empty() && t.nodes.size() <= kTsplibMaxNodes);
    // Nodes are zero-based here, so the largest one allowed is kTsplibMaxNodes - 1. No instance is
    // at hand to give the number of cities, so only the range is checked.
    for (int32_t k : t.nodes)
        FUZZ_CHECK(k >= 0 && static_cast<std::size_t>(k) < kTsplibMaxNodes);
    TsplibTour again;
    std::string error;
    FUZZ_CHECK(ParseTsplibTour(FormatTsplibTour(t.name, t.nodes, std::nullopt), again, error));
    FUZZ_CHECK(again.nodes == t.nodes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TsplibKind kind = DetectTsplibKind(text);

    TsplibProblem problem;
    std::string error;
    // The agreement is checked one way: text detected as a problem may still be refused. As kind
    // holds a single value, text accepted by both readers would fail one of the two kind checks.
    if (ParseTsplibProblem(text, problem, error)) {
        // Telling files apart by content must agree with the readers.
        FUZZ_CHECK(kind == TsplibKind::Problem);
        CheckProblem(text, problem);
    } else {
        FUZZ_CHECK(!error.empty());
    }

    TsplibTour tour;
    if (ParseTsplibTour(text, tour, error)) {
        FUZZ_CHECK(kind == TsplibKind::Tour);
        CheckTour(tour);
    } else {
        FUZZ_CHECK(!error.empty());
    }
    return 0;
}
