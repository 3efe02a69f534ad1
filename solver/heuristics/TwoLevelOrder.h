#pragma once
// The tour as a cycle of segments of about √n cities each, every segment a
// small array with a reversed bit (a two-level list). A move turns a short
// path round inside its segment, or else splits at most two segments and
// turns a run of whole segments round by their bits: about √n either way.
// Same calls as CArrayOrder (TourOrder.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

class CTwoLevelOrder {
public:
    explicit CTwoLevelOrder(const std::vector<int32_t>& tour)
        : m_n(static_cast<int>(tour.size())), m_seg(tour.size()), m_idx(tour.size())
    {
        m_target = std::max(8, static_cast<int>(std::sqrt(static_cast<double>(m_n))));
        Build(tour);
    }

    int Next(int c) const
    {
        const Segment& s = m_segs[static_cast<std::size_t>(m_seg[static_cast<std::size_t>(c)])];
        const int i = m_idx[static_cast<std::size_t>(c)];
        if (!s.rev)
            return i + 1 < static_cast<int>(s.v.size()) ? s.v[static_cast<std::size_t>(i) + 1] : First(s.next);
        return i > 0 ? s.v[static_cast<std::size_t>(i) - 1] : First(s.next);
    }
    int Prev(int c) const
    {
        const Segment& s = m_segs[static_cast<std::size_t>(m_seg[static_cast<std::size_t>(c)])];
        const int i = m_idx[static_cast<std::size_t>(c)];
        if (!s.rev)
            return i > 0 ? s.v[static_cast<std::size_t>(i) - 1] : Last(s.prev);
        return i + 1 < static_cast<int>(s.v.size()) ? s.v[static_cast<std::size_t>(i) + 1] : Last(s.prev);
    }
    bool Between(int a, int b, int c) const
    {
        const int64_t total = static_cast<int64_t>(m_segs.size()) * (m_n + 1);
        const int64_t pa = Ord(a);
        int64_t pb = Ord(b) - pa, pc = Ord(c) - pa;
        if (pb < 0)
            pb += total;
        if (pc < 0)
            pc += total;
        return pb <= pc;
    }
    void Move(int a, int b, int c, int d)
    {
        // Turn round the path b..c, or the rest d..a, whichever is cheaper.
        const int sb = m_seg[static_cast<std::size_t>(b)], sc = m_seg[static_cast<std::size_t>(c)];
        const int sd = m_seg[static_cast<std::size_t>(d)], sa = m_seg[static_cast<std::size_t>(a)];
        const bool bcInside = sb == sc && Offset(b) <= Offset(c);
        const bool daInside = sd == sa && Offset(d) <= Offset(a);
        if (bcInside && (!daInside || Offset(c) - Offset(b) <= Offset(a) - Offset(d))) {
            ReverseInside(sb, b, c);
            return;
        }
        if (daInside) {
            ReverseInside(sd, d, a);
            return;
        }
        Split(b);
        Split(d);
        const int S = static_cast<int>(m_segs.size());
        const int fb = m_seg[static_cast<std::size_t>(b)], lc = m_seg[static_cast<std::size_t>(c)];
        const int fd = m_seg[static_cast<std::size_t>(d)], la = m_seg[static_cast<std::size_t>(a)];
        const int countBC = (Rank(lc) - Rank(fb) + S) % S + 1;
        if (2 * countBC <= S)
            ReverseSegments(fb, lc, countBC);
        else
            ReverseSegments(fd, la, S - countBC);
        // Splits add segments; now and then they are made even again.
        if (S > 3 * m_baseCount + 8)
            Rebuild();
    }
    void WriteTo(std::vector<int32_t>& tour) const
    {
        int c = tour[0];
        for (int i = 0; i < m_n; ++i, c = Next(c))
            tour[static_cast<std::size_t>(i)] = c;
    }

private:
    struct Segment {
        std::vector<int32_t> v;
        bool rev = false;
        int rank = 0;
        int next = 0, prev = 0;
    };

    int First(int s) const
    {
        const Segment& g = m_segs[static_cast<std::size_t>(s)];
        return g.rev ? g.v.back() : g.v.front();
    }
    int Last(int s) const
    {
        const Segment& g = m_segs[static_cast<std::size_t>(s)];
        return g.rev ? g.v.front() : g.v.back();
    }
    int Rank(int s) const { return m_segs[static_cast<std::size_t>(s)].rank; }
    // Place of a city in its segment, counted along the tour.
    int Offset(int c) const
    {
        const Segment& s = m_segs[static_cast<std::size_t>(m_seg[static_cast<std::size_t>(c)])];
        const int i = m_idx[static_cast<std::size_t>(c)];
        return s.rev ? static_cast<int>(s.v.size()) - 1 - i : i;
    }
    int64_t Ord(int c) const
    {
        return static_cast<int64_t>(Rank(m_seg[static_cast<std::size_t>(c)])) * (m_n + 1) + Offset(c);
    }

    void Rebuild()
    {
        std::vector<int32_t> tour;
        tour.reserve(static_cast<std::size_t>(m_n));
        int at = 0;
        for (std::size_t k = 0; k < m_segs.size(); ++k, at = m_segs[static_cast<std::size_t>(at)].next) {
            const Segment& g = m_segs[static_cast<std::size_t>(at)];
            if (g.rev)
                tour.insert(tour.end(), g.v.rbegin(), g.v.rend());
            else
                tour.insert(tour.end(), g.v.begin(), g.v.end());
        }
        Build(tour);
    }

