#include "AngleWrap.h"
#include "PoseArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>

namespace goc {
namespace {

AbsPoseEstimate absPose(std::int64_t t, double x, double y, double theta, const Eigen::Matrix3d& cov)
{
    AbsPoseEstimate p;
    p.setTimestamp(t);
    p.setPose(x, y, theta);
    p.setCovariance(cov);
    return p;
}

OdoIvalEstimate interval(std::int64_t start, std::int64_t end, double x, double y, double theta)
{
    OdoIvalEstimate i;
    i.setStartTimestamp(start);
    i.setEndTimestamp(end);
    i.setPose(x, y, theta);
    return i;
}

Eigen::Matrix3d diag(double a, double b, double c) { return Eigen::Vector3d(a, b, c).asDiagonal(); }

TEST(InterpolatePose, HeadingsAcrossZeroBlendAlongTheShorterArc)
{
    const AbsPoseEstimate a = absPose(0, 0.0, 0.0, 0.1, diag(4, 4, 4));
    const AbsPoseEstimate b = absPose(100, 10.0, 20.0, 6.2, diag(8, 8, 8));
    AbsPoseEstimate out;
    ASSERT_TRUE(interpolatePose(a, b, false, 50, out));
    EXPECT_DOUBLE_EQ(out.getTheta(), 0.00840734641020635);
    EXPECT_DOUBLE_EQ(out.getX(), 5.0);
    EXPECT_DOUBLE_EQ(out.getY(), 10.0);
    EXPECT_EQ(out.getTimestamp(), 50);
    EXPECT_TRUE(out.getCovariance().isApprox(diag(3, 3, 3)));  // 0.25 * 4 + 0.25 * 8

    ASSERT_TRUE(interpolatePose(b, a, false, 50, out));  // either order
    EXPECT_DOUBLE_EQ(out.getTheta(), 0.00840734641020635);
}

TEST(InterpolatePose, RotateTurnsTheSecondCovariance)
{
    const AbsPoseEstimate a = absPose(0, 0.0, 0.0, 0.0, Eigen::Matrix3d::Zero());
    const AbsPoseEstimate b = absPose(100, 0.0, 0.0, 2.0, diag(4, 0, 0));
    AbsPoseEstimate out;
    ASSERT_TRUE(interpolatePose(a, b, true, 50, out));  // phi = 0.5 * 2 = 1
    const double c = std::cos(1.0);
    const double s = std::sin(1.0);
    Eigen::Matrix3d expected = Eigen::Matrix3d::Zero();
    expected(0, 0) = c * c;
    expected(0, 1) = expected(1, 0) = c * s;
    expected(1, 1) = s * s;
    EXPECT_TRUE(out.getCovariance().isApprox(expected, 1e-12));
}

TEST(InterpolatePose, EndpointsAreWholeCopies)
{
    AbsPoseEstimate a = absPose(10, 1.0, 2.0, 0.3, diag(1, 2, 3));
    a.setHeadingValid(false);
    const AbsPoseEstimate b = absPose(20, 5.0, 6.0, 0.4, diag(4, 5, 6));
    AbsPoseEstimate out;
    ASSERT_TRUE(interpolatePose(a, b, true, 10, out));
    EXPECT_TRUE(out.isEqual(a));
    EXPECT_FALSE(out.isHeadingValid());
    ASSERT_TRUE(interpolatePose(a, b, true, 20, out));
    EXPECT_TRUE(out.isEqual(b));
    EXPECT_TRUE(out.isHeadingValid());
}

TEST(InterpolatePose, OutsideOrInvalidFails)
{
    const AbsPoseEstimate a = absPose(10, 1.0, 2.0, 0.3, diag(1, 2, 3));
    const AbsPoseEstimate b = absPose(20, 5.0, 6.0, 0.4, diag(4, 5, 6));
    AbsPoseEstimate invalid;
    AbsPoseEstimate out = a;
    EXPECT_FALSE(interpolatePose(a, b, false, 25, out));
    EXPECT_EQ(out.getTimestamp(), -1);
    out = a;
    EXPECT_FALSE(interpolatePose(a, invalid, false, 15, out));
    EXPECT_EQ(out.getTimestamp(), -1);
}

TEST(InterpolatePose, IntervalFormRotatesWhenThePoseLiesBeforeTheStart)
{
    const AbsPoseEstimate a = absPose(0, 0.0, 0.0, 0.0, Eigen::Matrix3d::Zero());
    OdoIvalEstimate b = interval(50, 100, 0.0, 0.0, 2.0);
    b.setCovariance(diag(4, 0, 0));
    AbsPoseEstimate rotated;
    ASSERT_TRUE(interpolatePose(a, b, 50, rotated));
    EXPECT_NEAR(rotated.getCovariance()(0, 1), std::cos(1.0) * std::sin(1.0), 1e-12);
    EXPECT_TRUE(rotated.isHeadingValid());

    const AbsPoseEstimate late = absPose(50, 0.0, 0.0, 0.0, Eigen::Matrix3d::Zero());
    ASSERT_TRUE(interpolatePose(late, b, 75, rotated));
    EXPECT_EQ(rotated.getCovariance()(0, 1), 0.0);
}

TEST(PartialInterval, TakesTheTimeFractionAlongTheShorterArc)
{
    OdoIvalEstimate whole = interval(1000, 2000, 2.0, 4.0, -0.4);
    whole.setCovariance(diag(4, 8, 12));
    const OdoIvalEstimate half = getPartialInterval(whole, 500);
    EXPECT_EQ(half.getStartTimestamp(), 1000);
    EXPECT_EQ(half.getEndTimestamp(), 1500);
    EXPECT_NEAR(half.getTheta(), -0.2, 1e-12);  // not (2pi - 0.4) / 2
    EXPECT_DOUBLE_EQ(half.getX(), 1.0);
    EXPECT_DOUBLE_EQ(half.getY(), 2.0);
    EXPECT_TRUE(half.getCovariance().isApprox(diag(1, 2, 3)));

    const OdoIvalEstimate all = getPartialInterval(whole, 1000);
    EXPECT_NEAR(all.getTheta(), -0.4, 1e-12);
    EXPECT_EQ(all.getCovariance(), whole.getCovariance());
}

TEST(PartialInterval, OutsideTheIntervalIsZeroMotion)
{
    OdoIvalEstimate whole = interval(1000, 2000, 2.0, 4.0, 0.4);
    whole.setCovariance(diag(4, 8, 12));
    for (std::int64_t dt : {0, 1500, -10}) {
        const OdoIvalEstimate part = getPartialInterval(whole, dt);
        EXPECT_EQ(part.getEndTimestamp(), 1000 + dt);
        EXPECT_EQ(part.getPose(), Eigen::Vector3d::Zero()) << dt;
        EXPECT_EQ(part.getCovariance(), Eigen::Matrix3d::Zero()) << dt;
    }
}

TEST(AppendMotion, ZeroMotionKeepsPoseAndCovariance)
{
    Eigen::Matrix3d sigma;
    sigma << 2, 0.5, 0.1, 0.5, 3, 0.2, 0.1, 0.2, 0.4;
    AbsPoseEstimate p = absPose(77, 10.0, 20.0, 1.0, sigma);
    p.setHeadingValid(false);
    appendMotion(OdometryEstimate(), p);
    EXPECT_EQ(p.getPose(), Eigen::Vector3d(10.0, 20.0, 1.0));
    EXPECT_TRUE(p.getCovariance().isApprox(sigma));
    EXPECT_EQ(p.getTimestamp(), 77);
    EXPECT_FALSE(p.isHeadingValid());
}

TEST(AppendMotion, MotionIsAppliedInThePoseFrame)
{
    AbsPoseEstimate p = absPose(0, 1.0, 1.0, kPi / 2, Eigen::Matrix3d::Zero());
    OdometryEstimate delta;
    delta.setPose(2.0, 0.0, -kPi / 2);
    delta.setCovariance(diag(1, 0, 0));
    appendMotion(delta, p);
    EXPECT_NEAR(p.getX(), 1.0, 1e-12);
    EXPECT_NEAR(p.getY(), 3.0, 1e-12);
    EXPECT_NEAR(p.getTheta(), 0.0, 1e-12);
    // The pose's heading turns the forward variance of the motion onto the outer y axis.
    EXPECT_NEAR(p.getVarianceX(), 0.0, 1e-12);
    EXPECT_NEAR(p.getVarianceY(), 1.0, 1e-12);
}

/// P (+) delta without heading wrap, for differencing.
Eigen::Vector3d composed(const Eigen::Vector3d& p, const Eigen::Vector3d& d)
{
    const double c = std::cos(p.z());
    const double s = std::sin(p.z());
    return Eigen::Vector3d(p.x() + c * d.x() - s * d.y(), p.y() + s * d.x() + c * d.y(), p.z() + d.z());
}

/// Central differences of the composition by the pose (first) or by the motion.
Eigen::Matrix3d numericJacobian(const Eigen::Vector3d& p, const Eigen::Vector3d& d, bool byPose)
{
    constexpr double kStep = 1e-6;
    Eigen::Matrix3d j;
    for (int k = 0; k < 3; ++k) {
        const Eigen::Vector3d step = Eigen::Vector3d::Unit(k) * kStep;
        const Eigen::Vector3d ahead = byPose ? composed(p + step, d) : composed(p, d + step);
        const Eigen::Vector3d behind = byPose ? composed(p - step, d) : composed(p, d - step);
        j.col(k) = (ahead - behind) / (2.0 * kStep);
    }
    return j;
}

TEST(AppendMotion, CovarianceFollowsTheJacobiansOfTheComposition)
{
    struct Case {
        Eigen::Vector3d pose;
        Eigen::Vector3d motion;
    };
    const Case cases[] = {
        {{10.0, 20.0, 0.3}, {1.0, 0.2, 0.1}},  {{-3.0, 4.0, 2.0}, {2.0, -0.5, -0.7}},
        {{0.0, 0.0, 4.0}, {0.0, 0.0, 1.0}},    {{5.0, -1.0, 1.5}, {3.0, 1.0, 2.5}},
        {{1.0, 2.0, 5.9}, {-1.5, 0.3, -0.2}},
    };
    Eigen::Matrix3d poseCovariance;
    poseCovariance << 0.5, 0.1, 0.02, 0.1, 0.3, -0.01, 0.02, -0.01, 0.05;
    Eigen::Matrix3d motionCovariance;
    motionCovariance << 0.04, 0.005, 0.001, 0.005, 0.01, 0.002, 0.001, 0.002, 0.003;
    for (const Case& c : cases) {
        AbsPoseEstimate p = absPose(0, c.pose.x(), c.pose.y(), c.pose.z(), poseCovariance);
        OdometryEstimate delta;
        delta.setPose(c.motion.x(), c.motion.y(), c.motion.z());
        delta.setCovariance(motionCovariance);
        // The estimate keeps its heading in [0, 2pi): differentiate at the stored pose.
        const Eigen::Vector3d pose = p.getPose();
        appendMotion(delta, p);
        const Eigen::Matrix3d jPose = numericJacobian(pose, c.motion, true);
        const Eigen::Matrix3d jMotion = numericJacobian(pose, c.motion, false);
        const Eigen::Matrix3d expected =
            jPose * poseCovariance * jPose.transpose() + jMotion * motionCovariance * jMotion.transpose();
        EXPECT_TRUE(p.getCovariance().isApprox(expected, 1e-7))
            << "pose " << c.pose.transpose() << " motion " << c.motion.transpose() << "\n"
            << p.getCovariance() << "\nexpected\n"
            << expected;
    }
}

TEST(AppendInterval, AccumulatesAndKeepsTimes)
{
    OdoIvalEstimate acc = interval(0, 100, 1.0, 0.0, 0.0);
    const OdoIvalEstimate delta = interval(100, 200, 1.0, 0.0, -0.5);
    appendInterval(delta, acc);
    EXPECT_DOUBLE_EQ(acc.getX(), 2.0);
    EXPECT_DOUBLE_EQ(acc.getTheta(), -0.5);  // back in [-pi, pi)
    EXPECT_EQ(acc.getStartTimestamp(), 0);
    EXPECT_EQ(acc.getEndTimestamp(), 100);
}

TEST(ReverseInterval, TurnsTheTranslationByPiAndKeepsTheHeading)
{
    OdoIvalEstimate i = interval(10, 20, 1.0, 0.0, 0.3);
    i.setCovariance(diag(1, 2, 3));
    const OdoIvalEstimate r = reverseInterval(i);
    EXPECT_EQ(r.getX(), -1.0);
    EXPECT_EQ(r.getY(), 1.2246467991473532e-16);
    EXPECT_EQ(r.getTheta(), 0.3);
    EXPECT_EQ(r.getStartTimestamp(), 10);
    EXPECT_EQ(r.getEndTimestamp(), 20);
    EXPECT_TRUE(r.getCovariance().isApprox(diag(1, 2, 3)));

    const OdoIvalEstimate negative = reverseInterval(interval(10, 20, 0.0, 0.0, -0.3));
    EXPECT_NEAR(negative.getTheta(), -0.3, 1e-12);
}

}  // namespace
}  // namespace goc
