/*
 * Checks how output position records are built from four sources: a map-matched candidate, a
 * pose-graph estimate, a GNSS sample and a standstill estimate. Small helpers for heading,
 * counters, accuracies and UTM are checked next to them. The fixture holds a manual clock and a
 * fresh GNSS context; tests put kept values into the context with `update` and then convert or
 * merge. Expected numbers are mostly worked out by hand, so they also fix units, rounding and
 * signs.
 */
#include "output/GnssToPositions.h"
#include "output/OutputHelpers.h"
#include "output/PositionConversions.h"
#include "output/UtmToWgs84.h"

#include "ara/time/manual_time.h"
#include "timeutils/timeutils.h"

#include "EnumCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using pos::egodata::TEgoData;
using pos::egodata::kLatMask;
using pos::egodata::kLonMask;
using pos::egodata::kXMask;
using pos::egodata::kYMask;
using pos::egodata::kValueSet;
using pos::egodata::zeroEgoData;
using pos::output::GnssOutputValues;
using pos::output::GnssOutputContext;
using pos::output::convertGnssToPositions;
using pos::output::MapMatchedCandidate;
using pos::output::convertYawToHeading;
using pos::output::computeOutputHeading;
using pos::output::isNonZero;
using pos::output::incrementSequenceCounter;
using pos::output::incrementStandstillCounter;
using pos::output::convertMapMatchedPosition;
using pos::output::convertZavEstimateToPositions;
using pos::output::mergeOptionalPositionFields;
using pos::output::convertStandstillPosition;
using pos::output::convertUtmToWgs84;
using pos::timeutils::timeutils;

namespace {

using namespace xog::services::positioning::datatypes;
using Candidate = MapMatchedCandidate;
using GnssPosition = xog::services::gnss::datatypes::DT_positions_struct;
using xog::services::gnss::datatypes::ValueType;

using output_test::code;
using output_test::statusesOf;

// Gives each test the same time and a reset context. The timeutils instance is shared by the whole
// process, so its last time has to be set anew here.
class OutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is set before the refresh, because the refresh stores the clock's current
        // time, and 31-bit stamps are expanded against that stored time.
        clock.setMilliseconds(kNowMs);
        timeutils::getInstance()->refreshLastTimeMs();
        context.reset();
    }
    static constexpr std::int64_t kNowMs = 1700000000500;
    ara::time::testing::ManualTime clock{0};
    GnssOutputContext context;
};

TEST_F(OutputTest, CandidateSpeedHeadingVelocityAndTime)
{
    struct Case {
        std::int32_t speedCmS;
        float speed2D;
    };
    // The speed is rounded to whole m/s with halves away from zero: 150 cm/s is 1.5 and gives 2,
    // -50 is -0.5 and gives -1, while 149 and -49 go to the nearer 1 and 0.
    const Case cases[] = {{149, 1}, {150, 2}, {0, 0}, {-49, 0}, {-50, -1}, {-150, -2}};
    for (const Case& c : cases) {
        Candidate candidate;
        candidate.speedCmS = c.speedCmS;
        EXPECT_EQ(convertMapMatchedPosition(candidate).speed2D.value(), c.speed2D) << c.speedCmS;
    }
    Candidate candidate;
    // -1500 millidegrees is -1.5 degrees; the expected -1 shows that the heading is cut to whole
    // degrees toward zero, where rounding down would give -2.
    candidate.headingMillidegrees = -1500;
    candidate.speedCmS = 1000;
    candidate.latitudeDegrees = 52.25;
    candidate.longitudeDegrees = 13.5;
    // The low 31 bits of the time 10 ms before the clock. Expanded against the stored time they
    // give 1700000000490 ms, hence 1700000000 s and 490000000 ns below.
    const std::uint32_t stamp = static_cast<std::uint32_t>((kNowMs - 10) & 0x7FFFFFFF);
    candidate.timeStampMs = stamp;
    const DT_positions_struct p = convertMapMatchedPosition(candidate);
    EXPECT_EQ(code(p.positionType), 2u);
    EXPECT_EQ(p.heading.value(), -1.0f);
    EXPECT_EQ(p.course.value(), -1.0f);
    // The velocity follows the cut heading of -1 degree, not -1.5, with 1000 cm/s taken as 10 m/s.
    const double h = -1.0 * M_PI / 180.0;
    EXPECT_FLOAT_EQ(p.velocityX.value(), static_cast<float>(std::cos(h) * 10.0));
    EXPECT_FLOAT_EQ(p.velocityY.value(), static_cast<float>(std::sin(h) * 10.0));
    EXPECT_NEAR(p.latitude.value(), 52.25, 1e-6);
    EXPECT_NEAR(p.longitude.value(), 13.5, 1e-6);
    EXPECT_EQ(p.preciseLocalTimeSeconds.value(), 1700000000u);
    EXPECT_EQ(p.preciseLocalTimeNanoseconds.value(), 490000000u);
    EXPECT_FALSE(p.horizontalAccuracy.has_value());
}

