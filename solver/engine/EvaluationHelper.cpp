#include "EvaluationHelper.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline void CpuRelax()
{
#if defined(__SSE2__)
    _mm_pause();
#endif
}

}  // namespace

bool CEvaluationHelper::Start(const CityPos* cities, int n, CChildEvaluator::Method method, int helpers)
{
    if (Running())
        return true;
    m_quit = false;
    m_helpers.reserve(static_cast<std::size_t>(helpers > 0 ? helpers : 0));
    for (int h = 0; h < helpers; ++h) {
        auto helper = std::make_unique<Helper>();
        helper->evaluator.Reset(cities, n, method);
        Helper& self = *helper;
        const int index = h + 1;
        // Rounds before this one are none of the new thread's business (it
        // may begin only after the next was posted).
        const uint64_t seen = m_round.load(std::memory_order_relaxed);
        try {
            self.thread = std::thread([this, &self, index, seen] { Loop(self, index, seen); });
        } catch (const std::system_error&) {
            break;
        }
        m_helpers.push_back(std::move(helper));
    }
    return Running();
}

void CEvaluationHelper::Stop()
{
    if (!Running())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    for (auto& helper : m_helpers)
        helper->thread.join();
    m_helpers.clear();
    // Every unit claimed is done now (a helper finishes what it took).
    m_open = 0;
    m_states[0] = m_states[1] = nullptr;
    m_stateBlocks.clear();
    m_stateCapacity = 0;
    // Draws left posted are no business of helpers started later.
    m_draws.store(kDrawsNone, std::memory_order_relaxed);
    m_eliteClaim.store(kClosed, std::memory_order_relaxed);
}

int CEvaluationHelper::Work(uint64_t round, CChildEvaluator& evaluator, int thread)
{
    const int slot = static_cast<int>(round & 1u);
    const int count = m_counts[slot].load(std::memory_order_acquire);
    UnitState* const states = m_states[slot].load(std::memory_order_acquire);
    const int threads = m_threads.load(std::memory_order_relaxed);
    // The slot is the round's only if the round has not moved on since: the
    // next slot's writes come after the next round was announced.
    if (m_round.load(std::memory_order_acquire) != round)
        return 0;
    const uint64_t taken = round << 1;
    int ran = 0;
    auto run = [&](int unit) {
        std::atomic<uint64_t>& state = states[unit].value;
        uint64_t seen = state.load(std::memory_order_relaxed);
        if (seen >= taken || !state.compare_exchange_strong(seen, taken, std::memory_order_acquire,
                                                            std::memory_order_relaxed))
            return;
        m_rounds[slot]->RunUnit(unit, evaluator, thread);
        state.store(taken | 1u, std::memory_order_release);
        ++ran;
    };
    const int share = thread < threads ? thread : threads - 1;
    const int first = static_cast<int>(static_cast<long long>(count) * share / threads);
    const int end = static_cast<int>(static_cast<long long>(count) * (share + 1) / threads);
    for (int unit = first; unit < end; ++unit)
        run(unit);
    for (int unit = count - 1; unit >= 0; --unit)
        if (unit < first || unit >= end)
            run(unit);
    return ran;
}

void CEvaluationHelper::RunUnits(CChildEvaluator& own, CRoundUnits& units, int count)
{
    PostUnits(own, units, count);
    EndUnits();
}

void CEvaluationHelper::PostUnits(CChildEvaluator& own, CRoundUnits& units, int count, const Draws* next)
{
    m_open = 0;
    if (m_restRounds > 0) {
        --m_restRounds;
        if (next)
            BeginDraws(*next);
        for (int u = 0; u < count; ++u)
            units.RunUnit(u, own, 0);
        return;
    }
    if (m_stateBlocks.empty() || count > m_stateCapacity) {
        m_stateCapacity = std::max({count, 2 * m_stateCapacity, 16});
        m_stateBlocks.push_back(std::make_unique<UnitState[]>(static_cast<std::size_t>(m_stateCapacity)));
    }
    UnitState* const states = m_stateBlocks.back().get();
    const uint64_t round = m_round.load(std::memory_order_relaxed) + 1;
    const int slot = static_cast<int>(round & 1u);
    m_rounds[slot] = &units;
    m_threads.store(Helpers() + 1, std::memory_order_relaxed);
    m_states[slot].store(states, std::memory_order_release);
    m_counts[slot].store(count, std::memory_order_release);
    m_round.store(round, std::memory_order_seq_cst);
    // After the round: a helper that sees the draws sees the round too, and
    // takes its units first.
    if (next)
        BeginDraws(*next);
    WakeSleepers();
    m_openMine = Work(round, own, 0);
    m_open = round;
    m_openCount = count;
}

