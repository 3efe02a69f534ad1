/*
 * Improves an existing tour by Lin–Kernighan search, either in one descent to a local optimum or
 * in a descent followed by kicks until a limit or a cancel ends them. Tours below five cities are
 * settled directly; for the rest, settings and size pick the array or two-level order and the same
 * template runs over it. The search works on its own copy of the tour, so the templates write that
 * copy back on every way out, cancelled or not.
 */
#include "LinKernighan.h"

#include "CityTree.h"
#include "LinKernighanSearch.h"
#include "TourOrder.h"
#include "TwoLevelOrder.h"

#include <algorithm>
#include <chrono>

namespace {

template <class Order>
bool Descend(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, bool& improved,
             const HeuristicControl& control, const LinKernighanSettings& settings)
{
    // Declared before the search because the search keeps references to the lists and the cities;
    // both must outlive it.
    const CNeighbourLists lists(cities, settings.candidates, settings.quadrantCandidates);
    CLinKernighan<Order> lk(cities, tour, lists, TourLength(cities, tour));
    const bool done = lk.Descend(control, improved);
    lk.WriteTo(tour);
    return done;
}

template <class Order>
bool Iterate(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, const IteratedLinKernighanOptions& options,
             const HeuristicControl& control, long long* kicksDone, const LinKernighanSettings& settings)
{
    // The clock starts before the lists are built, so setup and the first descent count against
    // maxSeconds, though the limit is only tested between kicks.
    const auto start = std::chrono::steady_clock::now();
    const CNeighbourLists lists(cities, settings.candidates, settings.quadrantCandidates);
    CLinKernighan<Order> lk(cities, tour, lists, TourLength(cities, tour));
    bool improvedOnce = false;
    CKickRandom random(options.seed);
    long long kicks = 0;
    auto publish = [&](long long k) {
        if (kicksDone)
            *kicksDone = k;
        if (options.kicksMade)
            options.kicksMade->store(k, std::memory_order_relaxed);
    };
    publish(0);
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    // One round only: a second would cost a pass over every city, and the
    // kicks go on from here anyway.
    if (!lk.Descend(control, improvedOnce, 1)) {
        lk.WriteTo(tour);
        return false;
    }
    double reported = lk.Length();
    auto lastReport = std::chrono::steady_clock::now();
    auto report = [&](bool force) {
        if (!options.onBetter || !(lk.Length() < reported))
            return;
        const auto now = std::chrono::steady_clock::now();
        // A tour held back here is not lost: reported keeps its old value, so a later call, at the
        // latest the forced one after the loop, still sees the shorter length.
        if (!force && now - lastReport < std::chrono::milliseconds(100))
            return;
        lastReport = now;
        reported = lk.Length();
        std::vector<int32_t> best = tour;
        lk.WriteTo(best);
        options.onBetter(best, reported);
    };
    report(true);
    bool cancelled = false;
    if (static_cast<int>(tour.size()) >= 8) {
        while (options.maxKicks < 0 || kicks < options.maxKicks) {
            if (options.maxSeconds > 0.0 && elapsed() >= options.maxSeconds)
                break;
            // Settle starts a fresh ticker for each kick, and a ticker first reads the flag at its
            // 256th step, so a kick that settles sooner would never notice a cancel without this
            // test.
            if (control.cancel && control.cancel->load(std::memory_order_relaxed)) {
                cancelled = true;
                break;
            }
            if (!lk.Kick(random, control)) {
                cancelled = true;
                break;
            }
            publish(++kicks);
            report(false);
            if (control.progress && (kicks & 63) == 0) {
                // The limit closer to its end decides: 640 of 1000 kicks and 3 of 4 seconds give
                // max(0.64, 0.75) = 0.75. With neither limit set the share stays 0.
                double share = 0.0;
                if (options.maxKicks > 0)
                    share = static_cast<double>(kicks) / static_cast<double>(options.maxKicks);
                if (options.maxSeconds > 0.0)
                    share = std::max(share, elapsed() / options.maxSeconds);
                control.progress(std::min(1.0, share));
            }
        }
    }
    report(true);
    lk.WriteTo(tour);
    return !cancelled;
}

bool UseTwoLevel(std::size_t n, const LinKernighanSettings& settings)
{
    if (settings.order == LinKernighanSettings::Order::Array)
        return false;
    if (settings.order == LinKernighanSettings::Order::TwoLevel)
        return true;
    // Auto goes by size alone: 29999 cities use the array, 30000 the two-level list.
    return n >= kTwoLevelFrom;
}

// Four cities or fewer: every tour is tried.
bool SmallTour(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, bool& improved)
{
    improved = false;
    if (tour.size() < 4)
        return false;
    const double before = TourLength(cities, tour);
    std::vector<int32_t> best = tour, t = tour;
    double bestLength = before;
    // A tour is a cycle, so its first city can stay put; sorting the rest lets next_permutation
    // run through all 3! = 6 orders of four cities.
    std::sort(t.begin() + 1, t.end());
    do {
        const double length = TourLength(cities, t);
        // Each cycle turns up twice, once per direction, and the margin keeps a rounding
        // difference between the two sums from passing for a gain.
        if (length < bestLength - kLinKernighanMinGain) {
            bestLength = length;
            best = t;
        }
    } while (std::next_permutation(t.begin() + 1, t.end()));
    improved = best != tour;
    tour = best;
    return true;
}

}  // namespace

