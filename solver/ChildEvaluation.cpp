/*
 * Works out the lengths of mutated tours from the parent's stored edges, so only the few edges a
 * mutation creates cost a square root. ChildPieces describes the child as stretches of the parent,
 * and ListChildTerms turns those into numbers to add. CTourEdges::ComputeChild stores these terms
 * for a child, while CChildEvaluator::Evaluate only sums them, four children side by side. The
 * additions keep the order of a full evaluation, since rounding depends on that order.
 */
#include "ChildEvaluation.h"

#include <algorithm>
#include <climits>
#include <cstring>

void CTourEdges::Compute(const CityPos* cities, const int32_t* t, int n)
{
    edge.resize(static_cast<std::size_t>(n));
    edge[0] = CityDistance(cities[t[n - 1]], cities[t[0]]);
    for (int i = 1; i < n; ++i)
        edge[i] = CityDistance(cities[t[i]], cities[t[i - 1]]);
    SumPrefix(n);
}

void CTourEdges::ComputeChild(const CityPos* cities, const int32_t* parentTour, const CTourEdges& parent, int n,
                              const MutationOp& op)
{
    edge.resize(static_cast<std::size_t>(n));
    // The terms go in from edge[1] on, because the closing edge comes back separately as
    // terms.start. Passing false makes the list complete: n - 1 values, filling edge exactly.
    // `parent` must be another object, as its edges are read while these are written.
    const ChildTerms terms = ListChildTerms(cities, parentTour, parent, n, op, edge.data() + 1, false);
    edge[0] = terms.start;
    SumPrefix(n);
}

void CTourEdges::SumPrefix(int n)
{
    prefix.resize(static_cast<std::size_t>(n));
    double sum = edge[0];
    prefix[0] = sum;
    for (int i = 1; i < n; ++i) {
        sum += edge[i];
        prefix[i] = sum;
    }
}

namespace {

// Reduces a position in 0..2n-1 to 0..n-1 (cheaper than %).
inline int Wrap(int pos, int n)
{
    return pos >= n ? pos - n : pos;
}

int LastPosition(const TourPiece& pc, int n)
{
    // Adding n keeps the backward case from going negative: with n = 10, a backward piece of 5
    // from position 2 covers 2, 1, 0, 9, 8, and 2 - 5 + 1 + 10 = 8.
    return pc.forward ? Wrap(pc.start + pc.len - 1, n) : Wrap(pc.start - pc.len + 1 + n, n);
}

TourPiece Head(const TourPiece& pc, int k)
{
    return TourPiece{pc.start, k, pc.forward};
}

TourPiece Tail(const TourPiece& pc, int k, int n)
{
    const int start = pc.forward ? Wrap(pc.start + k, n) : Wrap(pc.start - k + n, n);
    return TourPiece{start, pc.len - k, pc.forward};
}

// The edges inside a piece, in the child's order; returns how many.
int PieceEdges(const TourPiece& pc, const double* edge, int n, double* out)
{
    const int count = pc.len - 1;
    if (count <= 0)
        return 0;
    if (pc.forward) {
        // Edge i joins positions i - 1 and i, so a forward piece's first inner edge is start + 1.
        // With n = 10, start 8 and length 4, the first copy takes edge 9 and the second, from the
        // array's beginning, edges 0 and 1.
        const int from = pc.start + 1 == n ? 0 : pc.start + 1;
        const int first = std::min(count, n - from);
        std::memcpy(out, edge + from, sizeof(double) * static_cast<std::size_t>(first));
        std::memcpy(out + first, edge, sizeof(double) * static_cast<std::size_t>(count - first));
    } else {
        // Walking the parent backwards from s crosses edges s, s - 1, ...
        const int first = std::min(count, pc.start + 1);
        const double* e = edge + pc.start;
        for (int i = 0; i < first; ++i)
            out[i] = e[-i];
        // Past edge 0 the walk goes on at edge n - 1: with n = 10, start 2 and length 5, it gives
        // edges 2, 1, 0 and then 9.
        e = edge + (n - 1);
        for (int i = first; i < count; ++i)
            out[i] = e[first - i];
    }
    return count;
}

}  // namespace

int ChildPieces(const MutationOp& op, int n, TourPiece out[4])
{
    // The child read cyclically from the first changed position c0...
    TourPiece cyc[3];
    int pieces = 0;
    int c0 = 0;
    if (op.inversion) {
        const int segment = op.a <= op.b ? op.b - op.a + 1 : n - op.a + op.b + 1;
        cyc[pieces++] = TourPiece{op.b, segment, false};
        cyc[pieces++] = TourPiece{Wrap(op.b + 1, n), n - segment, true};
        c0 = op.a;
    } else {
        // The L positions from p trade places with the d positions after them. With n = 10, p = 2,
        // L = 3, d = 2 the child reads 0 1 5 6 2 3 4 7 8 9. L + d must not exceed n, or the third
        // piece gets a negative length.
        const int q = Wrap(op.p + op.L, n);
        cyc[pieces++] = TourPiece{q, op.d, true};
        cyc[pieces++] = TourPiece{op.p, op.L, true};
        cyc[pieces++] = TourPiece{Wrap(q + op.d, n), n - op.L - op.d, true};
        c0 = op.p;
    }
    // ...and turned to start at position 0, splitting the piece that holds it.
    const int offset = c0 == 0 ? 0 : n - c0;
    int k = 0, before = 0;
    // The lengths add up to n and offset is below n, so the loop stops inside a piece that is not
    // empty. Splitting that one piece turns at most three pieces into four, which is the room
    // `out` has.
    while (offset >= before + cyc[k].len) {
        before += cyc[k].len;
        ++k;
    }
    const int cut = offset - before;
    int count = 0;
    out[count++] = Tail(cyc[k], cut, n);
    for (int i = k + 1; i < pieces; ++i)
        if (cyc[i].len > 0)
            out[count++] = cyc[i];
    for (int i = 0; i < k; ++i)
        if (cyc[i].len > 0)
            out[count++] = cyc[i];
    if (cut > 0)
        out[count++] = Head(cyc[k], cut);
    return count;
}

