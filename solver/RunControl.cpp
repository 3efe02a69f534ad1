/*
 * Holds a worker between generations while another thread pauses, steps or paces it. Requests
 * change the shared fields under the mutex and notify; Gate then looks at the fields afresh and
 * decides whether to go on. An atomic flag spares Gate the lock when there is nothing to wait for.
 */
#include "RunControl.h"

// The caller must hold the mutex and have set its fields already, because the engaged flag is
// derived from them here.
void CRunControl::Changed()
{
    ++m_requests;
    m_engaged = m_paused || m_steps > 0 || m_interval.count() > 0;
    m_wake.notify_all();
}

void CRunControl::SetPaused(bool paused)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = paused;
    // Steps not yet used are dropped, so they cannot release a later pause.
    m_steps = 0;
    Changed();
}

bool CRunControl::IsPaused() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paused;
}

void CRunControl::Step()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = true;
    // Steps add up: three calls during a hold let three generations through.
    ++m_steps;
    Changed();
}

void CRunControl::SetInterval(std::chrono::milliseconds interval)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_interval = interval;
    Changed();
}

std::chrono::milliseconds CRunControl::Interval() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // With a last release after generation 2, a call for 3 continues the pacing; any other number
    // restarts the interval from now.
    return m_interval;
}

void CRunControl::Wake()
{
    // Taking the lock orders the stop request before a waiter's next look.
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_requests;
    m_wake.notify_all();
}

CRunControl::Wait CRunControl::WorkerWaits() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waits;
}

bool CRunControl::Gate(const std::atomic<bool>& stop, int64_t generation, const std::function<std::time_t()>& clock,
                       std::time_t& start)
{
    if (!m_engaged)
        return !stop;
    std::unique_lock<std::mutex> lock(m_mutex);
    // The first generation of a run, or the first after full speed, paces
    // from its own end.
    if (generation != m_releasedAfter + 1)
        m_released = SteadyClock::now();
    bool go = true;
    bool resumed = false;  // a released pause goes on at once
    for (;;) {
        if (stop) {
            go = false;
            break;
        }
        // Read under the lock that the wait gives up atomically, so a request cannot slip in
        // unnoticed between this look and the wait.
        const uint64_t seen = m_requests;
        const auto asked = [&] { return m_requests != seen || stop; };
        if (m_paused) {
            // A step leaves the pause on, so the next call holds again once the steps are used up.
            if (m_steps > 0) {
                --m_steps;
                break;
            }
            m_waits = Wait::Paused;
            const std::time_t from = clock();
            m_wake.wait(lock, asked);
            start += clock() - from;
            resumed = true;
            continue;
        }
        if (resumed || m_interval.count() <= 0)
            break;
        // Measured from the last release: with an interval of 100 ms and a generation that took 30
        // ms, about 70 ms are left to wait.
        const SteadyClock::time_point due = m_released + m_interval;
        if (SteadyClock::now() >= due)
            break;
        m_waits = Wait::Interval;
        // False means the time is up with no request; true means something was asked, so the loop
        // reads the settings again.
        if (!m_wake.wait_until(lock, due, asked))
            break;
    }
    m_waits = Wait::None;
    m_released = SteadyClock::now();
    m_releasedAfter = generation;
    return go;
}
