#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

// Two ways to hold a tour for Lin–Kernighan, with the same few calls:
//   Next(c), Prev(c)  the tour neighbours of city c;
//   Between(a, b, c)  whether b lies on the way forward from a to c;
//   Move(a, b, c, d)  with b == Next(a) and d == Next(c): the edges (a,b)
//                     and (c,d) become (a,c) and (b,d) (a 2-opt move);
//   WriteTo(tour)     the cycle from city tour[0] onwards.
// A move may turn either side of the cycle round, so which way "forward"
// goes can change with every move.

// An array with the position of every city; a move turns the shorter side
// round, so it costs up to n/2.
class CArrayOrder {
public:
    explicit CArrayOrder(const std::vector<int32_t>& tour)
        : m_n(static_cast<int>(tour.size())), m_t(tour), m_pos(tour.size())
    {
        for (int i = 0; i < m_n; ++i)
            m_pos[static_cast<std::size_t>(m_t[static_cast<std::size_t>(i)])] = i;
    }
    int Next(int c) const
    {
        const int p = m_pos[static_cast<std::size_t>(c)] + 1;
        return m_t[static_cast<std::size_t>(p == m_n ? 0 : p)];
    }
    int Prev(int c) const
    {
        const int p = m_pos[static_cast<std::size_t>(c)];
        return m_t[static_cast<std::size_t>(p == 0 ? m_n - 1 : p - 1)];
    }
    bool Between(int a, int b, int c) const
    {
        const int pa = m_pos[static_cast<std::size_t>(a)];
        int pb = m_pos[static_cast<std::size_t>(b)] - pa;
        int pc = m_pos[static_cast<std::size_t>(c)] - pa;
        if (pb < 0)
            pb += m_n;
        if (pc < 0)
            pc += m_n;
        return pb <= pc;
    }
    void Move(int /*a*/, int b, int c, int d)
    {
        // Turn the path b..c round, or else the path d..a.
        int i = m_pos[static_cast<std::size_t>(b)];
        int j = m_pos[static_cast<std::size_t>(c)];
        int len = j - i + 1;
        if (len <= 0)
            len += m_n;
        if (2 * len > m_n) {
            i = m_pos[static_cast<std::size_t>(d)];
            j = m_pos[static_cast<std::size_t>(b)] == 0 ? m_n - 1 : m_pos[static_cast<std::size_t>(b)] - 1;
            len = m_n - len;
        }
        for (int k = 0; k < len / 2; ++k) {
            const int32_t ci = m_t[static_cast<std::size_t>(i)], cj = m_t[static_cast<std::size_t>(j)];
            m_t[static_cast<std::size_t>(i)] = cj;
            m_t[static_cast<std::size_t>(j)] = ci;
            m_pos[static_cast<std::size_t>(cj)] = i;
            m_pos[static_cast<std::size_t>(ci)] = j;
            i = i + 1 == m_n ? 0 : i + 1;
            j = j == 0 ? m_n - 1 : j - 1;
        }
    }
    void WriteTo(std::vector<int32_t>& tour) const
    {
        int c = tour[0];
        for (int i = 0; i < m_n; ++i, c = Next(c))
            tour[static_cast<std::size_t>(i)] = c;
    }

private:
    const int m_n;
    std::vector<int32_t> m_t;
    std::vector<int32_t> m_pos;
};
