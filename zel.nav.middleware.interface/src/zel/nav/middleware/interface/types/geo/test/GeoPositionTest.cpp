// GeoPosition: clamping and its Debug messages, distances, bearings, projection and Morton order.
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"
#include "zel/nav/middleware/interface/types/geo/test/GeoTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace geo { namespace test {
namespace {

using Distance = GeoPosition::Distance;
using Angle = GeoPosition::Angle;

// One latitude given in units, the value expected after clamping and the number of clamping
// messages expected in the log.
struct UnitCase {
    std::int32_t latitude;
    std::int32_t stored;
    std::size_t messages;
};

// The valid range is uneven, -1073741824 to 1073741823, because the upper border is one unit short
// of 90 degrees. Reaching a border is already logged although the value doesn't change; one unit
// inside it is silent.
TEST(GeoPositionTest, ClampsLatitudeFromUnitsAndLogsTheBorders) {
    const UnitCase cases[] = {{1073741823, 1073741823, 1}, {-1073741824, -1073741824, 1},
                              {-1073741823, -1073741823, 0}, {1073741822, 1073741822, 0},
                              {2000000000, 1073741823, 1},   {INT32_MIN, -1073741824, 1}};
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.latitude);
        // A new capture for each case starts the count at zero, so messages of earlier cases don't
        // add up.
        LogCapture log;
        const GeoPosition p(c.latitude, 5);
        EXPECT_EQ(p.getLatitude(), c.stored);
        EXPECT_EQ(p.getLongitude(), 5);
        EXPECT_EQ(log.countClampings(), c.messages);
    }
    LogCapture log;
    const GeoPosition clamped(2000000000, 5);
    EXPECT_EQ(clamped.getLatitude(), 1073741823);
    // The message shows the value as it was passed in, not the clamped one, and names longitude
    // before latitude.
    EXPECT_EQ(log.countContaining("initFromInt: Invalid GeoPosition(longitude:5, latitude:2000000000)"
                                  " -> clamping latitude to border(1073741823)"),
              1u);
}

// Longitude uses the whole range of a 32-bit integer, so any value fits and INT32_MIN is stored
// without a message. The single message counted comes from the latitude. The setters return the
// position, which allows chaining.
TEST(GeoPositionTest, SetLatitudeClampsAndSetLongitudeDoesNot) {
    LogCapture log;
    GeoPosition p;
    p.setLongitude(INT32_MIN).setLatitude(-2000000000);
    EXPECT_EQ(p.getLongitude(), INT32_MIN);
    EXPECT_EQ(p.getLatitude(), -1073741824);
    EXPECT_EQ(log.countClampings(), 1u);
}

TEST(GeoPositionTest, MoveStopsAtTheBordersAndLogsOnlyTheLowerOnes) {
    LogCapture log;
    GeoPosition north(1, 0);
    // The sum 1 + 1073741823 is one unit past the upper border and is cut back to it, without a
    // message.
    north.move(1073741823, 0);
    EXPECT_EQ(north.getLatitude(), 1073741823);
    EXPECT_EQ(log.countClampings(), 0u);

    GeoPosition south(0, 0);
    // One unit below the lower border is cut back and logged, with the unclamped sum in the text.
    south.move(-1073741825, 0);
    EXPECT_EQ(south.getLatitude(), -1073741824);
    EXPECT_EQ(log.countContaining("move: Invalid GeoPosition(longitude:0, latitude:-1073741825)"
                                  " -> clamping latitude to border(-1073741824)"),
              1u);

    GeoPosition east(0, 2147483000);
    // The sum 2147484000 doesn't fit into 32 bits. It has to be formed in a wider type and then
    // limited; wrapping would put the position on the other side of the antimeridian.
    east.move(0, 1000);
    EXPECT_EQ(east.getLongitude(), INT32_MAX);
    GeoPosition west(0, -2147483000);
    west.move(0, -1000);
    EXPECT_EQ(west.getLongitude(), INT32_MIN);
    // The message belongs to the move west; the move east before it was checked by its stored
    // value alone.
    EXPECT_EQ(log.countContaining("clamping longitude to border(-2147483648)"), 1u);
}

