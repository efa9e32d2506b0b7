// GeoBox: normalisation, containment, intersection, growth, distances and outline.
#include "zel/nav/middleware/interface/types/geo/GeoBox.h"
#include "zel/nav/middleware/interface/types/geo/GeoLine.h"
#include "zel/nav/middleware/interface/types/geo/test/GeoTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace geo { namespace test {
namespace {

using Distance = GeoPosition::Distance;

// The integer constructor takes latitude, longitude, latitude, longitude and sorts each axis by
// itself: latitudes 10 and 5 change places while longitudes 20 and 30 stay. Width is the longitude
// span, 30 - 20 = 10, and height the latitude span, 10 - 5 = 5, in position units.
TEST(GeoBoxTest, NormalisesItsCorners) {
    const GeoBox box(10, 20, 5, 30);
    EXPECT_EQ(box.getSouthWest(), GeoPosition(5, 20));
    EXPECT_EQ(box.getNorthEast(), GeoPosition(10, 30));
    EXPECT_EQ(box.getSouthEast(), GeoPosition(5, 30));
    EXPECT_EQ(box.getNorthWest(), GeoPosition(10, 20));
    EXPECT_EQ(box.getWidth(), 10u);
    EXPECT_EQ(box.getHeight(), 5u);
    EXPECT_EQ(box.getArea(), 50u);
    // The middle latitude (5 + 10) / 2 is 7.5 and drops its fraction, giving 7.
    EXPECT_EQ(box.getCenter(), GeoPosition(7, 25));
    // With false as the last argument the corners are kept as given, so the south-west corner may
    // lie north-east of the other one.
    EXPECT_EQ(GeoBox(GeoPosition(10, 30), GeoPosition(5, 20), false).getSouthWest(), GeoPosition(10, 30));
    // A signed size runs from the given corner, width before height: longitude 30 - 10 = 20 and
    // latitude 10 - 5 = 5. The result is sorted again, so it equals the box above.
    EXPECT_EQ(GeoBox(GeoPosition(10, 30), -10, -5), box);
    // The plain integer is half the side: 100 - 50 to 100 + 50 on both axes. The constructor
    // taking a Distance reads it as the full side instead.
    EXPECT_EQ(GeoBox(GeoPosition(100, 100), 50), GeoBox(50, 50, 150, 150));
}

// The two tests treat the border differently: contains includes it, while intersects needs a
// shared area. Callers can't replace one by the other for boxes that merely touch.
TEST(GeoBoxTest, ContainsBorderButSharedEdgesDoNotIntersect) {
    const GeoBox box(0, 0, 100, 100);
    for (const GeoPosition& p : {GeoPosition(0, 0), GeoPosition(100, 100), GeoPosition(0, 50), GeoPosition(50, 50)}) {
        EXPECT_TRUE(box.contains(p));
    }
    EXPECT_FALSE(box.contains(GeoPosition(101, 50)));
    // The neighbours share the edge at longitude 100 here and the edge at latitude 100 in the next
    // check.
    EXPECT_FALSE(box.intersects(GeoBox(0, 100, 100, 200)));
    EXPECT_FALSE(box.intersects(GeoBox(100, 0, 200, 100)));
    EXPECT_TRUE(box.intersects(GeoBox(50, 50, 150, 150)));
    // A box lying wholly inside counts as intersecting although no edges cross.
    EXPECT_TRUE(box.intersects(GeoBox(10, 10, 20, 20)));
}

// Unlike the box against box test, a segment that merely touches the border counts as a hit.
TEST(GeoBoxTest, SegmentIntersection) {
    const GeoBox box(0, 0, 100, 100);
    EXPECT_TRUE(box.intersectsSegment(GeoPosition(50, -50), GeoPosition(50, 150)));   // crosses
    EXPECT_TRUE(box.intersectsSegment(GeoPosition(50, 50), GeoPosition(500, 500)));   // one end in
    // On this segment latitude + longitude is 210, while the corner (100, 100) sums to 200, so it
    // passes outside. Its bounding box does overlap the box, so comparing bounding boxes alone
    // would give the wrong answer.
    EXPECT_FALSE(box.intersectsSegment(GeoPosition(160, 50), GeoPosition(50, 160)));  // beside a corner
    // Here the sum is 200, so the segment meets the box in the single point (100, 100).
    EXPECT_TRUE(box.intersectsSegment(GeoPosition(150, 50), GeoPosition(50, 150)));   // through a corner
    EXPECT_FALSE(box.intersectsSegment(GeoPosition(-10, -50), GeoPosition(-10, 150))); // south of it
    // Both ends are outside, but with a sum of 170 the segment enters at (100, 70) and leaves at
    // (70, 100).
    EXPECT_TRUE(box.intersectsSegment(GeoPosition(120, 50), GeoPosition(50, 120)));   // cuts a corner
}

// A default box is the invalid one and acts as the empty start of a union: the first position
// becomes both corners, with nothing left over from the invalid values.
TEST(GeoBoxTest, GrowsFromTheInvalidBox) {
    GeoBox box;
    EXPECT_EQ(box, GeoBox::getInvalid());
    box.extendByPosition(GeoPosition(3, 4));
    EXPECT_EQ(box.getSouthWest(), GeoPosition(3, 4));
    EXPECT_EQ(box.getNorthEast(), GeoPosition(3, 4));
    const GeoBox before = box;
    // Extending by an invalid box must change nothing, or an empty partial result would spoil the
    // union.
    box.extend(GeoBox::getInvalid());
    EXPECT_EQ(box, before);
    // Each axis takes the smaller minimum and the larger maximum: latitudes -5 to 3, longitudes 4
    // to 20.
    box.extend(GeoBox(-5, 10, 1, 20));
    EXPECT_EQ(box, GeoBox(-5, 4, 3, 20));
    // The size is measured from the south-west corner (-5, 4), width first: longitude 4 + 100 =
    // 104 and latitude -5 + 200 = 195.
    box.setSize(100, 200);
    EXPECT_EQ(box.getNorthEast(), GeoPosition(195, 104));
}

// The nearest point depends on where the position lies: inside the box the distance is zero,
// diagonally outside it is that of the nearest corner, and beside an edge it is that of the edge.
TEST(GeoBoxTest, DistancesToAPosition) {
    const GeoBox box(GeoPosition(48.0, 11.0), GeoPosition(48.01, 11.01), true);
    EXPECT_EQ(box.getDistanceTo(GeoPosition(48.005, 11.005)).getCount(), 0);
    const GeoPosition southWestOfIt(47.99, 10.99);
    EXPECT_EQ(box.getDistanceTo(southWestOfIt), southWestOfIt.getDistance(box.getSouthWest()));
    const GeoPosition northOfIt(48.02, 11.005);
    // The longitude lies within the box, so what counts is the 0.01 degree of latitude to the
    // north edge, about 111133 cm.
    EXPECT_NEAR(box.getDistanceTo(northOfIt).getCount(), 111133, 50);
    // The largest distance belongs to the corner diagonally opposite the position.
    EXPECT_EQ(box.getMaxDistanceTo(southWestOfIt), southWestOfIt.getDistance(box.getNorthEast()));
}

// The Distance is the full side, 20000 cm, not half of it. The sides may be off by 20 cm, a
// thousandth, because the corners are stored in whole units.
TEST(GeoBoxTest, SquareAroundACentre) {
    const GeoPosition centre(48.0, 11.0);
    const GeoBox box(centre, Distance(20000));
    EXPECT_NEAR(box.getSouthWest().getDistance(box.getSouthEast()).getCount(), 20000, 20);
    EXPECT_NEAR(box.getSouthWest().getDistance(box.getNorthWest()).getCount(), 20000, 20);
    EXPECT_TRUE(box.contains(centre));
}

TEST(GeoBoxTest, OutlineIsAClosedRing) {
    const GeoBox box(GeoPosition(48.0, 11.0), GeoPosition(48.01, 11.02), true);
    const GeoLine outline = box.toGeoLine();
    // Four corners plus the repeated first one close the ring.
    ASSERT_EQ(outline.size(), 5u);
    EXPECT_EQ(outline.getGeoPosition(0), outline.getGeoPosition(4));
    const GeoPosition corners[] = {box.getSouthWest(), box.getSouthEast(), box.getNorthEast(),
                                   box.getNorthWest(), box.getSouthWest()};
    // Each leg is a whole number of centimetres, so the sum has to be built leg by leg, as the
    // line builds its cumulative length, for the exact comparison at the end to hold.
    std::int32_t perimeter = 0;
    for (std::size_t i = 0; i + 1 < std::size(corners); ++i) {
        EXPECT_EQ(outline.getGeoPosition(i), corners[i]);
        perimeter += corners[i].getDistance(corners[i + 1]).getCount();
    }
    // Index -1 asks for the last cumulative distance, which is the length of the whole ring.
    EXPECT_EQ(outline.getDistance(-1).getCount(), perimeter);
}

// Each corner is printed in the text form of GeoPosition: 0.52 degrees are 31.2 minutes, hence
// 31'12", and 0.405 degrees are 24.3 minutes, hence 24'18".
TEST(GeoBoxTest, PrintsBothCorners) {
    std::ostringstream out;
    out << GeoBox(GeoPosition(52.52, 13.405), GeoPosition(52.52, 13.405), false);
    EXPECT_EQ(out.str(), "SW: GeoPosition [Lat:52^31'12\", Lon:13^24'18\"], NE: GeoPosition [Lat:52^31'12\", "
                         "Lon:13^24'18\"]");
}

}  // namespace
}}  // namespace geo::test
}}}}}  // namespace zel::nav::middleware::interface::types
