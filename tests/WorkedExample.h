#pragma once
// The worked example of the status line: 500 cities at generation 1234.
#include "TourSolver.h"

inline void ShowWorkedExample(CTourSolver& s)
{
    for (int i = 0; i < 500; ++i)
        s.AddCity(0.001 * i, 0.5);
    RunCounters counters = s.Counters();
    counters.generation = 1234;
    counters.bestGeneration = 1200;
    counters.bestFitness = 0.05;
    counters.catastropheCountdown = 800;
    counters.catastropheCount = 0;
    counters.averageFitness = 0.04;
    counters.elapsed = 93784;
    s.PublishForTest({counters});
}
