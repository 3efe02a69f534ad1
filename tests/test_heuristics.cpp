#include "ScratchFiles.h"
#include "RandomCities.h"
#include "TourMethods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <set>
#include <tuple>

namespace {

bool IsPermutation(const std::vector<int32_t>& tour, int n)
{
    if (static_cast<int>(tour.size()) != n)
        return false;
    std::vector<int32_t> sorted = tour;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < n; ++i)
        if (sorted[i] != i)
            return false;
    return true;
}

double D(const std::vector<CityPos>& c, int a, int b) { return CityDistance(c[a], c[b]); }

// The largest gain of any 2-opt move, over every pair of tour edges.
double BestTwoOptGain(const std::vector<CityPos>& c, const std::vector<int32_t>& t)
{
    const int n = static_cast<int>(t.size());
    double best = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 2; j < n; ++j) {
            const int a = t[i], b = t[i + 1], x = t[j], y = t[(j + 1) % n];
            if (y == a)
                continue;
            best = std::max(best, D(c, a, b) + D(c, x, y) - D(c, a, x) - D(c, b, y));
        }
    return best;
}

// The largest gain of moving a run of 1 to 3 cities, either way round,
// between any two neighbouring cities of the rest.
double BestOrOptGain(const std::vector<CityPos>& c, const std::vector<int32_t>& t)
{
    const int n = static_cast<int>(t.size());
    double best = 0.0;
    for (int len = 1; len <= 3 && n >= len + 3; ++len)
        for (int i = 0; i < n; ++i) {
            const int s1 = t[i], s2 = t[(i + len - 1) % n];
            const int p = t[(i - 1 + n) % n], nx = t[(i + len) % n];
            const double removed = D(c, p, s1) + D(c, s2, nx) - D(c, p, nx);
            // The rest of the tour, from nx round to p.
            for (int k = 0; k + 1 < n - len; ++k) {
                const int u = t[(i + len + k) % n], v = t[(i + len + k + 1) % n];
                const double kept = std::min(D(c, u, s1) + D(c, s2, v), D(c, u, s2) + D(c, s1, v)) - D(c, u, v);
                best = std::max(best, removed - kept);
            }
        }
    return best;
}

const TourMethod kAllMethods[] = {TourMethod::NearestNeighbour, TourMethod::Greedy, TourMethod::SpaceFillingCurve,
                                  TourMethod::TwoOpt, TourMethod::OrOpt};

struct MapCase {
    const char* name;
    std::vector<CityPos> cities;
};

std::vector<MapCase> OddMaps()
{
    std::vector<MapCase> maps;
    maps.push_back({"one city", {CityPos{0.5, 0.5}}});
    maps.push_back({"two cities", RandomCities(2, 1)});
    maps.push_back({"three cities", RandomCities(3, 2)});
    maps.push_back({"five cities", RandomCities(5, 3)});
    std::vector<CityPos> same(12, CityPos{0.3, 0.7});
    maps.push_back({"all on one point", same});
    std::vector<CityPos> line;
    for (int i = 0; i < 40; ++i)
        line.push_back(CityPos{(i * 7 % 40) / 40.0, 0.25});
    maps.push_back({"on one line", line});
    std::vector<CityPos> pairs = RandomCities(60, 4);
    for (int i = 0; i < 60; i += 3)
        pairs[i + 1] = pairs[i];
    maps.push_back({"duplicated cities", pairs});
    std::vector<CityPos> grid;
    for (int i = 0; i < 400; ++i)
        grid.push_back(CityPos{(i % 20) / 19.0, (i / 20) / 19.0});
    maps.push_back({"grid with ties", grid});
    maps.push_back({"random 3000", RandomCities(3000, 5)});
    return maps;
}

}  // namespace

TEST(TourMethods, EveryMethodGivesAPermutationAndTheSameOneEachTime)
{
    for (const MapCase& map : OddMaps()) {
        const int n = static_cast<int>(map.cities.size());
        for (TourMethod m : kAllMethods) {
            SCOPED_TRACE(std::string(map.name) + " / " + TourMethodName(m));
            std::vector<int32_t> first = ShuffledTour(n, 9), second = first;
            ASSERT_TRUE(RunTourMethod(m, map.cities, n / 2, first));
            ASSERT_TRUE(RunTourMethod(m, map.cities, n / 2, second));
            EXPECT_TRUE(IsPermutation(first, n));
            EXPECT_EQ(first, second);
        }
    }
}

