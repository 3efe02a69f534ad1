/*
 * Finds near cities with k-d trees, in two ways. CNeighbourLists fills a flat table in its
 * constructors, m_width city numbers per row, ordered by distance and then by city index; the rows
 * come from a plain query, from a tree of distinct places when too many cities coincide, or from a
 * mix that gives each quarter round a city its share. CNearestFree answers queries while cities
 * are being taken: its tree holds places, a cursor per place yields the lowest free city there,
 * and Take rebuilds the tree once more than half its places are empty.
 */
#include "CityTree.h"

#include <nanoflann.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace {

// The chosen cities as nanoflann sees them: point i is city members[i].
struct CityCloud {
    // Both vectors are only pointed at, so they must outlive the tree and keep their contents
    // while it is in use.
    const std::vector<CityPos>* cities;
    const std::vector<int32_t>* members;
    std::size_t kdtree_get_point_count() const { return members->size(); }
    double kdtree_get_pt(std::size_t i, std::size_t dim) const
    {
        const CityPos& c = (*cities)[static_cast<std::size_t>((*members)[i])];
        return dim == 0 ? c.x : c.y;
    }
    // False tells nanoflann to work out the bounding box itself from the points.
    template <class Box>
    bool kdtree_get_bbox(Box&) const
    {
        return false;
    }
};

using CityKdTree =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, CityCloud>, CityCloud, 2, uint32_t>;

// Keeps the nearest place with a free city; also hands equally near points
// to addPoint, so that ties can go to the lower index whatever order the
// tree visits. `firstFree` gives a place's lowest free city, or -1.
template <class FirstFree>
class NearestFreeResult {
public:
    NearestFreeResult(const std::vector<int32_t>& places, FirstFree firstFree)
        : m_places(places), m_firstFree(firstFree)
    {
    }
    // `dist` is the squared distance from the tree's metric. True means "go on searching": a place
    // with no free city is passed over without ending the search or narrowing it.
    bool addPoint(double dist, uint32_t index)
    {
        // The tree numbers its points from 0 and m_places turns that into a place: with places {0,
        // 3, 7}, point 1 is place 3.
        const int32_t city = m_firstFree(m_places[index]);
        if (city < 0)
            return true;
        if (dist < m_best || (dist == m_best && city < m_city)) {
            m_best = dist;
            m_city = city;
        }
        return true;
    }
    // The tree hands over only points strictly nearer than this, so the bound is one step above
    // the best distance; with the best itself, an equally near city of lower index would never
    // reach addPoint. Until a city is found there is no bound.
    double worstDist() const
    {
        return m_city < 0 ? std::numeric_limits<double>::max()
                          : std::nextafter(m_best, std::numeric_limits<double>::max());
    }
    bool full() const { return m_city >= 0; }
    int City() const { return m_city; }

private:
    // A reference, so the tree that owns the places must not be rebuilt during a search.
    const std::vector<int32_t>& m_places;
    FirstFree m_firstFree;
    double m_best = std::numeric_limits<double>::max();
    int32_t m_city = -1;
};

// `members` sorted by place, then index: equal places become neighbours.
std::vector<int32_t> ByPlace(const std::vector<CityPos>& cities, std::vector<int32_t> members)
{
    // The index as last key makes the order total and puts the lowest city of each place first,
    // which FirstFree relies on.
    std::sort(members.begin(), members.end(), [&](int32_t a, int32_t b) {
        const CityPos& p = cities[static_cast<std::size_t>(a)];
        const CityPos& q = cities[static_cast<std::size_t>(b)];
        return std::tie(p.x, p.y, a) < std::tie(q.x, q.y, b);
    });
    return members;
}

// Exact comparison, matching the sort by x and y, so that cities at one place always form a single
// run.
bool SamePlace(const CityPos& a, const CityPos& b)
{
    return a.x == b.x && a.y == b.y;
}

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

