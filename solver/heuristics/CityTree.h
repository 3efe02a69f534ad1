#pragma once
#include "TourMethods.h"

#include <cstdint>
#include <memory>
#include <vector>

// The `count` nearest other cities of every city, nearest first (ties to the
// lower index), in rows of Width() entries.
class CNeighbourLists {
public:
    CNeighbourLists(const std::vector<CityPos>& cities, int count);
    // Among `members` only: row r belongs to members[r] and holds cities.
    CNeighbourLists(const std::vector<CityPos>& cities, int count, const std::vector<int32_t>& members);
    // Rows of `count`: first up to `quadrantCount` quadrant neighbours (the
    // nearest city in each quarter of the plane round the city, then the
    // second nearest in each, ...), then the nearest others; nearest first.
    // Quadrant neighbours reach out of a cluster where the nearest do not.
    CNeighbourLists(const std::vector<CityPos>& cities, int count, int quadrantCount);
    int Width() const { return m_width; }
    // The row of a city, or of members[row] when built over members.
    const int32_t* Of(int row) const { return m_ids.data() + static_cast<std::size_t>(row) * m_width; }

private:
    // Cities at one place share a point of the tree, so that many
    // coincident cities cost no more than one.
    void BuildOverPlaces(const std::vector<CityPos>& cities, const std::vector<int32_t>& members);
    int m_width = 0;
    std::vector<int32_t> m_ids;
};

// The improvements with lists built once for several runs.
bool TwoOptImprove(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, bool& improved,
                   const HeuristicControl& control, const CNeighbourLists& lists);
bool OrOptImprove(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, bool& improved,
                  const HeuristicControl& control, const CNeighbourLists& lists);

// The nearest city not yet taken, among a chosen set; taking a city is
// cheap, and the tree is rebuilt over the rest once half of it is taken.
// Cities at one place share one point of the tree, so that many coincident
// cities cost no more than one.
class CNearestFree {
public:
    CNearestFree(const std::vector<CityPos>& cities, std::vector<int32_t> members);
    ~CNearestFree();
    void Take(int city);
    bool IsFree(int city) const { return m_free[city] != 0; }
    // The nearest free member to `at` (ties to the lower index); -1 if none.
    int Nearest(const CityPos& at);

private:
    void Rebuild();
    // The lowest free city at place `g`, or -1 once all there are taken.
    int FirstFree(int g);
    struct Tree;
    const std::vector<CityPos>& m_cities;
    std::vector<char> m_free;
    // The members by place, each place's ascending: place g holds
    // m_byPlace[m_placeBegin[g] .. m_placeBegin[g + 1]).
    std::vector<int32_t> m_byPlace;
    std::vector<int32_t> m_placeBegin;
    std::vector<int32_t> m_cursor;   // per place: no free city before it
    std::vector<int32_t> m_placeOf;  // per city; -1 for a city not a member
    int m_freeCount = 0;
    int m_emptiedInTree = 0;
    std::unique_ptr<Tree> m_tree;
};

// Counts steps; every few hundred it looks at the cancel flag and reports
// progress (a step of 2-opt from a random order may reverse half the tour).
class CWorkTicker {
public:
    explicit CWorkTicker(const HeuristicControl& control) : m_control(control) {}
    // False once cancelled.
    template <class Share>
    bool Step(Share share)
    {
        if ((++m_steps & 255) != 0)
            return true;
        if (m_control.cancel && m_control.cancel->load(std::memory_order_relaxed))
            return false;
        if (m_control.progress)
            m_control.progress(share());
        return true;
    }
    bool Cancelled() const { return m_control.cancel && m_control.cancel->load(); }

private:
    const HeuristicControl& m_control;
    uint64_t m_steps = 0;
};
