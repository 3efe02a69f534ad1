#pragma once
#include "Mutate.h"
#include "TourSolver.h"

#include <vector>

// Fitness of a closed tour of the given length, as Evaluate gives it.
inline double FitnessOfLength(double length)
{
    return length < 0.00001 ? 100000.0 : 1.0 / length;
}

// The edges of one tour in Evaluate's order of addition (edge[0] the closing
// edge, edge[i] from position i - 1 to i) and their running sums, summed
// left to right as Evaluate does: prefix[n - 1] is Evaluate's length.
class CTourEdges {
public:
    void Compute(const CityPos* cities, const int32_t* tour, int n);
    // The edges of `parent` after `op`, without a square root beyond the
    // few edges the operation creates.
    void ComputeChild(const CityPos* cities, const int32_t* parentTour, const CTourEdges& parent, int n,
                      const MutationOp& op);
    double Length() const { return prefix.back(); }

    std::vector<double> edge;
    std::vector<double> prefix;

private:
    void SumPrefix(int n);
};

// A stretch of the parent's tour as it appears in a child.
struct TourPiece {
    int start = 0;  // parent position of the piece's first city
    int len = 0;
    bool forward = true;
};

// The child that `op` makes of a tour of n cities, as pieces of the parent
// in the child's order from position 0 on. Returns the piece count (<= 4).
int ChildPieces(const MutationOp& op, int n, TourPiece out[4]);

// The terms a child's length adds up: `start`, then values[0..count) in
// order. The child's positions before the first change keep the parent's
// running sum, so `start` may already stand for many edges.
struct ChildTerms {
    double start = 0.0;
    int count = 0;
};
// `values` needs room for n doubles; with `fromParentSum` false the terms
// begin with the closing edge as `start` and list every other edge.
ChildTerms ListChildTerms(const CityPos* cities, const int32_t* parentTour, const CTourEdges& parent, int n,
                          const MutationOp& op, double* values, bool fromParentSum = true);

// One child to evaluate: its parent and the operation that makes it.
struct ChildJob {
    const int32_t* parentTour = nullptr;
    const CTourEdges* parentEdges = nullptr;
    MutationOp op;
};

// Evaluates many children of a map at once. Each child's sum keeps its own
// order of additions; running several sums side by side only hides the
// latency of each addition.
class CChildEvaluator {
public:
    void Reset(const CityPos* cities, int n);
    void Evaluate(const ChildJob* jobs, int count, double* fitness);

private:
    static constexpr int kLanes = 4;
    const CityPos* m_cities = nullptr;
    int m_n = 0;
    std::vector<double> m_values;  // a row of n terms per lane, then zeros
};
