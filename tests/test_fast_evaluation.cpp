// The search evaluates a child from its parent's edges and running sums and
// culls through a tree; both must agree exactly with the plain definitions,
// in cases a recorded run may never reach.
#include "ChildEvaluation.h"
#include "Culling.h"
#include "EvaluationHelper.h"
#include "Mutate.h"
#include "TourSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

// Random positions; `sharedSpots` > 0 puts every city on one of that many
// spots, so that many edges are exactly zero.
std::vector<CityPos> RandomCities(int n, CRandom& rng, int sharedSpots = 0)
{
    std::vector<CityPos> spots;
    for (int i = 0; i < (sharedSpots > 0 ? sharedSpots : n); ++i)
        spots.push_back(CityPos{rng.Next() / 32768.0, rng.Next() / 32768.0});
    std::vector<CityPos> cities;
    for (int i = 0; i < n; ++i)
        cities.push_back(sharedSpots > 0 ? spots[rng.Next() % sharedSpots] : spots[i]);
    return cities;
}

std::vector<int32_t> ScrambledTour(int n, CRandom& rng)
{
    std::vector<int32_t> tour(static_cast<std::size_t>(n)), scratch(static_cast<std::size_t>(n));
    std::iota(tour.begin(), tour.end(), 0);
    Chromosome c{tour.data(), 0.0};
    Mutate(c, c, scratch.data(), n, 3 * n, n, rng);
    return tour;
}

// Every operation on n cities for small n (up to where copies change their
// step), a random sample otherwise, always with the ones at the ends of the
// tour and, started at the places nearest the tour's end, operations of a
// few shapes, so that the edge or join that crosses from the last position
// to the first is in turn each piece and each join the operation makes.
std::vector<MutationOp> Operations(int n, CRandom& rng)
{
    std::vector<MutationOp> ops;
    auto inversion = [&](int a, int b) {
        MutationOp op;
        op.inversion = true;
        op.a = a;
        op.b = b;
        ops.push_back(op);
    };
    auto transfer = [&](int p, int L, int d) {
        MutationOp op;
        op.inversion = false;
        op.p = p;
        op.L = L;
        op.d = d;
        ops.push_back(op);
    };
    if (n <= 16) {
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                if (a != b)
                    inversion(a, b);
        for (int p = 0; p < n; ++p)
            for (int L = 1; L < n; ++L)
                for (int d = 1; d <= n - L; ++d)
                    transfer(p, L, d);
        return ops;
    }
    inversion(0, n - 1);
    inversion(n - 1, 0);
    inversion(0, 1);
    inversion(n - 2, n - 1);
    transfer(n - 1, 1, n - 1);
    transfer(0, 1, n - 1);
    transfer(n - 3, 3, n - 3);
    for (int i = 0; i < 400; ++i)
        ops.push_back(DrawMutation(rng, n, 1 + rng.Next() % (n + 5)));
    // Segments of `len` cities from a (len = n: the whole tour reversed).
    for (int len : {2, 3, 8, 16, 17, 18, n / 2, n - 1, n})
        if (len <= n)
            for (int a = std::max(0, n - 20); a < n; ++a)
                inversion(a, (a + len - 1) % n);
    // Blocks of L moved d on (the block, the cities behind it, or neither
    // longer than a copy's step).
    const struct {
        int L, d;
    } blocks[] = {{1, 1}, {2, 1}, {1, 2}, {3, 5}, {5, 3}, {16, 1}, {17, 16}, {4, 17}, {1, n - 1}, {n - 1, 1}, {n / 2, n / 3}};
    for (const auto& block : blocks)
        if (block.L <= n - 1 && block.d <= n - block.L)
            for (int p = std::max(0, n - 20); p < n; ++p)
                transfer(p, block.L, block.d);
    return ops;
}

std::vector<int32_t> FromPieces(const std::vector<int32_t>& parent, const MutationOp& op)
{
    const int n = static_cast<int>(parent.size());
    TourPiece pieces[4];
    const int count = ChildPieces(op, n, pieces);
    std::vector<int32_t> child;
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < pieces[k].len; ++i) {
            const int pos = pieces[k].forward ? pieces[k].start + i : pieces[k].start - i;
            child.push_back(parent[static_cast<std::size_t>((pos % n + n) % n)]);
        }
    return child;
}

// A child's length from its terms, following the steps.
double SumTerms(const ChildTerms& t, const CTourEdges& parent)
{
    double length = t.start;
    for (int k = 0; k < t.steps; ++k) {
        for (int i = 0; i < t.step[k].count; ++i)
            length += t.step[k].values[i];
        if (t.step[k].to > t.step[k].from)
            length = AddParentEdges(parent, t.step[k].from, t.step[k].to, length);
    }
    return length;
}

// A tour's edges and running sums.
CTourEdges EdgesOf(const std::vector<CityPos>& cities, const int32_t* tour, int n)
{
    CTourEdges edges;
    edges.ListEdges(cities.data(), tour, n);
    edges.SumPrefix(n);
    return edges;
}

// Jobs in units of `perUnit`, each unit evaluated whole by one thread.
bool SameOp(const MutationOp& a, const MutationOp& b)
{
    return a.inversion == b.inversion && a.a == b.a && a.b == b.b && a.p == b.p && a.L == b.L && a.d == b.d;
}

// A map and one parent on it, with its edges: children for rounds.
struct ParentOnAMap {
    std::vector<CityPos> cities;
    std::vector<int32_t> tour;
    CTourEdges edges;
    ParentOnAMap(int n, CRandom& rng)
        : cities(RandomCities(n, rng)), tour(ScrambledTour(n, rng)), edges(EdgesOf(cities, tour.data(), n))
    {
    }
    std::vector<ChildJob> Children(int count, CRandom& rng) const
    {
        const int n = static_cast<int>(cities.size());
        std::vector<ChildJob> jobs;
        for (int i = 0; i < count; ++i)
            jobs.push_back(ChildJob{tour.data(), &edges, DrawMutation(rng, n, 10)});
        return jobs;
    }
};

struct JobUnits : CRoundUnits {
    const ChildJob* jobs = nullptr;
    double* fitness = nullptr;
    int count = 0;
    int perUnit = 1;
    int Units() const { return (count + perUnit - 1) / perUnit; }
    void RunUnit(int unit, CChildEvaluator& evaluator, int) override
    {
        const int first = unit * perUnit;
        evaluator.Evaluate(jobs + first, std::min(perUnit, count - first), fitness + first);
    }
};

// Children of a batch, a parent's children per unit.
struct BatchUnits : CRoundUnits {
    ChildBatch batch;
    double* fitness = nullptr;
    void RunUnit(int unit, CChildEvaluator& evaluator, int) override
    {
        const int first = unit * batch.childCount;
        evaluator.Evaluate(batch, first, batch.childCount, fitness + first);
    }
};

struct MapCase {
    int n;
    int sharedSpots;
};

