/*
 * Runs the Lin–Kernighan search on small awkward maps and on large random ones, and checks each
 * result against answers worked out here by plain means. The single-step tests drive a
 * CLinKernighan object move by move and kick by kick, once per tour representation, and compare
 * its links and length with the tour it writes out. The other tests call the whole-search
 * functions and check local optimality, equal results for equal seeds, reports, cancelling and
 * limits. Seeds and start tours are fixed, and Canonical lets tours that differ only in start city
 * or direction compare as equal.
 */
#include "CityTree.h"
#include "RandomCities.h"
#include "LinKernighan.h"
#include "LinKernighanSearch.h"
#include "TourOrder.h"
#include "TwoLevelOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <random>
#include <string>

namespace {

// IsPermutation gets a bare pointer and a count, so the size is compared first; on a mismatch &&
// stops before it could read past the end.
bool IsPerm(const std::vector<int32_t>& tour, std::size_t n)
{
    return tour.size() == n && IsPermutation(tour.data(), n);
}

// One trial map; the name is there only to tell in a failure message which map broke.
struct AwkwardMap {
    std::string name;
    std::vector<CityPos> cities;
};

// Maps where ties, zero lengths and straight lines trip up a search.
std::vector<AwkwardMap> AwkwardMaps()
{
    std::vector<AwkwardMap> maps;
    // Sizes 1 to 5 with seeds 41 to 45, the smallest tours, where a city's two neighbours can
    // coincide or no exchange exists.
    for (int n = 1; n <= 5; ++n)
        maps.push_back({"random" + std::to_string(n), RandomCities(n, 40u + static_cast<unsigned>(n))});
    // Twelve equal points make every tour zero long, so no move can gain and a search that accepts
    // zero gains could run forever.
    maps.push_back({"all in one place", std::vector<CityPos>(12, CityPos{0.3, 0.3})});
    {
        std::vector<CityPos> c = RandomCities(30, 7);
        // Copies city i onto i + 1 for i = 0, 3, ..., 27: ten pairs such as (0, 1) and (3, 4),
        // with every third city left on its own.
        for (int i = 0; i < 30; i += 3)
            c[static_cast<std::size_t>(i + 1)] = c[static_cast<std::size_t>(i)];
        maps.push_back({"pairs in one place", c});
    }
    {
        std::vector<CityPos> c;
        // 7 and 25 share no factor, so the 25 cities take 25 different places from 0.1 to 0.82,
        // but in the order 0, 7, 14, 21, 3, ... so that index order is not line order.
        for (int i = 0; i < 25; ++i)
            c.push_back({0.1 + 0.03 * ((i * 7) % 25), 0.5});
        maps.push_back({"on one line", c});
    }
    {
        std::vector<CityPos> c;
        // City i and city i + 20 share a point, and all points lie on a diagonal from 0.5 to 0.69.
        for (int i = 0; i < 40; ++i)
            c.push_back({0.5 + 0.01 * (i % 20), 0.5 + 0.01 * (i % 20)});
        maps.push_back({"diagonal, each twice", c});
    }
    {
        std::vector<CityPos> c;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                c.push_back({0.1 * x, 0.1 * y});
        maps.push_back({"grid", c});
    }
    {
        std::mt19937 gen(3);
        std::normal_distribution<double> g(0.0, 0.01);
        std::vector<CityPos> c;
        const CityPos centres[] = {{0.1, 0.1}, {0.9, 0.15}, {0.5, 0.9}, {0.52, 0.88}};
        // i % 4 deals the cities out in turn, twenty to a centre. The last two centres are about
        // 0.028 apart with a spread of 0.01, so those clusters nearly run together.
        for (int i = 0; i < 80; ++i) {
            const CityPos& m = centres[i % 4];
            c.push_back({m.x + g(gen), m.y + g(gen)});
        }
        maps.push_back({"clusters", c});
    }
    maps.push_back({"random 200", RandomCities(200, 11)});
    return maps;
}

// The cycle of a tour, whichever city it starts at and way it runs.
std::vector<int32_t> Canonical(std::vector<int32_t> tour)
{
    // Rotates city 0 to the front, then picks one of the two directions. {3, 0, 2, 1} becomes {0,
    // 2, 1, 3} and stays; {1, 2, 0, 3} becomes {0, 3, 1, 2} and, as 3 > 2, turns into {0, 2, 1, 3}
    // too. The tour must contain city 0.
    const auto zero = std::find(tour.begin(), tour.end(), 0);
    std::rotate(tour.begin(), zero, tour.end());
    // Of city 0's two neighbours the smaller one goes second. Up to two cities there is only one
    // cycle and nothing to turn.
    if (tour.size() > 2 && tour[1] > tour.back())
        std::reverse(tour.begin() + 1, tour.end());
    return tour;
}

// Compares what the search object believes with what it writes out. The tour comes by value as a
// buffer of the right size, so the caller's vector keeps its contents.
template <class Order>
void CheckTour(const CLinKernighan<Order>& lk, const std::vector<CityPos>& cities, std::vector<int32_t> tour,
               const std::string& what)
{
    lk.WriteTo(tour);
    ASSERT_TRUE(IsPerm(tour, cities.size())) << what;
    // The tolerance allows for the two lengths having been summed in a different order.
    EXPECT_NEAR(lk.Length(), TourLength(cities, tour), 1e-9) << what;
    // Next and Prev agree with each other and with the written order, which
    // may run either way.
    const int n = static_cast<int>(tour.size());
    // One link settles the direction for the whole tour; the loop then holds every other link to
    // it, so a segment left turned the wrong way fails.
    const bool fwd = lk.Tour().Next(tour[0]) == tour[1 % n];
    for (int i = 0; i < n; ++i) {
        const int c = tour[static_cast<std::size_t>(i)];
        const int after = tour[static_cast<std::size_t>((i + 1) % n)];
        // Adding n before the subtraction's remainder is taken keeps the index from going negative
        // at i = 0.
        const int before = tour[static_cast<std::size_t>((i + n - 1) % n)];
        ASSERT_EQ(lk.Tour().Next(c), fwd ? after : before) << what;
        ASSERT_EQ(lk.Tour().Prev(c), fwd ? before : after) << what;
    }
}

template <class Order>
void EveryStepLeavesAValidTour()
{
    for (const AwkwardMap& map : AwkwardMaps()) {
        const std::vector<CityPos>& cities = map.cities;
        const int n = static_cast<int>(cities.size());
        // Leaves out the random maps of one to four cities, which SmallMapsAndTimeLimit covers
        // through the public call.
        if (n < 5)
            continue;
        std::vector<int32_t> tour = ShuffledTour(n, 5);
        const CNeighbourLists lists(cities, 10, 5);
        CLinKernighan<Order> lk(cities, tour, lists, TourLength(cities, tour));
        // Every move of a descent, one by one.
        for (bool moved = true; moved;) {
            // A move can open a gain at a city already passed, so the passes repeat until one full
            // round finds nothing.
            moved = false;
            for (int c = 0; c < n; ++c)
                while (lk.ImproveAt(c)) {
                    moved = true;
                    CheckTour(lk, cities, tour, map.name + " after a move");
                }
        }
        // Kicks, what follows them, and their undoing.
        CKickRandom random(9);
        // The test on n keeps the five-city map out of the kicks; it has had its descent checked
        // by now.
        for (int k = 0; k < 30 && n >= 8; ++k) {
            // The copy only gives the vector its size; WriteTo then overwrites it with the tour as
            // it stands before the kick.
            std::vector<int32_t> before = tour;
            lk.WriteTo(before);
            const double length = lk.Length();
            lk.KickOnly(random);
            CheckTour(lk, cities, tour, map.name + " after a kick");
            ASSERT_TRUE(lk.Settle({}));
            CheckTour(lk, cities, tour, map.name + " after settling a kick");
            // Has to take back the settling moves as well as the kick, since both came after
            // `before` was written.
            lk.UndoKick();
            std::vector<int32_t> after = tour;
            lk.WriteTo(after);
            // The same cycle, though it may now run the other way.
            ASSERT_EQ(Canonical(after), Canonical(before)) << map.name << ": undone";
            EXPECT_NEAR(TourLength(cities, after), length, 1e-9) << map.name;
            // Compared exactly, unlike the recomputed length above: an undo that added the gains
            // back one by one could differ in the last bits, and such drift would pile up over
            // many kicks.
            EXPECT_EQ(lk.Length(), length) << map.name;
            // The full round of kick, settling and keeping or undoing, so the length afterwards
            // may not exceed the one before.
            ASSERT_TRUE(lk.Kick(random, {}));
            CheckTour(lk, cities, tour, map.name + " after a kept or undone kick");
            EXPECT_LE(lk.Length(), length) << map.name;
        }
    }
}

// The template runs the same maps, seeds and checks for both representations, so a failure in only
// one of the two tests points at that representation's own code.
TEST(LinKernighan, EveryMoveAndUndoLeavesAPermutationOfTheBelievedLength_Array)
{
    EveryStepLeavesAValidTour<CArrayOrder>();
}

TEST(LinKernighan, EveryMoveAndUndoLeavesAPermutationOfTheBelievedLength_TwoLevel)
{
    EveryStepLeavesAValidTour<CTwoLevelOrder>();
}

// Shorthand for the distance between two cities given by index, used by the two exhaustive checks
// below.
double D(const std::vector<CityPos>& c, int a, int b) { return CityDistance(c[a], c[b]); }

// The largest gain of any 2-opt move.
double BestTwoOptGain(const std::vector<CityPos>& c, const std::vector<int32_t>& t)
{
    const int n = static_cast<int>(t.size());
    // Starting at zero means the result is never negative; zero says that no exchange shortens the
    // tour.
    double best = 0.0;
    // j starts at i + 2 because neighbouring edges share a city and give no exchange. That also
    // keeps t[i + 1] in range, as the inner loop runs only for i up to n - 3.
    for (int i = 0; i < n; ++i)
        for (int j = i + 2; j < n; ++j) {
            const int a = t[i], b = t[i + 1], x = t[j], y = t[(j + 1) % n];
            // For i = 0 and j = n - 1 the second edge wraps round to the first city, so the two
            // edges are neighbours after all.
            if (y == a)
                continue;
            // Replaces edges a-b and x-y by a-x and b-y. On a unit square visited corner to
            // opposite corner, two diagonals of 1.414 become two sides of 1, a gain of about
            // 0.828.
            best = std::max(best, D(c, a, b) + D(c, x, y) - D(c, a, x) - D(c, b, y));
        }
    return best;
}

// The largest gain of moving any run of cities, either way round, between
// two neighbouring cities of the rest (the 3-opt "or" moves).
double BestSegmentMoveGain(const std::vector<CityPos>& c, const std::vector<int32_t>& t)
{
    const int n = static_cast<int>(t.size());
    double best = 0.0;
    // At least three cities stay outside the run, so there is a gap to move it to other than the
    // one it leaves.
    for (int len = 1; len <= n - 3; ++len)
        for (int i = 0; i < n; ++i) {
            const int s1 = t[i], s2 = t[(i + len - 1) % n];
            const int p = t[(i - 1 + n) % n], nx = t[(i + len) % n];
            // What lifting the run s1..s2 out saves: its two end edges go and p is joined to nx.
            const double removed = D(c, p, s1) + D(c, s2, nx) - D(c, p, nx);
            // Walks the edges of the rest from nx round to p. The closing edge p-nx is left out
            // because it is the run's own place; with n = 5 and len = 1 three gaps remain.
            for (int k = 0; k + 1 < n - len; ++k) {
                const int u = t[(i + len + k) % n], v = t[(i + len + k + 1) % n];
                // The cost of putting the run between u and v, taking the cheaper of its two
                // directions, less the edge u-v that it replaces.
                const double kept = std::min(D(c, u, s1) + D(c, s2, v), D(c, u, s2) + D(c, s1, v)) - D(c, u, v);
                best = std::max(best, removed - kept);
            }
        }
    return best;
}

// Up to 12 cities the candidate lists hold (nearly) every other city. Many
// maps: a search without the second-level choice that needs a third
// exchange leaves a segment move on a few of them.
TEST(LinKernighan, DescentLeavesNoImprovingTwoOptOrSegmentMove)
{
    for (int n : {5, 6, 7, 8, 9, 10, 11, 12}) {
        for (unsigned seed = 1; seed <= 400; ++seed) {
            // The sizes span less than 31, so each pair of size and seed gets a map seed of its
            // own: 3200 different maps.
            const std::vector<CityPos> cities = RandomCities(n, seed * 31u + static_cast<unsigned>(n));
            const std::vector<int32_t> given = ShuffledTour(n, seed);
            std::vector<int32_t> tour = given;
            const double start = TourLength(cities, tour);
            bool improved = false;
            ASSERT_TRUE(LinKernighanImprove(cities, tour, improved));
            ASSERT_TRUE(IsPerm(tour, cities.size()));
            EXPECT_LE(TourLength(cities, tour), start) << "n " << n << " seed " << seed;
            // A search that reports no improvement must hand back the very vector it got, not an
            // equal cycle written from another city.
            if (!improved) {
                EXPECT_EQ(tour, given) << "n " << n << " seed " << seed;
            }
            // The tolerance passes over gains of rounding size, which the search may rightly leave
            // alone.
            EXPECT_LE(BestTwoOptGain(cities, tour), 1e-9) << "n " << n << " seed " << seed;
            EXPECT_LE(BestSegmentMoveGain(cities, tour), 1e-9) << "n " << n << " seed " << seed;
        }
    }
}

TEST(LinKernighan, DescentBeatsTwoOptAndOrOptOnRandomMaps)
{
    double polished = 0.0, lk = 0.0;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const std::vector<CityPos> cities = RandomCities(1000, seed);
        // Both methods start from the same greedy tour, so the difference measured comes from the
        // improvement alone.
        std::vector<int32_t> a, b;
        GreedyTour(cities, a);
        b = a;
        PolishTour({TourMethod::TwoOpt, TourMethod::OrOpt}, cities, a);
        bool improved = false;
        ASSERT_TRUE(LinKernighanImprove(cities, b, improved));
        EXPECT_TRUE(improved);
        // Summed over four maps so that no single map decides. With the figures named below, 1.02
        // / 1.05 is about 0.971, which leaves the bound of 0.98 a little room.
        polished += TourLength(cities, a);
        lk += TourLength(cities, b);
    }
    // Lin–Kernighan from greedy ends near 2% above the optimum, 2-opt with
    // Or-opt near 5%.
    EXPECT_LT(lk, 0.98 * polished);
}

