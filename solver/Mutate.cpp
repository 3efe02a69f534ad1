#include "Mutate.h"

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

CMutationDrawer::CMutationDrawer(int n, int maxTransfer)
    : m_n(n),
      m_maxTransfer(maxTransfer),
      // Longer blocks than this are rare enough for a plain division.
      m_longestBlock(std::min(4096, std::max(1, std::min(maxTransfer - 1, n - 1)))),
      m_byN(static_cast<uint32_t>(n)),
      m_byMaxTransfer(static_cast<uint32_t>(std::max(maxTransfer, 1)))
{
    m_byRest.reserve(static_cast<std::size_t>(m_longestBlock) + 1);
    m_byRest.emplace_back(1u);
    for (int L = 1; L <= m_longestBlock; ++L)
        m_byRest.emplace_back(static_cast<uint32_t>(n - L));
}

void CMutationDrawer::DrawMany(CRandom& rng, MutationOp* out, int count) const
{
    static const CRandomJump one = CRandomJump::Of(1), three = CRandomJump::Of(3), four = CRandomJump::Of(4);
    uint32_t state = rng.State();
    const int n = m_n;
    for (int k = 0; k < count; ++k) {
        // The first draw picks the kind; an inversion uses two more, a
        // transfer three. Both next states come straight from this one.
        const uint32_t s1 = one.From(state);
        const uint32_t s2 = one.From(s1);
        const uint32_t s3 = one.From(s2);
        const uint32_t s4 = one.From(s3);
        const bool inversion = (CRandom::Output(s1) & 1) == 0;
        const uint32_t after3 = three.From(state);
        const uint32_t after4 = four.From(state);
        // A mask, not a condition: compilers turn the latter into a branch
        // that fails half the time.
        state = after4 ^ ((after3 ^ after4) & (0u - static_cast<uint32_t>(inversion)));

        const auto x1 = static_cast<uint32_t>(CRandom::Output(s2));
        const auto x2 = static_cast<uint32_t>(CRandom::Output(s3));
        const auto x3 = static_cast<uint32_t>(CRandom::Output(s4));
        MutationOp& op = out[k];
        op.inversion = inversion;
        // Inversion: a, b from x1, x2.
        const int a = static_cast<int>(m_byN(x1));
        const int b0 = static_cast<int>(m_byN(x2));
        const int b1 = b0 + 1 == n ? 0 : b0 + 1;
        op.a = a;
        op.b = a == b0 ? b1 : b0;
        // Transfer: p from x1, L from x2, d from x3.
        op.p = a;
        int L = m_maxTransfer > 0 ? static_cast<int>(m_byMaxTransfer(x2)) : 1;
        L = L == 0 ? 1 : L;
        L = L > n - 1 ? n - 1 : L;
        op.L = L;
        if (L <= m_longestBlock)
            op.d = 1 + static_cast<int>(m_byRest[static_cast<std::size_t>(L)](x3));
        else
            op.d = 1 + static_cast<int>(x3 % static_cast<uint32_t>(n - L));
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
