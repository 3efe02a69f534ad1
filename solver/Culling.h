#pragma once
#include "Random.h"

#include <cstdint>
#include <vector>

// The culling roulette over members 0..m-1 (member 0, the elite, is never
// discarded). Each discard draws r = draw mod W and discards the first
// member whose running weight total reaches r; the discarded member changes
// place with member m-1 and m falls by one, until `keep` remain. W starts at
// `total` and loses each discarded weight; at or below 0, a discard is
// 1 + draw mod (m - 1) instead.
//
// Both functions swap `weight` as they go and append each discarded slot to
// `picks`, in order; the caller replays the exchanges on its members.

// The plain walk, O(m) per discard. Defined for any weights and total.
void CullByWalk(std::vector<int32_t>& weight, int m, int keep, long long total, CRandom& rng,
                std::vector<int>& picks);

// The same discards in O(log m) per discard, through a Fenwick tree. Needs
// every weight >= 0 and `total` their sum.
class CCullTree {
public:
    void Cull(std::vector<int32_t>& weight, int m, int keep, long long total, CRandom& rng,
              std::vector<int>& picks);

    // Builds over weight[1..m-1].
    void Build(const std::vector<int32_t>& weight, int m);
    // The first slot whose running total reaches r (0 <= r < total).
    int FirstReaching(long long r) const;

private:
    void Add(int slot, long long delta);
    std::vector<long long> m_tree;  // 1-based: m_tree[i] covers slots i - lowbit(i) + 1 .. i
    int m_size = 0;
    int m_topBit = 0;
};
