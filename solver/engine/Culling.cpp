#include "Culling.h"
#include "WidestVectors.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TAVRIO_CULL_AVX2 1
#else
#define TAVRIO_CULL_AVX2 0
#endif

namespace {

inline double FitnessAt(const double* fitness, std::size_t stride, int i)
{
    double f;
    std::memcpy(&f, reinterpret_cast<const char*>(fitness) + static_cast<std::size_t>(i) * stride, sizeof f);
    return f;
}

// Without a branch: an undefined weight is a rare exception.
void FormWeightsFrom(int first, const double* fitness, std::size_t stride, int count, double q, int32_t* weight,
                     CullWeights& out)
{
    for (int i = first; i < count; ++i) {
        const double w = q * FitnessAt(fitness, stride, i) * 10000.0;
        const bool inRange = w > -2147483649.0 && w < 2147483648.0;
        const int32_t value = static_cast<int32_t>(inRange ? w : 0.0);
        weight[i] = value;
        out.defined &= inRange;
        out.negative |= value < 0;
        out.total += value;
    }
}

#if TAVRIO_CULL_AVX2
// Four at a time, with the same products in the same order and the same
// truncation; the integer total does not mind the order.
__attribute__((target("avx2"))) void FormWeightsAvx2(const double* fitness, std::size_t stride, int count,
                                                     double q, int32_t* weight, CullWeights& out)
{
    const __m256d byQ = _mm256_set1_pd(q), scale = _mm256_set1_pd(10000.0);
    const __m256d low = _mm256_set1_pd(-2147483649.0), high = _mm256_set1_pd(2147483648.0);
    __m256d allInRange = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
    __m128i signs = _mm_setzero_si128();
    __m256i total = _mm256_setzero_si256();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d f = _mm256_setr_pd(FitnessAt(fitness, stride, i), FitnessAt(fitness, stride, i + 1),
                                         FitnessAt(fitness, stride, i + 2), FitnessAt(fitness, stride, i + 3));
        const __m256d w = _mm256_mul_pd(_mm256_mul_pd(byQ, f), scale);
        const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(w, low, _CMP_GT_OQ), _mm256_cmp_pd(w, high, _CMP_LT_OQ));
        const __m128i value = _mm256_cvttpd_epi32(_mm256_and_pd(w, inRange));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(weight + i), value);
        allInRange = _mm256_and_pd(allInRange, inRange);
        signs = _mm_or_si128(signs, value);
        total = _mm256_add_epi64(total, _mm256_cvtepi32_epi64(value));
    }
    alignas(32) long long totals[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(totals), total);
    out.total += totals[0] + totals[1] + totals[2] + totals[3];
    out.defined &= _mm256_movemask_pd(allInRange) == 0xf;
    out.negative |= _mm_movemask_ps(_mm_castsi128_ps(signs)) != 0;
    FormWeightsFrom(i, fitness, stride, count, q, weight, out);
}
#endif

}  // namespace

CullWeights FormCullWeights(const double* fitness, std::size_t stride, int count, double q, int32_t* weight,
                            bool widest)
{
    CullWeights out;
#if TAVRIO_CULL_AVX2
    if (widest && __builtin_cpu_supports("avx2")) {
        FormWeightsAvx2(fitness, stride, count, q, weight, out);
        return out;
    }
#endif
    (void)widest;
    FormWeightsFrom(0, fitness, stride, count, q, weight, out);
    return out;
}

void CullByWalk(std::vector<int32_t>& weight, int m, int keep, long long total, CRandom& rng,
                int* slots)
{
    long long W = total;
    while (m > keep) {
        int chosen = 0;
        if (W <= 0) {
            chosen = 1 + rng.Next() % (m - 1);
        } else {
            long long r = rng.Next() % W;
            for (int i = 1; i < m; ++i) {
                if (r <= weight[i]) {
                    chosen = i;
                    break;
                }
                r -= weight[i];
            }
            // Walked past the last live member: draw again.
            if (chosen == 0)
                continue;
        }
        std::swap(weight[chosen], weight[m - 1]);
        std::swap(slots[chosen], slots[m - 1]);
        W -= weight[m - 1];
        --m;
    }
}

