// The tour-method commands of the "计算(&C)" menu.
#include "MainDlg.h"

#include <random>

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

void CMainDlg::OnCalcLinKernighan()
{
    StartTourMethod(TourMethod::LinKernighan);
}

void CMainDlg::OnCalcIteratedLinKernighan()
{
    SolverView view = m_solver.View();
    if (view.cities.size() < 2)
        return;
    // Set before the start, since the search reports its result through it. Unlike the callback in
    // StartTourMethod it also stops the refresh timer and resets the title, because this run uses
    // both.
    m_heuristicRun.onResult = [this](const std::vector<int32_t>& tour) {
        m_timer.stop();
        setWindowTitle(CStatusWords::StoppedTitle());
        InstallTour(tour);
    };
    // A fresh random seed lets repeated runs on the same map take different courses.
    if (m_heuristicRun.StartIterated(std::move(view.cities), std::move(view.bestTour), std::random_device()())) {
        m_timer.start();
        setWindowTitle(RunTitle());
    }
}

void CMainDlg::StartTourMethod(TourMethod method)
{
    SolverView view = m_solver.View();
    if (view.cities.size() < 2)
        return;
    // The start city is chosen for the city count of this snapshot, the same cities the method
    // receives.
    const int start = m_editor.StartCity(static_cast<int>(view.cities.size()));
    m_heuristicRun.onResult = [this](const std::vector<int32_t>& tour) { InstallTour(tour); };
    m_heuristicRun.Start(method, std::move(view.cities), std::move(view.bestTour), start);
    UpdateRunCommands();
}

void CMainDlg::InstallTour(const std::vector<int32_t>& tour)
{
    m_solver.ReplaceTour(tour);
    Repaint();
}

SolverView CMainDlg::ShownView() const
{
    SolverView view = m_solver.View();
    std::vector<int32_t> best;
    double length = 0.0;
    // While an iterated search has a best tour, that tour is shown in place of the solver's, which
    // InstallTour replaces when the search ends. The size check keeps a tour of another city count
    // away from these cities.
    if (m_heuristicRun.BestSoFar(best, length) && best.size() == view.cities.size()) {
        view.bestTour = std::move(best);
        // Scored as installing it will score it, so the figures do not
        // change when the search is stopped.
        Chromosome c;
        // c borrows the storage of view.bestTour, so it is set after the move above, and the
        // vector must not be resized before EvaluateTour has read it.
        c.tour = view.bestTour.data();
        EvaluateTour(view.cities.data(), static_cast<int>(view.cities.size()), c);
        view.bestFitness = c.fitness;
    }
    return view;
}
