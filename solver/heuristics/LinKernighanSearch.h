#pragma once
// The Lin–Kernighan search over either tour representation (TourOrder.h).
#include "CityTree.h"
#include "TourMethods.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Gains below this are rounding, not improvement.
constexpr double kLinKernighanMinGain = 1e-10;
// From this many cities on the two-level list beats the array.
constexpr std::size_t kTwoLevelFrom = 30000;

// The same numbers on every machine and library, unlike the standard
// distributions (splitmix64).
class CKickRandom {
public:
    explicit CKickRandom(uint64_t seed) : m_state(seed) {}
    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in 0..bound-1 (bound > 0), by rejection.
    uint32_t Below(uint32_t bound)
    {
        const uint64_t limit = (uint64_t(1) << 32) - ((uint64_t(1) << 32) % bound);
        for (;;) {
            const uint64_t r = Next() >> 32;
            if (r < limit)
                return static_cast<uint32_t>(r % bound);
        }
    }

private:
    uint64_t m_state;
};

// One 2-opt move as given: (a,b),(c,d) became (a,c),(b,d).
struct LkMove {
    int32_t a, b, c, d;
};

template <class Order>
class CLinKernighan {
public:
    CLinKernighan(const std::vector<CityPos>& cities, const std::vector<int32_t>& tour, const CNeighbourLists& lists,
                  double length)
        : m_c(cities), m_n(static_cast<int>(tour.size())), m_order(tour), m_near(lists), m_length(length),
          m_queued(tour.size(), 0), m_tour0(tour[0])
    {
        m_queue.reserve(tour.size());
        m_initial = tour;
    }

    double Length() const { return m_length; }
    const Order& Tour() const { return m_order; }
    void WriteTo(std::vector<int32_t>& tour) const
    {
        tour.resize(static_cast<std::size_t>(m_n));
        tour[0] = m_tour0;
        m_order.WriteTo(tour);
    }

    // To a local optimum: every city looked at from both sides until a
    // whole round finds nothing, or for `rounds` rounds. False when
    // cancelled (the tour is then whole and no longer).
    bool Descend(const HeuristicControl& control, bool& improved, int rounds = -1)
    {
        improved = false;
        CWorkTicker ticker(control);
        m_keepLog = false;
        for (bool moved = true; moved && rounds != 0; --rounds) {
            moved = false;
            for (int32_t c : m_initial)
                Push(c);
            const double total = static_cast<double>(m_n);
            while (!QueueEmpty()) {
                const int t1 = Pop();
                while (ImproveAt(t1))
                    moved = true;
                if (!ticker.Step([&] { return std::min(1.0, 1.0 - static_cast<double>(QueueSize()) / total); })) {
                    ClearQueue();
                    return false;
                }
            }
            improved = improved || moved;
        }
        return true;
    }

    // One double-bridge kick near a random city, Lin–Kernighan from its
    // ends, and the kick undone unless the tour is no longer. False when
    // cancelled (the tour is then as before the kick).
    bool Kick(CKickRandom& random, const HeuristicControl& control)
    {
        KickOnly(random);
        if (!Settle(control)) {
            UndoKick();
            return false;
        }
        if (m_length > m_lengthBeforeKick)
            UndoKick();
        m_log.clear();
        return true;
    }

    // The steps of a kick, for tests: the double bridge alone, its moves
    // logged from an empty log on.
    void KickOnly(CKickRandom& random)
    {
        m_keepLog = true;
        m_log.clear();
        m_lengthBeforeKick = m_length;
        int p[4];
        if (ChooseKick(random, p))
            ApplyDoubleBridge(p);
    }
    // Lin–Kernighan from the queued cities only; false when cancelled.
    bool Settle(const HeuristicControl& control)
    {
        CWorkTicker ticker(control);
        while (!QueueEmpty()) {
            const int t1 = Pop();
            while (ImproveAt(t1)) {
            }
            if (!ticker.Step([] { return 0.0; })) {
                ClearQueue();
                return false;
            }
        }
        return true;
    }

