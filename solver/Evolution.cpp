#include "EvolutionRun.h"
#include "ExecutablePath.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

bool FitsInHalfTheMemory(long long bytes)
{
    const long long memory = PhysicalMemoryBytes();
    return memory <= 0 || bytes <= memory / 2;
}

}  // namespace

int RunThreads(int asked, int units)
{
    int threads = asked;
    // One per core it may use: threads beyond those only take turns with
    // the worker.
    if (threads <= 0)
        threads = UsableCores();
    // A thread more than the parents would find no unit; but with one
    // parent a helper still makes the next draws ahead.
    return std::max(1, std::min(threads, std::max(units, 2)));
}

EvolutionRun::EvolutionRun(const CityPos* cityPositions, int cityCount, const int32_t* start,
                           const SolverSettings& values, std::optional<int32_t> span, RunOptions runOptions,
                           CRunSink& reports, const RunCounters& shown)
    : cities(cityPositions),
      n(cityCount),
      startTour(start),
      settings(values),
      options(std::move(runOptions)),
      sink(reports),
      counters(shown),
      countdownSpan(span ? *span : values.catastropheInit)
{
    Reseed(0);
}

bool EvolutionRun::Allocate()
{
    const SolverSettings& cfg = settings;
    seedCount = cfg.seedCount;
    childCount = cfg.childCount;
    popSize = seedCount * (childCount + 1);
    // Survivors, plus room for the next survivors while their parents are
    // still read.
    bufferCount = childCount > 0 ? 2 * seedCount : seedCount;
    const long long cityCount = n;
    // A population of written-out tours is the measure users know; the run
    // itself needs tours and edge sums for its buffers only.
    const long long nominal = static_cast<long long>(popSize) * cityCount * 4;
    const long long needed = bufferCount * cityCount * (4 + (childCount > 0 ? 28 : 0));
    if (!FitsInHalfTheMemory(nominal) || !FitsInHalfTheMemory(needed))
        return false;
    try {
        tours.reset(new int32_t[static_cast<std::size_t>(bufferCount) * static_cast<std::size_t>(n)]);
        scratch.reset(new int32_t[static_cast<std::size_t>(n)]);
        pop.resize(static_cast<std::size_t>(popSize));
        edges.resize(static_cast<std::size_t>(bufferCount));
        edgesValid.assign(static_cast<std::size_t>(bufferCount), kEdgesNone);
        const std::size_t children = static_cast<std::size_t>(seedCount) * static_cast<std::size_t>(childCount);
        drawer = std::make_unique<CMutationDrawer>(n, cfg.maxTransfer);
        ops.resize(children);
        spareOps.resize(children);
        nextOps.resize(children);
        ahead.eliteFitness.resize(static_cast<std::size_t>(childCount));
        parentTours.resize(static_cast<std::size_t>(seedCount));
        parentEdges.resize(static_cast<std::size_t>(seedCount));
        childFitness.resize(children);
        weight.resize(static_cast<std::size_t>(popSize));
        slotOf.resize(static_cast<std::size_t>(popSize));
        survivors.resize(static_cast<std::size_t>(seedCount));
        freeBuffers.reserve(static_cast<std::size_t>(bufferCount));
        if (childCount > 0) {
            evaluator.Reset(cities, n);
            const int helpers = RunThreads(options.threads, seedCount) - 1;
            if (helpers > 0) {
                helperScratch.reset(new int32_t[static_cast<std::size_t>(helpers) * static_cast<std::size_t>(n)]);
                helper.Start(cities, n, CChildEvaluator::Method::Automatic, helpers);
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < seedCount; ++i)
        pop[i].buffer = i;
    for (int b = bufferCount - 1; b >= seedCount; --b)
        freeBuffers.push_back(b);
    return true;
}

void EvolutionRun::EvaluateMember(Member& member)
{
    Chromosome c{Tour(member), member.fitness};
    EvaluateTour(cities, n, c);
    member.fitness = c.fitness;
    edgesValid[member.buffer] = kEdgesNone;
}

void EvolutionRun::ImproveMember(Member& member)
{
    Chromosome c{Tour(member), member.fitness};
    ImproveTour(cities, n, c);
    member.fitness = c.fitness;
    edgesValid[member.buffer] = kEdgesNone;
}

void EvolutionRun::MutateMember(Member& from, Member& to, int k)
{
    Chromosome parent{Tour(from), from.fitness};
    Chromosome child{Tour(to), to.fitness};
    Mutate(parent, child, scratch.get(), n, k, settings.maxTransfer, rng);
    edgesValid[to.buffer] = kEdgesNone;
}

int EvolutionRun::TakeBuffer()
{
    const int b = freeBuffers.back();
    freeBuffers.pop_back();
    return b;
}

// Writes out an unwritten child's tour (and its edges) into a free buffer.
void EvolutionRun::WriteOut(Member& member)
{
    if (member.buffer >= 0)
        return;
    const int b = TakeBuffer();
    const MutationOp& op = ops[static_cast<std::size_t>(member.op)];
    std::memcpy(Tour(b), Tour(member.parent), sizeof(int32_t) * static_cast<std::size_t>(n));
    ApplyMutation(Tour(b), scratch.get(), n, op);
    // The edges now (from the matrix, or from the parent's while they are
    // at hand); the sums wait for the next breeding, where they are made
    // for all new parents together.
    if (evaluator.ListsFromMatrix())
        evaluator.ListEdges(Tour(b), edges[b]);
    else
        edges[b].ListChildEdges(cities, Tour(member.parent), edges[member.parent], n, op);
    edgesValid[b] = kEdgesListed;
    member.buffer = b;
    member.parent = -1;
}

// The elite is about to change in place while its unwritten children may
// still need its tour: give it a copy of its own.
void EvolutionRun::DetachElite()
{
    const int b = TakeBuffer();
    std::memcpy(Tour(b), Tour(pop[0]), sizeof(int32_t) * static_cast<std::size_t>(n));
    pop[0].buffer = b;
    edgesValid[b] = kEdgesNone;
}

// Every buffer not held by a survivor is free again.
void EvolutionRun::CollectBuffers()
{
    usedScratch.assign(static_cast<std::size_t>(bufferCount), 0);
    for (int i = 0; i < seedCount; ++i)
        usedScratch[pop[i].buffer] = 1;
    freeBuffers.clear();
    for (int b = bufferCount - 1; b >= 0; --b)
        if (!usedScratch[b])
            freeBuffers.push_back(b);
}

// A parent's edges and sums, as far as they are not made yet.
void EvolutionRun::ReadyEdges(int buffer, const CChildEvaluator& with)
{
    if (edgesValid[buffer] == kEdgesNone)
        with.ListEdges(Tour(buffer), edges[buffer]);
    if (edgesValid[buffer] != kEdgesSummed) {
        edges[buffer].SumPrefix(n, with.NeedsParentEvents());
        edgesValid[buffer] = kEdgesSummed;
    }
}

// Parent i of this breeding: its tour written out if it is a child that
// survived unwritten, its edges, and its children's evaluations. Any
// thread may run it; it touches only parent i's buffer and its children.
void EvolutionRun::RunUnit(int unit, CChildEvaluator& with, int thread)
{
    const int i = ParentOfUnit(unit);
    Member& member = pop[i];
    const int b = member.buffer;
    if (member.parent >= 0) {
        std::memcpy(Tour(b), Tour(member.parent), sizeof(int32_t) * static_cast<std::size_t>(n));
        const MutationOp& op = spareOps[static_cast<std::size_t>(member.op)];  // the draws that made it
        int32_t* const threadScratch =
            thread == 0 ? scratch.get() : helperScratch.get() + static_cast<std::size_t>(thread - 1) * n;
        ApplyMutation(Tour(b), threadScratch, n, op);
        edgesValid[b] = kEdgesNone;
        if (!with.ListsFromMatrix()) {
            // The parent's edges are at hand: only what the operation changed
            // is new. Its sums and events are made too (this child was
            // evaluated from them), and stand up to the first change.
            const CTourEdges& parentEdges = edges[member.parent];
            ParentRuns runs;
            const int same = edges[b].ListChildEdges(cities, Tour(member.parent), parentEdges, n, op, &runs);
            edgesValid[b] = kEdgesListed;
            if (with.NeedsParentEvents()) {
                edges[b].SumPrefixAfter(parentEdges, same, n, runs);
                edgesValid[b] = kEdgesSummed;
            }
        }
        member.parent = -1;
    }
    ReadyEdges(b, with);
    const int first = i * childCount + (i == 0 ? openAhead : 0);
    const int end = (i + 1) * childCount;
    if (end > first)
        with.Evaluate(openBatch, first, end - first, childFitness.data() + first);
}

// Unit eliteUnit is the elite's; the other parents fill the others in
// order.
int EvolutionRun::ParentOfUnit(int unit) const
{
    return unit < eliteUnit ? unit + 1 : unit == eliteUnit ? 0 : unit;
}

int EvolutionRun::UnitOfParent(int parent) const
{
    return parent == 0 ? eliteUnit : parent - 1 < eliteUnit ? parent - 1 : parent;
}

void EvolutionRun::NewElite(bool alsoBest)
{
    due.elite = true;
    if (alsoBest) {
        due.best = true;
        counters.bestFitness = genBest;
        counters.bestGeneration = counters.generation;
    }
}

// Everything the readers see, in one report: the elite's tour is still
// slot 0's when a generation ends, however the cull moved the others.
void EvolutionRun::Publish()
{
    RunReport report;
    report.counters = counters;
    report.eliteTour = due.elite ? Tour(pop[0]) : nullptr;
    report.bestTour = due.best ? Tour(pop[0]) : nullptr;
    report.resetSeries = due.resetSeries;
    report.hasSamples = due.samples;
    report.bestSample = due.bestSample;
    report.averageSample = due.averageSample;
    sink.Publish(report);
    due.elite = due.best = due.resetSeries = due.samples = false;
}

void EvolutionRun::Reseed(uint32_t offset)
{
    if (options.seed)
        rng.Seed(*options.seed + offset);
    else
        rng.Seed(static_cast<uint32_t>(options.clock()));
}

void EvolutionRun::Run()
{
    if (Begin()) {
        sink.GenerationDone(0);
        // Between two generations, with the last one published, the run may
        // be held (pause, single step, pace); a stop ends any wait.
        do {
            Generation();
            sink.GenerationDone(counters.generation - 1);
        } while (!sink.StopRequested(counters.generation) && sink.Hold(counters.generation, start));
    }
    helper.Stop();
}

// Slots 1 .. seedCount - 1 become the elite after `operations` random
// operations each; genBest and bestSlot name the best of all seeds. Returns
// the seeds' fitness sum in slot order.
double EvolutionRun::SeedFromElite(int operations)
{
    double sum = genBest = pop[0].fitness;
    bestSlot = 0;
    for (int i = 1; i < seedCount; ++i) {
        MutateMember(pop[0], pop[i], operations);
        EvaluateMember(pop[i]);
        sum += pop[i].fitness;
        if (pop[i].fitness > genBest) {
            genBest = pop[i].fitness;
            bestSlot = i;
        }
    }
    return sum;
}

bool EvolutionRun::Begin()
{
    start = options.clock();
    counters.generation = 1;
    counters.catastropheCount = 0;

    std::memcpy(Tour(pop[0]), startTour, sizeof(int32_t) * static_cast<std::size_t>(n));
    EvaluateMember(pop[0]);
    ImproveMember(pop[0]);
    counters.bestFitness = pop[0].fitness;
    counters.bestGeneration = counters.generation;
    counters.catastropheCountdown = settings.catastropheInit;
    fitnessSum = SeedFromElite(counters.catastropheCountdown);
    if (bestSlot != 0) {
        std::swap(pop[0], pop[bestSlot]);
        bestSlot = 0;
        ImproveMember(pop[0]);
        genBest = pop[0].fitness;
    }
    NewElite(true);
    live = seedCount;
    counters.averageFitness = fitnessSum / seedCount;
    due.resetSeries = true;
    due.samples = true;
    due.bestSample = genBest;
    due.averageSample = counters.averageFitness;
    Publish();

    return !sink.StopRequested(counters.generation);
}

void EvolutionRun::Generation()
{
    const SolverSettings& cfg = settings;
    Breed();

    // The generation's figures, before the elite or a catastrophe changes them.
    counters.averageFitness = fitnessSum / live;
    due.samples = true;
    due.averageSample = counters.averageFitness;
    due.bestSample = genBest;

    // A better child becomes the elite; otherwise the countdown runs on.
    if (bestSlot != 0) {
        std::swap(pop[0], pop[bestSlot]);
        bestSlot = 0;
        WriteOut(pop[0]);
        NewElite(genBest > counters.bestFitness);
        // A span kept from an earlier run may sit far above a negative start
        // value read since; their difference needs more than an int.
        const int64_t waited = int64_t{countdownSpan} - counters.catastropheCountdown;
        const double grown = static_cast<double>(waited) * cfg.catastropheFactor;
        if (grown > countdownSpan)
            countdownSpan = grown >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(grown);
        counters.catastropheCountdown = countdownSpan;
    } else {
        --counters.catastropheCountdown;
        if (counters.catastropheCountdown <= 0) {
            if (live > seedCount)
                DetachElite();
            ImproveMember(pop[0]);
            if (pop[0].fitness > genBest) {
                counters.catastropheCountdown = countdownSpan;
                genBest = pop[0].fitness;
                NewElite(genBest > counters.bestFitness);
            } else {
                Catastrophe();
            }
        }
    }

    // Back to seedCount members by the weighted roulette.
    if (live > seedCount)
        Cull();
    // Survivors that are unwritten children get their buffers now; they are
    // written out in the next breeding, each by the thread that breeds it.
    for (int i = 1; i < seedCount; ++i)
        if (pop[i].buffer < 0)
            pop[i].buffer = TakeBuffer();

    ++counters.generation;
    counters.elapsed = static_cast<int64_t>(options.clock() - start);
    Publish();
}

void EvolutionRun::Breed()
{
    fitnessSum = 0.0;
    live = seedCount;
    if (childCount == 0) {
        for (int i = 0; i < seedCount; ++i)
            fitnessSum += pop[i].fitness;
        return;
    }
    bool drawn = false;
    openAhead = 0;  // the elite's children evaluated with the draws
    if (ahead.pending) {
        // Draws made from any other state than the generator's are no use
        // (a catastrophe or the walk's cull came between).
        const bool wanted = rng.State() == ahead.from;
        int eliteDone = 0;
        const uint32_t end = helper.EndDraws(wanted, eliteDone);
        ahead.pending = false;
        if (wanted) {
            rng.Seed(end);
            drawn = true;
            openAhead = eliteDone;
            std::copy(ahead.eliteFitness.begin(), ahead.eliteFitness.begin() + openAhead, childFitness.begin());
        }
    }
    if (!drawn)
        drawer->DrawMany(rng, nextOps.data(), static_cast<int>(nextOps.size()));
    // Survivors not yet written out still need the draws that made them;
    // those from before are free for the next draws.
    spareOps.swap(ops);
    ops.swap(nextOps);

    const bool shared = helper.Running();
    CEvaluationHelper::Draws next;
    if (shared) {
        // A cull by the tree draws once per discard, so the generator's
        // state after the next cull is known now: a helper can make the
        // next draws as soon as it has no unit left to take.
        const int discards = seedCount * childCount;
        if (discards != ahead.jumpCount) {
            ahead.jump = CRandomJump::Of(discards);
            ahead.jumpCount = discards;
        }
        ahead.from = ahead.jump.From(rng.State());
        // The elite survives the cull: on maps where its children take no
        // longer than the cull, helpers evaluate them too, once it is known.
        constexpr int kEliteAheadCityLimit = 1000;
        ahead.eliteChildren = n <= kEliteAheadCityLimit ? childCount : 0;
        next = CEvaluationHelper::Draws{drawer.get(), ahead.from, nextOps.data(), static_cast<int>(nextOps.size()),
                                        ahead.eliteChildren, ahead.eliteFitness.data()};
        ahead.pending = true;
    }

    for (int i = 0; i < seedCount; ++i) {
        parentTours[i] = Tour(pop[i]);
        parentEdges[i] = &edges[pop[i].buffer];
    }
    openBatch = ChildBatch{parentTours.data(), parentEdges.data(), ops.data(), childCount};
    // The elite's children, mostly evaluated with the draws, come last:
    // a small unit at the end lets the threads finish together. (First
    // when most of them are left.)
    eliteUnit = openAhead * 2 < childCount ? 0 : seedCount - 1;
    // A parent at a time, made and its children evaluated by one thread.
    // The worker goes on with the sums of the units done while the last
    // ones are still on.
    if (shared)
        helper.PostUnits(evaluator, *this, seedCount, &next);
    else
        for (int i = 0; i < seedCount; ++i)
            RunUnit(i, evaluator, 0);
    CollectBuffers();

    // Sums and the best child in slot order, as breeding one by one gives
    // them, each parent's as soon as its unit is done.
    double sum = 0.0;
    double best = genBest;
    int bestAt = bestSlot;
    int slot = seedCount;
    std::size_t j = 0;
    for (int i = 0; i < seedCount; ++i) {
        if (shared)
            helper.WaitForUnit(UnitOfParent(i));
        sum += pop[i].fitness;
        const int parent = pop[i].buffer;
        for (int c = 0; c < childCount; ++c, ++j, ++slot) {
            Member& child = pop[slot];
            const double f = childFitness[j];
            child.fitness = f;
            child.buffer = -1;
            child.parent = parent;
            child.op = static_cast<int32_t>(j);
            sum += f;
            if (f > best) {
                best = f;
                bestAt = slot;
            }
        }
    }
    if (shared)
        helper.EndUnits();
    fitnessSum = sum;
    genBest = best;
    bestSlot = bestAt;
    live = slot;
}

void EvolutionRun::Catastrophe()
{
    const SolverSettings& cfg = settings;
    if (cfg.pictureLog) {
        // The snapshot shows this generation as it stands.
        counters.catastropheCountdown = countdownSpan;
        Publish();
        sink.SnapshotDue(counters.catastropheCount);
    }
    Reseed(static_cast<uint32_t>(counters.catastropheCount) + 1u);
    ++counters.catastropheCount;
    counters.catastropheCountdown = cfg.catastropheInit;
    countdownSpan = cfg.catastropheInit;

    // No child became the elite in this generation, so the other survivors
    // still hold tours of their own to overwrite.
    MutateMember(pop[0], pop[0], 20);
    EvaluateMember(pop[0]);
    SeedFromElite(20);
    if (bestSlot != 0) {
        std::swap(pop[0], pop[bestSlot]);
        bestSlot = 0;
    }
    live = seedCount;
}

void EvolutionRun::Cull()
{
    // Weights in units of 1/10000 of the non-elite fitness sum. When they
    // cannot be formed, discards fall uniformly.
    const double q = 1.0 / (fitnessSum - pop[0].fitness);
    const CullWeights formed = FormCullWeights(&pop[1].fitness, sizeof(Member), live - 1, q, weight.data() + 1);
    const long long total = formed.total;
    const bool defined = formed.defined, negative = formed.negative;
    const long long W = (defined && total <= 2147483647LL && total >= -2147483647LL) ? total : 0;

    // The culls exchange slot numbers with the weights; then only the
    // survivors move (the slots behind them are rewritten by the next
    // breeding).
    int* slot = slotOf.data();
    for (int i = 0; i < live; ++i)
        slot[i] = i;
    const bool byTree = defined && !negative && W == total;
    if (byTree && ahead.pending && ahead.eliteChildren > 0) {
        // The elite is known now, and survives the cull.
        ReadyEdges(pop[0].buffer, evaluator);
        helper.PostElite(Tour(pop[0]), &edges[pop[0].buffer]);
    }
    if (byTree && CCullTree16::Fits(live, W))
        cullTree16.Cull(weight, live, seedCount, W, rng, slot);
    else if (byTree)
        cullTree.Cull(weight, live, seedCount, W, rng, slot);
    else
        CullByWalk(weight, live, seedCount, W, rng, slot);
    live = seedCount;
    for (int i = 1; i < live; ++i)
        survivors[i] = pop[slot[i]];
    for (int i = 1; i < live; ++i)
        pop[i] = survivors[i];
}

namespace {

// A run's reports go to the solver's hand-over; its questions to the
// solver's flags.
class CSolverSink final : public CRunSink {
public:
    CSolverSink(CTourSolver& solver, CHandOver& handOver, const std::atomic<bool>& stopRequested)
        : m_solver(solver), m_handOver(handOver), m_stopRequested(stopRequested)
    {
    }
    void Publish(const RunReport& report) override { m_handOver.Publish(report); }
    bool StopRequested(int64_t generation) override
    {
        const int64_t limit = m_solver.generationLimit.load();
        return m_stopRequested.load() || (limit > 0 && generation > limit);
    }
    void SnapshotDue(int32_t catastrophe) override
    {
        if (m_solver.pictureLogHook)
            m_solver.pictureLogHook(m_solver, catastrophe);
    }
    void GenerationDone(int64_t completed) override
    {
        if (m_solver.generationHook)
            m_solver.generationHook(m_solver, completed);
    }
    bool Hold(int64_t generation, std::time_t& start) override
    {
        return m_solver.runControl.Gate(m_stopRequested, generation, m_solver.runOptions.clock, start);
    }

private:
    CTourSolver& m_solver;
    CHandOver& m_handOver;
    const std::atomic<bool>& m_stopRequested;
};

}  // namespace

void CTourSolver::EvolveThreadProc()
{
    lastRunRefused = true;
    // The set is frozen: nothing but this worker's reports changes it.
    const SolverState& state = m_handOver.Unlocked();
    if (state.cityCount > 1) {
        CSolverSink sink(*this, m_handOver, stopRequested);
        RunCounters before;
        before.elapsed = state.counters.elapsed;
        // "setting.cfg" is read at the start of every run; the run keeps
        // its own copy of the values.
        LoadSettings();
        SolverSettings settings = GlobalSettings();
        if (pictureLogOverride)
            settings.pictureLog = *pictureLogOverride;
        EvolutionRun run(state.cities.data(), state.cityCount, state.bestTour.data(), settings, countdownSpan,
                         runOptions, sink, before);
        if (run.Allocate()) {
            lastRunRefused = false;
            running = true;
            run.Run();
            countdownSpan = run.CountdownSpan();
            SaveSettings();
            running = false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_endMutex);
        m_launched = false;
    }
    m_ended.notify_all();
}

bool CTourSolver::WaitWhileBusy(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_endMutex);
    return m_ended.wait_for(lock, timeout, [this] { return !m_launched.load(); });
}

void CTourSolver::Launch(bool stopAfterStart)
{
    if (running || m_launched)
        return;
    if (m_worker.joinable())
        m_worker.join();
    stopRequested = stopAfterStart;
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
    RequestStop();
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
