// Geometry: tables, trigonometry, folding, conversions, distances and the DR position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "vptestcontext.h"
#include "zel/pos/vp/drposition.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/vperrorhandling.h"

using namespace vp_test;

namespace {

// Checks the numeric contract of the geometry helpers and of the DR position built on them. The
// plain cases compare the tables, the table-driven trigonometry, the folding, the conversions and
// the distances with the C library or with worked constants, using exact equality where a result
// must land on a table entry or a limit. The DRRuntime cases save a position and restore it under
// a format version, which decides whether anything is written. There an uncreated buffer serves to
// count bytes, and a created one, backed by the test context's utilities, holds them.
TEST(Tables, CosineAndArctangentEntries)
{
    EXPECT_EQ(0, vpCosTb_CreateFixedPt(nullptr));
    EXPECT_EQ(0, vpAtan2Tb_Create(nullptr));
    const int32_t* cosTable = vpCosTable();
    // Entries are indexed by whole degrees and hold the cosine with 24 fraction bits, so 1.0 is
    // 16777216.
    EXPECT_EQ(1 << 24, cosTable[0]);
    EXPECT_EQ(0, cosTable[90]);
    // The cast truncates toward zero, so the table has to be built by truncation as well, not by
    // rounding.
    EXPECT_EQ(static_cast<int32_t>(std::cos(60 * VP_PI / 180.0) * 16777216.0), cosTable[60]);
    const double* atanTable = vpAtan2Table();
    EXPECT_EQ(0.0, atanTable[0]);
    // The float literal is widened on purpose: 0.1f differs from 0.1 by about 1.5e-9, far more
    // than EXPECT_DOUBLE_EQ tolerates.
    EXPECT_DOUBLE_EQ(std::atan(static_cast<double>(0.1f)), atanTable[50]);
    // This segment starts at 102.3 and spreads 102.4 over 50 entries: entry 525 stands for 102.3 +
    // 51.2 = 153.5, and entry 550 is reached at 204.7.
    EXPECT_DOUBLE_EQ(std::atan(static_cast<double>(102.3f) + 25 * static_cast<double>(102.4f) / 50), atanTable[525]);
    EXPECT_EQ(VP_HALF_PI, atanTable[550]);
    EXPECT_EQ(0, vpCosTb_DestroyFixedPt());
    EXPECT_EQ(0, vpAtan2Tb_Destroy());
    // The accessor still returns the same address after the destroy call, so pointers taken
    // earlier stay equal to it.
    EXPECT_EQ(cosTable, vpCosTable());
}

TEST(Trigonometry, CosineAndSineAtTheQuadrantLimits)
{
    struct Case {
        double angle;
        double cosine;
        double sine;
    };
    const Case cases[] = {{0.0, 1.0, 0.0},
                          {VP_PI, -1.0, 0.0},
                          {VP_HALF_PI, 0.0, 1.0},
                          {-VP_HALF_PI, 0.0, -1.0},
                          {VP_TWO_PI, 1.0, 0.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(c.cosine, vpCos(static_cast<float>(c.angle)), 1e-6) << c.angle;
        EXPECT_NEAR(c.sine, vpSin(static_cast<float>(c.angle)), 1e-6) << c.angle;
    }
    // Exact comparison: pi narrowed to float is not quite pi, yet the lookup has to land on the
    // table's end value without an interpolation remainder.
    EXPECT_EQ(-1.0, vpCos(static_cast<float>(VP_PI)));
    EXPECT_EQ(1.0, vpCos(0.0f));
    EXPECT_EQ(1.0, vpSin(static_cast<float>(VP_HALF_PI)));
    // The sweep goes beyond one full turn on both sides (2 pi is about 6.283), so the folding of
    // the argument is covered too.
    for (double a = -7.0; a < 7.0; a += 0.01) {
        // 1/128 degree steps and 1 degree interpolation keep the table within 2e-4.
        EXPECT_NEAR(std::cos(a), vpCos(static_cast<float>(a)), 2e-4) << a;
        EXPECT_NEAR(std::sin(a), vpSin(static_cast<float>(a)), 2e-4) << a;
    }
}

TEST(Trigonometry, ArctangentByQuadrant)
{
    EXPECT_EQ(VP_PI, vpAtan2(0.0f, -1.0f));
    EXPECT_EQ(0.0, vpAtan2(0.0f, 1.0f));
    EXPECT_EQ(-VP_HALF_PI, vpAtan2(-1.0f, 0.0f));
    EXPECT_EQ(VP_HALF_PI, vpAtan2(1.0f, 0.0f));
    EXPECT_NEAR(VP_PI / 4, vpAtan2(1.0f, 1.0f), 2e-5);
    EXPECT_NEAR(-3 * VP_PI / 4, vpAtan2(-1.0f, -1.0f), 2e-5);
    // Exact equality holds because both calls look up the same ratio 1; the third quadrant then
    // just subtracts pi.
    EXPECT_EQ(vpAtan2(1.0f, 1.0f) - VP_PI, vpAtan2(-1.0f, -1.0f));
    // A ratio of 300 lies past the table's end and yields exactly pi/2, although the true angle is
    // about 0.0033 rad smaller.
    EXPECT_EQ(VP_HALF_PI, vpAtan2(300.0f, 1.0f));
    EXPECT_EQ(-VP_HALF_PI, vpAtan2(-300.0f, 1.0f));
    EXPECT_EQ(VP_PI - VP_HALF_PI, vpAtan2(300.0f, -1.0f));
    for (double y = -3.0; y < 3.0; y += 0.037) {
        // The divisors spread the ratios from nearly 0 (x = 250) to about 60 (x = 0.05) and cover
        // both signs of x.
        for (double x : {-2.0, -0.3, 0.05, 1.0, 250.0}) {
            EXPECT_NEAR(std::atan2(y, x), vpAtan2(static_cast<float>(y), static_cast<float>(x)), 2e-4) << y << " " << x;
        }
    }
    // The table closes at the ratio 204.7 with pi/2; a not-a-number ratio stays inside the table.
    EXPECT_NEAR(VP_HALF_PI, vpAtan2(204.7f, 1.0f), 1e-6);
    EXPECT_EQ(0.0, vpAtan2(std::numeric_limits<float>::quiet_NaN(), 1.0f));
}

TEST(Folding, OnePeriodOnly)
{
    EXPECT_DOUBLE_EQ(-0.5 + VP_TWO_PI, vpNormalizeAngle2Pi(-0.5));
    EXPECT_DOUBLE_EQ(7.0 - VP_TWO_PI, vpNormalizeAngle2Pi(7.0));
    // A single period is removed: 20.0 becomes about 13.717, still above 2 pi. A caller that needs
    // the range guaranteed must pass a value at most one period outside it.
    EXPECT_DOUBLE_EQ(20.0 - VP_TWO_PI, vpNormalizeAngle2Pi(20.0));
    EXPECT_DOUBLE_EQ(4.0 - VP_TWO_PI, vpNormalizeAnglePi(4.0));
    EXPECT_DOUBLE_EQ(-4.0 + VP_TWO_PI, vpNormalizeAnglePi(-4.0));
    EXPECT_EQ(1.0, vpNormalizeAnglePi(1.0));
    EXPECT_EQ(359000, vpNormalizeHeading360(-1000));
    // Headings are in thousandths of a degree, and the upper limit is inclusive: 360000 stays as
    // it is, while 361000 folds to 1000.
    EXPECT_EQ(360000, vpNormalizeHeading360(360000));
    EXPECT_EQ(1000, vpNormalizeHeading360(361000));
    EXPECT_EQ(-170000, vpNormalizeHeading180(190000));
    EXPECT_EQ(170000, vpNormalizeHeading180(-190000));
    // The limit of 180 degrees is inclusive as well, so a half turn keeps its sign.
    EXPECT_EQ(180000, vpNormalizeHeading180(180000));
}

TEST(Conversions, RoundHalfAwayFromZero)
{
    // The trip through radians can end a hair below the integer, so the way back must round;
    // truncation could lose one unit.
    EXPECT_EQ(100000, vpRadToFixedPoint(vpFixedPointToRad(100000)));
    EXPECT_EQ(-100000, vpRadToFixedPoint(vpFixedPointToRad(-100000)));
    EXPECT_EQ(3, vpRoundHalfAway(2.5));
    // Adding 0.5 and taking the floor would give -2 here; the sign has to be taken into account.
    EXPECT_EQ(-3, vpRoundHalfAway(-2.5));
    EXPECT_EQ(90000, vpRadToHeading(vpHeadingToRad(90000)));
    // 1e12 does not fit into 32 bits, and the result is clamped to 2147483647 instead of wrapping.
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), vpRoundHalfAway(1e12));
}