// The representation may change the speed but no decision of the search, so for the same start and
// seed both must end in the same cycle. Canonical is needed because each may store that cycle in
// its own direction.
TEST(LinKernighan, RepresentationsGiveTheSameTours)
{
    for (const AwkwardMap& map : AwkwardMaps()) {
        std::vector<int32_t> start = ShuffledTour(static_cast<int>(map.cities.size()), 2);
        std::vector<int32_t> tours[2];
        const LinKernighanSettings::Order orders[2] = {LinKernighanSettings::Order::Array,
                                                       LinKernighanSettings::Order::TwoLevel};
        for (int k = 0; k < 2; ++k) {
            LinKernighanSettings settings;
            settings.order = orders[k];
            tours[k] = start;
            IteratedLinKernighanOptions options;
            options.seed = 4;
            options.maxKicks = 200;
            ASSERT_TRUE(IteratedLinKernighan(map.cities, tours[k], options, {}, nullptr, settings));
        }
        EXPECT_EQ(Canonical(tours[0]), Canonical(tours[1])) << map.name;
    }
    // Larger maps get a descent from a shuffled tour first, then 300 kicks, so long reversals are
    // compared as well as small repairs.
    for (int n : {1500, 3000}) {
        const std::vector<CityPos> cities = RandomCities(n, 17);
        std::vector<int32_t> tours[2];
        for (int k = 0; k < 2; ++k) {
            LinKernighanSettings settings;
            settings.order = k == 0 ? LinKernighanSettings::Order::Array : LinKernighanSettings::Order::TwoLevel;
            tours[k] = ShuffledTour(n, 3);
            bool improved = false;
            ASSERT_TRUE(LinKernighanImprove(cities, tours[k], improved, {}, settings));
            IteratedLinKernighanOptions options;
            options.seed = 8;
            options.maxKicks = 300;
            ASSERT_TRUE(IteratedLinKernighan(cities, tours[k], options, {}, nullptr, settings));
        }
        EXPECT_EQ(Canonical(tours[0]), Canonical(tours[1])) << n;
    }
}

