#include "CityTree.h"

#include <algorithm>
#include <deque>

namespace {

// Gains below this are rounding, not improvement; it keeps a move and its
// undoing from both looking better.
constexpr double kMinGain = 1e-10;

// A tour in an array with the position of every city, so that the
// neighbours of a city in the tour are found at once.
class CArrayTour {
public:
    explicit CArrayTour(std::vector<int32_t>& tour) : t(tour), n(static_cast<int>(tour.size())), pos(tour.size())
    {
        for (int i = 0; i < n; ++i)
            pos[t[i]] = i;
    }
    int Next(int c) const { return t[Wrap(pos[c] + 1)]; }
    int Prev(int c) const { return t[Wrap(pos[c] - 1 + n)]; }
    // Reverses the path from city a forward to city b. Reversing the rest of
    // the tour instead gives the same cycle; the shorter side is turned.
    void ReversePath(int a, int b)
    {
        int i = pos[a], j = pos[b];
        int len = j - i + 1;
        if (len <= 0)
            len += n;
        if (2 * len > n) {
            i = Wrap(j + 1);
            j = Wrap(pos[a] - 1 + n);
            len = n - len;
        }
        for (int k = 0; k < len / 2; ++k) {
            std::swap(t[i], t[j]);
            pos[t[i]] = i;
            pos[t[j]] = j;
            i = Wrap(i + 1);
            j = Wrap(j - 1 + n);
        }
    }
private:
    int Wrap(int i) const { return i >= n ? i - n : i; }
    std::vector<int32_t>& t;
    const int n;
    std::vector<int32_t> pos;
};

// A tour as links both ways: moving a short run anywhere costs the same
// however far it goes.
class CLinkedTour {
public:
    explicit CLinkedTour(const std::vector<int32_t>& tour) : n(static_cast<int>(tour.size())), next(tour.size()), prev(tour.size())
    {
        for (int i = 0; i < n; ++i) {
            const int a = tour[i], b = tour[i + 1 == n ? 0 : i + 1];
            next[a] = b;
            prev[b] = a;
        }
    }
    int Next(int c) const { return next[c]; }
    int Prev(int c) const { return prev[c]; }
    // Moves the `len` cities from `first` onwards to just after city w,
    // turned round when `reversed`.
    void MoveRun(int first, int len, int w, bool reversed)
    {
        int run[3] = {first, first, first};
        for (int k = 1; k < len; ++k)
            run[k] = next[run[k - 1]];
        const int p = prev[first], nx = next[run[len - 1]];
        next[p] = nx;
        prev[nx] = p;
        const int after = next[w];
        int lead = run[0], tail = run[len - 1];
        if (reversed) {
            for (int k = 0; k < len; ++k)
                std::swap(next[run[k]], prev[run[k]]);
            std::swap(lead, tail);
        }
        next[w] = lead;
        prev[lead] = w;
        next[tail] = after;
        prev[after] = tail;
    }
    // The cycle into `tour`, from the city it started with.
    void WriteTo(std::vector<int32_t>& tour) const
    {
        int c = tour[0];
        for (int i = 0; i < n; ++i, c = next[c])
            tour[i] = c;
    }

private:
    const int n;
    std::vector<int32_t> next, prev;
};

// The cities whose surroundings changed and must be looked at again; a
// city not queued has its don't-look bit set.
class CWorkQueue {
public:
    explicit CWorkQueue(const std::vector<int32_t>& tour) : m_queued(tour.size(), 1), m_cities(tour.begin(), tour.end())
    {
    }
    bool Empty() const { return m_cities.empty(); }
    int Pop()
    {
        const int c = m_cities.front();
        m_cities.pop_front();
        m_queued[c] = 0;
        return c;
    }
    void Push(int c)
    {
        if (!m_queued[c]) {
            m_queued[c] = 1;
            m_cities.push_back(c);
        }
    }
    // Share of the cities settled, never going back.
    double Share()
    {
        const double now = 1.0 - static_cast<double>(m_cities.size()) / m_queued.size();
        m_best = std::max(m_best, now);
        return m_best;
    }

private:
    std::vector<char> m_queued;
    std::deque<int32_t> m_cities;
    double m_best = 0.0;
};

class CTwoOpt {
public:
    CTwoOpt(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, const CNeighbourLists& lists)
        : c(cities), tour(tour), near(lists)
    {
    }
    double D(int a, int b) const { return CityDistance(c[a], c[b]); }

    // One improving move around a, if there is one.
    bool ImproveAt(int a, CWorkQueue& queue)
    {
        for (int dir = 0; dir < 2; ++dir) {
            const int b = dir == 0 ? tour.Next(a) : tour.Prev(a);
            const double dab = D(a, b);
            const int32_t* list = near.Of(a);
            for (int r = 0; r < near.Width(); ++r) {
                const int x = list[r];
                const double dax = D(a, x);
                // A new edge at a no shorter than the old one: the move must
                // be found from its other end.
                if (dax >= dab)
                    break;
                const int y = dir == 0 ? tour.Next(x) : tour.Prev(x);
                if (x == b || y == a)
                    continue;
                if (dab + D(x, y) - dax - D(b, y) <= kMinGain)
                    continue;
                // Old edges (a,b) and (x,y) become (a,x) and (b,y).
                if (dir == 0)
                    tour.ReversePath(b, x);
                else
                    tour.ReversePath(a, y);
                for (int city : {a, b, x, y})
                    queue.Push(city);
                return true;
            }
        }
        return false;
    }

