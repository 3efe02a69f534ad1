#pragma once
#include <string>
#include <vector>

struct TrendBucket {
    double high = 0.0;
    double low = 0.0;
    double mean = 0.0;
};

// What a chart needs of a series, copied out in one piece.
struct TrendSnapshot {
    std::string name;
    std::vector<TrendBucket> buckets;  // the bucketCount complete buckets
    int sampleTotal = 0;
    double maxValue = 0.0;
    double minValue = 0.0;
};

// One value per generation in fixed memory: when every bucket is in use,
// neighbours merge pairwise and each bucket stands for twice the samples.
// A series fed by a run is read and written only under the lock of the
// solver's hand-over (CHandOver): readers take a Snapshot there.
class CTrendSeries {
public:
    CTrendSeries() = default;
    CTrendSeries(const CTrendSeries&) = delete;
    CTrendSeries& operator=(const CTrendSeries&) = delete;

    void Allocate(int n);
    void Reset();
    void AddSample(double x);
    int SampleTotal() const { return bucketWidth * bucketCount + bucketFill; }
    TrendSnapshot Snapshot() const;

    std::string name;
    std::vector<TrendBucket> buckets;
    int bucketCapacity = 0;
    int bucketCount = 0;
    int bucketWidth = 0;
    int bucketFill = 0;
    double maxValue = 0.0;
    double minValue = 0.0;
};
