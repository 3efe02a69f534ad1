// Time of every start tour and polish at 1,000, 10,000 and 100,000 uniform
// random cities. The polishes start from the greedy tour (Or-opt from the
// greedy tour after 2-opt), as a user would run them; and the constructions
// on cities that share places.
#include "TourMethods.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <random>

namespace {

// One map size's cities with the two start tours the polishes need, computed once and then only
// read.
struct Map {
    std::vector<CityPos> cities;
    std::vector<int32_t> greedy;
    std::vector<int32_t> greedyTwoOpt;
};

// Builds the map for n on first use and keeps it, so the benchmarks of one size share the same
// cities, and the library's repeated calls of a benchmark function don't pay for the greedy tour
// and 2-opt again. The returned reference stays valid while other sizes are added, because
// std::map never moves its nodes. The lookup takes no lock, so callers must be on one thread.
const Map& RandomMap(int n)
{
    static std::map<int, Map> maps;
    auto it = maps.find(n);
    if (it != maps.end())
        return it->second;
    Map m;
    // Seeded by the size, so a given n yields the same cities in every run and timings stay
    // comparable.
    std::mt19937 gen(static_cast<unsigned>(n));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    m.cities.resize(static_cast<std::size_t>(n));
    for (CityPos& c : m.cities)
        c = CityPos{u(gen), u(gen)};
    GreedyTour(m.cities, m.greedy);
    m.greedyTwoOpt = m.greedy;
    bool improved = false;
    TwoOptImprove(m.cities, m.greedyTwoOpt, improved);
    return maps.emplace(n, std::move(m)).first->second;
}

void Construction(benchmark::State& state, TourMethod method)
{
    const Map& m = RandomMap(static_cast<int>(state.range(0)));
    std::vector<int32_t> tour;
    for (auto _ : state) {
        RunTourMethod(method, m.cities, 0, tour);
        benchmark::DoNotOptimize(tour.data());
    }
    // For N uniform random cities in the unit square the shortest tour nears 0.7124 * sqrt(N). At
    // 10,000 cities that is 71.24, so a tour of length 89.05 reports 0.25, or 25 % longer.
    state.counters["excess_over_0.7124sqrtN"] = TourLength(m.cities, tour) / (0.7124 * std::sqrt(m.cities.size())) - 1;
}

void Improvement(benchmark::State& state, TourMethod method)
{
    const Map& m = RandomMap(static_cast<int>(state.range(0)));
    // Every method other than 2-opt starts from the tour that 2-opt has already shortened.
    const std::vector<int32_t>& start = method == TourMethod::TwoOpt ? m.greedy : m.greedyTwoOpt;
    std::vector<int32_t> tour;
    for (auto _ : state) {
        // The polish changes the tour in place, so each round needs a fresh copy; otherwise later
        // rounds would time an already polished tour. The copy is part of the measured time.
        tour = start;
        RunTourMethod(method, m.cities, 0, tour);
        benchmark::DoNotOptimize(tour.data());
    }
    state.counters["excess_over_0.7124sqrtN"] = TourLength(m.cities, tour) / (0.7124 * std::sqrt(m.cities.size())) - 1;
}

// The batch mode's --init greedy --improve 2opt,oropt.
void GreedyPolished(benchmark::State& state)
{
    const Map& m = RandomMap(static_cast<int>(state.range(0)));
    std::vector<int32_t> tour;
    for (auto _ : state) {
        // Construction is inside the loop, so this times the whole sequence, whereas Improvement
        // times a polish alone.
        GreedyTour(m.cities, tour);
        PolishTour({TourMethod::TwoOpt, TourMethod::OrOpt}, m.cities, tour);
        benchmark::DoNotOptimize(tour.data());
    }
    state.counters["excess_over_0.7124sqrtN"] = TourLength(m.cities, tour) / (0.7124 * std::sqrt(m.cities.size())) - 1;
}

}  // namespace

BENCHMARK(GreedyPolished)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// The second argument labels the case in the output, as in Construction/nn/1000.
BENCHMARK_CAPTURE(Construction, nn, TourMethod::NearestNeighbour)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Construction, greedy, TourMethod::Greedy)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Construction, sfc, TourMethod::SpaceFillingCurve)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Improvement, two_opt_from_greedy, TourMethod::TwoOpt)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Improvement, or_opt_from_greedy_two_opt, TourMethod::OrOpt)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Cities that share places: all at one point, or spread over a few hundred
// points. Constructions must stay near n log n here too.
void CoincidentConstruction(benchmark::State& state, TourMethod method)
{
    const int n = static_cast<int>(state.range(0));
    const int places = static_cast<int>(state.range(1));
    std::vector<CityPos> cities(static_cast<std::size_t>(n));
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<CityPos> spots(static_cast<std::size_t>(places));
    for (CityPos& p : spots)
        p = CityPos{u(gen), u(gen)};
    // With one place the remainder is always 0 and all cities coincide; with 300 places and
    // 100,000 cities about 333 share each point. places must be at least 1, as it is the divisor.
    for (int i = 0; i < n; ++i)
        cities[static_cast<std::size_t>(i)] = spots[static_cast<std::size_t>(gen() % static_cast<unsigned>(places))];
    std::vector<int32_t> tour;
    for (auto _ : state) {
        RunTourMethod(method, cities, 0, tour);
        benchmark::DoNotOptimize(tour.data());
    }
}
// Each pair is the number of cities, then the number of places they share.
BENCHMARK_CAPTURE(CoincidentConstruction, nn, TourMethod::NearestNeighbour)
    ->Args({20000, 1})->Args({100000, 300})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoincidentConstruction, greedy, TourMethod::Greedy)
    ->Args({20000, 1})->Args({100000, 300})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
