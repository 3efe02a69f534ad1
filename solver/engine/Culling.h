#pragma once
#include "Random.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The culling roulette over members 0..m-1 (member 0, the elite, is never
// discarded). Each discard draws r = draw mod W and discards the first
// member whose running weight total reaches r; the discarded member changes
// place with member m-1 and m falls by one, until `keep` remain. W starts at
// `total` and loses each discarded weight; at or below 0, a discard is
// 1 + draw mod (m - 1) instead.
//
// All of them exchange `weight` and `slots` (what each slot holds, as the
// caller numbers it) alike as they go: slots[1 .. keep - 1] are then the
// survivors and slots[keep .. m - 1] the discarded, the last one first.

// The weights of `count` members whose fitness values lie `stride` bytes
// apart from `fitness` on: q * fitness * 10000 (q is 1 over the fitness sum
// they share), truncated to an integer, into weight[0 .. count - 1]; 0
// where that is not a number or out of int32's range, which makes the
// weights undefined. `widest` off keeps to the instructions every x86-64
// processor has (tests check that path).
struct CullWeights {
    long long total = 0;
    bool defined = true;
    bool negative = false;  // some weight below 0
};
CullWeights FormCullWeights(const double* fitness, std::size_t stride, int count, double q, int32_t* weight,
                            bool widest = true);

// The plain walk, O(m) per discard. Defined for any weights and total.
void CullByWalk(std::vector<int32_t>& weight, int m, int keep, long long total, CRandom& rng,
                int* slots);

// The same discards in O(log m) per discard, through a tree of running
// totals with eight children per node. Needs every weight >= 0 and `total`
// their sum, below 2^31.
class CCullTree {
public:
    void Cull(std::vector<int32_t>& weight, int m, int keep, long long total, CRandom& rng,
              int* slots);

    // Builds over weight[1..m-1].
    void Build(const std::vector<int32_t>& weight, int m);
    // The first slot whose running total reaches r (0 <= r < total).
    int FirstReaching(int32_t r) const;
    // Changes a slot's weight by delta.
    void Add(int slot, int32_t delta);

private:
    static constexpr int kFan = 8;
    static constexpr int kStride = kFan + 1;
    static constexpr int kMaxLevels = 12;
    // Level l starts at m_nodes[m_levelStart[l]]: nodes of a 0 and then the
    // kFan running totals of the node's children; the slots 1..m-1 are the
    // children of level 0, the top level has one node. A node is searched
    // without branches: the chain of dependent loads is the cost.
    std::vector<int32_t> m_nodes;
    int m_levelStart[kMaxLevels] = {};
    int m_levels = 0;
};

// The same tree with 16-bit running totals and 32 children per node, for the
// usual case where the total weight fits 15 bits (weights are units of
// 1/10000 of the non-elite sum): two levels serve up to 1025 members, and a
// node yields both the child to descend into and the total before it in
// parallel, without a load that waits for the first.
class CCullTree16 {
public:
    static constexpr long long kMaxTotal = 32767;
    static bool Fits(int m, long long total) { return total <= kMaxTotal && m - 1 <= kFan * kFan * kFan; }

    void Cull(std::vector<int32_t>& weight, int m, int keep, long long total, CRandom& rng,
              int* slots);

    // As in CCullTree.
    void Build(const std::vector<int32_t>& weight, int m);
    int FirstReaching(int r) const;
    void Add(int slot, int delta);

    // The widest instructions the cull may use where the processor has them
    // (Baseline: those every x86-64 processor has); tests check the
    // narrower paths on processors with more.
    enum class Vectors { Baseline, Avx2, Avx512 };
    void LimitVectors(Vectors widest) { m_widest = widest; }

private:
    static constexpr int kFan = 32;
    static constexpr int kMaxLevels = 3;
    // Level l starts at m_nodes[m_levelStart[l]]: nodes of kFan running
    // totals of the node's children; leaves are the slots 1..m-1.
    std::vector<int16_t> m_nodes;
    std::vector<int32_t> m_leaves;  // Build's scratch, kept to spare allocations
    int m_levelStart[kMaxLevels] = {};
    int m_levels = 0;
    Vectors m_widest = Vectors::Avx512;
};

