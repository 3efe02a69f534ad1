// Lin–Kernighan on TSPLIB instances and on uniform random maps; the figures
// of docs/heuristics.md.
// Usage:
//   lin_kernighan_gaps [OPTIONS] FILE.tsp...
//     per instance: name, n, optimum-free lengths in the instance's units of
//     greedy + one descent, and of greedy + 2opt + oropt + lk followed by the
//     iterated search for SECONDS (start-up included), and the kicks made.
//   lin_kernighan_gaps [OPTIONS] --random N
//     one descent from greedy and SECONDS of iterated search on N uniform
//     random cities in the unit square: times, lengths against
//     0.7124·√(n·A), kicks per second.
// OPTIONS: --seconds S (10), --candidates K (10), --quadrant Q (5),
//          --order auto|array|twolevel, --seed N (1)
#include "LinKernighan.h"
#include "TsplibInstance.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Uniform points from a fixed generator (splitmix64), the same everywhere.
std::vector<CityPos> UniformCities(int n, uint64_t seed)
{
    auto next = [&seed] {
        uint64_t z = (seed += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<double>((z ^ (z >> 31)) >> 11) / 9007199254740992.0;
    };
    std::vector<CityPos> cities(static_cast<std::size_t>(n));
    for (CityPos& c : cities) {
        c.x = next();
        c.y = next();
    }
    return cities;
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 10.0;
    uint32_t seed = 1;
    int randomN = 0;
    LinKernighanSettings settings;
    std::vector<std::string> files;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        const bool hasValue = a + 1 < argc;
        if (arg == "--seconds" && hasValue)
            seconds = std::atof(argv[++a]);
        else if (arg == "--candidates" && hasValue)
            settings.candidates = std::atoi(argv[++a]);
        else if (arg == "--quadrant" && hasValue)
            settings.quadrantCandidates = std::atoi(argv[++a]);
        else if (arg == "--seed" && hasValue)
            seed = static_cast<uint32_t>(std::atoi(argv[++a]));
        else if (arg == "--random" && hasValue)
            randomN = std::atoi(argv[++a]);
        else if (arg == "--order" && hasValue) {
            const std::string o = argv[++a];
            settings.order = o == "array"      ? LinKernighanSettings::Order::Array
                             : o == "twolevel" ? LinKernighanSettings::Order::TwoLevel
                                               : LinKernighanSettings::Order::Auto;
        } else
            files.push_back(arg);
    }
    if (randomN > 0) {
        const std::vector<CityPos> cities = UniformCities(randomN, 12345);
        const double bound = 0.7124 * std::sqrt(static_cast<double>(randomN));
        auto t0 = std::chrono::steady_clock::now();
        std::vector<int32_t> tour;
        GreedyTour(cities, tour);
        const double greedyTime = Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        bool improved = false;
        LinKernighanImprove(cities, tour, improved, {}, settings);
        const double descentTime = Seconds(t0);
        const double descent = TourLength(cities, tour);
        std::printf("n %d greedy %.2f s, descent %.2f s: %.4f of the bound\n", randomN, greedyTime, descentTime,
                    descent / bound);
        if (seconds > 0) {
            // The start-up of the iterated search (lists, one round over every
            // city) apart, for kicks per second.
            IteratedLinKernighanOptions none;
            none.maxKicks = 0;
            std::vector<int32_t> copy = tour;
            t0 = std::chrono::steady_clock::now();
            IteratedLinKernighan(cities, copy, none, {}, nullptr, settings);
            const double startUp = Seconds(t0);
            IteratedLinKernighanOptions options;
            options.seed = seed;
            options.maxSeconds = seconds;
            long long kicks = 0;
            t0 = std::chrono::steady_clock::now();
            IteratedLinKernighan(cities, tour, options, {}, &kicks, settings);
            const double t = Seconds(t0);
            std::printf("iterated %.1f s (start-up %.2f s): %.4f of the bound, %lld kicks, %.0f kicks/s\n", t, startUp,
                        TourLength(cities, tour) / bound, kicks, kicks / (t - startUp));
        }
        return 0;
    }
    for (const std::string& file : files) {
        TsplibImport im;
        std::string error;
        if (!ImportTsplib(file, "", im, error)) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
            return 2;
        }
        const std::vector<CityPos>& cities = im.instance.cities;
        std::vector<int32_t> greedy;
        GreedyTour(cities, greedy);
        std::vector<int32_t> tour = greedy;
        bool improved = false;
        LinKernighanImprove(cities, tour, improved, {}, settings);
        const int64_t descent = *im.instance.Length(tour);

        const auto t0 = std::chrono::steady_clock::now();
        tour = greedy;
        PolishTour({TourMethod::TwoOpt, TourMethod::OrOpt}, cities, tour);
        LinKernighanImprove(cities, tour, improved, {}, settings);
        IteratedLinKernighanOptions options;
        options.seed = seed;
        options.maxSeconds = std::max(0.001, seconds - Seconds(t0));
        long long kicks = 0;
        IteratedLinKernighan(cities, tour, options, {}, &kicks, settings);
        const int64_t iterated = *im.instance.Length(tour);
        std::printf("%s %zu %lld %lld %lld\n", im.instance.name.c_str(), cities.size(),
                    static_cast<long long>(descent), static_cast<long long>(iterated), kicks);
        std::fflush(stdout);
    }
    return 0;
}
