/*
 * Splits the evaluation of a batch of children between the calling worker and one helper thread.
 * Round publishes the jobs, then both threads run Work, claiming chunks through one atomic until
 * none is left, and Round returns once the last fitness value is written. Between rounds the
 * helper's Loop also takes mutation draws posted by BeginDraws; EndDraws collects them, or makes
 * them itself if nobody has begun. EndDraws needs a BeginDraws before it, or it would wait
 * forever. With no helper running, the worker does all the work itself.
 */
#include "EvaluationHelper.h"

#include <chrono>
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

bool CEvaluationHelper::Start(const CityPos* cities, int n, CChildEvaluator::Method method)
{
    // A helper already running keeps its cities and method; new ones take effect only after Stop.
    if (m_thread.joinable())
        return true;
    m_evaluator.Reset(cities, n, method);
    m_quit = false;
    try {
        m_thread = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CEvaluationHelper::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so the helper cannot test its wait condition, miss the flag and
        // then sleep through the notify.
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void CEvaluationHelper::MakeJobs(const Batch& batch, int first, int count, std::vector<ChildJob>& out)
{
    // The buffer only grows, so it may be longer than count; callers pass the count along.
    if (out.size() < static_cast<std::size_t>(count))
        out.resize(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        // With perParent 4, offset 4, first 2 and k 1, j is 7: parent 7 / 4 = 1, and the operation
        // is ops[7].
        const int j = batch.offset + first + k;
        const int parent = j / batch.perParent;
        out[static_cast<std::size_t>(k)] = ChildJob{batch.parentTours[parent],
                                                    batch.parentEdges ? batch.parentEdges[parent] : nullptr,
                                                    batch.ops[j]};
    }
}

// The high half of m_claim holds the round, the low half the next unclaimed child. A helper
// arriving late sees another round number and leaves. Returns how many children this thread
// evaluated.
int CEvaluationHelper::Work(uint32_t round, CChildEvaluator& evaluator, std::vector<ChildJob>& made)
{
    int taken = 0;
    uint64_t claim = m_claim.load(std::memory_order_acquire);
    for (;;) {
        if (static_cast<uint32_t>(claim >> 32) != round)
            return taken;
        // Read before the claim; the claim fails if the round moved on.
        const int count = m_count.load(std::memory_order_acquire);
        const int first = static_cast<int>(claim & 0xffffffffu);
        if (first >= count)
            return taken;
        // A quarter of what is left, but at least kSmallestChunk: large chunks first keep claims
        // few, small ones at the end let both threads finish close together.
        const int size = std::min(count - first, std::max(kSmallestChunk, (count - first) / 4));
        if (!m_claim.compare_exchange_weak(claim, claim + static_cast<uint64_t>(size), std::memory_order_acq_rel,
                                           std::memory_order_acquire))
            continue;
        const ChildJob* jobs = m_jobs.load(std::memory_order_relaxed);
        if (jobs) {
            jobs += first;
        } else {
            // Each thread builds jobs only for its own chunk, in its own buffer, so the threads
            // share nothing but the batch.
            MakeJobs(m_batch, first, size, made);
            jobs = made.data();
        }
        evaluator.Evaluate(jobs, size, m_fitness.load(std::memory_order_relaxed) + first);
        // Counted only after the fitness values are written; the release pairs with the acquire in
        // Round's wait, which makes them visible to the worker.
        m_childrenDone.fetch_add(size, std::memory_order_release);
        taken += size;
        claim = m_claim.load(std::memory_order_acquire);
    }
}

void CEvaluationHelper::Evaluate(CChildEvaluator& own, const ChildJob* jobs, int count, double* fitness)
{
    if (m_restRounds > 0) {
        --m_restRounds;
        own.Evaluate(jobs, count, fitness);
        return;
    }
    Round(own, jobs, count, fitness);
}

void CEvaluationHelper::Evaluate(CChildEvaluator& own, const Batch& batch, int count, double* fitness)
{
    if (m_restRounds > 0) {
        --m_restRounds;
        MakeJobs(batch, 0, count, m_workerJobs);
        own.Evaluate(m_workerJobs.data(), count, fitness);
        return;
    }
    // A plain field, published by the release store of m_claim in Round; the null job pointer
    // tells Work to use it.
    m_batch = batch;
    Round(own, nullptr, count, fitness);
}

void CEvaluationHelper::Round(CChildEvaluator& own, const ChildJob* jobs, int count, double* fitness)
{
    const uint32_t round = m_round.load(std::memory_order_relaxed) + 1;
    m_jobs.store(jobs, std::memory_order_relaxed);
    m_count.store(count, std::memory_order_relaxed);
    m_fitness.store(fitness, std::memory_order_relaxed);
    // Reset before the claim opens, or a chunk finished early by the helper would be lost from the
    // count and the wait would never end.
    m_childrenDone.store(0, std::memory_order_relaxed);
    m_claim.store(static_cast<uint64_t>(round) << 32, std::memory_order_release);
    // Stored after the claim, so a helper that sees the new round also finds its children.
    // Sequential consistency here and on m_sleeping ensures that either the worker sees the
    // sleeper or the sleeper sees the round.
    m_round.store(round, std::memory_order_seq_cst);
    if (m_sleeping.load(std::memory_order_seq_cst)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wake.notify_one();
    }

    const int mine = Work(round, own, m_workerJobs);
    // All children are claimed by now, but the helper may still be writing into the caller's
    // arrays, so they must not be released yet.
    for (int polls = 1; m_childrenDone.load(std::memory_order_acquire) < count; ++polls) {
        CpuRelax();
        // A helper taken off its core mid-chunk needs one to finish.
        if (polls % 256 == 0)
            std::this_thread::yield();
    }

    m_recentChildren += count;
    m_recentHelperChildren += count - mine;
    if (++m_recentRounds == kJudgedRounds) {
        // Rest when the helper did under a quarter: 99 of 400 children gives 396 < 400 and a rest,
        // 100 of 400 does not.
        if (m_recentHelperChildren * 4 < m_recentChildren)
            m_restRounds = kRestRounds;
        m_recentChildren = m_recentHelperChildren = m_recentRounds = 0;
    }
}

void CEvaluationHelper::BeginDraws(const CMutationDrawer& drawer, uint32_t state, MutationOp* out, int count)
{
    BeginDraws(drawer, state, out, count, Early());
}

// The drawer, the output and the arrays named in early must stay valid until EndDraws. Posting
// does not wake a sleeping helper; the draws then fall to EndDraws.
void CEvaluationHelper::BeginDraws(const CMutationDrawer& drawer, uint32_t state, MutationOp* out, int count,
                                   const Early& early)
{
    m_early = early;
    m_evaluatedEarly = false;
    m_drawer = &drawer;
    m_drawState = state;
    m_drawOut = out;
    m_drawCount = count;
    m_draws.store(kDrawsPosted, std::memory_order_release);
}

// Run by whichever thread moved m_draws to kDrawsTaken. It starts from the posted state, so the
// draws do not depend on the thread, and leaves the generator's end state in m_drawState.
void CEvaluationHelper::MakeDraws()
{
    CRandom rng(m_drawState);
    m_drawer->DrawMany(rng, m_drawOut, m_drawCount);
    m_drawState = rng.State();
}

uint32_t CEvaluationHelper::EndDraws(bool* evaluatedEarly)
{
    int expected = kDrawsPosted;
    // The exchange lets just one thread take the draws. If the worker wins, m_evaluatedEarly stays
    // false and the early children are still to be evaluated.
    if (m_draws.compare_exchange_strong(expected, kDrawsTaken, std::memory_order_acquire)) {
        MakeDraws();
    } else {
        for (int polls = 1; m_draws.load(std::memory_order_acquire) != kDrawsDone; ++polls) {
            CpuRelax();
            if (polls % 256 == 0)
                std::this_thread::yield();
        }
    }
    m_draws.store(kDrawsNone, std::memory_order_relaxed);
    if (evaluatedEarly)
        *evaluatedEarly = m_evaluatedEarly;
    return m_drawState;
}

void CEvaluationHelper::Loop()
{
    using Clock = std::chrono::steady_clock;
    // Between rounds the helper polls for a while, the worker's own part of
    // a generation being short, and then sleeps. (On a busy machine it gets
    // little done and the worker lets it rest.)
    constexpr auto kPoll = std::chrono::microseconds(300);
    uint32_t seen = 0;
    for (;;) {
        uint32_t round = m_round.load(std::memory_order_acquire);
        const auto pollUntil = Clock::now() + kPoll;
        int polls = 0;
        while (round == seen && !m_quit.load(std::memory_order_acquire)) {
            int posted = kDrawsPosted;
            // The plain load comes first so that idle polling does not keep writing to the shared
            // flag.
            if (m_draws.load(std::memory_order_relaxed) == kDrawsPosted &&
                m_draws.compare_exchange_strong(posted, kDrawsTaken, std::memory_order_acquire)) {
                MakeDraws();
                if (m_early.count > 0 && m_early.count <= m_drawCount) {
                    // With perParent equal to the count, every index divides to 0, so all these
                    // children get the one early parent.
                    MakeJobs(Batch{&m_early.parentTour, nullptr, m_drawOut, m_early.count, 0}, 0, m_early.count,
                             m_helperJobs);
                    m_evaluator.Evaluate(m_helperJobs.data(), m_early.count, m_early.fitness);
                    m_evaluatedEarly = true;
                }
                // Comes last, so that EndDraws finds the draws, the end state and any early
                // fitness values complete.
                m_draws.store(kDrawsDone, std::memory_order_release);
            }
            CpuRelax();
            // The clock is read only on every 32nd poll to keep polling cheap.
            if (++polls % 32 == 0) {
                if (Clock::now() > pollUntil) {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_sleeping.store(true, std::memory_order_seq_cst);
                    // Only a new round or a quit ends the sleep.
                    m_wake.wait(lock, [&] {
                        return m_quit.load(std::memory_order_acquire) ||
                               m_round.load(std::memory_order_seq_cst) != seen;
                    });
                    m_sleeping.store(false, std::memory_order_relaxed);
                }
            }
            round = m_round.load(std::memory_order_acquire);
        }
        if (m_quit.load(std::memory_order_acquire))
            return;
        seen = round;
        Work(round, m_evaluator, m_helperJobs);
    }
}
