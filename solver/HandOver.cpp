#include "HandOver.h"

#include "TourSolver.h"
#include "TrendSeries.h"

#include <cstring>

void CHandOver::Publish(const RunReport& r)
{
    CTourSolver& s = m_solver;
    const std::size_t bytes = sizeof(int32_t) * static_cast<std::size_t>(s.cityCount);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (r.eliteTour)
        std::memcpy(s.eliteTour.data(), r.eliteTour, bytes);
    if (r.bestTour)
        std::memcpy(s.bestTour.data(), r.bestTour, bytes);
    s.bestFitness = r.counters.bestFitness;
    s.averageFitness = r.counters.averageFitness;
    s.generation = r.counters.generation;
    s.bestGeneration = r.counters.bestGeneration;
    s.catastropheCountdown = r.counters.catastropheCountdown;
    s.catastropheCount = r.counters.catastropheCount;
    s.elapsed = r.counters.elapsed;
    for (CTrendSeries* series : {s.bestSeries, s.avgSeries}) {
        if (series == nullptr)
            continue;
        if (r.resetSeries)
            series->Reset();
        if (r.hasSamples)
            series->AddSample(series == s.bestSeries ? r.bestSample : r.averageSample);
    }
}

void CHandOver::CopyCounters(SolverView& v) const
{
    const CTourSolver& s = m_solver;
    v.running = s.running;
    v.cityCount = s.cityCount;
    v.bestFitness = s.bestFitness;
    v.averageFitness = s.averageFitness;
    v.generation = s.generation;
    v.bestGeneration = s.bestGeneration;
    v.catastropheCountdown = s.catastropheCountdown;
    v.catastropheCount = s.catastropheCount;
    v.elapsed = s.elapsed;
}

void CHandOver::Read(SolverView& v) const
{
    const CTourSolver& s = m_solver;
    std::lock_guard<std::mutex> lock(m_mutex);
    v.cities.assign(s.cities.begin(), s.cities.begin() + s.cityCount);
    v.bestTour.assign(s.bestTour.begin(), s.bestTour.begin() + s.cityCount);
    v.eliteTour.assign(s.eliteTour.begin(), s.eliteTour.begin() + s.cityCount);
    CopyCounters(v);
}

void CHandOver::ReadCounters(SolverView& v) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CopyCounters(v);
}

void CHandOver::ReadSeries(TrendSnapshot& best, TrendSnapshot& average) const
{
    const CTourSolver& s = m_solver;
    std::lock_guard<std::mutex> lock(m_mutex);
    best = s.bestSeries ? s.bestSeries->Snapshot() : TrendSnapshot{};
    average = s.avgSeries ? s.avgSeries->Snapshot() : TrendSnapshot{};
}
