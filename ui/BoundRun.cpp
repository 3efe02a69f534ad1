/*
 * Feeds its own copies of the cities and the optional instance to ComputeMapBound on the base
 * class's worker. Start stores them and launches; the worker fills m_bound, which HandBack passes
 * to onResult after the join.
 */
#include "BoundRun.h"

CBoundRun::CBoundRun(QWidget* window) : CBackgroundRun(window) {}

CBoundRun::~CBoundRun()
{
    Abandon();
}

bool CBoundRun::Start(std::vector<CityPos> cities, std::optional<TsplibInstance> instance)
{
    if (Busy())
        return false;
    m_cities = std::move(cities);
    m_instance = std::move(instance);
    Launch(
        [this] {
            HeuristicControl control;
            control.cancel = &m_cancel;
            control.progress = [this](double share) { m_permille = static_cast<int>(share * 1000.0); };
            return ComputeMapBound(m_cities, m_instance ? &*m_instance : nullptr, m_bound, control) ==
                   MapBoundOutcome::Done;
        },
        false);
    return true;
}

QString CBoundRun::ProgressLabel() const
{
    return tr("正在计算下界...");
}

void CBoundRun::HandBack(bool keep)
{
    // Taken out before Release resets m_bound; the members are then free for onResult to start
    // another run.
    MapBound bound = std::move(m_bound);
    Release();
    if (keep && onResult)
        onResult(bound);
}

void CBoundRun::Release()
{
    m_bound = MapBound{};
    m_cities.clear();
    m_instance.reset();
}