TEST(TourMethods, ImprovementsLeaveNoImprovingMoveWhenTheListsHoldEveryCity)
{
    for (int n : {5, 6, 9, 17, 40}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE("n " + std::to_string(n) + " seed " + std::to_string(seed));
            const std::vector<CityPos> cities = RandomCities(n, seed * 100 + n);
            std::vector<int32_t> tour = ShuffledTour(n, seed);
            bool improved = false;
            ASSERT_TRUE(TwoOptImprove(cities, tour, improved, {}, n - 1));
            ASSERT_TRUE(IsPermutation(tour, n));
            EXPECT_LE(BestTwoOptGain(cities, tour), 1e-9);

            tour = ShuffledTour(n, seed + 50);
            ASSERT_TRUE(OrOptImprove(cities, tour, improved, {}, n - 1));
            ASSERT_TRUE(IsPermutation(tour, n));
            EXPECT_LE(BestOrOptGain(cities, tour), 1e-9);

            // Both in turn: a local optimum of each at once.
            tour = ShuffledTour(n, seed + 70);
            bool again = true;
            while (again) {
                bool a = false, b = false;
                ASSERT_TRUE(TwoOptImprove(cities, tour, a, {}, n - 1));
                ASSERT_TRUE(OrOptImprove(cities, tour, b, {}, n - 1));
                again = b;
            }
            EXPECT_LE(BestTwoOptGain(cities, tour), 1e-9);
            EXPECT_LE(BestOrOptGain(cities, tour), 1e-9);
        }
    }
}

TEST(TourMethods, ImprovementsNeverLengthenTheTourTheyAreGiven)
{
    const std::vector<CityPos> cities = RandomCities(700, 11);
    std::vector<std::vector<int32_t>> starts{ShuffledTour(700, 3)};
    for (TourMethod m : {TourMethod::NearestNeighbour, TourMethod::Greedy, TourMethod::SpaceFillingCurve}) {
        std::vector<int32_t> t;
        ASSERT_TRUE(RunTourMethod(m, cities, 0, t));
        starts.push_back(t);
    }
    for (const std::vector<int32_t>& start : starts) {
        for (TourMethod m : {TourMethod::TwoOpt, TourMethod::OrOpt}) {
            SCOPED_TRACE(TourMethodName(m));
            std::vector<int32_t> tour = start;
            bool improved = false;
            ASSERT_TRUE(RunTourMethod(m, cities, 0, tour, {}, &improved));
            const double before = TourLength(cities, start), after = TourLength(cities, tour);
            EXPECT_LE(after, before);
            EXPECT_EQ(improved, tour != start);
            // A second run finds nothing more and changes nothing.
            std::vector<int32_t> again = tour;
            ASSERT_TRUE(RunTourMethod(m, cities, 0, again, {}, &improved));
            EXPECT_FALSE(improved);
            EXPECT_EQ(again, tour);
        }
    }
}

TEST(TourMethods, PolishedGreedyTourIsFarShorterThanARandomOne)
{
    // On uniform random cities a good tour is about 0.7124 * sqrt(n * area).
    const std::vector<CityPos> cities = RandomCities(2000, 21);
    std::vector<int32_t> tour;
    ASSERT_TRUE(GreedyTour(cities, tour));
    ASSERT_TRUE(PolishTour({TourMethod::TwoOpt, TourMethod::OrOpt}, cities, tour));
    ASSERT_TRUE(IsPermutation(tour, 2000));
    EXPECT_LT(TourLength(cities, tour), 0.7124 * std::sqrt(2000.0) * 1.08);
}

TEST(TourMethods, NearestNeighbourFollowsTheHandWorkedOrder)
{
    // On a line: A 0.50, B 0.60, C 0.35, D 0.80. From A the nearest is B
    // (0.10); from B, D (0.20) beats C (0.25); then C.
    const std::vector<CityPos> cities{{0.50, 0.5}, {0.60, 0.5}, {0.35, 0.5}, {0.80, 0.5}};
    std::vector<int32_t> tour;
    ASSERT_TRUE(NearestNeighbourTour(cities, 0, tour));
    EXPECT_EQ(tour, (std::vector<int32_t>{0, 1, 3, 2}));
    // From C: A (0.15), B (0.10), D.
    ASSERT_TRUE(NearestNeighbourTour(cities, 2, tour));
    EXPECT_EQ(tour, (std::vector<int32_t>{2, 0, 1, 3}));
    // A start outside the map means city 0.
    ASSERT_TRUE(NearestNeighbourTour(cities, 7, tour));
    EXPECT_EQ(tour.front(), 0);
}

