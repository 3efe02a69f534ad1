#include "WindowSize.h"

#include "DialogUnits.h"
#include "Render.h"
#include "TourSolver.h"

#include <QWidget>

#include <algorithm>

SolverView LongRunCounters()
{
    SolverView run;
    run.generation = 99999999;
    run.bestGeneration = 99999999;
    run.bestFitness = 1.0 / 62.5;
    run.averageFitness = 1.0 / 64.0;
    run.catastropheCountdown = 9999;
    run.catastropheCount = 999;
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
