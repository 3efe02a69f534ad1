#include "CityTree.h"

#include <nanoflann.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The chosen cities as nanoflann sees them: point i is city members[i].
struct CityCloud {
    const std::vector<CityPos>* cities;
    const std::vector<int32_t>* members;
    std::size_t kdtree_get_point_count() const { return members->size(); }
    double kdtree_get_pt(std::size_t i, std::size_t dim) const
    {
        const CityPos& c = (*cities)[static_cast<std::size_t>((*members)[i])];
        return dim == 0 ? c.x : c.y;
    }
    template <class Box>
    bool kdtree_get_bbox(Box&) const
    {
        return false;
    }
};

using CityKdTree =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, CityCloud>, CityCloud, 2, uint32_t>;

// Keeps the nearest free city; also hands equally near points to addPoint,
// so that ties can go to the lower index whatever order the tree visits.
class NearestFreeResult {
public:
    NearestFreeResult(const std::vector<int32_t>& members, const std::vector<char>& free)
        : m_members(members), m_free(free)
    {
    }
    bool addPoint(double dist, uint32_t index)
    {
        const int32_t city = m_members[index];
        if (!m_free[static_cast<std::size_t>(city)])
            return true;
        if (dist < m_best || (dist == m_best && city < m_city)) {
            m_best = dist;
            m_city = city;
        }
        return true;
    }
    double worstDist() const
    {
        return m_city < 0 ? std::numeric_limits<double>::max()
                          : std::nextafter(m_best, std::numeric_limits<double>::max());
    }
    bool full() const { return m_city >= 0; }
    int City() const { return m_city; }

private:
    const std::vector<int32_t>& m_members;
    const std::vector<char>& m_free;
    double m_best = std::numeric_limits<double>::max();
    int32_t m_city = -1;
};

}  // namespace

namespace {

std::vector<int32_t> AllCities(std::size_t n)
{
    std::vector<int32_t> all(n);
    for (std::size_t i = 0; i < n; ++i)
        all[i] = static_cast<int32_t>(i);
    return all;
}

}  // namespace

CNeighbourLists::CNeighbourLists(const std::vector<CityPos>& cities, int count)
    : CNeighbourLists(cities, count, AllCities(cities.size()))
{
}

CNeighbourLists::CNeighbourLists(const std::vector<CityPos>& cities, int count, const std::vector<int32_t>& members)
{
    const int n = static_cast<int>(members.size());
    m_width = std::max(0, std::min(count, n - 1));
    m_ids.assign(static_cast<std::size_t>(n) * m_width, 0);
    if (m_width == 0)
        return;
    const CityCloud cloud{&cities, &members};
    CityKdTree tree(2, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(16));
    const std::size_t want = static_cast<std::size_t>(m_width) + 1;
    std::vector<uint32_t> found(want);
    std::vector<double> dist(want);
    std::vector<std::pair<double, int32_t>> row;
    // In the tree's own order, so that one query finds the nodes of the last
    // still in the cache.
    for (const uint32_t at32 : tree.vAcc) {
        const int i = static_cast<int>(at32);
        const CityPos& at = cities[static_cast<std::size_t>(members[i])];
        const double q[2] = {at.x, at.y};
        nanoflann::KNNResultSet<double, uint32_t, std::size_t> result(want);
        result.init(found.data(), dist.data());
        tree.findNeighbors(result, q, nanoflann::SearchParams());
        row.clear();
        for (std::size_t r = 0; r < result.size(); ++r) {
            const int32_t j = members[found[r]];
            if (j != members[i])
                row.emplace_back(CityDistance(at, cities[static_cast<std::size_t>(j)]), j);
        }
        std::sort(row.begin(), row.end());
        row.resize(static_cast<std::size_t>(m_width));
        int32_t* out = m_ids.data() + static_cast<std::size_t>(i) * m_width;
        for (int r = 0; r < m_width; ++r)
            out[r] = row[r].second;
    }
}

namespace {

// Which quarter round `at` the city `c` lies in; each other place, the same
// place too, in exactly one.
int Quadrant(const CityPos& at, const CityPos& c)
{
    const bool right = c.x > at.x || (c.x == at.x && c.y >= at.y);
    const bool up = c.y > at.y || (c.y == at.y && c.x < at.x);
    return (right ? 1 : 0) + (up ? 2 : 0);
}

}  // namespace

