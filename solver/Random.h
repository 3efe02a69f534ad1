#pragma once
#include <cstdint>

// The linear congruential generator whose sequence every reproducible run
// depends on. The C library's rand() on Linux gives another sequence, so the
// program carries its own.
class CRandom {
public:
    explicit CRandom(uint32_t seed = 1) : m_state(seed) {}
    void Seed(uint32_t seed) { m_state = seed; }
    // A value 0..32767: bits 16..30 of the new state.
    int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7fffu);
    }
    uint32_t State() const { return m_state; }

private:
    uint32_t m_state;
};

// One generator per thread, seeded as srand(1) would be.
CRandom& ThreadRandom();