TEST(Distances, FlatEarthInCentimetres)
{
    const VPFixedLonLat_t a{0, 0};
    const VPFixedLonLat_t north{0, 100000};
    EXPECT_EQ(0u, vpGeoDistanceLonLat(&a, &a));
    // 100000 units are one degree. On a radius of 6378137 m that is 111319.49 m, hence 11131949
    // cm.
    EXPECT_EQ(11131949u, vpGeoDistanceLonLat(&a, &north));
    const VPFixedLatLon_t b{0, 0};
    const VPFixedLatLon_t east{0, 100000};
    EXPECT_EQ(11131949, vpGeoDistanceLatLon(&b, &east));
    // The east distance is scaled by the cosine of the first latitude.
    const VPFixedLatLon_t at60{6000000, 0};
    const VPFixedLatLon_t at60east{6000000, 100000};
    EXPECT_NEAR(11131949 * 0.5, vpGeoDistanceLatLon(&at60, &at60east), 2.0);
    // Far beyond the int32 range the result saturates.
    const VPFixedLatLon_t far1{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};
    const VPFixedLatLon_t far2{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), vpGeoDistanceLatLon(&far1, &far2));

    VPGeoPosition p;
    p.setFromFixedPoint({0, 0});
    VPGeoPosition q;
    q.setFromFixedPointLonLat({0, 100000});
    EXPECT_EQ(11131949, p.distanceToRounded(q));
    // The longitude sits at index 1 and the latitude at index 2; the 9 in front must not turn up
    // in the result.
    const int32_t record[] = {9, 300, 200};
    const VPFixedLatLon3_t triple = vpRecordLonLatToLatLon(record);
    EXPECT_EQ(200, triple.i32Lat);
    EXPECT_EQ(300, triple.i32Lon);
    EXPECT_EQ(0, triple.i32Zero);
    const VPFixedLonLat_t lonLat{5, 6};
    EXPECT_EQ(6, vpLonLatToLatLon(&lonLat).i32Lat);
}

