/*
 * Checks the chain that turns successive odometry poses into the motion between them, expressed in
 * the frame of the earlier pose. The first sample only provides a starting pose, so each case
 * feeds at least one sample before it expects a result. Beside this, a scale stage compares
 * odometry speeds with reference speeds, which may arrive from another thread, and keeps their
 * ratio.
 */
#include "FilterTestSupport.h"
#include "zav/filter/OdometryFilterChain.h"
#include "zav/filter/OffDiagonals.h"

#include "ara/log/capture.h"
#include "ara/log/logging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using pos::egodata::TEgoData;
using pos::egodata::kVelocityXMask;
using pos::egodata::kYawMask;
using pos::egodata::kValueSet;
using pos::egodata::OptionalEgoData;

namespace filter_test {

using ara::log::LogLevel;
using ZAV_Filter::OdometryFilterChain;

// Adds a speed to a pose sample. The speed feeds the scale estimate, while the motion cases leave
// it at 0.
TEgoData odometrySample(std::int64_t t, double x, double y, double yaw, double speed = 0.0)
{
    TEgoData e = poseSample(t, x, y, yaw);
    e.values.velocityX = speed;
    e.validityMasks[kVelocityXMask] = kValueSet;
    return e;
}

TEST(OdometryChain, TheFirstSampleInitialises)
{
    ara::log::testing::CaptureSink sink;
    OdometryFilterChain chain;
    // There is no earlier pose to measure from yet, but this one is kept, so the next sample
    // already gives a result.
    EXPECT_FALSE(chain.process(odometrySample(1000, 5.0, 5.0, 0.0)).has_value());
    EXPECT_EQ(sink.count(ara::log::kDefaultContextId, LogLevel::kInfo,
                         "[OdomBetweenAbsPosesTEgoData_Filter_Adapter] initializing."),
              1u);
    EXPECT_TRUE(chain.process(odometrySample(2000, 6.0, 5.0, 0.0)).has_value());
}

TEST(OdometryChain, MotionInThePreviousFrame)
{
    const double h = 0.6;
    const struct {
        // Each case moves one metre while the heading stays at h. Turned back by h, a move along
        // the heading is (1, 0), one to its left (0, 1) and one backwards (-1, 0).
        double direction, x, y;
    } cases[] = {{h, 1.0, 0.0}, {h + kPi / 2, 0.0, 1.0}, {h + kPi, -1.0, 0.0}};
    for (const auto& c : cases) {
        OdometryFilterChain chain;
        chain.process(odometrySample(0, 100.0, 200.0, h));
        const OptionalEgoData out = chain.process(
            odometrySample(100000, 100.0 + std::cos(c.direction), 200.0 + std::sin(c.direction), h));
        ASSERT_TRUE(out);
        EXPECT_NEAR(out->values.X, c.x, 1e-12) << c.direction;
        EXPECT_NEAR(out->values.Y, c.y, 1e-12) << c.direction;
        EXPECT_NEAR(out->values.Yaw, 0.0, 1e-12);
        // The motion carries fixed variances, not the 4.0 and 3.0 of the two input poses.
        EXPECT_EQ(+out->variances.X, 1e-4);
        EXPECT_EQ(+out->variances.Y, 1e-4);
        EXPECT_EQ(+out->variances.Yaw, 1e-5);
        double xy = 1.0;
        double xYaw = 1.0;
        double yYaw = 1.0;
        ASSERT_TRUE(ZAV_Filter::getOffDiagonals(*out, xy, xYaw, yYaw));
        EXPECT_EQ(xy + xYaw + yYaw, 0.0);
        // Requires bits 0, 8 and 11 and leaves the others open.
        EXPECT_EQ(out->validityMasks[kYawMask] & 0x0901, 0x0901);
    }
}

TEST(OdometryChain, YawChangeAcrossPi)
{
    OdometryFilterChain chain;
    chain.process(odometrySample(0, 0.0, 0.0, 3.1));
    const OptionalEgoData out = chain.process(odometrySample(100000, 0.0, 0.0, -3.1));
    ASSERT_TRUE(out);
    // The plain difference is -3.1 - 3.1 = -6.2; adding one turn gives the short way round, about
    // 0.083.
    EXPECT_NEAR(out->values.Yaw, 2 * kPi - 6.2, 1e-12);
    EXPECT_NEAR(out->values.Yaw, 0.0832, 1e-4);
}

TEST(OdometryChain, AnOlderSampleIsDroppedAndForgotten)
{
    ara::log::testing::CaptureSink sink;
    OdometryFilterChain chain;
    chain.process(odometrySample(1000000, 0.0, 0.0, 0.0));
    // Ten microseconds older than its predecessor, this sample gives no result and must not become
    // the new starting pose. The next motion is therefore 2.0, measured from x = 0, and not -48
    // from x = 50.
    EXPECT_FALSE(chain.process(odometrySample(999990, 50.0, 0.0, 0.0)).has_value());
    EXPECT_EQ(sink.count(ara::log::kDefaultContextId, LogLevel::kWarn,
                         "[OdomBetweenAbsPosesTEgoData_Filter_Adapter] received mediasample with older "
                         "timestamp: ignored."),
              1u);
    const OptionalEgoData out = chain.process(odometrySample(1000000, 2.0, 0.0, 0.0));  // equal time passes
    ASSERT_TRUE(out);
    EXPECT_EQ(+out->values.X, 2.0);
}

TEST(OdometryChain, SpeedScaleFromReferenceSpeeds)
{
    OdometryFilterChain chain;
    auto& stage = chain.scaleStage();
    EXPECT_EQ(stage.estimator()->scale(), 1.0);
    // The references must be in place before the odometry sample they surround. At 200000 they
    // interpolate to 11.5, and 11.5 / 10 gives the scale 1.15. The chain's first sample already
    // counts here, although it produces no motion.
    stage.addReferenceSpeed(odometrySample(100000, 0.0, 0.0, 0.0, 11.0));
    stage.addReferenceSpeed(odometrySample(300000, 0.0, 0.0, 0.0, 12.0));
    stage.addReferenceSpeed(odometrySample(350000, 0.0, 0.0, 0.0, 4.0));  // below the minimum speed
    chain.process(odometrySample(200000, 0.0, 0.0, 0.0, 10.0));
    EXPECT_DOUBLE_EQ(stage.estimator()->scale(), 1.15);
    EXPECT_EQ(stage.estimator()->sampleCount(), 1u);

    // Without a reference after it, an odometry speed waits until it is a second old.
    OdometryFilterChain alone;
    alone.process(odometrySample(0, 0.0, 0.0, 0.0, 10.0));
    // At an age of exactly 1000000 the first speed is still held. One microsecond later it is
    // dropped while the new one comes in, so the count stays at 2 and the scale at 1.0.
    alone.process(odometrySample(1000000, 0.0, 0.0, 0.0, 10.0));
    EXPECT_EQ(alone.scaleStage().estimator()->odometrySpeedCount(), 2u);
    alone.process(odometrySample(1000001, 0.0, 0.0, 0.0, 10.0));
    EXPECT_EQ(alone.scaleStage().estimator()->odometrySpeedCount(), 2u);
    EXPECT_EQ(alone.scaleStage().estimator()->scale(), 1.0);

    OdometryFilterChain none;
    // Without an estimator the chain gives nothing, not even for the second sample, which would
    // otherwise have a predecessor.
    none.scaleStage().setEstimator(nullptr);
    EXPECT_FALSE(none.process(odometrySample(0, 0.0, 0.0, 0.0)).has_value());
    EXPECT_FALSE(none.process(odometrySample(1, 0.0, 0.0, 0.0)).has_value());
}

TEST(OdometryChain, ReferenceSpeedsFromAnotherThread)
{
    OdometryFilterChain chain;
    auto& stage = chain.scaleStage();
    std::atomic<bool> stop{false};
    std::thread reference([&] {
        for (std::int64_t t = 0; !stop.load(); t += 10000) {
            // The times wrap after two seconds, the span that the 200 odometry samples cover, so
            // references keep falling into their range however the threads interleave.
            stage.addReferenceSpeed(odometrySample(t % 2000000, 0.0, 0.0, 0.0, 11.0));
        }
    });
    for (std::int64_t i = 0; i < 200; ++i) {
        chain.process(odometrySample(i * 10000, 0.1 * static_cast<double>(i), 0.0, 0.0, 10.0));
    }
    stop = true;
    // The thread uses the chain and the stop flag by reference, so it has to end before either
    // goes out of scope.
    reference.join();
    const double scale = stage.estimator()->scale();
    // How many speeds find a reference depends on timing: with none the scale stays 1.0, and 11
    // against 10 can raise it to 1.1 at most.
    EXPECT_GE(scale, 1.0);
    EXPECT_LE(scale, 1.1 + 1e-12);
}

}  // namespace filter_test