    // One improving move from t1, tried with both of its tour neighbours,
    // the longer edge first.
    bool ImproveAt(int t1)
    {
        int s = m_order.Next(t1), p = m_order.Prev(t1);
        const double ds = D(t1, s), dp = D(t1, p);
        if (dp > ds || (dp == ds && p < s))
            std::swap(s, p);
        return TryFrom(t1, s) || TryFrom(t1, p);
    }

    // Back to the tour before the last kick.
    void UndoKick()
    {
        Undo(0);
        m_length = m_lengthBeforeKick;
    }
    void Undo(std::size_t mark)
    {
        while (m_log.size() > mark) {
            const LkMove m = m_log.back();
            m_log.pop_back();
            MoveEither(m.a, m.c, m.b, m.d);
        }
    }

private:
    double D(int a, int b) const
    {
        return CityDistance(m_c[static_cast<std::size_t>(a)], m_c[static_cast<std::size_t>(b)]);
    }
    int Succ(int c, bool fwd) const { return fwd ? m_order.Next(c) : m_order.Prev(c); }
    int Pred(int c, bool fwd) const { return fwd ? m_order.Prev(c) : m_order.Next(c); }
    bool Between(int a, int b, int c, bool fwd) const
    {
        return fwd ? m_order.Between(a, b, c) : m_order.Between(c, b, a);
    }

    // The 2-opt move (a,b),(c,d) -> (a,c),(b,d) where b follows a and d
    // follows c in one of the two directions.
    void MoveEither(int a, int b, int c, int d)
    {
        if (m_order.Next(a) == b)
            m_order.Move(a, b, c, d);
        else
            m_order.Move(b, a, d, c);
    }
    void Apply(int a, int b, int c, int d)
    {
        MoveEither(a, b, c, d);
        m_log.push_back({a, b, c, d});
    }

