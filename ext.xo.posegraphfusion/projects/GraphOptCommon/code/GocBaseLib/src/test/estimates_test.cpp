/*
 * Checks how the estimate classes store angles, timestamps and covariances and how they compare
 * with each other. The odometry and velocity estimates bring an angle into [-pi, pi) and the
 * absolute pose into [0, 2pi), whether it arrives by setTheta, setPose or conversion, while the
 * base estimate keeps it as given. Angles are compared with exact equality, so the setters must
 * yield the same bits as the formulas in the tables. isEqual is exact too, but it first converts
 * the other estimate into its own range, so swapping the two sides can change the result.
 */
#include "AbsPoseEstimate.h"
#include "AngleWrap.h"
#include "OdoIvalEstimate.h"
#include "OdometryEstimate.h"
#include "VelocityEstimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace goc {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct WrapCase {
    double in;
    double odometry;  // [-pi, pi)
    double absolute;  // [0, 2pi)
};

TEST(EstimateWrap, ThetaSettersWrapIntoTheirRanges)
{
    // The ranges are half open: pi leaves the odometry range and becomes -pi, while -pi becomes pi
    // as an absolute angle. The value 7.0 turns into about 0.717, which lies in both ranges, and a
    // full turn becomes exactly 0.
    const WrapCase cases[] = {
        {3.141592653589793, -3.141592653589793, 3.141592653589793},
        {-3.141592653589793, -3.141592653589793, 3.141592653589793},
        {7.0, 7.0 - kTwoPi, 7.0 - kTwoPi},
        {-0.5, -0.5, kTwoPi - 0.5},
        {6.283185307179586, 0.0, 0.0},
        {0.0, 0.0, 0.0},
    };
    for (const WrapCase& c : cases) {
        OdometryEstimate odometry;
        odometry.setTheta(c.in);
        EXPECT_EQ(odometry.getTheta(), c.odometry) << c.in;
        VelocityEstimate velocity;
        velocity.setPose(0.0, 0.0, c.in);
        EXPECT_EQ(velocity.getTheta(), c.odometry) << c.in;
        AbsPoseEstimate absolute;
        // Together with the calls above this covers setTheta and both setPose overloads, the one
        // with three numbers and the one with a vector.
        absolute.setPose(Eigen::Vector3d(0.0, 0.0, c.in));
        EXPECT_EQ(absolute.getTheta(), c.absolute) << c.in;
        BaseEstimate plain;
        plain.setTheta(c.in);
        EXPECT_EQ(plain.getTheta(), c.in);
    }
}

TEST(EstimateWrap, NaNIsStoredAsItIs)
{
    OdometryEstimate odometry;
    odometry.setTheta(kNaN);
    EXPECT_TRUE(std::isnan(odometry.getTheta()));
    AbsPoseEstimate absolute;
    absolute.setTheta(kNaN);
    EXPECT_TRUE(std::isnan(absolute.getTheta()));
}

TEST(EstimateWrap, ConvertingConstructorWrapsAndCopies)
{
    BaseEstimate plain;
    plain.setTimestamp(42);
    // The plain estimate keeps pi unwrapped, so the -pi expected below can only come from the
    // conversion.
    plain.setPose(1.0, 2.0, 3.141592653589793);
    plain.setVarianceY(0.25);
    const OdometryEstimate odometry(plain);
    EXPECT_EQ(odometry.getTimestamp(), 42);
    EXPECT_EQ(odometry.getX(), 1.0);
    EXPECT_EQ(odometry.getTheta(), -3.141592653589793);
    EXPECT_EQ(odometry.getVarianceY(), 0.25);
    plain.setTheta(-0.5);
    const AbsPoseEstimate absolute(plain);
    EXPECT_EQ(absolute.getTheta(), kTwoPi - 0.5);
    EXPECT_TRUE(absolute.isHeadingValid());
}

TEST(Estimate, DefaultsValidityAndReset)
{
    OdoIvalEstimate interval;
    EXPECT_EQ(interval.getTimestamp(), -1);
    EXPECT_EQ(interval.getStartTimestamp(), -1);
    EXPECT_EQ(interval.getPose(), Eigen::Vector3d::Zero());
    EXPECT_EQ(interval.getCovariance(), Eigen::Matrix3d::Zero());
    EXPECT_FALSE(interval.isValid());
    // Zero is the smallest valid time. The pose and covariance are still zero here, so validity
    // hangs on the timestamp alone.
    interval.setTimestamp(0);
    EXPECT_TRUE(interval.isValid());
    interval.setTimestamp(-7);
    EXPECT_FALSE(interval.isValid());

    interval.setStartTimestamp(100);
    interval.setEndTimestamp(200);
    // The end of the interval and the inherited timestamp are one value, so either getter reads
    // it.
    EXPECT_EQ(interval.getTimestamp(), 200);
    interval.setPose(1.0, 2.0, 0.5);
    interval.setCovarianceXY(3.0);
    interval.reset();
    EXPECT_EQ(interval.getStartTimestamp(), -1);
    EXPECT_EQ(interval.getEndTimestamp(), -1);
    EXPECT_EQ(interval.getPose(), Eigen::Vector3d::Zero());
    EXPECT_EQ(interval.getCovariance(), Eigen::Matrix3d::Zero());
}

