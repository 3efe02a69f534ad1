// The tour-method commands of the "计算(&C)" menu.
#include "MainDlg.h"

void CMainDlg::OnCalcNearestNeighbour()
{
    StartTourMethod(TourMethod::NearestNeighbour);
}

void CMainDlg::OnCalcGreedy()
{
    StartTourMethod(TourMethod::Greedy);
}

void CMainDlg::OnCalcSpaceFillingCurve()
{
    StartTourMethod(TourMethod::SpaceFillingCurve);
}

void CMainDlg::OnCalcTwoOpt()
{
    StartTourMethod(TourMethod::TwoOpt);
}

void CMainDlg::OnCalcOrOpt()
{
    StartTourMethod(TourMethod::OrOpt);
}

void CMainDlg::StartTourMethod(TourMethod method)
{
    // Refused without a word while the search runs, as the map edits are.
    if (Computing())
        return;
    SolverView view = m_solver.View();
    if (view.cities.size() < 2)
        return;
    const int start = m_nCurCity >= 0 && m_nCurCity < static_cast<int>(view.cities.size()) ? m_nCurCity : 0;
    m_heuristicRun.onResult = [this](const std::vector<int32_t>& tour) { InstallTour(tour); };
    m_heuristicRun.Start(method, std::move(view.cities), std::move(view.bestTour), start);
    UpdateRunCommands();
}

void CMainDlg::InstallTour(const std::vector<int32_t>& tour)
{
    m_solver.ReplaceTour(tour);
    Repaint();
}
