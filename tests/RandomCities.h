#pragma once
// Reproducible random maps and tours for the tour-method and bound tests.
#include "TourSolver.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

// n cities uniform on [low, high)², the same for the same seed.
inline std::vector<CityPos> RandomCities(int n, unsigned seed, double low = 0.0, double high = 1.0)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(low, high);
    std::vector<CityPos> cities(static_cast<std::size_t>(n));
    for (CityPos& c : cities)
        c = CityPos{u(gen), u(gen)};
    return cities;
}

// Cities clear of the window's edges, for the window tests.
inline std::vector<CityPos> RandomMapCities(int n, unsigned seed)
{
    return RandomCities(n, seed, 0.05, 0.95);
}

// A random permutation of 0..n-1.
inline std::vector<int32_t> ShuffledTour(int n, unsigned seed)
{
    std::vector<int32_t> tour(static_cast<std::size_t>(n));
    std::iota(tour.begin(), tour.end(), 0);
    std::shuffle(tour.begin(), tour.end(), std::mt19937(seed));
    return tour;
}