TEST(GeoPosition, ArithmeticSetsTheValidFlagAsStated)
{
    VPGeoPosition a;
    a.set(1.0, 2.0, 0);
    VPGeoPosition b;
    b.set(0.5, 0.25, 0);
    // The subtraction changes the object but leaves its own flag at 0, while the returned copy is
    // flagged valid. The in-place addition below differs: it sets the flag on the object itself.
    const VPGeoPosition diff = a.subtractInPlace(b);
    EXPECT_EQ(0, a.ui8Valid);
    EXPECT_EQ(1, diff.ui8Valid);
    EXPECT_EQ(0.5, a.dLatitude);
    // plus and minus leave their operand alone: a stays at 0.5, so the sums below are 0.5 + 0.5
    // and 0.5 - 0.5.
    EXPECT_EQ(1, a.plus(b).ui8Valid);
    EXPECT_EQ(1.0, a.plus(b).dLatitude);
    EXPECT_EQ(0.0, a.minus(b).dLatitude);
    a.addInPlace(b);
    EXPECT_EQ(1, a.ui8Valid);
    a.clear();
    EXPECT_EQ(0, a.ui8Valid);
    VPFixedLonLat_t fixed{};
    VPGeoPosition c;
    double lat = 0, lon = 0;
    // The radians are also handed out through the two pointers; the last check ties the latitude
    // given out to the one stored.
    c.assignFromFixedPointLonLat({-1234567, 4800000}, &lat, &lon);
    c.toFixedPoint(&fixed);
    EXPECT_EQ(-1234567, fixed.i32Lon);
    EXPECT_EQ(4800000, fixed.i32Lat);
    EXPECT_EQ(c.dLatitude, lat);
}