bool LinKernighanImprove(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, bool& improved,
                         const HeuristicControl& control, const LinKernighanSettings& settings)
{
    improved = false;
    if (tour.size() < 4)
        return true;
    if (tour.size() < 5) {
        SmallTour(cities, tour, improved);
        return true;
    }
    if (UseTwoLevel(tour.size(), settings))
        return Descend<CTwoLevelOrder>(cities, tour, improved, control, settings);
    return Descend<CArrayOrder>(cities, tour, improved, control, settings);
}

bool LinKernighanImprove(const std::vector<CityPos>& cities, std::vector<int32_t>& tour, bool& improved,
                         const HeuristicControl& control)
{
    return LinKernighanImprove(cities, tour, improved, control, LinKernighanSettings());
}

bool IteratedLinKernighan(const std::vector<CityPos>& cities, std::vector<int32_t>& tour,
                          const IteratedLinKernighanOptions& options, const HeuristicControl& control,
                          long long* kicksDone, const LinKernighanSettings& settings)
{
    if (kicksDone)
        *kicksDone = 0;
    if (options.kicksMade)
        options.kicksMade->store(0, std::memory_order_relaxed);
    if (tour.size() < 5) {
        bool improved = false;
        SmallTour(cities, tour, improved);
        // The few orders are tried without looking at the flag, so a cancel changes only the
        // returned value, not the tour.
        return !(control.cancel && control.cancel->load());
    }
    // Kept for the comparison after the search, which goes by lengths summed afresh rather than by
    // the search's running total.
    const std::vector<int32_t> start = tour;
    const double startLength = TourLength(cities, tour);
    const bool done = UseTwoLevel(tour.size(), settings)
                          ? Iterate<CTwoLevelOrder>(cities, tour, options, control, kicksDone, settings)
                          : Iterate<CArrayOrder>(cities, tour, options, control, kicksDone, settings);
    // The running sum can drift by a rounding from the true length.
    if (TourLength(cities, tour) > startLength)
        tour = start;
    return done;
}

bool IteratedLinKernighan(const std::vector<CityPos>& cities, std::vector<int32_t>& tour,
                          const IteratedLinKernighanOptions& options, const HeuristicControl& control,
                          long long* kicksDone)
{
    return IteratedLinKernighan(cities, tour, options, control, kicksDone, LinKernighanSettings());
}
