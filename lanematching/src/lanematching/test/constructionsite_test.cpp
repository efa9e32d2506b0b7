// The construction-site tracker: yellow-line counting and the lane hold across segments.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "lanematching/ConstructionSiteTracker.h"
#include "roadfixture.h"

using namespace lmtest;
using core::dlm::Lane;
using core::dlm::LaneInfo;
using core::dlm::Segment;

// Drives the tracker with hand-filled LaneMatchDetails. Two lanes matter in each cycle:
// details->result holds the lane of the cycle before, and the separate LaneMatchResult holds the
// lane just matched, which the tracker may rewrite. cycle() feeds the yellow-line counters,
// hypotheses() supplies the positions the tracker can return to, and activate() brings the site on
// through ten yellow cycles. The details object is shared by all steps of a test, so crossings and
// the previous lane stay in place until a step overwrites them.
class ConstructionSiteTest : public ::testing::Test {
protected:
    /// One cycle with a camera crossing of the colour (3 yellow) and a FULL_MATCH on lane 1 of
    /// segment 1000 after a previous lane of 1000.
    void cycle(int32_t colour, int32_t state = FULL_MATCH)
    {
        // One crossing in use is enough, because the tracker judges a cycle by whether a crossing
        // in use is yellow. The crossing stays in details after the call, so a later direct
        // update() still sees this colour.
        details->bvCount = 1;
        details->bvCrossings[0].colour = colour;
        // Previous and current lane are both 1001, so the lane hold has nothing to move and only
        // the counters change.
        details->result.laneInfo = laneInfo(1000, 1);
        LaneMatchResult result;
        result.state = state;
        result.laneInfo = laneInfo(1000, 1);
        tracker.update(result, *details);
    }

    // The lane id is segment + index, which is what laneIndexOf reads back: segment 1000 with
    // index 2 gives lane 1002 and lane index 2.
    static LaneInfo laneInfo(uint64_t segment, uint64_t index)
    {
        LaneInfo info;
        info.segmentId = segment;
        info.laneId = segment + index;
        return info;
    }

    void hypotheses(const std::vector<LaneInfo>& lanes)
    {
        // pcpCount limits which entries are valid. Entries past it keep older contents, so a
        // shorter list hides the rest without clearing it.
        details->pcpCount = static_cast<uint32_t>(lanes.size());
        for (std::size_t i = 0; i < lanes.size(); ++i) {
            details->pcps[i] = PossibleCarPosition();
            details->pcps[i].index = static_cast<int16_t>(i);
            details->pcps[i].laneInfo = lanes[i];
            // Index and lateral position both equal the list position, so a test can tell from the
            // result which hypothesis was taken: 1 and 1.0 mean the second one.
            details->pcps[i].lateralPosition = static_cast<double>(i);
        }
    }

    // Ten cycles are exactly the number that switches the site on. The ASSERT ends only this
    // helper when it fails, not the test that called it. Afterwards details still holds a yellow
    // crossing and previous lane 1001.
    void activate()
    {
        for (int i = 0; i < 10; ++i) {
            cycle(3);
        }
        ASSERT_TRUE(tracker.siteActive());
    }

    // The road must stay declared before the tracker: members are built in declaration order, and
    // the tracker is built from road.provider.
    Road road;
    std::unique_ptr<LaneMatchDetails> details = std::make_unique<LaneMatchDetails>();
    ConstructionSiteTracker tracker{road.provider};
};

TEST_F(ConstructionSiteTest, TenYellowCyclesSwitchOnEightClearOnesOff)
{
    // Nine yellow cycles sit one below the switching point, so the check after the loop and the
    // tenth cycle together pin the limit at exactly ten.
    for (int i = 0; i < 9; ++i) {
        cycle(3);
    }
    EXPECT_FALSE(tracker.siteActive());
    cycle(3);
    EXPECT_TRUE(tracker.siteActive());
    // Seven clear cycles must leave the site on and the eighth must end it. Switching off also
    // returns both counters to zero, so the next site needs ten yellow cycles again.
    for (int i = 0; i < 7; ++i) {
        cycle(0);
    }
    EXPECT_TRUE(tracker.siteActive());
    cycle(0);
    EXPECT_FALSE(tracker.siteActive());
    EXPECT_EQ(0, tracker.yellowCount());
    EXPECT_EQ(0, tracker.clearCount());
}

TEST_F(ConstructionSiteTest, ClearCyclesCountOnlyAfterTwoYellowOnes)
{
    // With a single yellow cycle counted, twenty clear ones leave both counters alone: yellow
    // stays 1 and clear stays 0. A lone yellow reading is thus neither forgotten nor counted
    // against.
    cycle(3);
    for (int i = 0; i < 20; ++i) {
        cycle(0);
    }
    EXPECT_EQ(1, tracker.yellowCount());
    EXPECT_EQ(0, tracker.clearCount());
    // This is the second yellow cycle, which opens the clear count, so the clear cycle after it is
    // the first to register.
    cycle(3);
    cycle(0);
    EXPECT_EQ(1, tracker.clearCount());
}

