#pragma once
#include "ChildEvaluation.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Work that comes in units, each taken whole by one of the two threads.
class CRoundUnits {
public:
    // Runs a unit on the calling thread with that thread's evaluator;
    // `onHelper` tells which thread it is.
    virtual void RunUnit(int unit, CChildEvaluator& evaluator, bool onHelper) = 0;

protected:
    ~CRoundUnits() = default;
};

// A second thread that works alongside the worker. A round is a number of
// units (a parent and its children); either thread claims the next unit
// until none is left, and the worker waits only for units the helper has
// claimed, so a helper that is slow to wake costs nothing but its share.
// Results depend on nothing but the units: each is done by one thread in
// its own order.
class CEvaluationHelper {
public:
    CEvaluationHelper() = default;
    CEvaluationHelper(const CEvaluationHelper&) = delete;
    CEvaluationHelper& operator=(const CEvaluationHelper&) = delete;
    ~CEvaluationHelper() { Stop(); }

    // Starts the thread with an evaluator of its own; false if it could not.
    bool Start(const CityPos* cities, int n, CChildEvaluator::Method method);
    void Stop();
    bool Running() const { return m_thread.joinable(); }

    // Units 0 .. count - 1, the worker's share with `own`.
    void RunUnits(CChildEvaluator& own, CRoundUnits& units, int count);

    // The next generation's draws, from the generator's state after the
    // cull: the helper may make them while the worker culls, and then
    // evaluate the first `eliteChildren` of them as children of `elite`
    // (the elite survives every cull) into eliteFitness. EndDraws returns
    // the generator's state after the draws, making them itself if the
    // helper has not taken them, and tells whether the children were done.
    void BeginDraws(const CMutationDrawer& drawer, uint32_t state, MutationOp* out, int count,
                    const ChildJob& elite, int eliteChildren, double* eliteFitness);
    uint32_t EndDraws(bool& eliteDone);
    // Between BeginDraws and EndDraws: whether the helper has taken the
    // draws (EndDraws then waits for them and the elite's children).
    bool HelperTookDraws() const { return m_draws.load(std::memory_order_acquire) != kDrawsPosted; }

private:
    void Loop();
    void MakeDraws(bool withElite);
    // Claims and runs units of `round` until none is left; returns how
    // many it took.
    int Work(uint32_t round, CChildEvaluator& evaluator, bool onHelper);

    std::thread m_thread;
    CChildEvaluator m_evaluator;

    // What a round runs, set before m_claim opens it, in the slot of the
    // round's parity: a thread still looking at the last round reads the
    // other slot. A thread reads a round only after claiming a unit of it
    // (its count before, to know whether one is left): until that unit is
    // done the worker cannot move on, so the slot stays as it is.
    CRoundUnits* m_rounds[2] = {};
    std::atomic<int> m_counts[2] = {};
    // Round number in the high half, next unclaimed unit in the low half.
    std::atomic<uint64_t> m_claim{0};
    std::atomic<int> m_unitsDone{0};
    // Announces a new round to a waiting helper.
    std::atomic<uint32_t> m_round{0};

    // The worker's record of the helper's share. A helper that gets little
    // done (no second core free) only costs the worker; it then rests.
    static constexpr int kJudgedRounds = 32;
    static constexpr int kRestRounds = 512;
    int m_recentUnits = 0;
    int m_recentHelperUnits = 0;
    int m_recentRounds = 0;
    int m_restRounds = 0;

    // The draws: posted, taken by one thread, done. Their fields are set
    // before they are posted and read only by the thread that takes them.
    enum : int { kDrawsNone, kDrawsPosted, kDrawsTaken, kDrawsDone };
    std::atomic<int> m_draws{kDrawsNone};
    const CMutationDrawer* m_drawer = nullptr;
    uint32_t m_drawState = 0;
    MutationOp* m_drawOut = nullptr;
    int m_drawCount = 0;
    std::vector<ChildJob> m_eliteJobs;
    double* m_eliteFitness = nullptr;
    bool m_eliteDone = false;

    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_sleeping{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};