void CEvaluationHelper::WaitForUnit(int unit) const
{
    if (m_open == 0)
        return;
    const uint64_t done = m_open << 1 | 1u;
    const std::atomic<uint64_t>& state = m_stateBlocks.back()[static_cast<std::size_t>(unit)].value;
    for (int polls = 1; state.load(std::memory_order_acquire) != done; ++polls) {
        CpuRelax();
        // A helper taken off its core mid-unit needs one to finish.
        if (polls % 256 == 0)
            std::this_thread::yield();
    }
}

void CEvaluationHelper::EndUnits()
{
    if (m_open == 0)
        return;
    const int count = m_openCount;
    for (int unit = 0; unit < count; ++unit)
        WaitForUnit(unit);
    m_open = 0;

    m_recentUnits += count;
    m_recentHelperUnits += count - m_openMine;
    if (++m_recentRounds == kJudgedRounds) {
        if (m_recentHelperUnits * 4 < m_recentUnits)
            m_restRounds = kRestRounds;
        m_recentUnits = m_recentHelperUnits = m_recentRounds = 0;
    }
}

void CEvaluationHelper::BeginDraws(const Draws& draws)
{
    m_drawer = draws.drawer;
    m_drawState = draws.state;
    m_drawOut = draws.out;
    m_drawCount = draws.count;
    m_eliteJobs.resize(static_cast<std::size_t>(std::max(0, std::min(draws.eliteChildren, draws.count))));
    m_eliteFitness = draws.eliteFitness;
    ++m_drawNumber;
    m_eliteParts = (static_cast<int>(m_eliteJobs.size()) + kElitePart - 1) / kElitePart;
    m_elitePartsDone.store(0, std::memory_order_relaxed);
    m_eliteReady.store(0, std::memory_order_relaxed);
    m_eliteClaim.store(EliteClaim(m_drawNumber, m_eliteParts, kClosed), std::memory_order_relaxed);
    m_draws.store(kDrawsPosted, std::memory_order_release);
}

void CEvaluationHelper::PostElite(const int32_t* tour, const CTourEdges* edges)
{
    // (Once the draws are ended, their parts stay closed.)
    if (m_eliteJobs.empty() || m_draws.load(std::memory_order_relaxed) == kDrawsNone)
        return;
    // The drawing thread writes only the jobs' operations meanwhile.
    for (ChildJob& job : m_eliteJobs) {
        job.parentTour = tour;
        job.parentEdges = edges;
    }
    // Parts this opens are for helpers that may have fallen asleep since
    // they made the draws (while helpers rest, no helper made them).
    if (ReadyElite(kElitePosted))
        WakeSleepers();
}

void CEvaluationHelper::WakeSleepers()
{
    if (m_sleeping.load(std::memory_order_seq_cst) > 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wake.notify_all();
    }
}

bool CEvaluationHelper::ReadyElite(int what)
{
    // Exactly one of the two sees the other's mark; its acquire makes the
    // other's writes to the jobs its own, and its release hands them on.
    const int both = kEliteDrawn | kElitePosted;
    if ((m_eliteReady.fetch_or(what, std::memory_order_acq_rel) | what) != both)
        return false;
    m_eliteClaim.store(EliteClaim(m_drawNumber, m_eliteParts, 0), std::memory_order_seq_cst);
    return true;
}

// The elite's draws first: their children can be evaluated by other
// helpers while the rest are made.
void CEvaluationHelper::MakeDraws(bool withElite)
{
    CRandom rng(m_drawState);
    const int first = withElite ? static_cast<int>(m_eliteJobs.size()) : 0;
    if (first > 0) {
        m_drawer->DrawMany(rng, m_drawOut, first);
        for (int c = 0; c < first; ++c)
            m_eliteJobs[static_cast<std::size_t>(c)].op = m_drawOut[c];
        ReadyElite(kEliteDrawn);
    }
    m_drawer->DrawMany(rng, m_drawOut + first, m_drawCount - first);
    m_drawState = rng.State();
}

