/*
 * Checks how the map editor guards its edges: drawing areas too small to use, a current-city index
 * at the bottom of int, and indices outside the city list. Each test builds its own solver and
 * editor, so no state carries over.
 */
#include "MapEditor.h"
#include "TourSolver.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

const auto kShift = [] { return true; };

}  // namespace

TEST(MapEditor, ADrawingAreaWithoutHeightOrWidthTakesNoInput)
{
    CTourSolver solver("/nonexistent/");
    CMapEditor editor(solver);
    // A press in a usable area leaves one city, current at index 0, so the checks after the loop
    // can show that the rejected calls changed nothing.
    ASSERT_TRUE(editor.Press({100, 100}, {700, 460}, kShift, true));
    editor.Release();
    // Only the status strip's height, then no width at all.
    for (const QSize area : {QSize(300, 20), QSize(0, 200)}) {
        SCOPED_TRACE(testing::Message() << area.width() << "x" << area.height());
        EXPECT_FALSE(editor.Press({0, 5}, area, kShift, true));
        EXPECT_FALSE(editor.Move({0, 5}, area, true, kShift, true));
        EXPECT_FALSE(editor.Move({0, 5}, area, false, kShift, true));
    }
    EXPECT_EQ(solver.CityCount(), 1);
    EXPECT_EQ(editor.CurCity(), 0);
    EXPECT_EQ(editor.HoverCity(), -1);
}

TEST(MapEditor, DeletingWalksTheIndexDownAndStopsBeforeItOverflows)
{
    CTourSolver solver("/nonexistent/");
    CMapEditor editor(solver);
    // One above the minimum: the first delete reaches INT_MIN, and the second must stay there,
    // since decrementing further is signed overflow, which is undefined.
    editor.SetCurCityForTest(INT_MIN + 1);
    editor.DeleteCurrent();
    EXPECT_EQ(editor.CurCity(), INT_MIN);
    editor.DeleteCurrent();
    EXPECT_EQ(editor.CurCity(), INT_MIN);
}

TEST(MapEditor, ATourMethodStartsAtTheCurrentCityOrElseTheFirst)
{
    CTourSolver solver("/nonexistent/");
    CMapEditor editor(solver);
    // With 5 cities, index 4 is the last one kept; 5 and the negatives fall back to 0.
    const struct {
        int current, cities, start;
    } cases[] = {{3, 5, 3}, {0, 5, 0}, {4, 5, 4}, {5, 5, 0}, {-1, 5, 0}, {-7, 5, 0}};
    for (const auto& c : cases) {
        editor.SetCurCityForTest(c.current);
        EXPECT_EQ(editor.StartCity(c.cities), c.start) << c.current << " of " << c.cities;
    }
}