TEST_F(OutputTest, PoseGraphEstimateHeadingVelocityAndEllipse)
{
    TEgoData e = zeroEgoData();
    // Yaw 0 is heading 90, so the 10 m/s forward speed lands wholly in the output's `velocityY`,
    // and `velocityX` is only the rounding residue of cos(90°).
    e.values.Yaw = 0.0;
    e.values.velocityX = 10.0;
    e.values.velocityZ = 1.5;
    e.values.LAT = 48.0;
    e.values.LON = 11.0;
    e.variances.X = 4.0;
    e.variances.Y = 1.0;
    e.timeStamp = -1500000;
    const DT_positions_struct p = convertZavEstimateToPositions(e, 0.0);
    EXPECT_FLOAT_EQ(p.heading.value(), 90.0f);
    EXPECT_NEAR(p.velocityX.value(), 0.0f, 1e-5);
    EXPECT_FLOAT_EQ(p.velocityY.value(), 10.0f);
    // The vertical axis changes sign between estimate and output.
    EXPECT_EQ(p.velocityZ.value(), -1.5f);
    EXPECT_FLOAT_EQ(p.speed2D.value(), 10.0f);
    // 102.25 is 10² + 1.5², so the 3D speed includes the vertical part that the 2D speed leaves
    // out.
    EXPECT_FLOAT_EQ(p.speed3D.value(), static_cast<float>(std::sqrt(102.25)));
    // The square root of the summed variances 4 + 1, scaled by 1.73.
    EXPECT_FLOAT_EQ(p.horizontalAccuracy.value(), static_cast<float>(std::sqrt(5.0) * 1.73));
    EXPECT_FLOAT_EQ(p.semiMajorAxis.value(), 2.0f);
    EXPECT_FLOAT_EQ(p.semiMinorAxis.value(), 1.0f);
    // The larger variance is along X, which is heading 90. An axis has no forward end, so 270
    // describes the same ellipse and is accepted too.
    const float orientation = p.semiMajorAxisOrientation.value();
    EXPECT_TRUE(std::fabs(orientation - 90.0f) < 1e-4f || std::fabs(orientation - 270.0f) < 1e-4f) << orientation;
    EXPECT_FALSE(p.positionType.has_value());
    // A negative stamp truncates toward zero.
    EXPECT_EQ(p.preciseLocalTimeSeconds.value(), static_cast<std::uint32_t>(-1));
    // The remainder keeps the sign: -1.5 s splits into -1 s and -500000000 ns, and both wrap in
    // the unsigned fields.
    EXPECT_EQ(p.preciseLocalTimeNanoseconds.value(), static_cast<std::uint32_t>(-500000000));
}

