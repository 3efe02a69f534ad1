#pragma once
// The lower bound the window and the batch mode show, in the units the gap
// is read in: the search's distance for a plain map, the instance's own
// rounded distances while the map is an imported TSPLIB instance.
#include "LowerBound.h"
#include "TsplibInstance.h"

#include <optional>
#include <string>
#include <vector>

struct MapBound {
    // The map the bound belongs to.
    std::vector<CityPos> cities;
    // Set when the bound is in this instance's distances (whole numbers).
    std::optional<TsplibInstance> instance;
    LowerBound bound;
};

enum class MapBoundOutcome { Done, Cancelled, TooLarge };

// Computes the bound of the map `cities`, in `instance`'s distances when it
// is given and still describes the map. TooLarge above kBoundMaxCities;
// `out` changes only when Done.
MapBoundOutcome ComputeMapBound(const std::vector<CityPos>& cities, const TsplibInstance* instance, MapBound& out,
                                const HeuristicControl& control = {}, int threads = 2);

struct BoundGap {
    double bound = 0.0;
    double tour = 0.0;
    // (tour - bound) / bound in percent; 0 when both are 0, infinite when
    // only the bound is.
    double percent = 0.0;
    // The map is small enough for its optimum to be known, and the tour
    // reaches it.
    bool optimal = false;
};

// The gap of `tour` on `cities`; none when the bound belongs to another map
// or the tour does not visit every city once.
std::optional<BoundGap> MapBoundGap(const MapBound& bound, const std::vector<CityPos>& cities,
                                    const std::vector<int32_t>& tour);

// A whole number in the instance's distances, else six decimals.
std::string FormatBoundValue(const MapBound& bound, double value);
// Two decimals, rounded up so the gap is never understated.
std::string FormatBoundPercent(double percent);

// The batch mode's line: "bound B tour T gap<=P%", with " optimal" at the end
// when the tour is optimal; empty when the gap is unknown (see MapBoundGap).
std::string FormatBoundBatchLine(const MapBound& bound, const std::vector<CityPos>& cities,
                                 const std::vector<int32_t>& tour);
// "bound unavailable (N cities; at most M)".
std::string FormatBoundUnavailableLine(int cityCount);
