#pragma once
#include <string>
#include <vector>

struct TrendBucket {
    double high = 0.0;
    double low = 0.0;
    double mean = 0.0;
};

// What a chart needs of a series, copied out in one piece. The series has
// no name of its own: whoever shows it names it.
struct TrendSnapshot {
    std::string name;
    std::vector<TrendBucket> buckets;  // the bucketCount complete buckets
    int bucketCapacity = 0;            // the buckets held before neighbours merge
    int sampleTotal = 0;
    double maxValue = 0.0;
    double minValue = 0.0;
};

// One value per generation in fixed memory: when every bucket is in use,
// neighbours merge pairwise and each bucket stands for twice the samples.
// The two series of a solver belong to its hand-over (CHandOver) and are
// read and written only under its lock: readers take a Snapshot there.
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

    std::vector<TrendBucket> buckets;
    int bucketCapacity = 0;
    int bucketCount = 0;
    int bucketWidth = 0;
    int bucketFill = 0;
    double maxValue = 0.0;
    double minValue = 0.0;
};