TEST_F(OutputTest, YawToHeading)
{
    // Heading is 90 minus the yaw in degrees, brought into 0 to 360: yaw π gives 90 - 180 = -90,
    // which becomes 270. The middle case needs a tolerance because π/2 is not exact in a double.
    EXPECT_DOUBLE_EQ(convertYawToHeading(0.0), 90.0);
    EXPECT_NEAR(convertYawToHeading(M_PI / 2), 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(convertYawToHeading(M_PI), 270.0);
}

TEST_F(OutputTest, UtmToWgs84)
{
    struct Case {
        std::int32_t zone;
        double easting;
        double northing;
        bool north;
    };
    // Each case breaks one condition: a zone just outside 1 to 60, a negative easting, a northing
    // too large for the north or too small for the south, and a NaN coordinate.
    const Case failures[] = {
        {0, 500000, 0, true}, {61, 500000, 0, true}, {33, -1, 5000000, true},
        {33, 500000, 9700000, true}, {33, 500000, 800000, false}, {33, NAN, 5000000, true},
    };
    for (const Case& c : failures) {
        TEgoData e = zeroEgoData();
        e.values.X = c.easting;
        e.values.Y = c.northing;
        // Latitude and both masks start out set, so the checks below prove that a failure clears
        // them instead of leaving an old position marked valid.
        e.values.LAT = 5.0;
        e.validityMasks[kXMask] = kValueSet;
        e.validityMasks[kYMask] = kValueSet;
        e.validityMasks[kLatMask] = kValueSet;
        e.validityMasks[kLonMask] = kValueSet;
        EXPECT_FALSE(convertUtmToWgs84(e, c.zone, c.north)) << c.zone << " " << c.easting << " " << c.northing;
        EXPECT_EQ(double{e.values.LAT}, 0.0);
        EXPECT_EQ(std::uint16_t{e.validityMasks[kLatMask]}, 0u);
        EXPECT_EQ(std::uint16_t{e.validityMasks[kLonMask]}, 0u);
    }
    // The zone is valid here; the call fails because the masks do not mark X and Y as set.
    TEgoData unset = zeroEgoData();
    EXPECT_FALSE(convertUtmToWgs84(unset, 33, true));

    TEgoData equator = zeroEgoData();
    // Easting 500000 is the central meridian of a zone, which for zone 33 lies at 33 × 6 - 183 =
    // 15 degrees. Northing 0 in the north is the equator.
    equator.values.X = 500000.0;
    equator.values.Y = 0.0;
    equator.validityMasks[kXMask] = kValueSet;
    equator.validityMasks[kYMask] = kValueSet;
    // A marker other than 0 and `kValueSet`, so that an untouched mask can be told from one that
    // was cleared or set. The conversion succeeds, but a coordinate of 0 is not marked valid.
    equator.validityMasks[kLatMask] = 0x0100;
    EXPECT_TRUE(convertUtmToWgs84(equator, 33, true));
    EXPECT_NEAR(double{equator.values.LAT}, 0.0, 1e-12);
    EXPECT_NEAR(double{equator.values.LON}, 15.0, 1e-9);
    EXPECT_EQ(std::uint16_t{equator.validityMasks[kLatMask]}, 0x0100u);  // latitude 0: masks unchanged
    EXPECT_EQ(std::uint16_t{equator.validityMasks[kLonMask]}, 0u);

    TEgoData munich = zeroEgoData();
    // 191 km east of zone 32's central meridian at 9 degrees, so this case also exercises the
    // projection away from the meridian, and both results are nonzero.
    munich.values.X = 691000.0;
    munich.values.Y = 5335000.0;
    munich.validityMasks[kXMask] = kValueSet;
    munich.validityMasks[kYMask] = kValueSet;
    EXPECT_TRUE(convertUtmToWgs84(munich, 32, true));
    EXPECT_NEAR(double{munich.values.LAT}, 48.13, 0.01);
    EXPECT_NEAR(double{munich.values.LON}, 11.57, 0.01);
    EXPECT_EQ(std::uint16_t{munich.validityMasks[kLatMask]}, kValueSet);
}

TEST(OutputHelpers, AnAccuracyIsNonZeroOnlyAsANormalNumberOfItsOwnType)
{
    // 1e-40f is below the smallest normal float, about 1.18e-38, so it counts as zero like the
    // denormal minimum. NaN and infinity are not normal numbers either.
    const float floats[] = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), 1e-40f,
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (const float v : floats) {
        EXPECT_FALSE(isNonZero(v)) << v;
    }
    const double doubles[] = {0.0, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::infinity()};
    for (const double v : doubles) {
        EXPECT_FALSE(isNonZero(v)) << v;
    }
    // The check must run in the argument's own type: narrowing this double to float first would
    // make it subnormal and turn the answer to false.
    EXPECT_TRUE(isNonZero(1e-40));  // subnormal as a float, normal as a double
    EXPECT_TRUE(isNonZero(-2.5f));
    EXPECT_TRUE(isNonZero(std::numeric_limits<float>::min()));
}

