/*
 * Builds a tour from the city positions alone, in three ways: walking to the nearest unvisited
 * city, joining short edges into paths that are then chained, or sorting the cities along a
 * Hilbert curve. The greedy way records two links per city and turns them into a visiting order
 * only at the end. On a cancel all three return false; the greedy and curve methods then leave the
 * caller's tour untouched, the walk leaves the part built so far.
 */
#include "CityTree.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <tuple>

namespace {

struct CandidateEdge {
    double length;
    int32_t a, b;
    // Ties in length fall back to the city numbers, so the greedy order is definite whatever order
    // the edges were collected in.
    bool operator<(const CandidateEdge& o) const { return std::tie(length, a, b) < std::tie(o.length, o.a, o.b); }
};

class CDisjointSets {
public:
    explicit CDisjointSets(int n) : m_parent(static_cast<std::size_t>(n)) { std::iota(m_parent.begin(), m_parent.end(), 0); }
    int Find(int x)
    {
        while (m_parent[x] != x) {
            // Points each visited city at its grandparent, which shortens later searches: in the
            // chain 3-2-1-0, Find(3) hangs 3 on 1 and returns 0.
            m_parent[x] = m_parent[m_parent[x]];
            x = m_parent[x];
        }
        return x;
    }
    void Join(int a, int b) { m_parent[Find(a)] = Find(b); }

private:
    std::vector<int32_t> m_parent;
};

// The cycle that the two links of every city describe, from city 0.
void TourFromLinks(const std::vector<std::array<int32_t, 2>>& links, std::vector<int32_t>& tour)
{
    // Needs both links of each city set and all cities on one cycle. Each step avoids the link
    // leading back: links 0:{2,1}, 2:{1,0}, 1:{0,2} give 0, 2, 1.
    const int n = static_cast<int>(links.size());
    tour.resize(static_cast<std::size_t>(n));
    int prev = -1, cur = 0;
    for (int i = 0; i < n; ++i) {
        tour[i] = cur;
        const int next = links[cur][0] != prev ? links[cur][0] : links[cur][1];
        prev = cur;
        cur = next;
    }
}

// Hilbert index of (x, y) on a 2^16 grid.
uint64_t HilbertIndex(uint32_t x, uint32_t y)
{
    constexpr uint32_t side = 1u << 16;
    uint64_t d = 0;
    for (uint32_t s = side / 2; s > 0; s /= 2) {
        const uint32_t rx = (x & s) ? 1 : 0;
        const uint32_t ry = (y & s) ? 1 : 0;
        // Adds the cells of the quadrants the curve passes before this one; (rx, ry) = (0,0),
        // (0,1), (1,1), (1,0) are numbered 0 to 3. Thus (0, 0) gives 0 and (65535, 0) gives 2^32 -
        // 1.
        d += static_cast<uint64_t>(s) * s * ((3 * rx) ^ ry);
        // Turns the quadrant into the curve's standard position for the next finer bit, so that
        // consecutive indices stay neighbouring cells.
        if (ry == 0) {
            if (rx == 1) {
                x = side - 1 - x;
                y = side - 1 - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

bool TrivialTour(int n, std::vector<int32_t>& tour)
{
    if (n > 3)
        return false;
    tour.resize(static_cast<std::size_t>(n));
    std::iota(tour.begin(), tour.end(), 0);
    return true;
}

}  // namespace

bool NearestNeighbourTour(const std::vector<CityPos>& cities, int startCity, std::vector<int32_t>& tour,
                          const HeuristicControl& control)
{
    const int n = static_cast<int>(cities.size());
    if (startCity < 0 || startCity >= n)
        startCity = 0;
    if (n <= 1)
        return TrivialTour(n, tour);
    CWorkTicker ticker(control);
    const CNeighbourLists near(cities, kNeighbourCount);
    std::vector<int32_t> all(static_cast<std::size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    CNearestFree free(cities, all);
    tour.assign(1, startCity);
    tour.reserve(static_cast<std::size_t>(n));
    free.Take(startCity);
    int cur = startCity;
    for (int step = 1; step < n; ++step) {
        if (!ticker.Step([&] { return static_cast<double>(step) / n; }))
            return false;
        // A free city on the list nearer than its last entry is the nearest
        // of all; otherwise ask the tree.
        int next = -1;
        const int32_t* list = near.Of(cur);
        const double limit = CityDistance(cities[cur], cities[list[near.Width() - 1]]);
        for (int r = 0; r < near.Width(); ++r) {
            const int c = list[r];
            if (free.IsFree(c)) {
                // Rows run nearest first, so the first free entry decides. With list distances 1,
                // 2, 5, 5, a free city at 2 is taken, but one at 5 is left to the tree.
                if (CityDistance(cities[cur], cities[c]) < limit)
                    next = c;
                break;
            }
        }
        if (next < 0)
            next = free.Nearest(cities[cur]);
        free.Take(next);
        tour.push_back(next);
        cur = next;
    }
    return true;
}

bool GreedyTour(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, const HeuristicControl& control)
{
    const int n = static_cast<int>(cities.size());
    if (TrivialTour(n, tour))
        return true;
    CWorkTicker ticker(control);
    std::vector<std::array<int32_t, 2>> links(static_cast<std::size_t>(n), {-1, -1});
    std::vector<int8_t> degree(static_cast<std::size_t>(n), 0);
    // Degree counts the used link slots, so both cities must have a degree below 2 when this is
    // called.
    auto link = [&](int a, int b) {
        links[a][degree[a]++] = b;
        links[b][degree[b]++] = a;
    };
    CDisjointSets pieces(n);
    int joined = 0;
    // The cities of a place shared by more than a neighbour list holds are
    // joined first, in a path: edges of no length are the shortest there
    // are, and finding them through the lists would take a round for each
    // handful. Fewer are found by the rounds below.
    std::vector<int32_t> ends(static_cast<std::size_t>(n));
    std::iota(ends.begin(), ends.end(), 0);
    std::sort(ends.begin(), ends.end(), [&](int32_t a, int32_t b) {
        return std::tie(cities[a].x, cities[a].y, a) < std::tie(cities[b].x, cities[b].y, b);
    });
    for (int begin = 0, end = 0; begin < n; begin = end) {
        end = begin + 1;
        while (end < n && cities[ends[end]].x == cities[ends[begin]].x && cities[ends[end]].y == cities[ends[begin]].y)
            ++end;
        if (end - begin <= kNeighbourCount)
            continue;
        for (int i = begin + 1; i < end; ++i) {
            // A path over m cities takes m - 1 links and leaves two loose ends; joining the sets
            // too stops a later edge from closing it.
            link(ends[i - 1], ends[i]);
            pieces.Join(ends[i - 1], ends[i]);
            ++joined;
        }
    }
    if (ticker.Cancelled())
        return false;
    ends.clear();
    for (int c = 0; c < n; ++c)
        if (degree[c] < 2)
            ends.push_back(c);
    // Then among the loose ends of the pieces (at first, every city but the
    // inner ones of those paths), each with its nearest few; a handful of rounds leaves one path, or pieces
    // whose ends are joined nearest first below.
    for (int round = 0; round < 20 && joined < n - 1; ++round) {
        std::vector<CandidateEdge> edges;
        {
            // Cities with two links no longer fill the lists, so each round reaches farther. Row r
            // belongs to ends[r], while its entries are city numbers.
            const CNeighbourLists near(cities, kNeighbourCount, ends);
            edges.reserve(ends.size() * static_cast<std::size_t>(near.Width()));
            for (std::size_t r = 0; r < ends.size(); ++r) {
                const int i = ends[r];
                for (int k = 0; k < near.Width(); ++k) {
                    const int j = near.Of(static_cast<int>(r))[k];
                    if (pieces.Find(i) != pieces.Find(j))
                        edges.push_back({CityDistance(cities[i], cities[j]), std::min(i, j), std::max(i, j)});
                }
            }
        }
        std::sort(edges.begin(), edges.end());
        if (ticker.Cancelled())
            return false;
        const std::size_t total = edges.size();
        int added = 0;
        for (std::size_t e = 0; e < total && joined < n - 1; ++e) {
            if (!ticker.Step([&] { return 0.8 * joined / n; }))
                return false;
            const CandidateEdge& edge = edges[e];
            // Checked again because links made earlier in this round count: after 1-2 and 2-3, the
            // edge 1-3 would close a cycle and is refused.
            if (degree[edge.a] >= 2 || degree[edge.b] >= 2 || pieces.Find(edge.a) == pieces.Find(edge.b))
                continue;
            link(edge.a, edge.b);
            pieces.Join(edge.a, edge.b);
            ++joined;
            ++added;
        }
        // With no link made the ends are unchanged, and another round would only find the same
        // edges.
        if (added == 0)
            break;
        ends.clear();
        for (int c = 0; c < n; ++c)
            if (degree[c] < 2)
                ends.push_back(c);
    }

    // The far end of every piece's end; a lone city is both ends of its piece.
    ends.clear();
    std::vector<int32_t> otherEnd(static_cast<std::size_t>(n), -1);
    for (int c = 0; c < n; ++c) {
        if (degree[c] >= 2 || otherEnd[c] >= 0)
            continue;
        int prev = c, cur = c;
        if (degree[c] == 1) {
            cur = links[c][0];
            // Pieces contain no cycle, so the walk stops at the other end; marking both ends below
            // means each piece is walked once.
            while (degree[cur] == 2) {
                const int next = links[cur][0] != prev ? links[cur][0] : links[cur][1];
                prev = cur;
                cur = next;
            }
        }
        otherEnd[c] = cur;
        otherEnd[cur] = c;
        ends.push_back(c);
        if (cur != c)
            ends.push_back(cur);
    }
    // Chain the pieces: from the far end of each, on to the nearest free end.
    std::sort(ends.begin(), ends.end());
    const int first = ends.front();
    CNearestFree free(cities, ends);
    free.Take(first);
    int tail = otherEnd[first];
    // Without this the nearest free end to the tail would be the tail itself. A one-city piece has
    // its city taken twice here.
    free.Take(tail);
    for (;;) {
        if (!ticker.Step([&] { return 0.9; }))
            return false;
        const int next = free.Nearest(cities[tail]);
        if (next < 0)
            break;
        free.Take(next);
        link(tail, next);
        // A piece entered at one end is left from the other: with pieces 0..4 and 7..9, 4 links to
        // 7, the tail becomes 9, and 9 finally links to 0.
        tail = otherEnd[next];
        free.Take(tail);
    }
    link(tail, first);
    TourFromLinks(links, tour);
    return true;
}

bool SpaceFillingCurveTour(const std::vector<CityPos>& cities, std::vector<int32_t>& tour,
                           const HeuristicControl& control)
{
    const int n = static_cast<int>(cities.size());
    if (TrivialTour(n, tour))
        return true;
    CWorkTicker ticker(control);
    double minX = cities[0].x, maxX = minX, minY = cities[0].y, maxY = minY;
    for (const CityPos& c : cities) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    // A square, so the curve bends the same way in both directions.
    double side = std::max(maxX - minX, maxY - minY);
    // Cities all at one place have no extent; a side of 1 avoids dividing by zero and puts them in
    // cell (0, 0).
    if (!(side > 0.0))
        side = 1.0;
    const double scale = 65535.0 / side;
    std::vector<std::pair<uint64_t, int32_t>> keys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (!ticker.Step([&] { return 0.5 * i / n; }))
            return false;
        // Rounds to the nearest cell and clamps to the grid: with a side of 10, offset 5 gives
        // 32767.5 + 0.5 = 32768, and offset 10 is held at 65535.
        const auto gx = static_cast<uint32_t>(std::min(65535.0, std::max(0.0, (cities[i].x - minX) * scale + 0.5)));
        const auto gy = static_cast<uint32_t>(std::min(65535.0, std::max(0.0, (cities[i].y - minY) * scale + 0.5)));
        keys[i] = {HilbertIndex(gx, gy), i};
    }
    std::sort(keys.begin(), keys.end());
    if (ticker.Cancelled())
        return false;
    tour.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        tour[i] = keys[i].second;
    return true;
}
