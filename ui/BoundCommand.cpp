// The lower-bound command of the "统计(&S)" menu and its status suffix.
#include "MainDlg.h"

#include <QMessageBox>

void CMainDlg::OnStatBound()
{
    if (m_boundRun.Busy() || m_heuristicRun.Busy())
        return;
    // The cities are frozen while the search runs, so the copy is the map
    // the bound will be shown with.
    SolverView view = m_solver.View();
    const int n = static_cast<int>(view.cities.size());
    if (n < 2)
        return;
    if (n > kBoundMaxCities) {
        prompts.messageBox(this, QMessageBox::Information, QStringLiteral("Tavrio"),
                           tr("地图有%1个城市, 下界最多只能计算%2个城市。").arg(n).arg(kBoundMaxCities),
                           QMessageBox::Ok);
        return;
    }
    m_boundRun.onResult = [this](const MapBound& bound) {
        m_bound = bound;
        const SolverView now = m_solver.View();
        // The gap is widest now: the search and the methods only shorten it.
        FitStatusStrip(LongRunStatusText(static_cast<int>(now.cities.size())) +
                       TsplibStatusSuffix(m_tsplib ? &*m_tsplib : nullptr, now.cities, now.bestTour) +
                       BoundSuffix(now));
        Repaint();
    };
    m_boundRun.Start(std::move(view.cities), m_tsplib);
}

std::string CMainDlg::BoundSuffix(const SolverView& view) const
{
    if (!m_bound)
        return {};
    const std::optional<BoundGap> gap = MapBoundGap(*m_bound, view.cities, view.bestTour);
    if (!gap)
        return {};
    if (gap->optimal)
        return tr(" 最优").toStdString();
    return tr(" 下界%1 差距≤%2%")
        .arg(QString::fromStdString(FormatBoundValue(*m_bound, gap->bound)),
             QString::fromStdString(FormatBoundPercent(gap->percent)))
        .toStdString();
}