const MapCase kMaps[] = {{2, 0},  {3, 0},  {4, 2},  {5, 0},  {6, 0},  {7, 3},   {8, 0},   {9, 0},  {13, 0},
                         {15, 0}, {16, 4}, {17, 0}, {50, 0}, {64, 5}, {97, 0}, {256, 0}, {257, 0}, {500, 0}};

}  // namespace

TEST(ChildPieces, RebuildTheTourThatTheOperationWrites)
{
    CRandom rng(17);
    for (const MapCase& map : kMaps) {
        const int n = map.n;
        const std::vector<int32_t> parent = ScrambledTour(n, rng);
        std::vector<int32_t> scratch(static_cast<std::size_t>(n));
        for (const MutationOp& op : Operations(n, rng)) {
            std::vector<int32_t> written = parent;
            ApplyMutation(written.data(), scratch.data(), n, op);
            ASSERT_EQ(FromPieces(parent, op), written)
                << "n=" << n << (op.inversion ? " inversion a=" : " transfer p=") << (op.inversion ? op.a : op.p)
                << " b/L=" << (op.inversion ? op.b : op.L) << " d=" << op.d;
        }
    }
}

TEST(MutationDrawer, DrawsWhatDrawMutationDraws)
{
    // Precomputed remainders must give the same operations and leave the
    // generator in the same state, for blocks longer than the map too.
    // Around 2^15 the divisors stop giving quotients: n below, at and above
    // it, and blocks whose n - L straddles it.
    const int sizes[] = {2, 3, 10, 50, 7500, 32767, 32768, 32772, 40000};
    const int transfers[] = {0, 1, 2, 10, 11, 60, 5000, 100000};
    for (int n : sizes) {
        for (int maxTransfer : transfers) {
            const CMutationDrawer drawer(n, maxTransfer);
            CRandom a(static_cast<uint32_t>(n * 7 + maxTransfer)), b = a;
            std::vector<MutationOp> many(777);
            drawer.DrawMany(b, many.data(), static_cast<int>(many.size()));
            for (const MutationOp& drawn : many) {
                const MutationOp expected = DrawMutation(a, n, maxTransfer);
                ASSERT_EQ(drawn.inversion, expected.inversion) << "n=" << n << " maxTransfer=" << maxTransfer;
                if (expected.inversion) {
                    ASSERT_EQ(drawn.a, expected.a);
                    ASSERT_EQ(drawn.b, expected.b);
                } else {
                    ASSERT_EQ(drawn.p, expected.p);
                    ASSERT_EQ(drawn.L, expected.L);
                    ASSERT_EQ(drawn.d, expected.d);
                }
            }
            ASSERT_EQ(a.State(), b.State());
        }
    }
    // The remainder itself, at the edges of its range.
    for (int32_t d : {1, 2, 3, 7, 9, 10, 4097, 32767, 32768, 65537, 2147483647})
        for (int32_t x = 0; x <= 32767; ++x)
            ASSERT_EQ(DrawModulo(x, d), x % d) << x << " mod " << d;
}

TEST(MutationDrawer, DrawsAnyCountAndWritesNothingPastIt)
{
    // The draws go in blocks with a shorter last one; a count that is odd
    // stops the generator inside a step of two. Small maps with long
    // blocks bring every divisor n - L from 1 to n - 1.
    struct Case {
        int n, maxTransfer;
    };
    const Case cases[] = {{50, 10}, {2, 5}, {3, 100}, {17, 40}, {64, 64}, {300, 1000}};
    const int counts[] = {0, 1, 2, 3, 7, 15, 16, 17, 31, 32, 33, 432, 1001};
    for (const Case& c : cases) {
        const CMutationDrawer drawer(c.n, c.maxTransfer);
        for (int count : counts) {
            CRandom a(static_cast<uint32_t>(count * 131 + c.n)), b = a;
            MutationOp untouched;
            untouched.a = -7;
            std::vector<MutationOp> many(static_cast<std::size_t>(count) + 20, untouched);
            drawer.DrawMany(b, many.data(), count);
            for (int i = 0; i < count; ++i) {
                const MutationOp& drawn = many[static_cast<std::size_t>(i)];
                const MutationOp expected = DrawMutation(a, c.n, c.maxTransfer);
                ASSERT_EQ(drawn.inversion, expected.inversion) << "n=" << c.n << " count=" << count << " i=" << i;
                if (expected.inversion)
                    ASSERT_TRUE(drawn.a == expected.a && drawn.b == expected.b)
                        << "n=" << c.n << " count=" << count << " i=" << i;
                else
                    ASSERT_TRUE(drawn.p == expected.p && drawn.L == expected.L && drawn.d == expected.d)
                        << "n=" << c.n << " count=" << count << " i=" << i;
            }
            ASSERT_EQ(a.State(), b.State()) << "n=" << c.n << " count=" << count;
            for (std::size_t i = static_cast<std::size_t>(count); i < many.size(); ++i)
                ASSERT_EQ(many[i].a, -7) << "n=" << c.n << " count=" << count << " written past the end at " << i;
        }
    }
}

TEST(ChildEvaluation, EqualsEvaluateOfTheWrittenOutChildBitForBit)
{
    CRandom rng(23);
    for (const MapCase& map : kMaps) {
        const int n = map.n;
        CTourSolver solver("/nonexistent-tavrio-test/");
        const std::vector<CityPos> cities = RandomCities(n, rng, map.sharedSpots);
        const std::vector<int32_t> parent = ScrambledTour(n, rng);
        ASSERT_TRUE(solver.ReplaceMap(cities, parent));
        const CTourEdges edges = EdgesOf(cities, parent.data(), n);
        Chromosome whole{const_cast<int32_t*>(parent.data()), 0.0};
        solver.Evaluate(whole);
        ASSERT_EQ(FitnessOfLength(edges.Length()), whole.fitness) << "n=" << n;

        const std::vector<MutationOp> ops = Operations(n, rng);
        std::vector<ChildJob> jobs;
        std::vector<double> expected;
        std::vector<int32_t> scratch(static_cast<std::size_t>(n));
        for (const MutationOp& op : ops) {
            std::vector<int32_t> child = parent;
            ApplyMutation(child.data(), scratch.data(), n, op);
            Chromosome c{child.data(), 0.0};
            solver.Evaluate(c);
            expected.push_back(c.fitness);
            jobs.push_back(ChildJob{parent.data(), &edges, op});

            ChildTerms t;
            ListChildTerms(cities.data(), parent.data(), edges, n, op, t);
            ASSERT_EQ(FitnessOfLength(SumTerms(t, edges)), c.fitness) << "n=" << n;

            // The survivor's edges, sums and events, derived from the
            // parent's, are the written-out child's own.
            CTourEdges derived;
            ParentRuns runs;
            const int same = derived.ListChildEdges(cities.data(), parent.data(), edges, n, op, &runs);
            derived.SumPrefixAfter(edges, same, n, runs);
            const CTourEdges direct = EdgesOf(cities, child.data(), n);
            ASSERT_EQ(derived.edge, direct.edge) << "n=" << n;
            ASSERT_EQ(derived.prefix, direct.prefix) << "n=" << n;
            ASSERT_EQ(derived.nextEvent, direct.nextEvent) << "n=" << n;
            ASSERT_EQ(derived.reversed, direct.reversed) << "n=" << n;
        }
        // The batch interleaves many children; each keeps its own sum.
        for (auto method : {CChildEvaluator::Method::Pieces, CChildEvaluator::Method::Rows}) {
            CChildEvaluator evaluator;
            evaluator.Reset(cities.data(), n, method);
            for (int wanted : {1, 3, 9, static_cast<int>(jobs.size())}) {
                const int count = std::min(wanted, static_cast<int>(jobs.size()));
                std::vector<double> fitness(static_cast<std::size_t>(count), -1.0);
                evaluator.Evaluate(jobs.data(), count, fitness.data());
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ(fitness[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)])
                        << "n=" << n << " child " << i << " of " << count
                        << " by method " << static_cast<int>(method);
            }
        }
    }
}

