#pragma once
#include <cstdint>

// The linear congruential generator whose sequence every reproducible run
// depends on. The C library's rand() on Linux gives another sequence, so the
// program carries its own.
class CRandom {
public:
    static constexpr uint32_t kMultiply = 214013u;
    static constexpr uint32_t kIncrement = 2531011u;

    explicit CRandom(uint32_t seed = 1) : m_state(seed) {}
    void Seed(uint32_t seed) { m_state = seed; }
    // A value 0..32767: bits 16..30 of the new state.
    int Next()
    {
        m_state = m_state * kMultiply + kIncrement;
        return Output(m_state);
    }
    uint32_t State() const { return m_state; }
    // The value Next returns on reaching `state`.
    static int Output(uint32_t state) { return static_cast<int>((state >> 16) & 0x7fffu); }

private:
    uint32_t m_state;
};

// k steps of the generator at once: state -> state * multiply + add.
struct CRandomJump {
    uint32_t multiply = 1;
    uint32_t add = 0;

    static constexpr CRandomJump Of(int k)
    {
        CRandomJump j;
        for (int i = 0; i < k; ++i) {
            j.multiply *= CRandom::kMultiply;
            j.add = j.add * CRandom::kMultiply + CRandom::kIncrement;
        }
        return j;
    }
    constexpr uint32_t From(uint32_t state) const { return state * multiply + add; }
};

// One generator per thread, seeded as srand(1) would be. Only the window's
// own thread draws from it (random maps); a search owns its generator.
CRandom& ThreadRandom();