// Row i belongs to members[i], but its entries are city numbers, not positions in `members`. The
// members are taken to be distinct.
CNeighbourLists::CNeighbourLists(const std::vector<CityPos>& cities, int count, const std::vector<int32_t>& members)
{
    const int n = static_cast<int>(members.size());
    // A city is not its own neighbour, so 4 members allow at most 3: a count of 10 gives width 3.
    // No members would give -1, hence the clamp to 0.
    m_width = std::max(0, std::min(count, n - 1));
    m_ids.assign(static_cast<std::size_t>(n) * m_width, 0);
    if (m_width == 0)
        return;
    // A few cities at one place cost the tree nothing; more than a row's
    // worth would make every query at that place visit them all.
    const std::vector<int32_t> byPlace = ByPlace(cities, members);
    std::size_t run = 1;
    for (std::size_t i = 1; i < byPlace.size(); ++i) {
        const bool same =
            SamePlace(cities[static_cast<std::size_t>(byPlace[i])], cities[static_cast<std::size_t>(byPlace[i - 1])]);
        run = same ? run + 1 : 1;
        // With width 5, a sixth city at one place sends the work to BuildOverPlaces. Below that
        // limit, a query for width + 1 points must find the city itself, since at most width
        // cities lie at distance 0; dropping it leaves exactly width others.
        if (run > static_cast<std::size_t>(m_width)) {
            BuildOverPlaces(cities, members);
            return;
        }
    }
    const CityCloud cloud{&cities, &members};
    CityKdTree tree(2, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(16));
    // One more than the width, as the query also finds the city it starts from.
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
            // The tree ranks by squared distance; the row is sorted again by CityDistance, with
            // the city index deciding between equals.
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

// Puts one point per distinct place in the tree and queries once per place, so coinciding cities
// share a search instead of each visiting all the others. Expects m_width above 0 and m_ids
// already sized.
void CNeighbourLists::BuildOverPlaces(const std::vector<CityPos>& cities, const std::vector<int32_t>& members)
{
    // Rows by place, each place's in ascending city order.
    const int n = static_cast<int>(members.size());
    // Row numbers are sorted rather than cities, so that each result can be written back to the
    // row its city has in `members`.
    std::vector<int32_t> rows(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r)
        rows[static_cast<std::size_t>(r)] = r;
    std::sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) {
        const int32_t ca = members[static_cast<std::size_t>(a)], cb = members[static_cast<std::size_t>(b)];
        const CityPos& p = cities[static_cast<std::size_t>(ca)];
        const CityPos& q = cities[static_cast<std::size_t>(cb)];
        return std::tie(p.x, p.y, ca) < std::tie(q.x, q.y, cb);
    });
    // Place g owns rows[begin[g]] up to, not including, rows[begin[g + 1]], and reps[g] is its
    // lowest city. Three cities at one place and two at the next give begin = {0, 3, 5}, the last
    // entry being the end mark.
    std::vector<int32_t> begin, reps;
    for (int i = 0; i < n; ++i) {
        const int32_t c = members[static_cast<std::size_t>(rows[static_cast<std::size_t>(i)])];
        if (i == 0 || !SamePlace(cities[static_cast<std::size_t>(c)], cities[static_cast<std::size_t>(reps.back())])) {
            begin.push_back(i);
            reps.push_back(c);
        }
    }
    begin.push_back(n);
    const std::size_t placeCount = reps.size();
    const CityCloud cloud{&cities, &reps};
    CityKdTree tree(2, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(16));
    // The width nearest places hold at least the width nearest other cities.
    const std::size_t want = std::min(static_cast<std::size_t>(m_width) + 1, placeCount);
    std::vector<uint32_t> found(want);
    std::vector<double> dist(want);
    std::vector<std::pair<double, int32_t>> row;
    for (std::size_t g = 0; g < placeCount; ++g) {
        const CityPos& at = cities[static_cast<std::size_t>(reps[g])];
        const double q[2] = {at.x, at.y};
        nanoflann::KNNResultSet<double, uint32_t, std::size_t> result(want);
        result.init(found.data(), dist.data());
        tree.findNeighbors(result, q, nanoflann::SearchParams());
        for (int i = begin[g]; i < begin[g + 1]; ++i) {
            const int32_t self = members[static_cast<std::size_t>(rows[static_cast<std::size_t>(i)])];
            row.clear();
            for (std::size_t f = 0; f < result.size(); ++f) {
                const std::size_t h = found[f];
                const double d = h == g ? 0.0 : CityDistance(at, cities[static_cast<std::size_t>(reps[h])]);
                // The lowest cities of each place are enough: no more than
                // the width of them can be on the row.
                int taken = 0;
                // The own city is skipped before it is counted, so it does not use up one of its
                // place's entries.
                for (int k = begin[h]; k < begin[h + 1] && taken < m_width; ++k) {
                    const int32_t c = members[static_cast<std::size_t>(rows[static_cast<std::size_t>(k)])];
                    if (c == self)
                        continue;
                    row.emplace_back(d, c);
                    ++taken;
                }
            }
            std::sort(row.begin(), row.end());
            int32_t* out = m_ids.data() + static_cast<std::size_t>(rows[static_cast<std::size_t>(i)]) * m_width;
            for (int r = 0; r < m_width; ++r)
                out[r] = row[static_cast<std::size_t>(r)].second;
        }
    }
}