TEST_F(ConstructionSiteTest, BadFitWithoutAPreviousLaneResets)
{
    activate();
    // A default LaneInfo stands for having no previous lane. The yellow crossing from activate()
    // is still in details, so the reset has to win over a yellow cycle.
    details->result.laneInfo = LaneInfo();
    LaneMatchResult result;
    result.state = NO_MATCH_BAD_FIT;
    // Calls the counting step alone, so the reset is shown to come from there and not from the
    // lane hold in update().
    tracker.countYellowLines(result, *details);
    EXPECT_FALSE(tracker.siteActive());
    EXPECT_EQ(0, tracker.yellowCount());
}

TEST_F(ConstructionSiteTest, FullMatchOnAnotherLaneReturnsToThePreviousLane)
{
    activate();
    details->result.laneInfo = laneInfo(1000, 1);
    // The previous lane 1001 is placed second, so index 1 and lateral position 1.0 in the result
    // prove that the hypothesis was found by its lane and not taken from the front.
    hypotheses({laneInfo(1000, 2), laneInfo(1000, 1)});
    LaneMatchResult result;
    result.state = FULL_MATCH;
    result.laneInfo = laneInfo(1000, 2);
    tracker.update(result, *details);
    EXPECT_EQ(CONSTRUCTION_SITE, result.state);
    EXPECT_EQ(1001u, result.laneInfo.laneId);
    EXPECT_EQ(1, result.index);
    EXPECT_DOUBLE_EQ(1.0, result.lateralPosition);

    // No hypothesis on the previous lane: the lane stays, the state is overridden.
    hypotheses({laneInfo(1000, 2)});
    // The result object is reused, and the update before left it as CONSTRUCTION_SITE on lane
    // 1001. State and lane must be set again to start from a full match on lane 1002.
    result.state = FULL_MATCH;
    result.laneInfo = laneInfo(1000, 2);
    tracker.update(result, *details);
    EXPECT_EQ(CONSTRUCTION_SITE, result.state);
    EXPECT_EQ(1002u, result.laneInfo.laneId);
}

TEST_F(ConstructionSiteTest, MapOnlyAfterAConstructionSiteTakesThePreviousLaneFromTheMap)
{
    activate();
    Segment* segment = road.addSegment(1000);
    // The three boundaries enclose two lanes 3.5 m wide with centres at 0 and 3.5 m, which are the
    // offsets used for the crossings below.
    road.addRoad(segment, {-1.75, 1.75, 5.25});
    // The ortho line has to be in details before update(), as here the previous lane is rebuilt
    // from map data and not from a hypothesis.
    core::ortho_intersection::orthoLineForPosition(road.params, road.frame->position, details->orthoLine);
    details->mapCount = 2;
    for (std::size_t i = 0; i < 2; ++i) {
        MapIntersectionInfo& crossing = details->mapCrossings[i];
        crossing.kind = MapIntersectionInfo::kCentreLine;
        crossing.laneInfo = segment->lanes[i]->getLaneInfo();
        const geos::geom::Coordinate point = road.pointAt(i == 0 ? 0.0 : 3.5);
        crossing.longitude = point.x;
        crossing.latitude = point.y;
    }
    // The cycle before must itself have ended as CONSTRUCTION_SITE, with the first lane as the
    // previous one. The current map-only match names the second lane.
    details->result.state = CONSTRUCTION_SITE;
    details->result.laneInfo = segment->lanes[0]->getLaneInfo();
    // None of the three hypotheses lies on the previous lane, so it can come only from the map
    // crossings. The list must then shrink from three entries to the single one on that lane.
    hypotheses({segment->lanes[1]->getLaneInfo(), segment->lanes[1]->getLaneInfo(), segment->lanes[1]->getLaneInfo()});
    LaneMatchResult result;
    result.state = MAP_ONLY_MATCH;
    result.laneInfo = segment->lanes[1]->getLaneInfo();
    tracker.update(result, *details);
    EXPECT_EQ(CONSTRUCTION_SITE, result.state);
    EXPECT_EQ(segment->lanes[0]->id, result.laneInfo.laneId);
    ASSERT_EQ(1u, details->pcpCount);
    EXPECT_EQ(segment->lanes[0]->id, details->pcps[0].laneInfo.laneId);
    // The first lane's centre is at offset 0, where the vehicle stands, so the lane position must
    // come out within 5 cm of it.
    EXPECT_LT(geodesicDistance(road.vehicle, {result.laneLongitude, result.laneLatitude}), 0.05);
}

