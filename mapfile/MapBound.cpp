/*
 * Computes a lower bound on the length of a map's shortest tour and tells how far a given tour
 * lies above it. ComputeMapBound measures by the TSPLIB instance's metric while that instance
 * still describes the cities, and by plain map distance otherwise. It stores the cities and the
 * instance with the bound, so MapBoundGap can later refuse a changed map and measure the tour in
 * the same units. The formatting functions turn these figures into text.
 */
#include "MapBound.h"

#include <charconv>
#include <cmath>
#include <numeric>

namespace {

// Fixes the metric at compile time, so no distance call has to choose one. It holds a bare
// pointer: the coordinates must outlive the computation.
template <TsplibMetric M>
struct TsplibDistanceOf {
    static constexpr bool kIntegral = true;
    const TsplibCoord* coords = nullptr;
    double operator()(int i, int j) const { return static_cast<double>(TsplibDistanceAs<M>(coords[i], coords[j])); }
};

// A good tour, for the steps of the subgradient method to aim at.
std::vector<int32_t> GuideTour(const std::vector<CityPos>& cities, const HeuristicControl& control)
{
    std::vector<int32_t> tour;
    bool improved = false;
    // The steps run in this order and stop at the first that returns false. The half-made tour is
    // then cleared, and Run takes an empty one as cancelled.
    if (!GreedyTour(cities, tour, control) || !TwoOptImprove(cities, tour, improved, control) ||
        !OrOptImprove(cities, tour, improved, control))
        tour.clear();
    return tour;
}

template <class Distance>
MapBoundOutcome Run(int n, const Distance& d, const std::vector<CityPos>& cities, LowerBound& out,
                    const HeuristicControl& control, int threads)
{
    // Stays 0 for maps up to kExactTourMaxCities, which get no guide tour.
    double upper = 0.0;
    if (n > kExactTourMaxCities) {
        // The guide tour takes a small share of the time; the progress bar
        // stays at its start meanwhile.
        HeuristicControl quiet;
        quiet.cancel = control.cancel;
        const std::vector<int32_t> guide = GuideTour(cities, quiet);
        if (guide.empty())
            return MapBoundOutcome::Cancelled;
        // The guide was built from map positions but is measured with `d`, so it has the same
        // units as the bound.
        upper = ClosedTourLength(d, guide);
    }
    return ComputeLowerBound(n, d, upper, out, control, threads) ? MapBoundOutcome::Done : MapBoundOutcome::Cancelled;
}

// With n entries, all in range and none repeated, every city must occur exactly once. The range
// test comes before the index into `seen`.
bool IsPermutation(const std::vector<int32_t>& tour, std::size_t n)
{
    if (tour.size() != n)
        return false;
    std::vector<char> seen(n, 0);
    for (int32_t c : tour) {
        if (c < 0 || static_cast<std::size_t>(c) >= n || seen[static_cast<std::size_t>(c)])
            return false;
        seen[static_cast<std::size_t>(c)] = 1;
    }
    return true;
}

bool SameCities(const std::vector<CityPos>& a, const std::vector<CityPos>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

}  // namespace

MapBoundOutcome ComputeMapBound(const std::vector<CityPos>& cities, const TsplibInstance* instance, MapBound& out,
                                const HeuristicControl& control, int threads)
{
    const int n = static_cast<int>(cities.size());
    if (n > kBoundMaxCities)
        return MapBoundOutcome::TooLarge;
    MapBound result;
    // A copy, against which MapBoundGap later checks the current map.
    result.cities = cities;
    MapBoundOutcome outcome;
    if (instance && instance->Describes(cities)) {
        result.instance = *instance;
        const TsplibCoord* coords = instance->coords.data();
        switch (instance->metric) {
        case TsplibMetric::Ceil2D:
            outcome = Run(n, TsplibDistanceOf<TsplibMetric::Ceil2D>{coords}, cities, result.bound, control, threads);
            break;
        case TsplibMetric::Att:
            outcome = Run(n, TsplibDistanceOf<TsplibMetric::Att>{coords}, cities, result.bound, control, threads);
            break;
        case TsplibMetric::Euc2D:
        default:
            outcome = Run(n, TsplibDistanceOf<TsplibMetric::Euc2D>{coords}, cities, result.bound, control, threads);
            break;
        }
    } else {
        outcome = Run(n, MapDistance{cities.data()}, cities, result.bound, control, threads);
    }
    // A cancelled run leaves the caller's previous bound in place.
    if (outcome == MapBoundOutcome::Done)
        out = std::move(result);
    return outcome;
}

std::optional<BoundGap> MapBoundGap(const MapBound& bound, const std::vector<CityPos>& cities,
                                    const std::vector<int32_t>& tour)
{
    if (!SameCities(bound.cities, cities) || !IsPermutation(tour, cities.size()))
        return std::nullopt;
    BoundGap gap;
    gap.bound = bound.bound.value;
    if (bound.instance)
        gap.tour = static_cast<double>(TsplibTourLength(bound.instance->metric, bound.instance->coords, tour));
    else
        gap.tour = ClosedTourLength(MapDistance{cities.data()}, tour);
    // A bound of 200 and a tour of 210 give 5 percent. The clamp hides a tour that rounding puts
    // just below the bound.
    if (gap.bound > 0.0)
        gap.percent = std::max(0.0, (gap.tour - gap.bound) / gap.bound * 100.0);
    else
        gap.percent = gap.tour > 0.0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (bound.bound.exact && static_cast<int>(cities.size()) <= kExactTourMaxCities) {
        // In map units the optimum was lowered by the rounding slack, and
        // the tour may be summed in another order.
        const double tolerance = bound.instance ? 0.0 : 4.0 * bound_detail::kRelativeSlack * gap.bound;
        gap.optimal = gap.tour <= gap.bound + tolerance;
        // Otherwise a leftover of 0.00001 percent would be rounded up and shown as 0.01 beside the
        // word optimal.
        if (gap.optimal)
            gap.percent = 0.0;
    }
    return gap;
}

// Lengths under an instance are printed as whole numbers, map lengths with six decimals.
std::string FormatBoundValue(const MapBound& bound, double value)
{
    char buffer[64];
    const auto result = bound.instance
                            ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value))
                            : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

