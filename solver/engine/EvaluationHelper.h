#pragma once
#include "ChildEvaluation.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Work that comes in units, each taken whole by one thread.
class CRoundUnits {
public:
    // Runs a unit on the calling thread with that thread's evaluator;
    // `thread` is 0 on the worker, 1 .. helpers on the helpers.
    virtual void RunUnit(int unit, CChildEvaluator& evaluator, int thread) = 0;

protected:
    ~CRoundUnits() = default;
};

// Threads that work alongside the worker. A round is a number of units (a
// parent and its children); every thread claims units, its own range
// first, until none is left, and the worker waits only for units a helper
// has claimed, so a helper that is slow to wake costs nothing but its
// share. Results depend on nothing but the units: each is done by one
// thread in its own order.
class CEvaluationHelper {
public:
    CEvaluationHelper() = default;
    CEvaluationHelper(const CEvaluationHelper&) = delete;
    CEvaluationHelper& operator=(const CEvaluationHelper&) = delete;
    ~CEvaluationHelper() { Stop(); }

    // Starts `helpers` threads, each with an evaluator of its own; false if
    // not one could be started (those that could are kept).
    bool Start(const CityPos* cities, int n, CChildEvaluator::Method method, int helpers = 1);
    void Stop();
    bool Running() const { return !m_helpers.empty(); }
    int Helpers() const { return static_cast<int>(m_helpers.size()); }

    // The next generation's draws: `count` of them from the generator's
    // state `state` into `out`. The first `eliteChildren` of them are the
    // elite's children (the elite survives every cull), evaluated into
    // eliteFitness a part at a time by whichever helpers are free, once both
    // the elite is posted (PostElite) and those draws are made.
    struct Draws {
        const CMutationDrawer* drawer = nullptr;
        uint32_t state = 0;
        MutationOp* out = nullptr;
        int count = 0;
        int eliteChildren = 0;
        double* eliteFitness = nullptr;
    };

    // Units 0 .. count - 1, the worker's share with `own`.
    void RunUnits(CChildEvaluator& own, CRoundUnits& units, int count);
    // The same in three steps, so that the worker can go on with the
    // results of units done while others are still on: PostUnits returns
    // once the worker has run its share, WaitForUnit once a unit is done
    // (its results may then be read), EndUnits once all are. Until then
    // nothing a unit reads may change. `next` draws, if given, are posted
    // with the round: a helper takes them once it finds no unit left to
    // claim, and may still be on them after the round has ended.
    void PostUnits(CChildEvaluator& own, CRoundUnits& units, int count, const Draws* next = nullptr);
    void WaitForUnit(int unit) const;
    void EndUnits();

    // Posts draws without a round (PostUnits posts them with one).
    void BeginDraws(const Draws& draws);
    // The elite whose children the posted draws begin with; its tour and
    // edges stay as they are until EndDraws (after it, this does nothing).
    void PostElite(const int32_t* tour, const CTourEdges* edges);
    // Returns the generator's state after the draws, making them itself if
    // they are `wanted` and no helper has taken them (unwanted ones are
    // withdrawn, or waited for if a helper is on them), and how many of the
    // elite's first children were evaluated (the parts helpers have taken;
    // it closes the others, which the worker's round then does).
    uint32_t EndDraws(bool wanted, int& eliteDone);
    // Between the draws' post and EndDraws: whether a helper has taken the
    // draws or made them, whether the elite's parts are open to helpers,
    // and whether helpers have taken every part. Only tests ask, to make
    // sure the helpers' path is the one they check.
    bool HelperTookDraws() const { return m_draws.load(std::memory_order_acquire) >= kDrawsTaken; }
    bool HelperMadeDraws() const { return m_draws.load(std::memory_order_acquire) == kDrawsDone; }
    bool ElitePartsOpen() const
    {
        return static_cast<uint32_t>(m_eliteClaim.load(std::memory_order_acquire) & 0xffffu) != kClosed;
    }
    bool HelpersTookTheElite() const
    {
        const uint64_t claim = m_eliteClaim.load(std::memory_order_acquire);
        const uint32_t next = static_cast<uint32_t>(claim & 0xffffu);
        return next != kClosed && next >= (static_cast<uint32_t>(claim >> 16) & 0xffffu);
    }

private:
    struct Helper {
        std::thread thread;
        CChildEvaluator evaluator;
    };
    void Loop(Helper& self, int index, uint64_t seen);
    void MakeDraws(bool withElite);
    // The elite's draws made, or the elite posted: whichever comes second
    // opens the elite's parts (and is told so).
    bool ReadyElite(int what);
    // Wakes helpers asleep between rounds, to something new to take.
    void WakeSleepers();
    // Whether a part of the elite's children is open and not yet claimed.
    bool ElitePartsLeft() const
    {
        const uint64_t claim = m_eliteClaim.load(std::memory_order_seq_cst);
        const uint32_t next = static_cast<uint32_t>(claim & 0xffffu);
        return next != kClosed && next < (static_cast<uint32_t>(claim >> 16) & 0xffffu);
    }
    // Claims and evaluates one part of the elite's children; false if none
    // is left.
    bool EvaluateElitePart(CChildEvaluator& evaluator);
    // Claims and runs units of `round` until none is left; returns how
    // many it took.
    int Work(uint64_t round, CChildEvaluator& evaluator, int thread);

