#include "Mutate.h"
#include "TourSolver.h"
#include "TrendSeries.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

namespace {

// Solvers above this size compute distances from the positions instead of a
// matrix, whose memory grows with the square of the city count.
constexpr int kMatrixCityLimit = 2048;

bool PopulationFits(long long popSize, long long cityCount)
{
    const long long pages = ::sysconf(_SC_PHYS_PAGES);
    const long long pageSize = ::sysconf(_SC_PAGESIZE);
    const long long bytes = popSize * cityCount * static_cast<long long>(sizeof(int32_t));
    return pages <= 0 || pageSize <= 0 || bytes <= pages / 2 * pageSize;
}

void ExchangeSlots(Chromosome& a, Chromosome& b)
{
    std::swap(a.tour, b.tour);
    std::swap(a.fitness, b.fitness);
    std::swap(a.weight, b.weight);
}

}  // namespace

// One run of the search on the worker thread: the population and the loop.
class EvolutionRun {
public:
    explicit EvolutionRun(CTourSolver& solver) : s(solver), n(solver.cityCount) {}

    // Allocates the run's memory; false when it cannot be had.
    bool Allocate()
    {
        const SolverSettings& cfg = GlobalSettings();
        seedCount = cfg.seedCount;
        childCount = cfg.childCount;
        popSize = seedCount * (childCount + 1);
        if (!PopulationFits(popSize, n))
            return false;
        try {
            tours.reset(new int32_t[static_cast<std::size_t>(popSize) * static_cast<std::size_t>(n)]);
            scratch.reset(new int32_t[static_cast<std::size_t>(n)]);
            pop.resize(static_cast<std::size_t>(popSize));
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (int i = 0; i < popSize; ++i)
            pop[i].tour = tours.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(n);
        return true;
    }

    void Run();

private:
    void PublishElite(bool alsoBest, int64_t atGeneration)
    {
        std::lock_guard<std::mutex> lock(s.publishMutex);
        std::memcpy(s.eliteTour.data(), pop[0].tour, sizeof(int32_t) * static_cast<std::size_t>(n));
        if (alsoBest) {
            std::memcpy(s.bestTour.data(), pop[0].tour, sizeof(int32_t) * static_cast<std::size_t>(n));
            s.bestFitness = genBest;
            s.bestGeneration = atGeneration;
        }
    }
    void Catastrophe();
    void Cull();
    bool StopNow() const
    {
        const int64_t limit = s.generationLimit.load();
        return s.stopRequested.load() || (limit > 0 && s.generation > limit);
    }
    void Reseed(uint32_t offset)
    {
        if (s.runSeed)
            ThreadRandom().Seed(*s.runSeed + offset);
        else
            ThreadRandom().Seed(static_cast<uint32_t>(s.clock()));
    }

    CTourSolver& s;
    const int n;
    int seedCount = 0;
    int childCount = 0;
    int popSize = 0;
    std::unique_ptr<int32_t[]> tours;
    std::unique_ptr<int32_t[]> scratch;
    std::vector<Chromosome> pop;
    double genBest = 0.0;
    double S = 0.0;
    int bestSlot = 0;
    int m = 0;
};

void EvolutionRun::Run()
{
    const SolverSettings& cfg = GlobalSettings();
    CRandom& rng = ThreadRandom();
    if (!s.countdownSpanSet) {
        s.countdownSpan = cfg.catastropheInit;
        s.countdownSpanSet = true;
    }
    if (n <= kMatrixCityLimit)
        s.BuildDistances();

    const std::time_t start = s.clock();
    {
        std::lock_guard<std::mutex> lock(s.publishMutex);
        s.generation = 1;
        s.catastropheCount = 0;
    }

    std::memcpy(pop[0].tour, s.bestTour.data(), sizeof(int32_t) * static_cast<std::size_t>(n));
    s.Evaluate(pop[0]);
    s.Improve(pop[0]);
    {
        std::lock_guard<std::mutex> lock(s.publishMutex);
        s.bestFitness = pop[0].fitness;
        s.bestGeneration = s.generation;
        s.catastropheCountdown = cfg.catastropheInit;
    }
    genBest = S = pop[0].fitness;
    bestSlot = 0;

    for (int i = 1; i < seedCount; ++i) {
        Mutate(pop[0], pop[i], scratch.get(), n, s.catastropheCountdown, cfg.maxTransfer, rng);
        s.Evaluate(pop[i]);
        S += pop[i].fitness;
        if (pop[i].fitness > genBest) {
            genBest = pop[i].fitness;
            bestSlot = i;
        }
    }
    if (bestSlot != 0) {
        ExchangeSlots(pop[0], pop[bestSlot]);
        bestSlot = 0;
        s.Improve(pop[0]);
        genBest = pop[0].fitness;
    }
    PublishElite(true, s.generation);
    m = seedCount;
    {
        std::lock_guard<std::mutex> lock(s.publishMutex);
        s.averageFitness = S / seedCount;
    }
    if (s.bestSeries)
        s.bestSeries->Reset();
    if (s.avgSeries)
        s.avgSeries->Reset();
    if (s.bestSeries)
        s.bestSeries->AddSample(genBest);
    if (s.avgSeries)
        s.avgSeries->AddSample(s.averageFitness);

    if (s.stopRequested.load())
        return;

    for (;;) {
        // 1. Breeding.
        S = 0.0;
        for (int i = 0; i < seedCount; ++i) {
            S += pop[i].fitness;
            for (int c = 0; c < childCount; ++c) {
                Chromosome& child = pop[m];
                Mutate(pop[i], child, scratch.get(), n, 1, cfg.maxTransfer, rng);
                s.Evaluate(child);
                S += child.fitness;
                if (child.fitness > genBest) {
                    genBest = child.fitness;
                    bestSlot = m;
                }
                ++m;
            }
        }

        // 2. Statistics.
        const double average = S / m;
        {
            std::lock_guard<std::mutex> lock(s.publishMutex);
            s.averageFitness = average;
        }
        if (s.avgSeries)
            s.avgSeries->AddSample(average);
        if (s.bestSeries)
            s.bestSeries->AddSample(genBest);

        // 3. Elite and countdown.
        if (bestSlot != 0) {
            ExchangeSlots(pop[0], pop[bestSlot]);
            bestSlot = 0;
            PublishElite(genBest > s.bestFitness, s.generation);
            const int waited = s.countdownSpan - s.catastropheCountdown;
            const double grown = waited * cfg.catastropheFactor;
            if (grown > s.countdownSpan)
                s.countdownSpan = grown >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(grown);
            std::lock_guard<std::mutex> lock(s.publishMutex);
            s.catastropheCountdown = s.countdownSpan;
        } else {
            int32_t countdown = s.catastropheCountdown - 1;
            {
                std::lock_guard<std::mutex> lock(s.publishMutex);
                s.catastropheCountdown = countdown;
            }
            if (countdown <= 0) {
                s.Improve(pop[0]);
                if (pop[0].fitness > genBest) {
                    {
                        std::lock_guard<std::mutex> lock(s.publishMutex);
                        s.catastropheCountdown = s.countdownSpan;
                    }
                    genBest = pop[0].fitness;
                    PublishElite(genBest > s.bestFitness, s.generation);
                } else {
                    Catastrophe();
                }
            }
        }

        // 5, 6. Weights and culling.
        if (m > seedCount)
            Cull();

        // 7.
        {
            std::lock_guard<std::mutex> lock(s.publishMutex);
            ++s.generation;
            s.elapsed = static_cast<int64_t>(s.clock() - start);
        }
        // 8.
        if (StopNow())
            break;
    }
}

void EvolutionRun::Catastrophe()
{
    const SolverSettings& cfg = GlobalSettings();
    if (cfg.pictureLog) {
        {
            std::lock_guard<std::mutex> lock(s.publishMutex);
            s.catastropheCountdown = s.countdownSpan;
        }
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%03d.bmp", s.catastropheCount);
        s.SavePictureLog(suffix);
    }
    Reseed(static_cast<uint32_t>(s.catastropheCount) + 1u);
    {
        std::lock_guard<std::mutex> lock(s.publishMutex);
        ++s.catastropheCount;
        s.catastropheCountdown = cfg.catastropheInit;
    }
    s.countdownSpan = cfg.catastropheInit;

    CRandom& rng = ThreadRandom();
    Mutate(pop[0], pop[0], scratch.get(), n, 20, cfg.maxTransfer, rng);
    s.Evaluate(pop[0]);
    genBest = pop[0].fitness;
    for (int i = 1; i < seedCount; ++i) {
        Mutate(pop[0], pop[i], scratch.get(), n, 20, cfg.maxTransfer, rng);
        s.Evaluate(pop[i]);
        if (pop[i].fitness > genBest) {
            genBest = pop[i].fitness;
            bestSlot = i;
        }
    }
    if (bestSlot != 0) {
        ExchangeSlots(pop[0], pop[bestSlot]);
        bestSlot = 0;
    }
    m = seedCount;
}

void EvolutionRun::Cull()
{
    CRandom& rng = ThreadRandom();
    // Weights in units of 1/10000 of the non-elite fitness sum. When they
    // cannot be formed or sum to nothing, discards fall uniformly.
    long long total = 0;
    bool defined = true;
    const double q = 1.0 / (S - pop[0].fitness);
    for (int i = 1; i < m; ++i) {
        const double w = q * pop[i].fitness * 10000.0;
        if (w > -2147483649.0 && w < 2147483648.0) {
            pop[i].weight = static_cast<int32_t>(w);
        } else {
            pop[i].weight = 0;
            defined = false;
        }
        total += pop[i].weight;
    }
    int W = (defined && total <= 2147483647LL && total >= -2147483647LL) ? static_cast<int>(total) : 0;

    while (m > seedCount) {
        int chosen = 0;
        if (W <= 0) {
            chosen = 1 + rng.Next() % (m - 1);
        } else {
            int r = rng.Next() % W;
            for (int i = 1; i < m; ++i) {
                if (r <= pop[i].weight) {
                    chosen = i;
                    break;
                }
                r -= pop[i].weight;
            }
            if (chosen == 0)
                continue;
        }
        ExchangeSlots(pop[chosen], pop[m - 1]);
        W -= pop[m - 1].weight;
        --m;
    }
}

void CTourSolver::EvolveThreadProc()
{
    lastRunRefused = true;
    if (cityCount > 1) {
        EvolutionRun run(*this);
        if (runSeed)
            ThreadRandom().Seed(*runSeed);
        else
            ThreadRandom().Seed(static_cast<uint32_t>(clock()));
        LoadSettings();
        if (run.Allocate()) {
            lastRunRefused = false;
            running = true;
            run.Run();
            FreeDistances();
            SaveSettings();
            running = false;
        }
    }
    m_launched = false;
}

void CTourSolver::Launch()
{
    if (running || m_launched)
        return;
    if (m_worker.joinable())
        m_worker.join();
    stopRequested = false;
    m_launched = true;
    m_worker = std::thread([this] { EvolveThreadProc(); });
}

bool CTourSolver::Start()
{
    Launch();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return running;
}

bool CTourSolver::Stop()
{
    stopRequested = true;
    for (int i = 0; i < 10 && m_launched; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool busy = m_launched;
    stopRequested = false;
    if (!busy && m_worker.joinable())
        m_worker.join();
    return !busy;
}

void CTourSolver::Join()
{
    if (m_worker.joinable())
        m_worker.join();
}
