#pragma once
#include "CityTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How a caller on another thread follows and stops a method.
struct HeuristicControl {
    // Checked every few hundred steps; once set, the method returns false.
    const std::atomic<bool>* cancel = nullptr;
    // A rough share of the work done, 0 to 1, called on the working thread.
    std::function<void(double)> progress;
};

enum class TourMethod { NearestNeighbour, Greedy, SpaceFillingCurve, TwoOpt, OrOpt, LinKernighan };

// Names as the batch mode takes them: nn, greedy, sfc, 2opt, oropt, lk.
bool TourMethodFromName(const std::string& name, TourMethod& method);
std::string TourMethodName(TourMethod method);
bool IsConstruction(TourMethod method);
// A comma-separated list of improvement names; false on any other name,
// with that name in `bad`.
bool ImprovementListFromText(const std::string& text, std::vector<TourMethod>& methods, std::string& bad);

// About this many nearest cities are looked at by every method.
constexpr int kNeighbourCount = 10;

// Constructions: `tour` becomes a permutation of 0..n-1. Return false when
// cancelled (the tour is then unspecified).
// Nearest neighbour from `startCity` (0 when out of range); ties go to the
// lower index.
bool NearestNeighbourTour(const std::vector<CityPos>& cities, int startCity, std::vector<int32_t>& tour,
                          const HeuristicControl& control = {});
// Shortest edges first while no city gets a third edge and no cycle closes
// early; the pieces are then joined nearest end first.
bool GreedyTour(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, const HeuristicControl& control = {});
// The cities in the order of a Hilbert curve over their bounding square.
bool SpaceFillingCurveTour(const std::vector<CityPos>& cities, std::vector<int32_t>& tour,
                           const HeuristicControl& control = {});

// Improvements of a permutation `tour` in place, to a local optimum over
// moves that touch the `neighbourCount` nearest cities of some city. Only
// strictly shorter tours are accepted. `improved` tells whether any move was
// made. Return false when cancelled; the tour is then a permutation no
// longer than before.
bool TwoOptImprove(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, bool& improved,
                   const HeuristicControl& control = {}, int neighbourCount = kNeighbourCount);
// Moves runs of one to three cities, either way round, between two others.
bool OrOptImprove(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, bool& improved,
                  const HeuristicControl& control = {}, int neighbourCount = kNeighbourCount);

// One method; constructions start from `startCity` where it matters and
// ignore the tour they are given.
bool RunTourMethod(TourMethod method, const std::vector<CityPos>& cities, int startCity, std::vector<int32_t>& tour,
                   const HeuristicControl& control = {}, bool* improved = nullptr);
// The improvements in turn, the whole list again until a round changes
// nothing.
bool PolishTour(const std::vector<TourMethod>& methods, const std::vector<CityPos>& cities,
                std::vector<int32_t>& tour, const HeuristicControl& control = {});