    // The work queue: cities whose don't-look bit is off, first in first out.
    void Push(int c)
    {
        if (!m_queued[static_cast<std::size_t>(c)]) {
            m_queued[static_cast<std::size_t>(c)] = 1;
            m_queue.push_back(c);
        }
    }
    int Pop()
    {
        const int c = m_queue[m_head++];
        m_queued[static_cast<std::size_t>(c)] = 0;
        if (m_head == m_queue.size()) {
            m_queue.clear();
            m_head = 0;
        } else if (m_head > 4096 && m_head * 2 > m_queue.size()) {
            m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(m_head));
            m_head = 0;
        }
        return c;
    }
    bool QueueEmpty() const { return m_head == m_queue.size(); }
    std::size_t QueueSize() const { return m_queue.size() - m_head; }
    void ClearQueue()
    {
        while (!QueueEmpty())
            Pop();
    }

    bool IsAdded(int a, int b) const
    {
        for (const auto& e : m_added)
            if ((e.first == a && e.second == b) || (e.first == b && e.second == a))
                return true;
        return false;
    }

    bool TryFrom(int t1, int t2)
    {
        const std::size_t mark = m_log.size();
        m_bestGain = kLinKernighanMinGain;
        m_bestMark = 0;
        m_found = false;
        m_added.clear();
        Step(1, t1, t2, D(t1, t2));
        if (!m_found)
            return false;
        Undo(m_bestMark);
        m_length -= m_bestGain;
        for (std::size_t k = mark; k < m_log.size(); ++k)
            for (int c : {m_log[k].a, m_log[k].b, m_log[k].c, m_log[k].d})
                Push(c);
        if (!m_keepLog)
            m_log.clear();
        return true;
    }

    struct Choice {
        double value;
        int32_t t3, t4;
        bool alternate;
    };

    // Remembers the tour if it is the best closing found so far.
    void Closed(double gain)
    {
        if (gain > m_bestGain) {
            m_bestGain = gain;
            m_bestMark = m_log.size();
            m_found = true;
        }
    }

    // The tour holds the edge (t1,t2) that closes the exchange so far;
    // `gain` is what the exchange saved without that edge.
    void Step(int level, int t1, int t2, double gain)
    {
        const bool fwd = m_order.Next(t1) == t2;
        const int t2succ = Succ(t2, fwd);
        std::vector<Choice>& choices = m_choices[static_cast<std::size_t>(std::min(level, kLevels - 1))];
        choices.clear();
        const int32_t* near = m_near.Of(t2);
        for (int r = 0; r < m_near.Width(); ++r) {
            const int t3 = near[r];
            const double g1 = gain - D(t2, t3);
            if (g1 <= 0.0)
                break;
            if (t3 == t1 || t3 == t2succ)
                continue;
            const int t4 = Pred(t3, fwd);
            if (!IsAdded(t3, t4))
                choices.push_back({g1 + D(t3, t4), t3, t4, false});
            if (level == 1) {
                const int t4b = Succ(t3, fwd);
                if (t4b != t1)
                    choices.push_back({g1 + D(t3, t4b), t3, t4b, true});
            }
        }
        std::sort(choices.begin(), choices.end(), [](const Choice& x, const Choice& y) {
            if (x.value != y.value)
                return x.value > y.value;
            if (x.t3 != y.t3)
                return x.t3 < y.t3;
            return x.alternate < y.alternate;
        });
        const int breadth = level == 1 ? 10 : level == 2 ? 3 : 1;
        int tried = 0;
        // A copy: deeper levels reuse the vector of their level.
        const std::size_t count = choices.size();
        for (std::size_t k = 0; k < count && tried < breadth; ++k) {
            const Choice ch = m_choices[static_cast<std::size_t>(std::min(level, kLevels - 1))][k];
            ++tried;
            const int t3 = ch.t3, t4 = ch.t4;
            const double g1 = ch.value - D(t3, t4);
            if (!ch.alternate) {
                const std::size_t here = m_log.size();
                Apply(t1, t2, t4, t3);
                m_added.emplace_back(t2, t3);
                const double g = ch.value;
                Closed(g - D(t4, t1));
                if (level < kMaxDepth)
                    Step(level + 1, t1, t4, g);
                if (m_found)
                    return;
                Undo(here);
                m_added.pop_back();
            } else if (Alternate(t1, t2, t3, t4, g1 + D(t3, t4))) {
                return;
            }
        }
    }

    // The second choice at the second level: t4 after t3, so that closing
    // needs a third exchange (t5,t6) with t5 between t2 and t3.
    bool Alternate(int t1, int t2, int t3, int t4, double gain)
    {
        // Undoing an earlier choice may have turned the tour round.
        const bool fwd = m_order.Next(t1) == t2;
        struct Third {
            double value;
            int32_t t5, t6;
            bool after;
        };
        Third thirds[64];
        int count = 0;
        const int32_t* near = m_near.Of(t4);
        for (int r = 0; r < m_near.Width() && count + 2 <= 64; ++r) {
            const int t5 = near[r];
            const double g2 = gain - D(t4, t5);
            if (g2 <= 0.0)
                break;
            if (t5 == t3 || !Between(t2, t5, t3, fwd))
                continue;
            thirds[count++] = {g2 + D(t5, Succ(t5, fwd)), t5, Succ(t5, fwd), true};
            if (t5 != t2)
                thirds[count++] = {g2 + D(t5, Pred(t5, fwd)), t5, Pred(t5, fwd), false};
        }
        std::sort(thirds, thirds + count, [](const Third& x, const Third& y) {
            if (x.value != y.value)
                return x.value > y.value;
            if (x.t5 != y.t5)
                return x.t5 < y.t5;
            return x.after < y.after;
        });
        for (int k = 0; k < count && k < 3; ++k) {
            const Third& th = thirds[k];
            const int t5 = th.t5, t6 = th.t6;
            const std::size_t here = m_log.size();
            if (th.after) {
                // t1 [t2..t5][t6..t3] t4 becomes t1 [t6..t3][t2..t5] t4.
                Apply(t1, t2, t3, t4);
                Apply(t1, t3, t6, t5);
                Apply(t3, t5, t2, t4);
            } else {
                // t1 [t2..t6][t5..t3] t4 becomes t1 [t6..t2][t3..t5] t4.
                Apply(t1, t2, t6, t5);
                Apply(t2, t5, t3, t4);
            }
            m_added.emplace_back(t2, t3);
            m_added.emplace_back(t4, t5);
            const double g = th.value;
            Closed(g - D(t6, t1));
            Step(3, t1, t6, g);
            if (m_found)
                return true;
            Undo(here);
            m_added.pop_back();
            m_added.pop_back();
        }
        return false;
    }

    // Four cities near a random one, by a short walk over the candidates;
    // false when the walk did not find four different ones.
    bool ChooseKick(CKickRandom& random, int p[4])
    {
        const int width = m_near.Width();
        for (int attempt = 0; attempt < 16; ++attempt) {
            p[0] = static_cast<int>(random.Below(static_cast<uint32_t>(m_n)));
            int at = p[0];
            bool distinct = true;
            for (int k = 1; k < 4 && distinct; ++k) {
                const int steps = 1 + static_cast<int>(random.Below(3));
                for (int s = 0; s < steps; ++s)
                    at = m_near.Of(at)[random.Below(static_cast<uint32_t>(width))];
                p[k] = at;
                for (int j = 0; j < k; ++j)
                    distinct = distinct && p[j] != at;
            }
            if (distinct)
                return true;
        }
        return false;
    }

    // The tour A B C D, cut after p1..p4, becomes A D C B. "After" runs
    // from p1 to its neighbour of lower index, whichever way the
    // representation happens to run.
    void ApplyDoubleBridge(int p[4])
    {
        const int first = p[0];
        const bool fwd = m_order.Next(first) < m_order.Prev(first);
        std::sort(p + 1, p + 4, [&](int x, int y) { return Between(first, x, y, fwd); });
        const int b1 = Succ(p[0], fwd), c1 = Succ(p[1], fwd), d1 = Succ(p[2], fwd), a1 = Succ(p[3], fwd);
        double removed[4] = {D(p[0], b1), D(p[1], c1), D(p[2], d1), D(p[3], a1)};
        double added[4] = {D(p[0], d1), D(p[3], c1), D(p[2], b1), D(p[1], a1)};
        // Summed in an order that does not depend on which way the tour runs.
        std::sort(removed, removed + 4);
        std::sort(added, added + 4);
        m_length += (added[0] + added[1] + added[2] + added[3]) - (removed[0] + removed[1] + removed[2] + removed[3]);
        const int p1 = p[0], p2 = p[1], p3 = p[2], p4 = p[3];
        Apply(p1, b1, p4, a1);
        Apply(p1, p4, d1, p3);
        Apply(p4, p3, c1, p2);
        Apply(p3, p2, b1, a1);
        int ends[8] = {p1, p2, p3, p4, a1, b1, c1, d1};
        std::sort(ends, ends + 8);
        for (int c : ends)
            Push(c);
    }

    static constexpr int kMaxDepth = 50;
    static constexpr int kLevels = kMaxDepth + 4;

    const std::vector<CityPos>& m_c;
    const int m_n;
    Order m_order;
    const CNeighbourLists& m_near;
    double m_length;
    double m_lengthBeforeKick = 0.0;
    std::vector<char> m_queued;
    std::vector<int32_t> m_queue;
    std::size_t m_head = 0;
    const int32_t m_tour0;
    // Every round of a descent looks at the cities in the order of the tour
    // given, not of the tour now, which would depend on the representation.
    std::vector<int32_t> m_initial;
    std::vector<LkMove> m_log;
    bool m_keepLog = false;
    std::vector<std::pair<int32_t, int32_t>> m_added;
    std::vector<Choice> m_choices[kLevels];
    double m_bestGain = 0.0;
    std::size_t m_bestMark = 0;
    bool m_found = false;
};
