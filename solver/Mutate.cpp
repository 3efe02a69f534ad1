#include "Mutate.h"

#include <algorithm>
#include <cstring>

void InvertSegment(int32_t* t, int n, int a, int b)
{
    if (a == b)
        b = (b + 1) % n;
    if (a <= b) {
        while (a < b)
            std::swap(t[a++], t[b--]);
        return;
    }
    b += n;
    while (a < b) {
        std::swap(t[a % n], t[b % n]);
        ++a;
        --b;
    }
}

void TransferBlock(int32_t* t, int32_t* scratch, int n, int p, int L, int d)
{
    int q = (p + L) % n;
    for (int i = 0; i < d; ++i)
        scratch[i] = t[(q + i) % n];
    for (int i = 0; i < L; ++i)
        scratch[d + i] = t[(p + i) % n];
    for (int i = 0; i < d + L; ++i)
        t[(p + i) % n] = scratch[i];
}

void Mutate(const Chromosome& parent, Chromosome& child, int32_t* scratch, int n, int k, int maxTransfer, CRandom& rng)
{
    if (parent.tour != child.tour)
        std::memcpy(child.tour, parent.tour, static_cast<std::size_t>(n) * sizeof(int32_t));
    int32_t* t = child.tour;
    for (int op = 0; op < k; ++op) {
        if (rng.Next() % 2 == 0) {
            int a = rng.Next() % n;
            int b = rng.Next() % n;
            InvertSegment(t, n, a, b);
        } else {
            int p = rng.Next() % n;
            int r = rng.Next();
            int L = maxTransfer > 0 ? r % maxTransfer : 1;
            if (L == 0)
                L = 1;
            // A block as long as the tour would wrap onto itself.
            if (L > n - 1)
                L = n - 1;
            int d = rng.Next() % (n - L) + 1;
            TransferBlock(t, scratch, n, p, L, d);
        }
    }
}

void Mutate(const Chromosome& parent, Chromosome& child, int32_t* scratch, int n, int k)
{
    Mutate(parent, child, scratch, n, k, GlobalSettings().maxTransfer, ThreadRandom());
}