namespace {

// The next discard's draw, and its quotient by the total expected after
// this discard (W less an average weight, W (m - 2) / (m - 1)), started
// before this discard's search so that the division overlaps it; a step
// either way corrects it (DrawResidue), so it needs no exact rounding. One
// division in double, not an integer one, whose latency the next search
// waits on.
inline __attribute__((always_inline)) void DrawAhead(CRandom& generator, int& draw, long long& quotient, long long W,
                                                     int m, int keep)
{
    if (m - 1 > keep) {
        draw = generator.Next();
        const double expected = static_cast<double>(W) * (m - 2.0);
        quotient = expected > 0 ? static_cast<long long>(draw * (m - 1.0) / expected) : 0;
    }
}

// draw mod W (W > 0) from a quotient that may be one off either way.
inline __attribute__((always_inline)) long long DrawResidue(int draw, long long quotient, long long W)
{
    long long r = draw - quotient * W;
    if (r < 0)
        r += W;
    if (r < 0 || r >= W)
        r = DrawModulo(draw, W);
    return r;
}

// Where each level of a tree over `leaves` leaves starts, for nodes of
// `stride` entries with `fan` children; returns the entries in all.
std::size_t LayOutLevels(std::size_t leaves, int fan, int stride, int* levelStart, int& levels)
{
    std::size_t size = 0;
    levels = 0;
    do {
        const std::size_t nodes = (leaves + fan - 1) / fan;
        levelStart[levels++] = static_cast<int>(size);
        size += nodes * static_cast<std::size_t>(stride);
        leaves = nodes;
    } while (leaves > 1);
    return size;
}

// The discards through a tree of running totals (Build, FirstReaching, Add).
// (Inlined, so that each vector width of a caller has its own.)
template <class Tree>
inline __attribute__((always_inline)) void CullThroughTree(Tree& tree, std::vector<int32_t>& weight, int m, int keep, long long total, CRandom& rng,
                     int* slots)
{
    if (m <= keep)
        return;
    tree.Build(weight, m);
    // A copy of the generator of our own stays in a register.
    CRandom generator = rng;
    long long W = total;
    int draw = generator.Next();
    long long quotient = W > 0 ? DrawQuotient(draw, W) : 0;
    while (m > keep) {
        const int thisDraw = draw;
        const long long thisQuotient = quotient;
        DrawAhead(generator, draw, quotient, W, m, keep);
        int chosen;
        if (W <= 0) {
            chosen = 1 + thisDraw % (m - 1);
        } else {
            const long long r = DrawResidue(thisDraw, thisQuotient, W);
            chosen = tree.FirstReaching(static_cast<int32_t>(r));
        }
        const int last = m - 1;
        // The last member's weight moves into the chosen slot. The last slot
        // keeps its old weight in the tree: every later r is below the live
        // total, so no search reaches past the live slots.
        if (chosen != last)
            tree.Add(chosen, weight[last] - weight[chosen]);
        std::swap(weight[chosen], weight[last]);
        std::swap(slots[chosen], slots[last]);
        W -= weight[last];
        --m;
    }
    rng = generator;
}

// How many of the eight running totals at `node` are below r.
inline int CountBelow(const int32_t* node, int32_t r)
{
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi32(r);
    const __m128i lo = _mm_cmplt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(node)), limit);
    const __m128i hi = _mm_cmplt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(node + 4)), limit);
    // Running totals only grow, so the matches are the leading entries.
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi32(lo, hi)));
    return __builtin_ctz(~mask) >> 1;
#else
    int count = 0;
    for (int j = 0; j < 8; ++j)
        count += node[j] < r;
    return count;
#endif
}

// Adds delta to entries j.. of a node.
inline void AddFrom(int32_t* node, int j, int32_t delta)
{
#if defined(__SSE2__)
    const __m128i from = _mm_set1_epi32(j - 1);
    const __m128i add = _mm_set1_epi32(delta);
    __m128i* lo = reinterpret_cast<__m128i*>(node);
    __m128i* hi = reinterpret_cast<__m128i*>(node + 4);
    const __m128i maskLo = _mm_cmpgt_epi32(_mm_setr_epi32(0, 1, 2, 3), from);
    const __m128i maskHi = _mm_cmpgt_epi32(_mm_setr_epi32(4, 5, 6, 7), from);
    _mm_storeu_si128(lo, _mm_add_epi32(_mm_loadu_si128(lo), _mm_and_si128(add, maskLo)));
    _mm_storeu_si128(hi, _mm_add_epi32(_mm_loadu_si128(hi), _mm_and_si128(add, maskHi)));
#else
    for (int t = j; t < 8; ++t)
        node[t] += delta;
#endif
}

}  // namespace

