#pragma once
#include "Random.h"
#include "TourSolver.h"

// Copies parent's tour into child and applies k random inversions or block
// transfers, drawing from `rng`. Allocates nothing: a block transfer moves
// its entries through `scratch` (at least n ints). maxTransfer bounds the
// block length.
void Mutate(const Chromosome& parent, Chromosome& child, int32_t* scratch, int n, int k, int maxTransfer, CRandom& rng);

// The same, with this thread's generator and the process-wide maxTransfer.
void Mutate(const Chromosome& parent, Chromosome& child, int32_t* scratch, int n, int k);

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
void ApplyMutation(int32_t* tour, int32_t* scratch, int n, const MutationOp& op);