TEST(LinKernighan, IteratedRunsWithTheSameSeedAndKicksAreIdentical)
{
    const std::vector<CityPos> cities = RandomCities(500, 21);
    std::vector<int32_t> start;
    GreedyTour(cities, start);
    std::vector<int32_t> runs[3];
    // Runs 0 and 1 share a seed and must match element by element, start city and direction
    // included; run 2 shows that the seed is really used.
    const uint32_t seeds[3] = {5, 5, 6};
    for (int r = 0; r < 3; ++r) {
        runs[r] = start;
        IteratedLinKernighanOptions options;
        options.seed = seeds[r];
        options.maxKicks = 400;
        long long kicks = 0;
        ASSERT_TRUE(IteratedLinKernighan(cities, runs[r], options, {}, &kicks));
        EXPECT_EQ(kicks, 400);
        ASSERT_TRUE(IsPerm(runs[r], cities.size()));
    }
    EXPECT_EQ(runs[0], runs[1]);
    // Another seed takes other kicks; the two ends differ.
    EXPECT_NE(runs[0], runs[2]);
}

TEST(LinKernighan, IteratedSearchShortensALocalOptimumAndReportsIt)
{
    const std::vector<CityPos> cities = RandomCities(1000, 8);
    std::vector<int32_t> tour;
    GreedyTour(cities, tour);
    bool improved = false;
    // Only brings the tour to a local optimum, the length that the kicks must then beat by one
    // percent.
    LinKernighanImprove(cities, tour, improved);
    const double local = TourLength(cities, tour);
    IteratedLinKernighanOptions options;
    options.maxKicks = 2000;
    std::vector<double> reported;
    std::vector<int32_t> lastReported;
    // Keeps each reported length and the latest tour, to be compared with what the call finally
    // returns.
    options.onBetter = [&](const std::vector<int32_t>& best, double length) {
        reported.push_back(length);
        lastReported = best;
    };
    std::atomic<long long> made{0};
    options.kicksMade = &made;
    ASSERT_TRUE(IteratedLinKernighan(cities, tour, options));
    EXPECT_EQ(made.load(), 2000);
    const double end = TourLength(cities, tour);
    EXPECT_LT(end, 0.99 * local);
    ASSERT_FALSE(reported.empty());
    // Read from the back the lengths must not fall, so in the order reported they never rise: 9.0,
    // 8.5, 8.5 would pass.
    EXPECT_TRUE(std::is_sorted(reported.rbegin(), reported.rend()));
    EXPECT_EQ(lastReported, tour);
    EXPECT_NEAR(reported.back(), end, 1e-9);
}