TEST(ChildEvaluation, ABatchsChildrenAreTheirOwnParentsChildren)
{
    // Children read from a batch in place, from any child on: each belongs
    // to the parent its slot says, across the parents' boundaries.
    CRandom rng(59);
    const int parents = 3, perParent = 7;
    // (Past 175 cities the rows take a batch in its order, up to that by shape.)
    for (int n : {13, 50, 97, 200}) {
        CTourSolver solver("/nonexistent-tavrio-test/");
        const std::vector<CityPos> cities = RandomCities(n, rng);
        std::vector<std::vector<int32_t>> tours;
        std::vector<CTourEdges> edges;
        for (int i = 0; i < parents; ++i) {
            tours.push_back(ScrambledTour(n, rng));
            edges.push_back(EdgesOf(cities, tours.back().data(), n));
        }
        ASSERT_TRUE(solver.ReplaceMap(cities, tours[0]));
        std::vector<const int32_t*> tourOf;
        std::vector<const CTourEdges*> edgesOf;
        std::vector<MutationOp> ops;
        std::vector<double> expected;
        std::vector<int32_t> scratch(static_cast<std::size_t>(n));
        for (int i = 0; i < parents; ++i) {
            tourOf.push_back(tours[static_cast<std::size_t>(i)].data());
            edgesOf.push_back(&edges[static_cast<std::size_t>(i)]);
            for (int c = 0; c < perParent; ++c) {
                ops.push_back(DrawMutation(rng, n, n));
                std::vector<int32_t> child = tours[static_cast<std::size_t>(i)];
                ApplyMutation(child.data(), scratch.data(), n, ops.back());
                Chromosome written{child.data(), 0.0};
                solver.Evaluate(written);
                expected.push_back(written.fitness);
            }
        }
        const ChildBatch batch{tourOf.data(), edgesOf.data(), ops.data(), perParent};
        struct Range {
            int first, count;
        };
        for (auto method : {CChildEvaluator::Method::Pieces, CChildEvaluator::Method::Rows}) {
            CChildEvaluator evaluator;
            evaluator.Reset(cities.data(), n, method);
            for (const Range range : {Range{0, 21}, Range{3, 11}, Range{7, 7}, Range{6, 1}, Range{20, 1}, Range{12, 9}}) {
                std::vector<double> fitness(static_cast<std::size_t>(range.count), -1.0);
                evaluator.Evaluate(batch, range.first, range.count, fitness.data());
                for (int k = 0; k < range.count; ++k)
                    ASSERT_EQ(fitness[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(range.first + k)])
                        << "n=" << n << " child " << range.first + k << " method " << static_cast<int>(method);
            }
        }
    }
}

TEST(ChildEvaluation, EachChildsResultLandsInItsOwnSlotWhateverTheOrderOfEvaluation)
{
    // Children of every shape the rows tell apart (inversion or transfer,
    // starting as the parent or not, and the edge cases between), shuffled:
    // however the evaluator orders them, each result goes to its own slot.
    // Parents of 70 children hold a run of more than 64 of one parent's.
    CRandom rng(71);
    for (int n : {13, 50, 97}) {
        CTourSolver solver("/nonexistent-tavrio-test/");
        const std::vector<CityPos> cities = RandomCities(n, rng);
        const int parents = 3;
        std::vector<std::vector<int32_t>> tours;
        std::vector<CTourEdges> edges;
        for (int i = 0; i < parents; ++i) {
            tours.push_back(ScrambledTour(n, rng));
            edges.push_back(EdgesOf(cities, tours.back().data(), n));
        }
        ASSERT_TRUE(solver.ReplaceMap(cities, tours[0]));
        auto inversion = [](int a, int b) {
            MutationOp op;
            op.inversion = true;
            op.a = a;
            op.b = b;
            return op;
        };
        auto transfer = [](int p, int L, int d) {
            MutationOp op;
            op.inversion = false;
            op.p = p;
            op.L = L;
            op.d = d;
            return op;
        };
        for (int perParent : {36, 70}) {
            std::vector<MutationOp> ops;
            for (int i = 0; i < parents; ++i) {
                std::vector<MutationOp> own = {inversion(0, n - 1), inversion(0, 2),     inversion(3, n - 1),
                                               inversion(n - 1, 1), inversion(2, 5),     inversion(5, 2),
                                               transfer(0, 2, n - 2), transfer(0, 1, 3), transfer(n - 3, 2, 1),
                                               transfer(2, 3, n - 6), transfer(4, 2, 3), transfer(n - 1, 1, 2)};
                while (static_cast<int>(own.size()) < perParent)
                    own.push_back(DrawMutation(rng, n, 1 + rng.Next() % n));
                own.resize(static_cast<std::size_t>(perParent));
                for (int k = perParent - 1; k > 0; --k)
                    std::swap(own[static_cast<std::size_t>(k)], own[rng.Next() % static_cast<unsigned>(k + 1)]);
                ops.insert(ops.end(), own.begin(), own.end());
            }
            std::vector<double> expected;
            std::vector<ChildJob> jobs;
            std::vector<int32_t> scratch(static_cast<std::size_t>(n));
            for (std::size_t j = 0; j < ops.size(); ++j) {
                const std::size_t parent = j / static_cast<std::size_t>(perParent);
                std::vector<int32_t> child = tours[parent];
                ApplyMutation(child.data(), scratch.data(), n, ops[j]);
                Chromosome written{child.data(), 0.0};
                solver.Evaluate(written);
                expected.push_back(written.fitness);
                jobs.push_back(ChildJob{tours[parent].data(), &edges[parent], ops[j]});
            }
            std::vector<const int32_t*> tourOf;
            std::vector<const CTourEdges*> edgesOf;
            for (int i = 0; i < parents; ++i) {
                tourOf.push_back(tours[static_cast<std::size_t>(i)].data());
                edgesOf.push_back(&edges[static_cast<std::size_t>(i)]);
            }
            const ChildBatch batch{tourOf.data(), edgesOf.data(), ops.data(), perParent};
            const int all = parents * perParent;
            struct Range {
                int first, count;
            };
            const Range ranges[] = {{0, all},
                                    {0, perParent},
                                    {perParent, perParent},
                                    {1, 8},
                                    {3, 13},
                                    {5, 1},
                                    {perParent - 4, 11},
                                    {2 * perParent - 1, perParent + 1},
                                    {7, all - 7}};
            for (auto method : {CChildEvaluator::Method::Pieces, CChildEvaluator::Method::Rows}) {
                CChildEvaluator evaluator;
                evaluator.Reset(cities.data(), n, method);
                for (const Range range : ranges) {
                    // One slot more than asked for, which must stay as it is.
                    std::vector<double> fromBatch(static_cast<std::size_t>(range.count) + 1, -1.0);
                    std::vector<double> fromJobs(fromBatch);
                    evaluator.Evaluate(batch, range.first, range.count, fromBatch.data());
                    evaluator.Evaluate(jobs.data() + range.first, range.count, fromJobs.data());
                    for (int k = 0; k < range.count; ++k) {
                        const double want = expected[static_cast<std::size_t>(range.first + k)];
                        ASSERT_EQ(fromBatch[static_cast<std::size_t>(k)], want)
                            << "n=" << n << " batch child " << range.first + k << " of " << range.first << "+"
                            << range.count << " method " << static_cast<int>(method);
                        ASSERT_EQ(fromJobs[static_cast<std::size_t>(k)], want)
                            << "n=" << n << " listed child " << range.first + k << " of " << range.first << "+"
                            << range.count << " method " << static_cast<int>(method);
                    }
                    ASSERT_EQ(fromBatch.back(), -1.0) << "n=" << n << " wrote past the batch's children";
                    ASSERT_EQ(fromJobs.back(), -1.0) << "n=" << n << " wrote past the jobs";
                }
            }
        }
    }
}

