/*
 * Composes the strip and title texts from figures formatted elsewhere. The strip's text is the
 * status line followed by the TSPLIB, coordinate and bound suffixes, in that order.
 * WidestStatusText puts a long run's counters in place of the real ones but keeps the same
 * suffixes, so that the window can be sized for it; a suffix added to StatusText has to be added
 * there too. The optionals are references to the owner's, so each call sees their present state.
 */
#include "StatusWords.h"

#include "CityCountText.h"
#include "WindowSize.h"

#include <algorithm>

std::string CStatusWords::StatusText(const SolverView& view) const
{
    return StatusLine(view).toStdString() +
           TsplibStatusSuffix(m_tsplib ? &*m_tsplib : nullptr, view.cities, view.bestTour) +
           CoordinateStatusSuffix(m_coordinates ? &*m_coordinates : nullptr, view.cities, view.bestTour) +
           BoundSuffix(view);
}

QString CStatusWords::StatusLine(const SolverView& view) const
{
    return StatusLine(view, m_solver.CityCount());
}

QString CStatusWords::StatusLine(const SolverView& view, int32_t cityCount)
{
    // Must yield at least nine fields, in the order of the placeholders. Passing them to one arg
    // call replaces all at once, so a percent sign inside a value is never taken for a
    // placeholder.
    const auto f = StatusLineFields(cityCount, view);
    const auto q = [&f](std::size_t i) { return QString::fromStdString(f[i]); };
    return tr("%1个城市 第%2代 最优产生于第%3代 分数%4 里程%5 灾变倒计数%6 灾变计数%7 群体平均分%8 用时%9")
        .arg(q(0), q(1), q(2), q(3), q(4), q(5), q(6), q(7), q(8));
}

std::string CStatusWords::LongRunStatusText(int cityCount)
{
    // The default of 0 gives kMaxCityCount; only a larger map raises it.
    const int cities = std::max(cityCount, kMaxCityCount);
    return StatusLine(LongRunCounters(cities), cities).toStdString();
}

std::string CStatusWords::WidestStatusText(const SolverView& view) const
{
    return LongRunStatusText(static_cast<int>(view.cities.size())) +
           TsplibStatusSuffix(m_tsplib ? &*m_tsplib : nullptr, view.cities, view.bestTour) +
           CoordinateStatusSuffix(m_coordinates ? &*m_coordinates : nullptr, view.cities, view.bestTour) +
           BoundSuffix(view);
}

std::string CStatusWords::BoundSuffix(const SolverView& view) const
{
    if (!m_bound)
        return {};
    // No gap means that the bound says nothing about these cities and this tour, and the suffix
    // stays empty.
    const std::optional<BoundGap> gap = MapBoundGap(*m_bound, view.cities, view.bestTour);
    if (!gap)
        return {};
    if (gap->optimal)
        return tr(" 最优").toStdString();
    // The last percent sign has no digit after it, so arg leaves it in the text as the unit.
    return tr(" 下界%1 差距≤%2%")
        .arg(QString::fromStdString(FormatBoundValue(*m_bound, gap->bound)),
             QString::fromStdString(FormatBoundPercent(gap->percent)))
        .toStdString();
}

QString CStatusWords::TitleText(const SolverView& view)
{
    const auto f = TitleFields(view);
    return tr("第%1代 用时%2").arg(QString::fromStdString(f[0]), QString::fromStdString(f[1]));
}

QString CStatusWords::PausedTitle(const QString& title)
{
    return tr("%1 (已暂停)").arg(title);
}

QString CStatusWords::IteratedTitle(long long kicks, qint64 elapsedMs)
{
    // The division drops the fraction: 1999 ms counts as 1 s.
    return tr("迭代Lin-Kernighan 扰动%1次 用时%2").arg(kicks).arg(QString::fromStdString(FormatElapsed(elapsedMs / 1000)));
}

QString CStatusWords::StoppedTitle()
{
    return tr("Tavrio问题");
}
