/*
 * Checks both directions of the conversion between ego records and pose estimates. Going in, the
 * validity bits of a record decide whether the estimate and its heading are valid; going out, the
 * finiteness of the estimate's numbers decides which bits are set. Input cases start from
 * poseSample and output cases from outputPose, each changing only what it is about. Cases that
 * expect a message on stderr start the capture before the conversion and read it right after.
 */
#include "FilterTestSupport.h"
#include "zav/filter/EgoDataConversion.h"
#include "zav/filter/OffDiagonals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using pos::egodata::TEgoData;
using pos::egodata::EgoMask;
using pos::egodata::kLatMask;
using pos::egodata::kLonMask;
using pos::egodata::kVelocityXMask;
using pos::egodata::kVelocityYMask;
using pos::egodata::kXMask;
using pos::egodata::kYawMask;
using pos::egodata::kYawRateMask;
using pos::egodata::kValueSet;
using pos::egodata::kVarianceSet;
using pos::egodata::kHeadingVarianceFlag;
using pos::egodata::egoSlot;

namespace filter_test {

using ZAV_Filter::convertToEgoData;
using ZAV_Filter::convertToPoseEstimate;

TEST(PoseEstimateConversion, YawIsBroughtIntoOneTurn)
{
    // The result lies from 0 up to, but not including, 2 pi: 7.0 becomes about 0.717, -0.5 becomes
    // about 5.783, and a full turn comes back as 0.0.
    const struct {
        double yaw, theta;
    } cases[] = {{7.0, 7.0 - 2 * kPi}, {-0.5, 2 * kPi - 0.5}, {2 * kPi, 0.0}, {1.0, 1.0}};
    for (const auto& c : cases) {
        const goc::AbsPoseEstimate p = convertToPoseEstimate(poseSample(10, 1.0, 2.0, c.yaw), 10);
        EXPECT_DOUBLE_EQ(p.getTheta(), c.theta) << c.yaw;
        EXPECT_EQ(p.getTimestamp(), 10);
    }
}

TEST(PoseEstimateConversion, CovarianceAndHeadingFlag)
{
    TEgoData e = poseSample(10, 1.0, 2.0, 0.5);
    // The order is xy, x-yaw, y-yaw. Magnitudes as far out as 1e-25 and 1e25 arrive as 0.0 while
    // 0.25 is kept, and the estimate stays valid.
    ZAV_Filter::setOffDiagonals(e, 1e-25, 0.25, 1e25);
    goc::AbsPoseEstimate p = convertToPoseEstimate(e, 10);
    EXPECT_TRUE(p.isValid());
    EXPECT_EQ(p.getCovarianceXY(), 0.0);
    EXPECT_EQ(p.getCovarianceXTheta(), 0.25);
    EXPECT_EQ(p.getCovarianceYTheta(), 0.0);
    EXPECT_EQ(p.getVarianceX(), 4.0);
    EXPECT_EQ(p.getVarianceTheta(), 3.0);
    EXPECT_FALSE(p.isHeadingValid());  // neither bit 3 nor bit 11

    // The heading flag on top of the value and variance bits is enough to make the heading valid.
    e.validityMasks[kYawMask] = kValueSet | kVarianceSet | kHeadingVarianceFlag;
    EXPECT_TRUE(convertToPoseEstimate(e, 10).isHeadingValid());

    // NaN is not flattened to 0.0 as 1e25 is: one such off-diagonal makes the whole estimate
    // invalid.
    ZAV_Filter::setOffDiagonals(e, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    EXPECT_FALSE(convertToPoseEstimate(e, 10).isValid());

    e.covarianceFlag = 16;  // not a triple: off-diagonals stay 0
    ZAV_Filter::setOffDiagonals(e, 0.5, 0.5, 0.5);
    // Set again so that the conversion sees 16 whatever setOffDiagonals left in the flag. Lacking
    // off-diagonals does not invalidate the estimate.
    e.covarianceFlag = 16;
    p = convertToPoseEstimate(e, 10);
    EXPECT_TRUE(p.isValid());
    EXPECT_EQ(p.getCovarianceXY(), 0.0);
}

TEST(PoseEstimateConversion, MissingValuesOrVariancesInvalidate)
{
    TEgoData e = poseSample(10, 3.0, 4.0, 0.5);
    // X keeps its value bit but loses its variance bit, so only the variance message appears. The
    // estimate is invalid, yet x, y and theta are still filled in.
    e.validityMasks[kXMask] = kValueSet;
    testing::internal::CaptureStderr();
    goc::AbsPoseEstimate p = convertToPoseEstimate(e, 10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[convertToPoseEstimate] tEgoData in: X, Y, or Yaw variance not set!\n");
    EXPECT_FALSE(p.isValid());
    EXPECT_EQ(p.getX(), 3.0);
    EXPECT_EQ(p.getY(), 4.0);
    EXPECT_EQ(p.getTheta(), 0.5);

    e = poseSample(10, 3.0, 4.0, 0.5);
    // With both bits gone the two messages appear, value first, and theta still carries the
    // record's number.
    e.validityMasks[kYawMask] = 0;
    testing::internal::CaptureStderr();
    p = convertToPoseEstimate(e, 10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[convertToPoseEstimate] tEgoData in: X, Y, or Yaw not set!\n"
              "[convertToPoseEstimate] tEgoData in: X, Y, or Yaw variance not set!\n");
    EXPECT_FALSE(p.isValid());
    EXPECT_EQ(p.getTheta(), 0.5);
}

// Builds the estimate for the output cases. The three variances differ, so a swapped pair would
// show, and they are powers of two, so exact comparison holds.
goc::AbsPoseEstimate outputPose(double x, double y, double theta)
{
    goc::AbsPoseEstimate p;
    p.setTimestamp(1234);
    p.setPose(x, y, theta);
    p.setVariances(Eigen::Vector3d(0.5, 0.25, 0.125));
    return p;
}

TEST(EgoDataConversion, PoseAndGeographicPosition)
{
    // Easting 500000 is the central meridian of a UTM zone. Without a frame argument the
    // conversion works in zone 32 north, whose meridian is 6 * 32 - 183 = 9 degrees, hence the
    // longitude expected below.
    goc::AbsPoseEstimate p = outputPose(500000.0, 5300000.0, 1.0);
    p.setCovarianceXY(0.1);
    const TEgoData e = convertToEgoData(p, goc::VelocityEstimate{});
    // The unary plus makes a temporary, so the macro's reference parameters bind to that and not
    // to the record's member.
    EXPECT_EQ(+e.timeStamp, 1234);
    EXPECT_EQ(+e.validityTime, 1234);
    EXPECT_EQ(+e.values.X, 500000.0);
    EXPECT_EQ(+e.validityMasks[kXMask], 0x101);
    EXPECT_EQ(+e.variances.Y, 0.25);
    // 0x909 is the 0x101 of value and variance plus the heading bits 3 and 11.
    EXPECT_EQ(+e.validityMasks[kYawMask], 0x909);
    EXPECT_NEAR(e.values.LON, 9.0, 1e-9);
    EXPECT_EQ(+e.validityMasks[kLatMask], 1);
    // xy and xYaw start at values other than the expected 0.1 and 0.0, so an output left unwritten
    // would fail.
    double xy = 0.0;
    double xYaw = 1.0;
    double yYaw = 1.0;
    ASSERT_TRUE(ZAV_Filter::getOffDiagonals(e, xy, xYaw, yYaw));
    EXPECT_EQ(xy, 0.1);
    EXPECT_EQ(xYaw, 0.0);
    EXPECT_EQ(+e.utmZone, 0);

    // The equator is a place too.
    const TEgoData equator = convertToEgoData(outputPose(500000.0, 0.0, 0.0), goc::VelocityEstimate{});
    // Latitude 0 is also what a failed conversion leaves, so only the mask tells the two apart.
    EXPECT_NEAR(equator.values.LAT, 0.0, 1e-12);
    EXPECT_EQ(+equator.validityMasks[kLatMask], 1);
    EXPECT_EQ(+equator.validityMasks[kLonMask], 1);

    // Half a metre beyond easting 1000 km and one metre beyond northing 9600 km, the position is
    // left at zero with its bits cleared, and no exception reaches the caller.
    for (const auto& outside : {outputPose(1000000.5, 5300000.0, 0.0), outputPose(500000.0, 9600001.0, 0.0)}) {
        const TEgoData o = convertToEgoData(outside, goc::VelocityEstimate{});
        EXPECT_EQ(+o.values.LAT, 0.0);
        EXPECT_EQ(+o.values.LON, 0.0);
        EXPECT_EQ(+o.validityMasks[kLatMask], 0);
        EXPECT_EQ(+o.validityMasks[kLonMask], 0);
    }

    goc::AbsPoseEstimate noHeading = outputPose(500000.0, 5300000.0, 1.0);
    // An invalid heading costs only bits 3 and 11; the yaw value and its variance stay marked as
    // set.
    noHeading.setHeadingValid(false);
    EXPECT_EQ(+convertToEgoData(noHeading, goc::VelocityEstimate{}).validityMasks[kYawMask], 0x101);
}

TEST(EgoDataConversion, OutputInTheFusionFrame)
{
    ZAV::geodesy::UtmFrame frame;
    // This first conversion fixes the frame: longitude 13.25 lies in zone 33. The same easting
    // read back in zone 32 would land about six degrees further west.
    const ZAV::geodesy::UtmPoint berlin = frame.forward(52.5, 13.25);
    const TEgoData e =
        convertToEgoData(outputPose(berlin.easting, berlin.northing, 0.0), goc::VelocityEstimate{}, frame);
    EXPECT_NEAR(e.values.LAT, 52.5, 1e-9);
    EXPECT_NEAR(e.values.LON, 13.25, 1e-9);
}

TEST(EgoDataConversion, NonFiniteVarianceAndZeroVelocity)
{
    goc::AbsPoseEstimate p = outputPose(500000.0, 5300000.0, 1.0);
    p.setVarianceX(std::numeric_limits<double>::quiet_NaN());
    testing::internal::CaptureStderr();
    const TEgoData e = convertToEgoData(p, goc::VelocityEstimate{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ZAV_Filter::convertToEgoData] ZAV outputvariance X is not a finite number\n");
    // A variance that is not finite is replaced by 1.0 and its bit is cleared, while the value bit
    // stays.
    EXPECT_EQ(+e.variances.X, 1.0);
    EXPECT_EQ(+e.validityMasks[kXMask], 1);
    // A default velocity estimate counts as a known standstill: zeros with value and variance bits
    // set.
    for (EgoMask m : {kVelocityXMask, kVelocityYMask, kYawRateMask}) {
        EXPECT_EQ(egoSlot(e.values, m), 0.0);
        EXPECT_EQ(egoSlot(e.variances, m), 0.0);
        EXPECT_EQ(+e.validityMasks[m], 0x101);
    }
    goc::AbsPoseEstimate skew = outputPose(1.0, 2.0, 0.0);
    // One infinite off-diagonal is enough to drop the whole triple, which flag 0 records.
    skew.setCovarianceYTheta(std::numeric_limits<double>::infinity());
    EXPECT_EQ(+convertToEgoData(skew, goc::VelocityEstimate{}).covarianceFlag, 0);
}

TEST(EgoDataConversion, HelperNumbers)
{
    goc::AbsPoseEstimate p;
    p.setTimestamp(5);
    // The finite number goes first because the infinite one changes p: it returns 0.0 and leaves
    // the estimate invalid.
    EXPECT_EQ(ZAV_Filter::finiteOrInvalidate(2.5, p), 2.5);
    EXPECT_TRUE(p.isValid());
    EXPECT_EQ(ZAV_Filter::finiteOrInvalidate(-std::numeric_limits<double>::infinity(), p), 0.0);
    EXPECT_FALSE(p.isValid());
    EXPECT_EQ(ZAV_Filter::zeroIfExtreme(1e-25), 0.0);
    EXPECT_EQ(ZAV_Filter::zeroIfExtreme(-1e25), 0.0);
    EXPECT_EQ(ZAV_Filter::zeroIfExtreme(0.5), 0.5);
    // NaN passes through, so that a later finiteness check can still see it.
    EXPECT_TRUE(std::isnan(ZAV_Filter::zeroIfExtreme(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace filter_test
