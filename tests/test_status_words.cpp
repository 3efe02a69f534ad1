#include "StatusWords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// The window widens itself for this text after an import and after a
// bound: every suffix that speaks belongs in it, the coordinates' with the
// bound's as well.
TEST(StatusWords, TheWidestTextIsALongRunsLineWithEverySuffixThatSpeaks)
{
    CTourSolver solver("/nonexistent/");
    std::optional<TsplibInstance> tsplib;
    std::optional<CoordinateSet> coordinates(CoordinateSet{});
    std::optional<MapBound> bound;
    const CStatusWords words(solver, tsplib, coordinates, bound);

    CoordinateFileProblem problem;
    ASSERT_TRUE(ParseCoordinateText("x,y\n0,0\n30,0\n30,40\n0,40\n10,20\n", *coordinates, problem));
    ASSERT_TRUE(solver.ReplaceMap(coordinates->cities, {0, 1, 2, 3, 4}));
    bound.emplace();
    ASSERT_EQ(ComputeMapBound(coordinates->cities, nullptr, *bound), MapBoundOutcome::Done);

    const SolverView view = solver.View();
    const std::string suffixes =
        CoordinateStatusSuffix(&*coordinates, view.cities, view.bestTour) + words.BoundSuffix(view);
    ASSERT_FALSE(CoordinateStatusSuffix(&*coordinates, view.cities, view.bestTour).empty());
    ASSERT_FALSE(words.BoundSuffix(view).empty());
    EXPECT_EQ(words.WidestStatusText(view), CStatusWords::LongRunStatusText(5) + suffixes);
    EXPECT_TRUE(EndsWith(words.StatusText(view), suffixes)) << words.StatusText(view);

    // Once the map changes, neither speaks.
    solver.MoveCity(0, 0.5, 0.5);
    EXPECT_EQ(words.WidestStatusText(solver.View()), CStatusWords::LongRunStatusText(5));
}