void CCullTree::Build(const std::vector<int32_t>& weight, int m)
{
    m_nodes.assign(LayOutLevels(static_cast<std::size_t>(m - 1), kFan, kStride, m_levelStart, m_levels), 0);
    const int32_t* leaves = weight.data() + 1;
    std::size_t count = static_cast<std::size_t>(m - 1);
    std::vector<int32_t> totals;
    for (int l = 0; l < m_levels; ++l) {
        int32_t* level = m_nodes.data() + m_levelStart[l];
        const std::size_t nodes = (count + kFan - 1) / kFan;
        std::vector<int32_t> next(nodes, 0);
        for (std::size_t g = 0; g < nodes; ++g) {
            int32_t sum = 0;
            for (std::size_t j = 0; j < kFan; ++j) {
                const std::size_t i = g * kFan + j;
                sum += i < count ? leaves[i] : 0;
                level[g * kStride + 1 + j] = sum;
            }
            next[g] = sum;
        }
        totals = std::move(next);
        leaves = totals.data();
        count = nodes;
    }
}

void CCullTree::Add(int slot, int32_t delta)
{
    unsigned i = static_cast<unsigned>(slot - 1);
    for (int l = 0; l < m_levels; ++l) {
        AddFrom(m_nodes.data() + m_levelStart[l] + (i / kFan) * kStride + 1, static_cast<int>(i % kFan), delta);
        i /= kFan;
    }
}

int CCullTree::FirstReaching(int32_t r) const
{
    unsigned index = 0;
    for (int l = m_levels; l-- > 0;) {
        const int32_t* node = m_nodes.data() + m_levelStart[l] + index * kStride;
        const int k = CountBelow(node + 1, r);
        // The total of the children before the chosen one (node[0] is 0).
        r -= node[k];
        index = index * kFan + static_cast<unsigned>(k);
    }
    return static_cast<int>(index) + 1;
}

void CCullTree::Cull(std::vector<int32_t>& weight, int m, int keep, long long total, CRandom& rng,
                     int* slots)
{
    CullThroughTree(*this, weight, m, keep, total, rng, slots);
}

namespace {

// For a node of 32 running totals: how many are below r, and the largest of
// those (0 if none), which is the total of the children before the chosen one.
#if defined(__SSE2__)
// The same for a node held in four registers.
inline int Descend16(__m128i n0, __m128i n1, __m128i n2, __m128i n3, int r, int& below)
{
    const __m128i limit = _mm_set1_epi16(static_cast<int16_t>(r));
    const __m128i m0 = _mm_cmplt_epi16(n0, limit), m1 = _mm_cmplt_epi16(n1, limit);
    const __m128i m2 = _mm_cmplt_epi16(n2, limit), m3 = _mm_cmplt_epi16(n3, limit);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(m0, m1))) |
                          (static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(m2, m3))) << 16);
    __m128i top = _mm_max_epi16(_mm_max_epi16(_mm_and_si128(n0, m0), _mm_and_si128(n1, m1)),
                                _mm_max_epi16(_mm_and_si128(n2, m2), _mm_and_si128(n3, m3)));
    top = _mm_max_epi16(top, _mm_srli_si128(top, 8));
    top = _mm_max_epi16(top, _mm_srli_si128(top, 4));
    top = _mm_max_epi16(top, _mm_srli_si128(top, 2));
    below = _mm_cvtsi128_si32(top) & 0xffff;
    // Running totals only grow, so the matches are the leading entries.
    return mask == 0xffffffffu ? 32 : __builtin_ctz(~mask);
}
#endif

inline int Descend16(const int16_t* node, int r, int& below)
{
#if defined(__SSE2__)
    const __m128i* p = reinterpret_cast<const __m128i*>(node);
    return Descend16(_mm_loadu_si128(p), _mm_loadu_si128(p + 1), _mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3), r,
                     below);
#else
    int count = 0;
    below = 0;
    for (int j = 0; j < 32; ++j)
        if (node[j] < r) {
            ++count;
            below = node[j];
        }
    return count;
#endif
}