TEST(ChildEvaluation, EdgesFromTheMatrixAreTheComputedEdges)
{
    CRandom rng(53);
    for (int n : {3, 50, 300}) {
        const std::vector<CityPos> cities = RandomCities(n, rng);
        const std::vector<int32_t> tour = ScrambledTour(n, rng);
        CTourEdges computed;
        computed.ListEdges(cities.data(), tour.data(), n);
        for (auto method : {CChildEvaluator::Method::Rows, CChildEvaluator::Method::Pieces}) {
            CChildEvaluator evaluator;
            evaluator.Reset(cities.data(), n, method);
            CTourEdges listed;
            evaluator.ListEdges(tour.data(), listed);
            ASSERT_EQ(listed.edge, computed.edge) << "n=" << n << " method " << static_cast<int>(method);
        }
    }
}

TEST(ChildEvaluation, SkippedAdditionsGiveTheSumOfTheAdditions)
{
    // Edges chosen to make the hard cases common: sums that cross powers of
    // two, additions that round a tie, shifts of either sign, equal sums.
    CRandom rng(31);
    const double edgeKinds[] = {0.75, 0.125, 1.0 / 3.0, 0.1, 3.0};
    for (int round = 0; round < 300; ++round) {
        const int n = 2 + rng.Next() % 200;
        CTourEdges parent;
        parent.edge.resize(static_cast<std::size_t>(n));
        for (double& e : parent.edge) {
            const int kind = rng.Next() % 6;
            // Multiples of 2^-52 of a few bits: halfway cases once sums grow.
            e = kind < 5 ? edgeKinds[kind] * (1 + rng.Next() % 3) : (1 + rng.Next() % 7) * 0x1p-52 * (1 << (rng.Next() % 12));
        }
        parent.SumPrefix(n);
        for (int probe = 0; probe < 40; ++probe) {
            const int from = rng.Next() % n;
            const int to = from + rng.Next() % (n - from);
            double sum = parent.prefix[static_cast<std::size_t>(from)];
            const int shift = rng.Next() % 4;
            if (shift == 1)
                sum += (rng.Next() % 9) * 0.25;
            else if (shift == 2)
                sum = sum * (1 - (rng.Next() % 5) * 0x1p-45);
            else if (shift == 3)
                sum = std::ldexp(1.0, rng.Next() % 8) - (rng.Next() % 3) * 0x1p-40;
            double expected = sum;
            for (int j = from + 1; j <= to; ++j)
                expected += parent.edge[static_cast<std::size_t>(j)];
            ASSERT_EQ(AddParentEdges(parent, from, to, sum), expected)
                << "round " << round << " from " << from << " to " << to << " start " << sum;
        }
    }
}

TEST(EvaluationHelper, SharesRoundsWithoutChangingAResult)
{
    // Rounds of every size around the chunk size, on both methods, with one
    // helper and with several; the helpers start and stop in between.
    CRandom rng(41);
    for (int n : {40, 700}) {
        const ParentOnAMap map(n, rng);
        CChildEvaluator alone, own;
        alone.Reset(map.cities.data(), n);
        own.Reset(map.cities.data(), n);
        for (int helpers : {1, 2, 7}) {
            CEvaluationHelper helper;
            ASSERT_TRUE(helper.Start(map.cities.data(), n, CChildEvaluator::Method::Automatic, helpers));
            ASSERT_EQ(helper.Helpers(), helpers);
            for (int round = 0; round < 60; ++round) {
                const int count = round % 4 == 0 ? round / 4 : 1 + rng.Next() % 200;
                const std::vector<ChildJob> jobs = map.Children(count, rng);
                std::vector<double> expected(static_cast<std::size_t>(count)), shared(static_cast<std::size_t>(count));
                alone.Evaluate(jobs.data(), count, expected.data());
                JobUnits units;
                units.jobs = jobs.data();
                units.fitness = shared.data();
                units.count = count;
                units.perUnit = 1 + round % 9;
                helper.RunUnits(own, units, units.Units());
                ASSERT_EQ(shared, expected) << "n=" << n << " helpers " << helpers << " round " << round;
            }
        }
    }
}

