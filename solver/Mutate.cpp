#include "Mutate.h"
#include "engine/WidestVectors.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

void InvertSegment(int32_t* t, int n, int a, int b)
{
    if (a == b)
        b = (b + 1) % n;
    if (a <= b) {
        std::reverse(t + a, t + b + 1);
        return;
    }
    // The wrapped segment, walked inwards from both ends in at most three
    // runs that each stay inside the array.
    int swaps = (n - a + b + 1) / 2;
    int i = a, j = b;
    while (swaps > 0) {
        const int run = std::min(swaps, std::min(n - i, j + 1));
        for (int k = 0; k < run; ++k)
            std::swap(t[i + k], t[j - k]);
        swaps -= run;
        i += run;
        j -= run;
        if (i == n)
            i = 0;
        if (j < 0)
            j = n - 1;
    }
}

namespace {

// Copies `count` entries starting at cyclic position `from` into `out`.
void ReadCyclic(const int32_t* t, int n, int from, int count, int32_t* out)
{
    const int first = std::min(count, n - from);
    CopyForward(out, t + from, first);
    CopyForward(out + first, t, count - first);
}

void WriteCyclic(int32_t* t, int n, int to, int count, const int32_t* in)
{
    const int first = std::min(count, n - to);
    CopyForward(t + to, in, first);
    CopyForward(t, in + first, count - first);
}

}  // namespace

void TransferBlock(int32_t* t, int32_t* scratch, int n, int p, int L, int d)
{
    constexpr int kShortStretch = 64;
    // The stretch of d + L entries at p is rotated left by L. Only the
    // shorter part goes through scratch; the longer one slides in place.
    if (p + d + L <= n) {
        int32_t* s = t + p;
        if (L <= d && d <= kShortStretch) {
            // Short: plain loops cost less than calls into the library.
            int32_t block[kShortStretch];
            CopyForward(block, s, L);
            CopyForward(s, s + L, d);
            CopyForward(s + d, block, L);
            return;
        }
        if (L <= d) {
            std::memcpy(scratch, s, sizeof(int32_t) * static_cast<std::size_t>(L));
            std::memmove(s, s + L, sizeof(int32_t) * static_cast<std::size_t>(d));
            std::memcpy(s + d, scratch, sizeof(int32_t) * static_cast<std::size_t>(L));
        } else {
            std::memcpy(scratch, s + L, sizeof(int32_t) * static_cast<std::size_t>(d));
            std::memmove(s + d, s, sizeof(int32_t) * static_cast<std::size_t>(L));
            std::memcpy(s, scratch, sizeof(int32_t) * static_cast<std::size_t>(d));
        }
        return;
    }
    if (L <= d) {
        ReadCyclic(t, n, p, L, scratch);
        // The d followers slide back by L, in runs that stay inside the
        // array. A run's target never lies inside its source past the start.
        int from = (p + L) % n, to = p, left = d;
        while (left > 0) {
            const int run = std::min(left, std::min(n - from, n - to));
            CopyForward(t + to, t + from, run);
            left -= run;
            from += run;
            to += run;
            if (from == n)
                from = 0;
            if (to == n)
                to = 0;
        }
        WriteCyclic(t, n, to, L, scratch);
    } else {
        const int q = (p + L) % n;
        ReadCyclic(t, n, q, d, scratch);
        // Slide the block forward by d, starting from its far end.
        int from = (q + n - 1) % n, to = (q + d + n - 1) % n;
        for (int i = 0; i < L; ++i) {
            t[to] = t[from];
            if (--from < 0)
                from = n - 1;
            if (--to < 0)
                to = n - 1;
        }
        WriteCyclic(t, n, p, d, scratch);
    }
}

MutationOp DrawMutation(CRandom& rng, int n, int maxTransfer)
{
    MutationOp op;
    if (rng.Next() % 2 == 0) {
        op.inversion = true;
        op.a = rng.Next() % n;
        op.b = rng.Next() % n;
        if (op.a == op.b)
            op.b = (op.b + 1) % n;
    } else {
        op.inversion = false;
        op.p = rng.Next() % n;
        const int r = rng.Next();
        int L = maxTransfer > 0 ? r % maxTransfer : 1;
        if (L == 0)
            L = 1;
        // A block as long as the tour would wrap onto itself.
        if (L > n - 1)
            L = n - 1;
        op.L = L;
        op.d = rng.Next() % (n - L) + 1;
    }
    return op;
}

