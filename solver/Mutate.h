#pragma once
#include "Random.h"
#include "CityTypes.h"

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Copies parent's tour into child and applies k random inversions or block
// transfers, drawing from `rng`. Allocates nothing: a block transfer moves
// its entries through `scratch` (at least n ints). maxTransfer bounds the
// block length.
void Mutate(const Chromosome& parent, Chromosome& child, int32_t* scratch, int n, int k, int maxTransfer, CRandom& rng);

// The single operations, for callers that draw their own numbers.
void InvertSegment(int32_t* tour, int n, int a, int b);
void TransferBlock(int32_t* tour, int32_t* scratch, int n, int p, int L, int d);

// One operation as drawn, so that drawing (which must follow the generator's
// order) and applying or evaluating it can be done apart.
struct MutationOp {
    bool inversion = true;
    int a = 0, b = 0;         // inversion of a..b, cyclic; a != b
    int p = 0, L = 1, d = 1;  // block of L at p moves d places on
};

MutationOp DrawMutation(CRandom& rng, int n, int maxTransfer);

// DrawMutation for one map and setting, many at a time.
class CMutationDrawer {
public:
    CMutationDrawer(int n, int maxTransfer);
    // count draws in a row, as many calls of DrawMutation would make them,
    // but without a branch on the kind of operation: the generator's chain
    // is then the only thing each draw waits for.
    void DrawMany(CRandom& rng, MutationOp* out, int count) const;

private:
    int m_n;
    // The block length's divisor: a transfer's length is drawn mod
    // maxTransfer, or is 1, as mod 1 then gives too.
    int m_lengthDivisor;
    CDrawDivisor m_byN, m_byLength;
};

// Copies count entries from src to dst front to back, inline (short copies
// are cheaper without a library call). dst may overlap src only from below.
inline void CopyForward(int32_t* dst, const int32_t* src, int count)
{
    int i = 0;
#if defined(__SSE2__)
    // Each load comes before the store that could overlap a later load.
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
#endif
    for (; i < count; ++i)
        dst[i] = src[i];
}
void ApplyMutation(int32_t* tour, int32_t* scratch, int n, const MutationOp& op);
