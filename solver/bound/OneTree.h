#pragma once
// Minimum 1-trees over the complete graph of n cities under penalties pi:
// a minimum spanning tree of cities 1..n-1 by Prim's algorithm on arrays
// (O(n²), distances computed as needed, no matrix), plus the two cheapest
// edges of city 0. Edge (i, j) costs d(i, j) + pi[i] + pi[j].
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

struct OneTree {
    // Sum of the edge costs with the penalties.
    double weight = 0.0;
    // Sum of the edges' absolute costs, for the rounding slack.
    double absoluteWeight = 0.0;
    std::vector<int> degree;
};

namespace bound_detail {

// Below this many cities left to join, one thread does a step alone: the
// hand-over would cost more than the half it saves.
constexpr int kSplitFrom = 1500;

// The cheapest key of a slice; ties go to the earlier slot.
struct SliceMin {
    double key = std::numeric_limits<double>::infinity();
    int slot = -1;
};

// A distance that is the root of a cheaper square (`Square(i, j)`,
// `FromSquare(square)` giving exactly `d(i, j)`) lets Prim's algorithm skip
// the root for the many edges that cannot help.
template <class Distance, class = void>
constexpr bool kHasSquare = false;
template <class Distance>
constexpr bool kHasSquare<Distance, std::void_t<decltype(std::declval<const Distance&>().Square(0, 0))>> = true;

}  // namespace bound_detail

template <class Distance>
class OneTreeBuilder {
public:
    // `threads` is 1 or 2; the trees do not depend on it.
    OneTreeBuilder(int n, const Distance& d, int threads) : m_n(n), m_d(d)
    {
        m_rest.resize(static_cast<std::size_t>(n));
        m_key.resize(static_cast<std::size_t>(n));
        m_parent.resize(static_cast<std::size_t>(n));
        if (threads > 1 && n > bound_detail::kSplitFrom)
            m_helper = std::thread([this] { HelperLoop(); });
    }
    ~OneTreeBuilder()
    {
        if (m_helper.joinable()) {
            m_quit.store(true, std::memory_order_relaxed);
            m_round.fetch_add(1, std::memory_order_release);
            m_helper.join();
        }
    }
    OneTreeBuilder(const OneTreeBuilder&) = delete;
    OneTreeBuilder& operator=(const OneTreeBuilder&) = delete;

    // False when `cancel` was set meanwhile.
    bool Build(const std::vector<double>& pi, OneTree& tree, const std::atomic<bool>* cancel)
    {
        const int n = m_n;
        m_pi = pi.data();
        // A helper that keeps the main thread waiting (a busy machine) is
        // left idle for a while; the trees are the same either way.
        if (m_idleTrees > 0)
            --m_idleTrees;
        else if (m_lateSteps * 8 > m_splitSteps && m_splitSteps > 0)
            m_idleTrees = 8;
        m_lateSteps = m_splitSteps = 0;
        tree.degree.assign(static_cast<std::size_t>(n), 0);
        tree.weight = 0.0;
        tree.absoluteWeight = 0.0;
        auto addEdge = [&](int i, int j, double cost) {
            ++tree.degree[i];
            ++tree.degree[j];
            tree.weight += cost;
            tree.absoluteWeight += std::abs(cost);
        };
        // Cities 2..n-1 wait to join the tree that starts at city 1.
        int count = 0;
        for (int j = 2; j < n; ++j) {
            m_rest[count++] = j;
            m_key[j] = std::numeric_limits<double>::infinity();
        }
        int best = Relax(1, count);
        while (count > 0) {
            if ((count & 255) == 0 && cancel && cancel->load(std::memory_order_relaxed))
                return false;
            // The cheapest waiting city joins; the last waiting one takes its slot.
            const int v = m_rest[best];
            addEdge(m_parent[v], v, m_key[v]);
            m_rest[best] = m_rest[--count];
            best = Relax(v, count);
        }
        // City 0 joins by its two cheapest edges.
        double first = std::numeric_limits<double>::infinity(), second = first;
        int a = -1, b = -1;
        for (int j = 1; j < n; ++j) {
            const double c = Cost(0, j);
            if (c < first) {
                second = first;
                b = a;
                first = c;
                a = j;
            } else if (c < second) {
                second = c;
                b = j;
            }
        }
        addEdge(0, a, first);
        addEdge(0, b, second);
        return true;
    }

private:
    double Cost(int i, int j) const { return m_d(i, j) + m_pi[i] + m_pi[j]; }

    bound_detail::SliceMin RelaxSlice(int v, int from, int to)
    {
        const double piV = m_pi[v];
        bound_detail::SliceMin min;
        for (int s = from; s < to; ++s) {
            const int j = m_rest[s];
            if constexpr (bound_detail::kHasSquare<Distance>) {
                // Most edges cannot lower the key; the square of the
                // distance tells them without a root.
                const double room = m_key[j] - piV - m_pi[j];
                if (room > 0.0) {
                    const double square = m_d.Square(v, j);
                    if (square < room * room) {
                        const double c = m_d.FromSquare(square) + piV + m_pi[j];
                        if (c < m_key[j]) {
                            m_key[j] = c;
                            m_parent[j] = v;
                        }
                    }
                }
            } else {
                const double c = m_d(v, j) + piV + m_pi[j];
                if (c < m_key[j]) {
                    m_key[j] = c;
                    m_parent[j] = v;
                }
            }
            if (m_key[j] < min.key) {
                min.key = m_key[j];
                min.slot = s;
            }
        }
        return min;
    }

    // Lowers the keys of the `count` waiting cities by their edges to `v`
    // and returns the slot of the cheapest (the first of equals), the second
    // half on the helper thread when the rest is long: the same slot either way.
    int Relax(int v, int count)
    {
        if (count == 0)
            return -1;
        if (!m_helper.joinable() || m_idleTrees > 0 || count < bound_detail::kSplitFrom)
            return std::max(RelaxSlice(v, 0, count).slot, 0);
        const int half = count / 2;
        m_jobCity = v;
        m_jobFrom = half;
        m_jobTo = count;
        m_done.store(false, std::memory_order_relaxed);
        m_round.fetch_add(1, std::memory_order_release);
        const bound_detail::SliceMin left = RelaxSlice(v, 0, half);
        bool late = false;
        for (int spin = 0; !m_done.load(std::memory_order_acquire); ++spin)
            if (spin > 256) {
                late = true;
                std::this_thread::yield();
            }
        ++m_splitSteps;
        m_lateSteps += late;
        const bound_detail::SliceMin& right = m_jobResult;
        return std::max(right.key < left.key ? right.slot : left.slot, 0);
    }

    void HelperLoop()
    {
        unsigned seen = 0;
        for (;;) {
            unsigned round;
            for (int spin = 0; (round = m_round.load(std::memory_order_acquire)) == seen; ++spin)
                if (spin > 256)
                    std::this_thread::yield();
            seen = round;
            if (m_quit.load(std::memory_order_relaxed))
                return;
            m_jobResult = RelaxSlice(m_jobCity, m_jobFrom, m_jobTo);
            m_done.store(true, std::memory_order_release);
        }
    }

    int m_n;
    Distance m_d;
    const double* m_pi = nullptr;
    std::vector<int> m_rest;
    std::vector<double> m_key;
    std::vector<int> m_parent;

    std::thread m_helper;
    std::atomic<unsigned> m_round{0};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_quit{false};
    int m_jobCity = 0, m_jobFrom = 0, m_jobTo = 0;
    bound_detail::SliceMin m_jobResult;
    int m_idleTrees = 0, m_lateSteps = 0, m_splitSteps = 0;
};
