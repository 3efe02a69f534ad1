/*
 * Checks lower bounds on the length of a closed tour against answers found by independent means.
 * Small random maps are solved by trying every order, 1-trees are rebuilt with Kruskal's method,
 * and larger maps come from TSPLIB, whose optimal lengths are known. The helpers at the top supply
 * these references; the tests then work upwards from the tree builder, through the bound and the
 * exact solver, to the whole-map call and the text made from its result. Seeds are fixed, so a
 * failure can be repeated from the values it prints.
 */
#include "LowerBound.h"
#include "RandomCities.h"
#include "MapBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <tuple>

namespace {

const std::string kData = std::string(TAVRIO_TEST_DATA) + "/tsplib/";

// Sorting and comparing with 0..n-1 catches a repeated city, one out of range and a wrong count at
// once, since vectors of different size are unequal.
bool IsPermutation(const std::vector<int32_t>& tour, int n)
{
    std::vector<int32_t> sorted = tour;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int32_t> identity(static_cast<std::size_t>(n));
    std::iota(identity.begin(), identity.end(), 0);
    return sorted == identity;
}

// Every tour that starts at city 0.
double BruteForceOptimum(const std::vector<CityPos>& cities)
{
    std::vector<int32_t> tour(cities.size());
    // next_permutation reaches every order only when it starts from the ascending one.
    std::iota(tour.begin(), tour.end(), 0);
    double best = std::numeric_limits<double>::infinity();
    // City 0 stays put, so (n-1)! orders are tried: 40320 for nine cities. At least one city is
    // needed, as begin() + 1 must not pass the end; with exactly one, the body runs once.
    do
        best = std::min(best, TourLength(cities, tour));
    while (std::next_permutation(tour.begin() + 1, tour.end()));
    return best;
}

// Kruskal on the explicit matrix: the weight of a minimum 1-tree.
double ReferenceOneTreeWeight(const std::vector<CityPos>& c, const std::vector<double>& pi)
{
    const int n = static_cast<int>(c.size());
    // A penalty counts once for each edge end at its city. The weight returned keeps these
    // penalties in, so the builder's weight is compared in the same form.
    auto cost = [&](int i, int j) { return CityDistance(c[i], c[j]) + pi[i] + pi[j]; };
    std::vector<std::tuple<double, int, int>> edges;
    // City 0 is left out of the spanning tree and joined afterwards by its own two edges.
    for (int i = 1; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            edges.emplace_back(cost(i, j), i, j);
    std::sort(edges.begin(), edges.end());
    std::vector<int> root(static_cast<std::size_t>(n));
    std::iota(root.begin(), root.end(), 0);
    // Finds the representative of a group and shortens the path on the way back. It is a
    // std::function because the lambda has to call itself.
    std::function<int(int)> find = [&](int x) { return root[x] == x ? x : root[x] = find(root[x]); };
    double weight = 0.0;
    for (const auto& [w, i, j] : edges)
        if (find(i) != find(j)) {
            root[find(i)] = find(j);
            weight += w;
        }
    // The two cheapest edges at city 0 close the 1-tree. This needs n >= 3, otherwise zero[1] does
    // not exist.
    std::vector<double> zero;
    for (int j = 1; j < n; ++j)
        zero.push_back(cost(0, j));
    std::sort(zero.begin(), zero.end());
    return weight + zero[0] + zero[1];
}

std::vector<double> RandomPenalties(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    // Penalties take both signs, so an edge cost can move by up to 0.1 either way from its
    // distance.
    std::uniform_real_distribution<double> u(-0.05, 0.05);
    std::vector<double> pi(static_cast<std::size_t>(n));
    for (double& p : pi)
        p = u(gen);
    return pi;
}

}  // namespace

TEST(OneTree, IsAMinimumOneTreeUnderAnyPenalties)
{
    for (int n : {3, 4, 7, 20, 61}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            const std::vector<CityPos> cities = RandomCities(n, seed);
            const std::vector<double> pi = RandomPenalties(n, seed + 100);
            OneTreeBuilder<MapDistance> builder(n, MapDistance{cities.data()}, 1);
            OneTree tree;
            ASSERT_TRUE(builder.Build(pi, tree, nullptr));
            EXPECT_NEAR(tree.weight, ReferenceOneTreeWeight(cities, pi), 1e-12) << n << " cities, seed " << seed;
            // A 1-tree has n - 2 edges among the other cities plus two at city 0, so n in all, and
            // each adds two to the degrees. For n = 7 that is 5 + 2 = 7 edges and a sum of 14.
            EXPECT_EQ(std::accumulate(tree.degree.begin(), tree.degree.end(), 0), 2 * n);
            EXPECT_EQ(tree.degree[0], 2);
        }
    }
}

