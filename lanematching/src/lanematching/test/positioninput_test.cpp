// The position input: sample acceptance, the prediction cases and the anchor of the last result.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lanematching/Geodesy.h"
#include "lanematching/core/position_input/PositionInput.h"

using namespace zel::nav::sdk::positioning::lanematching;
using core::position_input::PositionInput;
using core::position_input::SourcePosition;

namespace {

const geos::geom::Coordinate kOrigin{10.0, 50.0};

/// A sample `north` metres north and `east` metres east of the origin.
SourcePosition sample(int64_t t, double north, double east = 0.0, double heading = 0.0, double speed = 10.0)
{
    const geos::geom::Coordinate p = destinationPoint(destinationPoint(kOrigin, 0.0, north), 90.0, east);
    return {p.x, p.y, heading, speed, t};
}

/// A result of the state whose lane point lies `east` metres east of the origin and whose
/// vehicle position lies 20 m east of it.
LaneMatchResult result(int32_t state, int64_t t, double east = 0.0)
{
    LaneMatchResult made;
    made.state = state;
    const geos::geom::Coordinate lane = destinationPoint(kOrigin, 90.0, east);
    made.laneLongitude = lane.x;
    made.laneLatitude = lane.y;
    const geos::geom::Coordinate vehicle = destinationPoint(kOrigin, 90.0, 20.0);
    made.vehiclePosition = PredictedPosition{t, 0.0, vehicle.x, vehicle.y, 0.0, 0.0};
    return made;
}

double metresFrom(const PredictedPosition& p, const geos::geom::Coordinate& q)
{
    return geodesicDistance({p.longitude, p.latitude}, q);
}

geos::geom::Coordinate at(const SourcePosition& s) { return {s.longitude, s.latitude}; }

struct Case {
    std::string name;
    std::function<void(PositionInput&)> feed;
    /// Where the output must lie, and its timestamp.
    std::function<geos::geom::Coordinate()> expected;
    int64_t timestamp;
    double blendFactor;
};

}  // namespace

