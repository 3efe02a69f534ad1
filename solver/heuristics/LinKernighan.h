#pragma once
#include "TourMethods.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// Lin–Kernighan local search and its iterated form. Plain C++, linear memory:
// distances are computed on the fly with the search's own distance.

// How the search is set up; the defaults are what measurement chose.
struct LinKernighanSettings {
    // Candidate edges of a city: this many in all, the first
    // `quadrantCandidates` of them quadrant neighbours.
    int candidates = 10;
    int quadrantCandidates = 5;
    // The tour's representation; Auto picks by the number of cities.
    enum class Order { Auto, Array, TwoLevel } order = Order::Auto;
};

// One descent to a local optimum of variable-depth sequential exchanges over
// the candidate neighbours. Only strictly shorter tours are accepted;
// `improved` tells whether any move was made. Returns false when cancelled;
// the tour is then a permutation no longer than before.
bool LinKernighanImprove(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, bool& improved,
                         const HeuristicControl& control = {});
bool LinKernighanImprove(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, bool& improved,
                         const HeuristicControl& control, const LinKernighanSettings& settings);

struct IteratedLinKernighanOptions {
    uint32_t seed = 1;
    // At most this many kicks; negative for no limit.
    long long maxKicks = -1;
    // At most this many seconds; 0 or less for no limit.
    double maxSeconds = 0.0;
    // Called on the working thread when the best tour got shorter, with that
    // tour and its length: at most about ten times a second (copying a large
    // tour for every better kick would cost more than the kicks), and once
    // at the end if the last better tour was not yet handed over.
    std::function<void(const std::vector<int32_t>& best, double length)> onBetter;
    // Kicks made so far, kept current for a reader on another thread.
    std::atomic<long long>* kicksMade = nullptr;
};

// Double-bridge kicks with close cut points, each followed by Lin–Kernighan
// from the kick's endpoints; a kick that leaves a longer tour is undone.
// `tour` (a permutation) ends as the best tour found, never longer than it
// came in. The same map, tour, seed and kick count give the same tour.
// Returns false when cancelled through `control` (the tour is then still
// the best found); reaching a limit is a normal end.
bool IteratedLinKernighan(const std::vector<CityPos>& cities, std::vector<int32_t>& tour,
                          const IteratedLinKernighanOptions& options, const HeuristicControl& control = {},
                          long long* kicksDone = nullptr);
bool IteratedLinKernighan(const std::vector<CityPos>& cities, std::vector<int32_t>& tour,
                          const IteratedLinKernighanOptions& options, const HeuristicControl& control,
                          long long* kicksDone, const LinKernighanSettings& settings);