TEST(TourMethods, NearestNeighbourBreaksTiesToTheLowerIndexAndLeavesTheListWhenItIsUsedUp)
{
    // A cluster of twelve cities round city 0, then two far cities that are
    // on no list of the cluster and equally far from its last city.
    std::vector<CityPos> cities{{0.5, 0.5}};
    for (int i = 1; i <= 12; ++i)
        cities.push_back(CityPos{0.5 + 0.001 * i, 0.5});
    cities.push_back(CityPos{0.512, 0.9});  // 13
    cities.push_back(CityPos{0.512, 0.1});  // 14, as far from city 12
    std::vector<int32_t> tour;
    ASSERT_TRUE(NearestNeighbourTour(cities, 0, tour));
    std::vector<int32_t> expected(13);
    std::iota(expected.begin(), expected.end(), 0);
    expected.push_back(13);
    expected.push_back(14);
    EXPECT_EQ(tour, expected);
}

// Many cities at few places: the tour is the one the plain rule gives,
// nearest free city next, ties to the lower index.
TEST(TourMethods, NearestNeighbourKeepsItsRuleWhereCitiesSharePlaces)
{
    // A negative count of places: a square grid of them, where ties abound.
    const std::vector<std::pair<int, int>> shapes = {{300, 1}, {300, 3}, {400, 40}, {500, 480}, {300, -36}};
    for (const auto& [n, shape] : shapes) {
        const int places = std::abs(shape);
        SCOPED_TRACE(std::to_string(n) + " cities at " + std::to_string(shape) + " places");
        std::vector<CityPos> spots = RandomCities(places, 11);
        if (shape < 0)
            for (int i = 0; i < places; ++i)
                spots[static_cast<std::size_t>(i)] = CityPos{(i % 6) * 0.1, (i / 6) * 0.1};
        std::vector<CityPos> cities;
        for (int i = 0; i < n; ++i)
            cities.push_back(spots[static_cast<std::size_t>((i * 7919) % places)]);
        for (int start : {0, n / 3}) {
            std::vector<int32_t> expected{start};
            std::vector<bool> taken(static_cast<std::size_t>(n), false);
            taken[static_cast<std::size_t>(start)] = true;
            for (int step = 1; step < n; ++step) {
                int best = -1;
                for (int c = 0; c < n; ++c)
                    if (!taken[static_cast<std::size_t>(c)] &&
                        (best < 0 || D(cities, expected.back(), c) < D(cities, expected.back(), best)))
                        best = c;
                taken[static_cast<std::size_t>(best)] = true;
                expected.push_back(best);
            }
            std::vector<int32_t> tour;
            ASSERT_TRUE(NearestNeighbourTour(cities, start, tour));
            EXPECT_EQ(tour, expected);
            ASSERT_TRUE(GreedyTour(cities, tour));
            EXPECT_TRUE(IsPermutation(tour, n));
            // Greedy joins each place's cities first and stays a fair tour.
            EXPECT_LE(TourLength(cities, tour), 2.0 * TourLength(cities, expected) + 1e-9);
        }
    }
}

namespace {

// A tour's edges, each as (lower city, higher city): the same for either
// direction and any starting city.
std::set<std::pair<int, int>> Edges(const std::vector<int32_t>& tour)
{
    std::set<std::pair<int, int>> edges;
    for (std::size_t i = 0; i < tour.size(); ++i) {
        const int a = tour[i], b = tour[(i + 1) % tour.size()];
        edges.insert({std::min(a, b), std::max(a, b)});
    }
    return edges;
}

// Greedy matching over every pair of cities: shortest first (ties to the
// lower pair of indices), skipping an edge that would give a city a third
// edge or close a cycle early; the one path left is closed.
std::set<std::pair<int, int>> BruteForceGreedyEdges(const std::vector<CityPos>& c)
{
    const int n = static_cast<int>(c.size());
    std::vector<std::tuple<double, int, int>> pairs;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            pairs.emplace_back(D(c, a, b), a, b);
    std::sort(pairs.begin(), pairs.end());
    std::vector<int> degree(n, 0), piece(n);
    std::iota(piece.begin(), piece.end(), 0);
    std::set<std::pair<int, int>> edges;
    for (const auto& [length, a, b] : pairs) {
        if (degree[a] == 2 || degree[b] == 2 || piece[a] == piece[b])
            continue;
        edges.insert({a, b});
        ++degree[a];
        ++degree[b];
        const int gone = piece[b];
        for (int& p : piece)
            if (p == gone)
                p = piece[a];
    }
    std::vector<int> ends;
    for (int i = 0; i < n; ++i)
        if (degree[i] < 2)
            ends.push_back(i);
    if (ends.size() == 2)
        edges.insert({ends[0], ends[1]});
    return edges;
}

}  // namespace

