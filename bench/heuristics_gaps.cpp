// Tour lengths of every start tour and polish on TSPLIB instances, in the
// instances' own units; bench/heuristics_table.sh turns them into a table.
// Usage: heuristics_gaps FILE.tsp...
// Prints per instance: name, n, then the lengths of nn, greedy, sfc, each
// after 2opt, each after 2opt,oropt, then the batch options of the shortest.
#include "TourMethods.h"
#include "TsplibInstance.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    for (int a = 1; a < argc; ++a) {
        TsplibImport im;
        std::string error;
        if (!ImportTsplib(argv[a], "", im, error)) {
            std::fprintf(stderr, "%s: %s\n", argv[a], error.c_str());
            return 2;
        }
        const std::vector<CityPos>& cities = im.instance.cities;
        const std::vector<std::vector<TourMethod>> polishes{{}, {TourMethod::TwoOpt}, {TourMethod::TwoOpt, TourMethod::OrOpt}};
        const char* polishNames[] = {"", "2opt", "2opt,oropt"};
        std::vector<int64_t> lengths;
        int64_t best = -1;
        std::string bestOptions;
        for (std::size_t p = 0; p < polishes.size(); ++p)
            for (TourMethod init : {TourMethod::NearestNeighbour, TourMethod::Greedy, TourMethod::SpaceFillingCurve}) {
                std::vector<int32_t> tour;
                RunTourMethod(init, cities, 0, tour);
                PolishTour(polishes[p], cities, tour);
                const int64_t length = *im.instance.Length(tour);
                lengths.push_back(length);
                if (best < 0 || length < best) {
                    best = length;
                    bestOptions = "--init " + TourMethodName(init);
                    if (p > 0)
                        bestOptions += std::string(" --improve ") + polishNames[p];
                }
            }
        std::printf("%s %zu", im.instance.name.c_str(), cities.size());
        for (int64_t l : lengths)
            std::printf(" %lld", static_cast<long long>(l));
        std::printf(" %s\n", bestOptions.c_str());
    }
    return 0;
}