TEST(OneTree, IsTheSameTreeOnOneThreadAndOnTwo)
{
    const int n = 2 * bound_detail::kSplitFrom + 37;
    const std::vector<CityPos> cities = RandomCities(n, 5);
    // Coincident cities without penalties make ties, which must fall the
    // same way.
    std::vector<CityPos> tied = cities;
    // Working in place, each copy reads an entry already settled, so groups grow beyond pairs:
    // city 3 takes the place of 1, then 9 that of 3, and 1, 3, 9 and 27 all coincide.
    for (int i = 0; i < n; i += 3)
        tied[i] = tied[i / 3];
    const std::pair<const std::vector<CityPos>*, std::vector<double>> cases[] = {
        {&cities, RandomPenalties(n, 9)}, {&tied, std::vector<double>(n, 0.0)}};
    for (const auto& [map, pi] : cases) {
        OneTree one, two;
        OneTreeBuilder<MapDistance> single(n, MapDistance{map->data()}, 1);
        OneTreeBuilder<MapDistance> pair(n, MapDistance{map->data()}, 2);
        ASSERT_TRUE(single.Build(pi, one, nullptr));
        // The first tree always shares its steps; a busy machine may idle
        // the helper for later ones.
        ASSERT_TRUE(pair.Build(pi, two, nullptr));
        // Compared without tolerance: both builds must also add up the edge weights so that
        // rounding falls the same way.
        EXPECT_EQ(one.weight, two.weight);
        EXPECT_EQ(one.degree, two.degree);
    }
}

TEST(LowerBound, NeverExceedsTheBruteForceOptimum)
{
    for (int n = 3; n <= 9; ++n) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            // With n below 31, each pair of n and seed gives its own generator seed, for example
            // 34 for n = 3 and seed 1.
            const std::vector<CityPos> cities = RandomCities(n, seed * 31 + n);
            const double optimum = BruteForceOptimum(cities);
            const MapDistance d{cities.data()};
            // Aimed both at the optimum and at a far longer tour.
            for (double upper : {optimum, 1.5 * optimum}) {
                LowerBound bound;
                ASSERT_TRUE(SubgradientBound(n, d, upper, bound));
                // No slack is granted, so rounding inside the bound must not lift it above the
                // optimum. The floor on the next line stops a trivial value such as 0 from
                // passing.
                EXPECT_LE(bound.value, optimum) << n << " cities, seed " << seed;
                EXPECT_GT(bound.value, 0.8 * optimum) << n << " cities, seed " << seed;
            }
        }
    }
}

TEST(LowerBound, DynamicProgrammeFindsTheOptimalTour)
{
    for (int n = 1; n <= kExactTourMaxCities; ++n) {
      // Up to ten cities brute force is the judge, at 9! = 362880 orders for the largest, so six
      // seeds are affordable; above that one seed is used.
      for (unsigned seed = 1; seed <= (n <= 10 ? 6u : 1u); ++seed) {
        SCOPED_TRACE(testing::Message() << n << " cities, seed " << seed);
        const std::vector<CityPos> cities = RandomCities(n, 77 * seed + n);
        LowerBound exact;
        ASSERT_TRUE(ExactTour(n, MapDistance{cities.data()}, exact));
        ASSERT_TRUE(IsPermutation(exact.optimalTour, n)) << n;
        EXPECT_TRUE(exact.exact);
        const double length = TourLength(cities, exact.optimalTour);
        EXPECT_LE(exact.value, length);
        // The slack is relative for long tours and absolute below length 1, which also covers a
        // single city with length 0.
        EXPECT_NEAR(exact.value, length, 1e-8 * std::max(length, 1.0));
        if (n <= 10) {
            EXPECT_NEAR(length, BruteForceOptimum(cities), 1e-12) << n;
        } else {
            // Beyond brute force: no polished tour and no bound may beat it.
            std::vector<int32_t> tour;
            bool improved = false;
            GreedyTour(cities, tour);
            TwoOptImprove(cities, tour, improved);
            OrOptImprove(cities, tour, improved);
            EXPECT_LE(length, TourLength(cities, tour) + 1e-12);
            LowerBound bound;
            ASSERT_TRUE(SubgradientBound(n, MapDistance{cities.data()}, TourLength(cities, tour), bound));
            EXPECT_LE(bound.value, length);
        }
      }
    }
}

