// The lane data provider's queries over hand-built segments.
#include <gtest/gtest.h>

#include "lanematching/Geodesy.h"
#include "lanematching/GeometryFactory.h"
#include "lanematching/LaneDataProvider.h"
#include "lanematching/LaneMatchRecords.h"
#include "lanematching/LineFunctions.h"
#include "lanemodelfixture.h"

using namespace lmtest;
using core::dlm::Lane;
using core::dlm::Segment;

// Checks id lookups, connection queries, state filtering and lane sequences against small
// hand-built road models. Tests call segment(), which builds a segment with its lanes, appends it
// to the shared list and hands the whole list to the provider, so creation order is the order the
// provider gets. Several expected results depend on that order, for example which of two equal
// lane ids is found. The list owns the raw pointers and frees them at the end, while the provider
// is only queried.
class LaneDataProviderTest : public ::testing::Test {
protected:
    /// A segment with lanes (id, from, to); a centre line 40 m north from (10, 50) on each.
    Segment* segment(uint64_t id, std::vector<std::tuple<uint64_t, uint16_t, uint16_t>> lanes,
                     int32_t state = Segment::kAhead)
    {
        // The segment belongs to segments.list once it is pushed there, and the destructor of
        // Segments frees it. A test must not delete it.
        auto* made = new Segment(id, 5, 6);
        made->state = state;
        segments.list.push_back(made);
        for (const auto& [laneId, from, to] : lanes) {
            auto* lane = new Lane();
            lane->id = laneId;
            lane->fromConnection = from;
            lane->toConnection = to;
            lane->segment = made;
            // Each lane gets the same 40 m line, so lanes are told apart by ids and connections,
            // not by position. The stored length is set separately and a test can change it alone.
            lane->centreLine = lineFromTwoPoints(start, destinationPoint(start, 0.0, 40.0));
            lane->length = 40.0;
            made->addLane(lane);
        }
        // Runs after the lanes are attached, so the provider is not handed a segment that is still
        // being filled.
        provider.setSegments(segments.list);
        return made;
    }

    // Members are destroyed in reverse order, so the provider goes before the segments it was
    // given.
    const geos::geom::Coordinate start{10.0, 50.0};
    Segments segments;
    LaneDataProvider provider;
};

TEST_F(LaneDataProviderTest, EmptyProviderAnswersNothing)
{
    const Lane lane;
    const auto frame = std::make_unique<LaneMatchFrame>();
    // A valid, non-empty area, so the empty answer below comes from the missing segments and not
    // from the area.
    const auto area = lineFromTwoPoints(start, {10.1, 50.1});
    EXPECT_EQ(nullptr, provider.findSegment(1));
    EXPECT_EQ(nullptr, provider.findLane(1));
    EXPECT_TRUE(provider.getSegmentsAlongLane(*frame).empty());
    EXPECT_TRUE(provider.getSegmentsByState(area.get()).empty());
    EXPECT_TRUE(provider.getLanesByIds({1, 2}).empty());
    EXPECT_TRUE(provider.getSuccessorLanesById(1).empty());
    EXPECT_TRUE(provider.getPredecessorLanesById(1).empty());
    EXPECT_TRUE(provider.getLaneSequences(lane, 100.0).empty());
    EXPECT_TRUE(provider.getSegments().empty());
}

// Lanes join where the end connection of one equals the start connection of another: 101 ends at
// 2, where 201 and 202 start, and 301 ends at 1, where 101 starts.
TEST_F(LaneDataProviderTest, SuccessorsAndPredecessors)
{
    Segment* a = segment(100, {{101, 1, 2}, {102, 5, 2}});
    Segment* b = segment(200, {{201, 2, 3}, {202, 2, 4}});
    segment(300, {{301, 9, 1}});
    const std::vector<Lane*> successors = provider.getSuccessorLanesById(101);
    EXPECT_EQ((std::vector<Lane*>{b->lanes[0], b->lanes[1]}), successors);  // not lane 102 of A
    EXPECT_EQ((std::vector<Lane*>{provider.findLane(301)}), provider.getPredecessorLanes(*a->lanes[0]));
    EXPECT_TRUE(provider.getSuccessorLanesById(0).empty());
    // The copy keeps connections 1 and 2, which have matches, so the empty results come from id 0
    // alone.
    Lane unnamed = *a->lanes[0];
    unnamed.id = 0;
    EXPECT_TRUE(provider.getSuccessorLanes(unnamed).empty());
    EXPECT_TRUE(provider.getPredecessorLanes(unnamed).empty());
    EXPECT_TRUE(provider.getSuccessorLanesById(999).empty());
    EXPECT_EQ(b, provider.findSegment(200));
    // Repeated ids are not merged: asking for 101 twice gives its lane twice.
    EXPECT_EQ((std::vector<Lane*>{a->lanes[0], a->lanes[0], b->lanes[1]}), provider.getLanesByIds({101, 101, 202}));
    EXPECT_TRUE(provider.querySegments(geos::geom::Envelope(0, 20, 0, 60)).empty());
}