    std::vector<std::unique_ptr<Helper>> m_helpers;

    // What a round runs, set before m_round opens it, in the slot of the
    // round's parity: a thread still looking at the last round reads the
    // other slot. A thread takes a unit only once it has seen, after
    // reading the slot, that the round is still the one it looks at; the
    // worker cannot move on until that unit is done, so the slot stays as
    // it is meanwhile.
    //
    // Each unit has a state of its own on a line of its own: 2r once taken
    // in round r, 2r + 1 once done (rounds only grow, so older values are
    // smaller). Each thread has a range of units it takes first and then
    // takes what is left from the far end, so with many threads no one line
    // passes from core to core at every claim, and the range a thread took
    // in the last round is most likely still in its cache. What waiting
    // helpers read at every poll shares its line only with the slots, which
    // they read next.
    static constexpr std::size_t kLine = 64;
    struct alignas(kLine) UnitState {
        std::atomic<uint64_t> value{0};
    };
    // One line: what a helper reads to start a round.
    alignas(kLine) CRoundUnits* m_rounds[2] = {};
    std::atomic<UnitState*> m_states[2] = {};
    std::atomic<int> m_counts[2] = {};
    // The threads that share a round, for the ranges.
    std::atomic<int> m_threads{1};
    // Announces a new round to waiting helpers.
    std::atomic<uint64_t> m_round{0};

    // A larger round gets new states; the old ones stay until Stop, as a
    // thread still looking at an earlier round may read them.
    alignas(kLine) std::vector<std::unique_ptr<UnitState[]>> m_stateBlocks;
    int m_stateCapacity = 0;

    // The worker's record of the helpers' share. Helpers that get little
    // done (no other core free) only cost the worker; they then rest.
    static constexpr int kJudgedRounds = 32;
    static constexpr int kRestRounds = 512;
    // The round the worker has posted and not yet ended (0 for none, as
    // when the worker ran it alone), its units and the worker's share.
    uint64_t m_open = 0;
    int m_openCount = 0;
    int m_openMine = 0;
    int m_recentUnits = 0;
    int m_recentHelperUnits = 0;
    int m_recentRounds = 0;
    int m_restRounds = 0;

    // The draws: posted, taken by one thread, done. Their fields are set
    // before they are posted and read only by the thread that takes them.
    enum : int { kDrawsNone, kDrawsPosted, kDrawsTaken, kDrawsDone };
    enum : int { kEliteDrawn = 1, kElitePosted = 2 };
    alignas(kLine) std::atomic<int> m_draws{kDrawsNone};
    const CMutationDrawer* m_drawer = nullptr;
    uint32_t m_drawState = 0;
    MutationOp* m_drawOut = nullptr;
    int m_drawCount = 0;
    std::vector<ChildJob> m_eliteJobs;
    double* m_eliteFitness = nullptr;
    // The elite's children in parts of kElitePart, claimed as the units
    // are: the draws' number in the high half, then the number of parts in
    // 16 bits and the next part in 16 bits, which stays at kClosed until
    // their draws are made and again once the worker has taken the rest.
    static constexpr int kElitePart = 12;
    static constexpr uint32_t kClosed = 0xffffu;
    static uint64_t EliteClaim(uint32_t draws, int parts, uint32_t next)
    {
        return static_cast<uint64_t>(draws) << 32 | static_cast<uint64_t>(parts) << 16 | next;
    }
    uint32_t m_drawNumber = 0;
    int m_eliteParts = 0;
    // kEliteDrawn and kElitePosted, as they come.
    alignas(kLine) std::atomic<int> m_eliteReady{0};
    alignas(kLine) std::atomic<uint64_t> m_eliteClaim{kClosed};
    alignas(kLine) std::atomic<int> m_elitePartsDone{0};

    alignas(kLine) std::atomic<bool> m_quit{false};
    std::atomic<int> m_sleeping{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};
