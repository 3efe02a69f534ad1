/*
 * Condenses a stream of values into a bounded row of high, low and mean buckets. Allocate must run
 * before values can be bucketed; AddSample then fills the open bucket, and Snapshot copies out the
 * closed ones.
 */
#include "TrendSeries.h"

void CTrendSeries::Allocate(int n)
{
    // Always even, so pairwise merging leaves no bucket over.
    bucketCapacity = n > 0 ? 2 * n : 0;
    buckets.assign(static_cast<std::size_t>(bucketCapacity), TrendBucket{});
    bucketCount = 0;
    bucketFill = 0;
    bucketWidth = 1;
    maxValue = -1e200;
    minValue = 1e200;
}

// Old bucket contents can stay, since a bucket's first sample overwrites them.
void CTrendSeries::Reset()
{
    bucketCount = 0;
    bucketWidth = 1;
    bucketFill = 0;
    maxValue = -1e200;
    minValue = 1e200;
}

void CTrendSeries::AddSample(double x)
{
    if (x > maxValue)
        maxValue = x;
    if (x < minValue)
        minValue = x;
    // Without buckets only the extremes are tracked, and SampleTotal stays 0.
    if (bucketCapacity < 2)
        return;

    // The bucket being filled is the one just behind the complete ones.
    TrendBucket& bucket = buckets[static_cast<std::size_t>(bucketCount)];
    const int held = bucketFill;
    if (held == 0) {
        bucket.high = bucket.low = bucket.mean = x;
    } else {
        if (x > bucket.high)
            bucket.high = x;
        if (x < bucket.low)
            bucket.low = x;
        bucket.mean = (held * bucket.mean + x) / (held + 1);
    }
    if (bucketFill < bucketWidth - 1) {
        ++bucketFill;
        return;
    }
    ++bucketCount;
    bucketFill = 0;

    if (bucketCount == bucketCapacity) {
        for (int i = 0; i + 1 < bucketCapacity; i += 2) {
            const TrendBucket& a = buckets[static_cast<std::size_t>(i)];
            const TrendBucket& b = buckets[static_cast<std::size_t>(i + 1)];
            TrendBucket merged;
            // Both buckets hold bucketWidth samples, so the plain average is exact up to rounding.
            merged.mean = (b.mean + a.mean) * 0.5;
            merged.high = b.high > a.high ? b.high : a.high;
            merged.low = b.low < a.low ? b.low : a.low;
            buckets[static_cast<std::size_t>(i / 2)] = merged;
        }
        // With capacity 8 and width 1, the eighth sample leaves 4 buckets of width 2, so
        // SampleTotal remains 8.
        bucketCount = bucketCapacity / 2;
        bucketWidth *= 2;
        bucketFill = 0;
    }
}

TrendSnapshot CTrendSeries::Snapshot() const
{
    TrendSnapshot snap;
    // The open bucket is left out, though sampleTotal and the extremes include its samples.
    snap.buckets.assign(buckets.begin(), buckets.begin() + bucketCount);
    snap.bucketCapacity = bucketCapacity;
    snap.sampleTotal = SampleTotal();
    snap.maxValue = maxValue;
    snap.minValue = minValue;
    return snap;
}
