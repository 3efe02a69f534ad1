#pragma once
#include "ChildEvaluation.h"
#include "Culling.h"
#include "EvaluationHelper.h"
#include "Mutate.h"
#include "RunOptions.h"
#include "TourSolver.h"

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The threads a run of `units` parents uses when `asked` for (see
// RunOptions::threads).
int RunThreads(int asked, int units);

// One run of the search: the population, its generator and the loop. It is
// a value of its own, built from the cities, the start tour, the settings
// and the options; it reads nothing process-wide and tells the world only
// through its sink (see HandOver.h).
//
// A child differs from its parent by one operation, and most children are
// culled in the generation that bred them. So a child is kept as its
// parent's buffer plus the operation, evaluated from the parent's edges and
// running sums, and its tour is written out only if it survives the cull or
// becomes the elite. Draws, sums and comparisons keep the order a loop over
// written-out children would have.
class EvolutionRun : private CRoundUnits {
public:
    // `cities` (n of them) must stay unchanged while the run lives;
    // `startTour` is read by Begin. `countdownSpan` is the span an earlier
    // run of the process left, unset for the first. `shown` are the
    // counters on display before the run (it keeps `elapsed` until its
    // first generation ends).
    EvolutionRun(const CityPos* cities, int n, const int32_t* startTour, const SolverSettings& settings,
                 std::optional<int32_t> countdownSpan, RunOptions options, CRunSink& sink,
                 const RunCounters& shown = RunCounters{});

    // Allocates the run's memory; false when it cannot be had.
    bool Allocate();
    // The start of a run up to the first generation; false if a stop was
    // already requested.
    bool Begin();
    void Generation();
    // Begin, then generations until a stop or the generation limit.
    void Run();

    // The span to hand to the next run of the process.
    int32_t CountdownSpan() const { return countdownSpan; }
    const RunCounters& Counters() const { return counters; }

private:
    // A slot of the population. An unwritten child (parent >= 0) is its
    // parent's buffer with operation `op` applied; one that survives a cull
    // is given a buffer then and written into it in the next breeding.
    struct Member {
        double fitness = 0.0;
        int32_t buffer = -1;
        int32_t parent = -1;
        int32_t op = -1;
    };

    int32_t* Tour(int buffer) { return tours.get() + static_cast<std::size_t>(buffer) * static_cast<std::size_t>(n); }
    int32_t* Tour(const Member& member) { return Tour(member.buffer); }
    void EvaluateMember(Member& member);
    void ImproveMember(Member& member);
    void MutateMember(Member& from, Member& to, int k);
    int TakeBuffer();
    void WriteOut(Member& member);
    void DetachElite();
    void CollectBuffers();
    void ReadyEdges(int buffer, const CChildEvaluator& with);
    void RunUnit(int unit, CChildEvaluator& with, int thread) override;
    int ParentOfUnit(int unit) const;
    int UnitOfParent(int parent) const;
    // The elite (and, if `alsoBest`, the best tour) changed this generation.
    void NewElite(bool alsoBest);
    void Publish();
    double SeedFromElite(int operations);
    void Breed();
    void Catastrophe();
    void Cull();
    void Reseed(uint32_t offset);

    const CityPos* const cities;
    const int n;
    const int32_t* const startTour;
    const SolverSettings settings;
    const RunOptions options;
    CRunSink& sink;
    CRandom rng;
    RunCounters counters;
    int32_t countdownSpan = 0;
    // What the next report hands over besides the counters.
    struct Due {
        bool elite = false;  // slot 0's tour as the elite tour
        bool best = false;   // and as the best tour
        bool resetSeries = false;
        bool samples = false;
        double bestSample = 0.0;
        double averageSample = 0.0;
    } due;

    int seedCount = 0;
    int childCount = 0;
    int popSize = 0;
    int bufferCount = 0;
    std::time_t start = 0;
    std::unique_ptr<int32_t[]> tours;
    std::unique_ptr<int32_t[]> scratch;
    std::vector<Member> pop;
    // Per buffer: its edges, and how far they are made for its tour.
    enum : char { kEdgesNone, kEdgesListed, kEdgesSummed };
    std::vector<CTourEdges> edges;
    std::vector<char> edgesValid;
    std::vector<int> freeBuffers;
    std::vector<char> usedScratch;
    std::unique_ptr<CMutationDrawer> drawer;
    std::vector<MutationOp> ops;  // this generation's draws, child by child
    // The draws that made this generation's parents, which survivors not
    // yet written out still need in the breeding.
    std::vector<MutationOp> spareOps;
    // The next generation's, made ahead by a helper from the breeding on.
    // The three change roles at each breeding.
    std::vector<MutationOp> nextOps;
    // The helper's draws into nextOps.
    struct DrawsAhead {
        bool pending = false;
        uint32_t from = 0;  // the generator's state after the next cull
        // The elite's first children, evaluated with the draws.
        int eliteChildren = 0;
        std::vector<double> eliteFitness;
        // The generator's jump over a cull of `jumpCount` draws.
        int jumpCount = -1;
        CRandomJump jump;
    } ahead;
    // This generation's parents, for the batch of their children.
    std::vector<const int32_t*> parentTours;
    std::vector<const CTourEdges*> parentEdges;
    std::unique_ptr<int32_t[]> helperScratch;
    ChildBatch openBatch;
    int openAhead = 0;
    int eliteUnit = 0;  // the unit of this breeding that is the elite's
    std::vector<double> childFitness;
    std::vector<int32_t> weight;
    std::vector<int> slotOf;  // the cull's: the member each slot holds now
    std::vector<Member> survivors;
    CChildEvaluator evaluator;
    CEvaluationHelper helper;
    CCullTree cullTree;
    CCullTree16 cullTree16;
    double genBest = 0.0;
    double fitnessSum = 0.0;  // of the current generation
    int bestSlot = 0;
    int live = 0;  // members 0 .. live - 1 are the population
};