TEST_F(ConstructionSiteTest, CarriedFromTwoToThreeLanesAlongTheSuccessor)
{
    // Segment 1000 with lanes 1000, 1001; segment 2000 with 2000, 2001, 2002; lane 1001 leads
    // into 2002 only.
    Segment* before = road.addSegment(1000);
    Segment* after = road.addSegment(2000);
    for (uint64_t k = 0; k < 2; ++k) {
        auto* lane = new Lane();
        lane->id = 1000 + k;
        lane->segment = before;
        // Lane 1000 ends in connection 10 and lane 1001 in connection 11. Lanes join where one's
        // toConnection equals the other's fromConnection.
        lane->toConnection = static_cast<uint16_t>(10 + k);
        before->addLane(lane);
    }
    for (uint64_t k = 0; k < 3; ++k) {
        auto* lane = new Lane();
        lane->id = 2000 + k;
        lane->segment = after;
        // Gives lanes 2000 and 2001 the connections 20 and 21, which match neither 10 nor 11. Only
        // lane 2002 starts at 11, so lane 1001 has a single successor.
        lane->fromConnection = static_cast<uint16_t>(k == 2 ? 11 : 20 + k);
        after->addLane(lane);
    }
    // The provider gets the segments only now, after all lanes and connections are in place, and
    // before the tracker is asked to follow them.
    road.provider.setSegments(road.segments.list);
    const LaneInfo previous = before->lanes[1]->getLaneInfo();
    const std::vector<LaneInfo> candidates = {after->lanes[0]->getLaneInfo(), after->lanes[1]->getLaneInfo(),
                                              after->lanes[2]->getLaneInfo()};
    // The current match is lane index 0 and the previous one index 1, in different segments, so a
    // carry is due. Lane 1001 leads through connection 11 to lane 2002, the candidate at position
    // 2.
    const ConstructionSiteTracker::Carry carry =
        tracker.carryLaneAcrossSegments(after->lanes[0]->getLaneInfo(), previous, candidates);
    EXPECT_TRUE(carry.carried);
    EXPECT_EQ(2, carry.candidate);

    // Same lane index on both sides, or the same segment: nothing to carry.
    EXPECT_FALSE(tracker.carryLaneAcrossSegments(after->lanes[1]->getLaneInfo(), previous, candidates).carried);
    EXPECT_FALSE(tracker.carryLaneAcrossSegments(before->lanes[0]->getLaneInfo(), previous, candidates).carried);
    // From three lanes back to two, lane 1000 with three predecessors: the candidate of index 2 - 1.
    const ConstructionSiteTracker::Carry narrowing =
        tracker.carryLaneAcrossSegments(before->lanes[0]->getLaneInfo(), after->lanes[2]->getLaneInfo(),
                                        {before->lanes[0]->getLaneInfo(), before->lanes[1]->getLaneInfo()});
    EXPECT_EQ(1, narrowing.candidate);
}

TEST_F(ConstructionSiteTest, ResetAndSwitchingTheSite)
{
    activate();
    tracker.reset();
    EXPECT_FALSE(tracker.siteActive());
    EXPECT_EQ(0, tracker.yellowCount());
    EXPECT_EQ(0, tracker.clearCount());

    // Two yellow cycles are the least that let clear cycles count, so both counters are above zero
    // and each call of setSiteActive shows which one it clears.
    cycle(3);
    cycle(3);
    for (int i = 0; i < 3; ++i) {
        cycle(0);
    }
    ASSERT_EQ(2, tracker.yellowCount());
    ASSERT_EQ(3, tracker.clearCount());
    tracker.setSiteActive(false);  // off: the yellow count starts again
    EXPECT_FALSE(tracker.siteActive());
    EXPECT_EQ(0, tracker.yellowCount());
    EXPECT_EQ(3, tracker.clearCount());
    tracker.setSiteActive(true);  // on: the clear count starts again
    EXPECT_TRUE(tracker.siteActive());
    EXPECT_EQ(0, tracker.clearCount());
    // Switched on by hand, the site holds the lane like one switched on by the yellow lines.
    hypotheses({laneInfo(1000, 2), laneInfo(1000, 1)});
    // The previous lane is still 1001 from the last cycle(). holdLane is called directly, so no
    // counting takes place that could switch the site again.
    LaneMatchResult result;
    result.state = FULL_MATCH;
    result.laneInfo = laneInfo(1000, 2);
    tracker.holdLane(result, *details);
    EXPECT_EQ(CONSTRUCTION_SITE, result.state);
    EXPECT_EQ(1001u, result.laneInfo.laneId);
}