CMutationDrawer::CMutationDrawer(int n, int maxTransfer)
    : m_n(n),
      m_lengthDivisor(maxTransfer > 0 ? maxTransfer : 1),
      m_byN(CDrawDivisor::Of(n)),
      m_byLength(CDrawDivisor::Of(m_lengthDivisor))
{
}

// These helpers are internal and inlined: the note that 32-byte vectors are
// returned differently with and without AVX does not concern them. (It
// comes at the end of the file, so it stays off from here on.)
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

// Eight lanes as the compiler's own vectors: one instruction each with AVX2,
// two with SSE2, chosen per clone.
typedef uint32_t U8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef float F8 __attribute__((vector_size(32)));
typedef long long Q4 __attribute__((vector_size(32)));

static_assert(sizeof(MutationOp) == 24 && offsetof(MutationOp, a) == 4 && offsetof(MutationOp, b) == 8 &&
                  offsetof(MutationOp, p) == 12 && offsetof(MutationOp, L) == 16 && offsetof(MutationOp, d) == 20,
              "operations are stored whole as six 32-bit words");

constexpr CRandomJump kJump1 = CRandomJump::Of(1), kJump2 = CRandomJump::Of(2), kJump3 = CRandomJump::Of(3),
                      kJump4 = CRandomJump::Of(4);

// c ? ifSet : ifClear where c is bit 16 of word (the bit that picks an
// operation's kind), as a conditional move: the kinds are coin flips, and
// compilers turn a plain condition here into a branch that fails half the
// time, or a mask into a longer chain.
inline uint32_t PickByBit16(uint32_t word, uint32_t ifSet, uint32_t ifClear)
{
#if defined(__x86_64__) && defined(__GNUC__)
    __asm__("testl $0x10000, %1\n\tcmovnz %2, %0" : "+r"(ifClear) : "r"(word), "r"(ifSet) : "cc");
    return ifClear;
#else
    return (word & 0x10000u) != 0 ? ifSet : ifClear;
#endif
}

// The generator's chain, two operations a step. A state comes with the
// state one step on, whose bit 16 is the kind of the operation drawn from
// it (found in the step before). An inversion takes three numbers, a
// transfer four, so the state two operations on is 6, 7 or 8 steps on, and
// the kind of the second is that of 4 or 5 steps on: every candidate comes
// from the state itself, and the chain per two operations is one multiply,
// an add and two conditional moves.
struct ChainLink {
    uint32_t state;
    uint32_t kind;  // one step on
};

inline ChainLink Link(uint32_t state)
{
    return ChainLink{state, kJump1.From(state)};
}

inline ChainLink AfterTwo(ChainLink at)
{
    constexpr CRandomJump five = CRandomJump::Of(5), six = CRandomJump::Of(6), seven = CRandomJump::Of(7),
                          eight = CRandomJump::Of(8), nine = CRandomJump::Of(9);
    const uint32_t s = at.state;
    const uint32_t second = PickByBit16(at.kind, five.From(s), kJump4.From(s));
    const uint32_t s6 = six.From(s), s7 = seven.From(s), s8 = eight.From(s), s9 = nine.From(s);
    // After an inversion (6 or 7 steps on) or after a transfer (7 or 8),
    // each with the state one step further for the next kind.
    const uint32_t ifInversion = PickByBit16(at.kind, s7, s6), ifTransfer = PickByBit16(at.kind, s8, s7);
    const uint32_t kindIfTransfer = PickByBit16(at.kind, s9, s8);
    return ChainLink{PickByBit16(second, ifTransfer, ifInversion), PickByBit16(second, kindIfTransfer, ifTransfer)};
}