// A position given in degrees with the units expected for it. A null message means that no
// clamping may be logged.
struct DegreeCase {
    double latitude;
    double longitude;
    std::int32_t storedLatitude;
    std::int32_t storedLongitude;
    const char* message;
};

TEST(GeoPositionTest, ClampsDegreesAndTruncatesTowardZero) {
    const DegreeCase cases[] = {
        {91, 10, 1073741823, 119304647,
         "initFromDouble: Invalid GeoPosition(longitude:10, latitude:91) -> clamping latitude to border(90)"},
        {-95, 0, -1073741824, 0, "clamping latitude to border(-90)"},
        {0, -200, 0, INT32_MIN, "clamping longitude to border(-180)"},
        {0, 200, 0, INT32_MAX, "clamping longitude to border(180)"},
        {45.5, 7.25, 542836144, 86495869, nullptr},
        {-45.5, -7.25, -542836144, -86495869, nullptr},
        {std::numeric_limits<double>::quiet_NaN(), 1, 0, 11930464, "clamping latitude to border(0)"},
    };
    for (const DegreeCase& c : cases) {
        SCOPED_TRACE(c.latitude);
        LogCapture log;
        const GeoPosition p(c.latitude, c.longitude);
        EXPECT_EQ(p.getLatitude(), c.storedLatitude);
        EXPECT_EQ(p.getLongitude(), c.storedLongitude);
        if (c.message != nullptr) {
            EXPECT_EQ(log.countContaining(c.message), 1u);
        } else {
            EXPECT_EQ(log.countClampings(), 0u);
        }
    }
}

// Longitudes that far apart differ by 4294966000 units the long way but by 4294967296 - 4294966000
// = 1296 the short way, which is about 1209 cm on the equator. The plain difference doesn't fit
// into 32 bits.
TEST(GeoPositionTest, DistanceTakesTheShortWayAcrossTheAntimeridian) {
    EXPECT_EQ(GeoPosition(0, -2147483000).getDistance(GeoPosition(0, 2147483000)).getCount(), 1209);
    EXPECT_EQ(GeoPosition(0, 0).getDistance(GeoPosition(kUnitsPerDegree, 0)).getCount(), 11113295);
    // Across the equator the longitude scale uses the mean of the absolute latitudes (1 degree).
    EXPECT_EQ(GeoPosition(-kUnitsPerDegree, 0).getDistance(GeoPosition(kUnitsPerDegree, 1000000)).getCount(),
              22246161);
    // Opposite points of the globe stay within the Distance range.
    EXPECT_LE(GeoPosition(-1073741824, 0).getDistance(GeoPosition(1073741823, INT32_MIN)).getCount(),
              2000000000);
}

// Bearings are in thousandths of a degree, clockwise from north, so west is 270000 and not -90000.
TEST(GeoPositionTest, BearingOfTheFourDirections) {
    const GeoPosition origin(45.0, 7.0);
    EXPECT_EQ(origin.getBearing(GeoPosition(45.01, 7.0)).getCount(), 0);
    EXPECT_EQ(origin.getBearing(GeoPosition(45.0, 7.01)).getCount(), 90000);
    EXPECT_EQ(origin.getBearing(GeoPosition(44.99, 7.0)).getCount(), 180000);
    EXPECT_EQ(origin.getBearing(GeoPosition(45.0, 6.99)).getCount(), 270000);
}