TEST_F(ConstructionSiteTest, ACycleCountsWhenAnyCrossingInUseIsYellow)
{
    // The rows share one tracker, so the yellow count adds up over them: 0, 0, 1, 1.
    struct Row {
        const char* name;
        std::vector<int32_t> colours;
        uint32_t inUse;
        bool counted;
    };
    const std::vector<Row> rows = {
        {"no crossing", {}, 0, false},
        {"white and blue", {0, 1}, 2, false},
        {"one yellow of two", {0, 3}, 2, true},
        {"yellow only past the crossings in use", {0, 3}, 1, false},
    };
    uint8_t expected = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (std::size_t i = 0; i < row.colours.size(); ++i) {
            details->bvCrossings[i].colour = row.colours[i];
        }
        // Set after the colours: in the last row a yellow crossing is stored at position 1 but
        // only position 0 is in use, so the cycle must not count.
        details->bvCount = row.inUse;
        EXPECT_EQ(row.counted, tracker.countYellowCycle(*details));
        expected = static_cast<uint8_t>(expected + (row.counted ? 1 : 0));
        EXPECT_EQ(expected, tracker.yellowCount());
    }
    EXPECT_FALSE(tracker.siteActive());  // counting alone switches nothing
}

TEST_F(ConstructionSiteTest, KeepingThePreviousLaneOnlyWithinOneSegment)
{
    // Lane is the lane id expected afterwards, whether or not the result was moved. Segment 1001
    // with index 5 gives 1006, which must survive unchanged.
    struct Row {
        const char* name;
        LaneInfo current;
        bool kept;
        uint64_t lane;
    };
    const std::vector<Row> rows = {
        {"another lane of the segment", laneInfo(1000, 2), true, 1001},
        {"the previous lane already", laneInfo(1000, 1), false, 1001},
        {"a lane of another segment", laneInfo(1001, 5), false, 1006},
    };
    details->result.laneInfo = laneInfo(1000, 1);
    hypotheses({laneInfo(1000, 2), laneInfo(1000, 1)});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LaneMatchResult result;
        result.laneInfo = row.current;
        EXPECT_EQ(row.kept, ConstructionSiteTracker::keepPreviousLaneInSameSegment(result, *details));
        EXPECT_EQ(row.lane, result.laneInfo.laneId);
        // A result that was not moved keeps its initial index -1. A moved one takes index 1, the
        // place of lane 1001 among the hypotheses.
        EXPECT_EQ(row.kept ? 1 : -1, result.index);
    }
    // Unguarded, a result in another segment also returns to the hypothesis on the previous lane.
    LaneMatchResult result;
    // Same input as the third row above, but keepPreviousLane has no segment check, so the caller
    // must make sure that both lanes belong together.
    result.laneInfo = laneInfo(1001, 5);
    EXPECT_TRUE(ConstructionSiteTracker::keepPreviousLane(result, *details));
    EXPECT_EQ(1001u, result.laneInfo.laneId);
    EXPECT_EQ(1000u, result.laneInfo.segmentId);
}

// Every field set here carries a value of its own, so a swapped or forgotten copy shows up. Only
// the score changes, from 12.5 to 0.
TEST(LanePartTest, AHypothesisWithScoreZero)
{
    PossibleCarPosition pcp;
    pcp.index = 4;
    pcp.score = 12.5;
    pcp.longitude = 10.1;
    pcp.latitude = 50.2;
    pcp.lateralPosition = -1.75;
    pcp.laneInfo.laneId = 1002;
    pcp.laneInfo.segmentId = 1000;
    const PossibleCarPosition part = ConstructionSiteTracker::lanePartOf(pcp);
    EXPECT_EQ(0.0, part.score);
    EXPECT_EQ(4, part.index);
    EXPECT_EQ(10.1, part.longitude);
    EXPECT_EQ(50.2, part.latitude);
    EXPECT_EQ(-1.75, part.lateralPosition);
    EXPECT_EQ(1002u, part.laneInfo.laneId);
    EXPECT_EQ(1000u, part.laneInfo.segmentId);
}

// The index is the low byte of laneId - segmentId read as signed. 999 - 1000 wraps to a number
// whose low byte is 0xFF, hence -1, and a difference of 130 is 0x82, hence -126. Indices above 127
// therefore turn negative.
TEST(LaneIndexTest, LowByteOfTheIdDifference)
{
    struct Row {
        uint64_t lane;
        uint64_t segment;
        int8_t index;
    };
    for (const Row& row : {Row{123405601701, 123405601700, 1}, Row{1000, 1000, 0}, Row{999, 1000, -1},
                           Row{1000 + 130, 1000, -126}}) {
        LaneInfo info;
        info.laneId = row.lane;
        info.segmentId = row.segment;
        EXPECT_EQ(row.index, laneIndexOf(info));
    }
}
