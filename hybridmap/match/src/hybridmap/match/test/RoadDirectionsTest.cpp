// The road a derived heading is aligned with: the one road within reach whose allowed direction is
// within tolerance, none where roads of other directions fit as well or none fits.
#include "hybridmap/match/RoadDirections.h"

#include "hybridmap/match/Degrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace hybridmap::match {
namespace {

constexpr double kRoadsLat = 43.7;
constexpr double kRoadsLon = 7.4;

double lonOf(double east) { return kRoadsLon + east / metresPerDegreeEast(kRoadsLat); }
double latOf(double north) { return kRoadsLat + north / kMetresPerDegreeOnTheMeanSphere; }

osm::NetworkLink link(std::int64_t way, std::initializer_list<std::pair<double, double>> metres,
                          osm::LinkDirection direction = osm::LinkDirection::Both)
{
    osm::NetworkLink l;
    l.wayId = way;
    l.direction = direction;
    for (const auto& [east, north] : metres) {
        l.points.emplace_back(lonOf(east), latOf(north));
    }
    return l;
}

/// East-west road 1 along y = 0 (both ways) from x = -500 to 500, with a north-south road 2 crossing
/// it at x = 0; one-way road 3 eastward along y = 300; road 4 forking off road 1 at x = 300 by 8
/// degrees, two-way; a curve (road 5) of two pieces turning by 30 degrees at (0, -300).
osm::RoadNetwork network()
{
    osm::RoadNetwork n;
    n.links.push_back(link(1, {{-500, 0}, {0, 0}}));
    n.links.push_back(link(1, {{0, 0}, {500, 0}}));
    n.links.push_back(link(2, {{0, -100}, {0, 0}}));
    n.links.push_back(link(2, {{0, 0}, {0, 100}}));
    n.links.push_back(link(3, {{-500, 300}, {500, 300}}, osm::LinkDirection::Along));
    // A point `length` metres from (east, north) at `deg` north of east.
    const auto off = [](double east, double north, double length, double deg) {
        return std::make_pair(east + length * std::cos(deg * kRadiansPerDegree),
                              north + length * std::sin(deg * kRadiansPerDegree));
    };
    n.links.push_back(link(4, {{300, 0}, off(300, 0, 400, 8)}));
    n.links.push_back(link(6, {{-300, 0}, off(-300, 0, 400, 20)}));
    n.links.push_back(link(5, {{-200, -300}, {0, -300}, off(0, -300, 100, 30)}));
    return n;
}

struct Case {
    const char* what;
    double east;
    double north;
    double headingDeg;
    double reachM;
    double toleranceDeg;
    /// Negative: no road.
    double expectedDeg;
};

const Case kCases[] = {
    {"beside a straight road, the heading 15 degrees off", -400, 6, 75, 15, 30, 90},
    {"the same road driven the other way", -400, 6, 255, 15, 30, 270},
    {"a one-way road against its direction", -250, 305, 265, 15, 30, -1},
    {"a one-way road along it", -250, 295, 80, 15, 30, 90},
    {"the road beyond reach", -400, 20, 90, 15, 30, -1},
    {"the road's direction beyond tolerance", -400, 6, 50, 15, 30, -1},
    {"a crossing road near, its direction out of tolerance", 5, 3, 95, 15, 30, 90},
    {"at the crossing, a heading between both roads within tolerance of either", 3, 3, 45, 15, 50, -1},
    {"at a fork whose roads part by 8 degrees: one direction, the nearer road's", 310, 1, 92, 15, 30, 82},
    {"at a fork whose roads part by 20 degrees", -290, 1, 85, 15, 30, -1},
    {"on a curve, the nearest piece of each road counts", 50, -300 + 50 * std::tan(30 * kRadiansPerDegree) + 4, 55,
     15, 30, 60},
};

class RoadDirectionsCase : public ::testing::TestWithParam<Case> {};

TEST_P(RoadDirectionsCase, AlignsWithTheOneRoadThatFits)
{
    const Case c = GetParam();
    const osm::RoadNetwork roads = network();
    const RoadDirections directions(roads);
    TrackPoint point;
    point.lonDeg = lonOf(c.east);
    point.latDeg = latOf(c.north);
    point.headingDeg = c.headingDeg;
    point.reachM = c.reachM;
    point.toleranceDeg = c.toleranceDeg;
    const std::optional<double> aligned = directions.alignedHeading(point);
    if (c.expectedDeg < 0) {
        EXPECT_FALSE(aligned.has_value()) << c.what << ": " << aligned.value_or(-1);
    } else {
        ASSERT_TRUE(aligned.has_value()) << c.what;
        EXPECT_NEAR(std::remainder(*aligned - c.expectedDeg, 360.0), 0.0, 0.5) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RoadDirectionsCase, ::testing::ValuesIn(kCases));

TEST(RoadDirections, FindsAPieceLongerThanManyCellsAndNothingWithoutRoadsOrAKnownPosition)
{
    // A 5-km diagonal piece: found in its middle, where none of its points lies.
    osm::RoadNetwork roads;
    roads.links.push_back(link(1, {{0, 0}, {3535, 3535}}));
    const RoadDirections directions(roads);
    TrackPoint point;
    point.lonDeg = lonOf(1800);
    point.latDeg = latOf(1795);
    point.headingDeg = 40;
    point.reachM = 10;
    point.toleranceDeg = 20;
    const std::optional<double> aligned = directions.alignedHeading(point);
    ASSERT_TRUE(aligned.has_value());
    EXPECT_NEAR(*aligned, 45.0, 0.5);

    const osm::RoadNetwork none;
    EXPECT_FALSE(RoadDirections(none).alignedHeading(point).has_value());
    for (const double reach : {0.0, kMostReachM + 1}) {
        point.reachM = reach;
        EXPECT_FALSE(directions.alignedHeading(point).has_value()) << reach;
    }
    point.reachM = 10;
    point.latDeg = std::nan("");
    EXPECT_FALSE(directions.alignedHeading(point).has_value());
}

}  // namespace
}  // namespace hybridmap::match
