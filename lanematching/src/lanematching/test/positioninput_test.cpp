// The position input: sample acceptance, the prediction cases and the anchor of the last result.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lanematching/Geodesy.h"
#include "lanematching/core/position_input/PlainPredictions.h"
#include "lanematching/core/position_input/PositionInput.h"
#include "lanematching/core/position_input/PredictedPositionFill.h"

using namespace zel::nav::sdk::positioning::lanematching;
using core::position_input::PositionInput;
using core::position_input::Movement;
using core::position_input::SourcePosition;
namespace pi = core::position_input;

namespace {

// Checks how PositionInput turns samples of several sources and the last lane match result into
// one predicted position. The set calls only store a sample, while an add call may also produce an
// output, which takeNewPosition hands out once. A recent result can serve as the anchor of the
// prediction, and without one the track of the previous sample can be carried on. The helpers
// place points in metres north and east of one origin, so outputs are compared with expected
// points by distance. Further tests cover the field setters and the movement arithmetic.
const geos::geom::Coordinate kOrigin{10.0, 50.0};

/// A sample `north` metres north and `east` metres east of the origin.
SourcePosition sample(int64_t t, double north, double east = 0.0, double heading = 0.0, double speed = 10.0)
{
    // Goes north first and then east from there. The sample's fields are filled by position:
    // longitude, latitude, heading, speed, timestamp.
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
    // The fixed 20 m tell the vehicle position apart from the lane point, so a test can see which
    // of the two became the anchor.
    const geos::geom::Coordinate vehicle = destinationPoint(kOrigin, 90.0, 20.0);
    made.vehiclePosition = PredictedPosition{t, 0.0, vehicle.x, vehicle.y, 0.0, 0.0};
    return made;
}

double metresFrom(const PredictedPosition& p, const geos::geom::Coordinate& q)
{
    return geodesicDistance({p.longitude, p.latitude}, q);
}

geos::geom::Coordinate at(const SourcePosition& s) { return {s.longitude, s.latitude}; }

// One prediction case: feed drives a fresh input, and expected is a function, so its point is
// worked out only when the case is checked.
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
    // The order of calls within a feed matters, as the prediction depends on what is already
    // stored when the last sample arrives.
    const std::vector<Case> cases = {
        {"first source-1 sample: asMeasured", [](PositionInput& in) { in.addSource1Position(sample(1000, 5.0, 1.0)); },
         [] { return at(sample(0, 5.0, 1.0)); }, 1000, 1.0},
        {"recent result: fromLaneMatch projects the sample onto the track through the anchor",
         [](PositionInput& in) {
             // The anchor lies 2 m west with a track due north. The sample at 10 m north and 1 m
             // east has its foot on that track at 10 m north, still 2 m west.
             in.setLaneMatchResult(result(FULL_MATCH, 1000, -2.0));
             in.addSource1Position(sample(2000, 10.0, 1.0));
         },
         [] { return destinationPoint(destinationPoint(kOrigin, 90.0, -2.0), 0.0, 10.0); }, 2000, 1.0},
        {"previous sample: fromPrevious keeps the previous track",
         [](PositionInput& in) {
             // The first sample heads due north, so the 3 m by which the second lies east of its
             // track are dropped.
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
             // The age is 3500 - 1000 = 2500 ms, the first value that is too old.
             in.setLaneMatchResult(result(FULL_MATCH, 1000, -2.0));
             in.addSource1Position(sample(3500, 5.0, 1.0));
         },
         [] { return at(sample(0, 5.0, 1.0)); }, 3500, 1.0},
        {"state 4 anchors at its vehicle position",
         [](PositionInput& in) {
             // Sample and result share the time and the speed is 0, so the anchor does not move
             // and the output shows it plainly: 20 m east, not at the lane point 2 m west.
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
             // Stored without an output, so that the source 3 sample of the same time counts as
             // fresh; only the last call drives an output.
             in.setSource1Position(sample(2000, 5.0, 0.0, 10.0));
             in.addSource3Position(sample(2000, 4.0, 0.0, 0.0));  // fresh: only stored
             in.addSource1Position(sample(2000, 5.0, 0.0, 10.0));
         },
         [] { return at(sample(0, 5.0)); }, 2000, 1.0},
        {"a recent result and source 3: the anchor moved by source 3's displacement",
         [](PositionInput& in) {
             // Source 1 is stored first so that source 3 at 1000 ms is only stored, as the start
             // of its displacement. Its next sample comes 600 ms after source 1 and drives the
             // output itself.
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
             // Headings 359 and 1 put the mean to the test across north: plain averaging would
             // give 180 and send the position south.
             in.addSource1Position(sample(1000, 0.0, 1.0, 359.0, 10.0));
             // At 0 the output takes nothing from the point of the next sample, 1 m east; its
             // time, heading and speed still count.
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
        // Taking the position uses it up, so a second call without a new sample gives null.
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
    // With neither a result nor an earlier sample there is nothing to have moved from, so the
    // distance is NaN rather than 0.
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
    // Unlike the table case with a recent result as anchor, this output brings the new time
    // without a heading.
    EXPECT_TRUE(std::isnan(output->heading));
}

TEST(PositionInputTest, SameTimestampTwiceGivesNoNewPosition)
{
    PositionInput input;
    input.addSource1Position(sample(1000, 0.0));
    ASSERT_NE(nullptr, input.takeNewPosition());
    // The sample lies 5 m further north, but its timestamp equals that of the output, so it counts
    // as nothing new.
    input.addSource1Position(sample(1000, 5.0));
    EXPECT_EQ(nullptr, input.takeNewPosition());
}

TEST(PositionInputTest, JumpCheckReplacesTheOutputBeyond16m)
{
    PositionInput input;
    input.addSource1Position(sample(1000, 0.0));
    input.jumpCheck(sample(2000, 10.0, 0.0, 45.0));
    EXPECT_EQ(1000, input.output().timestamp);
    // Measured from the output of 1000 ms, because the sample 10 m away did not replace it: 17 m
    // is beyond the limit, whereas from that sample it would be only 7.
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
    // A result is recent for less than 2500 ms: 3499 - 1000 = 2499 passes and 2500 does not. After
    // that a result of state 0 comes back.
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
    // Moves the original on after the copy was made. A copy still reading this timestamp would
    // measure 1100 against 9000 and not against its own 1000.
    original.setSource1Position(sample(9000, 0.0));
    // 100 ms after the copy's own source-1 sample: fresh, so only stored.
    copy.addSource3Position(sample(1100, 1.0));
    EXPECT_EQ(nullptr, copy.takeNewPosition());
}

TEST(PositionInputTest, PrimarySourceMustBeOneToThree)
{
    core::position_input::PositionInputParams params;
    params.primarySource = 4;
    // The constructor itself refuses the value, so no input with such a primary source comes into
    // being.
    EXPECT_THROW(PositionInput{params}, std::invalid_argument);
}

TEST(PredictedPositionFillTest, InitialisersAndSetters)
{
    const SourcePosition s = sample(1000, 5.0, 1.0, 30.0);
    const PredictedPosition measured = pi::predictedPositionFrom(s);
    EXPECT_EQ(1000, measured.timestamp);
    EXPECT_EQ(30.0, measured.heading);
    EXPECT_EQ(s.longitude, measured.longitude);
    EXPECT_EQ(s.latitude, measured.latitude);
    // NaN stands for an absent value; it is unequal even to itself, so EXPECT_EQ could not test
    // for it.
    EXPECT_TRUE(std::isnan(measured.movementBearing));
    EXPECT_TRUE(std::isnan(measured.movementDistance));

    PredictedPosition moved = pi::predictedPositionFrom(s, Movement{90.0, 2.5});
    EXPECT_EQ(90.0, moved.movementBearing);
    EXPECT_EQ(2.5, moved.movementDistance);
    pi::clearMovement(moved);
    EXPECT_TRUE(std::isnan(moved.movementBearing));
    EXPECT_TRUE(std::isnan(moved.movementDistance));
    // The movement is set again so that clearing the point can be seen to leave movement and
    // heading alone.
    pi::setMovement(moved, {45.0, 1.0});
    pi::clearPoint(moved);
    EXPECT_TRUE(std::isnan(moved.longitude));
    EXPECT_TRUE(std::isnan(moved.latitude));
    EXPECT_EQ(30.0, moved.heading);
    EXPECT_EQ(45.0, moved.movementBearing);
    pi::clearHeading(moved);
    EXPECT_TRUE(std::isnan(moved.heading));
    pi::setHeading(moved, 10.0);
    pi::setPoint(moved, kOrigin);
    pi::setTimestamp(moved, 2000);
    EXPECT_EQ(10.0, moved.heading);
    EXPECT_EQ(kOrigin.x, moved.longitude);
    EXPECT_EQ(kOrigin.y, moved.latitude);
    EXPECT_EQ(2000, moved.timestamp);

    // Holds both ways to a time-only position to the same outcome: one built from a timestamp, the
    // other made from a fully filled position, where old values could remain.
    for (const PredictedPosition& timeOnly : {pi::predictedPositionAt(3000), [&] {
             PredictedPosition p = moved;
             pi::setTimestampOnly(p, 3000);
             return p;
         }()}) {
        EXPECT_EQ(3000, timeOnly.timestamp);
        EXPECT_TRUE(std::isnan(timeOnly.heading));
        EXPECT_TRUE(std::isnan(timeOnly.longitude));
        EXPECT_TRUE(std::isnan(timeOnly.latitude));
        EXPECT_TRUE(std::isnan(timeOnly.movementBearing));
        EXPECT_TRUE(std::isnan(timeOnly.movementDistance));
    }
}

TEST(PlainPredictionsTest, MovementsAndWhereTheyLead)
{
    struct Row {
        const char* name;
        Movement movement;
        double bearing;
        double distance;
    };
    // Distance is speed times elapsed time: (8 + 12) / 2 x 2 s = 20 m, and 10 m/s x 0.5 s = 5 m. A
    // negative time turns the distance negative, 20 m/s over -500 ms being -10 m, and leaves the
    // bearing as it is.
    const std::vector<Row> rows = {
        {"two samples: mean heading, mean speed over 2 s",
         pi::meanMovement(sample(1000, 0.0, 0.0, 80.0, 8.0), sample(3000, 0.0, 0.0, 100.0, 12.0)), 90.0, 20.0},
        {"two samples across north",
         pi::meanMovement(sample(1000, 0.0, 0.0, 350.0, 10.0), sample(1500, 0.0, 0.0, 10.0, 10.0)), 0.0, 5.0},
        {"one sample over 250 ms", pi::movementOver(sample(0, 0.0, 0.0, 45.0, 20.0), 250), 45.0, 5.0},
        {"one sample going back in time", pi::movementOver(sample(0, 0.0, 0.0, 45.0, 20.0), -500), 45.0, -10.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Compares the difference of the angles, so that 360 would pass as 0 in the row across
        // north.
        EXPECT_NEAR(0.0, angleDifferenceDeg(row.bearing, row.movement.bearing), 1e-9);
        EXPECT_NEAR(row.distance, row.movement.distance, 1e-9);
    }
    const geos::geom::Coordinate east = pi::destinationOf(kOrigin, {90.0, 100.0});
    EXPECT_NEAR(100.0, geodesicDistance(kOrigin, east), 0.5);
    EXPECT_NEAR(90.0, initialBearingDeg(kOrigin, east), 0.01);
}

TEST(PositionInputTest, HeadingOffsetFoldsIntoOneTurn)
{
    PositionInput input;
    EXPECT_TRUE(std::isnan(input.withHeadingOffset(10.0)));  // no offset yet
    // Source 1 heads 20 degrees right of source 3: the first offset update takes it whole.
    input.setSource1Position(sample(2000, 5.0, 0.0, 10.0));
    // The raw difference of the headings is 10 - 350 = -340, which is the same turn as 20.
    input.addSource3Position(sample(2000, 4.0, 0.0, 350.0));
    input.addSource1Position(sample(2000, 5.0, 0.0, 10.0));
    ASSERT_NEAR(20.0, input.predictor().headingOffset, 1e-9);
    struct Row {
        double heading;
        double turned;
    };
    // The sums are folded into 0 up to, but not including, 360: 350 + 20 gives 10, 340 + 20 gives
    // 0, -30 + 20 gives 350, and 700 + 20 gives 0 after two turns.
    for (const Row& row : {Row{0.0, 20.0}, Row{350.0, 10.0}, Row{340.0, 0.0}, Row{-30.0, 350.0}, Row{700.0, 0.0}}) {
        SCOPED_TRACE(row.heading);
        EXPECT_NEAR(row.turned, input.withHeadingOffset(row.heading), 1e-9);
    }
}

TEST(PositionInputTest, PreviousRecordsAndTheirTests)
{
    PositionInput input;
    input.setSource1Position(sample(1000, 0.0));
    EXPECT_FALSE(input.previous1Recent(1000));  // stored only: no previous record yet
    input.copyPrevious();
    EXPECT_TRUE(input.previous1Recent(1000));
    EXPECT_TRUE(input.previous1Recent(3500));   // 2500 ms: still recent
    // Exactly 2500 ms still counts for a previous sample, unlike for a lane match result, where
    // that age is too old.
    EXPECT_FALSE(input.previous1Recent(3501));
    EXPECT_FALSE(input.hasPrevious3Or2());

    input.setSource3Position(sample(1000, 0.0));
    // Storing is not enough; the sample becomes a previous record only through copyPrevious.
    EXPECT_FALSE(input.hasPrevious3Or2());
    input.copyPrevious();
    EXPECT_TRUE(input.hasPrevious3Or2());
    PositionInput second;
    second.addSource2Position(sample(1000, 0.0));  // neither primary nor secondary: only stored
    second.copyPrevious();
    // A source 2 record alone is enough here, without one of source 3.
    EXPECT_TRUE(second.hasPrevious3Or2());
}

TEST(PositionInputTest, UpdateFromACopyOfTheSample)
{
    // The previous sample 10 m south, a new one 3 m east of the track: fromPrevious keeps the
    // previous track, and the sample is not stored as source 1.
    PositionInput input;
    input.setBlendFactor(1.0);  // the foot on the track in full
    input.setSource1Position(sample(1000, 0.0));
    input.copyPrevious();
    input.updateSource12FromCopy(sample(2000, 10.0, 3.0));
    const PredictedPosition* output = input.takeNewPosition();
    ASSERT_NE(nullptr, output);
    EXPECT_EQ(2000, output->timestamp);
    EXPECT_LT(metresFrom(*output, at(sample(0, 10.0))), 0.05);
    // The previous record is again the stored source 1 of 1000 ms, not the sample.
    EXPECT_TRUE(input.previous1Recent(3500));
    // The record of 1000 ms is recent up to 3500. Had the sample of 2000 ms taken its place, 3501
    // would still be recent.
    EXPECT_FALSE(input.previous1Recent(3501));
}