TEST(TourMethods, GreedyTakesTheHandWorkedEdges)
{
    // A 0, B 1, C 2, D 3, E 4: AB 0.10, BC 0.12, then BD 0.14 would give B a
    // third edge; AD 0.172 joins D; CD 0.184 and AC 0.22 would close a
    // cycle; DE 0.26 ends the path, and E goes back to C. Nearest
    // neighbour from A takes CD instead.
    const std::vector<CityPos> cities{{0.40, 0.50}, {0.50, 0.50}, {0.62, 0.50}, {0.50, 0.64}, {0.50, 0.90}};
    std::vector<int32_t> tour;
    ASSERT_TRUE(GreedyTour(cities, tour));
    EXPECT_EQ(Edges(tour), (std::set<std::pair<int, int>>{{0, 1}, {1, 2}, {0, 3}, {3, 4}, {2, 4}}));
}

TEST(TourMethods, GreedyMatchesTheGreedyMatchingOverEveryPairOnSmallMaps)
{
    // Up to eleven cities every city's list holds all the others.
    std::vector<MapCase> maps;
    for (int n = 3; n <= 11; ++n)
        for (unsigned seed = 1; seed <= 6; ++seed)
            maps.push_back({"random", RandomCities(n, 1000 * seed + n)});
    std::vector<CityPos> grid;
    for (int i = 0; i < 9; ++i)
        grid.push_back(CityPos{(i % 3) / 2.0, (i / 3) / 2.0});
    maps.push_back({"grid with ties", grid});
    for (const MapCase& map : maps) {
        SCOPED_TRACE(std::string(map.name) + " of " + std::to_string(map.cities.size()));
        std::vector<int32_t> tour;
        ASSERT_TRUE(GreedyTour(map.cities, tour));
        ASSERT_TRUE(IsPermutation(tour, static_cast<int>(map.cities.size())));
        EXPECT_EQ(Edges(tour), BruteForceGreedyEdges(map.cities));
    }
}

TEST(TourMethods, CurveOrderFollowsTheHilbertCurve)
{
    // Corners of a square: first quarter, then down, across and back up
    // (y grows downwards).
    const std::vector<CityPos> corners{{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.2, 0.2}};
    std::vector<int32_t> tour;
    ASSERT_TRUE(SpaceFillingCurveTour(corners, tour));
    EXPECT_EQ(tour, (std::vector<int32_t>{0, 4, 3, 2, 1}));

    // A 4 x 4 grid, city = 4 * row + column: the second-order curve.
    std::vector<CityPos> grid;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            grid.push_back(CityPos{col / 3.0, row / 3.0});
    ASSERT_TRUE(SpaceFillingCurveTour(grid, tour));
    EXPECT_EQ(tour, (std::vector<int32_t>{0, 1, 5, 4, 8, 12, 13, 9, 10, 14, 15, 11, 7, 6, 2, 3}));
}

TEST(TourMethods, ACancelledMethodStopsAndSaysSo)
{
    const std::vector<CityPos> cities = RandomCities(20000, 31);
    std::atomic<bool> cancel{true};
    HeuristicControl control;
    control.cancel = &cancel;
    std::vector<int32_t> start;
    ASSERT_TRUE(SpaceFillingCurveTour(cities, start));
    for (TourMethod m : kAllMethods) {
        SCOPED_TRACE(TourMethodName(m));
        std::vector<int32_t> tour = start;
        EXPECT_FALSE(RunTourMethod(m, cities, 0, tour, control));
    }
}