namespace {

// Which quarter round `at` the city `c` lies in; each other place, the same
// place too, in exactly one.
int Quadrant(const CityPos& at, const CityPos& c)
{
    // The borders are shared out so that each half-axis falls to one quarter: straight up gives 3,
    // straight left 2, straight right 1 and straight down 0. The same place counts as 1.
    const bool right = c.x > at.x || (c.x == at.x && c.y >= at.y);
    const bool up = c.y > at.y || (c.y == at.y && c.x < at.x);
    return (right ? 1 : 0) + (up ? 2 : 0);
}

}  // namespace

// Of each row's m_width cities, up to quadrantCount are picked evenly from the four quarters and
// the rest are simply the nearest left. Row i is city i here. A quadrantCount of 0 gives plain
// nearest neighbours.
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
        // The key is rank within the quarter, then distance: the nearest of each quarter come
        // first, then the second nearest of each, and so on. A quarter that runs out leaves its
        // turns to the others.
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
        // `near` is sorted by distance, so the places left on the row go to the nearest cities not
        // picked by quarter.
        for (std::size_t r = 0; r < near.size() && static_cast<int>(chosen.size()) < m_width; ++r)
            if (!taken[static_cast<std::size_t>(near[r].second)])
                chosen.push_back(near[r]);
        // `taken` is shared by all the queries; clearing only the marks of this row avoids a sweep
        // over n entries per city.
        for (const auto& e : chosen)
            taken[static_cast<std::size_t>(e.second)] = 0;
        // The picks by quarter came in rank order; the row has to be in order of distance.
        std::sort(chosen.begin(), chosen.end());
        int32_t* out = m_ids.data() + static_cast<std::size_t>(i) * m_width;
        for (int r = 0; r < m_width; ++r)
            out[r] = chosen[static_cast<std::size_t>(r)].second;
    }
}

// Members are initialised in the order they are declared, and that order matters: the cloud points
// at reps, and the index reads the cloud while it is being built. Moving reps or places below them
// would build from an empty shell.
struct CNearestFree::Tree {
    std::vector<int32_t> reps;    // point i of the tree: a city at place places[i]
    std::vector<int32_t> places;
    CityCloud cloud;
    CityKdTree index;
    Tree(const std::vector<CityPos>& cities, std::vector<int32_t> r, std::vector<int32_t> p)
        : reps(std::move(r)), places(std::move(p)), cloud{&cities, &reps},
          index(2, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(16))
    {
    }
};

