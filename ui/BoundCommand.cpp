// The lower-bound command of the "统计(&S)" menu.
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
        FitStatusStrip(m_status.WidestStatusText(now));
        Repaint();
    };
    m_boundRun.Start(std::move(view.cities), m_tsplib);
}