// Adds delta to entries j.. of a node of 32. The sums saturate: entries
// over slots already discarded (whose old weights the tree keeps) may pass
// the 16-bit limit, and saturated they stay at or above the live total,
// where wrapped they would fall below r and be counted. Entries over live
// slots stay within the live total, so they are exact.
inline void AddFrom16(int16_t* node, int j, int delta)
{
#if defined(__SSE2__)
    const __m128i add = _mm_set1_epi16(static_cast<int16_t>(delta));
    const __m128i from = _mm_set1_epi16(static_cast<int16_t>(j - 1));
    __m128i index = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i eight = _mm_set1_epi16(8);
    __m128i* p = reinterpret_cast<__m128i*>(node);
    for (int v = 0; v < 4; ++v) {
        const __m128i mask = _mm_cmpgt_epi16(index, from);
        _mm_storeu_si128(p + v, _mm_adds_epi16(_mm_loadu_si128(p + v), _mm_and_si128(add, mask)));
        index = _mm_add_epi16(index, eight);
    }
#else
    for (int t = j; t < 32; ++t)
        node[t] = static_cast<int16_t>(std::min(node[t] + delta, 32767));
#endif
}

}  // namespace

void CCullTree16::Build(const std::vector<int32_t>& weight, int m)
{
    // Every entry is written below.
    m_nodes.resize(LayOutLevels(static_cast<std::size_t>(m - 1), kFan, kFan, m_levelStart, m_levels));
    // Each level's totals are the next level's leaves, kept in place.
    const int32_t* leaves = weight.data() + 1;
    std::size_t count = static_cast<std::size_t>(m - 1);
    m_leaves.resize((count + kFan - 1) / kFan);
    for (int l = 0; l < m_levels; ++l) {
        int16_t* level = m_nodes.data() + m_levelStart[l];
        const std::size_t nodes = (count + kFan - 1) / kFan;
        for (std::size_t g = 0; g < nodes; ++g) {
            const std::size_t begin = g * kFan, end = std::min(count, begin + kFan);
            int32_t sum = 0;
            std::size_t i = begin;
            for (; i < end; ++i) {
                sum += leaves[i];
                level[i] = static_cast<int16_t>(sum);
            }
            for (; i < begin + kFan; ++i)
                level[i] = static_cast<int16_t>(sum);
            m_leaves[g] = sum;
        }
        leaves = m_leaves.data();
        count = nodes;
    }
}

void CCullTree16::Add(int slot, int delta)
{
    unsigned i = static_cast<unsigned>(slot - 1);
    for (int l = 0; l < m_levels; ++l) {
        AddFrom16(m_nodes.data() + m_levelStart[l] + (i / kFan) * kFan, static_cast<int>(i % kFan), delta);
        i /= kFan;
    }
}

int CCullTree16::FirstReaching(int r) const
{
    unsigned index = 0;
    for (int l = m_levels; l-- > 0;) {
        int below = 0;
        const int k = Descend16(m_nodes.data() + m_levelStart[l] + index * kFan, r, below);
        r -= below;
        index = index * kFan + static_cast<unsigned>(k);
    }
    return static_cast<int>(index) + 1;
}

#if defined(__SSE2__)
namespace {

// A two-level tree whose top node lives in registers for the whole cull:
// each discard changes the top node and the next search reads it at once,
// so a round trip through memory would sit on the dependent chain.
class CTopInRegisters {
public:
    CTopInRegisters(int16_t* top, int16_t* leaves) : m_top(top), m_leaves(leaves) {}

    void Build(const std::vector<int32_t>&, int)
    {
        const __m128i* p = reinterpret_cast<const __m128i*>(m_top);
        m_t0 = _mm_loadu_si128(p);
        m_t1 = _mm_loadu_si128(p + 1);
        m_t2 = _mm_loadu_si128(p + 2);
        m_t3 = _mm_loadu_si128(p + 3);
    }

    int FirstReaching(int r) const
    {
        int before = 0;
        const int k = Descend16(m_t0, m_t1, m_t2, m_t3, r, before);
        r -= before;
        int below = 0;
        const int k2 = Descend16(m_leaves + k * 32, r, below);
        return k * 32 + k2 + 1;
    }

    void Add(int slot, int delta)
    {
        const unsigned i = static_cast<unsigned>(slot - 1);
        AddFrom16(m_leaves + (i / 32) * 32, static_cast<int>(i % 32), delta);
        const __m128i add = _mm_set1_epi16(static_cast<int16_t>(delta));
        const __m128i from = _mm_set1_epi16(static_cast<int16_t>(i / 32 - 1));
        m_t0 = _mm_adds_epi16(m_t0, _mm_and_si128(add, _mm_cmpgt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), from)));
        m_t1 = _mm_adds_epi16(m_t1, _mm_and_si128(add, _mm_cmpgt_epi16(_mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15), from)));
        m_t2 = _mm_adds_epi16(m_t2, _mm_and_si128(add, _mm_cmpgt_epi16(_mm_setr_epi16(16, 17, 18, 19, 20, 21, 22, 23), from)));
        m_t3 = _mm_adds_epi16(m_t3, _mm_and_si128(add, _mm_cmpgt_epi16(_mm_setr_epi16(24, 25, 26, 27, 28, 29, 30, 31), from)));
    }

    // Leaves the tree as the plain searches expect it.
    void Store() const
    {
        __m128i* p = reinterpret_cast<__m128i*>(m_top);
        _mm_storeu_si128(p, m_t0);
        _mm_storeu_si128(p + 1, m_t1);
        _mm_storeu_si128(p + 2, m_t2);
        _mm_storeu_si128(p + 3, m_t3);
    }

