/*
 * Computes a tour on a worker from the cities and the tour kept in this object. Launch gets the
 * function to run, which works on m_tour and can be ended early through m_cancel; HandBack then
 * passes the result on through the callbacks. The iterated search also publishes each better tour
 * under m_bestLock, so BestSoFar copies a whole tour and its matching length while the worker goes
 * on. A start while busy is refused before any of this data is touched.
 */
#include "HeuristicRun.h"

#include "LinKernighan.h"

CHeuristicRun::CHeuristicRun(QWidget* window) : CBackgroundRun(window) {}

CHeuristicRun::~CHeuristicRun()
{
    // Done here and not left to the base class: the worker uses members of this class, which are
    // already gone when the base destructor runs.
    Abandon();
}

bool CHeuristicRun::Start(TourMethod method, std::vector<CityPos> cities, std::vector<int32_t> tour, int startCity)
{
    if (Busy())
        return false;
    m_cities = std::move(cities);
    m_tour = std::move(tour);
    m_iterated = false;
    Launch(
        [this, method, startCity] {
            HeuristicControl control;
            control.cancel = &m_cancel;
            // The fraction is dropped: a share of 0.2507 is stored as 250.
            control.progress = [this](double share) { m_permille = static_cast<int>(share * 1000.0); };
            return RunTourMethod(method, m_cities, startCity, m_tour, control);
        },
        false);
    return true;
}

bool CHeuristicRun::StartIterated(std::vector<CityPos> cities, std::vector<int32_t> tour, uint32_t seed)
{
    if (Busy())
        return false;
    m_cities = std::move(cities);
    m_tour = std::move(tour);
    m_iterated = true;
    m_kicks = 0;
    {
        const std::lock_guard<std::mutex> lock(m_bestLock);
        m_best.clear();
    }
    // It runs until stopped: no progress to show.
    Launch(
        [this, seed] {
            IteratedLinKernighanOptions options;
            options.seed = seed;
            options.kicksMade = &m_kicks;
            options.onBetter = [this](const std::vector<int32_t>& best, double length) {
                const std::lock_guard<std::mutex> lock(m_bestLock);
                m_best = best;
                m_bestLength = length;
            };
            HeuristicControl control;
            control.cancel = &m_cancel;
            IteratedLinKernighan(m_cities, m_tour, options, control);
            // Stopping is its normal end: the tour is the best found either way.
            return true;
        },
        true);
    return true;
}

bool CHeuristicRun::BestSoFar(std::vector<int32_t>& tour, double& length) const
{
    if (!Iterating())
        return false;
    const std::lock_guard<std::mutex> lock(m_bestLock);
    if (m_best.empty())
        return false;
    tour = m_best;
    length = m_bestLength;
    return true;
}

QString CHeuristicRun::ProgressLabel() const
{
    return tr("正在计算路径...");
}

void CHeuristicRun::Stop()
{
    if (!Iterating())
        return;
    m_cancel = true;
    Finish();
}

void CHeuristicRun::HandBack(bool keep)
{
    std::vector<int32_t> tour;
    // Taken out first, because Release empties m_tour before the callbacks run.
    tour.swap(m_tour);
    Release();
    // A run that is not kept skips onResult, yet onFinished still reports its end.
    if (keep && onResult)
        onResult(tour);
    if (onFinished)
        onFinished();
}

void CHeuristicRun::Release()
{
    m_tour.clear();
    m_cities.clear();
    const std::lock_guard<std::mutex> lock(m_bestLock);
    m_best.clear();
}
