#include "ChildEvaluation.h"
#include "WidestVectors.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline uint64_t Bits(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline double FromBits(uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// The biased exponent of a sum (sums are never negative). Sums in binades
// up to here are too small to bother with: every addition there is an event.
inline uint64_t Binade(double x)
{
    return Bits(x) >> 52;
}
constexpr uint64_t kSmallestBinade = 54;

// The first position i in lo .. hi where s[i] + delta reaches top, given
// that s[hi] + delta does (running sums never fall).
inline int FirstReaching(const double* s, int lo, int hi, double delta, double top)
{
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (s[mid] + delta < top)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

void CTourEdges::ListEdges(const CityPos* cities, const int32_t* t, int n)
{
    edge.resize(static_cast<std::size_t>(n));
    edge[0] = CityDistance(cities[t[n - 1]], cities[t[0]]);
    for (int i = 1; i < n; ++i)
        edge[i] = CityDistance(cities[t[i]], cities[t[i - 1]]);
}

namespace {

// An event: the sum changes binade at this addition, or the addition was a
// tie (its exact rounding error is half a unit in the last place).
inline bool IsEvent(double before, double e, double sum)
{
    const uint64_t binade = Binade(sum);
    if (Binade(before) != binade || binade < kSmallestBinade)
        return true;
    const double back = sum - before;
    const double error = (before - (sum - back)) + (e - back);
    return std::fabs(error) == FromBits((binade - 53) << 52);
}

// Four lanes as the compiler's own vectors: AVX2 or two SSE2 halves,
// chosen per clone.
typedef double V4d __attribute__((vector_size(32)));
typedef long long V4i __attribute__((vector_size(32)));

// Whether positions i .. i + 3 hold no event, all ones in the lanes where
// that is so, for sums in binades of kSmallestBinade and up. Binades are
// compared through the exponent bits alone, which as doubles are the
// powers of two 2^E: equal exactly when the binades are. (The result is
// an argument: returned, a vector of this width would change the
// baseline's calling convention.)
inline void QuietLanes(const double* s, const double* e, int i, V4i& out)
{
    const V4d exponentBits = reinterpret_cast<V4d>(V4i{} + 0x7ff0000000000000LL);
    const V4d magnitudeBits = reinterpret_cast<V4d>(V4i{} + 0x7fffffffffffffffLL);
    V4d before, sum, edge;
    std::memcpy(&before, s + i - 1, sizeof before);
    std::memcpy(&sum, s + i, sizeof sum);
    std::memcpy(&edge, e + i, sizeof edge);
    const V4d powerSum = reinterpret_cast<V4d>(reinterpret_cast<V4i>(sum) & reinterpret_cast<V4i>(exponentBits));
    const V4d powerBefore =
        reinterpret_cast<V4d>(reinterpret_cast<V4i>(before) & reinterpret_cast<V4i>(exponentBits));
    // Where the binades agree, sum - before is exact (the two lie within a
    // factor of two), and the edge less it is the addition's exact error.
    const V4d error = edge - (sum - before);
    const V4d magnitude = reinterpret_cast<V4d>(reinterpret_cast<V4i>(error) & reinterpret_cast<V4i>(magnitudeBits));
    // Half a unit in the last place of the binade: 2^E * 2^-53.
    out = (powerSum == powerBefore) & (magnitude != powerSum * 0x1p-53);
}

// Marks events in rising order, each filling nextEvent up to it.
struct EventMarks {
    int32_t* next;
    int filled;  // next[.. filled) are set
    void Mark(int i)
    {
        std::fill(next + filled, next + i + 1, i);
        filled = i + 1;
    }
    void Add(const double* s, const double* e, int i)
    {
        if (IsEvent(s[i - 1], e[i], s[i]))
            Mark(i);
    }
};

// The running sums s[i] = s[i - 1] + e[i] for i = first .. end - 1 (first
// >= 1), one after the other, with their events. The sums are a chain of
// dependent additions; testing each block of them for events while the
// next block is summed uses the time the chain waits.
TAVRIO_WIDEST_VECTORS
void SumsAndEvents(CTourEdges& t, int first, int end, EventMarks& marks)
{
    const double* e = t.edge.data();
    double* s = t.prefix.data();
    int i = first;
    double sum = s[i - 1];
    // The running sums never fall: those in the smallest binades, where
    // every addition is an event, come first.
    for (; i < end; ++i) {
        s[i] = sum += e[i];
        if (Binade(sum) >= kSmallestBinade)
            break;
        marks.Mark(i);
    }
    if (i < end)
        marks.Add(s, e, i++);
    // Events are rare: sixteen positions per test.
    for (; i + 15 < end; i += 16) {
        for (int k = 0; k < 16; ++k)
            s[i + k] = sum += e[i + k];
        V4i quiet[4];
        for (int k = 0; k < 4; ++k)
            QuietLanes(s, e, i + 4 * k, quiet[k]);
        const V4i all = (quiet[0] & quiet[1]) & (quiet[2] & quiet[3]);
        if ((all[0] & all[1] & all[2] & all[3]) == -1)
            continue;
        for (int j = 0; j < 16; ++j)
            if (!quiet[j / 4][j % 4])
                marks.Mark(i + j);
    }
    for (; i < end; ++i) {
        s[i] = sum += e[i];
        marks.Add(s, e, i);
    }
}

// The sums and events at positions from .. to - 1 (from >= 1) of a child
// whose edges there are its parent's, `offset` places on. Between the
// parent's events, and while the child's sum stays in the parent's binade,
// the child's sum is the parent's plus a fixed difference (see
// AddParentEdges), and neither changes binade nor ties: those sums are made
// side by side, without events; the other additions one by one.
TAVRIO_WIDEST_VECTORS
void SumsAlongParent(CTourEdges& t, const CTourEdges& parent, int from, int to, int offset, EventMarks& marks)
{
    const double* e = t.edge.data();
    double* s = t.prefix.data();
    const double* ps = parent.prefix.data();
    const int32_t* pnext = parent.nextEvent.data();
    int j = from;  // the parent's position j + offset
    while (j < to) {
        const double sum = s[j - 1];
        const uint64_t binade = Binade(sum);
        if (binade == Binade(ps[j - 1 + offset]) && binade >= kSmallestBinade) {
            const double delta = sum - ps[j - 1 + offset];
            int stop = std::min(pnext[j + offset] - offset, to);
            const double top = FromBits((binade + 1) << 52);
            if (stop > j && !(ps[stop - 1 + offset] + delta < top))
                stop = FirstReaching(ps, j + offset, stop - 1 + offset, delta, top) - offset;
            for (int i = j; i < stop; ++i)
                s[i] = ps[i + offset] + delta;
            j = stop;
            if (j == to)
                break;
        }
        s[j] = s[j - 1] + e[j];
        marks.Add(s, e, j++);
    }
}

TAVRIO_WIDEST_VECTORS
void ListReversed(CTourEdges& t, int n)
{
    t.reversed.resize(static_cast<std::size_t>(n));
    const double* e = t.edge.data();
    double* r = t.reversed.data();
    for (int j = 0; j < n; ++j)
        r[j] = e[n - 1 - j];
}

}  // namespace

namespace {

// s[i] = s[i - 1] + e[i] for i = from .. n - 1, one after the other.
void RunningSums(const double* e, double* s, int from, int n)
{
    double sum = s[from - 1];
#pragma GCC unroll 4
    for (int i = from; i < n; ++i)
        s[i] = sum += e[i];
}

}  // namespace

void CTourEdges::SumPrefix(int n, bool events)
{
    prefix.resize(static_cast<std::size_t>(n));
    prefix[0] = edge[0];
    if (!events) {
        RunningSums(edge.data(), prefix.data(), 1, n);
        return;
    }
    nextEvent.resize(static_cast<std::size_t>(n));
    EventMarks marks{nextEvent.data(), 1};
    SumsAndEvents(*this, 1, n, marks);
    std::fill(nextEvent.begin() + marks.filled, nextEvent.end(), n);
    nextEvent[0] = n > 1 ? nextEvent[1] : n;  // position 0 has none
    ListReversed(*this, n);
}

void CTourEdges::SumPrefixAfter(const CTourEdges& parent, int same, int n, const ParentRuns& runs)
{
    same = std::min(same, n);
    prefix.resize(static_cast<std::size_t>(n));
    nextEvent.resize(static_cast<std::size_t>(n));
    // An event depends only on the sums and the edge at its position: the
    // parent's stand up to the first change.
    if (same > 0)
        std::copy(parent.prefix.begin(), parent.prefix.begin() + same, prefix.begin());
    else
        prefix[0] = edge[0];
    int j = std::max(same, 1);
    EventMarks marks{nextEvent.data(), j};
    for (int k = 0; k < runs.count; ++k) {
        const ParentRuns::Run& r = runs.run[k];
        const int from = std::max(r.from, j);
        if (from >= r.to)
            continue;
        SumsAndEvents(*this, j, from, marks);
        SumsAlongParent(*this, parent, from, r.to, r.offset, marks);
        j = r.to;
    }
    SumsAndEvents(*this, j, n, marks);
    std::fill(nextEvent.begin() + marks.filled, nextEvent.end(), n);
    int32_t* next = nextEvent.data();
    if (same > 0) {
        const int32_t after = same < n ? next[same] : n;
        const int32_t* inherited = parent.nextEvent.data();
        for (int i = 0; i < same; ++i)
            next[i] = inherited[i] < same ? inherited[i] : after;
    } else {
        next[0] = n > 1 ? next[1] : n;  // position 0 has none
    }
    ListReversed(*this, n);
}

// Why a run of additions can be skipped. Let the parent's running sums be
// s[k] and the child's sum t = s[k] + delta, both in the binade [2^E, 2^E+1)
// whose unit in the last place is u, so delta is an exact multiple of u.
// Adding the same edge to both gives exact values x and x + delta; while
// both stay in that binade they round on the same grid, with the same
// distance to it, so the rounded results differ by delta again, unless x
// lies exactly halfway between two grid points (a tie), where round-to-even
// may go the other way for the child. So up to the parent's next event
// (binade change or tie) and as long as the child's sum stays below 2^E+1,
// the child's sum after edge j is s[j] + delta. At an event the addition is
// made, and the comparison starts again.
TAVRIO_WIDEST_VECTORS
double AddParentEdges(const CTourEdges& parent, int from, int to, double sum)
{
    const double* e = parent.edge.data();
    const double* s = parent.prefix.data();
    const int32_t* next = parent.nextEvent.data();
    int k = from;
    while (k < to) {
        const uint64_t binade = Binade(sum);
        if (binade == Binade(s[k]) && binade >= kSmallestBinade) {
            const double delta = sum - s[k];
            if (delta == 0.0)
                return s[to];
            int stop = std::min(next[k + 1], to + 1);
            // A child ahead of the parent may leave the binade first (one
            // behind never does: the parent's sums stay below top here).
            const double top = FromBits((binade + 1) << 52);
            if (!(s[stop - 1] + delta < top))
                stop = FirstReaching(s, k + 1, stop - 1, delta, top);
            // (With stop - 1 == k this gives sum back: delta is exact.)
            sum = s[stop - 1] + delta;
            k = stop - 1;
            if (k == to)
                break;
            sum += e[k + 1];
            ++k;
            continue;
        }
        // The sums lie in different binades for a few edges more: adding
        // some without looking is always right, and spares a branch each.
        if (k + 8 <= to) {
#pragma GCC unroll 8
            for (int j = 1; j <= 8; ++j)
                sum += e[k + j];
            k += 8;
        } else {
            while (k < to)
                sum += e[++k];
        }
    }
    return sum;
}

namespace {

// Reduces a position in 0..2n-1 to 0..n-1 (cheaper than %).
inline int Wrap(int pos, int n)
{
    return pos >= n ? pos - n : pos;
}

int LastPosition(const TourPiece& pc, int n)
{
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

// out[i] = from[-i] for i < count.
inline void CopyBackward(double* out, const double* from, int count)
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= count; i += 2) {
        const __m128d pair = _mm_loadu_pd(from - i - 1);
        _mm_storeu_pd(out + i, _mm_shuffle_pd(pair, pair, 1));
    }
#endif
    for (; i < count; ++i)
        out[i] = from[-i];
}

// The edges inside a piece, in the child's order; returns how many.
TAVRIO_WIDEST_VECTORS
int PieceEdges(const TourPiece& pc, const double* edge, int n, double* out)
{
    const int count = pc.len - 1;
    if (count <= 0)
        return 0;
    if (pc.forward) {
        const int from = pc.start + 1 == n ? 0 : pc.start + 1;
        const int first = std::min(count, n - from);
        std::memcpy(out, edge + from, sizeof(double) * static_cast<std::size_t>(first));
        std::memcpy(out + first, edge, sizeof(double) * static_cast<std::size_t>(count - first));
    } else {
        // Walking the parent backwards from s crosses edges s, s - 1, ...
        const int first = std::min(count, pc.start + 1);
        CopyBackward(out, edge + pc.start, first);
        CopyBackward(out + first, edge + (n - 1), count - first);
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
        const int q = Wrap(op.p + op.L, n);
        cyc[pieces++] = TourPiece{q, op.d, true};
        cyc[pieces++] = TourPiece{op.p, op.L, true};
        cyc[pieces++] = TourPiece{Wrap(q + op.d, n), n - op.L - op.d, true};
        c0 = op.p;
    }
    // ...and turned to start at position 0, splitting the piece that holds it.
    const int offset = c0 == 0 ? 0 : n - c0;
    int k = 0, before = 0;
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

namespace {

const CityPos& FirstCity(const CityPos* cities, const int32_t* tour, const TourPiece& pc)
{
    return cities[tour[pc.start]];
}

const CityPos& LastCity(const CityPos* cities, const int32_t* tour, const TourPiece& pc, int n)
{
    return cities[tour[LastPosition(pc, n)]];
}

}  // namespace

int CTourEdges::ListChildEdges(const CityPos* cities, const int32_t* parentTour, const CTourEdges& parent, int n,
                               const MutationOp& op, ParentRuns* runs)
{
    TourPiece pieces[4];
    const int count = ChildPieces(op, n, pieces);
    edge.resize(static_cast<std::size_t>(n));
    double* out = edge.data();
    out[0] = CityDistance(LastCity(cities, parentTour, pieces[count - 1], n), FirstCity(cities, parentTour, pieces[0]));
    int w = 1 + PieceEdges(pieces[0], parent.edge.data(), n, out + 1);
    for (int k = 1; k < count; ++k) {
        out[w++] = CityDistance(FirstCity(cities, parentTour, pieces[k]), LastCity(cities, parentTour, pieces[k - 1], n));
        w += PieceEdges(pieces[k], parent.edge.data(), n, out + w);
    }
    // Where the child starts as its parent does, its first piece's edges
    // and the closing edge are the parent's.
    const bool sameStart = pieces[0].forward && pieces[0].start == 0 && LastPosition(pieces[count - 1], n) == n - 1;
    if (runs) {
        // A forward piece's inner edges are the parent's, as far as the
        // parent's positions do not wrap past its end.
        runs->count = 0;
        int at = 0;
        for (int k = 0; k < count; ++k) {
            const TourPiece& pc = pieces[k];
            const int len = std::min(pc.len, n - pc.start);
            if (pc.forward && len >= 2)
                runs->run[runs->count++] = ParentRuns::Run{at + 1, at + len, pc.start - at};
            at += pc.len;
        }
    }
    return sameStart ? pieces[0].len : 0;
}

TAVRIO_WIDEST_VECTORS
void ListChildTerms(const CityPos* cities, const int32_t* parentTour, const CTourEdges& parent, int n,
                    const MutationOp& op, ChildTerms& terms)
{
    // Runs shorter than this are cheaper to add than to skip; runs placed
    // further from their place in the parent rarely have sums close enough.
    constexpr int kMinRun = 8;
    constexpr int kMaxOffset = 64;

    const double* edge = parent.edge.data();
    const double* reversed = parent.reversed.data();

    terms.steps = 0;
    auto add = [&](const double* values, int c) {
        if (c > 0)
            terms.step[terms.steps++] = ChildStep{values, c, 0, 0};
    };
    // The `inside` edges behind parent position `start`, walking forwards,
    // `offset` places from where they stand in the parent.
    auto forward = [&](int start, int inside, int offset) __attribute__((always_inline)) {
        if (inside < kMinRun || offset > kMaxOffset) {
            const int from = start + 1 == n ? 0 : start + 1;
            const int first = std::min(inside, n - from);
            add(edge + from, first);
            add(edge, inside - first);
            return;
        }
        const int to = start + inside;
        if (terms.steps == 0 || terms.step[terms.steps - 1].to > terms.step[terms.steps - 1].from)
            terms.step[terms.steps++] = ChildStep{nullptr, 0, 0, 0};
        ChildStep& st = terms.step[terms.steps - 1];
        st.from = start;
        st.to = std::min(to, n - 1);
        // Past the parent's last position its running sums start again.
        add(edge, to - n + 1);
    };
    // The `inside` edges walking backwards from parent position `start`,
    // which crosses edges start, start - 1, ...
    auto backward = [&](int start, int inside) {
        const int first = std::min(inside, start + 1);
        add(reversed + (n - 1 - start), first);
        add(reversed, inside - first);
    };
    // Join j, with its value.
    auto join = [&](int j, double value) {
        terms.join[j] = value;
        add(terms.join + j, 1);
    };

    // The common operations' pieces are known without the general way
    // further below.
    auto city = [&](int pos) -> const CityPos& { return cities[parentTour[pos]]; };
    if (op.inversion) {
        const int a = op.a, b = op.b;
        if (a >= 1 && a < b && b <= n - 2) {
            // Positions 0 .. a - 1 as in the parent, a .. b reversed, the rest in place.
            // (The first join is added here, as the first addition.)
            terms.start = parent.prefix[static_cast<std::size_t>(a - 1)] + CityDistance(city(b), city(a - 1));
            backward(b, b - a);
            join(1, CityDistance(city(b + 1), city(a)));
            forward(b + 1, n - 2 - b, 0);
            return;
        }
        if (a > b) {
            // The segment wraps: the child starts inside it, walking back
            // from position m, then has b + 1 .. a - 1 in place, then the
            // rest of the segment, walking back from b.
            const int m = Wrap(a + b, n);
            terms.start = CityDistance(city(Wrap(m + 1, n)), city(m));
            backward(m, b);
            if (a - b > 1) {
                join(0, CityDistance(city(b + 1), city(a)));
                forward(b + 1, a - b - 2, 0);
                join(1, CityDistance(city(b), city(a - 1)));
            } else {
                join(0, CityDistance(city(b), city(a)));
            }
            backward(b, n - a - 1);
            return;
        }
    } else {
        const int p = op.p, L = op.L, d = op.d;
        const int q = p + L, r = q + d;
        if (p >= 1 && r <= n - 1) {
            // Positions 0 .. p - 1 as in the parent, then the d cities
            // behind the block, the block, and the rest in place.
            terms.start = parent.prefix[static_cast<std::size_t>(p - 1)] + CityDistance(city(q), city(p - 1));
            forward(q, d - 1, std::min(L, n - L));
            if (L - 1 < kMinRun) {
                // A short block with its two joins: one run of values.
                double* run = terms.join;
                run[0] = CityDistance(city(p), city(r - 1));
                for (int j = 1; j < L; ++j)
                    run[j] = edge[p + j];
                run[L] = CityDistance(city(r), city(q - 1));
                add(run, L + 1);
            } else {
                join(1, CityDistance(city(p), city(r - 1)));
                forward(p, L - 1, std::min(d, n - d));
                join(2, CityDistance(city(r), city(q - 1)));
            }
            forward(r, n - 1 - r, 0);
            return;
        }
        if (p >= 1 && q <= n - 1 && p + d > n) {
            // The cities behind the block wrap: the child starts with parent
            // position L, runs to the block's new place at r - n, then has
            // the block, the rest up to p - 1, and q .. L - 1 (wrapping).
            const int front = p + d - n, back = n - L - d;
            const int moved = r - n;
            terms.start = CityDistance(city(L - 1), city(L));
            forward(L, front - 1, std::min(L, n - L));
            join(0, CityDistance(city(p), city(moved - 1)));
            forward(p, L - 1, std::min(d, n - d));
            if (back > 0) {
                join(1, CityDistance(city(moved), city(q - 1)));
                forward(moved, back - 1, 0);
                join(2, CityDistance(city(q), city(p - 1)));
            } else {
                join(1, CityDistance(city(q), city(q - 1)));
            }
            forward(q, n - p - 1, std::min(L, n - L));
            return;
        }
    }

    TourPiece pieces[4];
    const int count = ChildPieces(op, n, pieces);
    // The edges inside piece k, whose first city stands at child position `at`.
    auto addInside = [&](int k, int at) {
        const TourPiece& pc = pieces[k];
        if (!pc.forward) {
            backward(pc.start, pc.len - 1);
            return;
        }
        const int offset = pc.start >= at ? pc.start - at : at - pc.start;
        forward(pc.start, pc.len - 1, std::min(offset, n - offset));
    };

    if (pieces[0].forward && pieces[0].start == 0 && LastPosition(pieces[count - 1], n) == n - 1) {
        // Closing edge and leading edges as in the parent: same sum so far.
        terms.start = parent.prefix[static_cast<std::size_t>(pieces[0].len - 1)];
    } else {
        terms.start = CityDistance(LastCity(cities, parentTour, pieces[count - 1], n),
                                   FirstCity(cities, parentTour, pieces[0]));
        addInside(0, 0);
    }
    int at = pieces[0].len;
    for (int k = 1; k < count; ++k) {
        join(k - 1, CityDistance(FirstCity(cities, parentTour, pieces[k]), LastCity(cities, parentTour, pieces[k - 1], n)));
        addInside(k, at);
        at += pieces[k].len;
    }
}

namespace {

// The longest step of a copy (see CopyChunks), and from which map size
// copies take it.
constexpr int kLongestCopyStep = 16;
constexpr int kLongerCopyCities = 16;

// A lane of the rows: n zeros, then a row of a child that starts as its
// parent (or at position 0), which with what its copies run past their
// end (at most a step) fits into the room in front of a row in position
// order (see ListRow). That row has its n values with, on either side,
// what its pieces' second copies write: n values and a step in front, n
// and a step behind.
std::size_t RowStride(int n)
{
    return static_cast<std::size_t>(n) + (static_cast<std::size_t>(n) + kLongestCopyStep) +
           (2 * static_cast<std::size_t>(n) + kLongestCopyStep);
}

// The parent's edges three times over, with room on both sides for
// backward and forward copies that run past their end.
constexpr int kEdgesFront = kLongestCopyStep;
std::size_t ParentEdgesSize(int n)
{
    return kEdgesFront + 3 * static_cast<std::size_t>(n) + 16 + kLongestCopyStep;
}

}  // namespace

void CChildEvaluator::Reset(const CityPos* cities, int n, Method method)
{
    // Up to here the matrix stays in the nearer caches and listing a
    // child's every term costs less than skipping runs of them.
    constexpr int kRowsCityLimit = 256;
    m_cities = cities;
    m_n = n;
    m_method = method != Method::Automatic ? method : n <= kRowsCityLimit ? Method::Rows : Method::Pieces;
    m_values.clear();
    m_rows.clear();
    m_matrix.clear();
    if (m_method == Method::Rows) {
        m_shift = 0;
        while ((1 << m_shift) < n)
            ++m_shift;
        m_matrix.assign(static_cast<std::size_t>(n) << m_shift, 0.0);
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                m_matrix[(static_cast<std::size_t>(a) << m_shift) | static_cast<std::size_t>(b)] =
                    CityDistance(cities[a], cities[b]);
    }
    if (m_method == Method::Rows) {
        // One more lane of zeros for idle lanes.
        m_rows.assign(static_cast<std::size_t>(kRowLanes + 1) * RowStride(n), 0.0);
        m_parentEdges.assign(ParentEdgesSize(n), 0.0);
        m_copyStep = n >= kLongerCopyCities ? kLongestCopyStep : 8;
    } else {
        m_values.assign(static_cast<std::size_t>(n), 0.0);
    }
}

void CChildEvaluator::ListEdges(const int32_t* t, CTourEdges& out) const
{
    const int n = m_n;
    if (m_matrix.empty()) {
        out.ListEdges(m_cities, t, n);
        return;
    }
    out.edge.resize(static_cast<std::size_t>(n));
    double* e = out.edge.data();
    const double* D = m_matrix.data();
    const int shift = m_shift;
    e[0] = D[(static_cast<std::size_t>(t[n - 1]) << shift) | static_cast<std::size_t>(t[0])];
    for (int i = 1; i < n; ++i)
        e[i] = D[(static_cast<std::size_t>(t[i]) << shift) | static_cast<std::size_t>(t[i - 1])];
}

void CChildEvaluator::Evaluate(const ChildBatch& batch, int first, int count, double* fitness)
{
    if (m_method == Method::Rows) {
        EvaluateBatchByRows(batch, first, count, fitness);
        return;
    }
    // The jobs are made here, by the thread that evaluates them.
    constexpr int kGroup = 8 * kLaneGroup;
    m_batchJobs.resize(kGroup);
    int parent = first / batch.childCount;
    int sibling = first % batch.childCount;
    for (int done = 0; done < count;) {
        const int size = std::min(kGroup, count - done);
        for (int k = 0; k < size; ++k) {
            m_batchJobs[static_cast<std::size_t>(k)] = ChildJob{
                batch.parentTours[parent], batch.parentEdges[parent], batch.ops[first + done + k]};
            if (++sibling == batch.childCount) {
                sibling = 0;
                ++parent;
            }
        }
        Evaluate(m_batchJobs.data(), size, fitness + done);
        done += size;
    }
}

void CChildEvaluator::Evaluate(const ChildJob* jobs, int count, double* fitness)
{
    switch (m_method) {
    case Method::Rows:
        EvaluateByRows(jobs, count, fitness);
        break;
    default:
        EvaluateByPieces(jobs, count, fitness);
        break;
    }
}

namespace {

// Copies go in whole chunks of eight doubles (two 256-bit moves, or their
// halves), with no tail: the buffers leave room for what runs past the
// wanted values, which is overwritten by the next copy or never read.
typedef double Double4 __attribute__((vector_size(32), aligned(8), may_alias));
constexpr int kChunk = 8;

// Four doubles from anywhere. (Pointers, not vector values, cross the
// helpers, so that no version's calling convention depends on its width.)
inline const Double4* At(const double* p)
{
    return reinterpret_cast<const Double4*>(p);
}

inline Double4* At(double* p)
{
    return reinterpret_cast<Double4*>(p);
}

// Values i .. i + step - 1 of a copy, forward or backward (out[k] = from[-k]).
template <bool backward, int step>
inline __attribute__((always_inline)) void CopyStep(double* out, const double* from, std::ptrdiff_t i)
{
#pragma GCC unroll 4
    for (int j = 0; j < step; j += kChunk) {
        if (backward) {
            const Double4 lowChunk = *At(from - i - j - 3), highChunk = *At(from - i - j - 7);
            const Double4 low = __builtin_shufflevector(lowChunk, lowChunk, 3, 2, 1, 0);
            const Double4 high = __builtin_shufflevector(highChunk, highChunk, 3, 2, 1, 0);
            *At(out + i + j) = low;
            *At(out + i + j + 4) = high;
        } else {
            const Double4 low = *At(from + i + j), high = *At(from + i + j + 4);
            *At(out + i + j) = low;
            *At(out + i + j + 4) = high;
        }
    }
}

// A copy of `count` values in steps of `step` values (whole chunks), at
// least one step (count may be as low as -1), forward or backward
// (out[i] = from[-i]). Each copies about its own length: the loop's end
// costs a mispredicted branch whenever the number of steps differs from
// the last child's, so from 16 cities on steps of two chunks, whose extra
// moves cost less than the mispredicts they save (on the smallest maps
// they cost more, and steps of four chunks cost more everywhere); copies
// of the map's length cost more (and a jump into a row of moves, whose
// target changes from child to child, is predicted worse still). What a
// copy writes past out[count - 1] (less than a step) is overwritten by the
// next one or never read.
template <bool backward, int step>
inline __attribute__((always_inline)) void CopyChunks(double* out, const double* from, int count)
{
    static_assert(step % kChunk == 0 && step <= kLongestCopyStep, "a copy's step is whole chunks within the padding");
    std::ptrdiff_t i = 0;
    do {
        CopyStep<backward, step>(out, from, i);
        i += step;
    } while (i < count);
}

// CopyChunks that ends at out[count - 1] instead: what it writes in front
// of out[0] (less than a step) is written again later or never read.
template <bool backward, int step>
inline __attribute__((always_inline)) void CopyChunksDown(double* out, const double* from, int count)
{
    std::ptrdiff_t i = count;
    do {
        i -= step;
        CopyStep<backward, step>(out, from, i);
    } while (i > 0);
}

// CopyChunks or, `down`, CopyChunksDown, chosen without a branch.
template <bool backward, int step>
inline __attribute__((always_inline)) void CopyChunksEitherWay(double* out, const double* from, int count, bool down)
{
    const int all = std::max(step, (count + step - 1) & -step);
    std::ptrdiff_t i = down ? count - all : 0;
    const std::ptrdiff_t end = down ? count - step + 1 : count;
    do {
        CopyStep<backward, step>(out, from, i);
        i += step;
    } while (i < end);
}

// A piece whose first `head` values go to `high` (by CopyChunks) and the
// rest to `low` (by CopyChunksDown): of a piece that crosses the row's
// end, high gets the values up to the end and low those behind it; of one
// that does not, one part is the whole piece and the other, empty, spills
// into the padding.
template <bool backward, int step>
inline __attribute__((always_inline)) void CopyChunksSplit(double* low, double* high, const double* from, int count,
                                                           int head)
{
    CopyChunks<backward, step>(high, from, head);
    CopyChunksDown<backward, step>(low + head, backward ? from - head : from + head, count - head);
}

// Adds columns i .. i + 3 of four rows to their sums, column after column:
// four loads of a row each, turned into columns by shuffles.
inline __attribute__((always_inline)) void AddColumns(Double4& sum, const double* const* row, int i)
{
    const Double4 x0 = *At(row[0] + i), x1 = *At(row[1] + i);
    const Double4 x2 = *At(row[2] + i), x3 = *At(row[3] + i);
    const Double4 low02 = __builtin_shufflevector(x0, x2, 0, 1, 4, 5);
    const Double4 low13 = __builtin_shufflevector(x1, x3, 0, 1, 4, 5);
    const Double4 high02 = __builtin_shufflevector(x0, x2, 2, 3, 6, 7);
    const Double4 high13 = __builtin_shufflevector(x1, x3, 2, 3, 6, 7);
    sum += __builtin_shufflevector(low02, low13, 0, 4, 2, 6);
    sum += __builtin_shufflevector(low02, low13, 1, 5, 3, 7);
    sum += __builtin_shufflevector(high02, high13, 0, 4, 2, 6);
    sum += __builtin_shufflevector(high02, high13, 1, 5, 3, 7);
}

}  // namespace

// The child's edges in Evaluate's order: the closing edge (or, where the
// child starts as its parent does, the parent's running sum up to the first
// change) into `start`; returns where the rest begin and their count.
// `thrice` is the parent's edges three times over.
template <int step>
inline __attribute__((always_inline)) int CChildEvaluator::ListRow(const int32_t* t, const CTourEdges& parent,
                                                                   const MutationOp& op, const double* thrice,
                                                                   double* buf, double& start,
                                                                   const double*& terms) const
{
    const int n = m_n;
    const double* e = thrice + n;  // e[-n .. 2n) are edges
    const double* D = m_matrix.data();
    const int shift = m_shift;
    auto distance = [&](int a, int b) { return D[(static_cast<std::size_t>(a) << shift) | static_cast<std::size_t>(b)]; };

    // The child read cyclically from its first changed position c0: parent
    // pieces, each joined to the one before by a new edge, the last piece
    // ending at c0 - 1 as in the parent.
    int c0, lastLength;
    if (op.inversion)
        c0 = op.a, lastLength = n - (op.a <= op.b ? op.b - op.a + 1 : n - op.a + op.b + 1);
    else
        c0 = op.p, lastLength = n - op.L - op.d;
    const bool sameStart = c0 >= 1 && lastLength >= c0 + 1;
    if (sameStart || c0 == 0) {
        // The pieces in the child's order. Where the last piece also covers
        // positions n - 1 and 0, the child starts as its parent does and
        // only the edges from c0 on are needed, written at buf[0..).
        double* out = buf;
        // The last piece's edges up to position n - 1: a child that starts as
        // its parent has the others, at positions 0 .. c0 - 1, in the parent's
        // running sum.
        const int lastCount = lastLength - 1 - c0;
        if (op.inversion) {
            const int a = op.a, b = op.b;
            const int after = Wrap(b + 1, n);  // first city behind the segment
            // Without a last piece (the whole tour reversed) the segment closes on itself.
            out[0] = distance(t[lastLength > 0 ? Wrap(a + n - 1, n) : a], t[b]);
            CopyChunks<true, step>(out + 1, e + b + n, n - lastLength - 1);
            out += n - lastLength;
            out[0] = distance(t[after], t[a]);
            CopyChunks<false, step>(out + 1, e + after + 1, lastCount);
        } else {
            const int p = op.p, L = op.L, d = op.d;
            const int q = Wrap(p + L, n);  // first city behind the block
            const int r = Wrap(q + d, n);  // first city behind the block's new place
            out[0] = distance(t[Wrap((lastLength > 0 ? p : q) + n - 1, n)], t[q]);
            CopyChunks<false, step>(out + 1, e + q + 1, d - 1);
            out += d;
            out[0] = distance(t[Wrap(r + n - 1, n)], t[p]);
            CopyChunks<false, step>(out + 1, e + p + 1, L - 1);
            out += L;
            out[0] = distance(t[Wrap(q + n - 1, n)], t[r]);
            CopyChunks<false, step>(out + 1, e + r + 1, lastCount);
        }
        start = sameStart ? parent.prefix[static_cast<std::size_t>(c0 - 1)] : buf[0];
        terms = sameStart ? buf : buf + 1;
        return sameStart ? n - c0 : n - 1;
    }
    // Otherwise the edges go straight to their positions, row[0 .. n), so
    // that one piece, or a join, crosses from position n - 1 to 0: fewer
    // values moved than listing them from c0 on and copying those from c0
    // a second time behind the others, and no more loops. A piece at
    // cyclic place c0 + j has its values up to position n - 1 copied
    // upwards to row + c0 + j and the others downwards to row + c0 + j - n
    // (CopyChunksSplit; but for the crossing piece one part is empty). The
    // pieces are copied so that each one's spill lands on values copied
    // later: the last piece first (in place, ending at c0 - 1, copied
    // downwards), then those behind the crossing point, which spill
    // downwards, and those in front of it, which spill upwards from c0, the
    // crossing one last; the joins, which spill nothing, after them all,
    // the one at c0 last (with no last piece another lands there).
    double* row = buf + n + kLongestCopyStep;
    const int lastStart = c0 - lastLength + 1;  // >= 1: the last piece does not cross
    // The values of a piece of `count` that starts at position `at` (of
    // the cyclic order, c0 + j) and stand in front of position n.
    auto head = [n](int at, int count) { return std::min(std::max(n - at, 0), count); };
    if (op.inversion) {
        const int a = op.a, b = op.b;
        const int after = Wrap(b + 1, n);
        CopyChunksDown<false, step>(row + lastStart, e + lastStart, lastLength - 1);
        // The segment crosses, or ends at n - 1 with the join behind it at 0.
        const int inside = n - lastLength - 1;
        CopyChunksSplit<true, step>(row + a + 1 - n, row + a + 1, e + b + n, inside, head(a + 1, inside));
        row[after] = distance(t[after], t[a]);
        row[a] = distance(t[lastLength > 0 ? a - 1 : a], t[b]);
    } else {
        const int p = op.p, L = op.L, d = op.d;
        const int q = Wrap(p + L, n);
        const int r = p + L + d - n;  // >= 0: the block's new place crosses or ends at n - 1
        CopyChunksDown<false, step>(row + lastStart, e + lastStart, lastLength - 1);
        // The cities behind the block and the block, in the order their
        // spills need: where the former end in front of position n, they
        // go first.
        const bool behindFirst = n - p > d;
        const int firstAt = behindFirst ? p + 1 : p + d + 1;
        const double* const firstFrom = e + (behindFirst ? q + 1 : p + 1);
        const int firstCount = behindFirst ? d - 1 : L - 1;
        const int secondAt = behindFirst ? p + d + 1 : p + 1;
        const double* const secondFrom = e + (behindFirst ? p + 1 : q + 1);
        const int secondCount = behindFirst ? L - 1 : d - 1;
        // (The first lies wholly in front of the crossing point or behind it.)
        CopyChunksEitherWay<false, step>(behindFirst ? row + firstAt : row + firstAt - n, firstFrom, firstCount,
                                         !behindFirst);
        CopyChunksSplit<false, step>(row + secondAt - n, row + secondAt, secondFrom, secondCount,
                                     head(secondAt, secondCount));
        row[r] = distance(t[Wrap(q + n - 1, n)], t[r]);
        row[Wrap(p + d, n)] = distance(t[Wrap(r + n - 1, n)], t[p]);
        row[p] = distance(t[Wrap((lastLength > 0 ? p : q) + n - 1, n)], t[q]);
    }
    start = row[0];
    terms = row + 1;
    return n - 1;
}

namespace {

// A child as the rows read it.
struct RowJob {
    const int32_t* parentTour;
    const CTourEdges* parentEdges;
    const MutationOp* op;
};

// Children of a list of jobs, in their order.
class ListedOrder {
public:
    static constexpr bool kInOrder = true;
    explicit ListedOrder(const ChildJob* jobs) : m_jobs(jobs) {}
    // The next child (whose result goes to the next slot).
    RowJob Next(int&)
    {
        const ChildJob& job = *m_jobs++;
        return RowJob{job.parentTour, job.parentEdges, &job.op};
    }

private:
    const ChildJob* m_jobs;
};

// Children first, first + 1, ... of a batch, in their order.
class BatchOrder {
public:
    static constexpr bool kInOrder = true;
    BatchOrder(const ChildBatch& batch, int first)
        : m_batch(batch), m_next(first), m_parent(first / batch.childCount), m_sibling(first % batch.childCount)
    {
    }
    RowJob Next(int&)
    {
        const RowJob job{m_batch.parentTours[m_parent], m_batch.parentEdges[m_parent], m_batch.ops + m_next++};
        if (++m_sibling == m_batch.childCount) {
            m_sibling = 0;
            ++m_parent;
        }
        return job;
    }

private:
    const ChildBatch& m_batch;
    int m_next, m_parent, m_sibling;
};

// Children first, first + 1, ... of a batch, each parent's by their shape.
// The order in which they are evaluated is free (each sum is its own,
// written to its own place): grouped so, ListRow's choices between its
// ways are predicted and a group's lanes mostly take the same way. The
// shape: inversion or transfer, and whether the child is listed from its
// first change on (it starts as its parent) or copied into position order.
// Only the order depends on it, so it may be wrong now and then (an
// inversion that ends at n - 1 counts as listed, a block moved from
// position 0 to the end as not). A parent's children stay together (its
// edges are copied once), in runs of up to 64: a shape's children in a run
// are the bits of a mask. (Lists of jobs keep their order: sorted so,
// BM_EvaluateChildren's 432 children of twelve parents took longer.)
// Above this the order's own work costs more than the mispredicts it
// saves (whole runs on two threads: 2 % less at 150 cities, 1-3 % more at
// 200), and a batch goes in its order.
constexpr int kShapeOrderCityLimit = 175;

class ShapeOrder {
public:
    static constexpr bool kInOrder = false;
    ShapeOrder(const ChildBatch& batch, int first, int count, int n)
        : m_batch(batch), m_first(first), m_count(count), m_n(n)
    {
    }
    // The next child, in rising shapes, and where its result goes.
    RowJob Next(int& index)
    {
        while (m_left == 0) {
            if (++m_shape == kShapes)
                Refill();
            m_left = m_shapes[m_shape];
        }
        index = m_base + __builtin_ctzll(m_left);
        m_left &= m_left - 1;
        return RowJob{m_batch.parentTours[m_parent], m_batch.parentEdges[m_parent], m_batch.ops + m_first + index};
    }

private:
    static constexpr int kShapes = 4, kMost = 64;
    // The next run's masks, without a branch on a child's shape (the kinds
    // and the ways are coin flips).
    void Refill()
    {
        m_base = m_next;
        m_parent = (m_first + m_base) / m_batch.childCount;
        m_next = std::min({m_count, m_base + kMost, (m_parent + 1) * m_batch.childCount - m_first});
        const MutationOp* ops = m_batch.ops + m_first;
        uint64_t inversions = 0, listed = 0;
        for (int i = m_base; i < m_next; ++i) {
            const MutationOp& op = ops[i];
            const uint64_t inversion = op.inversion ? 1 : 0;
            const uint64_t invertedListed = op.a < op.b ? 1 : 0;
            const uint64_t movedListed = op.p + op.L + op.d < m_n ? 1 : 0;
            const int bit = i - m_base;
            inversions |= inversion << bit;
            listed |= (movedListed ^ ((invertedListed ^ movedListed) & inversion)) << bit;
        }
        const int size = m_next - m_base;
        const uint64_t all = size == kMost ? ~uint64_t{0} : (uint64_t{1} << size) - 1;
        const uint64_t transfers = all & ~inversions;
        m_shapes[0] = transfers & ~listed;
        m_shapes[1] = transfers & listed;
        m_shapes[2] = inversions & ~listed;
        m_shapes[3] = inversions & listed;
        m_shape = 0;
    }

    const ChildBatch& m_batch;
    int m_first, m_count, m_n;
    int m_next = 0, m_base = 0, m_parent = 0;
    int m_shape = kShapes - 1;
    uint64_t m_left = 0;
    uint64_t m_shapes[kShapes] = {};
};

}  // namespace

template <int step, class Order>
inline __attribute__((always_inline)) void CChildEvaluator::EvaluateRows(Order order, int count, double* fitness)
{
    // Each lane's terms end at the same column, behind zeros (adding zero
    // leaves a sum as it is), so every lane adds at every column and the
    // loop has no branch that depends on the children.
    const int n = m_n;
    const int width = n - 1;
    const std::size_t stride = RowStride(n);
    const double* zeros = m_rows.data() + kRowLanes * stride;
    double* thrice = m_parentEdges.data() + kEdgesFront;
    const CTourEdges* copied = nullptr;
    for (int base = 0; base < count; base += kRowLanes) {
        const int lanes = std::min(kRowLanes, count - base);
        const double* row[kRowLanes];
        double total[kRowLanes];
        int index[kRowLanes];
        int first = width;
        for (int g = 0; g < kRowLanes; ++g) {
            if (g >= lanes) {
                row[g] = zeros;
                total[g] = 0.0;
                continue;
            }
            const RowJob job = order.Next(index[g]);
            // Children come parent by parent; a copy of its edges of our
            // own is read in one go in either direction.
            if (job.parentEdges != copied) {
                copied = job.parentEdges;
                const double* edge = copied->edge.data();
                for (int k = 0; k < 3; ++k)
                    std::memcpy(thrice + k * n, edge, sizeof(double) * static_cast<std::size_t>(n));
            }
            // A shorter list of terms starts at buf, behind zeros.
            double* buf = m_rows.data() + g * stride + n;
            const double* terms = nullptr;
            const int w = ListRow<step>(job.parentTour, *job.parentEdges, *job.op, thrice, buf, total[g], terms);
            row[g] = terms + w - width;
            first = std::min(first, width - w);
        }
        int i = first;
        for (; (width - i) % 4 != 0; ++i) {
#pragma GCC unroll 8
            for (int g = 0; g < kRowLanes; ++g)
                total[g] += row[g][i];
        }
        Double4 sums[2] = {{total[0], total[1], total[2], total[3]}, {total[4], total[5], total[6], total[7]}};
        // (A unit's last group is often half idle.)
        if (lanes > 4) {
            for (; i < width; i += 4) {
                AddColumns(sums[0], row, i);
                AddColumns(sums[1], row + 4, i);
            }
        } else {
            for (; i < width; i += 4)
                AddColumns(sums[0], row, i);
        }
        for (int g = 0; g < lanes; ++g)
            fitness[Order::kInOrder ? base + g : index[g]] = FitnessOfLength(sums[g / 4][g % 4]);
    }
}

// Wider copies and adds where the processor has them; each lane still adds
// its terms one after the other, so the sums are the same. The copies stay
// loops: a library call would decide its way by length.
#if defined(TAVRIO_WIDEST_VECTORS_ON)
__attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif
TAVRIO_WIDEST_VECTORS
void CChildEvaluator::EvaluateByRows(const ChildJob* jobs, int count, double* fitness)
{
    if (m_copyStep == kLongestCopyStep)
        EvaluateRows<kLongestCopyStep>(ListedOrder(jobs), count, fitness);
    else
        EvaluateRows<kChunk>(ListedOrder(jobs), count, fitness);
}

// A batch's children are read in place, without making jobs of them.
#if defined(TAVRIO_WIDEST_VECTORS_ON)
__attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif
TAVRIO_WIDEST_VECTORS
void CChildEvaluator::EvaluateBatchByRows(const ChildBatch& batch, int first, int count, double* fitness)
{
    if (m_n > kShapeOrderCityLimit) {
        if (m_copyStep == kLongestCopyStep)
            EvaluateRows<kLongestCopyStep>(BatchOrder(batch, first), count, fitness);
        else
            EvaluateRows<kChunk>(BatchOrder(batch, first), count, fitness);
    } else if (m_copyStep == kLongestCopyStep) {
        EvaluateRows<kLongestCopyStep>(ShapeOrder(batch, first, count, m_n), count, fitness);
    } else {
        EvaluateRows<kChunk>(ShapeOrder(batch, first, count, m_n), count, fitness);
    }
}

namespace {

// One round of a Pieces evaluation: k values of each of w lanes, each lane
// adding its own one after the other. Plain scalar additions: gathering the
// lanes into vectors takes more instructions than it saves, so the caller
// is compiled without the vectorisers (and this inlined into it).
template <int w>
inline __attribute__((always_inline)) void AddLanes(double* total, const double* const* p, int k)
{
    double t[w];
    const double* q[w];
    for (int g = 0; g < w; ++g) {
        t[g] = total[g];
        q[g] = p[g];
    }
    int i = 0;
    for (; i + 2 <= k; i += 2) {
#pragma GCC unroll 8
        for (int g = 0; g < w; ++g)
            t[g] += q[g][i];
#pragma GCC unroll 8
        for (int g = 0; g < w; ++g)
            t[g] += q[g][i + 1];
    }
    if (i < k) {
#pragma GCC unroll 8
        for (int g = 0; g < w; ++g)
            t[g] += q[g][i];
    }
    for (int g = 0; g < w; ++g)
        total[g] = t[g];
}

}  // namespace

#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-slp-vectorize", "no-tree-loop-vectorize")))
#endif
TAVRIO_WIDEST_VECTORS
void CChildEvaluator::EvaluateByPieces(const ChildJob* jobs, int count, double* fitness)
{
    // Runs at least this long are added in rounds, lanes side by side;
    // shorter ones, and skipped runs, where a lane's child moves on.
    constexpr int kLaneRun = 16;
    struct Lane {
        int job;
        int step;  // the step whose values the lane adds in rounds
        ChildTerms terms;
    };
    // Idle lanes add zeros, of which there are n.
    const double* zeros = m_values.data();
    // Slot g of a round holds lane at[g] (lanes stay put: their steps may
    // point into their own terms).
    Lane lane[kLanes];
    int at[kLanes];
    double total[kLanes];
    const double* p[kLanes];
    int left[kLanes];
    int next = 0;
    // Lanes 0 .. used - 1 have a child; once the children run out, the
    // last of them fills the place of one that finishes, so that rounds
    // narrow as the lanes empty.
    int used = kLanes;
    // Takes lane g's child on from step s: the steps before its next long
    // run, then the next child when one is done.
    auto advance = [&](int g, int s) {
        for (;;) {
            Lane& l = lane[at[g]];
            if (s == l.terms.steps) {
                if (l.job >= 0)
                    fitness[l.job] = FitnessOfLength(total[g]);
                if (next >= count) {
                    // The lane falls idle: the last lane in use takes its place.
                    --used;
                    if (g != used) {
                        std::swap(at[g], at[used]);
                        std::swap(total[g], total[used]);
                        std::swap(p[g], p[used]);
                        std::swap(left[g], left[used]);
                    }
                    lane[at[used]].job = -1;
                    p[used] = zeros;
                    left[used] = INT_MAX;
                    return;
                }
                l.job = next++;
                const ChildJob& job = jobs[l.job];
                ListChildTerms(m_cities, job.parentTour, *job.parentEdges, m_n, job.op, l.terms);
                total[g] = l.terms.start;
                s = 0;
                continue;
            }
            const ChildStep& st = l.terms.step[s];
            if (st.count >= kLaneRun) {
                p[g] = st.values;
                left[g] = st.count;
                l.step = s;
                return;
            }
            double sum = total[g];
            for (int i = 0; i < st.count; ++i)
                sum += st.values[i];
            if (st.to > st.from)
                sum = AddParentEdges(*jobs[l.job].parentEdges, st.from, st.to, sum);
            total[g] = sum;
            ++s;
        }
    };
    for (int g = kLanes - 1; g >= 0; --g) {
        at[g] = g;
        lane[g].job = -1;
        lane[g].terms.steps = 0;
        advance(g, 0);
    }
    while (used > 0) {
        const int width = used > 4 ? 8 : used > 2 ? 4 : used;
        int k = INT_MAX;
        for (int g = 0; g < width; ++g)
            k = std::min(k, left[g]);
        switch (width) {
        case 8: AddLanes<8>(total, p, k); break;
        case 4: AddLanes<4>(total, p, k); break;
        case 2: AddLanes<2>(total, p, k); break;
        default: AddLanes<1>(total, p, k); break;
        }
        // From the top down: a lane that falls idle takes a lane already
        // done. Idle lanes keep reading the same zeros.
        for (int g = used - 1; g >= 0; --g) {
            p[g] += k;
            left[g] -= k;
            if (left[g] > 0)
                continue;
            // The run's step ends with its skipped run, if any.
            Lane& l = lane[at[g]];
            const ChildStep& st = l.terms.step[l.step];
            if (st.to > st.from)
                total[g] = AddParentEdges(*jobs[l.job].parentEdges, st.from, st.to, total[g]);
            advance(g, l.step + 1);
        }
    }
}
