// The map-only match: the unique lane, tracking of the previous lane and dead reckoning.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "lanematching/Geodesy.h"
#include "lanematching/LineFunctions.h"
#include "lanematching/core/central/CoreFunction.h"
#include "lanematching/core/matching/MapOnlyMatch.h"
#include "roadfixture.h"

using namespace lmtest;
using core::dlm::Lane;
using core::dlm::Segment;
using core::matching::MapOnlyMatch;
using core::matching::MapOnlyMatchParams;

// Runs the map-only match on small synthetic roads, with lanes placed by their offset in metres
// from the vehicle. A test builds its road, may call previous() to write an earlier result into
// the frame, and then calls match(). That computes the details with the earlier state cleared,
// puts the earlier result back and runs MapOnlyMatch on them. Tests that need several roads swap
// the segment list into a second Road, so that the next road starts empty.
class MapOnlyTest : public ::testing::Test {
protected:
    /// The previous result: a lane of the segment (0: none), its state and probability, its
    /// lane point at the vehicle.
    void previous(int32_t state, double probability, const Lane* lane, uint64_t segmentId = 0)
    {
        LaneMatchResult& result = road.frame->result;
        result.state = state;
        result.probability = probability;
        // The earlier lane point is the vehicle's own position, so the car has not moved away from
        // it.
        result.laneLongitude = road.vehicle.x;
        result.laneLatitude = road.vehicle.y;
        // Id 999 stands for a lane that can no longer be found, while the segment id may still
        // name an existing segment.
        result.laneInfo.laneId = lane != nullptr ? lane->id : 999;
        result.laneInfo.segmentId = lane != nullptr ? lane->segment->id : segmentId;
    }

    LaneMatchResult match(const MapOnlyMatchParams& params = MapOnlyMatchParams())
    {
        // The crossings of all current segments, whatever the previous lane.
        const LaneMatchResult kept = road.frame->result;
        // Must be cleared before CoreFunction runs, or the earlier match could narrow the segments
        // it looks at.
        road.frame->result.state = 0;
        core::central::CoreFunction core(road.params, road.provider);
        *road.details = core.calculate(*road.frame);
        // The match reads the earlier result from the details, so it has to be back there before
        // the call. Restoring the frame too lets a second match() in the same test start from the
        // same earlier result.
        road.frame->result = kept;
        road.details->result = kept;
        return MapOnlyMatch(road.provider, params).match(*road.details);
    }

    Road road;
};

TEST_F(MapOnlyTest, UniqueLane)
{
    // Two boundaries, 1.75 m to either side, make one lane 3.5 m wide with the vehicle in its
    // middle.
    road.addRoad(road.addSegment(100), {-1.75, 1.75});
    LaneMatchResult result = match();
    EXPECT_EQ(MAP_ONLY_MATCH, result.state);
    EXPECT_DOUBLE_EQ(0.75, result.probability);
    EXPECT_EQ(0, result.index);
    EXPECT_EQ(road.segments.list[0]->lanes[0]->id, result.laneInfo.laneId);
    EXPECT_LT(geodesicDistance(road.vehicle, {result.laneLongitude, result.laneLatitude}), 0.05);
    EXPECT_EQ(1000, result.vehiclePosition.timestamp);

    previous(FULL_MATCH, 0.6, road.segments.list[0]->lanes[0]);
    result = match();
    EXPECT_EQ(MAP_ONLY_MATCH, result.state);
    // With an earlier match the probability of 0.6 is carried on, instead of the 0.75 given
    // without one.
    EXPECT_DOUBLE_EQ(0.6, result.probability);
}

TEST_F(MapOnlyTest, TwoLanesWithoutAPreviousLane)
{
    // Three boundaries make two lanes. The car is in the first, but with two candidates and no
    // earlier lane there is no unique answer.
    road.addRoad(road.addSegment(100), {-1.75, 1.75, 5.25});
    const LaneMatchResult result = match();
    EXPECT_EQ(NO_MATCH_BAD_FIT, result.state);
    // The probability is NaN, which compares unequal even to itself, so it needs isnan.
    EXPECT_TRUE(std::isnan(result.probability));
    EXPECT_EQ(-1, result.index);
}