CNeighbourLists::CNeighbourLists(const std::vector<CityPos>& cities, int count, int quadrantCount)
{
    const int n = static_cast<int>(cities.size());
    m_width = std::max(0, std::min(count, n - 1));
    m_ids.assign(static_cast<std::size_t>(n) * m_width, 0);
    if (m_width == 0)
        return;
    quadrantCount = std::min(quadrantCount, m_width);
    const std::vector<int32_t> members = AllCities(cities.size());
    const CityCloud cloud{&cities, &members};
    CityKdTree tree(2, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(16));
    // Ranks per quadrant needed to find quadrantCount of them in rounds.
    const int perQuadrant = (quadrantCount + 3) / 4;
    std::vector<uint32_t> found;
    std::vector<double> dist;
    std::vector<std::pair<double, int32_t>> near, chosen;
    std::vector<std::pair<std::pair<int, double>, int32_t>> ranked;
    std::vector<char> taken(static_cast<std::size_t>(n), 0);
    for (const uint32_t at32 : tree.vAcc) {
        const int i = static_cast<int>(at32);
        const CityPos& at = cities[static_cast<std::size_t>(i)];
        const double q[2] = {at.x, at.y};
        // Look wider until every quarter has its share or the search is
        // as wide as it is allowed to be.
        for (std::size_t want = std::min<std::size_t>(n, 3 * m_width + 1);;) {
            found.resize(want);
            dist.resize(want);
            nanoflann::KNNResultSet<double, uint32_t, std::size_t> result(want);
            result.init(found.data(), dist.data());
            tree.findNeighbors(result, q, nanoflann::SearchParams());
            near.clear();
            for (std::size_t r = 0; r < result.size(); ++r)
                if (static_cast<int>(found[r]) != i)
                    near.emplace_back(CityDistance(at, cities[found[r]]), static_cast<int32_t>(found[r]));
            std::sort(near.begin(), near.end());
            int inQuadrant[4] = {0, 0, 0, 0};
            for (const auto& e : near)
                ++inQuadrant[Quadrant(at, cities[static_cast<std::size_t>(e.second)])];
            const bool enough = std::all_of(inQuadrant, inQuadrant + 4, [&](int k) { return k >= perQuadrant; });
            if (enough || want >= static_cast<std::size_t>(n) || want >= 256)
                break;
            want = std::min<std::size_t>(n, want * 4);
        }
        ranked.clear();
        int rank[4] = {0, 0, 0, 0};
        for (const auto& e : near) {
            const int k = Quadrant(at, cities[static_cast<std::size_t>(e.second)]);
            ranked.push_back({{rank[k]++, e.first}, e.second});
        }
        std::sort(ranked.begin(), ranked.end());
        chosen.clear();
        for (std::size_t r = 0; r < ranked.size() && static_cast<int>(chosen.size()) < quadrantCount; ++r) {
            chosen.emplace_back(ranked[r].first.second, ranked[r].second);
            taken[static_cast<std::size_t>(ranked[r].second)] = 1;
        }
        for (std::size_t r = 0; r < near.size() && static_cast<int>(chosen.size()) < m_width; ++r)
            if (!taken[static_cast<std::size_t>(near[r].second)])
                chosen.push_back(near[r]);
        for (const auto& e : chosen)
            taken[static_cast<std::size_t>(e.second)] = 0;
        std::sort(chosen.begin(), chosen.end());
        int32_t* out = m_ids.data() + static_cast<std::size_t>(i) * m_width;
        for (int r = 0; r < m_width; ++r)
            out[r] = chosen[static_cast<std::size_t>(r)].second;
    }
}

struct CNearestFree::Tree {
    std::vector<int32_t> members;
    CityCloud cloud;
    CityKdTree index;
    Tree(const std::vector<CityPos>& cities, std::vector<int32_t> m)
        : members(std::move(m)), cloud{&cities, &members}, index(2, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(16))
    {
    }
};

CNearestFree::CNearestFree(const std::vector<CityPos>& cities, std::vector<int32_t> members)
    : m_cities(cities), m_members(std::move(members)), m_free(cities.size(), 0)
{
    for (int32_t c : m_members)
        m_free[static_cast<std::size_t>(c)] = 1;
    m_freeCount = static_cast<int>(m_members.size());
    Rebuild();
}

CNearestFree::~CNearestFree() = default;

void CNearestFree::Take(int city)
{
    if (!m_free[static_cast<std::size_t>(city)])
        return;
    m_free[static_cast<std::size_t>(city)] = 0;
    --m_freeCount;
    ++m_takenInTree;
    // Taken points still cost time in every search that passes them.
    if (m_tree && m_takenInTree * 2 > static_cast<int>(m_tree->members.size()) && m_freeCount > 0)
        Rebuild();
}

void CNearestFree::Rebuild()
{
    std::vector<int32_t> live;
    live.reserve(static_cast<std::size_t>(m_freeCount));
    for (int32_t c : m_members)
        if (m_free[static_cast<std::size_t>(c)])
            live.push_back(c);
    m_members = live;
    m_tree.reset();
    if (!live.empty())
        m_tree = std::make_unique<Tree>(m_cities, std::move(live));
    m_takenInTree = 0;
}

int CNearestFree::Nearest(const CityPos& at)
{
    if (m_freeCount == 0 || !m_tree)
        return -1;
    const double q[2] = {at.x, at.y};
    NearestFreeResult result(m_tree->members, m_free);
    m_tree->index.findNeighbors(result, q, nanoflann::SearchParams());
    return result.City();
}
