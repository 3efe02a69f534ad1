/*
 * Picks members to remove at random, guided by their weights, until `keep` are left; slot 0 is
 * never picked. CullByWalk scans the weights for each draw, while CCullTree finds the slot through
 * a Fenwick tree in logarithmic time. After each pick the last live member moves into the freed
 * slot, so `picks` makes sense only when replayed in order.
 */
#include "Culling.h"

#include <utility>

void CullByWalk(std::vector<int32_t>& weight, int m, int keep, long long total, CRandom& rng,
                std::vector<int>& picks)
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
        // The removed weight lands in slot m - 1, where the next line takes it off W before the
        // slot drops out.
        std::swap(weight[chosen], weight[m - 1]);
        W -= weight[m - 1];
        picks.push_back(chosen);
        --m;
    }
}

void CCullTree::Build(const std::vector<int32_t>& weight, int m)
{
    m_size = m - 1;
    m_tree.assign(static_cast<std::size_t>(m_size) + 1, 0);
    for (int i = 1; i <= m_size; ++i) {
        // A slot's lower parts have already been added when it is reached, so its sum is complete
        // before it passes to the parent, and one pass builds the tree.
        m_tree[i] += weight[i];
        const int parent = i + (i & -i);
        if (parent <= m_size)
            m_tree[parent] += m_tree[i];
    }
    m_topBit = 1;
    while (m_topBit * 2 <= m_size)
        m_topBit *= 2;
}

void CCullTree::Add(int slot, long long delta)
{
    for (int i = slot; i <= m_size; i += i & -i)
        m_tree[i] += delta;
}

int CCullTree::FirstReaching(long long r) const
{
    // The largest slot whose running total is still below r, plus one.
    // Branch-free: the comparisons are coin flips a predictor cannot learn.
    int pos = 0;
    const long long* tree = m_tree.data();
    for (int bit = m_topBit; bit > 0; bit >>= 1) {
        const int next = pos + bit;
        // A step beyond the tree counts as not below r, so pos stays. For weights 3, 2, 5 the tree
        // holds 3, 5, 5: r = 6 steps over slot 2, leaving 1, and the result is slot 3.
        const long long value = next <= m_size ? tree[next] : r;
        const bool below = value < r;
        pos = below ? next : pos;
        r -= below ? value : 0;
    }
    return pos + 1;
}

void CCullTree::Cull(std::vector<int32_t>& weight, int m, int keep, long long total, CRandom& rng,
                     std::vector<int>& picks)
{
    if (m <= keep)
        return;
    Build(weight, m);
    long long W = total;
    while (m > keep) {
        const int chosen = W <= 0 ? 1 + rng.Next() % (m - 1) : FirstReaching(rng.Next() % W);
        const int last = m - 1;
        // The last member's weight moves into the chosen slot; the last slot empties.
        Add(chosen, static_cast<long long>(weight[last]) - weight[chosen]);
        // Both updates read the weights before the swap. If the last member itself is chosen, the
        // first adds 0 and this one empties its slot.
        Add(last, -static_cast<long long>(weight[last]));
        std::swap(weight[chosen], weight[last]);
        W -= weight[last];
        picks.push_back(chosen);
        --m;
    }
}
