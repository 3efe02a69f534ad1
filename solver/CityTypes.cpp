/*
 * Checks, measures and locally shortens tours held as arrays of city indices. ImproveTour
 * exchanges neighbouring cities in place and finishes through EvaluateTour, which derives the
 * fitness from TourLength, so the stored score belongs to the new order.
 */
#include "CityTypes.h"

#include <utility>

bool IsPermutation(const int32_t* tour, std::size_t n, std::size_t* firstBad)
{
    std::vector<char> seen(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t t = tour[i];
        // The range tests come first, so a bad entry never indexes `seen`.
        if (t < 0 || static_cast<std::size_t>(t) >= n || seen[static_cast<std::size_t>(t)]) {
            if (firstBad)
                *firstBad = i;
            return false;
        }
        seen[static_cast<std::size_t>(t)] = 1;
    }
    return true;
}

double TourLength(const CityPos* pos, const int32_t* t, std::size_t n)
{
    if (n == 0)
        return 0.0;
    double length = CityDistance(pos[t[n - 1]], pos[t[0]]);
    for (std::size_t i = 1; i < n; ++i)
        length += CityDistance(pos[t[i]], pos[t[i - 1]]);
    return length;
}

void EvaluateTour(const CityPos* pos, int n, Chromosome& c)
{
    c.fitness = FitnessOfLength(TourLength(pos, c.tour, static_cast<std::size_t>(n)));
}

void ImproveTour(const CityPos* cities, int n, Chromosome& c)
{
    // Such small tours return early, with their fitness left as it was.
    if (n < 3)
        return;
    int32_t* t = c.tour;
    auto d = [cities](int32_t a, int32_t b) { return CityDistance(cities[a], cities[b]); };
    int passes = 0;
    bool exchanged = false;
    do {
        exchanged = false;
        double enter = d(t[n - 1], t[0]);
        double enterSwapped = d(t[n - 1], t[1]);
        // Swapping two neighbours keeps the edge between them, so that edge is left out of the
        // comparison. Ending at n - 2 means t[n - 1] keeps its city.
        for (int i = 1; i <= n - 2; ++i) {
            const double leave = d(t[i + 1], t[i]);
            const double leaveSwapped = d(t[i + 1], t[i - 1]);
            if (enterSwapped + leaveSwapped < enter + leave) {
                std::swap(t[i - 1], t[i]);
                exchanged = true;
            }
            enter = d(t[i - 1], t[i]);
            enterSwapped = leaveSwapped;
        }
        // Counted before the test, so there are at most six passes, fewer once a pass exchanges
        // nothing.
        ++passes;
    } while (passes <= 5 && exchanged);
    EvaluateTour(cities, n, c);
}
