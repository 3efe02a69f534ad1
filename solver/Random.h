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

// draw / d and draw mod d for a draw (0..32767) and any 1 <= d < 2^31: the
// quotient in double is never rounded across an integer there (its error
// stays below 1/d), and a division in double is much cheaper than one in
// integers (and runs four at a time).
inline long long DrawQuotient(int draw, long long d)
{
    return static_cast<long long>(static_cast<double>(draw) / static_cast<double>(d));
}

inline int32_t DrawModulo(int draw, long long d)
{
    return static_cast<int32_t>(draw - DrawQuotient(draw, d) * d);
}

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