TEST_F(OutputTest, AKeptNanVerticalAccuracyLeavesTheEstimatesOwn)
{
    DT_positions_struct p;
    p.verticalAccuracy = 4.0f;
    // The kept value is present but NaN. Testing only for presence would overwrite the estimate's
    // 4.0 with it.
    context.update([](GnssOutputValues& v) { v.verticalAccuracy = std::numeric_limits<float>::quiet_NaN(); });
    mergeOptionalPositionFields(p, context);
    EXPECT_EQ(p.verticalAccuracy.value(), 4.0f);
}

// Merges twice into one record: first with an incomplete set of kept ellipse values, then with the
// missing one added.
TEST_F(OutputTest, MergeTakesTheKeptGnssValues)
{
    DT_positions_struct p;
    p.horizontalAccuracy = 3.0f;
    p.verticalAccuracy = 4.0f;
    p.semiMajorAxis = 2.0f;
    // `gnssValue26` is left out on purpose. The ellipse is replaced only when values 22, 24 and 26
    // are all kept, so that axes and orientation from different sources do not mix.
    context.update([](GnssOutputValues& v) {
        v.poseGraphCounter = 17;
        v.verticalAccuracy = 0.0f;
        v.gnssValue22 = 7.0f;
        v.gnssValue24 = 45.0f;
        v.gnssValue32 = 0.5f;
    });
    context.drivingDirectionCode = 2;
    mergeOptionalPositionFields(p, context);
    EXPECT_EQ(p.messageCounter.value(), 17u);
    EXPECT_FALSE(p.horizontalAccuracy.has_value());  // an absent kept value removes it
    EXPECT_EQ(p.verticalAccuracy.value(), 4.0f);      // a kept 0 leaves it
    EXPECT_EQ(p.semiMajorAxis.value(), 2.0f);         // one of the three kept values missing
    EXPECT_EQ(p.headingAccuracy.value(), 0.5f);
    EXPECT_EQ(p.courseAccuracy.value(), 0.5f);
    EXPECT_FALSE(p.positionValue16.has_value());
    EXPECT_EQ(statusesOf(p), (std::vector<std::uint32_t>{2, 2, 1, 2, 2, 2, 1}));

    // `update` changes only the members it assigns: values 22 and 24 stay from the first update,
    // and adding 26 completes the ellipse as 7, 3 and 45.
    context.update([](GnssOutputValues& v) {
        v.gnssValue26 = 3.0f;
        v.verticalAccuracy = 6.0f;
        v.horizontalAccuracy = 1.25f;
    });
    mergeOptionalPositionFields(p, context);
    EXPECT_EQ(p.semiMajorAxis.value(), 7.0f);
    EXPECT_EQ(p.semiMinorAxis.value(), 3.0f);
    EXPECT_EQ(p.semiMajorAxisOrientation.value(), 45.0f);
    EXPECT_EQ(p.verticalAccuracy.value(), 6.0f);
    // The first merge removed this accuracy; the second puts it back, now that a kept value
    // exists.
    EXPECT_EQ(p.horizontalAccuracy.value(), 1.25f);
}

TEST_F(OutputTest, GnssPassThroughCopiesUsableMembersOnly)
{
    // Latitude is the usable case. Longitude has a companion that is not PhysicalValue, and the
    // horizontal accuracy has no companion at all, so both must stay absent. The message counter
    // is copied without a companion.
    GnssPosition g;
    g.messageCounter = 42;
    g.latitude = 48.5;
    g.latitudeValueType = ValueType::PhysicalValue;
    g.longitude = 11.5;
    g.longitudeValueType = ValueType::LogicalValue;
    g.yawAngle = 33.0f;
    g.yawAngleValueType = ValueType::PhysicalValue;
    g.gnssValue38 = 1234;
    g.gnssValue38ValueType = ValueType::PhysicalValue;
    g.horizontalAccuracy = 2.0f;  // no companion
    const DT_positions_struct p = convertGnssToPositions(g, context);
    EXPECT_EQ(code(p.positionType), 1u);
    EXPECT_EQ(p.messageCounter.value(), 42u);
    EXPECT_EQ(p.latitude.value(), 48.5);
    EXPECT_FALSE(p.longitude.has_value());
    EXPECT_FALSE(p.horizontalAccuracy.has_value());
    // The one yaw angle of the sample fills both course and heading.
    EXPECT_EQ(p.course.value(), 33.0f);
    EXPECT_EQ(p.heading.value(), 33.0f);
    EXPECT_EQ(p.latency.value(), 1234u);
    // The first status is 0 with the freshly reset context; in the merge test, where
    // `drivingDirectionCode` is 2, it is 2. The other six are the same in both.
    EXPECT_EQ(statusesOf(p), (std::vector<std::uint32_t>{0, 2, 1, 2, 2, 2, 1}));
}