TEST(EvaluationHelper, AUnitsResultsAreThereOnceItIsWaitedFor)
{
    // The worker reads each unit's results as soon as it has waited for
    // it, in an order of its own, while other units may still be on: a
    // wait that returns before its unit is done shows as results not there
    // yet (and to ThreadSanitizer as a race).
    CRandom rng(43);
    const double untouched = -7.0;
    for (int n : {40, 700}) {
        const ParentOnAMap map(n, rng);
        CChildEvaluator alone, own;
        alone.Reset(map.cities.data(), n);
        own.Reset(map.cities.data(), n);
        for (int helpers : {1, 2, 7}) {
            CEvaluationHelper helper;
            ASSERT_TRUE(helper.Start(map.cities.data(), n, CChildEvaluator::Method::Automatic, helpers));
            for (int round = 0; round < 100; ++round) {
                const int count = 1 + rng.Next() % 300;
                const std::vector<ChildJob> jobs = map.Children(count, rng);
                std::vector<double> expected(static_cast<std::size_t>(count));
                std::vector<double> shared(static_cast<std::size_t>(count), untouched);
                alone.Evaluate(jobs.data(), count, expected.data());
                JobUnits units;
                units.jobs = jobs.data();
                units.fitness = shared.data();
                units.count = count;
                units.perUnit = 1 + round % 24;
                std::vector<int> order(static_cast<std::size_t>(units.Units()));
                std::iota(order.begin(), order.end(), 0);
                for (std::size_t k = order.size(); k > 1; --k)
                    std::swap(order[k - 1], order[rng.Next() % k]);
                // (The round is ended before anything is asserted: the
                // helpers may still write into it until then.)
                int early = -1;
                helper.PostUnits(own, units, units.Units());
                for (const int unit : order) {
                    helper.WaitForUnit(unit);
                    const int first = unit * units.perUnit;
                    const int end = std::min(count, first + units.perUnit);
                    for (int k = first; k < end && early < 0; ++k)
                        if (shared[static_cast<std::size_t>(k)] != expected[static_cast<std::size_t>(k)])
                            early = unit;
                }
                helper.EndUnits();
                const std::string where =
                    "n=" + std::to_string(n) + " helpers " + std::to_string(helpers) + " round " + std::to_string(round);
                ASSERT_EQ(early, -1) << where;
                ASSERT_EQ(shared, expected) << where;
            }
        }
    }
}

TEST(EvaluationHelper, RoundsOfChangingSizeStayInsideTheirOwnChildren)
{
    // Back-to-back rounds whose size changes from round to round: a thread
    // still looking at a used-up round must not take units of the next one,
    // and nothing is written past a round's units.
    const int n = 30, parents = 4, perParent = 12;
    CRandom rng(47);
    const std::vector<CityPos> cities = RandomCities(n, rng);
    std::vector<std::vector<int32_t>> tours;
    std::vector<CTourEdges> edges(parents);
    std::vector<const int32_t*> tourOf;
    std::vector<const CTourEdges*> edgesOf;
    for (int i = 0; i < parents; ++i) {
        tours.push_back(ScrambledTour(n, rng));
        edges[static_cast<std::size_t>(i)] = EdgesOf(cities, tours.back().data(), n);
    }
    for (int i = 0; i < parents; ++i) {
        tourOf.push_back(tours[static_cast<std::size_t>(i)].data());
        edgesOf.push_back(&edges[static_cast<std::size_t>(i)]);
    }
    const int children = parents * perParent;
    std::vector<MutationOp> ops(static_cast<std::size_t>(children));
    for (MutationOp& op : ops)
        op = DrawMutation(rng, n, 10);
    const ChildBatch batch{tourOf.data(), edgesOf.data(), ops.data(), perParent};
    CChildEvaluator alone, own;
    alone.Reset(cities.data(), n);
    own.Reset(cities.data(), n);
    std::vector<double> expected(static_cast<std::size_t>(children));
    alone.Evaluate(batch, 0, children, expected.data());

    CEvaluationHelper helper;
    ASSERT_TRUE(helper.Start(cities.data(), n, CChildEvaluator::Method::Automatic));
    const double untouched = -7.0;
    std::vector<double> fitness(static_cast<std::size_t>(children) + 64);
    BatchUnits units;
    units.batch = batch;
    units.fitness = fitness.data();
    for (int round = 0; round < 3000; ++round) {
        const int unitCount = parents - round % 3;
        const int count = unitCount * perParent;
        std::fill(fitness.begin(), fitness.end(), untouched);
        helper.RunUnits(own, units, unitCount);
        for (int k = 0; k < count; ++k)
            ASSERT_EQ(fitness[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(k)])
                << "round " << round << " child " << k;
        for (std::size_t k = static_cast<std::size_t>(count); k < fitness.size(); ++k)
            ASSERT_EQ(fitness[k], untouched) << "round " << round << " slot " << k;
    }
}

TEST(EvaluationHelper, EachUnitIsRunOnceByOneThreadOfTheRound)
{
    // Many helpers on few cores: a unit run twice, or skipped, or run by a
    // thread that is not one of the round's, shows in the tally.
    struct Tally : CRoundUnits {
        std::vector<std::atomic<int>> runs;
        std::vector<std::atomic<int>> byThread;
        explicit Tally(int units, int threads) : runs(units), byThread(threads) {}
        void RunUnit(int unit, CChildEvaluator&, int thread) override
        {
            runs[static_cast<std::size_t>(unit)].fetch_add(1);
            if (thread >= 0 && thread < static_cast<int>(byThread.size()))
                byThread[static_cast<std::size_t>(thread)].fetch_add(1);
        }
    };
    const int n = 20;
    CRandom rng(53);
    const std::vector<CityPos> cities = RandomCities(n, rng);
    CChildEvaluator own;
    own.Reset(cities.data(), n);
    for (int helpers : {1, 2, 3, 7}) {
        CEvaluationHelper helper;
        ASSERT_TRUE(helper.Start(cities.data(), n, CChildEvaluator::Method::Automatic, helpers));
        for (int round = 0; round < 400; ++round) {
            const int units = 1 + round % 23;
            Tally tally(units, helpers + 1);
            helper.RunUnits(own, tally, units);
            int byThreads = 0;
            for (const auto& count : tally.byThread)
                byThreads += count.load();
            ASSERT_EQ(byThreads, units) << "helpers " << helpers << " round " << round;
            for (int u = 0; u < units; ++u)
                ASSERT_EQ(tally.runs[static_cast<std::size_t>(u)].load(), 1)
                    << "helpers " << helpers << " round " << round << " unit " << u;
        }
    }
}