TEST(PositionInputTest, PredictionCases)
{
    const std::vector<Case> cases = {
        {"first source-1 sample: asMeasured", [](PositionInput& in) { in.addSource1Position(sample(1000, 5.0, 1.0)); },
         [] { return at(sample(0, 5.0, 1.0)); }, 1000, 1.0},
        {"recent result: fromLaneMatch projects the sample onto the track through the anchor",
         [](PositionInput& in) {
             in.setLaneMatchResult(result(FULL_MATCH, 1000, -2.0));
             in.addSource1Position(sample(2000, 10.0, 1.0));
         },
         [] { return destinationPoint(destinationPoint(kOrigin, 90.0, -2.0), 0.0, 10.0); }, 2000, 1.0},
        {"previous sample: fromPrevious keeps the previous track",
         [](PositionInput& in) {
             in.addSource1Position(sample(1000, 0.0));
             in.addSource1Position(sample(2000, 10.0, 3.0));
         },
         [] { return at(sample(0, 10.0)); }, 2000, 1.0},
        {"a result of state 3 is ignored",
         [](PositionInput& in) {
             in.setLaneMatchResult(result(FAILED_NO_POSITION_INFO, 1000, -2.0));
             in.addSource1Position(sample(1500, 5.0, 1.0));
         },
         [] { return at(sample(0, 5.0, 1.0)); }, 1500, 1.0},
        {"a result 2500 ms old is ignored",
         [](PositionInput& in) {
             in.setLaneMatchResult(result(FULL_MATCH, 1000, -2.0));
             in.addSource1Position(sample(3500, 5.0, 1.0));
         },
         [] { return at(sample(0, 5.0, 1.0)); }, 3500, 1.0},
        {"state 4 anchors at its vehicle position",
         [](PositionInput& in) {
             in.setLaneMatchResult(result(FAILED_NO_MAP, 1000, -2.0));
             in.addSource1Position(sample(1000, 0.0, 1.0, 0.0, 0.0));
         },
         [] { return destinationPoint(kOrigin, 90.0, 20.0); }, 1000, 1.0},
        {"state 5 anchors at its vehicle position",
         [](PositionInput& in) {
             in.setLaneMatchResult(result(NO_MATCH_BAD_FIT, 1000, -2.0));
             in.addSource1Position(sample(1000, 0.0, 1.0, 0.0, 0.0));
         },
         [] { return destinationPoint(kOrigin, 90.0, 20.0); }, 1000, 1.0},
        {"source 3 newer than the output: asMeasuredWithOffset",
         [](PositionInput& in) {
             in.setSource1Position(sample(2000, 5.0, 0.0, 10.0));
             in.addSource3Position(sample(2000, 4.0, 0.0, 0.0));  // fresh: only stored
             in.addSource1Position(sample(2000, 5.0, 0.0, 10.0));
         },
         [] { return at(sample(0, 5.0)); }, 2000, 1.0},
        {"a recent result and source 3: the anchor moved by source 3's displacement",
         [](PositionInput& in) {
             in.setSource1Position(sample(1000, 0.0));
             in.addSource3Position(sample(1000, 0.0));
             in.addSource1Position(sample(1000, 0.0));
             in.setLaneMatchResult(result(FULL_MATCH, 1000, 3.0));
             in.addSource3Position(sample(1600, 20.0));  // 20 m north of the last source-3 sample
         },
         [] { return destinationPoint(destinationPoint(kOrigin, 90.0, 3.0), 0.0, 20.0); }, 1600, 1.0},
        {"blendFactor 0: the position is R, moved by the mean speed along the mean heading",
         [](PositionInput& in) {
             in.setLaneMatchResult(result(FULL_MATCH, 1000, -2.0));
             in.addSource1Position(sample(1000, 0.0, 1.0, 359.0, 10.0));
             in.setBlendFactor(0.0);
             in.addSource1Position(sample(2000, 10.0, 1.0, 1.0, 10.0));
         },
         // 1 s at 10 m/s due north (the circular mean of 359 and 1 degrees).
         [] { return destinationPoint(destinationPoint(kOrigin, 90.0, -2.0), 0.0, 10.0); }, 2000, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PositionInput input;
        c.feed(input);
        const PredictedPosition* output = input.takeNewPosition();
        ASSERT_NE(nullptr, output);
        EXPECT_EQ(c.timestamp, output->timestamp);
        EXPECT_LT(metresFrom(*output, c.expected()), 0.05);
        EXPECT_DOUBLE_EQ(c.blendFactor, input.blendFactor());
        EXPECT_EQ(nullptr, input.takeNewPosition());
    }
}

TEST(PositionInputTest, MovementFromTheAnchor)
{
    PositionInput input;
    input.setLaneMatchResult(result(FULL_MATCH, 1000, -2.0));
    input.addSource1Position(sample(2000, 10.0, 1.0));
    const PredictedPosition& output = input.output();
    EXPECT_NEAR(10.0, output.movementDistance, 0.05);  // 1000 ms at 10 m/s
    EXPECT_NEAR(0.0, output.movementBearing, 0.1);

    PositionInput noAnchor;
    noAnchor.addSource1Position(sample(1000, 0.0));
    EXPECT_TRUE(std::isnan(noAnchor.output().movementDistance));
}

TEST(PositionInputTest, SourceThreeNearTheLastSourceOneSampleIsOnlyStored)
{
    PositionInput input;
    input.addSource1Position(sample(1000, 0.0));
    ASSERT_NE(nullptr, input.takeNewPosition());
    input.addSource3Position(sample(1100, 1.0));  // 100 ms after source 1: stored only
    EXPECT_EQ(nullptr, input.takeNewPosition());
    input.addSource3Position(sample(1400, 2.0));  // 400 ms: past the freshness, within the interval
    EXPECT_EQ(nullptr, input.takeNewPosition());
    input.addSource3Position(sample(1600, 3.0));  // drives the output: no position yet
    const PredictedPosition* output = input.takeNewPosition();
    ASSERT_NE(nullptr, output);
    EXPECT_EQ(1600, output->timestamp);
    EXPECT_TRUE(std::isnan(output->heading));
}

TEST(PositionInputTest, SameTimestampTwiceGivesNoNewPosition)
{
    PositionInput input;
    input.addSource1Position(sample(1000, 0.0));
    ASSERT_NE(nullptr, input.takeNewPosition());
    input.addSource1Position(sample(1000, 5.0));
    EXPECT_EQ(nullptr, input.takeNewPosition());
}

TEST(PositionInputTest, JumpCheckReplacesTheOutputBeyond16m)
{
    PositionInput input;
    input.addSource1Position(sample(1000, 0.0));
    input.jumpCheck(sample(2000, 10.0, 0.0, 45.0));
    EXPECT_EQ(1000, input.output().timestamp);
    input.jumpCheck(sample(3000, 17.0, 0.0, 45.0));
    EXPECT_EQ(3000, input.output().timestamp);
    EXPECT_DOUBLE_EQ(45.0, input.output().heading);
    EXPECT_LT(metresFrom(input.output(), at(sample(0, 17.0))), 1e-6);
}

TEST(PositionInputTest, RecentResultOnlyWithAPosition)
{
    PositionInput input;
    EXPECT_FALSE(input.hasRecentLaneMatchPosition(1000));
    input.setLaneMatchResult(result(MAP_ONLY_MATCH, 1000));
    EXPECT_TRUE(input.hasRecentLaneMatchPosition(3499));
    EXPECT_FALSE(input.hasRecentLaneMatchPosition(3500));
    EXPECT_EQ(MAP_ONLY_MATCH, input.getRecentLaneMatchResult(2000).state);
    EXPECT_EQ(0, input.getRecentLaneMatchResult(4000).state);
    input.setLaneMatchResult(result(FAILED_NO_POSITION_INFO, 1000));
    EXPECT_FALSE(input.hasRecentLaneMatchPosition(1500));
}

TEST(PositionInputTest, ACopyReadsItsOwnPrimaryTimestamp)
{
    PositionInput original;
    original.setSource1Position(sample(1000, 0.0));
    PositionInput copy(original);
    original.setSource1Position(sample(9000, 0.0));
    // 100 ms after the copy's own source-1 sample: fresh, so only stored.
    copy.addSource3Position(sample(1100, 1.0));
    EXPECT_EQ(nullptr, copy.takeNewPosition());
}

TEST(PositionInputTest, PrimarySourceMustBeOneToThree)
{
    core::position_input::PositionInputParams params;
    params.primarySource = 4;
    EXPECT_THROW(PositionInput{params}, std::invalid_argument);
}