TEST(TourMethods, ACancelFromTheProgressReportStopsTheWork)
{
    // The flag is set while the method works, as the window's cancel does.
    // A method that went on to the end would give its finished tour; an
    // improvement must leave a permutation no longer than it was given.
    const int n = 5000;
    const std::vector<CityPos> cities = RandomCities(n, 37);
    const std::vector<int32_t> start = ShuffledTour(n, 5);
    for (TourMethod m : kAllMethods) {
        SCOPED_TRACE(TourMethodName(m));
        std::vector<int32_t> finished = start;
        ASSERT_TRUE(RunTourMethod(m, cities, 0, finished));
        std::atomic<bool> cancel{false};
        int reports = 0;
        HeuristicControl control;
        control.cancel = &cancel;
        control.progress = [&](double) {
            if (++reports == 3)
                cancel = true;
        };
        std::vector<int32_t> tour = start;
        EXPECT_FALSE(RunTourMethod(m, cities, 0, tour, control));
        EXPECT_EQ(reports, 3);
        EXPECT_NE(tour, finished);
        if (!IsConstruction(m)) {
            ASSERT_TRUE(IsPermutation(tour, n));
            EXPECT_LE(TourLength(cities, tour), TourLength(cities, start));
        }
    }
}

TEST(TourMethods, ProgressStaysBetweenZeroAndOne)
{
    const std::vector<CityPos> cities = RandomCities(20000, 41);
    for (TourMethod m : kAllMethods) {
        SCOPED_TRACE(TourMethodName(m));
        std::vector<double> shares;
        HeuristicControl control;
        control.progress = [&](double share) { shares.push_back(share); };
        std::vector<int32_t> tour;
        ASSERT_TRUE(SpaceFillingCurveTour(cities, tour));
        ASSERT_TRUE(RunTourMethod(m, cities, 0, tour, control));
        ASSERT_FALSE(shares.empty());
        for (double s : shares) {
            EXPECT_GE(s, 0.0);
            EXPECT_LE(s, 1.0);
        }
    }
}

TEST(TourMethods, NamesOfTheBatchMode)
{
    std::vector<TourMethod> list;
    std::string bad;
    EXPECT_TRUE(ImprovementListFromText("2opt,oropt", list, bad));
    EXPECT_EQ(list, (std::vector<TourMethod>{TourMethod::TwoOpt, TourMethod::OrOpt}));
    EXPECT_TRUE(ImprovementListFromText("oropt", list, bad));
    EXPECT_EQ(list, (std::vector<TourMethod>{TourMethod::OrOpt}));
    struct {
        const char* text;
        const char* bad;
    } const wrong[] = {{"2opt,nn", "nn"}, {"", ""}, {"2opt,", ""}, {"3opt", "3opt"}, {"2OPT", "2OPT"}};
    for (const auto& w : wrong) {
        EXPECT_FALSE(ImprovementListFromText(w.text, list, bad)) << w.text;
        EXPECT_EQ(bad, w.bad);
    }
    TourMethod m;
    EXPECT_TRUE(TourMethodFromName("sfc", m));
    EXPECT_EQ(m, TourMethod::SpaceFillingCurve);
    EXPECT_FALSE(TourMethodFromName("hilbert", m));
}

TEST(TourMethods, ReplaceTourInstallsBothToursAndResetsTheCountersAsLoadingDoes)
{
    CTourSolver s(scratch::Dir("heuristics").string() + "/");
    const std::vector<CityPos> square{{0, 0}, {1, 1}, {1, 0}, {0, 1}};
    ASSERT_TRUE(s.ReplaceMap(square, {0, 1, 2, 3}));
    RunCounters counters = s.Counters();
    counters.generation = 40;
    counters.bestGeneration = 30;
    counters.elapsed = 99;
    s.PublishForTest({counters});
    ASSERT_TRUE(s.ReplaceTour({0, 2, 1, 3}));
    const SolverView v = s.View();
    EXPECT_EQ(v.bestTour, (std::vector<int32_t>{0, 2, 1, 3}));
    EXPECT_EQ(v.eliteTour, (std::vector<int32_t>{0, 2, 1, 3}));
    EXPECT_DOUBLE_EQ(v.bestFitness, 0.25);
    EXPECT_EQ(v.generation, 1);
    EXPECT_EQ(v.bestGeneration, 1);
    EXPECT_EQ(v.elapsed, 0);
    for (const std::vector<int32_t>& bad : std::vector<std::vector<int32_t>>{{0, 1, 2}, {0, 1, 1, 3}, {0, 1, 2, 4}}) {
        EXPECT_FALSE(s.ReplaceTour(bad));
        EXPECT_EQ(s.View().bestTour[1], 2);
    }
}
