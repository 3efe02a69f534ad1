#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>

// How fast the search goes: pause, single steps and a pace between
// generations. The owner's thread asks; the worker calls Gate once between
// two generations and waits there. Every request, and a stop (Wake), ends a
// wait at once.
class CRunControl {
public:
    // Pausing lets the worker finish its generation and then hold; the run
    // keeps its population and goes on unchanged when released.
    void SetPaused(bool paused);
    bool IsPaused() const;
    // One more generation, then hold (pauses a run that was not paused).
    void Step();
    // The least time from the start of one generation to the start of the
    // next; zero is full speed. A run released from a pause goes on at once.
    void SetInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds Interval() const;
    // To be called after raising the stop request, so a waiting worker sees it.
    void Wake();

    enum class Wait { None, Interval, Paused };
    // What the worker is waiting for right now. Only tests ask: they wait
    // for a run to be held before they step or pace it; the program itself
    // never needs to know.
    Wait WorkerWaits() const;

    // The worker, once a generation is published and before the next is
    // bred; `generation` is the run's counter by then (2 after its first).
    // Waits while paused and for the rest of the interval. Time spent
    // paused, by `clock`, moves `start` on, so the run's elapsed time leaves
    // pauses out. False when `stop` ended the wait.
    bool Gate(const std::atomic<bool>& stop, int64_t generation, const std::function<std::time_t()>& clock,
              std::time_t& start);

private:
    using SteadyClock = std::chrono::steady_clock;
    void Changed();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Whether the worker may pass without taking the lock: full speed and
    // not paused, as the search ran before it could be paced.
    std::atomic<bool> m_engaged{false};
    bool m_paused = false;
    int64_t m_steps = 0;
    std::chrono::milliseconds m_interval{0};
    uint64_t m_requests = 0;  // counts changes, so a wait can tell it was asked something
    Wait m_waits = Wait::None;
    // The worker's own: when it last left the gate, and after which generation.
    SteadyClock::time_point m_released;
    int64_t m_releasedAfter = -1;
};
