#include "LowerBound.h"

int SubgradientTreeBudget(int n)
{
    // Small maps converge within a few hundred trees and cost nothing; large
    // ones get fewer, so the time grows about as n² log n rather than n³.
    if (n <= 1000)
        return 1000;
    return std::max(300, static_cast<int>(1000.0 * 1000.0 / n));
}