TEST(EvaluationHelper, HelpersJustStartedTakePartInTheFirstRound)
{
    // The round is posted at once after Start, often before a new thread
    // runs at all; the worker's unit lets go only once a helper has run
    // one, so a helper that took the round for one from before its time
    // leaves the worker waiting. Fresh helpers, and helpers started again
    // on an object whose rounds are numbered on.
    struct WaitForAHelper : CRoundUnits {
        std::atomic<bool> helperRan{false};
        bool waitedInVain = false;
        void RunUnit(int, CChildEvaluator&, int thread) override
        {
            if (thread != 0) {
                helperRan = true;
                return;
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!helperRan && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            waitedInVain = !helperRan;
        }
    };
    const int n = 20;
    CRandom rng(59);
    const std::vector<CityPos> cities = RandomCities(n, rng);
    CChildEvaluator own;
    own.Reset(cities.data(), n);
    CEvaluationHelper reused;
    for (int attempt = 0; attempt < 40; ++attempt) {
        for (const int helpers : {1, 3}) {
            CEvaluationHelper fresh;
            for (CEvaluationHelper* helper : {&fresh, &reused}) {
                ASSERT_TRUE(helper->Start(cities.data(), n, CChildEvaluator::Method::Automatic, helpers));
                for (int round = 0; round < 3; ++round) {
                    WaitForAHelper units;
                    helper->RunUnits(own, units, 2);
                    ASSERT_FALSE(units.waitedInVain)
                        << "helpers " << helpers << " attempt " << attempt << " round " << round;
                }
                helper->Stop();
            }
        }
    }
}

TEST(EvaluationHelper, DrawsAheadAsTheGeneratorWould)
{
    // Whichever thread makes them, the draws and the state after them are
    // those of drawing in place, and the elite's children evaluated with
    // them are those of evaluating in place; the helper is given time to
    // take some.
    const int n = 50, count = 432, eliteChildren = 36;
    const CMutationDrawer drawer(n, 10);
    CEvaluationHelper helper;
    CRandom rng(43);
    const std::vector<CityPos> cities = RandomCities(n, rng);
    ASSERT_TRUE(helper.Start(cities.data(), n, CChildEvaluator::Method::Automatic));
    const std::vector<int32_t> parent = ScrambledTour(n, rng);
    const CTourEdges parentEdges = EdgesOf(cities, parent.data(), n);
    CChildEvaluator own;
    own.Reset(cities.data(), n);
    std::vector<ChildJob> jobs(16, ChildJob{parent.data(), &parentEdges, DrawMutation(rng, n, 10)});
    std::vector<double> fitness(jobs.size());
    std::vector<MutationOp> ahead(static_cast<std::size_t>(count)), inPlace(static_cast<std::size_t>(count));
    std::vector<double> eliteFitness(eliteChildren), expected(eliteChildren);
    std::vector<ChildJob> eliteJobs(eliteChildren, ChildJob{parent.data(), &parentEdges, MutationOp{}});
    int eliteRounds = 0;
    for (int round = 0; round < 200; ++round) {
        // A round of evaluations keeps the helper from falling asleep.
        JobUnits units;
        units.jobs = jobs.data();
        units.fitness = fitness.data();
        units.count = static_cast<int>(jobs.size());
        units.perUnit = 4;
        const uint32_t from = rng.State() + static_cast<uint32_t>(round) * 7919u;
        const CEvaluationHelper::Draws draws{&drawer, from, ahead.data(), count, eliteChildren, eliteFitness.data()};
        // Posted with a round and on their own, the elite before or after.
        const MutationOp unmade{true, -1, -1, -1, -1, -1};
        std::fill(ahead.begin(), ahead.end(), unmade);
        const bool withRound = round % 3 != 0;
        if (withRound) {
            helper.PostUnits(own, units, units.Units(), &draws);
        } else {
            helper.RunUnits(own, units, units.Units());
            helper.BeginDraws(draws);
        }
        if (round % 5 == 0)
            helper.PostElite(parent.data(), &parentEdges);
        if (withRound)
            helper.EndUnits();
        if (round % 2 == 1)
            std::this_thread::sleep_for(std::chrono::microseconds(round % 4 == 1 ? 50 : 1));
        if (round % 5 != 0)
            helper.PostElite(parent.data(), &parentEdges);
        // Draws no longer wanted are withdrawn, or finished by the helper
        // that took them before EndDraws returns: none are half made.
        const bool wanted = round % 7 != 3;
        int eliteDone = 0;
        const uint32_t end = helper.EndDraws(wanted, eliteDone);
        CRandom alone(from);
        drawer.DrawMany(alone, inPlace.data(), count);
        bool made = true;
        if (!wanted) {
            made = ahead[0].a != unmade.a;
            for (int i = 0; i < count && !made; ++i)
                ASSERT_EQ(ahead[static_cast<std::size_t>(i)].a, unmade.a) << "round " << round << " draw " << i;
        }
        if (made) {
            ASSERT_EQ(end, alone.State()) << "round " << round;
            for (int i = 0; i < count; ++i)
                ASSERT_TRUE(SameOp(ahead[static_cast<std::size_t>(i)], inPlace[static_cast<std::size_t>(i)]))
                    << "round " << round << " draw " << i;
        }
        if (eliteDone > 0) {
            ++eliteRounds;
            for (int c = 0; c < eliteDone; ++c)
                eliteJobs[static_cast<std::size_t>(c)].op = inPlace[static_cast<std::size_t>(c)];
            own.Evaluate(eliteJobs.data(), eliteDone, expected.data());
            ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + eliteDone, eliteFitness.begin()))
                << "round " << round;
        }
    }
    RecordProperty("roundsWithTheEliteAhead", eliteRounds);
}

TEST(EvaluationHelper, TheElitesChildrenEvaluatedAheadAreThoseOfEvaluatingInPlace)
{
    // Each round the helper is made to take the draws: a round of two units
    // whose worker's unit waits for the helper's, after which the helper
    // looks for posted draws before anything else.
    struct SharedRound : CRoundUnits {
        std::atomic<bool> helperRan{false};
        void RunUnit(int, CChildEvaluator&, int thread) override
        {
            if (thread != 0)
                helperRan = true;
            else
                while (!helperRan)
                    std::this_thread::yield();
        }
    };
    // The children go out in parts to whichever helpers are free: one
    // helper, and three with a short last part.
    struct Case {
        int helpers, eliteChildren;
    };
    for (const Case c : {Case{1, 36}, Case{3, 30}}) {
        const int n = 60, count = 200, eliteChildren = c.eliteChildren;
        const CMutationDrawer drawer(n, 10);
        CEvaluationHelper helper;
        CRandom rng(47);
        const std::vector<CityPos> cities = RandomCities(n, rng);
        ASSERT_TRUE(helper.Start(cities.data(), n, CChildEvaluator::Method::Automatic, c.helpers));
        CChildEvaluator own;
        own.Reset(cities.data(), n);
        std::vector<MutationOp> ahead(static_cast<std::size_t>(count)), inPlace(static_cast<std::size_t>(count));
        std::vector<double> eliteFitness(eliteChildren), expected(eliteChildren);
        for (int round = 0; round < 20; ++round) {
            const std::vector<int32_t> parent = ScrambledTour(n, rng);
            const CTourEdges parentEdges = EdgesOf(cities, parent.data(), n);
            const uint32_t from = rng.State() + static_cast<uint32_t>(round) * 104729u;
            std::fill(eliteFitness.begin(), eliteFitness.end(), -1.0);
            const CEvaluationHelper::Draws draws{&drawer, from, ahead.data(), count, eliteChildren, eliteFitness.data()};
            helper.BeginDraws(draws);
            helper.PostElite(parent.data(), &parentEdges);
            SharedRound shared;
            helper.RunUnits(own, shared, 2);
            while (!helper.HelperTookDraws() || !helper.HelpersTookTheElite())
                std::this_thread::yield();
            int eliteDone = 0;
            const uint32_t end = helper.EndDraws(true, eliteDone);
            ASSERT_EQ(eliteDone, eliteChildren) << "helpers " << c.helpers << " round " << round;
            CRandom alone(from);
            drawer.DrawMany(alone, inPlace.data(), count);
            ASSERT_EQ(end, alone.State()) << "helpers " << c.helpers << " round " << round;
            std::vector<ChildJob> jobs(eliteChildren, ChildJob{parent.data(), &parentEdges, MutationOp{}});
            for (int k = 0; k < eliteChildren; ++k)
                jobs[static_cast<std::size_t>(k)].op = inPlace[static_cast<std::size_t>(k)];
            own.Evaluate(jobs.data(), eliteChildren, expected.data());
            ASSERT_EQ(eliteFitness, expected) << "helpers " << c.helpers << " round " << round;
        }
    }
}