inline uint32_t AfterOne(uint32_t s)
{
    return (CRandom::Output(kJump1.From(s)) & 1) == 0 ? kJump3.From(s) : kJump4.From(s);
}

inline U8 Jump(const U8& s, CRandomJump jump)
{
    return s * jump.multiply + jump.add;
}

inline I8 Outputs(const U8& state)
{
    return reinterpret_cast<I8>((state >> 16) & 0x7fffu);
}

inline I8 Remainders(const I8& x, CDrawDivisor by, const I8& d)
{
    const U8 quotient = (reinterpret_cast<U8>(x) * by.multiply) >> by.shift;
    return x - reinterpret_cast<I8>(quotient) * d;
}

struct EightDraws {
    CDrawDivisor divideByN, divideByLength;
    int32_t n, lengthDivisor;

    // The operations drawn from eight states, lanes 0-3 and 4-7 each four
    // operations in a row, stored whole at low and high.
    void Draw(const U8& s, MutationOp* low, MutationOp* high) const
    {
        const I8 byN = I8{} + n;
        const I8 inversion = reinterpret_cast<I8>(((Jump(s, kJump1) >> 16) & 1u) ^ 1u);
        const I8 x1 = Outputs(Jump(s, kJump2)), x2 = Outputs(Jump(s, kJump3)), x3 = Outputs(Jump(s, kJump4));
        // Inversion: a, b from x1, x2; b moves on by one (cyclically) where
        // it would equal a. Transfer: p from x1, L from x2, d from x3.
        const I8 a = Remainders(x1, divideByN, byN);
        const I8 second = Remainders(x2, divideByN, byN);
        const I8 next = second - (a == second);
        const I8 b = next - (byN & (next == byN));
        const I8 drawn = Remainders(x2, divideByLength, I8{} + lengthDivisor);
        // At least 1, at most n - 1 (comparisons give masks of -1 or 0).
        const I8 atLeastOne = drawn | ((drawn == 0) & 1);
        const I8 tooLong = atLeastOne > byN - 1;
        const I8 length = (atLeastOne & ~tooLong) | ((byN - 1) & tooLong);
        // The divisor n - L differs per lane: a division in float, exact
        // for a draw below 2^15 (its rounding error stays below 1/(n - L),
        // the least distance to the next integer) and cheap in eight lanes.
        const I8 rest = byN - length;
        const I8 quotient = __builtin_convertvector(
            __builtin_convertvector(x3, F8) / __builtin_convertvector(rest, F8), I8);
        const I8 d = x3 - quotient * rest + 1;
        // Six words per operation: (inversion, a) (b, p = a) (L, d) as
        // pairs, then the pairs of four operations in a row, per 128 bits.
        auto low32 = [](const I8& u, const I8& v) { return reinterpret_cast<Q4>(__builtin_shufflevector(u, v, 0, 8, 1, 9, 4, 12, 5, 13)); };
        auto high32 = [](const I8& u, const I8& v) { return reinterpret_cast<Q4>(__builtin_shufflevector(u, v, 2, 10, 3, 11, 6, 14, 7, 15)); };
        const Q4 pl = low32(inversion, a), ph = high32(inversion, a);
        const Q4 ql = low32(b, a), qh = high32(b, a);
        const Q4 rl = low32(length, d), rh = high32(length, d);
        const Q4 h0 = __builtin_shufflevector(pl, ql, 0, 4, 2, 6), h1 = __builtin_shufflevector(rl, pl, 0, 5, 2, 7),
                 h2 = __builtin_shufflevector(ql, rl, 1, 5, 3, 7), h3 = __builtin_shufflevector(ph, qh, 0, 4, 2, 6),
                 h4 = __builtin_shufflevector(rh, ph, 0, 5, 2, 7), h5 = __builtin_shufflevector(qh, rh, 1, 5, 3, 7);
        Store(low, 0, __builtin_shufflevector(h0, h1, 0, 1, 4, 5));
        Store(low, 1, __builtin_shufflevector(h2, h3, 0, 1, 4, 5));
        Store(low, 2, __builtin_shufflevector(h4, h5, 0, 1, 4, 5));
        Store(high, 0, __builtin_shufflevector(h0, h1, 2, 3, 6, 7));
        Store(high, 1, __builtin_shufflevector(h2, h3, 2, 3, 6, 7));
        Store(high, 2, __builtin_shufflevector(h4, h5, 2, 3, 6, 7));
    }

