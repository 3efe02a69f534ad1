// Lin–Kernighan on small maps built from the input: every byte pair is a
// city on a coarse grid, so duplicates, ties and straight lines are common.
// After a descent and after a few kicks the tour must be a permutation no
// longer than the start, and both representations must agree.
#include "FuzzCheck.h"
#include "LinKernighan.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The cycle whatever city it starts at and way it runs.
std::vector<int32_t> Canonical(std::vector<int32_t> tour)
{
    std::rotate(tour.begin(), std::find(tour.begin(), tour.end(), 0), tour.end());
    if (tour.size() > 2 && tour[1] > tour.back())
        std::reverse(tour.begin() + 1, tour.end());
    return tour;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t head = data[0];
    std::vector<CityPos> cities;
    for (std::size_t i = 1; i + 1 < size && cities.size() < 80; i += 2)
        cities.push_back(CityPos{(data[i] & 15) / 16.0, (data[i + 1] & 15) / 16.0 + (data[i + 1] >> 4) / 4096.0});
    const int n = static_cast<int>(cities.size());
    // The start: the input order, turned by the head byte.
    std::vector<int32_t> start(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        start[static_cast<std::size_t>(i)] = (i * (head | 1) + head) % std::max(n, 1);
    if (!start.empty() && !IsPermutation(start.data(), start.size()))
        for (int i = 0; i < n; ++i)
            start[static_cast<std::size_t>(i)] = i;
    const double startLength = TourLength(cities, start);

    std::vector<int32_t> ends[2];
    const LinKernighanSettings::Order orders[2] = {LinKernighanSettings::Order::Array,
                                                   LinKernighanSettings::Order::TwoLevel};
    for (int k = 0; k < 2; ++k) {
        LinKernighanSettings settings;
        settings.order = orders[k];
        settings.candidates = 5 + (head >> 5);
        std::vector<int32_t> tour = start;
        bool improved = false;
        FUZZ_CHECK(LinKernighanImprove(cities, tour, improved, {}, settings));
        FUZZ_CHECK(tour.size() == start.size() && IsPermutation(tour.data(), tour.size()));
        const double descent = TourLength(cities, tour);
        FUZZ_CHECK(descent <= startLength + 1e-12);
        FUZZ_CHECK(improved || tour == start);
        IteratedLinKernighanOptions options;
        options.seed = head;
        options.maxKicks = 6;
        long long kicks = -1;
        FUZZ_CHECK(IteratedLinKernighan(cities, tour, options, {}, &kicks, settings));
        FUZZ_CHECK(tour.size() == start.size() && IsPermutation(tour.data(), tour.size()));
        FUZZ_CHECK(TourLength(cities, tour) <= descent + 1e-12);
        ends[k] = Canonical(tour);
    }
    FUZZ_CHECK(ends[0] == ends[1]);
    return 0;
}