// Checks getPositionAt against its inverses getDistance and getBearing. The allowance is 100 cm on
// one kilometre and a tenth of a degree, as the target is stored in whole units and the distance
// in whole centimetres.
TEST(GeoPositionTest, PositionAtADistanceLiesThatFarAlongTheHeading) {
    const GeoPosition origin(48.0, 11.0);
    for (std::int32_t heading : {0, 45000, 90000, 200000, 315000}) {
        SCOPED_TRACE(heading);
        const GeoPosition target = origin.getPositionAt(Distance(100000), Angle(heading));
        EXPECT_NEAR(origin.getDistance(target).getCount(), 100000, 100);
        EXPECT_NEAR(origin.getBearing(target).getCount(), heading, 100);
    }
}

// The segment runs east along the equator, so the foot of a position is simply its own longitude.
// The along value starts at -1 to show whether the method has written it.
class SegmentDistanceTest : public ::testing::Test {
protected:
    const GeoPosition start{0, 0};
    const GeoPosition end{0, 100000};
    Distance along{-1};
};

// The foot at longitude -500 is before the segment, so the nearest place is its start and not a
// point on the extended line.
TEST_F(SegmentDistanceTest, FootBeforeTheStartGivesTheStart) {
    const GeoPosition p(1000, -500);
    EXPECT_EQ(p.getDistanceToSegment(start, end, &along), p.getDistance(start));
    EXPECT_EQ(along.getCount(), 0);
}

// The foot at 100500 is 500 units past the end, so the result is the distance to the end and the
// along value is the whole segment.
TEST_F(SegmentDistanceTest, FootBeyondTheEndGivesTheEnd) {
    const GeoPosition p(1000, 100500);
    EXPECT_EQ(p.getDistanceToSegment(start, end, &along), p.getDistance(end));
    EXPECT_EQ(along, start.getDistance(end));
}

// The foot at 40000 lies between the ends, so the distance is measured straight to it and the
// along value from the start to it.
TEST_F(SegmentDistanceTest, FootInsideGivesThePerpendicular) {
    const GeoPosition p(1000, 40000);
    EXPECT_EQ(p.getDistanceToSegment(start, end, &along), p.getDistance(GeoPosition(0, 40000)));
    EXPECT_EQ(along, start.getDistance(GeoPosition(0, 40000)));
    // Without an along value only the distance is given.
    EXPECT_EQ(p.getDistanceToSegment(start, end), p.getDistance(GeoPosition(0, 40000)));
}

TEST_F(SegmentDistanceTest, NearThePoleTheSegmentEndsBeforeTheFoot) {
    const GeoPosition a(89.6, 0.0);
    const GeoPosition b(89.6, 1.0);
    const GeoPosition p(89.61, 0.5);
    EXPECT_EQ(p.getDistanceToSegment(a, b, &along), p.getDistance(b));
    EXPECT_EQ(along, a.getDistance(b));
}

// The code interleaves the bits of both coordinates, so the highest differing bit decides: bit 1
// of longitude 2 outranks bit 0 of latitude 1.
TEST(GeoPositionTest, MortonOrderAndRoundTrip) {
    const GeoPosition a(1, 0);
    const GeoPosition b(0, 2);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(b > a);
    EXPECT_FALSE(a < a);
    EXPECT_FALSE(a > a);
    // A negative longitude has its top bit set when read as unsigned, which puts -1 after 5.
    EXPECT_TRUE(GeoPosition(0, 5) < GeoPosition(0, -1));  // negative longitudes order last
    for (const GeoPosition& p : {GeoPosition(-1073741824, INT32_MIN), GeoPosition(1073741823, INT32_MAX),
                                 GeoPosition(-123456789, 987654321), GeoPosition(0, -1)}) {
        // The code holds each bit of both coordinates, so a position can be rebuilt from it
        // exactly, at the borders too.
        EXPECT_EQ(GeoPosition(p.getMortonCode()), p);
        // Latitude fits into 31 bits and longitude takes 32, so the top bit of the 64 stays free.
        EXPECT_EQ(p.getMortonCode() >> 63, 0u);
    }
}

}  // namespace
}}  // namespace geo::test
}}}}}  // namespace zel::nav::middleware::interface::types