// Gives two decimals, rounded up: 1.234 becomes 1.24. The 1e-6 taken off absorbs rounding noise,
// as 0.07 * 100 comes out slightly above 7 and would otherwise show as 0.08.
std::string FormatBoundPercent(double percent)
{
    if (!std::isfinite(percent))
        return "inf";
    // The bound is below the optimum, so the gap is an upper estimate; its
    // last digit rounds up to stay one.
    double up = std::ceil(percent * 100.0 - 1e-6) / 100.0;
    // For a zero gap the ceiling yields negative zero, which would print as "-0.00".
    if (!(up > 0.0))
        up = 0.0;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, up, std::chars_format::fixed, 2);
    return std::string(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

// Whole-number lengths give, for example, "bound 200 tour 210 gap<=5.00%". The line is empty if
// the bound belongs to other cities or the tour is incomplete.
std::string FormatBoundBatchLine(const MapBound& bound, const std::vector<CityPos>& cities,
                                 const std::vector<int32_t>& tour)
{
    const std::optional<BoundGap> gap = MapBoundGap(bound, cities, tour);
    if (!gap)
        return {};
    return "bound " + FormatBoundValue(bound, gap->bound) + " tour " + FormatBoundValue(bound, gap->tour) +
           " gap<=" + FormatBoundPercent(gap->percent) + "%" + (gap->optimal ? " optimal" : "");
}

// Names the same limit that ComputeMapBound tests before it starts any work.
std::string FormatBoundUnavailableLine(int cityCount)
{
    return "bound unavailable (" + std::to_string(cityCount) + " cities; at most " +
           std::to_string(kBoundMaxCities) + ")";
}
