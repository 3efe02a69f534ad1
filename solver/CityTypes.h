#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The small types every layer shares: a city, the distance, a tour's length
// and the permutation check. Nothing here knows of a run or a window.

// A city as fractions of the drawing area's width and height.
struct CityPos {
    double x = 0.0;
    double y = 0.0;
};

// One member of the population.
struct Chromosome {
    int32_t* tour = nullptr;
    double fitness = 0.0;
};

// Euclidean distance, written out so every build gives the same bits.
inline double CityDistance(const CityPos& a, const CityPos& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return __builtin_sqrt(dx * dx + dy * dy);
}

// Length of the closed tour tour[0..n): the closing edge first, then the
// edges in order, added left to right (the order the search's scores and
// the child evaluators' running sums are built on). 0 for an empty tour.
double TourLength(const CityPos* cities, const int32_t* tour, std::size_t n);
inline double TourLength(const std::vector<CityPos>& cities, const std::vector<int32_t>& tour)
{
    return TourLength(cities.data(), tour.data(), tour.size());
}

// Fitness of a closed tour of the given length: higher is better.
inline double FitnessOfLength(double length)
{
    return length < 0.00001 ? 100000.0 : 1.0 / length;
}

// Evaluate and Improve of a tour of the n cities at `cities`.
void EvaluateTour(const CityPos* cities, int n, Chromosome& c);
void ImproveTour(const CityPos* cities, int n, Chromosome& c);

// Whether tour[0..n) holds each of 0..n-1 exactly once; else the position
// of the first entry that is out of range or repeated.
bool IsPermutation(const int32_t* tour, std::size_t n, std::size_t* firstBad = nullptr);
