#include "zav/filter/testsupport/ScriptedFilterChain.h"

#include <gtest/gtest.h>

using pos::egodata::TEgoData;
using pos::egodata::OptionalEgoData;

namespace {

using ZAV_Filter::testing::ScriptedAbsPoseChain;
using ZAV_Filter::testing::ScriptedOdometryChain;

TEgoData sampleAt(std::int64_t time)
{
    TEgoData e;
    e.timeStamp = time;
    return e;
}

TEST(ScriptedFilterChain, AnswersFromTheScriptThenPassesRecordsOn)
{
    ScriptedAbsPoseChain gnss;
    ZAV_Filter::AbsPoseFilterChain& chain = gnss;  // as the application holds it
    TEgoData changed = sampleAt(7);
    changed.values.X = 5.0;
    gnss.script(changed);
    gnss.scriptDrop();

    const OptionalEgoData first = chain.process(sampleAt(1));
    ASSERT_TRUE(first);
    EXPECT_EQ(+first->values.X, 5.0);
    EXPECT_FALSE(chain.process(sampleAt(2)));
    const OptionalEgoData third = chain.process(sampleAt(3));
    ASSERT_TRUE(third);
    EXPECT_EQ(+third->timeStamp, 3);

    // The record answered with a drop is kept as well, so three calls leave three records.
    const auto given = gnss.processed();
    ASSERT_EQ(given.size(), 3u);
    EXPECT_EQ(+given[0].timeStamp, 1);
    EXPECT_EQ(+given[2].timeStamp, 3);

    // With no script at all, even the first record passes through.
    ScriptedOdometryChain odometry;
    ZAV_Filter::OdometryFilterChain& odometryChain = odometry;
    EXPECT_TRUE(odometryChain.process(sampleAt(4)));  // the real chain drops its first record
    EXPECT_EQ(odometry.processed().size(), 1u);
}

}  // namespace
