// A drive through the whole fusion library with the application's parameters: 10 Hz odometry,
// 1 Hz noisy absolute poses, one update and estimate per second.
#include "GocBaseLib.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/SimulatedDrive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace goc::lib {
namespace {

using goc::testsupport::SimulatedDrive;

constexpr std::int64_t kDriveStart = 1000000;
constexpr std::int64_t kOdometryPeriod = 100000;
// The update period equals the period of the absolute poses, so each later cycle adds ten odometry
// samples and one pose.
constexpr std::int64_t kCyclePeriod = 1000000;
constexpr int kCycles = 30;
constexpr double kPositionSigma = 0.5;
constexpr double kHeadingSigma = 0.02;
/// Largest distance of the estimate from the true position once the window has filled.
constexpr double kPositionBound_m = 2.0;
// Five times the heading noise of one pose; the position bound is four times its own.
constexpr double kHeadingBound_rad = 0.1;

double headingError(double estimate, double truth)
{
    // remainder() takes the short way round: 6.2 against 0.1 gives 0.183, not 6.1.
    return std::fabs(std::remainder(estimate - truth, goc::kTwoPi));
}

// The parameter switches marginalisation on or off; both must meet the same bounds.
class DriveTest : public testing::TestWithParam<bool> {};

TEST_P(DriveTest, TheEstimateFollowsACurvedDriveWithAFullWindow)
{
    BaseLibParams params = BaseLibParams::applicationDefaults();
    params.disableMarginalization = !GetParam();
    // The window follows from these defaults: 50 vertices of 50 ms span 2.5 s. A changed default
    // stops the test here rather than in the bounds below.
    ASSERT_EQ(params.maxNumOptimizableVerticesUserDefined, 50u);
    ASSERT_EQ(params.intervalLengthOptimVertices_us, 50000);
    ASSERT_EQ(params.numOptimizerIterations, 1);
    const SimulatedDrive drive(20.0, {{5.0, 0.0}, {10.0, 0.1}, {5.0, -0.2}, {1.0, 0.0}}, kDriveStart);
    // The fixed seed repeats the same noise on every run.
    std::mt19937 random(65);
    goc::testsupport::CapturedLog quiet(0);
    BaseLib lib(&params);
    ASSERT_TRUE(lib.reset());
    std::int64_t nextOdometry = kDriveStart;
    std::int64_t nextAbsolute = kDriveStart;
    double worstPosition = 0.0;
    double worstHeading = 0.0;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        std::int64_t now = kDriveStart + kCyclePeriod * cycle;
        // Inputs up to and including now go in before the update. The first cycle therefore takes
        // eleven samples, the first of which sets only the reference time.
        for (; nextOdometry <= now; nextOdometry += kOdometryPeriod) {
            ASSERT_TRUE(lib.addOdometry(drive.odometry(nextOdometry - kOdometryPeriod, nextOdometry), 0));
        }
        for (; nextAbsolute <= now; nextAbsolute += kCyclePeriod) {
            ASSERT_TRUE(lib.addGlobalPose(drive.absolutePose(nextAbsolute, random, kPositionSigma, kHeadingSigma), 0));
        }
        ASSERT_TRUE(lib.updatePoseAndVelocityGraph()) << cycle;
        goc::AbsPoseEstimate pose;
        goc::VelocityEstimate velocity;
        ASSERT_TRUE(lib.estimatePoseAndVelocity(now, pose, velocity)) << cycle;
        lib.updateStatistics();
        const Eigen::Vector3d truth = drive.truePose(now);
        // After two cycles only 2 s are covered; from the third on the window of 2.5 s is full.
        if (cycle >= 3) {
            EXPECT_EQ(lib.getLibInfo().getOptimizableVerticesCount(), 50u) << cycle;
            worstPosition = std::max(worstPosition, std::hypot(pose.getX() - truth.x(), pose.getY() - truth.y()));
            worstHeading = std::max(worstHeading, headingError(pose.getTheta(), truth.z()));
            EXPECT_NEAR(velocity.getX(), 20.0, 0.5) << cycle;
        }
    }
    EXPECT_LT(worstPosition, kPositionBound_m);
    EXPECT_LT(worstHeading, kHeadingBound_rad);
    lib.destroyGraph();
}

INSTANTIATE_TEST_SUITE_P(Marginalisation, DriveTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

}  // namespace
}  // namespace goc::lib