private:
    int16_t* m_top;
    int16_t* m_leaves;
    __m128i m_t0 = _mm_setzero_si128(), m_t1 = _mm_setzero_si128(), m_t2 = _mm_setzero_si128(),
            m_t3 = _mm_setzero_si128();
};

}  // namespace
#endif

#if TAVRIO_CULL_AVX2
namespace {

#define TAVRIO_AVX2 __attribute__((target("avx2,popcnt")))

// How many 16-bit lanes of n compare results are set. The pack mixes the
// lanes' order, which a count does not mind.
template <int n>
TAVRIO_AVX2 inline std::size_t CountSet(const __m128i* c)
{
    uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(c[0], c[1])));
    if (n == 4)
        mask |= static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(c[2], c[3]))) << 16;
    return static_cast<std::size_t>(__builtin_popcount(mask));
}

// The smallest unsigned 16-bit lane of n registers, in every lane.
template <int n>
TAVRIO_AVX2 inline __m128i SmallestLane(const __m128i* x)
{
    __m128i least = _mm_min_epu16(x[0], x[1]);
    if (n == 4)
        least = _mm_min_epu16(least, _mm_min_epu16(x[2], x[3]));
    return _mm_broadcastw_epi16(_mm_minpos_epu16(least));
}

// The two-level cull with the top node in registers throughout (two of 8
// entries up to 16 leaf nodes, 512 slots, the usual case; four up to 32) and
// each leaf node read into four. A node's count is a popcount, which needs
// the entries below r to be the leading ones: so they are, as the adds
// saturate (see AddFrom16). What the chain from one discard to the next
// waits on is kept short:
// - the total before the chosen child is a smallest lane (of 0x7fff less
//   the entries below r), so r less it never leaves the vector registers;
// - the discarded weight is the chosen entry less the one before it, both
//   smallest lanes of the leaf node's registers, not a load that waits for
//   the slot's number;
// - the next r, draw mod W less that weight, follows from it by a 16-bit
//   multiply and add: with A = draw - q W, it is A + q w, or A + q w + W - w
//   when q was one too large, and as 16-bit numbers the right one is the
//   smaller. The exact check (is A + q w within one W of range?) runs in
//   the scalar registers beside it, and sends the rare miss to a division.
template <int kTopRegs>
TAVRIO_AVX2 void CullTwoLevelsAvx2(int16_t* topNode, int16_t* leaves, std::vector<int32_t>& weights, int m, int keep,
                                   long long total, CRandom& rng, int* slots)
{
    int32_t* const weight = weights.data();
    __m128i t[kTopRegs];
    for (int i = 0; i < kTopRegs; ++i)
        t[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(topNode) + i);
    const __m128i ones = _mm_set1_epi16(-1), top15 = _mm_set1_epi16(0x7fff), top16 = _mm_set1_epi16(-0x8000);
    CRandom generator = rng;
    long long W = total;
    int draw = generator.Next();
    if (W > 0) {
        __m128i r = _mm_set1_epi16(static_cast<int16_t>(DrawModulo(draw, W)));
        while (true) {
            const int last = m - 1;
            const bool more = m - 1 > keep;
            // The next draw and its quotient by the total expected after
            // this discard, rounded to the nearest: the next r takes it one
            // too large as well as exact (see below).
            long long q = 0;
            if (more) {
                draw = generator.Next();
                const double expected = static_cast<double>(W) * (m - 2.0);
                q = expected > 0 ? static_cast<long long>(draw * (m - 1.0) / expected + 0.5) : 0;
            }
            // The top node: the leaf node k to descend into, and r less the
            // total before it (0x7fff less that total is the smallest lane of
            // 0x7fff less the entries below r, the others 0x7fff).
            __m128i c[kTopRegs], up[kTopRegs];
            for (int i = 0; i < kTopRegs; ++i) {
                c[i] = _mm_cmpgt_epi16(r, t[i]);
                up[i] = _mm_xor_si128(_mm_and_si128(t[i], c[i]), top15);
            }
            const std::size_t k = CountSet<kTopRegs>(c);
            const __m128i before = SmallestLane<kTopRegs>(up);
            const __m128i rest = _mm_add_epi16(_mm_sub_epi16(r, top15), before);
            const __m128i restLess1 = _mm_add_epi16(_mm_add_epi16(r, top16), before);
            // The leaf node: the chosen slot, its entry (the smallest not
            // below rest) and 0xffff less the entry before it (the smallest
            // of 0xffff less the entries below rest, the others 0xffff).
            __m128i* const node = reinterpret_cast<__m128i*>(leaves + k * 32);
            __m128i l[4], d[4], entry[4], entryBefore[4];
            for (int j = 0; j < 4; ++j) {
                l[j] = _mm_loadu_si128(node + j);
                d[j] = _mm_cmpgt_epi16(rest, l[j]);
                entry[j] = _mm_or_si128(l[j], d[j]);
                entryBefore[j] = _mm_or_si128(_mm_xor_si128(l[j], ones), _mm_cmpgt_epi16(l[j], restLess1));
            }
            const std::size_t chosen = k * 32 + 1 + CountSet<4>(d);
            // The chosen weight less 1, in every lane.
            const __m128i chosenLess1 = _mm_add_epi16(SmallestLane<4>(entry), SmallestLane<4>(entryBefore));
            // The last member's weight moves into the chosen slot: the
            // entries from the chosen one on change (by 0 if it is the last).
            const __m128i add = _mm_sub_epi16(_mm_set1_epi16(static_cast<int16_t>(weight[last] - 1)), chosenLess1);
            for (int j = 0; j < 4; ++j)
                _mm_storeu_si128(node + j, _mm_adds_epi16(l[j], _mm_andnot_si128(d[j], add)));
            for (int i = 0; i < kTopRegs; ++i)
                t[i] = _mm_adds_epi16(t[i], _mm_andnot_si128(c[i], add));
            const int32_t discarded = weight[chosen];
            weight[chosen] = weight[last];
            weight[last] = discarded;
            std::swap(slots[chosen], slots[last]);
            const long long wasW = W;
            W -= discarded;
            --m;
            if (!more || W <= 0)
                break;
            const long long A = draw - q * wasW;
            const long long ra = A + q * discarded;
            if (ra >= -W && ra < W) {
                // A + q w = (A + q) + q (w - 1), and one W more.
                const __m128i lowR = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(A + q)),
                                                   _mm_mullo_epi16(_mm_set1_epi16(static_cast<int16_t>(q)), chosenLess1));
                const __m128i highR =
                    _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(A + wasW + q - 1)),
                                  _mm_mullo_epi16(_mm_set1_epi16(static_cast<int16_t>(q - 1)), chosenLess1));
                r = _mm_min_epu16(lowR, highR);
            } else {
                r = _mm_set1_epi16(static_cast<int16_t>(DrawModulo(draw, W)));
            }
        }
    }
    // Every live weight is 0 (from the start, or after the last discard):
    // the rest are uniform, and the exchanges leave the tree as it is.
    if (W <= 0) {
        while (m > keep) {
            const int last = m - 1;
            const std::size_t chosen = static_cast<std::size_t>(1 + draw % (m - 1));
            std::swap(weight[chosen], weight[last]);
            std::swap(slots[chosen], slots[last]);
            if (--m > keep)
                draw = generator.Next();
        }
    }
    rng = generator;
    for (int i = 0; i < kTopRegs; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(topNode) + i, t[i]);
}

}  // namespace
#endif