// The members must be distinct: m_freeCount counts entries, while Take lowers it once per city.
// Cities that are not members stay marked as not free and have place -1.
CNearestFree::CNearestFree(const std::vector<CityPos>& cities, std::vector<int32_t> members)
    : m_cities(cities), m_free(cities.size(), 0), m_placeOf(cities.size(), -1)
{
    for (int32_t c : members)
        m_free[static_cast<std::size_t>(c)] = 1;
    m_freeCount = static_cast<int>(members.size());
    m_byPlace = ByPlace(cities, std::move(members));
    for (std::size_t i = 0; i < m_byPlace.size(); ++i) {
        const int32_t c = m_byPlace[i];
        if (i == 0 || !SamePlace(cities[static_cast<std::size_t>(c)],
                                 cities[static_cast<std::size_t>(m_byPlace[i - 1])]))
            m_placeBegin.push_back(static_cast<int32_t>(i));
        m_placeOf[static_cast<std::size_t>(c)] = static_cast<int32_t>(m_placeBegin.size()) - 1;
    }
    // Copied before the end mark is added, so there is one cursor per place, each starting at its
    // place's lowest city.
    m_cursor = m_placeBegin;
    m_placeBegin.push_back(static_cast<int32_t>(m_byPlace.size()));
    Rebuild();
}

CNearestFree::~CNearestFree() = default;

// The cursor only moves forward, which relies on a taken city staying taken. All calls together
// therefore step over each member at most once, however many searches ask.
int CNearestFree::FirstFree(int g)
{
    int32_t& at = m_cursor[static_cast<std::size_t>(g)];
    const int32_t end = m_placeBegin[static_cast<std::size_t>(g) + 1];
    while (at < end && !m_free[static_cast<std::size_t>(m_byPlace[static_cast<std::size_t>(at)])])
        ++at;
    return at < end ? m_byPlace[static_cast<std::size_t>(at)] : -1;
}

// Taking a city twice, or one that is not a member, does nothing, so a valid place number is
// certain further down.
void CNearestFree::Take(int city)
{
    if (!m_free[static_cast<std::size_t>(city)])
        return;
    m_free[static_cast<std::size_t>(city)] = 0;
    --m_freeCount;
    // The city was free until now, so a place found empty here has just become so and is counted
    // once.
    if (FirstFree(m_placeOf[static_cast<std::size_t>(city)]) >= 0)
        return;
    ++m_emptiedInTree;
    // Emptied places still cost time in every search that passes them.
    if (m_tree && m_emptiedInTree * 2 > static_cast<int>(m_tree->reps.size()) && m_freeCount > 0)
        Rebuild();
}

// The coordinates come from any city of a place, and the place number is kept beside them: the
// tree stays right while cities of a place are taken, as FirstFree picks the city at query time.
// Since each rebuild in Take leaves fewer than half the points, all of them together cost about as
// much as the first build.
void CNearestFree::Rebuild()
{
    std::vector<int32_t> reps, places;
    for (int g = 0; g + 1 < static_cast<int>(m_placeBegin.size()); ++g) {
        const int c = FirstFree(g);
        if (c >= 0) {
            reps.push_back(c);
            places.push_back(g);
        }
    }
    m_tree.reset();
    if (!reps.empty())
        m_tree = std::make_unique<Tree>(m_cities, std::move(reps), std::move(places));
    m_emptiedInTree = 0;
}

// Returns the nearest free city by the tree's distance, the lowest index among equals, or -1 if
// none is free. It does not take the city; that is left to Take. The search may advance cursors,
// but never rebuilds the tree it runs on.
int CNearestFree::Nearest(const CityPos& at)
{
    if (m_freeCount == 0 || !m_tree)
        return -1;
    const double q[2] = {at.x, at.y};
    auto firstFree = [this](int g) { return FirstFree(g); };
    NearestFreeResult<decltype(firstFree)> result(m_tree->places, firstFree);
    m_tree->index.findNeighbors(result, q, nanoflann::SearchParams());
    return result.City();
}