TEST(LinKernighan, CancelFromTheProgressCallbackStopsSoonWithAValidTour)
{
    const std::vector<CityPos> cities = RandomCities(20000, 4);
    for (bool iterated : {false, true}) {
        std::vector<int32_t> tour = ShuffledTour(20000, 1);
        if (iterated)
            SpaceFillingCurveTour(cities, tour);
        // Measured after the curve tour has replaced the shuffled one, so the bound below refers
        // to the tour the search was really given.
        const double start = TourLength(cities, tour);
        std::atomic<bool> cancel{false};
        int calls = 0, callsAfterCancel = 0;
        HeuristicControl control;
        control.cancel = &cancel;
        control.progress = [&](double) {
            // The flag is read before the third call sets it, so the cancelling call itself is not
            // counted as one after the cancel.
            if (cancel)
                ++callsAfterCancel;
            if (++calls == 3)
                cancel = true;
        };
        // Starts as true so that the false expected below must come from the call.
        bool done = true;
        if (iterated) {
            IteratedLinKernighanOptions options;
            done = IteratedLinKernighan(cities, tour, options, control);
        } else {
            bool improved = false;
            done = LinKernighanImprove(cities, tour, improved, control);
        }
        EXPECT_FALSE(done) << iterated;
        EXPECT_LE(callsAfterCancel, 2) << iterated;
        ASSERT_TRUE(IsPerm(tour, cities.size())) << iterated;
        EXPECT_LE(TourLength(cities, tour), start) << iterated;
    }
}

