/*
 * Pins down two things the fusion tests lean on: the step rule of the bang-bang control loop and
 * the behaviour of the scripted library double. The second test drives one double through a whole
 * cycle, from reset over samples, graph update and estimate to statistics and teardown, changing
 * its script between calls. Only at the end does it compare the recorded call texts, so each call
 * made on the way must appear in the expected list in the same order.
 */
#include "BangBangControlLoop.h"
#include "TimingController.h"
#include "testsupport/ScriptedBaseLib.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using goc::lib::BaseLibParams;
using goc::testsupport::ScriptedBaseLib;

TEST(BangBangControlLoop, DefaultConstantsGrowByATenthAndShrinkByAHalf)
{
    // step returns the change to apply, not the new value: 50 with 10.0 against 20.0 gives +5,
    // with 30.0 against 20.0 gives -25, and equality gives 0.
    const goc::misc::BangBangControlLoop loop;
    EXPECT_EQ(loop.step(50, 10.0, 20.0), 5);
    EXPECT_EQ(loop.step(50, 30.0, 20.0), -25);
    EXPECT_EQ(loop.step(50, 20.0, 20.0), 0);
    EXPECT_EQ(loop.step(5, 10.0, 20.0), 0);  // a tenth of 5 rounds down
}

TEST(ScriptedBaseLib, RecordsCallsInOrderAndAnswersAsScripted)
{
    BaseLibParams params;
    ScriptedBaseLib lib(&params);
    auto controller = std::make_shared<goc::lib::TimingController>(std::make_shared<goc::misc::BangBangControlLoop>());
    lib.setTimingController(controller);
    EXPECT_EQ(lib.getTimingController(), controller);

    EXPECT_TRUE(lib.reset());
    // The double keeps the pointer to params, so this change reaches it without building a new
    // one.
    params.numOptimizerIterations = 0;
    EXPECT_FALSE(lib.reset());  // the set's own validity
    // A scripted answer takes precedence over the validity check, so reset succeeds although the
    // set is still invalid.
    lib.resetResult = true;
    EXPECT_TRUE(lib.reset());

    goc::AbsPoseEstimate pose;
    pose.setTimestamp(1000);
    pose.setPose(1.0, 2.0, 0.5);
    goc::OdometryEstimate odometry;
    odometry.setTimestamp(1100);
    EXPECT_TRUE(lib.addGlobalPose(pose, 1));
    lib.acceptOdometry = false;
    EXPECT_FALSE(lib.addOdometry(odometry, 0));
    lib.graphUpdateResult = false;
    EXPECT_FALSE(lib.updatePoseAndVelocityGraph());

    ScriptedBaseLib::Estimate estimate;
    estimate.pose.setPose(3.0, 4.0, 1.0);
    lib.scriptEstimate(estimate);
    std::int64_t time = 1200;
    goc::AbsPoseEstimate outPose;
    goc::VelocityEstimate outVelocity;
    EXPECT_TRUE(lib.estimatePoseAndVelocity(time, outPose, outVelocity));
    EXPECT_EQ(outPose.getX(), 3.0);
    // The failed second call is recorded as well, which is why the expected list holds two
    // estimate entries.
    EXPECT_FALSE(lib.estimatePoseAndVelocity(time, outPose, outVelocity));  // script used up

    lib.updateStatistics();
    lib.scriptNaNErrors();
    lib.optimizationDuration_us = 1500;
    EXPECT_TRUE(std::isnan(lib.getLibInfo().getError2BeforeOpt()));
    EXPECT_TRUE(std::isnan(lib.getLibInfo().getError2AfterOpt()));
    EXPECT_EQ(lib.getLibInfo().getOptimizationDuration(), 1500);
    EXPECT_TRUE(lib.destroyGraph());

    // Refused and failed calls are listed like successful ones; scripting calls and getLibInfo
    // leave no entry.
    const std::vector<std::string> expected{
        "reset", "reset", "reset", "addGlobalPose 1000 1", "addOdometry 1100 0", "updatePoseAndVelocityGraph",
        "estimatePoseAndVelocity 1200", "estimatePoseAndVelocity 1200", "updateStatistics", "destroyGraph",
    };
    EXPECT_EQ(lib.calls(), expected);
    // ASSERT rather than EXPECT, because the next line indexes element 0.
    ASSERT_EQ(lib.givenGlobalPoses().size(), 1u);
    EXPECT_EQ(lib.givenGlobalPoses()[0].first.getY(), 2.0);
    // The odometry sample was refused, yet it is kept among the given ones.
    EXPECT_EQ(lib.givenOdometry().size(), 1u);
}

}  // namespace