TEST(DRPosition, HeadingFoldsByOnePeriodAndReportsWhatStaysOutside)
{
    // Has to exist before the calls under test, since the cases below count the errors reported
    // while it is alive.
    UnlistedErrors errors;
    DRPosition_t dr;
    // -1 marks a variance as unknown; a new object starts that way.
    EXPECT_EQ(-1.0, dr.adCovariance[0]);
    EXPECT_EQ(-1.0, dr.dHeadingVariance);
    dr.setHeading(-0.1);
    EXPECT_DOUBLE_EQ(VP_TWO_PI - 0.1, dr.dHeading);
    dr.setHeading(7.0);
    EXPECT_DOUBLE_EQ(7.0 - VP_TWO_PI, dr.dHeading);
    // Adding 2 pi to so small a negative value rounds to 2 pi itself, which is outside the
    // half-open range, so the result must be 0.
    dr.setHeading(-1e-17);
    EXPECT_EQ(0.0, dr.dHeading);
    EXPECT_TRUE(errors.entries().empty());
    // 13.0 minus one period is about 6.717, still above 2 pi. The value is stored all the same,
    // and one error is reported.
    dr.setHeading(13.0);
    EXPECT_DOUBLE_EQ(13.0 - VP_TWO_PI, dr.dHeading);
    ASSERT_EQ(1u, errors.entries().size());
    EXPECT_EQ(VP_ERR_ID, NumberOf(errors.entries()[0].code));
    EXPECT_EQ(UT_ERR_SEV_ERROR, SeverityOf(errors.entries()[0].code));
    EXPECT_EQ("heading exceeds range 0..TWO_PI", errors.entries()[0].text);
    dr.setHeadingAndVariance(1.0, 4.0);
    EXPECT_EQ(4.0, dr.dHeadingVariance);
    dr.resetHeading();
    EXPECT_EQ(0.0, dr.dHeading);
    EXPECT_EQ(-1.0, dr.dHeadingVariance);
}

TEST(DRPosition, InvalidateKeepsTheHeading)
{
    DRPosition_t dr;
    dr.setPosition(0.1, 0.2);
    dr.setHeadingAndVariance(1.0, 2.0);
    dr.adCovariance[0] = 5.0;
    // The first argument is the latitude step: 0.1 + 0.2 gives the expected 0.3.
    EXPECT_DOUBLE_EQ(0.3, dr.moveBy(0.2, 0.0).dLatitude);
    dr.invalidate();
    EXPECT_EQ(0, dr.position.ui8Valid);
    EXPECT_EQ(-1.0, dr.adCovariance[0]);
    EXPECT_EQ(1.0, dr.dHeading);
    EXPECT_EQ(2.0, dr.dHeadingVariance);
}

class DRRuntime : public ::testing::Test {
protected:
    VPTestContext ctx;
    // Declared after ctx and therefore destroyed before it, while the utilities it was created
    // with still exist.
    RawMemBuffer buffer;
};