TEST_F(MapOnlyTest, DeadReckoningDecaysTheProbability)
{
    road.addRoad(road.addSegment(100), {-1.75, 1.75, 5.25});
    struct Row {
        double previous;
        double probability;
        int32_t state;
    };
    // Each step costs 0.04: 0.6 becomes 0.56 and 0.08 becomes 0.04, which is too low for a match.
    // 0.02 would become -0.02 and stops at 0.
    for (const Row& row : {Row{0.6, 0.56, MAP_ONLY_MATCH}, Row{0.08, 0.04, NO_MATCH_POOR_PROB},
                           Row{0.02, 0.0, NO_MATCH_POOR_PROB}}) {
        SCOPED_TRACE(row.previous);
        previous(FULL_MATCH, row.previous, nullptr, 100);  // the previous lane is gone
        const LaneMatchResult result = match();
        EXPECT_EQ(row.state, result.state);
        EXPECT_NEAR(row.probability, result.probability, 1e-12);
        // The near-lane search finds the lane under the car.
        EXPECT_EQ(road.segments.list[0]->lanes[0]->id, result.laneInfo.laneId);
    }
}

TEST_F(MapOnlyTest, DeadReckoningByTheVehiclePosition)
{
    MapOnlyMatchParams params;
    params.deadReckoningMode = 1;
    road.addRoad(road.addSegment(100), {-1.75, 1.75, 5.25});
    previous(FULL_MATCH, 0.6, nullptr, 100);
    LaneMatchResult result = match(params);
    EXPECT_EQ(MAP_ONLY_MATCH, result.state);
    EXPECT_EQ(-1, result.index);
    EXPECT_EQ(road.segments.list[0]->lanes[0]->id, result.laneInfo.laneId);
    // In this mode the lane point is exactly the vehicle position, not a point on the centre line.
    EXPECT_DOUBLE_EQ(road.vehicle.x, result.laneLongitude);

    // The car left of the first boundary: no lane beside it.
    Road other;
    // Moves the first road's segments into the other Road, which keeps them until the test ends,
    // and leaves the list empty for the next road.
    std::swap(road.segments.list, other.segments.list);
    // The first boundary is 1 m to the right of the car, so both lanes lie beside it and none
    // contains it.
    road.addRoad(road.addSegment(200), {1.0, 4.5, 8.0});
    previous(FULL_MATCH, 0.6, nullptr, 200);
    result = match(params);
    EXPECT_EQ(FAILED_NO_MAP, result.state);
    EXPECT_TRUE(std::isnan(result.probability));

    params.deadReckoningMode = 3;
    result = match(params);
    EXPECT_EQ(0, result.state);
}

TEST_F(MapOnlyTest, TrackingFailsWhenANeighbourIsReachable)
{
    struct Row {
        int32_t between;
        bool strict;
        double probability;  // 0.6 tracked, 0.56 carried by dead reckoning
    };
    // The marking between the lanes decides. Types 1 and 3 let the car reach the neighbour, so
    // tracking gives way to dead reckoning and 0.6 drops to 0.56. Type 12 does not, and in strict
    // mode neither does type 3, so 0.6 is kept. This agrees with markingTypeTest in the mapping
    // table test.
    for (const Row& row : {Row{1, false, 0.56}, Row{12, false, 0.6}, Row{3, false, 0.56}, Row{3, true, 0.6}}) {
        SCOPED_TRACE(row.between);
        Road fresh;
        std::swap(road.segments.list, fresh.segments.list);
        Segment* segment = road.addSegment(300);
        // The left lane is under the car. Its right boundary and the neighbour's left one must
        // carry the same marking, as they are the same line.
        Lane* left = road.addLane(segment, 0.0, {{-1.75, 1}}, {{1.75, row.between}});
        road.addLane(segment, 3.5, {{1.75, row.between}}, {{5.25, 1}});
        previous(FULL_MATCH, 0.6, left);
        MapOnlyMatchParams params;
        params.strict = row.strict ? 1 : 0;
        const LaneMatchResult result = match(params);
        EXPECT_EQ(MAP_ONLY_MATCH, result.state);
        EXPECT_NEAR(row.probability, result.probability, 1e-12);
        EXPECT_EQ(left->id, result.laneInfo.laneId);
    }
}