TEST(LowerBound, IsAtMostTheKnownOptimumOfEachTsplibInstance)
{
    const std::pair<const char*, int64_t> instances[] = {
        {"eil51", 426},  {"berlin52", 7542}, {"eil76", 538},    {"kroA100", 21282}, {"ch150", 6528},
        {"a280", 2579},  {"pcb442", 50778},  {"rat783", 8806},  {"pr1002", 259045}};
    for (const auto& [name, optimum] : instances) {
        TsplibImport im;
        std::string error;
        ASSERT_TRUE(ImportTsplib(kData + name + ".tsp", "", im, error)) << error;
        MapBound bound;
        ASSERT_EQ(ComputeMapBound(im.instance.cities, &im.instance, bound), MapBoundOutcome::Done);
        const double value = bound.bound.value;
        // Whole distances make every tour length whole, so a bound of 425.2 can be raised to 426
        // without passing the optimum.
        EXPECT_EQ(value, std::floor(value)) << name << ": a bound of whole distances is whole";
        EXPECT_LE(value, optimum) << name;
        // For eil51 this means at least 417.48, so a whole bound must lie between 418 and 426.
        EXPECT_GE(value, 0.98 * optimum) << name;
    }
}

TEST(LowerBound, DegenerateMapsGiveFiniteValues)
{
    struct Case {
        const char* what;
        std::vector<CityPos> cities;
        double optimum;
    };
    // The order matters, because the loops below fill entries 4 and 5 by index. The two cities are
    // 0.3 and 0.4 apart along the axes, hence 0.5 in distance and 1.0 there and back.
    std::vector<Case> cases = {
        {"two cities", {{0.1, 0.1}, {0.4, 0.5}}, 1.0},
        {"one city", {{0.3, 0.3}}, 0.0},
        {"coincident, tiny", std::vector<CityPos>(9, CityPos{0.5, 0.5}), 0.0},
        {"coincident", std::vector<CityPos>(40, CityPos{0.5, 0.5}), 0.0},
        {"collinear", {}, 2.0 * 0.9},
        // Ties everywhere: the subgradient method converges slowly here,
        // so only a positive bound is asked for.
        {"two points, many cities", {}, 2.0 * 0.5},
    };
    // 7 and 30 share no factor, so each of the 30 evenly spaced places is used once, in shuffled
    // order. The best tour runs from 0.05 to 0.95 and back.
    for (int i = 0; i < 30; ++i)
        cases[4].cities.push_back(CityPos{0.05 + 0.9 * ((i * 7) % 30) / 29.0, 0.5});
    for (int i = 0; i < 30; ++i)
        cases[5].cities.push_back(CityPos{i % 2 ? 0.2 : 0.7, 0.4});
    for (const Case& c : cases) {
        MapBound bound;
        ASSERT_EQ(ComputeMapBound(c.cities, nullptr, bound), MapBoundOutcome::Done) << c.what;
        EXPECT_TRUE(std::isfinite(bound.bound.value)) << c.what;
        EXPECT_LE(bound.bound.value, c.optimum + 1e-12) << c.what;
        // Converting to std::string compares the text, not the pointers. Where the optimum is 0
        // the floor is 0 too, so a negative bound fails.
        EXPECT_GE(bound.bound.value, (c.what == std::string("two points, many cities") ? 0.5 : 0.98) * c.optimum)
            << c.what;
        std::vector<int32_t> tour(c.cities.size());
        std::iota(tour.begin(), tour.end(), 0);
        const std::optional<BoundGap> gap = MapBoundGap(bound, c.cities, tour);
        ASSERT_TRUE(gap) << c.what;
        // Coincident cities give a tour and a bound of about zero, where a plain division could
        // yield infinity or NaN.
        EXPECT_TRUE(std::isfinite(gap->percent)) << c.what;
        EXPECT_GE(gap->percent, 0.0) << c.what;
        EXPECT_NE(FormatBoundBatchLine(bound, c.cities, tour).find("gap<="), std::string::npos);
    }
}

