#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>

// How a run draws its numbers and may use the machine.
struct RunOptions {
    // Seed of the run's generator; catastrophe k re-seeds with seed + k.
    // Unset: the clock's time in seconds, at the start and each catastrophe.
    std::optional<uint32_t> seed;
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };
    // Threads that share the children's evaluations, the worker's own
    // included; 0: one per core the process may run on. Results are the
    // same for every count.
    int threads = 0;
};
