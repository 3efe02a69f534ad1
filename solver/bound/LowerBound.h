#pragma once
// A proven lower bound on the length of any closed tour: the optimum itself
// for tiny maps (dynamic programming), else the Held–Karp bound by
// subgradient optimisation over minimum 1-trees.
//
// The code is written once for any distance: a functor `d(i, j)` returning a
// double, with `static constexpr bool kIntegral` telling whether every
// distance is a whole number (then every bound is rounded up, as no tour can
// have a fractional length). Instantiated per functor, so the O(n²) loops
// make no indirect call.
#include "OneTree.h"
#include "TourMethods.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Maps up to this size get their optimal tour.
constexpr int kExactTourMaxCities = 15;
// Above this many cities a bound would take more than about five minutes on
// two cores (measured; see docs/bound.md), so none is computed.
constexpr int kBoundMaxCities = 20000;

struct LowerBound {
    // No closed tour is shorter than this.
    double value = 0.0;
    // `value` is the optimum itself.
    bool exact = false;
    // An optimal tour, when the dynamic programme found it.
    std::vector<int32_t> optimalTour;
    // Minimum 1-trees computed.
    int trees = 0;
};

// The search's own distance between map cities.
struct MapDistance {
    static constexpr bool kIntegral = false;
    const CityPos* cities = nullptr;
    double operator()(int i, int j) const { return CityDistance(cities[i], cities[j]); }
    double Square(int i, int j) const
    {
        const double dx = cities[i].x - cities[j].x;
        const double dy = cities[i].y - cities[j].y;
        return dx * dx + dy * dy;
    }
    static double FromSquare(double square) { return __builtin_sqrt(square); }
};

template <class Distance>
double ClosedTourLength(const Distance& d, const std::vector<int32_t>& tour)
{
    double length = 0.0;
    for (std::size_t i = 0; i < tour.size(); ++i)
        length += d(tour[i], tour[(i + 1) % tour.size()]);
    return length;
}

namespace bound_detail {

// Keeps a bound computed in floating point on the safe side: the sums and
// comparisons behind it are off by far less than this share of their terms.
constexpr double kRelativeSlack = 1e-9;

template <class Distance>
double Finish(double value, double magnitude)
{
    value -= kRelativeSlack * magnitude + std::numeric_limits<double>::denorm_min();
    // Lengths are never negative.
    value = std::max(value, 0.0);
    if constexpr (Distance::kIntegral)
        value = std::ceil(value);
    return value;
}

}  // namespace bound_detail

// Held–Karp (1962) dynamic programme over subsets: the optimal tour of
// n <= kExactTourMaxCities cities. False when cancelled.
template <class Distance>
bool ExactTour(int n, const Distance& d, LowerBound& out, const HeuristicControl& control = {})
{
    out = LowerBound{};
    out.exact = true;
    if (n <= 3) {
        for (int i = 0; i < n; ++i)
            out.optimalTour.push_back(i);
        out.value = bound_detail::Finish<Distance>(ClosedTourLength(d, out.optimalTour), 0.0);
        return true;
    }
    // Paths from city 0 through the cities of `mask` (bit k is city k + 1),
    // ending at city `last` + 1.
    const int m = n - 1;
    const std::size_t subsets = std::size_t{1} << m;
    if (control.cancel && control.cancel->load(std::memory_order_relaxed))
        return false;
    constexpr double kNone = std::numeric_limits<double>::infinity();
    std::vector<double> cost(subsets * static_cast<std::size_t>(m), kNone);
    std::vector<int8_t> before(subsets * static_cast<std::size_t>(m), -1);
    for (int k = 0; k < m; ++k)
        cost[(std::size_t{1} << k) * m + k] = d(0, k + 1);
    for (std::size_t mask = 1; mask < subsets; ++mask) {
        if ((mask & 0xFF) == 0 && control.cancel && control.cancel->load(std::memory_order_relaxed))
            return false;
        for (int last = 0; last < m; ++last) {
            const double here = cost[mask * m + last];
            if (!(mask >> last & 1) || here == kNone)
                continue;
            for (int next = 0; next < m; ++next) {
                if (mask >> next & 1)
                    continue;
                const std::size_t to = (mask | std::size_t{1} << next) * m + next;
                const double c = here + d(last + 1, next + 1);
                // Ties keep the lower predecessor: the result is the same on every build.
                if (c < cost[to]) {
                    cost[to] = c;
                    before[to] = static_cast<int8_t>(last);
                }
            }
        }
        if (control.progress && (mask & 0xFFF) == 0)
            control.progress(static_cast<double>(mask) / static_cast<double>(subsets));
    }
    const std::size_t full = subsets - 1;
    double best = kNone;
    int last = 0;
    for (int k = 0; k < m; ++k) {
        const double c = cost[full * m + k] + d(k + 1, 0);
        if (c < best) {
            best = c;
            last = k;
        }
    }
    std::vector<int32_t> tour;
    std::size_t mask = full;
    while (last >= 0) {
        tour.push_back(last + 1);
        const int prev = before[mask * m + last];
        mask &= ~(std::size_t{1} << last);
        last = prev;
    }
    tour.push_back(0);
    std::reverse(tour.begin(), tour.end());
    out.optimalTour = std::move(tour);
    // The tour's own length, summed as every tour is, is the optimum.
    out.value = ClosedTourLength(d, out.optimalTour);
    if constexpr (!Distance::kIntegral)
        out.value = bound_detail::Finish<Distance>(out.value, out.value);
    return true;
}

