#include "Mutate.h"
#include "engine/WidestVectors.h"

#include <algorithm>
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

CMutationDrawer::CMutationDrawer(int n, int maxTransfer) : m_n(n), m_maxTransfer(maxTransfer) {}

namespace {

// Four lanes as the compiler's own vectors: one instruction each with SSE2
// or AVX2 (or two for the doubles without AVX), chosen per clone.
typedef uint32_t U4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef double D4 __attribute__((vector_size(32)));

inline I4 Outputs(U4 state, CRandomJump jump)
{
    return reinterpret_cast<I4>(((state * jump.multiply + jump.add) >> 16) & 0x7fffu);
}

// DrawModulo in four lanes.
inline I4 DrawModulo4(I4 x, I4 d)
{
    const D4 quotient = __builtin_convertvector(x, D4) / __builtin_convertvector(d, D4);
    return x - __builtin_convertvector(quotient, I4) * d;
}

}  // namespace

// Two passes: the generator's chain first (each state waits only for the
// kind of the draw before), then the operations from their states four at
// a time, with no chain between them.
TAVRIO_WIDEST_VECTORS
void CMutationDrawer::DrawMany(CRandom& rng, MutationOp* out, int count) const
{
    constexpr CRandomJump one = CRandomJump::Of(1), two = CRandomJump::Of(2), three = CRandomJump::Of(3),
                          four = CRandomJump::Of(4);
    constexpr int kBlock = 64;
    uint32_t state = rng.State();
    const int32_t n = m_n;
    const bool bounded = m_maxTransfer > 0;  // else every block has length 1
    const I4 byN = I4{} + n, byTransfer = I4{} + (bounded ? m_maxTransfer : 1);
    for (int base = 0; base < count; base += kBlock) {
        const int size = std::min(kBlock, count - base);
        // Room for a whole group of four past the end.
        alignas(16) uint32_t before[kBlock + 4] = {};
        for (int k = 0; k < size; ++k) {
            before[k] = state;
            // The first draw picks the kind; an inversion uses two more, a
            // transfer three. A mask, not a condition: compilers turn the
            // latter into a branch that fails half the time.
            const bool inversion = (CRandom::Output(one.From(state)) & 1) == 0;
            const uint32_t after3 = three.From(state);
            const uint32_t after4 = four.From(state);
            state = after4 ^ ((after3 ^ after4) & (0u - static_cast<uint32_t>(inversion)));
        }
        for (int k = 0; k < size; k += 4) {
            U4 s;
            std::memcpy(&s, before + k, sizeof s);
            const I4 inversion = (Outputs(s, one) & 1) == 0;
            const I4 x1 = Outputs(s, two), x2 = Outputs(s, three), x3 = Outputs(s, four);
            // Inversion: a, b from x1, x2; b moves on by one (cyclically)
            // where it would equal a. Transfer: p from x1, L from x2, d from x3.
            const I4 a = DrawModulo4(x1, byN);
            const I4 second = DrawModulo4(x2, byN);
            const I4 next = second - (a == second);
            const I4 b = next - (byN & (next == byN));
            const I4 drawn = bounded ? DrawModulo4(x2, byTransfer) : I4{} + 1;
            // At least 1, at most n - 1 (comparisons give masks of -1 or 0).
            const I4 atLeastOne = drawn | ((drawn == 0) & 1);
            const I4 tooLong = atLeastOne > byN - 1;
            const I4 length = (atLeastOne & ~tooLong) | ((byN - 1) & tooLong);
            const I4 d = 1 + DrawModulo4(x3, byN - length);
            auto write = [&](int j) {
                MutationOp& op = out[base + k + j];
                op.inversion = inversion[j] != 0;
                op.a = a[j];
                op.b = b[j];
                op.p = a[j];
                op.L = length[j];
                op.d = d[j];
            };
            if (size - k >= 4) {
                write(0), write(1), write(2), write(3);
            } else {
                for (int j = 0; j < size - k; ++j)
                    write(j);
            }
        }
    }
    rng.Seed(state);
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
