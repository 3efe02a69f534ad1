// The lower bound on TSPLIB instances and random maps: value, gap below the
// optimum, 1-trees and wall time. Usage: bound_table TSPLIB_DIR [N | tree:N ...]
#include "MapBound.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

// Measures how close a lower bound on tour length comes and what it costs, in two passes. The
// first takes the known instances through import and bound, prints a Markdown row for each one
// that loads, then the mean gap. The second walks the remaining arguments, which ask either for a
// full bound on a random map, set against a locally improved tour, or for the timing of single
// 1-trees. Both passes take wall time from Seconds and processor time from std::clock.
struct Known {
    const char* name;
    int64_t optimum;
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The fixed seed gives the same map for the same n on each run, so timings can be compared.
// Another standard library may place the points differently, as the standard leaves the
// distribution's algorithm open.
std::vector<CityPos> RandomMap(int n)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<CityPos> cities(static_cast<std::size_t>(n));
    for (CityPos& c : cities) {
        c.x = unit(random);
        c.y = unit(random);
    }
    return cities;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bound_table TSPLIB_DIR [N...]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const Known known[] = {{"eil51", 426},   {"berlin52", 7542}, {"eil76", 538},  {"kroA100", 21282},
                           {"ch150", 6528},  {"a280", 2579},     {"pcb442", 50778}, {"rat783", 8806},
                           {"pr1002", 259045}};
    double sum = 0.0;
    int count = 0;
    std::printf("| instance | n | optimum | bound | below optimum | 1-trees | seconds |\n|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Known& k : known) {
        TsplibImport im;
        std::string error;
        // An instance that fails to load is reported and left out of both sum and count, so the
        // mean covers just the rows printed.
        if (!ImportTsplib(dir + "/" + k.name + ".tsp", "", im, error)) {
            std::fprintf(stderr, "%s: %s\n", k.name, error.c_str());
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpu = std::clock();
        MapBound b;
        ComputeMapBound(im.instance.cities, &im.instance, b);
        // Relative to the optimum: a bound of 420 for eil51 gives (426 - 420) / 426 * 100 = 1.41%.
        const double below = (k.optimum - b.bound.value) / static_cast<double>(k.optimum) * 100.0;
        sum += below;
        ++count;
        std::printf("| %s | %zu | %lld | %.0f | %.2f%% | %d | %.2f (cpu %.2f) |\n", k.name, im.instance.cities.size(),
                    static_cast<long long>(k.optimum), b.bound.value, below, b.bound.trees, Seconds(start), double(std::clock() - cpu) / CLOCKS_PER_SEC);
        std::fflush(stdout);
    }
    if (count > 0)
        std::printf("| mean | | | | %.2f%% | | |\n", sum / count);
    for (int a = 2; a < argc; ++a) {
        // "tree:N": the time of one minimum 1-tree of N random cities on one
        // thread and on two, for estimating maps too large to time whole.
        if (std::string(argv[a]).rfind("tree:", 0) == 0) {
            // Skips the five characters of the prefix, so "tree:5000" gives 5000.
            const int n = std::atoi(argv[a] + 5);
            const std::vector<CityPos> cities = RandomMap(n);
            std::vector<double> pi(static_cast<std::size_t>(n), 0.0);
            for (int threads : {1, 2}) {
                // Built before the clock starts, so constructing the builder is not part of the
                // time per tree.
                OneTreeBuilder<MapDistance> builder(n, MapDistance{cities.data()}, threads);
                OneTree tree;
                const auto start = std::chrono::steady_clock::now();
                const std::clock_t cpu = std::clock();
                constexpr int kTrees = 5;
                for (int t = 0; t < kTrees; ++t)
                    builder.Build(pi, tree, nullptr);
                std::printf("1-tree of %d cities, %d thread(s): %.3f s (cpu %.3f) each; %d trees allowed\n", n,
                            threads, Seconds(start) / kTrees, double(std::clock() - cpu) / CLOCKS_PER_SEC / kTrees,
                            SubgradientTreeBudget(n));
                std::fflush(stdout);
            }
            continue;
        }
        const int n = std::atoi(argv[a]);
        const std::vector<CityPos> cities = RandomMap(n);
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpu = std::clock();
        MapBound b;
        const MapBoundOutcome outcome = ComputeMapBound(cities, nullptr, b);
        std::vector<int32_t> tour;
        bool improved = false;
        GreedyTour(cities, tour);
        TwoOptImprove(cities, tour, improved);
        OrOptImprove(cities, tour, improved);
        // Here the gap is relative to the bound, not to an optimum: a tour of 0.93 over a bound of
        // 0.90 prints 3.33% above.
        std::printf("random %d: %s bound %.6f (2-opt+Or-opt tour %.6f, %.2f%% above) 1-trees %d, %.1f s (cpu %.1f)\n", n,
                    outcome == MapBoundOutcome::Done ? "done" : "too large", b.bound.value,
                    TourLength(cities, tour), (TourLength(cities, tour) / b.bound.value - 1.0) * 100.0,
                    b.bound.trees, Seconds(start), double(std::clock() - cpu) / CLOCKS_PER_SEC);
        std::fflush(stdout);
    }
    return 0;
}
