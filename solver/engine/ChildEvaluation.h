#pragma once
#include "Mutate.h"
#include "CityTypes.h"

#include <vector>

// Stretches of a child's positions where its edges are its parent's,
// `offset` places on: edge[i] = parent.edge[i + offset] for from <= i < to,
// in rising order, within the parent's positions 1 .. n - 1.
struct ParentRuns {
    struct Run {
        int from, to, offset;
    };
    int count = 0;
    Run run[4];
};

// The edges of one tour in Evaluate's order of addition (edge[0] the closing
// edge, edge[i] from position i - 1 to i) and their running sums, summed
// left to right as Evaluate does: prefix[n - 1] is Evaluate's length.
class CTourEdges {
public:
    // Edges of a tour.
    void ListEdges(const CityPos* cities, const int32_t* tour, int n);
    // Edges of `parent` after `op`, without a square root beyond the few
    // edges the operation creates. Returns how many of the first edges
    // are the parent's (0 where the child starts otherwise); `runs`, if
    // given, gets where the child's pieces walk the parent forwards.
    int ListChildEdges(const CityPos* cities, const int32_t* parentTour, const CTourEdges& parent, int n,
                       const MutationOp& op, ParentRuns* runs = nullptr);
    // The running sums of the first n entries of `edge`; with `events`, also
    // their events and the edges reversed, which only the evaluation from
    // the parent's edges (skipping runs of additions) needs.
    void SumPrefix(int n, bool events = true);
    // SumPrefix(n) for a child whose first `same` edges are those of
    // `parent`, whose sums and events are made: theirs are taken over, and
    // along `runs` most sums follow from the parent's.
    void SumPrefixAfter(const CTourEdges& parent, int same, int n, const ParentRuns& runs);
    double Length() const { return prefix.back(); }

    std::vector<double> edge;
    std::vector<double> prefix;
    // nextEvent[i]: the first position j >= i whose addition to the running
    // sum cannot be carried over to a shifted sum (see AddParentEdges), or n.
    std::vector<int32_t> nextEvent;
    // reversed[j] = edge[n - 1 - j]: a piece walked backwards reads it forwards.
    std::vector<double> reversed;
};

// Adds edges from+1 .. to of `parent` to `sum`, one after the other, and
// returns the result: bit for bit what the additions give, usually without
// making them (see the definition).
double AddParentEdges(const CTourEdges& parent, int from, int to, double sum);

// A stretch of the parent's tour as it appears in a child.
struct TourPiece {
    int start = 0;  // parent position of the piece's first city
    int len = 0;
    bool forward = true;
};

// The child that `op` makes of a tour of n cities, as pieces of the parent
// in the child's order from position 0 on. Returns the piece count (<= 4).
int ChildPieces(const MutationOp& op, int n, TourPiece out[4]);

// How a child's length adds up: `start`, then for each step its `count`
// values at `values` in order, then the parent's edges from+1 .. to (none
// when to <= from) through AddParentEdges.
struct ChildStep {
    const double* values;
    int count;
    int from;
    int to;
};
struct ChildTerms {
    static constexpr int kMaxSteps = 12;
    double start;
    int steps;
    ChildStep step[kMaxSteps];
    double join[12];  // the edges the operation makes (and a short block's)
};
// The child starts from the parent's running sum where they agree, long
// runs of the parent's edges in place become skipped steps, and the other
// values are read where they lie: the parent's `edge` or `reversed`, or
// `out.join` (so `out` must stay where it is while they are read).
void ListChildTerms(const CityPos* cities, const int32_t* parentTour, const CTourEdges& parent, int n,
                    const MutationOp& op, ChildTerms& out);

// One child to evaluate: its parent and the operation that makes it.
struct ChildJob {
    const int32_t* parentTour = nullptr;
    const CTourEdges* parentEdges = nullptr;
    MutationOp op;
};

// Children of several parents, `childCount` each, parent by parent: child j
// is parent j / childCount after ops[j].
struct ChildBatch {
    const int32_t* const* parentTours = nullptr;
    const CTourEdges* const* parentEdges = nullptr;
    const MutationOp* ops = nullptr;
    int childCount = 1;
};

// Evaluates many children of a map at once. Each child's sum keeps its own
// order of additions; running several sums side by side only hides the
// latency of each addition.
class CChildEvaluator {
public:
    // Children evaluated side by side: calls with multiples of this many
    // leave no lane idle.
    static constexpr int kLaneGroup = 8;
    enum class Method {
        Automatic,
        // Large maps: the child's terms from the parent's edges and sums.
        Pieces,
        // Small maps: each child's terms listed from its parent's edges
        // (joins from the matrix) and summed in full, lanes side by side.
        Rows,
    };
    void Reset(const CityPos* cities, int n, Method method = Method::Automatic);
    // A tour's edges as CTourEdges::ListEdges lists them; from the matrix
    // where there is one.
    void ListEdges(const int32_t* tour, CTourEdges& out) const;
    // Whether ListEdges reads a matrix (cheaper than a child's edges from
    // its parent's, which the Pieces method's maps are too large for).
    bool ListsFromMatrix() const { return !m_matrix.empty(); }
    // Whether they also need the parent's events (else sums suffice).
    bool NeedsParentEvents() const { return m_method == Method::Pieces; }
    void Evaluate(const ChildJob* jobs, int count, double* fitness);
    // Children first .. first + count - 1 of a batch.
    void Evaluate(const ChildBatch& batch, int first, int count, double* fitness);

private:
    void EvaluateByPieces(const ChildJob* jobs, int count, double* fitness);
    void EvaluateByRows(const ChildJob* jobs, int count, double* fitness);
    void EvaluateBatchByRows(const ChildBatch& batch, int first, int count, double* fitness);
    template <int step, class Order>
    void EvaluateRows(Order order, int count, double* fitness);
    template <int step>
    int ListRow(const int32_t* parentTour, const CTourEdges& parent, const MutationOp& op, const double* thrice,
                double* buf, double& start, const double*& terms) const;

    static constexpr int kLanes = 8;
    static constexpr int kRowLanes = kLaneGroup;
    const CityPos* m_cities = nullptr;
    int m_n = 0;
    Method m_method = Method::Pieces;
    std::vector<double> m_values;  // zeros for idle lanes
    // Rows: per lane n zeros, then room for a child's edges twice over;
    // and the current parent's edges three times over.
    std::vector<double> m_rows;
    std::vector<double> m_parentEdges;
    // Distances by (a << m_shift) | b, rows padded to a power of two.
    std::vector<double> m_matrix;
    int m_shift = 0;
    int m_copyStep = 8;  // Rows: values per step of a copy
    std::vector<ChildJob> m_batchJobs;  // a batch's jobs, a group at a time
};