    static void Store(MutationOp* to, int part, const Q4& words)
    {
        std::memcpy(reinterpret_cast<char*>(to) + part * sizeof words, &words, sizeof words);
    }

    // Sixteen operations from the states of eight pairs: each pair's second
    // state three or four steps after its first.
    void DrawSixteen(const uint32_t* pairs, MutationOp* out) const
    {
        U8 first;
        std::memcpy(&first, pairs, sizeof first);
        const U8 transfer = 0u - ((Jump(first, kJump1) >> 16) & 1u);
        const U8 third = Jump(first, kJump3), fourth = Jump(first, kJump4);
        const U8 second = third ^ ((third ^ fourth) & transfer);
        // Lanes 0-3: operations 0-3 and 8-11; lanes 4-7: 4-7 and 12-15.
        const U8 early = __builtin_shufflevector(first, second, 0, 8, 1, 9, 4, 12, 5, 13);
        const U8 late = __builtin_shufflevector(first, second, 2, 10, 3, 11, 6, 14, 7, 15);
        Draw(early, out, out + 8);
        Draw(late, out + 4, out + 12);
    }
};

}  // namespace

// The generator's chain (two operations a step) and the operations drawn
// from its states sixteen at a time, with no chain between them, in one
// loop so that the one overlaps the other.
TAVRIO_WIDEST_VECTORS
void CMutationDrawer::DrawMany(CRandom& rng, MutationOp* out, int count) const
{
    const EightDraws draws{m_byN, m_byLength, m_n, m_lengthDivisor};
    ChainLink at = Link(rng.State());
    const int whole = count / 16, left = count % 16;
    auto chain = [&at](uint32_t* pairs) {
        for (int j = 0; j < 8; ++j) {
            pairs[j] = at.state;
            at = AfterTwo(at);
        }
    };
    // The last few: the state stops after the last one wanted.
    auto chainLast = [&at, left](uint32_t* pairs) {
        for (int j = 0; j < 8; ++j) {
            pairs[j] = at.state;
            if (2 * j + 2 <= left)
                at = AfterTwo(at);
            else if (2 * j + 1 == left)
                at = Link(AfterOne(at.state));
        }
    };
    // The chain runs a block ahead of the operations: their states are
    // read long after they were stored, never straight from the stores
    // (a vector load of eight fresh scalar stores waits for all of them).
    alignas(32) uint32_t pairs[2][8];
    if (whole > 0)
        chain(pairs[0]);
    else if (left > 0)
        chainLast(pairs[0]);
    for (int block = 0; block < whole; ++block) {
        if (block + 1 < whole)
            chain(pairs[(block + 1) % 2]);
        else if (left > 0)
            chainLast(pairs[(block + 1) % 2]);
        draws.DrawSixteen(pairs[block % 2], out + 16 * block);
    }
    if (left > 0) {
        MutationOp rest[16];
        draws.DrawSixteen(pairs[whole % 2], rest);
        std::copy(rest, rest + left, out + 16 * whole);
    }
    rng.Seed(at.state);
}

void ApplyMutation(int32_t* tour, int32_t* scratch, int n, const MutationOp& op)
{
    if (op.inversion)
        InvertSegment(tour, n, op.a, op.b);
    else
        TransferBlock(tour, scratch, n, op.p, op.L, op.d);
}

void Mutate(const Chromosome& parent, Chromosome& child, int32_t* scratch, int n, int k, int maxTransfer, CRandom& rng)
{
    if (parent.tour != child.tour)
        std::memcpy(child.tour, parent.tour, static_cast<std::size_t>(n) * sizeof(int32_t));
    for (int op = 0; op < k; ++op)
        ApplyMutation(child.tour, scratch, n, DrawMutation(rng, n, maxTransfer));
}