    const std::vector<CityPos>& c;
    CArrayTour tour;
    const CNeighbourLists& near;
};

class COrOpt {
public:
    COrOpt(const std::vector<CityPos>& cities, const std::vector<int32_t>& tour, const CNeighbourLists& lists)
        : c(cities), n(static_cast<int>(tour.size())), tour(tour), near(lists)
    {
    }
    double D(int a, int b) const { return CityDistance(c[a], c[b]); }

    // One improving move of a run that ends at a, if there is one: the run is
    // cut out, its neighbours joined, and it goes between a neighbour u of a
    // and a tour neighbour v of u, with a next to u.
    bool ImproveAt(int a, CWorkQueue& queue)
    {
        for (int len = 1; len <= 3 && n >= len + 3; ++len) {
            for (int side = 0; side < (len == 1 ? 1 : 2); ++side) {
                // side 0: the run goes forward from a; side 1: it ends at a.
                int run[3];
                run[0] = a;
                for (int k = 1; k < len; ++k)
                    run[k] = side == 0 ? tour.Next(run[k - 1]) : tour.Prev(run[k - 1]);
                const int s1 = side == 0 ? a : run[len - 1];
                const int s2 = side == 0 ? run[len - 1] : a;
                const int other = run[len - 1];
                const int p = tour.Prev(s1), nx = tour.Next(s2);
                const double removed = D(p, s1) + D(s2, nx) - D(p, nx);
                // A single city costs at least nothing to put back in.
                if (len == 1 && removed <= kMinGain)
                    continue;
                auto inRun = [&](int x) { return x == run[0] || (len > 1 && x == run[1]) || (len > 2 && x == run[2]); };
                const int32_t* list = near.Of(a);
                for (int r = 0; r < near.Width(); ++r) {
                    const int u = list[r];
                    if (inRun(u))
                        continue;
                    const double dau = D(a, u);
                    for (int forward = 0; forward < 2; ++forward) {
                        const int v = forward ? tour.Next(u) : tour.Prev(u);
                        if (inRun(v))
                            continue;
                        const double added = dau + D(other, v) - D(u, v);
                        if (removed - added <= kMinGain)
                            continue;
                        // Forward from the first of u, v: a or the far end.
                        const int w = forward ? u : v;
                        const int lead = forward ? a : other;
                        tour.MoveRun(s1, len, w, lead != s1);
                        for (int city : {p, nx, s1, s2, u, v})
                            queue.Push(city);
                        return true;
                    }
                }
            }
        }
        return false;
    }

    const std::vector<CityPos>& c;
    const int n;
    CLinkedTour tour;
    const CNeighbourLists& near;
};

// Don't-look bits only wake the cities at the ends of a move, which can
// miss a move that a neighbour's change made possible; so the rounds go on,
// every city awake at the start of each, until a round finds nothing.
template <class Method>
bool RunToLocalOptimum(Method& method, const std::vector<int32_t>& tour, bool& improved,
                       const HeuristicControl& control)
{
    improved = false;
    CWorkTicker ticker(control);
    for (bool moved = true; moved;) {
        moved = false;
        CWorkQueue queue(tour);
        while (!queue.Empty()) {
            const int a = queue.Pop();
            while (method.ImproveAt(a, queue)) {
                moved = true;
                if (!ticker.Step([&] { return queue.Share(); }))
                    return false;
            }
            if (!ticker.Step([&] { return queue.Share(); }))
                return false;
        }
        improved = improved || moved;
    }
    return true;
}

}  // namespace

bool TwoOptImprove(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, bool& improved,
                   const HeuristicControl& control, const CNeighbourLists& lists)
{
    improved = false;
    if (tour.size() < 4)
        return true;
    CTwoOpt method(cities, tour, lists);
    return RunToLocalOptimum(method, tour, improved, control);
}

bool OrOptImprove(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, bool& improved,
                  const HeuristicControl& control, const CNeighbourLists& lists)
{
    improved = false;
    if (tour.size() < 4)
        return true;
    COrOpt method(cities, tour, lists);
    const bool done = RunToLocalOptimum(method, tour, improved, control);
    method.tour.WriteTo(tour);
    return done;
}

bool TwoOptImprove(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, bool& improved,
                   const HeuristicControl& control, int neighbourCount)
{
    improved = false;
    if (tour.size() < 4)
        return true;
    return TwoOptImprove(cities, tour, improved, control, CNeighbourLists(cities, neighbourCount));
}

bool OrOptImprove(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, bool& improved,
                  const HeuristicControl& control, int neighbourCount)
{
    improved = false;
    if (tour.size() < 4)
        return true;
    return OrOptImprove(cities, tour, improved, control, CNeighbourLists(cities, neighbourCount));
}