    void Build(const std::vector<int32_t>& tour)
    {
        m_segs.clear();
        const int count = std::max(1, (m_n + m_target - 1) / m_target);
        m_baseCount = count;
        m_segs.resize(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            Segment& s = m_segs[static_cast<std::size_t>(k)];
            const int from = static_cast<int>(static_cast<int64_t>(m_n) * k / count);
            const int to = static_cast<int>(static_cast<int64_t>(m_n) * (k + 1) / count);
            s.v.assign(tour.begin() + from, tour.begin() + to);
            s.rev = false;
            s.rank = k;
            s.next = (k + 1) % count;
            s.prev = (k + count - 1) % count;
            for (int i = 0; i < to - from; ++i) {
                m_seg[static_cast<std::size_t>(s.v[static_cast<std::size_t>(i)])] = k;
                m_idx[static_cast<std::size_t>(s.v[static_cast<std::size_t>(i)])] = i;
            }
        }
    }

    // Turns the path x..y round, both in segment s with x not after y.
    void ReverseInside(int s, int x, int y)
    {
        Segment& g = m_segs[static_cast<std::size_t>(s)];
        int lo = m_idx[static_cast<std::size_t>(x)], hi = m_idx[static_cast<std::size_t>(y)];
        if (lo > hi)
            std::swap(lo, hi);
        for (; lo < hi; ++lo, --hi) {
            std::swap(g.v[static_cast<std::size_t>(lo)], g.v[static_cast<std::size_t>(hi)]);
            m_idx[static_cast<std::size_t>(g.v[static_cast<std::size_t>(lo)])] = lo;
            m_idx[static_cast<std::size_t>(g.v[static_cast<std::size_t>(hi)])] = hi;
        }
    }

    // Makes x the first city of its segment along the tour, by moving the
    // cities before it into a new segment in front, or the cities from it
    // on into a new segment behind, whichever is fewer.
    void Split(int x)
    {
        const int s = m_seg[static_cast<std::size_t>(x)];
        const int o = Offset(x);
        if (o == 0)
            return;
        const int t = static_cast<int>(m_segs.size());
        m_segs.emplace_back();
        Segment& g = m_segs[static_cast<std::size_t>(s)];
        Segment& h = m_segs[static_cast<std::size_t>(t)];
        const int size = static_cast<int>(g.v.size());
        h.rev = g.rev;
        const bool headMoves = 2 * o <= size;
        // In stored order the head (tour offsets 0..o-1) is the front part
        // of an unreversed segment and the back part of a reversed one.
        const int cut = g.rev ? size - o : o;
        const bool frontMoves = headMoves != g.rev;
        if (frontMoves) {
            h.v.assign(g.v.begin(), g.v.begin() + cut);
            g.v.erase(g.v.begin(), g.v.begin() + cut);
            for (int i = 0; i < static_cast<int>(g.v.size()); ++i)
                m_idx[static_cast<std::size_t>(g.v[static_cast<std::size_t>(i)])] = i;
        } else {
            h.v.assign(g.v.begin() + cut, g.v.end());
            g.v.resize(static_cast<std::size_t>(cut));
        }
        for (int i = 0; i < static_cast<int>(h.v.size()); ++i) {
            m_seg[static_cast<std::size_t>(h.v[static_cast<std::size_t>(i)])] = t;
            m_idx[static_cast<std::size_t>(h.v[static_cast<std::size_t>(i)])] = i;
        }
        // Link t in front of s (it holds the head) or behind it.
        if (headMoves) {
            h.prev = g.prev;
            h.next = s;
            m_segs[static_cast<std::size_t>(g.prev)].next = t;
            g.prev = t;
        } else {
            h.next = g.next;
            h.prev = s;
            m_segs[static_cast<std::size_t>(g.next)].prev = t;
            g.next = t;
        }
        // Ranks only need to rise along the tour from some segment on.
        const int S = static_cast<int>(m_segs.size());
        for (int k = 0, at = t; k < S; ++k, at = m_segs[static_cast<std::size_t>(at)].next)
            m_segs[static_cast<std::size_t>(at)].rank = k;
    }

    // Turns round the run of `count` whole segments from `first` to `last`.
    void ReverseSegments(int first, int last, int count)
    {
        const int S = static_cast<int>(m_segs.size());
        const int before = m_segs[static_cast<std::size_t>(first)].prev;
        const int after = m_segs[static_cast<std::size_t>(last)].next;
        const int firstRank = Rank(first);
        for (int k = 0, at = first; k < count; ++k) {
            Segment& g = m_segs[static_cast<std::size_t>(at)];
            const int next = g.next;
            std::swap(g.next, g.prev);
            g.rev = !g.rev;
            at = next;
        }
        m_segs[static_cast<std::size_t>(before)].next = last;
        m_segs[static_cast<std::size_t>(last)].prev = before;
        m_segs[static_cast<std::size_t>(first)].next = after;
        m_segs[static_cast<std::size_t>(after)].prev = first;
        for (int k = 0, at = last; k < count; ++k, at = m_segs[static_cast<std::size_t>(at)].next)
            m_segs[static_cast<std::size_t>(at)].rank = (firstRank + k) % S;
    }

    const int m_n;
    int m_target = 8;
    int m_baseCount = 1;
    std::vector<Segment> m_segs;
    std::vector<int32_t> m_seg;
    std::vector<int32_t> m_idx;
};