TEST_F(OutputTest, StandstillRecord)
{
    // The estimate supplies position, heading and time, while counter, accuracies and altitude
    // come from the context.
    TEgoData e = zeroEgoData();
    e.values.LAT = 48.0;
    e.values.LON = 11.0;
    e.values.Yaw = M_PI;
    // Microseconds: the part below one second is 250000, which the record carries as 250000000 ns.
    e.timeStamp = 1700000000250000;
    context.update([](GnssOutputValues& v) {
        v.standstillCounter = 5;
        v.horizontalAccuracy = 1.5f;
        v.gnssValue26 = 0.75f;
        v.altitudeWGS84 = 500.0f;
    });
    const DT_positions_struct p = convertStandstillPosition(e, context);
    EXPECT_EQ(code(p.positionType), 3u);
    EXPECT_EQ(p.messageCounter.value(), 5u);
    EXPECT_EQ(p.semiMajorAxis.value(), 3.0f);  // 2 × the kept horizontal accuracy
    EXPECT_EQ(p.semiMinorAxis.value(), 0.75f);
    // Yaw π as a heading, so the major axis points along the standstill heading and not along an
    // orientation kept from GNSS.
    EXPECT_FLOAT_EQ(p.semiMajorAxisOrientation.value(), 270.0f);
    EXPECT_EQ(p.altitudeWGS84.value(), 500.0f);
    EXPECT_FALSE(p.courseAccuracy.has_value());
    EXPECT_EQ(p.preciseLocalTimeNanoseconds.value(), 250000000u);
    EXPECT_EQ(code(p.positionStatus32), 1u);
    // Unlike the GNSS pass-through, this record leaves statuses 26 and 31 unset rather than giving
    // them a code.
    EXPECT_FALSE(p.positionStatus26.has_value());
    EXPECT_FALSE(p.positionStatus31.has_value());
}

TEST(OutputHelpers, OutputHeadingAndCounters)
{
    // With the same first two arguments, a third of 1.0 gives no heading and 1.2 does.
    EXPECT_FALSE(computeOutputHeading(10, -1, 1.0f));
    EXPECT_FLOAT_EQ(computeOutputHeading(10, -1, 1.2f).value(), 190.0f);
    // A second argument of -1 turns the heading by 180 degrees within 0 to 360: 200 + 180 = 380
    // gives 20. With 1, as in the next check, it stays 200, even though the third argument is
    // negative.
    EXPECT_FLOAT_EQ(computeOutputHeading(200, -1, 5).value(), 20.0f);
    EXPECT_FLOAT_EQ(computeOutputHeading(200, 1, -5).value(), 200.0f);
    // NaN must not count as too small: a comparison rewritten in its negated form would drop this
    // heading.
    EXPECT_TRUE(computeOutputHeading(200, NAN, NAN).has_value());
    // The counter runs from 0 to 99, so 99 is followed by 0, not 100.
    std::uint32_t counter = 99;
    incrementSequenceCounter(counter);
    EXPECT_EQ(counter, 0u);
    incrementSequenceCounter(counter);
    EXPECT_EQ(counter, 1u);
    GnssOutputContext context;
    // The standstill counter lives in the context but wraps in the same way.
    context.update([](GnssOutputValues& v) { v.standstillCounter = 99; });
    incrementStandstillCounter(context);
    EXPECT_EQ(context.values().standstillCounter, 0u);
}

}  // namespace