// How many 1-trees the subgradient optimisation may compute for n cities.
int SubgradientTreeBudget(int n);

// The Held–Karp bound of n >= 3 cities by subgradient optimisation (Held
// and Karp 1971, with the step of Polyak towards `upperBound`, the length of
// some tour, and the damped direction of Volgenant and Jonker 1982). Every
// value it reports is the bound of a penalty vector, L(pi) = w(minimum
// 1-tree under d + pi) - 2 sum(pi), which no tour undercuts whatever pi is.
// `threads` (1 or 2) changes only the speed. False when cancelled.
template <class Distance>
bool SubgradientBound(int n, const Distance& d, double upperBound, LowerBound& out,
                      const HeuristicControl& control = {}, int threads = 2)
{
    out = LowerBound{};
    if (n < 3)
        return ExactTour(n, d, out, control);
    OneTreeBuilder<Distance> builder(n, d, threads);
    std::vector<double> pi(static_cast<std::size_t>(n), 0.0);
    std::vector<double> direction(static_cast<std::size_t>(n), 0.0);
    const int budget = SubgradientTreeBudget(n);
    // Trees without a better bound before the step is halved.
    constexpr int patience = 30;
    double lambda = 2.0;
    double best = -std::numeric_limits<double>::infinity();
    int stale = 0;
    bool first = true;
    for (int tree = 0; tree < budget; ++tree) {
        OneTree t;
        if (!builder.Build(pi, t, control.cancel))
            return false;
        ++out.trees;
        double penalties = 0.0;
        double magnitude = t.absoluteWeight;
        for (double p : pi) {
            penalties += p;
            magnitude += 2.0 * std::abs(p);
        }
        const double value = bound_detail::Finish<Distance>(t.weight - 2.0 * penalties, magnitude);
        if (value > best) {
            best = value;
            stale = 0;
        } else if (++stale >= patience) {
            lambda *= 0.5;
            stale = 0;
        }
        double norm = 0.0;
        for (int i = 0; i < n; ++i) {
            const double g = t.degree[i] - 2;
            norm += g * g;
        }
        // Every degree 2: the 1-tree is a tour, and the optimum.
        if (norm == 0.0) {
            out.exact = true;
            break;
        }
        if (best >= upperBound || lambda < 1e-3)
            break;
        const double gap = std::max(upperBound - (t.weight - 2.0 * penalties), 1e-3 * upperBound / n);
        const double step = lambda * gap / norm;
        for (int i = 0; i < n; ++i) {
            const double g = t.degree[i] - 2;
            direction[i] = first ? g : 0.7 * g + 0.3 * direction[i];
            pi[i] += step * direction[i];
        }
        first = false;
        if (control.progress)
            control.progress(static_cast<double>(tree + 1) / budget);
    }
    out.value = std::max(best, 0.0);
    return true;
}

// The bound of n cities: the optimum up to kExactTourMaxCities, else the
// subgradient bound. `upperBound` is the length of some tour (it steers the
// steps only). n must be at most kBoundMaxCities.
template <class Distance>
bool ComputeLowerBound(int n, const Distance& d, double upperBound, LowerBound& out,
                       const HeuristicControl& control = {}, int threads = 2)
{
    if (n <= kExactTourMaxCities)
        return ExactTour(n, d, out, control);
    return SubgradientBound(n, d, upperBound, out, control, threads);
}