#if TAVRIO_CULL_AVX2
namespace {

#define TAVRIO_AVX512 __attribute__((target("avx512f,avx512bw,popcnt")))

// Up to 224 slots: one level of running totals in seven registers of 32 for
// the whole cull, no node to descend into. The chosen slot is 1 + the count
// of the entries below r, the discarded weight a load once it is known, and
// the entries from the chosen one on take the same saturating add as in the
// tree (so the entries below r stay the leading ones, see AddFrom16), under
// the compares' own masks: seven is as many as can serve as write masks.
constexpr int kFlatRegs = 7;
constexpr int kFlatSlots = kFlatRegs * 32;

struct FlatCull {
    int32_t* weight;
    int* slots;
    int m, keep;
    long long W;
    int draw;
    CRandom generator;
    __m512i r;
    bool done;
};

// The discards while the live slots need n registers: those past them hold
// only entries over discarded slots, at or above the live total (see
// AddFrom16) and so never below r; they need neither compare nor update.
template <int n>
TAVRIO_AVX512 inline __attribute__((always_inline)) void FlatDiscards(__m512i* t, FlatCull& s)
{
    while (!s.done && s.m - 1 > 32 * (n - 1)) {
        const int m = s.m, last = m - 1;
        const bool more = m - 1 > s.keep;
        long long q = 0;
        if (more) {
            s.draw = s.generator.Next();
            const double expected = static_cast<double>(s.W) * (m - 2.0);
            q = expected > 0 ? static_cast<long long>(s.draw * (m - 1.0) / expected + 0.5) : 0;
        }
        // The masks of the entries not below r, kept for the update.
        __mmask32 from[n];
        std::size_t count[2] = {0, 0};
        for (int i = 0; i < n; ++i) {
            from[i] = _mm512_cmpge_epu16_mask(t[i], s.r);
            count[i % 2] += static_cast<std::size_t>(__builtin_popcount(_cvtmask32_u32(from[i])));
        }
        const std::size_t chosen = 1 + 32 * n - (count[0] + count[1]);
        int32_t* const weight = s.weight;
        const int32_t discarded = weight[chosen];
        const __m512i add = _mm512_set1_epi16(static_cast<int16_t>(weight[last] - discarded));
        for (int i = 0; i < n; ++i)
            t[i] = _mm512_mask_adds_epi16(t[i], from[i], t[i], add);
        weight[chosen] = weight[last];
        weight[last] = discarded;
        std::swap(s.slots[chosen], s.slots[last]);
        const long long wasW = s.W;
        const long long W = s.W -= discarded;
        s.m = m - 1;
        if (!more || W <= 0) {
            s.done = true;
            break;
        }
        const long long A = s.draw - q * wasW;
        long long next = A + q * discarded;
        if (next >= -W && next < W)
            next += next < 0 ? W : 0;
        else
            next = DrawModulo(s.draw, W);
        s.r = _mm512_set1_epi16(static_cast<int16_t>(next));
    }
}

template <int n>
TAVRIO_AVX512 inline __attribute__((always_inline)) void FlatDiscardsFrom(__m512i* t, FlatCull& s)
{
    FlatDiscards<n>(t, s);
    if (n > 1)
        FlatDiscardsFrom<(n > 1 ? n - 1 : 1)>(t, s);
}

// The running totals of the `count` (0..32) weights from `from` on, which
// sum below 2^15, in 16-bit lanes, and their sum in the lanes past them: by
// five shifted adds across the lanes.
TAVRIO_AVX512 inline __m512i RunningTotals32(const int32_t* from, int count)
{
    const uint32_t lanes = count >= 32 ? ~0u : (1u << count) - 1;
    // (No address past the weights where a half has none.)
    const int32_t* const fromHigh = from + (count > 16 ? 16 : 0);
    const __m512i lane = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                          12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    // The low halves of the weights, in order.
    __m512i x = _mm512_permutex2var_epi16(_mm512_maskz_loadu_epi32(static_cast<__mmask16>(lanes), from),
                                          _mm512_add_epi16(lane, lane),
                                          _mm512_maskz_loadu_epi32(static_cast<__mmask16>(lanes >> 16), fromHigh));
    for (int shift = 1; shift < 32; shift *= 2)
        x = _mm512_add_epi16(
            x, _mm512_maskz_permutexvar_epi16(~0u << shift,
                                              _mm512_sub_epi16(lane, _mm512_set1_epi16(static_cast<int16_t>(shift))), x));
    return x;
}

// The last lane of running totals, in every lane.
TAVRIO_AVX512 inline __m512i LastLane(__m512i x)
{
    return _mm512_permutexvar_epi16(_mm512_set1_epi16(31), x);
}

// CCullTree16::Build's two levels over weight[1 .. m - 1] (32 < m - 1 <=
// 1024): each leaf node is one register's running totals.
TAVRIO_AVX512 void BuildTwoLevelsAvx512(const int32_t* weight, int m, int16_t* leaves, int16_t* top)
{
    const int slots = m - 1, nodes = (slots + 31) / 32;
    int32_t sum = 0;
    for (int g = 0; g < 32; ++g) {
        if (g < nodes) {
            const __m512i x = RunningTotals32(weight + 1 + 32 * g, std::min(32, slots - 32 * g));
            _mm512_storeu_si512(leaves + 32 * g, x);
            sum += _mm512_cvtsi512_si32(LastLane(x)) & 0xffff;
        }
        top[g] = static_cast<int16_t>(sum);
    }
}

// Needs every weight >= 0 and their sum below 2^15; takes the total from
// them.
TAVRIO_AVX512 void CullFlatAvx512(std::vector<int32_t>& weights, int m, int keep, CRandom& rng, int* slots)
{
    int32_t* const weight = weights.data();
    // Entry i is the total of slots 1 .. i + 1; those past the last slot
    // hold the whole total, which no r reaches.
    __m512i t[kFlatRegs];
    __m512i before = _mm512_setzero_si512();
    for (int i = 0; i < kFlatRegs; ++i) {
        const int live = std::min(std::max(m - 1 - 32 * i, 0), 32);
        t[i] = _mm512_add_epi16(RunningTotals32(weight + 1 + (live > 0 ? 32 * i : 0), live), before);
        before = LastLane(t[i]);
    }
    const long long total = static_cast<uint16_t>(_mm512_cvtsi512_si32(before));
    FlatCull s{weight, slots, m, keep, total, 0, rng, _mm512_setzero_si512(), total <= 0};
    s.draw = s.generator.Next();
    if (total > 0) {
        s.r = _mm512_set1_epi16(static_cast<int16_t>(DrawModulo(s.draw, total)));
        FlatDiscardsFrom<kFlatRegs>(t, s);
    }
    // Every live weight is 0 (from the start, or after the last discard):
    // the rest are uniform.
    if (s.W <= 0) {
        while (s.m > keep) {
            const int last = s.m - 1;
            const std::size_t chosen = static_cast<std::size_t>(1 + s.draw % (s.m - 1));
            std::swap(weight[chosen], weight[last]);
            std::swap(slots[chosen], slots[last]);
            if (--s.m > keep)
                s.draw = s.generator.Next();
        }
    }
    rng = s.generator;
}

}  // namespace
#endif

