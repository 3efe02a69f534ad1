/*
 * Works out how wide the main window must be for its status text. LongRunCounters supplies the
 * figures of a very long run, FirstClientSize measures a text against the template's size, and
 * WidenWithin enlarges an existing frame without leaving the screen area given.
 */
#include "WindowSize.h"

#include "DialogUnits.h"
#include "Render.h"
#include "TourSolver.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

SolverView LongRunCounters(int cityCount)
{
    // No edge of the unit square is longer than its diagonal.
    double longest = 99.5;
    // For 7500 cities the bound is about 10606.6, so the loop passes 999.5 and 9999.5 and stops at
    // 99999.5. Fitness is the reciprocal of the length.
    for (const double bound = std::max(cityCount, 1) * std::sqrt(2.0); longest < bound;)
        longest = longest * 10.0 + 4.5;  // 99.5, 999.5, 9999.5, ...
    SolverView run;
    run.generation = 99999999;
    run.bestGeneration = 99999999;
    run.bestFitness = 1.0 / longest;
    run.averageFitness = 1.0 / longest;
    // The countdown's span grows by the factor at every catastrophe, up to
    // what an int holds.
    run.catastropheCountdown = std::numeric_limits<int32_t>::max();
    run.catastropheCount = 999;
    // One second short of ten days: 863999 seconds.
    run.elapsed = 10 * 86400 - 1;
    return run;
}

QSize FirstClientSize(const QWidget& window, const std::string& statusText)
{
    const QSize templateSize = DialogUnitsToPixels(window, 0, 0, 466, 255).size();
    return QSize(std::max(templateSize.width(), StatusStripWidth(statusText)), templateSize.height());
}

QRect WidenWithin(const QRect& frame, int extra, const QRect& available)
{
    // A negative extra counts as 0. With 1920 pixels available from 0, a frame at 900 of width 800
    // and an extra of 300 becomes 1100 wide; its right edge would be 1999, so it moves to 1919 and
    // the left edge to 820.
    const int width = std::min(frame.width() + std::max(extra, 0), available.width());
    if (width <= frame.width())
        return frame;
    QRect widened(frame.topLeft(), QSize(width, frame.height()));
    if (widened.right() > available.right())
        widened.moveRight(available.right());
    if (widened.left() < available.left())
        widened.moveLeft(available.left());
    return widened;
}