bool CEvaluationHelper::EvaluateElitePart(CChildEvaluator& evaluator)
{
    uint64_t claim = m_eliteClaim.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t part = static_cast<uint32_t>(claim & 0xffffu);
        const uint32_t parts = static_cast<uint32_t>(claim >> 16) & 0xffffu;
        if (part == kClosed || part >= parts)
            return false;
        // The claim fails if the worker has closed the parts or posted other
        // draws meanwhile. The jobs are read only once a part is ours: until
        // it is done the worker leaves them as they are.
        if (m_eliteClaim.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel,
                                               std::memory_order_acquire)) {
            const int first = static_cast<int>(part) * kElitePart;
            const int size = std::min(kElitePart, static_cast<int>(m_eliteJobs.size()) - first);
            evaluator.Evaluate(m_eliteJobs.data() + first, size, m_eliteFitness + first);
            m_elitePartsDone.fetch_add(1, std::memory_order_release);
            return true;
        }
    }
}

uint32_t CEvaluationHelper::EndDraws(bool wanted, int& eliteDone)
{
    eliteDone = 0;
    int seen = kDrawsPosted;
    if (m_draws.compare_exchange_strong(seen, wanted ? kDrawsTaken : kDrawsNone, std::memory_order_acquire)) {
        // No helper has taken them: the worker makes them, the draws only
        // (its own round follows), or they are withdrawn.
        if (wanted)
            MakeDraws(false);
    } else if (seen != kDrawsNone) {
        for (int polls = 1; m_draws.load(std::memory_order_acquire) != kDrawsDone; ++polls) {
            CpuRelax();
            if (polls % 256 == 0)
                std::this_thread::yield();
        }
        // The parts opened before the draws were done, if at all. Parts are
        // taken in order, so those taken are the first ones.
        const uint64_t claim =
            m_eliteClaim.exchange(EliteClaim(m_drawNumber, m_eliteParts, kClosed), std::memory_order_acq_rel);
        const uint32_t next = static_cast<uint32_t>(claim & 0xffffu);
        const int taken = next == kClosed ? 0 : static_cast<int>(next);
        for (int polls = 1; m_elitePartsDone.load(std::memory_order_acquire) < taken; ++polls) {
            CpuRelax();
            if (polls % 256 == 0)
                std::this_thread::yield();
        }
        eliteDone = std::min(taken * kElitePart, static_cast<int>(m_eliteJobs.size()));
    }
    m_draws.store(kDrawsNone, std::memory_order_relaxed);
    return m_drawState;
}

void CEvaluationHelper::Loop(Helper& self, int index, uint64_t seen)
{
    using Clock = std::chrono::steady_clock;
    // Between rounds a helper polls for a while, the worker's own part of
    // a generation being short, and then sleeps. (On a busy machine the
    // helpers get little done and the worker lets them rest.)
    constexpr auto kPoll = std::chrono::microseconds(300);
    for (;;) {
        uint64_t round = m_round.load(std::memory_order_acquire);
        const auto pollUntil = Clock::now() + kPoll;
        int polls = 0;
        while (round == seen && !m_quit.load(std::memory_order_acquire)) {
            // Draws posted with a round are seen only after it (see
            // PostUnits): its units go first, as the worker waits for them.
            int posted = kDrawsPosted;
            if (m_draws.load(std::memory_order_acquire) == kDrawsPosted &&
                m_round.load(std::memory_order_acquire) == seen &&
                m_draws.compare_exchange_strong(posted, kDrawsTaken, std::memory_order_acquire)) {
                MakeDraws(true);
                m_draws.store(kDrawsDone, std::memory_order_release);
            }
            while (EvaluateElitePart(self.evaluator)) {
            }
            CpuRelax();
            if (++polls % 32 == 0) {
                if (Clock::now() > pollUntil) {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_sleeping.fetch_add(1, std::memory_order_seq_cst);
                    m_wake.wait(lock, [&] {
                        return m_quit.load(std::memory_order_acquire) ||
                               m_round.load(std::memory_order_seq_cst) != seen || ElitePartsLeft();
                    });
                    m_sleeping.fetch_sub(1, std::memory_order_relaxed);
                }
            }
            round = m_round.load(std::memory_order_acquire);
        }
        if (m_quit.load(std::memory_order_acquire))
            return;
        seen = round;
        Work(round, self.evaluator, index);
    }
}
