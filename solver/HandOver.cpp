/*
 * Copies a run's reports into the shared state and copies views out of it, each under the one
 * mutex. Both series get their buckets together in KeepSeries, so the best series' bucketCapacity
 * answers for the pair.
 */
#include "HandOver.h"

#include <cstring>

void CHandOver::Publish(const RunReport& r)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    SolverState& s = m_state;
    // The length comes from the shared state, so a reported tour must hold at least cityCount
    // entries.
    const std::size_t bytes = sizeof(int32_t) * static_cast<std::size_t>(s.cityCount);
    if (r.eliteTour)
        std::memcpy(s.eliteTour.data(), r.eliteTour, bytes);
    if (r.bestTour)
        std::memcpy(s.bestTour.data(), r.bestTour, bytes);
    s.counters = r.counters;
    // Tours and counters are already stored by now; without buckets only the samples are dropped.
    if (m_bestSeries.bucketCapacity == 0)
        return;
    for (CTrendSeries* series : {&m_bestSeries, &m_averageSeries}) {
        // Resetting first lets a report with both flags leave its own sample in the emptied
        // series.
        if (r.resetSeries)
            series->Reset();
        if (r.hasSamples)
            series->AddSample(series == &m_bestSeries ? r.bestSample : r.averageSample);
    }
}

void CHandOver::Read(SolverView& v) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const SolverState& s = m_state;
    v.cities.assign(s.cities.begin(), s.cities.begin() + s.cityCount);
    v.bestTour.assign(s.bestTour.begin(), s.bestTour.begin() + s.cityCount);
    v.eliteTour.assign(s.eliteTour.begin(), s.eliteTour.begin() + s.cityCount);
    v.cityCount = s.cityCount;
    // Assigns just the counters base, so `running` keeps the caller's value.
    static_cast<RunCounters&>(v) = s.counters;
}

void CHandOver::ReadCounters(SolverView& v) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The view's vectors keep their earlier contents, whose length may differ from this count.
    v.cityCount = m_state.cityCount;
    static_cast<RunCounters&>(v) = m_state.counters;
}

void CHandOver::ReadSeries(TrendSnapshot& best, TrendSnapshot& average) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool kept = m_bestSeries.bucketCapacity > 0;
    best = kept ? m_bestSeries.Snapshot() : TrendSnapshot{};
    average = kept ? m_averageSeries.Snapshot() : TrendSnapshot{};
}

void CHandOver::KeepSeries(int buckets)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bestSeries.Allocate(buckets);
    m_averageSeries.Allocate(buckets);
}

bool CHandOver::HasSeries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bestSeries.bucketCapacity > 0;
}
