/*
 * Pins down the random generator and the two tour changes that use it. The generator's tests fix
 * its sequence, its separate state per thread, its jump ahead and its exact division. The others
 * give InvertSegment and TransferBlock hand-worked tours, then run Mutate, which chooses between
 * the two by its draws, from known states. Draw order matters as much as the results, because the
 * last test replays it with a copied generator.
 */
#include "Mutate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <thread>

namespace {

std::vector<int32_t> Identity(int n)
{
    std::vector<int32_t> t(static_cast<std::size_t>(n));
    std::iota(t.begin(), t.end(), 0);
    return t;
}

bool IsPermutation(std::vector<int32_t> t)
{
    // Works on its own copy, as the tour comes by value. Sorted, a permutation of 0 to n-1 equals
    // Identity, so a missing, repeated or out-of-range city shows.
    std::sort(t.begin(), t.end());
    return t == Identity(static_cast<int>(t.size()));
}

}  // namespace

TEST(Random, ReproducesTheClassicSequence)
{
    CRandom r(1);
    EXPECT_EQ(r.Next(), 41);
    EXPECT_EQ(r.Next(), 18467);
    EXPECT_EQ(r.Next(), 6334);
    EXPECT_EQ(r.Next(), 26500);
    CRandom r2(0);
    EXPECT_EQ(r2.Next(), 38);
}

TEST(Random, EachThreadHasItsOwnState)
{
    ThreadRandom().Seed(5);
    int otherFirst = -1;
    // join() comes before otherFirst is read, so the two threads never touch it at once. A new
    // thread starts as if seeded with 1.
    std::thread([&] { otherFirst = ThreadRandom().Next(); }).join();
    EXPECT_EQ(otherFirst, CRandom(1).Next());
    EXPECT_EQ(ThreadRandom().Next(), CRandom(5).Next());
}

TEST(Random, AJumpOfKStepsLandsWhereKDrawsDo)
{
    for (int k : {0, 1, 3, 4, 432, 100000}) {
        CRandom stepped(123456789u);
        for (int i = 0; i < k; ++i)
            stepped.Next();
        EXPECT_EQ(CRandomJump::Of(k).From(123456789u), stepped.State()) << k;
    }
}

TEST(Random, DrawDivisorGivesEveryQuotientExactly)
{
    // Every draw against every divisor a map can bring below 2^15 (above
    // it every quotient is 0), and a few above.
    for (long long d = 1; d <= 32767; ++d) {
        const CDrawDivisor by = CDrawDivisor::Of(d);
        int wrong = -1;
        for (int x = 0; x <= 32767; ++x) {
            const long long q = by.Quotient(x);
            // q is exact when q * d <= x and the rest is below d: for 100 / 7, q = 14 leaves 2.
            if (q * d > x || x - q * d >= d)
                wrong = x;
        }
        ASSERT_EQ(wrong, -1) << wrong << " / " << d;
    }
    for (long long d : {32768LL, 32769LL, 65536LL, 70000LL, 2147483647LL}) {
        const CDrawDivisor by = CDrawDivisor::Of(d);
        for (int x = 0; x <= 32767; ++x)
            ASSERT_EQ(by.Quotient(x), 0) << x << " / " << d;
    }
}

TEST(Mutate, InversionExamples)
{
    struct Case {
        int n, a, b;
        std::vector<int32_t> expected;
    };
    // With n = 8, a = 6 and b = 1 the segment is positions 6, 7, 0, 1; reversing it puts 1, 0 at
    // the end and 7, 6 at the front.
    const Case cases[] = {
        {8, 6, 1, {7, 6, 2, 3, 4, 5, 1, 0}},                 // wraps past the end
        {10, 4, 4, {0, 1, 2, 3, 5, 4, 6, 7, 8, 9}},          // a == b takes b + 1
        {10, 2, 5, {0, 1, 5, 4, 3, 2, 6, 7, 8, 9}},          // plain segment
        {5, 4, 4, {4, 1, 2, 3, 0}},                           // last position twice
    };
    for (const Case& c : cases) {
        auto t = Identity(c.n);
        InvertSegment(t.data(), c.n, c.a, c.b);
        EXPECT_EQ(t, c.expected) << "n=" << c.n << " a=" << c.a << " b=" << c.b;
    }
}

TEST(Mutate, BlockTransferMovesTheBlockBehindItsFollowers)
{
    auto t = Identity(10);
    std::vector<int32_t> scratch(10);
    // The block of 3 at position 8 is 8, 9, 0. The next 2 cities, 1 and 2, move up to positions 8
    // and 9, and the block follows at 0 to 2.
    TransferBlock(t.data(), scratch.data(), 10, 8, 3, 2);
    EXPECT_EQ(t, (std::vector<int32_t>{8, 9, 0, 3, 4, 5, 6, 7, 1, 2}));
}

TEST(Mutate, ZeroOperationsCopyAndDrawNothing)
{
    auto parentTour = Identity(6);
    std::reverse(parentTour.begin(), parentTour.end());
    std::vector<int32_t> childTour(6, -1), scratch(6);
    Chromosome parent{parentTour.data()}, child{childTour.data()};
    CRandom rng(3);
    Mutate(parent, child, scratch.data(), 6, 0, 10, rng);
    EXPECT_EQ(childTour, parentTour);
    EXPECT_EQ(rng.State(), 3u);
}

TEST(Mutate, EveryOperationKeepsAPermutationAndInPlaceMatchesCopy)
{
    for (int n : {2, 3, 5, 11, 64}) {
        for (int maxTransfer : {1, 3, 10, 100}) {
            auto start = Identity(n);
            std::vector<int32_t> copy(static_cast<std::size_t>(n)), scratch(static_cast<std::size_t>(n));
            auto inPlace = start;
            Chromosome parent{start.data()}, child{copy.data()}, self{inPlace.data()};
            CRandom a(static_cast<uint32_t>(n * 1000 + maxTransfer)), b = a;
            Mutate(parent, child, scratch.data(), n, 500, maxTransfer, a);
            // Same seed, but parent and child share one buffer; reading an entry already
            // overwritten could make the tours differ.
            Mutate(self, self, scratch.data(), n, 500, maxTransfer, b);
            EXPECT_TRUE(IsPermutation(copy)) << n << " " << maxTransfer;
            EXPECT_EQ(copy, inPlace);
            EXPECT_EQ(a.State(), b.State());
        }
    }
}

TEST(Mutate, MaxTransferOneMovesSingleCities)
{
    // With blocks of one city, a transfer changes at most d + 1 positions and
    // leaves a rotation of them: compare against the definition directly.
    const int n = 12;
    CRandom rng(99);
    for (int round = 0; round < 200; ++round) {
        auto t = Identity(n);
        std::vector<int32_t> out(n), scratch(n);
        Chromosome parent{t.data()}, child{out.data()};
        // A copy at the same state foresees the draws Mutate is about to make: the kind, where
        // even means an inversion, then the position, the length and the distance.
        CRandom probe = rng;
        const int r = probe.Next();
        Mutate(parent, child, scratch.data(), n, 1, 1, rng);
        if (r % 2 == 0)
            continue;
        const int p = probe.Next() % n;
        probe.Next();  // the block length draw
        // The distance runs from 1 to 11, never 0: with p = 10 and d = 5 the city lands at
        // position 3.
        const int d = probe.Next() % (n - 1) + 1;
        // the city at p now stands d places later
        EXPECT_EQ(out[(p + d) % n], p);
    }
}