TEST(EvaluationHelper, TheElitesPartsOpenOnceBothItAndItsDrawsAreThere)
{
    // The draws come with the round and the elite only later, but either
    // may be there first: parts opened before their draws are made would
    // be evaluated with operations not yet drawn, parts opened before the
    // elite is posted with another parent, and parts that the second of
    // the two fails to open are never evaluated ahead. Helpers are held in
    // their units so that the elite comes first, or the worker waits for
    // the draws to be made before it posts the elite.
    struct HeldRound : CRoundUnits {
        int helpers = 0;
        bool hold = false;
        std::atomic<int> inside{0};
        std::atomic<bool> release{false};
        void RunUnit(int, CChildEvaluator&, int thread) override
        {
            if (thread != 0) {
                inside.fetch_add(1);
                while (hold && !release)
                    std::this_thread::yield();
            } else {
                while (inside.load() < (hold ? helpers : 1))
                    std::this_thread::yield();
            }
        }
    };
    auto waitFor = [](auto done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return done();
    };
    struct Case {
        int helpers, eliteChildren;
        bool eliteFirst;
    };
    for (const Case c : {Case{1, 36, true}, Case{1, 36, false}, Case{2, 36, true}, Case{2, 30, false},
                         Case{3, 30, true}, Case{3, 36, false}}) {
        const int n = 50, count = 432, eliteChildren = c.eliteChildren;
        const std::string where =
            "helpers " + std::to_string(c.helpers) + (c.eliteFirst ? ", elite first" : ", draws first");
        const CMutationDrawer drawer(n, 10);
        CRandom rng(61);
        const std::vector<CityPos> cities = RandomCities(n, rng);
        CEvaluationHelper helper;
        ASSERT_TRUE(helper.Start(cities.data(), n, CChildEvaluator::Method::Automatic, c.helpers));
        CChildEvaluator own;
        own.Reset(cities.data(), n);
        std::vector<MutationOp> ahead(static_cast<std::size_t>(count)), inPlace(static_cast<std::size_t>(count));
        std::vector<double> eliteFitness(static_cast<std::size_t>(eliteChildren)), expected(eliteFitness.size());
        for (int round = 0; round < 60; ++round) {
            // Last round's elite is still a valid parent: a part evaluated
            // with it gives other values.
            const std::vector<int32_t> parent = ScrambledTour(n, rng);
            const CTourEdges parentEdges = EdgesOf(cities, parent.data(), n);
            const uint32_t from = rng.State() + static_cast<uint32_t>(round) * 104729u;
            std::fill(eliteFitness.begin(), eliteFitness.end(), -1.0);
            const CEvaluationHelper::Draws draws{&drawer, from, ahead.data(), count, eliteChildren, eliteFitness.data()};
            HeldRound units;
            units.helpers = c.helpers;
            units.hold = c.eliteFirst;
            // One unit per thread when they are held, so that each helper
            // is in one; two otherwise, so that some helper is free at once.
            helper.PostUnits(own, units, c.eliteFirst ? c.helpers + 1 : 2, &draws);
            if (c.eliteFirst) {
                // No helper takes the draws while it has a unit to run. (The
                // helpers are let go before anything is asserted.)
                const bool tookDraws = helper.HelperTookDraws();
                helper.PostElite(parent.data(), &parentEdges);
                const bool open = helper.ElitePartsOpen();
                units.release = true;
                helper.EndUnits();
                ASSERT_FALSE(tookDraws) << where << " round " << round;
                ASSERT_FALSE(open) << where << " round " << round;
            } else {
                helper.EndUnits();
                ASSERT_TRUE(waitFor([&] { return helper.HelperMadeDraws(); })) << where << " round " << round;
                ASSERT_FALSE(helper.ElitePartsOpen()) << where << " round " << round;
                helper.PostElite(parent.data(), &parentEdges);
                ASSERT_TRUE(helper.ElitePartsOpen()) << where << " round " << round;
            }
            ASSERT_TRUE(waitFor([&] { return helper.HelpersTookTheElite(); })) << where << " round " << round;
            int eliteDone = 0;
            const uint32_t end = helper.EndDraws(true, eliteDone);
            ASSERT_EQ(eliteDone, eliteChildren) << where << " round " << round;
            CRandom alone(from);
            drawer.DrawMany(alone, inPlace.data(), count);
            ASSERT_EQ(end, alone.State()) << where << " round " << round;
            for (int i = 0; i < count; ++i)
                ASSERT_TRUE(SameOp(ahead[static_cast<std::size_t>(i)], inPlace[static_cast<std::size_t>(i)]))
                    << where << " round " << round << " draw " << i;
            std::vector<ChildJob> jobs(eliteFitness.size(), ChildJob{parent.data(), &parentEdges, MutationOp{}});
            for (int k = 0; k < eliteChildren; ++k)
                jobs[static_cast<std::size_t>(k)].op = inPlace[static_cast<std::size_t>(k)];
            own.Evaluate(jobs.data(), eliteChildren, expected.data());
            ASSERT_EQ(eliteFitness, expected) << where << " round " << round;
        }
    }
}

