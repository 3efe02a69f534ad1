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

// How many 16-bit lanes of two compare results are set. The pack mixes the
// lanes' order, which a count does not mind.
TAVRIO_AVX2 inline std::size_t CountSet(__m256i a, __m256i b)
{
    const uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(a, b)));
    return static_cast<std::size_t>(__builtin_popcountll(mask));
}

// The largest 16-bit lane of x, in every lane.
TAVRIO_AVX2 inline __m256i MaxInEveryLane(__m256i x)
{
    const __m256i swapWords = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6,
                                               7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
    x = _mm256_max_epi16(x, _mm256_permute2x128_si256(x, x, 1));
    x = _mm256_max_epi16(x, _mm256_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2)));
    x = _mm256_max_epi16(x, _mm256_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm256_max_epi16(x, _mm256_shuffle_epi8(x, swapWords));
}

// The two-level cull with each node in two 256-bit registers and the top
// node in registers throughout. A node's count is a popcount, which needs
// the entries below r to be the leading ones: so they are, as the adds
// saturate (see AddFrom16). The total before the chosen child and r less it
// stay in vector registers; r goes there once per discard.
// With at most 16 leaf nodes (512 slots, the usual case) the top's
// entries that matter fit one register, which spares an operation or two
// on the chain.
template <bool kTopInTwo>
TAVRIO_AVX2 void CullTwoLevelsAvx2(int16_t* topNode, int16_t* leaves, std::vector<int32_t>& weights, int m, int keep,
                                   long long total, CRandom& rng, int* slots)
{
    int32_t* const weight = weights.data();
    __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(topNode));
    __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(topNode + 16));
    CRandom generator = rng;
    long long W = total;
    int draw = generator.Next();
    long long quotient = W > 0 ? DrawQuotient(draw, W) : 0;
    while (m > keep) {
        const int thisDraw = draw;
        const long long thisQuotient = quotient;
        DrawAhead(generator, draw, quotient, W, m, keep);
        const int last = m - 1;
        std::size_t chosen;
        if (W <= 0) {
            // Every live weight is 0: the exchange leaves the tree as it is.
            chosen = static_cast<std::size_t>(1 + thisDraw % (m - 1));
        } else {
            const long long r = DrawResidue(thisDraw, thisQuotient, W);
            const __m256i limit = _mm256_set1_epi16(static_cast<int16_t>(r));
            const __m256i c0 = _mm256_cmpgt_epi16(limit, t0);
            const __m256i c1 = kTopInTwo ? _mm256_cmpgt_epi16(limit, t1) : _mm256_setzero_si256();
            const std::size_t k = CountSet(c0, c1);
            const __m256i below = kTopInTwo ? _mm256_max_epi16(_mm256_and_si256(t0, c0), _mm256_and_si256(t1, c1))
                                            : _mm256_and_si256(t0, c0);
            const __m256i rest = _mm256_sub_epi16(limit, MaxInEveryLane(below));
            __m256i* node = reinterpret_cast<__m256i*>(leaves + k * 32);
            const __m256i l0 = _mm256_loadu_si256(node), l1 = _mm256_loadu_si256(node + 1);
            const __m256i d0 = _mm256_cmpgt_epi16(rest, l0), d1 = _mm256_cmpgt_epi16(rest, l1);
            // (The node's first slot, apart, so that the weight's load waits
            // on the count only.)
            const std::size_t nodeStart = k * 32 + 1;
            chosen = nodeStart + CountSet(d0, d1);
            // The last member's weight moves into the chosen slot: the
            // entries from the chosen one on change (by 0 if it is the last).
            const __m256i add = _mm256_set1_epi16(static_cast<int16_t>(weight[last] - weight[chosen]));
            _mm256_storeu_si256(node, _mm256_adds_epi16(l0, _mm256_andnot_si256(d0, add)));
            _mm256_storeu_si256(node + 1, _mm256_adds_epi16(l1, _mm256_andnot_si256(d1, add)));
            t0 = _mm256_adds_epi16(t0, _mm256_andnot_si256(c0, add));
            if (kTopInTwo)
                t1 = _mm256_adds_epi16(t1, _mm256_andnot_si256(c1, add));
        }
        const int32_t discarded = weight[chosen];
        weight[chosen] = weight[last];
        weight[last] = discarded;
        W -= discarded;
        std::swap(slots[chosen], slots[last]);
        --m;
    }
    rng = generator;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(topNode), t0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(topNode + 16), t1);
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
    if (m > keep && m - 1 > kFan && m - 1 <= kFan * kFan) {
        Build(weight, m);
#if TAVRIO_CULL_AVX2
        if (m_widest && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
            int16_t* const top = m_nodes.data() + m_levelStart[1];
            int16_t* const leaves = m_nodes.data() + m_levelStart[0];
            if (m - 1 <= 16 * kFan)
                CullTwoLevelsAvx2<false>(top, leaves, weight, m, keep, total, rng, slots);
            else
                CullTwoLevelsAvx2<true>(top, leaves, weight, m, keep, total, rng, slots);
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