TEST_F(DRRuntime, The45ByteFormRoundTrips)
{
    DRPosition_t dr;
    dr.setPosition(vpFixedPointToRad(4800000), vpFixedPointToRad(1100000));
    dr.adCovariance[0] = 400.0;
    dr.adCovariance[1] = dr.adCovariance[2] = 50.0;
    dr.adCovariance[3] = 900.0;
    dr.setHeadingAndVariance(vpHeadingToRad(123456), 0.25);
    // Without Create the buffer has no block, yet its write position advances, so a dry run yields
    // the size to allocate.
    RawMemBuffer counter;
    EXPECT_EQ(0, dr.saveRuntime(&counter, 18));
    EXPECT_EQ(45u, counter.GetWritePosition());
    ASSERT_EQ(0, buffer.Create(&ctx.utilities, 1, 45));
    EXPECT_EQ(0, dr.saveRuntime(&buffer, 18));
    EXPECT_EQ(1, buffer.GetBlock()[0]);
    int32_t lat = 0;
    // The latitude follows the one-byte valid flag and is thus unaligned; memcpy avoids a
    // misaligned read.
    std::memcpy(&lat, buffer.GetBlock() + 1, 4);
    EXPECT_EQ(4800000, lat);
    DRPosition_t back;
    // No rewind is needed between saving and restoring: reading starts at the front of the block,
    // whatever the write position.
    EXPECT_EQ(0, back.restoreRuntime(&buffer, 18));
    EXPECT_EQ(1, back.position.ui8Valid);
    EXPECT_EQ(4800000, back.toFixedPointLatLon().i32Lat);
    EXPECT_EQ(1100000, back.toFixedPointLatLon().i32Lon);
    EXPECT_EQ(123456, vpRadToHeading(back.dHeading));
    EXPECT_EQ(0.25, back.dHeadingVariance);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(dr.adCovariance[i], back.adCovariance[i], 1e-6) << i;
    }
}

TEST_F(DRRuntime, AbsentUpToVersion17AndUnknownCovarianceStaysUnknown)
{
    DRPosition_t dr;
    RawMemBuffer counter;
    EXPECT_EQ(0, dr.saveRuntime(&counter, 17));
    EXPECT_EQ(0u, counter.GetWritePosition());
    EXPECT_EQ(0, dr.saveRuntime(&counter, 0x80));  // -128 as a signed byte
    EXPECT_EQ(0u, counter.GetWritePosition());
    DRPosition_t untouched;
    // A value other than the default, so that a restore which wrongly resets the object would
    // show.
    untouched.dHeading = 2.0;
    EXPECT_EQ(0, untouched.restoreRuntime(&counter, 17));
    EXPECT_EQ(2.0, untouched.dHeading);

    ASSERT_EQ(0, buffer.Create(&ctx.utilities, 1, 45));
    // The flag is saved as a truth value: 7 goes in and 1 comes back.
    dr.position.set(0.5, 0.5, 7);
    EXPECT_EQ(0, dr.saveRuntime(&buffer, 20));
    DRPosition_t back;
    // Preset to a known value, so the restore has to write -1 actively to pass.
    back.adCovariance[0] = 3.0;
    EXPECT_EQ(0, back.restoreRuntime(&buffer, 20));
    EXPECT_EQ(1, back.position.ui8Valid);
    for (double c : back.adCovariance) {
        EXPECT_EQ(-1.0, c);
    }
}

TEST_F(DRRuntime, AShortBlockFailsAndChangesNothing)
{
    // 20 bytes hold the beginning of the 45-byte form, so the failure comes after some fields
    // could already be read; none may reach the object.
    ASSERT_EQ(0, buffer.Create(&ctx.utilities, 1, 20));
    DRPosition_t dr;
    dr.dHeading = 1.5;
    const int code = dr.restoreRuntime(&buffer, 18);
    EXPECT_EQ(VP_ERR_FILE, NumberOf(code));
    EXPECT_EQ(1.5, dr.dHeading);
}

}  // namespace