ChildTerms ListChildTerms(const CityPos* cities, const int32_t* parentTour, const CTourEdges& parent, int n,
                          const MutationOp& op, double* values, bool fromParentSum)
{
    TourPiece pieces[4];
    const int count = ChildPieces(op, n, pieces);
    const double* edge = parent.edge.data();
    auto first = [&](int k) -> const CityPos& { return cities[parentTour[pieces[k].start]]; };
    auto last = [&](int k) -> const CityPos& { return cities[parentTour[LastPosition(pieces[k], n)]]; };

    ChildTerms terms;
    int w = 0;
    // The shortcut needs both ends unchanged: the child must start with the parent's first city
    // and end with its last, or the closing edge would differ. In the inversion example above,
    // prefix[2] stands for edges 0 to 2, and 7 values remain to be listed.
    if (fromParentSum && pieces[0].forward && pieces[0].start == 0 && LastPosition(pieces[count - 1], n) == n - 1) {
        // Closing edge and leading edges as in the parent: same sum so far.
        terms.start = parent.prefix[static_cast<std::size_t>(pieces[0].len - 1)];
    } else {
        terms.start = CityDistance(last(count - 1), first(0));
        w += PieceEdges(pieces[0], edge, n, values + w);
    }
    for (int k = 1; k < count; ++k) {
        values[w++] = CityDistance(first(k), last(k - 1));
        w += PieceEdges(pieces[k], edge, n, values + w);
    }
    terms.count = w;
    return terms;
}

void CChildEvaluator::Reset(const CityPos* cities, int n)
{
    // Only the pointer is kept, so the cities must stay in place, with their count unchanged, for
    // as long as Evaluate is used.
    m_cities = cities;
    m_n = n;
    m_values.assign(static_cast<std::size_t>(kLanes + 1) * static_cast<std::size_t>(n), 0.0);
}

// Each lane sums one child and takes the next job when it is done. Children may finish out of
// order, so results are stored by job number.
void CChildEvaluator::Evaluate(const ChildJob* jobs, int count, double* fitness)
{
    struct Lane {
        const double* p;
        int left;
        double total;
        int job;
    };
    // Idle lanes add zeros from the last row, which is never written.
    const double* zeros = m_values.data() + static_cast<std::size_t>(kLanes) * static_cast<std::size_t>(m_n);
    Lane lane[kLanes];
    int next = 0;
    int active = 0;
    auto load = [&](int g) {
        Lane& l = lane[g];
        if (next >= count) {
            // INT_MAX keeps an idle lane from limiting the length of a round.
            l = Lane{zeros, INT_MAX, 0.0, -1};
            return;
        }
        l.job = next++;
        double* row = m_values.data() + static_cast<std::size_t>(g) * static_cast<std::size_t>(m_n);
        const ChildJob& job = jobs[l.job];
        const ChildTerms terms = ListChildTerms(m_cities, job.parentTour, *job.parentEdges, m_n, job.op, row);
        l.p = row;
        l.left = terms.count;
        l.total = terms.start;
        ++active;
    };
    for (int g = 0; g < kLanes; ++g)
        load(g);
    while (active > 0) {
        // A round runs for as many terms as the shortest lane has left. With 7, 4, 9 and 12 left,
        // k is 4: the second lane finishes and the others keep 3, 5 and 8. A child without listed
        // terms gives k = 0 and finishes at once.
        int k = INT_MAX;
        for (const Lane& l : lane)
            k = std::min(k, l.left);
        // The four lanes are written out by hand, so changing kLanes means changing this block
        // too.
        double t0 = lane[0].total, t1 = lane[1].total, t2 = lane[2].total, t3 = lane[3].total;
        const double *p0 = lane[0].p, *p1 = lane[1].p, *p2 = lane[2].p, *p3 = lane[3].p;
        for (int i = 0; i < k; ++i) {
            t0 += p0[i];
            t1 += p1[i];
            t2 += p2[i];
            t3 += p3[i];
        }
        lane[0].total = t0;
        lane[1].total = t1;
        lane[2].total = t2;
        lane[3].total = t3;
        for (int g = 0; g < kLanes; ++g) {
            Lane& l = lane[g];
            if (l.job < 0) {
                l.p = zeros;
                continue;
            }
            l.p += k;
            l.left -= k;
            if (l.left == 0) {
                fitness[l.job] = FitnessOfLength(l.total);
                --active;
                load(g);
            }
        }
    }
}