TEST(LowerBound, CancelledRunLeavesTheResultAsItWas)
{
    // Set before the run starts, so the outcome does not depend on timing.
    std::atomic<bool> cancel{true};
    HeuristicControl control;
    control.cancel = &cancel;
    MapBound kept;
    kept.bound.value = 42.0;
    for (int n : {12, 300}) {
        EXPECT_EQ(ComputeMapBound(RandomCities(n, 3), nullptr, kept, control), MapBoundOutcome::Cancelled) << n;
        // 42 is a marker that must survive both sizes, since the same result object is passed each
        // time.
        EXPECT_EQ(kept.bound.value, 42.0);
        EXPECT_TRUE(kept.cities.empty());
    }
}

TEST(LowerBound, RefusesMapsAboveTheLimit)
{
    MapBound kept;
    const std::vector<CityPos> cities(kBoundMaxCities + 1, CityPos{0.5, 0.5});
    EXPECT_EQ(ComputeMapBound(cities, nullptr, kept), MapBoundOutcome::TooLarge);
    EXPECT_EQ(FormatBoundUnavailableLine(kBoundMaxCities + 1),
              "bound unavailable (" + std::to_string(kBoundMaxCities + 1) + " cities; at most " +
                  std::to_string(kBoundMaxCities) + ")");
}

TEST(MapBound, BatchLineTellsBoundTourGapAndOptimality)
{
    // A unit square of four cities: the optimum is its perimeter.
    const std::vector<CityPos> square = {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}};
    MapBound bound;
    ASSERT_EQ(ComputeMapBound(square, nullptr, bound), MapBoundOutcome::Done);
    EXPECT_EQ(FormatBoundBatchLine(bound, square, {0, 1, 2, 3}), "bound 2.000000 tour 2.000000 gap<=0.00% optimal");
    // The order 0, 2, 1, 3 uses two sides of 0.5 and two diagonals of about 0.7071, so 2.4142 in
    // all. The gap of 20.7107 percent is shown as 20.72, and the word optimal must be absent.
    const double crossed = 1.0 + 2.0 * std::sqrt(0.5);
    EXPECT_EQ(FormatBoundBatchLine(bound, square, {0, 2, 1, 3}),
              "bound 2.000000 tour " + FormatBoundValue(bound, crossed) + " gap<=" +
                  FormatBoundPercent((crossed - 2.0) / 2.0 * 100.0) + "%");
    // Not a tour of the map, or another map: nothing to say.
    EXPECT_EQ(FormatBoundBatchLine(bound, square, {0, 1, 2}), "");
    std::vector<CityPos> moved = square;
    // Moving one coordinate of one city is enough to make the bound belong to another map.
    moved[2].x = 0.8;
    EXPECT_EQ(FormatBoundBatchLine(bound, moved, {0, 1, 2, 3}), "");
}

TEST(MapBound, TsplibInstanceIsBoundInItsOwnWholeDistances)
{
    TsplibImport im;
    std::string error;
    ASSERT_TRUE(ImportTsplib(kData + "eil51.tsp", kData + "eil51.opt.tour", im, error)) << error;
    MapBound bound;
    ASSERT_EQ(ComputeMapBound(im.instance.cities, &im.instance, bound), MapBoundOutcome::Done);
    ASSERT_TRUE(bound.instance);
    const std::string line = FormatBoundBatchLine(bound, im.instance.cities, im.tour);
    const long long value = static_cast<long long>(bound.bound.value);
    // The expected line ends without the word optimal, so the bound has to stay below the tour's
    // 426 here.
    EXPECT_EQ(line, "bound " + std::to_string(value) + " tour 426 gap<=" +
                        FormatBoundPercent((426.0 - value) / value * 100.0) + "%");
    // Once the map is no longer the instance, the bound speaks map units.
    MapBound plain;
    std::vector<CityPos> edited = im.instance.cities;
    edited[0].x += 0.001;
    ASSERT_EQ(ComputeMapBound(edited, &im.instance, plain), MapBoundOutcome::Done);
    EXPECT_FALSE(plain.instance);
    EXPECT_LT(plain.bound.value, 1.0e3);
}

TEST(MapBound, PercentIsRoundedUp)
{
    // The figure follows "gap<=", so rounding down would claim too much: 1.2301 becomes 1.24. A
    // value already at two decimals must not be pushed up, and negative zero must print without
    // its sign.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.00"}, {0.001, "0.01"}, {1.23, "1.23"}, {1.2301, "1.24"}, {-0.0, "0.00"}, {12.5, "12.50"}};
    for (const auto& [percent, text] : cases)
        EXPECT_EQ(FormatBoundPercent(percent), text) << percent;
}