TEST(Estimate, TimestampComparisonGoesThroughTheBase)
{
    AbsPoseEstimate a;
    OdometryEstimate b;
    a.setTimestamp(5);
    b.setTimestamp(5);
    EXPECT_TRUE(a.hasSameTimestamp(b));
    EXPECT_FALSE(a.hasDifferentTimestamp(b));
    b.setTimestamp(6);
    EXPECT_TRUE(a.hasDifferentTimestamp(b));
}

TEST(Estimate, CovarianceSetters)
{
    BaseEstimate e;
    Eigen::Matrix3d full;
    // The fill goes row by row, so (0,1) is 2 and (1,0) is 4. The unequal pairs reveal which cells
    // each later setter touches.
    full << 1, 2, 3, 4, 5, 6, 7, 8, 9;
    e.setCovariance(full);
    EXPECT_EQ(e.getCovariance(), full);  // no symmetry enforced
    e.setVarianceX(10.0);
    EXPECT_EQ(e.getCovariance()(0, 1), 2.0);
    EXPECT_EQ(e.getCovariance()(1, 0), 4.0);
    EXPECT_EQ(e.getCovariance()(0, 2), 3.0);
    // Unlike the variance setter, a covariance setter writes both mirrored cells.
    e.setCovarianceXY(-1.0);
    EXPECT_EQ(e.getCovariance()(0, 1), -1.0);
    EXPECT_EQ(e.getCovariance()(1, 0), -1.0);
    e.setCovarianceYTheta(-2.0);
    EXPECT_EQ(e.getCovarianceYTheta(), -2.0);
    EXPECT_EQ(e.getCovariance()(2, 1), -2.0);
    e.setVariances(Eigen::Vector3d(0.1, 0.2, 0.3));
    EXPECT_EQ(e.getVariances(), Eigen::Vector3d(0.1, 0.2, 0.3));
    EXPECT_EQ(e.getVarianceTheta(), 0.3);
    // Still the 3.0 of the first fill: setVariances replaces the diagonal only.
    EXPECT_EQ(e.getCovarianceXTheta(), 3.0);
}

AbsPoseEstimate samplePose()
{
    AbsPoseEstimate p;
    p.setTimestamp(1000);
    p.setPose(1.0, 2.0, 0.5);
    p.setCovariance(Eigen::Matrix3d::Identity());
    return p;
}

TEST(EstimateEquality, IsExact)
{
    const AbsPoseEstimate a = samplePose();
    AbsPoseEstimate b = samplePose();
    EXPECT_TRUE(a.isEqual(b));
    b.setHeadingValid(false);
    EXPECT_TRUE(a.isEqual(b));  // the flag takes no part

    b = samplePose();
    Eigen::Matrix3d c = b.getCovariance();
    // The smallest positive double, in one of the two mirrored cells. A tolerance, or a look at
    // the lower triangle alone, would miss it.
    c(1, 2) = std::nextafter(0.0, 1.0);
    b.setCovariance(c);
    EXPECT_FALSE(a.isEqual(b));

    b = samplePose();
    b.setTheta(std::nextafter(0.5, 1.0));
    EXPECT_FALSE(a.isEqual(b));

    b = samplePose();
    b.setTimestamp(1001);
    EXPECT_FALSE(a.isEqual(b));
}

TEST(EstimateEquality, NaNAnywhereIsUnequalEvenToItself)
{
    AbsPoseEstimate withNaNTheta = samplePose();
    withNaNTheta.setTheta(kNaN);
    // Comparing the object with itself rules out a shortcut by address, which would report
    // equality despite the NaN.
    EXPECT_FALSE(withNaNTheta.isEqual(withNaNTheta));
    EXPECT_FALSE(withNaNTheta.isEqual(static_cast<const BaseEstimate&>(withNaNTheta)));

    OdometryEstimate withNaNCovariance;
    withNaNCovariance.setCovarianceXTheta(kNaN);
    EXPECT_FALSE(withNaNCovariance.isEqual(withNaNCovariance));
    BaseEstimate plain;
    plain.setY(kNaN);
    EXPECT_FALSE(plain.isEqual(plain));
}

TEST(EstimateEquality, OtherEstimateIsWrappedIntoOwnRange)
{
    BaseEstimate plain;
    plain.setTheta(-0.5);
    AbsPoseEstimate absolute;
    absolute.setTheta(-0.5);
    // Both angles are 2pi - 0.5 here, since the plain -0.5 is wrapped before the comparison. In
    // the other direction -0.5 meets about 5.783.
    EXPECT_TRUE(absolute.isEqual(plain));
    EXPECT_FALSE(plain.isEqual(absolute));  // the plain estimate compares as stored

    plain.setTheta(3.141592653589793);
    OdometryEstimate odometry;
    odometry.setTheta(3.141592653589793);
    EXPECT_TRUE(odometry.isEqual(plain));
}

}  // namespace
}  // namespace goc
