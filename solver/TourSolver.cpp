#include "TourSolver.h"

#include "ExecutablePath.h"
#include "Places.h"
#include "TrendSeries.h"

namespace {

// Renumbers a tour after city `index` is removed, keeping the visiting order.
void RemoveFromTour(std::vector<int32_t>& tour, int count, int index)
{
    bool passed = false;
    for (int pos = 0; pos < count - 1; ++pos) {
        if (!passed && tour[pos] == index)
            passed = true;
        int32_t entry = passed ? tour[pos + 1] : tour[pos];
        if (entry > index)
            --entry;
        tour[pos] = entry;
    }
}

}  // namespace

CTourSolver::CTourSolver()
    : CTourSolver(ExecutableDirectory(), ChoosePlaces(ExecutableDirectory()).settingsDir)
{
}

CTourSolver::CTourSolver(std::string dir) : CTourSolver(dir, dir) {}

CTourSolver::CTourSolver(std::string dir, std::string settings)
    : exeDir(std::move(dir)), settingsDir(std::move(settings))
{
    catastropheCountdown = GlobalSettings().catastropheInit;
    LoadSettings();
}

CTourSolver::~CTourSolver()
{
    // The worker must be gone before the data it works on.
    stopRequested = true;
    runControl.Wake();
    Join();
}

void CTourSolver::AddCity(double x, double y)
{
    if (IsFrozen())
        return;
    const auto lock = m_handOver.Lock();
    if (cityCount >= capacity) {
        capacity += 10;
        cities.resize(static_cast<std::size_t>(capacity));
        bestTour.resize(static_cast<std::size_t>(capacity));
        eliteTour.resize(static_cast<std::size_t>(capacity));
    }
    cities[cityCount] = CityPos{x, y};
    bestTour[cityCount] = cityCount;
    eliteTour[cityCount] = cityCount;
    ++cityCount;
}

void CTourSolver::DeleteCity(int index)
{
    if (IsFrozen() || index < 0 || index >= cityCount)
        return;
    const auto lock = m_handOver.Lock();
    RemoveFromTour(bestTour, cityCount, index);
    RemoveFromTour(eliteTour, cityCount, index);
    for (int i = index; i < cityCount - 1; ++i)
        cities[i] = cities[i + 1];
    --cityCount;
}

void CTourSolver::MoveCity(int index, double x, double y)
{
    if (IsFrozen() || index < 0 || index >= cityCount)
        return;
    const auto lock = m_handOver.Lock();
    cities[index] = CityPos{x, y};
}

int CTourSolver::HitTest(double x, double y, double rx, double ry) const
{
    for (int i = cityCount - 1; i >= 0; --i) {
        const CityPos& c = cities[i];
        if (x - rx < c.x && c.x < x + rx && y - ry < c.y && c.y < y + ry)
            return i;
    }
    return -1;
}

void CTourSolver::Clear()
{
    const auto lock = m_handOver.Lock();
    cityCount = 0;
    elapsed = 0;
}

void CTourSolver::LoadSettings()
{
    LoadSettingsFile(SettingsPath(), GlobalSettings());
}

void CTourSolver::SaveSettings()
{
    if (settingsDir != exeDir)
        MakeDirectories(settingsDir, 0700);
    SaveSettingsFile(SettingsPath(), GlobalSettings());
}

SolverView CTourSolver::View() const
{
    SolverView v;
    m_handOver.Read(v);
    return v;
}

void CTourSolver::ReadSeries(TrendSnapshot& best, TrendSnapshot& average) const
{
    m_handOver.ReadSeries(best, average);
}

void CTourSolver::AttachSeries(CTrendSeries& best, CTrendSeries& avg, int width)
{
    best.Allocate(width);
    best.name = "最优分";
    avg.Allocate(width);
    avg.name = "平均分";
    const auto lock = m_handOver.Lock();
    bestSeries = &best;
    avgSeries = &avg;
}

void CTourSolver::DetachSeries()
{
    const auto lock = m_handOver.Lock();
    bestSeries = nullptr;
    avgSeries = nullptr;
}

bool CTourSolver::ReplaceMap(const std::vector<CityPos>& newCities, const std::vector<int32_t>& newTour)
{
    if (IsFrozen() || newCities.empty() || newTour.size() != newCities.size())
        return false;
    if (!IsPermutation(newTour.data(), newTour.size()))
        return false;
    const int n = static_cast<int>(newCities.size());
    const auto lock = m_handOver.Lock();
    if (n > capacity) {
        // Grow in steps of ten, as adding the cities one by one would.
        capacity = capacity + ((n - capacity + 9) / 10) * 10;
        cities.resize(static_cast<std::size_t>(capacity));
        bestTour.resize(static_cast<std::size_t>(capacity));
        eliteTour.resize(static_cast<std::size_t>(capacity));
    }
    std::copy(newCities.begin(), newCities.end(), cities.begin());
    std::copy(newTour.begin(), newTour.end(), bestTour.begin());
    for (int i = 0; i < n; ++i)
        eliteTour[i] = i;
    cityCount = n;
    ScoreNewTour();
    return true;
}

void CTourSolver::ScoreNewTour()
{
    elapsed = 0;
    Chromosome c;
    c.tour = bestTour.data();
    Evaluate(c);
    bestFitness = c.fitness;
    bestGeneration = 1;
    generation = 1;
}

bool CTourSolver::ReplaceTour(const std::vector<int32_t>& newTour)
{
    if (IsFrozen() || cityCount < 1 || newTour.size() != static_cast<std::size_t>(cityCount))
        return false;
    if (!IsPermutation(newTour.data(), newTour.size()))
        return false;
    const auto lock = m_handOver.Lock();
    std::copy(newTour.begin(), newTour.end(), bestTour.begin());
    std::copy(newTour.begin(), newTour.end(), eliteTour.begin());
    ScoreNewTour();
    return true;
}
