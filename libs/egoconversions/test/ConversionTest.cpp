/*
 * Checks the three conversions field by field, under a clock held at a fixed time so that fallback
 * times are predictable. The GNSS cases start from a fully usable position, apply a small change
 * and check the result; the odometry and visual tests build their own samples. Masks are checked
 * along with values, because a value of 0 alone cannot tell a missing member from a measured zero.
 */
#include "egoconversions/GnssToEgoData.h"
#include "egoconversions/MotionToEgoData.h"
#include "egoconversions/VisualPositionToEgoData.h"
#include "timeutils/timeutils.h"

#include "ara/time/manual_time.h"

#include <gtest/gtest.h>

#include <cmath>

using pos::egodata::TEgoData;
using pos::egodata::kAltitudeMask;
using pos::egodata::kLatMask;
using pos::egodata::kLonMask;
using pos::egodata::kVelocityXMask;
using pos::egodata::kVelocityZMask;
using pos::egodata::kXMask;
using pos::egodata::kYMask;
using pos::egodata::kYawMask;
using pos::egodata::kYawRateMask;
using pos::egoconversions::convertGnssToEgoData;
using pos::egoconversions::convertMotionToEgoData;
using pos::egoconversions::convertVisualPositionToEgoData;

namespace conversion_test {

using xog::services::gnss::datatypes::DT_positions_struct;
using xog::services::gnss::datatypes::ValueType;

constexpr double kPi = 3.141592653589793;
// Differs from the times stored in the samples below, so finding it in a record shows that the
// fallback was taken.
constexpr std::int64_t kClockUs = 777000111;

class ConversionTest : public ::testing::Test {
protected:
    // Set in nanoseconds, hence the factor 1000. As a fixture member it is built anew for each
    // test, before the test body runs.
    ara::time::testing::ManualTime clock{kClockUs * 1000};
};

// Leaves the auxiliary times out because they depend on the source: 0 for GNSS and visual samples,
// the sample time for odometry.
void expectSampleTimes(const TEgoData& e, std::int64_t t)
{
    EXPECT_EQ(+e.timeStamp, t);
    EXPECT_EQ(+e.validityTime, t);
    EXPECT_EQ(+e.covarianceTime, t);
    EXPECT_EQ(+e.varianceTime, t);
}

// Makes each member that the conversion reads usable, so a case changes only what it is about.
// Floats such as 520.5f and 12.5f are exact in binary, which lets the checks compare them with
// doubles by plain equality.
DT_positions_struct fullGnss()
{
    DT_positions_struct p;
    const auto physical = ValueType::PhysicalValue;
    p.preciseLocalTimeSeconds = 1700000000u;
    p.preciseLocalTimeSecondsValueType = physical;
    p.preciseLocalTimeNanoseconds = 123456789u;
    p.preciseLocalTimeNanosecondsValueType = physical;
    p.latitude = 48.1;
    p.latitudeValueType = physical;
    p.longitude = 11.6;
    p.longitudeValueType = physical;
    p.altitudeWGS84 = 520.5f;
    p.altitudeWGS84ValueType = physical;
    p.yawAngle = 90.0f;
    p.yawAngleValueType = physical;
    p.speed2D = 12.5f;
    p.speed2DValueType = physical;
    p.velocityUp = 1.5f;
    p.velocityUpValueType = physical;
    return p;
}

// The lambdas in the table convert to these plain function pointers only because they capture
// nothing; a case works through its parameter alone.
struct GnssCase {
    const char* name;
    void (*change)(DT_positions_struct&);
    void (*check)(const TEgoData&);
};

TEST_F(ConversionTest, GnssRecords)
{
    const GnssCase cases[] = {
        {"all members physical",
         [](DT_positions_struct&) {},
         [](const TEgoData& e) {
             // 1700000000 s and 123456789 ns give 1700000000 * 1000000 + 123456 microseconds; the
             // remaining 789 ns are cut off, not rounded up.
             expectSampleTimes(e, 1700000000123456);
             EXPECT_EQ(+e.firstAuxiliaryTime, 0);
             EXPECT_EQ(+e.secondAuxiliaryTime, 0);
             EXPECT_EQ(+e.values.LAT, 48.1);
             EXPECT_EQ(+e.validityMasks[kLatMask], 1);
             EXPECT_EQ(+e.values.LON, 11.6);
             EXPECT_EQ(+e.validityMasks[kLonMask], 1);
             EXPECT_EQ(+e.values.altitude, 520.5);
             EXPECT_EQ(+e.validityMasks[kAltitudeMask], 1);
             EXPECT_EQ(+e.values.Yaw, 0.0);
             // The value bit 1 plus the heading flag 8; the other members filled here carry the
             // value bit alone.
             EXPECT_EQ(+e.validityMasks[kYawMask], 9);
             EXPECT_EQ(+e.values.velocityX, 12.5);
             EXPECT_EQ(+e.validityMasks[kVelocityXMask], 1);
             EXPECT_EQ(+e.values.velocityZ, -1.5);
             EXPECT_EQ(+e.validityMasks[kVelocityZMask], 1);
             // This conversion fills neither X nor the UTM zone, so both keep the zeros of the
             // fresh record.
             EXPECT_EQ(+e.validityMasks[kXMask], 0);
             EXPECT_EQ(+e.variances.X, 0.0);
             EXPECT_EQ(+e.utmZone, 0);
         }},
        {"nanoseconds of value type Error",
         [](DT_positions_struct& p) { p.preciseLocalTimeNanosecondsValueType = ValueType::Error; },
         [](const TEgoData& e) { expectSampleTimes(e, kClockUs); }},
        {"no time members",
         [](DT_positions_struct& p) {
             // The value types still say physical, so this shows that an absent value is enough to
             // bring in the clock.
             p.preciseLocalTimeSeconds.reset();
             p.preciseLocalTimeNanoseconds.reset();
         },
         [](const TEgoData& e) { expectSampleTimes(e, kClockUs); }},
        {"latitude of value type LogicalValue",
         [](DT_positions_struct& p) { p.latitudeValueType = ValueType::LogicalValue; },
         [](const TEgoData& e) {
             // The value 48.1 is present but must not leak into the record without its mask. The
             // longitude shows that the other members are still taken.
             EXPECT_EQ(+e.values.LAT, 0.0);
             EXPECT_EQ(+e.validityMasks[kLatMask], 0);
             EXPECT_EQ(+e.validityMasks[kLonMask], 1);
         }},
        {"latitude without companion",
         [](DT_positions_struct& p) { p.latitudeValueType.reset(); },
         [](const TEgoData& e) { EXPECT_EQ(+e.validityMasks[kLatMask], 0); }},
        {"heading north",
         [](DT_positions_struct& p) { p.yawAngle = 0.0f; },
         [](const TEgoData& e) {
             EXPECT_DOUBLE_EQ(+e.values.Yaw, kPi / 2);
             EXPECT_EQ(+e.validityMasks[kYawMask], 9);
         }},
        {"heading of value type Init",
         [](DT_positions_struct& p) { p.yawAngleValueType = ValueType::Init; },
         [](const TEgoData& e) { EXPECT_EQ(+e.validityMasks[kYawMask], 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh position for each case keeps the changes from adding up.
        DT_positions_struct p = fullGnss();
        c.change(p);
        c.check(convertGnssToEgoData(p));
    }
}

TEST_F(ConversionTest, OdometrySampleFillsValuesVariancesAndEveryTimeCopy)
{
    odometryClient::MotionStruct m;
    m.timestamp = 123456789012;
    // These floats are sums of a few powers of two, so widening them to double is exact and the
    // checks can use plain equality.
    m.velocities.velocity = 8.25f;
    m.velocities.velocityVariance = 0.5f;
    m.angularRates.angularRate = -0.125f;
    m.angularRates.angularRateVariance = 0.25f;
    m.pose2D.positionX = 1234.5;
    m.pose2D.positionXVariance = 0.75f;
    m.pose2D.positionY = -987.25;
    m.pose2D.positionYVariance = 1.5f;
    m.pose2D.heading = 270.0f;
    m.pose2D.headingVariance = 2.0f;
    const TEgoData e = convertMotionToEgoData(m);
    expectSampleTimes(e, 123456789012);
    EXPECT_EQ(+e.firstAuxiliaryTime, 123456789012);
    EXPECT_EQ(+e.secondAuxiliaryTime, 123456789012);
    EXPECT_EQ(+e.values.velocityX, 8.25);
    EXPECT_EQ(+e.variances.velocityX, 0.5);
    // Value bit 0x001 with variance bit 0x100, since both members are present.
    EXPECT_EQ(+e.validityMasks[kVelocityXMask], 0x101);
    EXPECT_EQ(+e.values.yawRate, -0.125);
    EXPECT_EQ(+e.variances.yawRate, 0.25);
    EXPECT_EQ(+e.validityMasks[kYawRateMask], 0x101);
    EXPECT_EQ(+e.values.X, 1234.5);
    EXPECT_EQ(+e.variances.X, 0.75);
    EXPECT_EQ(+e.validityMasks[kXMask], 0x101);
    EXPECT_EQ(+e.values.Y, -987.25);
    EXPECT_EQ(+e.variances.Y, 1.5);
    EXPECT_EQ(+e.validityMasks[kYMask], 0x101);
    // West: 360 - 270 - 270 is -180, wrapped to 180 degrees, which is pi.
    EXPECT_DOUBLE_EQ(+e.values.Yaw, kPi);
    EXPECT_EQ(+e.variances.Yaw, 2.0);  // degrees as delivered
    // Made of 0x001, 0x100 and 0x800. The flag 0x008 is not set here, unlike for GNSS and visual
    // headings, whose mask is 9.
    EXPECT_EQ(+e.validityMasks[kYawMask], 0x901);
}

TEST_F(ConversionTest, OdometryHeadingVarianceWithoutHeading)
{
    odometryClient::MotionStruct m;
    m.timestamp = 5;
    m.pose2D.headingVariance = 3.0f;
    const TEgoData e = convertMotionToEgoData(m);
    EXPECT_EQ(+e.values.Yaw, 0.0);
    EXPECT_EQ(+e.variances.Yaw, 3.0);
    // The variance is kept with its two bits, while the clear value bit says that the 0 in Yaw is
    // no measurement.
    EXPECT_EQ(+e.validityMasks[kYawMask], 0x900);
    EXPECT_EQ(+e.validityMasks[kVelocityXMask], 0);
    EXPECT_EQ(+e.validityMasks[kXMask], 0);
    EXPECT_EQ(+e.firstAuxiliaryTime, 5);
}

TEST_F(ConversionTest, VisualPositions)
{
    using namespace xog::services::visualodometry::datatypes;
    DT_visualPositions_struct v;
    v.timestamp = 99;
    // The casts turn plain numbers into the enumeration of each member. The conversion takes
    // members of value type 4, and leaves out the longitude with its 3.
    v.timestampValueType = static_cast<DT_visualPositions_timestampValueType_enum>(4);
    v.latitude = 48.0f;
    v.latitudeValueType = static_cast<DT_visualPositions_latitudeValueType_enum>(4);
    v.longitude = 11.5f;
    v.longitudeValueType = static_cast<DT_visualPositions_longitudeValueType_enum>(3);
    v.heading = 180.0f;
    v.headingValueType = static_cast<DT_visualPositions_headingValueType_enum>(4);
    TEgoData e = convertVisualPositionToEgoData(v);
    expectSampleTimes(e, 99);
    EXPECT_EQ(+e.firstAuxiliaryTime, 0);
    EXPECT_EQ(+e.values.LAT, 48.0);
    EXPECT_EQ(+e.validityMasks[kLatMask], 1);
    // The longitude has a value, so it is the value type alone that keeps its mask at 0.
    EXPECT_EQ(+e.validityMasks[kLonMask], 0);
    // South: 360 - 180 - 270 is -90, wrapped to 270 degrees.
    EXPECT_DOUBLE_EQ(+e.values.Yaw, 3 * kPi / 2);
    EXPECT_EQ(+e.validityMasks[kYawMask], 9);

    // The time 99 is still present; changing its type alone must switch the record to the clock.
    v.timestampValueType = static_cast<DT_visualPositions_timestampValueType_enum>(2);
    e = convertVisualPositionToEgoData(v);
    expectSampleTimes(e, kClockUs);
}

}  // namespace conversion_test
