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

// draw / d for a draw (0..32767) as a multiply and a shift, exact for every
// d >= 1: with 2^(c-1) < d <= 2^c, shift 15 + c and multiply ceil(2^shift / d)
// the excess e = multiply * d - 2^shift < d gives draw * e < 2^15 d <= 2^shift,
// too little to reach the next integer, and the product stays below 2^31.
// Above 32767 every quotient is 0.
struct CDrawDivisor {
    uint32_t multiply = 0;
    int shift = 0;

    static constexpr CDrawDivisor Of(long long d)
    {
        CDrawDivisor by;
        if (d > 32767)
            return by;
        int c = 0;
        while ((1LL << c) < d)
            ++c;
        by.shift = 15 + c;
        by.multiply = static_cast<uint32_t>(((1LL << by.shift) + d - 1) / d);
        return by;
    }
    constexpr int32_t Quotient(int draw) const
    {
        return static_cast<int32_t>((static_cast<uint32_t>(draw) * multiply) >> shift);
    }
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