// With AVX2 the node's compares and the broadcasts of r are single
// instructions without copies: a shorter chain from one discard to the next.
TAVRIO_WIDEST_VECTORS
void CCullTree16::Cull(std::vector<int32_t>& weight, int m, int keep, long long total, CRandom& rng,
                       int* slots)
{
#if defined(__SSE2__)
#if TAVRIO_CULL_AVX2
    const bool flat = m_widest >= Vectors::Avx512 && __builtin_cpu_supports("avx512f") &&
                      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("popcnt");
    if (flat && m > keep && m - 1 <= kFlatSlots) {
        CullFlatAvx512(weight, m, keep, rng, slots);
        return;
    }
#endif
    if (m > keep && m - 1 > kFan && m - 1 <= kFan * kFan) {
#if TAVRIO_CULL_AVX2
        if (flat) {
            m_nodes.resize(LayOutLevels(static_cast<std::size_t>(m - 1), kFan, kFan, m_levelStart, m_levels));
            BuildTwoLevelsAvx512(weight.data(), m, m_nodes.data() + m_levelStart[0], m_nodes.data() + m_levelStart[1]);
        } else {
            Build(weight, m);
        }
#else
        Build(weight, m);
#endif
#if TAVRIO_CULL_AVX2
        if (m_widest >= Vectors::Avx2 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
            int16_t* const top = m_nodes.data() + m_levelStart[1];
            int16_t* const leaves = m_nodes.data() + m_levelStart[0];
            // With AVX-512 the tree's discards stop where the flat table
            // takes over (one draw a discard either way, so the draws go on
            // from the generator the tree leaves; the live weights' sum is
            // the total left).
            const int treeKeep = flat ? std::max(keep, kFlatSlots + 1) : keep;
            if (m - 1 <= 16 * kFan)
                CullTwoLevelsAvx2<2>(top, leaves, weight, m, treeKeep, total, rng, slots);
            else
                CullTwoLevelsAvx2<4>(top, leaves, weight, m, treeKeep, total, rng, slots);
            if (treeKeep > keep) {
                CullFlatAvx512(weight, treeKeep, keep, rng, slots);
            }
            return;
        }
#endif
        CTopInRegisters top(m_nodes.data() + m_levelStart[1], m_nodes.data() + m_levelStart[0]);
        CullThroughTree(top, weight, m, keep, total, rng, slots);
        top.Store();
        return;
    }
#endif
    CullThroughTree(*this, weight, m, keep, total, rng, slots);
}
