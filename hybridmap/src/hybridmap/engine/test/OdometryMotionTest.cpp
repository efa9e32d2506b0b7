// The vehicle's motion of a pose-graph message from the odometry: the velocity driven since the
// last message, only while the odometry is fresh, and the vehicle's heading while it reverses.
#include "hybridmap/engine/messages/OdometryMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace hybridmap::gnssmessage {
namespace {

constexpr double kWest = M_PI;
constexpr double kEast = 0.0;

TEST(OdometryMotion, TheVelocityIsTheMeanSinceTheLastMessageWhileTheOdometryIsFresh)
{
    OdometryMotion motion;
    EXPECT_FALSE(motion.motionAt(kEast, 1000)) << "no odometry yet";
    const struct {
        const char* name;
        std::optional<float> odometry;  // none: no odometry since the last message
        std::uint64_t nowMs;
        std::optional<double> velocity;
    } steps[] = {
        {"the first odometry alone", 14.0f, 2000, 14.0},
        {"braking", 10.0f, 3000, 12.0},
        {"stopped", 0.0f, 4000, 5.0},
        {"backing up", -1.5f, 5000, -0.75},
        {"at the freshness limit", std::nullopt, 5500, -1.5},
        {"odometry lost", std::nullopt, 5501, std::nullopt},
        {"odometry back: no mean over the gap", 8.0f, 9000, 8.0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.odometry) {
            motion.onVelocity(*step.odometry, step.nowMs);
        }
        const auto m = motion.motionAt(kEast, step.nowMs);
        ASSERT_EQ(m.has_value(), step.velocity.has_value());
        if (m) {
            EXPECT_DOUBLE_EQ(m->velocity, *step.velocity);
            EXPECT_DOUBLE_EQ(m->yaw, kEast);
        }
    }
}

// Backing up along a road driven westwards: whether the pose graph's yaw keeps the vehicle's
// heading or takes up the backward course, the motion is west-facing and backwards. With the
// course taken for the heading the engine saw the vehicle turn round and drive east forwards, or,
// with the backward velocity, drive west; either way the best candidate left the vehicle.
TEST(OdometryMotion, WhileReversingTheVehiclesHeadingHoldsWhateverTheYaw)
{
    for (const double reversingYaw : {kWest, kEast, kEast + 0.2}) {
        SCOPED_TRACE(reversingYaw);
        OdometryMotion motion;
        std::uint64_t now = 1000;
        motion.onVelocity(13.9f, now);
        ASSERT_TRUE(motion.motionAt(kWest, now));
        now += 1000;
        motion.onVelocity(0.0f, now);
        ASSERT_TRUE(motion.motionAt(kWest, now));
        for (int i = 0; i < 3; ++i) {
            now += 1000;
            motion.onVelocity(-1.5f, now);
            const auto m = motion.motionAt(reversingYaw, now);
            ASSERT_TRUE(m);
            EXPECT_NEAR(std::cos(m->yaw), std::cos(reversingYaw == kWest ? kWest : reversingYaw + M_PI), 1e-12);
            EXPECT_NEAR(std::sin(m->yaw), std::sin(reversingYaw == kWest ? kWest : reversingYaw + M_PI), 1e-12);
            EXPECT_LT(m->velocity, 0.0);
        }
    }
    // Forwards the yaw is the heading, even turned round (a U-turn).
    OdometryMotion motion;
    motion.onVelocity(5.0f, 1000);
    ASSERT_TRUE(motion.motionAt(kWest, 1000));
    motion.onVelocity(5.0f, 2000);
    EXPECT_DOUBLE_EQ(motion.motionAt(kEast, 2000)->yaw, kEast);
}

}  // namespace
}  // namespace hybridmap::gnssmessage
