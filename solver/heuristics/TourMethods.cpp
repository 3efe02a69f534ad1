/*
 * Turns short method names into enum values and back, runs a single tour method, and repeats a
 * list of improvements until they stop helping. The name lookups share one table, and the list
 * parser builds on them to fill a vector of the kind PolishTour takes. Cancellation travels up as
 * a false return from whichever method was running.
 */
#include "TourMethods.h"

#include "CityTree.h"
#include "LinKernighan.h"

namespace {

struct NamedMethod {
    const char* name;
    TourMethod method;
};

// Both lookups scan this table, so a method without a row can be neither parsed nor named.
constexpr NamedMethod kNames[] = {
    {"nn", TourMethod::NearestNeighbour}, {"greedy", TourMethod::Greedy}, {"sfc", TourMethod::SpaceFillingCurve},
    {"2opt", TourMethod::TwoOpt},         {"oropt", TourMethod::OrOpt},           {"lk", TourMethod::LinKernighan},
};

}  // namespace

bool TourMethodFromName(const std::string& name, TourMethod& method)
{
    for (const NamedMethod& n : kNames)
        if (name == n.name) {
            method = n.method;
            return true;
        }
    return false;
}

std::string TourMethodName(TourMethod method)
{
    for (const NamedMethod& n : kNames)
        if (n.method == method)
            return n.name;
    return std::string();
}

bool IsConstruction(TourMethod method)
{
    return method == TourMethod::NearestNeighbour || method == TourMethod::Greedy ||
           method == TourMethod::SpaceFillingCurve;
}

// On failure `methods` still holds the names accepted before the bad one. Spaces are not trimmed,
// and an empty text or an empty item is refused with `bad` empty.
bool ImprovementListFromText(const std::string& text, std::vector<TourMethod>& methods, std::string& bad)
{
    methods.clear();
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const std::string name = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        TourMethod m;
        // The lookup must come first: it sets `m` only when it succeeds.
        if (!TourMethodFromName(name, m) || IsConstruction(m)) {
            bad = name;
            return false;
        }
        methods.push_back(m);
        if (comma == std::string::npos)
            return true;
        // After a trailing comma, as in "lk,", `from` is 3, the text's length; substr allows that
        // and gives an empty name, which the next pass refuses.
        from = comma + 1;
    }
}

bool RunTourMethod(TourMethod method, const std::vector<CityPos>& cities, int startCity, std::vector<int32_t>& tour,
                   const HeuristicControl& control, bool* improved)
{
    // Constructions report no change flag, so for them this stays true.
    bool changed = true;
    bool done = false;
    switch (method) {
    case TourMethod::NearestNeighbour:
        done = NearestNeighbourTour(cities, startCity, tour, control);
        break;
    case TourMethod::Greedy:
        done = GreedyTour(cities, tour, control);
        break;
    case TourMethod::SpaceFillingCurve:
        done = SpaceFillingCurveTour(cities, tour, control);
        break;
    case TourMethod::TwoOpt:
        done = TwoOptImprove(cities, tour, changed, control);
        break;
    case TourMethod::OrOpt:
        done = OrOptImprove(cities, tour, changed, control);
        break;
    case TourMethod::LinKernighan:
        done = LinKernighanImprove(cities, tour, changed, control);
        break;
    }
    if (improved)
        *improved = changed;
    return done;
}

bool PolishTour(const std::vector<TourMethod>& methods, const std::vector<CityPos>& cities,
                std::vector<int32_t>& tour, const HeuristicControl& control)
{
    if (methods.empty() || tour.size() < 4)
        return true;
    // The lists depend on the city positions alone, not on the tour, so one set serves every 2-opt
    // and Or-opt run in all rounds.
    const CNeighbourLists lists(cities, kNeighbourCount);
    for (bool again = true; again;) {
        again = false;
        for (TourMethod m : methods) {
            // A construction would throw away the tour being polished.
            if (IsConstruction(m))
                continue;
            bool improved = false;
            bool done = false;
            if (m == TourMethod::TwoOpt)
                done = TwoOptImprove(cities, tour, improved, control, lists);
            else if (m == TourMethod::OrOpt)
                done = OrOptImprove(cities, tour, improved, control, lists);
            else
                done = LinKernighanImprove(cities, tour, improved, control);
            if (!done)
                return false;
            // One method alone is at its local optimum after one run.
            again = again || (improved && methods.size() > 1);
        }
    }
    return true;
}