TEST_F(LaneDataProviderTest, LastSegmentWithTheLaneIdWins)
{
    segment(100, {{7, 0, 0}});
    Segment* later = segment(200, {{7, 0, 0}});
    EXPECT_EQ(later->lanes[0], provider.findLane(7));
}

TEST_F(LaneDataProviderTest, SegmentsAlongTheLane)
{
    Segment* own = segment(100, {{101, 1, 2}});
    Segment* next = segment(200, {{201, 2, 3}, {202, 2, 4}});
    auto frame = std::make_unique<LaneMatchFrame>();
    frame->result.laneInfo.laneId = 101;
    // The matched point lies 30 m along the 40 m lane, so 10 m remain. A movement of 4 m stays
    // with the own segment and 6 m already brings in the next one.
    const geos::geom::Coordinate at30 = destinationPoint(start, 0.0, 30.0);
    frame->result.laneLongitude = at30.x;
    frame->result.laneLatitude = at30.y;
    frame->position.movementDistance = 4.0;
    EXPECT_EQ((std::vector<Segment*>{own}), provider.getSegmentsAlongLane(*frame));
    frame->position.movementDistance = 6.0;
    // The next segment appears once for each successor lane, here 201 and 202, without removing
    // the duplicate.
    EXPECT_EQ((std::vector<Segment*>{own, next, next}), provider.getSegmentsAlongLane(*frame));
    // A stored length of zero empties the answer, own segment included, even though the centre
    // line is still there.
    own->lanes[0]->length = 0.0;
    EXPECT_TRUE(provider.getSegmentsAlongLane(*frame).empty());
    own->lanes[0]->centreLine.reset();
    EXPECT_TRUE(provider.getSegmentsAlongLane(*frame).empty());
}

TEST_F(LaneDataProviderTest, SegmentsByState)
{
    Segment* ahead1 = segment(1, {}, Segment::kAhead);
    Segment* a = segment(2, {}, Segment::kCurrent);
    segment(3, {}, Segment::kBehind);
    Segment* b = segment(4, {}, Segment::kCurrent);
    Segment* ahead2 = segment(5, {}, Segment::kAhead);
    const auto area = lineFromTwoPoints(start, {10.1, 50.1});
    // Current segments come first, the later one (4) before the earlier one (2). Those ahead
    // follow in list order and the one behind is left out.
    EXPECT_EQ((std::vector<Segment*>{b, a, ahead1, ahead2}), provider.getSegmentsByState(area.get()));
    EXPECT_TRUE(provider.getSegmentsByState(nullptr).empty());
    const auto empty = geometryFactory().createLineString();
    EXPECT_TRUE(provider.getSegmentsByState(empty.get()).empty());
    // Clearing takes the segments from the provider only; the test's list still holds all five for
    // freeing.
    provider.clearSegments();
    EXPECT_TRUE(provider.getSegments().empty());
    EXPECT_EQ(5u, segments.list.size());
}

TEST_F(LaneDataProviderTest, LaneSequencesSumTheFirstBoundary)
{
    Segment* s1 = segment(100, {{7, 0, 0}});
    segment(200, {{8, 0, 0}});
    // Lane id 7 returns in the third segment, so the sequence can grow there, while lane 8 of the
    // second segment adds nothing.
    Segment* s3 = segment(300, {{7, 0, 0}});
    auto* left = new core::dlm::LaneBoundaryGroup();
    auto* boundary = new core::dlm::LaneBoundary();
    // The boundary is 60 m but the lane length is 40 m. Two boundaries make 120 m and break the
    // 100 m limit, whereas two lane lengths would make 80 m and fit.
    boundary->line = lineFromTwoPoints(start, destinationPoint(start, 0.0, 60.0));
    left->boundaries.push_back(boundary);
    // Only the first segment gets the group added. The lane of the third merely points to it, so
    // the group has one holder.
    s1->addBoundaryGroup(left);
    s1->lanes[0]->firstBoundaryGroup = left;
    s3->lanes[0]->firstBoundaryGroup = left;
    const auto sequences = provider.getLaneSequences(*s1->lanes[0], 100.0);
    ASSERT_EQ(3u, sequences.size());
    EXPECT_EQ((std::vector<Lane*>{s1->lanes[0]}), sequences[0]);
    EXPECT_EQ((std::vector<Lane*>{s1->lanes[0]}), sequences[1]);
    EXPECT_EQ((std::vector<Lane*>{s1->lanes[0]}), sequences[2]);  // 120 m exceed the maximum
    EXPECT_EQ(2u, provider.getLaneSequences(*s1->lanes[0], 130.0)[2].size());
}
