// Distance from a position to a GeoLine: the scan, the lower bounds and the best-first search.
#include "zel/nav/middleware/interface/types/geo/GeoLine.h"

#include "zel/common/errors/InvalidArgumentException.h"

#include <gtest/gtest.h>

#include <random>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace geo { namespace test {
namespace {

using Distance = GeoLine::Distance;
using zel::common::errors::InvalidArgumentException;

/// A straight line along the equator, points 10000 units apart.
GeoLine straightLine(int points) {
    GeoLine line;
    for (int i = 0; i < points; ++i) {
        // No length is given, so the line measures each step itself: 10000 units of longitude on
        // the equator are about 9330 cm.
        line.append(GeoPosition(0, i * 10000));
    }
    return line;
}

// Results of the three searches for one position. The fields ending in Along hold the way from the
// start of the line to the nearest place on it; onLine is that same quantity, returned directly by
// its own method.
struct Searches {
    Distance scan;
    Distance scanAlong;
    Distance nearest;
    Distance nearestAlong;
    Distance onLine;
};

Searches searchAll(const GeoLine& line, const GeoPosition& p) {
    // The start value -1 can't be a real result, so a search that leaves its output argument
    // unwritten shows up in the comparisons.
    Searches s{Distance(-1), Distance(-1), Distance(-1), Distance(-1), Distance(-1)};
    s.scan = line.getDistanceTo(p, &s.scanAlong);
    s.nearest = line.getNearestDistance(p, &s.nearestAlong);
    s.onLine = line.getDistanceOnLine(p);
    return s;
}

// With a single segment there is nothing to choose between, so distance and along value must agree
// exactly. The foot of (3000, 4000) on the equator is (0, 4000).
TEST(GeoLineDistanceTest, TwoPointLineGivesTheSameFromBothSearches) {
    const GeoLine line = straightLine(2);
    const Searches s = searchAll(line, GeoPosition(3000, 4000));
    EXPECT_EQ(s.scan, s.nearest);
    EXPECT_EQ(s.scanAlong, s.nearestAlong);
    EXPECT_EQ(s.onLine, s.scanAlong);
    EXPECT_EQ(s.scan, GeoPosition(3000, 4000).getDistance(GeoPosition(0, 4000)));
}

TEST(GeoLineDistanceTest, BesideTheThirdSegmentOfAStraightLine) {
    const GeoLine line = straightLine(12);
    const GeoPosition p(2000, 25000);  // beside the middle of the segment from point 2 to point 3
    const Searches s = searchAll(line, p);
    EXPECT_EQ(s.scan, s.nearest);
    EXPECT_EQ(s.scan, p.getDistance(GeoPosition(0, 25000)));
    // The expected value is added up in the same parts as the line: the cumulative length to point
    // 2, then the piece to the foot. Each part is cut to whole centimetres, so measuring 25000
    // units in one go could differ by a centimetre.
    const Distance expectedAlong = line.getDistance(2) + GeoPosition(0, 20000).getDistance(GeoPosition(0, 25000));
    EXPECT_EQ(s.scanAlong, expectedAlong);
    EXPECT_EQ(s.nearestAlong, expectedAlong);
    EXPECT_EQ(s.onLine, expectedAlong);
}

TEST(GeoLineDistanceTest, OnAVertexAndBeyondTheEnd) {
    const GeoLine line = straightLine(7);
    // Longitude 40000 is point 4, where two segments meet. Both searches must give the same along
    // value whichever of the two they settle on.
    const Searches onVertex = searchAll(line, GeoPosition(0, 40000));
    EXPECT_EQ(onVertex.scan.getCount(), 0);
    EXPECT_EQ(onVertex.nearest.getCount(), 0);
    EXPECT_EQ(onVertex.scanAlong, line.getDistance(4));
    EXPECT_EQ(onVertex.nearestAlong, line.getDistance(4));

    // The line ends at longitude 60000, so the foot falls past the end. The distance is then taken
    // to the last point and the along value is the full length.
    const GeoPosition beyond(0, 70000);
    const Searches past = searchAll(line, beyond);
    EXPECT_EQ(past.scan, beyond.getDistance(line.getGeoPosition(6)));
    EXPECT_EQ(past.nearest, past.scan);
    EXPECT_EQ(past.scanAlong, line.getDistance(-1));
    EXPECT_EQ(past.nearestAlong, line.getDistance(-1));
}

// A lower bound may be too small but not too large, since a search that skips ranges by their
// bound would otherwise discard the nearest one.
TEST(GeoLineDistanceTest, LowerBounds) {
    const GeoLine line = straightLine(5);
    const GeoPosition p(5000, 15000);
    // A range with first after last, or with an index past the last point 4, gives 0, a bound that
    // rules nothing out.
    EXPECT_EQ(line.getLowerBoundDistance(p, 3, 2).getCount(), 0);
    EXPECT_EQ(line.getLowerBoundDistance(p, 0, 5).getCount(), 0);
    // For one point or two neighbouring points the bound is the exact distance.
    EXPECT_EQ(line.getLowerBoundDistance(p, 2, 2), p.getDistance(line.getGeoPosition(2)));
    EXPECT_EQ(line.getLowerBoundDistance(p, 1, 2), p.getDistanceToSegment(line.getGeoPosition(1), line.getGeoPosition(2)));
    EXPECT_LE(line.getLowerBoundDistance(p).getCount(), line.getDistanceTo(p).getCount());
    // The general bound rests on the triangle inequality: going from one end to p and on to the
    // other end is at most the line's length plus twice the distance from p to the line. In rough
    // units 15811 + 25495 - 40000 leaves 1306, and half of it, 653, is well below the true 5000.
    const Distance sum = p.getDistance(line.getGeoPosition(0)) + p.getDistance(line.getGeoPosition(4));
    EXPECT_EQ(line.getLowerBoundDistance(p).getCount(), (sum - line.getDistance(-1)).getCount() / 2);
}

TEST(GeoLineDistanceTest, SearchesAgreeOnWindingLines) {
    // The fixed seed repeats the same lines on each run with the same standard library.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> coordinate(-200000, 200000);
    for (int round = 0; round < 50; ++round) {
        GeoLine line;
        // The lines have 3 to 22 points, so both short ranges and several levels of halving occur.
        for (int i = 0; i < 3 + round % 20; ++i) {
            line.append(GeoPosition(coordinate(random), coordinate(random)));
        }
        const GeoPosition p(coordinate(random), coordinate(random));
        const Searches s = searchAll(line, p);
        // The along values are left out of the comparison: a winding line can have two equally
        // near places with different ways to them.
        EXPECT_EQ(s.scan, s.nearest) << "round " << round;
    }
}

// These searches need at least one segment and throw for a single point. The bound with an
// explicit range is the exception: 0 to 0 names one existing point and gives its distance.
TEST(GeoLineDistanceTest, OnePointLineCannotBeSearched) {
    GeoLine line;
    line.append(GeoPosition(1, 1));
    const GeoPosition p(2, 2);
    EXPECT_THROW(line.getDistanceTo(p), InvalidArgumentException);
    EXPECT_THROW(line.getNearestDistance(p), InvalidArgumentException);
    EXPECT_THROW(line.getDistanceOnLine(p), InvalidArgumentException);
    EXPECT_THROW(line.getLowerBoundDistance(p), InvalidArgumentException);
    EXPECT_EQ(line.getLowerBoundDistance(p, 0, 0), p.getDistance(GeoPosition(1, 1)));
}

}  // namespace
}}  // namespace geo::test
}}}}}  // namespace zel::nav::middleware::interface::types
