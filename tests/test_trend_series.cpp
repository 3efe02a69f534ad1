/*
 * Tests how CTrendSeries keeps a run of any length in a fixed number of buckets. Samples fill the
 * current bucket, and when the last free bucket is completed neighbours merge in pairs and
 * bucketWidth doubles. The tests follow the public fields through such merges and check that
 * extremes, means and the sample total survive.
 */
#include "TrendSeries.h"

#include <gtest/gtest.h>

TEST(TrendSeries, EighthSampleMergesPairs)
{
    CTrendSeries s;
    // Makes room for eight buckets, twice the argument, so the eighth sample triggers the merge to
    // four buckets of two.
    s.Allocate(4);
    for (int i = 1; i <= 7; ++i)
        s.AddSample(i);
    ASSERT_EQ(s.bucketCount, 7);
    EXPECT_EQ(s.buckets[6].high, 7);
    EXPECT_EQ(s.buckets[6].low, 7);
    EXPECT_EQ(s.buckets[6].mean, 7);
    s.AddSample(8);
    ASSERT_EQ(s.bucketCount, 4);
    EXPECT_EQ(s.bucketWidth, 2);
    EXPECT_EQ(s.SampleTotal(), 8);
    const double means[] = {1.5, 3.5, 5.5, 7.5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.buckets[i].mean, means[i]);
        EXPECT_EQ(s.buckets[i].high, 2 * i + 2);
        EXPECT_EQ(s.buckets[i].low, 2 * i + 1);
    }
    s.AddSample(9);
    EXPECT_EQ(s.bucketCount, 4);
    // Half a bucket: the total is 4 x 2 + 1, while bucketCount counts finished buckets and stays
    // at 4.
    EXPECT_EQ(s.bucketFill, 1);
    EXPECT_EQ(s.SampleTotal(), 9);
    s.AddSample(10);
    EXPECT_EQ(s.bucketCount, 5);
    EXPECT_EQ(s.bucketFill, 0);
    EXPECT_EQ(s.SampleTotal(), 10);
    EXPECT_EQ(s.buckets[4].mean, 9.5);
    EXPECT_EQ(s.buckets[4].high, 10);
    EXPECT_EQ(s.buckets[4].low, 9);
}

TEST(TrendSeries, ExtremesSurviveMergingAndResetClearsThem)
{
    CTrendSeries s;
    s.Allocate(2);
    for (double x : {5.0, -3.0, 100.0, 4.0, 4.0, 4.0, 4.0, 4.0, 4.0})
        s.AddSample(x);
    EXPECT_EQ(s.maxValue, 100.0);
    EXPECT_EQ(s.minValue, -3.0);
    EXPECT_LT(s.bucketCount, s.bucketCapacity);
    EXPECT_EQ(s.SampleTotal(), 9);
    s.Reset();
    // The starting extremes are the wrong way round, so the first ordinary sample replaces both.
    EXPECT_EQ(s.maxValue, -1e200);
    EXPECT_EQ(s.minValue, 1e200);
    EXPECT_EQ(s.SampleTotal(), 0);
    EXPECT_EQ(s.bucketCapacity, 4);
}

TEST(TrendSeries, LongRunsStayWithinCapacityAndKeepWeightedMeans)
{
    CTrendSeries s;
    s.Allocate(3);
    for (int i = 0; i < 1000; ++i) {
        s.AddSample(i);
        ASSERT_LT(s.bucketCount, s.bucketCapacity);
    }
    // With room for six, merges come at 6, 12, 24 and so on up to 768 samples. That leaves three
    // full buckets of 256 and 232 samples in the unfinished one.
    EXPECT_EQ(s.SampleTotal(), 1000);
    // Every complete bucket covers bucketWidth consecutive samples.
    for (int b = 0; b < s.bucketCount; ++b) {
        EXPECT_EQ(s.buckets[b].low, b * s.bucketWidth);
        EXPECT_EQ(s.buckets[b].high, (b + 1) * s.bucketWidth - 1);
        EXPECT_DOUBLE_EQ(s.buckets[b].mean, b * s.bucketWidth + (s.bucketWidth - 1) / 2.0);
    }
    const TrendSnapshot snap = s.Snapshot();
    EXPECT_EQ(snap.buckets.size(), static_cast<std::size_t>(s.bucketCount));
    EXPECT_EQ(snap.sampleTotal, 1000);
}
