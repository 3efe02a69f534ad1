/*
 * Guards and carries out the owner's edits of the map and its tours, and gives readers copies of
 * the state. An edit is first checked against the frozen state and its arguments, then applied in
 * one piece through the hand-over's Edit. Edits keep both tours permutations of the numbers 0 to
 * cityCount - 1, which index the city array. The arrays may be longer than the city count, and
 * entries beyond it mean nothing.
 */
#include "TourSolver.h"

#include "ExecutablePath.h"
#include "Places.h"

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
    m_handOver.Edit([](SolverState& s) { s.counters.catastropheCountdown = GlobalSettings().catastropheInit; });
    LoadSettings();
}

CTourSolver::~CTourSolver()
{
    // The worker must be gone before the data it works on.
    RequestStop();
    Join();
}

namespace {

// Room for `n` cities in the three arrays, grown in steps of ten.
void MakeRoom(SolverState& s, int n)
{
    if (n <= s.capacity)
        return;
    // Rounds the shortfall up to a multiple of ten: from 10, a need of 11 gives 20; from 0, a need
    // of 25 gives 30.
    s.capacity += ((n - s.capacity + 9) / 10) * 10;
    s.cities.resize(static_cast<std::size_t>(s.capacity));
    s.bestTour.resize(static_cast<std::size_t>(s.capacity));
    s.eliteTour.resize(static_cast<std::size_t>(s.capacity));
}

// Scores a newly installed best tour and resets the counters, as loading a
// map does.
void ScoreNewTour(SolverState& s)
{
    s.counters.elapsed = 0;
    Chromosome c;
    // The chromosome borrows the best tour's storage, so it must not outlive this call or a resize
    // of the array.
    c.tour = s.bestTour.data();
    EvaluateTour(s.cities.data(), s.cityCount, c);
    s.counters.bestFitness = c.fitness;
    s.counters.bestGeneration = 1;
    s.counters.generation = 1;
}

}  // namespace

// The new city takes the next free number and goes to the end of both tours, which keeps them
// permutations. The scores are not recomputed here.
void CTourSolver::AddCity(double x, double y)
{
    if (IsFrozen())
        return;
    m_handOver.Edit([&](SolverState& s) {
        MakeRoom(s, s.cityCount + 1);
        s.cities[s.cityCount] = CityPos{x, y};
        s.bestTour[s.cityCount] = s.cityCount;
        s.eliteTour[s.cityCount] = s.cityCount;
        ++s.cityCount;
    });
}

void CTourSolver::DeleteCity(int index)
{
    if (IsFrozen() || index < 0 || index >= CityCount())
        return;
    m_handOver.Edit([&](SolverState& s) {
        // Both tours are renumbered while cityCount still holds the old count, which
        // RemoveFromTour needs. Shifting the cities down afterwards matches the new numbers.
        RemoveFromTour(s.bestTour, s.cityCount, index);
        RemoveFromTour(s.eliteTour, s.cityCount, index);
        for (int i = index; i < s.cityCount - 1; ++i)
            s.cities[i] = s.cities[i + 1];
        --s.cityCount;
    });
}

void CTourSolver::MoveCity(int index, double x, double y)
{
    if (IsFrozen() || index < 0 || index >= CityCount())
        return;
    m_handOver.Edit([&](SolverState& s) { s.cities[index] = CityPos{x, y}; });
}

int CTourSolver::HitTest(double x, double y, double rx, double ry) const
{
    const SolverState& s = m_handOver.Unlocked();
    // Runs from the last city back, so where several lie within reach the one with the highest
    // number wins. The bounds are strict: a city exactly rx or ry away is missed.
    for (int i = s.cityCount - 1; i >= 0; --i) {
        const CityPos& c = s.cities[i];
        if (x - rx < c.x && c.x < x + rx && y - ry < c.y && c.y < y + ry)
            return i;
    }
    return -1;
}

bool CTourSolver::Clear()
{
    if (IsFrozen())
        return false;
    // The arrays and their capacity stay, so cities added later reuse the room.
    m_handOver.Edit([](SolverState& s) {
        s.cityCount = 0;
        s.counters.elapsed = 0;
    });
    return true;
}

void CTourSolver::Evaluate(Chromosome& c) const
{
    const SolverState& s = m_handOver.Unlocked();
    EvaluateTour(s.cities.data(), s.cityCount, c);
}

void CTourSolver::LoadSettings()
{
    LoadSettingsFile(SettingsPath(), GlobalSettings());
}

void CTourSolver::SaveSettings()
{
    // A settings folder apart from the executable's may not exist yet; it is created with access
    // for its owner alone.
    if (settingsDir != exeDir)
        MakeDirectories(settingsDir, 0700);
    SaveSettingsFile(SettingsPath(), GlobalSettings());
}

SolverView CTourSolver::View() const
{
    SolverView v;
    m_handOver.Read(v);
    // Read apart from the copy above, so the flag may be slightly newer than the counters beside
    // it.
    v.running = running;
    return v;
}

RunCounters CTourSolver::Counters() const
{
    SolverView v;
    m_handOver.ReadCounters(v);
    // Returns just the counters part of the view.
    return v;
}

void CTourSolver::ReadSeries(TrendSnapshot& best, TrendSnapshot& average) const
{
    m_handOver.ReadSeries(best, average);
}

void CTourSolver::RequestStop()
{
    // The flag goes up before the wake-up; in the other order a held worker could wake, find no
    // stop and go back to waiting.
    stopRequested = true;
    runControl.Wake();
}

void CTourSolver::KeepSeries(int width)
{
    m_handOver.KeepSeries(width);
}

// The checks come before the edit, so a refused call changes nothing. An empty map is refused too.
bool CTourSolver::ReplaceMap(const std::vector<CityPos>& newCities, const std::vector<int32_t>& newTour)
{
    if (IsFrozen() || newCities.empty() || newTour.size() != newCities.size())
        return false;
    if (!IsPermutation(newTour.data(), newTour.size()))
        return false;
    const int n = static_cast<int>(newCities.size());
    m_handOver.Edit([&](SolverState& s) {
        // Grown in steps of ten, as adding the cities one by one would.
        MakeRoom(s, n);
        std::copy(newCities.begin(), newCities.end(), s.cities.begin());
        std::copy(newTour.begin(), newTour.end(), s.bestTour.begin());
        // The elite tour starts in plain city order, not as a copy of the new best tour.
        for (int i = 0; i < n; ++i)
            s.eliteTour[i] = i;
        s.cityCount = n;
        // Comes last because scoring reads the new cities, tour and count.
        ScoreNewTour(s);
    });
    return true;
}

// The cities stay, so the new tour must match their number; unlike ReplaceMap, this sets the elite
// tour to the given one as well.
bool CTourSolver::ReplaceTour(const std::vector<int32_t>& newTour)
{
    if (IsFrozen() || CityCount() < 1 || newTour.size() != static_cast<std::size_t>(CityCount()))
        return false;
    if (!IsPermutation(newTour.data(), newTour.size()))
        return false;
    m_handOver.Edit([&](SolverState& s) {
        std::copy(newTour.begin(), newTour.end(), s.bestTour.begin());
        std::copy(newTour.begin(), newTour.end(), s.eliteTour.begin());
        ScoreNewTour(s);
    });
    return true;
}