TEST_F(MapOnlyTest, FollowingStopsAfterSixLanes)
{
    // A chain of single successors, each in its own segment; only lane `crossing` runs past the car.
    for (int crossing : {6, 7}) {
        SCOPED_TRACE(crossing);
        Road fresh;
        std::swap(road.segments.list, fresh.segments.list);
        uint64_t first = 0;
        for (int k = 1; k <= crossing; ++k) {
            Segment* segment = road.addSegment(static_cast<uint64_t>(k) * 1000);
            auto* lane = new Lane();
            lane->id = segment->id;
            lane->laneType = 1;
            lane->segment = segment;
            lane->fromConnection = static_cast<uint16_t>(k);
            // Lane k ends at the connection where lane k + 1 starts, which gives each lane a
            // single successor.
            lane->toConnection = static_cast<uint16_t>(k + 1);
            // The other lanes are centred at least 250 m north and reach 20 m either way, so only
            // the last one of the chain can be found at the car.
            const double north = k == crossing ? 0.0 : 200.0 + 50.0 * k;
            const geos::geom::Coordinate centre = destinationPoint(road.vehicle, 0.0, north);
            lane->centreLine = lineFromTwoPoints(destinationPoint(centre, 0.0, -20.0), destinationPoint(centre, 0.0, 20.0));
            segment->addLane(lane);
            first = first == 0 ? lane->id : first;
        }
        // These lanes are built by hand, so the provider gets the list only once the chain is
        // complete.
        road.provider.setSegments(road.segments.list);
        // Replaces the details with fresh ones that hold just the position, so no earlier result
        // affects the search, and passes them on in the same expression.
        const auto found = MapOnlyMatch(road.provider).followLane(first, 5.0, *road.details = [&] {
            LaneMatchDetails details;
            details.position = road.frame->position;
            return details;
        }());
        // The sixth lane of the chain is still found and the seventh is not.
        EXPECT_EQ(crossing == 6, found.has_value());
    }
}

TEST_F(MapOnlyTest, NarrowLanesConsumeNoDistance)
{
    // Three lanes one after the other northwards: 10 m, a narrow 10 m one, 40 m.
    Segment* segment = road.addSegment(100);
    std::vector<Lane*> sequence;
    double start = -30.0;
    for (const auto& [length, width] : std::vector<std::pair<double, double>>{{10.0, 3.5}, {10.0, 1.0}, {40.0, 3.5}}) {
        auto* lane = new Lane();
        lane->laneType = 1;
        lane->width = width;
        lane->segment = segment;
        lane->centreLine = lineFromTwoPoints(destinationPoint(road.vehicle, 0.0, start),
                                             destinationPoint(road.vehicle, 0.0, start + length));
        segment->addLane(lane);
        sequence.push_back(lane);
        start += length;
    }
    auto details = std::make_unique<LaneMatchDetails>();
    details->position = road.frame->position;
    // From 30 m south, the first lane uses up 10 of the 15 m and the narrow one none, so the last
    // 5 m fall into the third lane, which starts at -10 m. If the narrow lane counted, the point
    // would stay inside it at -15 m.
    details->position.movementDistance = 15.0;
    const geos::geom::Coordinate previousPoint = destinationPoint(road.vehicle, 0.0, -30.0);
    details->result.laneLongitude = previousPoint.x;
    details->result.laneLatitude = previousPoint.y;
    const auto predicted = MapOnlyMatch(road.provider).predict(sequence, *details);
    ASSERT_TRUE(predicted.has_value());
    EXPECT_EQ(sequence[2], predicted->lane);
    // The predicted point is at -5 m, halfway between the start of the third lane and the vehicle,
    // so it is 5 m from both.
    EXPECT_NEAR(5.0, geodesicDistance(destinationPoint(road.vehicle, 0.0, -10.0), predicted->point), 0.05);
    EXPECT_NEAR(5.0, predicted->distance, 0.05);
    EXPECT_NEAR(0.0, predicted->headingDifference, 0.01);

    sequence[0]->laneType = 4;  // a first lane that is not drivable predicts nothing
    EXPECT_FALSE(MapOnlyMatch(road.provider).predict(sequence, *details).has_value());
}