TEST(Culling, WeightsAreTruncatedTenThousandthsOfTheSumAndZeroWhereUndefined)
{
    // Fitness values inside members, as the run keeps them; with q = 1/2 a
    // weight is 5000 times the fitness, in exact arithmetic. Lengths past
    // and short of groups of four; a value out of int32's range or not a
    // number anywhere makes the weights undefined.
    struct Member {
        double fitness;
        int32_t other[3];
    };
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        std::vector<double> fitness;
        std::vector<int32_t> weight;
        bool defined, negative;
    };
    const Case cases[] = {
        {{1, 3, 0.0001, 7, 2, 5, 11, 13, 17}, {5000, 15000, 0, 35000, 10000, 25000, 55000, 65000, 85000}, true, false},
        {{1, -2, 3}, {5000, -10000, 15000}, true, true},
        {{1, 2, 3, 4, 429497, 6}, {5000, 10000, 15000, 20000, 0, 30000}, false, false},
        {{nan, 1, 2, 3, 4}, {0, 5000, 10000, 15000, 20000}, false, false},
        {{429496, -0.0001, -429497, 1, 1, 1, 1, inf}, {2147480000, 0, 0, 5000, 5000, 5000, 5000, 0}, false, false},
        {{-429496, 1, 1, 1}, {-2147480000, 5000, 5000, 5000}, true, true},
        {{}, {}, true, false},
    };
    for (const Case& c : cases) {
        std::vector<Member> members;
        for (double f : c.fitness)
            members.push_back(Member{f, {-1, -1, -1}});
        long long total = 0;
        for (int32_t w : c.weight)
            total += w;
        for (const bool widest : {true, false}) {
            const int count = static_cast<int>(members.size());
            std::vector<int32_t> weight(members.size() + 1, 77);
            const double* first = members.empty() ? nullptr : &members[0].fitness;
            const CullWeights formed = FormCullWeights(first, sizeof(Member), count, 0.5, weight.data(), widest);
            EXPECT_EQ(std::vector<int32_t>(weight.begin(), weight.begin() + count), c.weight)
                << "widest=" << widest << " count=" << count;
            EXPECT_EQ(weight.back(), 77) << "written past the end";
            EXPECT_EQ(formed.total, total);
            EXPECT_EQ(formed.defined, c.defined) << "widest=" << widest << " count=" << count;
            EXPECT_EQ(formed.negative, c.negative) << "widest=" << widest << " count=" << count;
        }
    }
}

TEST(Culling, TreeFindsTheFirstSlotWhoseRunningTotalReachesR)
{
    // Slot 0 is the elite and carries no weight; zero weights can still be
    // chosen when r lands exactly on their running total.
    const std::vector<int32_t> weight = {0, 0, 0, 5, 0, 3, 0};
    CCullTree tree;
    tree.Build(weight, static_cast<int>(weight.size()));
    const int expected[][2] = {{0, 1}, {1, 3}, {5, 3}, {6, 5}, {7, 5}};
    for (const auto& c : expected)
        EXPECT_EQ(tree.FirstReaching(c[0]), c[1]) << "r=" << c[0];
}

TEST(Culling, TreeDiscardsExactlyAsTheWalk)
{
    struct Case {
        int m, keep;
        int zeroPercent;  // share of zero weights
        int maxWeight;
    };
    const Case cases[] = {
        {2, 1, 0, 10},        {3, 1, 50, 3},     {17, 4, 30, 40},    {444, 12, 0, 40},
        {444, 12, 90, 40},    {445, 444, 0, 20}, {1000, 1, 99, 5},   {5000, 12, 10, 2},
        {300, 12, 100, 1},    {64, 2, 0, 100000}, {513, 12, 60, 7},   {4096, 12, 0, 7},
        {4096, 4095, 50, 15}, {1000, 12, 0, 32},  {9, 1, 0, 4000},
        // Totals near the 16-bit tree's limit, where the totals it keeps over
        // discarded slots would pass it; the smallest and largest two-level
        // trees, and those on either side of a top in one register.
        {1000, 12, 0, 64},    {600, 12, 0, 108},  {34, 1, 0, 1900},   {1025, 12, 0, 62},
        {514, 12, 0, 60},     {560, 12, 20, 50},
        // A few heavy members: the next draw's quotient often misses, and
        // the total reaches 0 halfway, where the rest are uniform.
        {444, 12, 97, 2500},
        // The flat table of AVX-512 (up to 224 slots): its largest size near
        // the 16-bit limit and one past it, where the tree hands over after
        // one discard; a tree that stops one short of the hand-over, and one
        // that stops before it; one and two registers near the limit; heavy
        // members within the table alone.
        {225, 12, 0, 280},    {226, 12, 0, 280},  {226, 225, 0, 20},  {444, 224, 0, 40},
        {444, 300, 0, 40},    {33, 1, 0, 1980},   {40, 1, 0, 1600},   {200, 12, 97, 2500},
    };
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            CRandom rng(seed * 7919u + static_cast<uint32_t>(c.m));
            std::vector<int32_t> weight(static_cast<std::size_t>(c.m), 0);
            long long total = 0;
            for (int i = 1; i < c.m; ++i) {
                if (rng.Next() % 100 >= c.zeroPercent)
                    weight[static_cast<std::size_t>(i)] = 1 + rng.Next() % c.maxWeight;
                total += weight[static_cast<std::size_t>(i)];
            }
            std::vector<int32_t> walkWeight = weight, treeWeight = weight;
            std::vector<int> walkSlots(static_cast<std::size_t>(c.m)), treeSlots;
            std::iota(walkSlots.begin(), walkSlots.end(), 0);
            treeSlots = walkSlots;
            CRandom walkRng = rng, treeRng = rng;
            CullByWalk(walkWeight, c.m, c.keep, total, walkRng, walkSlots.data());
            CCullTree tree;
            tree.Cull(treeWeight, c.m, c.keep, total, treeRng, treeSlots.data());
            ASSERT_EQ(treeSlots, walkSlots) << "m=" << c.m << " seed=" << seed;
            ASSERT_EQ(treeWeight, walkWeight);
            ASSERT_EQ(treeRng.State(), walkRng.State());
            // Each weight went where its member went; the elite stayed.
            ASSERT_EQ(walkSlots[0], 0);
            for (int i = 0; i < c.m; ++i)
                ASSERT_EQ(walkWeight[static_cast<std::size_t>(i)],
                          weight[static_cast<std::size_t>(walkSlots[static_cast<std::size_t>(i)])]);
            // The 16-bit tree with each width of vectors the processor has
            // (a narrower one where it lacks the widest), and without them.
            for (const CCullTree16::Vectors widest :
                 {CCullTree16::Vectors::Avx512, CCullTree16::Vectors::Avx2, CCullTree16::Vectors::Baseline}) {
                if (!CCullTree16::Fits(c.m, total))
                    break;
                std::vector<int32_t> narrowWeight = weight;
                std::vector<int> narrowSlots(static_cast<std::size_t>(c.m));
                std::iota(narrowSlots.begin(), narrowSlots.end(), 0);
                CRandom narrowRng = rng;
                CCullTree16 narrow;
                narrow.LimitVectors(widest);
                narrow.Cull(narrowWeight, c.m, c.keep, total, narrowRng, narrowSlots.data());
                ASSERT_EQ(narrowSlots, walkSlots)
                    << "16-bit tree, widest=" << static_cast<int>(widest) << " m=" << c.m << " seed=" << seed;
                ASSERT_EQ(narrowWeight, walkWeight);
                ASSERT_EQ(narrowRng.State(), walkRng.State());
            }
        }
    }
}