TEST(LinKernighan, SmallMapsAndTimeLimit)
{
    // Starts at zero cities: the empty map must come back as success with an empty tour.
    for (int n = 0; n <= 9; ++n) {
        const std::vector<CityPos> cities = RandomCities(n, 12u + static_cast<unsigned>(n));
        std::vector<int32_t> tour = ShuffledTour(n, 3);
        const double start = TourLength(cities, tour);
        IteratedLinKernighanOptions options;
        options.maxKicks = 50;
        ASSERT_TRUE(IteratedLinKernighan(cities, tour, options)) << n;
        ASSERT_TRUE(IsPerm(tour, cities.size())) << n;
        EXPECT_LE(TourLength(cities, tour), start) << n;
        // Fixing city 0 leaves (n - 1)! orders, 5040 for eight cities, which is still quick to try
        // in full.
        if (n >= 4 && n <= 8) {
            // Every tour through city 0 tried: none is shorter.
            std::vector<int32_t> t(tour.size());
            // next_permutation reaches every order only from the sorted one, and it moves on
            // before the loop body runs, so the sorted tour is measured separately.
            std::iota(t.begin(), t.end(), 0);
            double best = TourLength(cities, t);
            while (std::next_permutation(t.begin() + 1, t.end()))
                best = std::min(best, TourLength(cities, t));
            EXPECT_LE(TourLength(cities, tour), best + 1e-9) << n;
        }
    }
    // With no kick limit the time limit ends the search (else this hangs).
    const std::vector<CityPos> cities = RandomCities(300, 2);
    std::vector<int32_t> tour = ShuffledTour(300, 2);
    IteratedLinKernighanOptions options;
    options.maxSeconds = 0.2;
    ASSERT_TRUE(IteratedLinKernighan(cities, tour, options));
    EXPECT_TRUE(IsPerm(tour, cities.size()));
}

TEST(LinKernighan, BatchNameAndPolish)
{
    std::vector<TourMethod> list;
    std::string bad;
    ASSERT_TRUE(ImprovementListFromText("2opt,oropt,lk", list, bad));
    EXPECT_EQ(list, (std::vector<TourMethod>{TourMethod::TwoOpt, TourMethod::OrOpt, TourMethod::LinKernighan}));
    EXPECT_EQ(TourMethodName(TourMethod::LinKernighan), "lk");
    EXPECT_FALSE(IsConstruction(TourMethod::LinKernighan));
    const std::vector<CityPos> cities = RandomCities(300, 6);
    // viaRun copies the shuffled tour, so the polish list and the direct method call start alike
    // and must end with the same vector.
    std::vector<int32_t> viaPolish = ShuffledTour(300, 6), viaRun = viaPolish;
    ASSERT_TRUE(PolishTour({TourMethod::LinKernighan}, cities, viaPolish));
    bool improved = false;
    ASSERT_TRUE(RunTourMethod(TourMethod::LinKernighan, cities, 0, viaRun, {}, &improved));
    EXPECT_TRUE(improved);
    EXPECT_EQ(viaPolish, viaRun);
}

}  // namespace
