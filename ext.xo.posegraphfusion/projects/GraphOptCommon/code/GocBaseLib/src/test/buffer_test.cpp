/*
 * Checks the per-source sample buffers, which keep samples sorted by time and track the last stamp
 * and a running mean of the interval between samples. Adding updates these figures along with the
 * store, while clearing removes the samples and leaves the figures. The tests build samples that
 * carry little but a stamp and look mostly at the borders: duplicates, late samples, unknown
 * sources and the ends of the number range.
 */
#include "AbsPoseEstimate.h"
#include "MultiSourceBuffer.h"
#include "OdoIvalEstimate.h"

#include <gtest/gtest.h>

#include <limits>

namespace goc::lib {
namespace {

using OdometryBuffer = MultiSourceBuffer<OdoIvalEstimate, TimeSortedDataBuffer<OdoIvalEstimate>>;
using PoseBuffer = MultiSourceBuffer<AbsPoseEstimate, TimeSortedDataBuffer<AbsPoseEstimate>>;

// Only the end time is set, since that is the stamp by which the buffer sorts odometry.
OdoIvalEstimate intervalEndingAt(std::int64_t t)
{
    OdoIvalEstimate e;
    e.setEndTimestamp(t);
    return e;
}

AbsPoseEstimate poseAt(std::int64_t t)
{
    AbsPoseEstimate e;
    e.setTimestamp(t);
    return e;
}

TEST(SampleBuffer, MeanIntervalSkipsGapsAndWeightsNewIntervals)
{
    OdometryBuffer buffer;
    buffer.setNumberOfSources(1);
    struct Step {
        std::int64_t t;
        std::int64_t mean;
    };
    // The jump to 600000 leaves the mean alone, though the last stamp moves on. The next interval
    // of 50000 then counts from there with a fifth of the weight: 0.8 * 100000 + 0.2 * 50000 =
    // 90000.
    const Step steps[] = {{0, 0}, {100000, 100000}, {200000, 100000}, {600000, 100000}, {650000, 90000}};
    for (const Step& s : steps) {
        ASSERT_TRUE(buffer.addSample(0, intervalEndingAt(s.t)));
        EXPECT_EQ(buffer.getBuffer(0)->getMeanInterval(), s.mean) << s.t;
        EXPECT_EQ(buffer.getBuffer(0)->getLastTimestamp(), s.t);
    }
    EXPECT_EQ(buffer.getBuffer(0)->size(), 5u);
}

TEST(SampleBuffer, DuplicateTimestampIsDiscardedWithAMessage)
{
    PoseBuffer buffer;
    buffer.setNumberOfSources(1);
    AbsPoseEstimate first = poseAt(100000);
    first.setX(1.0);
    ASSERT_TRUE(buffer.addSample(0, poseAt(0)));
    ASSERT_TRUE(buffer.addSample(0, first));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(buffer.addSample(0, poseAt(100000)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "already existing entry with timestamp 100000 => discard sample\n");
    EXPECT_EQ(buffer.getBuffer(0)->getSamples().at(100000).getX(), 1.0);  // the older sample stays
    EXPECT_EQ(buffer.getBuffer(0)->getMeanInterval(), 100000);
}

TEST(SampleBuffer, OlderSampleIsSortedInAndSetsLastTimestampBack)
{
    OdometryBuffer buffer;
    buffer.setNumberOfSources(1);
    buffer.addSample(0, intervalEndingAt(1000));
    buffer.addSample(0, intervalEndingAt(2000));
    ASSERT_TRUE(buffer.addSample(0, intervalEndingAt(1500)));
    const auto& b = *buffer.getBuffer(0);
    // The last stamp is that of the sample added last, not the youngest: 1500 after 2000. The
    // backward step of -500 does not enter the mean.
    EXPECT_EQ(b.getLastTimestamp(), 1500);
    EXPECT_EQ(b.getMeanInterval(), 1000);
    EXPECT_EQ(b.getSamples().begin()->first, 1000);
    EXPECT_EQ(std::next(b.getSamples().begin())->first, 1500);
}

TEST(SampleBuffer, FirstSampleSetsLastTimestampWithoutAnInterval)
{
    OdometryBuffer buffer;
    buffer.setNumberOfSources(1);
    buffer.addSample(0, intervalEndingAt(5000));
    EXPECT_EQ(buffer.getBuffer(0)->getLastTimestamp(), 5000);
    EXPECT_EQ(buffer.getBuffer(0)->getMeanInterval(), 0);
    buffer.clear();
    // The stamp 5000 survives clear(), but an interval of 2000 is not formed from it.
    buffer.addSample(0, intervalEndingAt(7000));  // only sample again: the mean stays
    EXPECT_EQ(buffer.getBuffer(0)->getMeanInterval(), 0);
    EXPECT_EQ(buffer.getBuffer(0)->getLastTimestamp(), 7000);
}

TEST(SampleBuffer, SourcesOutOfRange)
{
    PoseBuffer buffer;
    EXPECT_EQ(buffer.getNumberOfSources(), 0u);
    buffer.setNumberOfSources(2);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(buffer.addSample(2, poseAt(10)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // False does not prove that there are samples: a source beyond the configured ones also
    // reports not empty, and its buffer is null.
    EXPECT_FALSE(buffer.isEmpty(2));
    EXPECT_TRUE(buffer.isEmpty(1));
    EXPECT_EQ(buffer.getBuffer(2), nullptr);
    buffer.addSample(1, poseAt(10));
    EXPECT_FALSE(buffer.isEmpty(1));
    buffer.setNumberOfSources(1);
    EXPECT_EQ(buffer.getBuffer(1), nullptr);
    buffer.setNumberOfSources(2);
    EXPECT_TRUE(buffer.isEmpty(1));  // a fresh buffer
}

TEST(SampleBuffer, TimeSpanIgnoresStampsOfZeroAndBelow)
{
    PoseBuffer buffer;
    buffer.setNumberOfSources(2);
    std::int64_t oldest = 1;
    std::int64_t youngest = 1;
    buffer.addSample(0, poseAt(0));
    EXPECT_FALSE(buffer.getTimeSpan(oldest, youngest));
    // A failed call still overwrites both outputs, here with the starting values of the search.
    EXPECT_EQ(oldest, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(youngest, 0);

    buffer.addSample(0, poseAt(300));
    EXPECT_FALSE(buffer.getTimeSpan(oldest, youngest));  // one valid sample in all
    buffer.addSample(1, poseAt(200));
    buffer.addSample(1, poseAt(250));
    // The span reaches across sources: 200 comes from source 1 and 300 from source 0.
    EXPECT_TRUE(buffer.getTimeSpan(oldest, youngest));
    EXPECT_EQ(oldest, 200);
    EXPECT_EQ(youngest, 300);
}

TEST(SampleBuffer, PruneByMaxAge)
{
    OdometryBuffer buffer;
    buffer.setNumberOfSources(2);
    for (std::int64_t t : {100, 200, 300}) {
        buffer.addSample(0, intervalEndingAt(t));
        buffer.addSample(1, intervalEndingAt(t));
    }
    EXPECT_FALSE(buffer.prune(1000));  // maxAge 0 keeps everything
    EXPECT_EQ(buffer.getBuffer(0)->size(), 3u);

    buffer.setMaxAge(100);
    EXPECT_TRUE(buffer.prune(300));  // 200 stays: equal to now - maxAge
    EXPECT_EQ(buffer.getBuffer(0)->size(), 2u);
    EXPECT_EQ(buffer.getBuffer(1)->getSamples().begin()->first, 200);
    // Nothing is left to remove, so the result is false.
    EXPECT_FALSE(buffer.prune(300));
}

TEST(SampleBuffer, ExtremeTimestampsDoNotOverflow)
{
    PoseBuffer buffer;
    buffer.setNumberOfSources(1);
    buffer.addSample(0, poseAt(std::numeric_limits<std::int64_t>::min()));
    // The distance between the two stamps does not fit into 64 bits; it is left out of the mean.
    ASSERT_TRUE(buffer.addSample(0, poseAt(std::numeric_limits<std::int64_t>::max())));
    EXPECT_EQ(buffer.getBuffer(0)->getMeanInterval(), 0);
    EXPECT_EQ(buffer.getBuffer(0)->getLastTimestamp(), std::numeric_limits<std::int64_t>::max());
    buffer.setMaxAge(10);
    EXPECT_FALSE(buffer.prune(std::numeric_limits<std::int64_t>::min()));
    // A negative age puts the limit 10 above the largest value. Held at that value, it removes the
    // lowest stamp and keeps the sample at the limit itself.
    buffer.setMaxAge(-10);
    EXPECT_TRUE(buffer.prune(std::numeric_limits<std::int64_t>::max()));  // the limit saturates
    EXPECT_EQ(buffer.getBuffer(0)->size(), 1u);
}

TEST(SampleBuffer, ClearKeepsIntervalStatistics)
{
    OdometryBuffer buffer;
    buffer.setNumberOfSources(1);
    buffer.addSample(0, intervalEndingAt(100));
    buffer.addSample(0, intervalEndingAt(200));
    EXPECT_TRUE(buffer.clear());
    EXPECT_TRUE(buffer.isEmpty(0));
    EXPECT_EQ(buffer.getBuffer(0)->getMeanInterval(), 100);
    EXPECT_EQ(buffer.getBuffer(0)->getLastTimestamp(), 200);
}

}  // namespace
}  // namespace goc::lib
