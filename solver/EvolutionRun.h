#pragma once
#include "ChildEvaluation.h"
#include "Culling.h"
#include "EvaluationHelper.h"
#include "Mutate.h"
#include "TourSolver.h"

#include <memory>
#include <vector>

// One run of the search on the worker thread: the population and the loop.
//
// A child differs from its parent by one operation, and most children are
// culled in the generation that bred them. So a child is kept as its
// parent's buffer plus the operation, evaluated from the parent's edges and
// running sums, and its tour is written out only if it survives the cull or
// becomes the elite. Draws, sums and comparisons keep the order a loop over
// written-out children would have.
class EvolutionRun : private CRoundUnits {
public:
    explicit EvolutionRun(CTourSolver& solver) : s(solver), n(solver.cityCount) {}

    // Whether a second thread may share the children's evaluations (set
    // before Allocate; it is used only where a second core exists).
    bool allowHelper = true;

    // Allocates the run's memory; false when it cannot be had.
    bool Allocate();
    // The start of a run up to the first generation; false if a stop was
    // already requested.
    bool Begin();
    void Generation();
    // Begin, then generations until a stop or the generation limit.
    void Run();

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
    void MutateMember(Member& from, Member& to, int k, CRandom& rng);
    int TakeBuffer();
    void WriteOut(Member& member);
    void DetachElite();
    void CollectBuffers();
    void ReadyEdges(int buffer, const CChildEvaluator& with);
    void RunUnit(int unit, CChildEvaluator& with, bool onHelper) override;
    void PublishElite(bool alsoBest, int64_t atGeneration);
    void Breed();
    void Catastrophe();
    void Cull();
    bool StopNow() const;
    void Reseed(uint32_t offset);

    CTourSolver& s;
    const int n;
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
    // The next generation's draws while the helper makes them (from the
    // breeding on, the draws that made the survivors), and the generator's
    // jump over a cull of `jumpCount` draws.
    std::vector<MutationOp> nextOps;
    std::vector<double> nextFitness;  // of the elite's first children
    int eliteAhead = 0;
    bool nextOpsPending = false;
    uint32_t nextOpsFrom = 0;
    int jumpCount = -1;
    CRandomJump cullJump;
    // This generation's parents, for the batch of their children.
    std::vector<const int32_t*> parentTours;
    std::vector<const CTourEdges*> parentEdges;
    std::unique_ptr<int32_t[]> helperScratch;
    ChildBatch openBatch;
    int openAhead = 0;
    std::vector<double> childFitness;
    std::vector<int32_t> weight;
    std::vector<int> picks;
    CChildEvaluator evaluator;
    CEvaluationHelper helper;
    CCullTree cullTree;
    CCullTree16 cullTree16;
    double genBest = 0.0;
    double S = 0.0;
    int bestSlot = 0;
    int m = 0;
};
