// The lane-matching controller: the camera-frame walk, the cycle's early ends, the no-map upkeep,
// the lane result block of a matched lane with its code tables, the look-ahead check and the
// log texts of a published cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lanemodelfixture.h"
#include "lanematching/LaneDataProvider.h"
#include "lanematching/LmLoggers.h"
#include "lanematching/controller/LaneMatchingController.h"

using namespace lmtest;
namespace dlm = zel::nav::sdk::positioning::lanematching::core::dlm;
using zel::nav::middleware::interface::types::GeoPosition;
using zel::nav::sdk::positioning::CameraInputData;
using zel::nav::sdk::positioning::PositionCandidate;

namespace ctltest {

// A lane's width in degrees of longitude, about 3.6 m at latitude 50. Tests add multiples of it to
// longitude 10 to place the vehicle across the road.
constexpr double kLaneDeg = 0.00005;

// Runs a whole controller against a provider that starts without segments. A test calls at() to
// set the inputs, then run() for one cycle, and reads the published state, lane block and
// candidates. Without loadRoad() the cycles end as FAILED_NO_MAP. State carries over between the
// cycles of one test, which several tests rely on.
class ControllerTest : public ::testing::Test {
protected:
    /// A candidate and an enhanced position (DR and GNSS) at the point, heading north, 10 m/s.
    void at(double lon, double lat, uint32_t t)
    {
        // Candidate and enhanced position get the same point and time stamp, so the outcome does
        // not depend on which of them the controller reads. Note the order: at() takes longitude
        // first, GeoPosition latitude first.
        PositionCandidate c;
        c.positionValid = 1;
        c.position = GeoPosition(lat, lon);
        c.timeStamp = t;
        candidates = {c};
        // Starts from a fresh object so that no value of an earlier cycle stays behind.
        position = EnhancedPosition();
        position.timeStamp = t;
        position.drPosition = GeoPosition(lat, lon);
        position.gnssPosition = position.drPosition;
        position.drPositionValid = 1;
        position.gnssPositionValid = 1;
        // The unit counts in centimetres per second: 1000 is 10 m/s.
        position.drSpeed = zel::common::units::Speed(1000);
        position.gnssSpeed = position.drSpeed;
    }
    // The returned value is dropped on purpose; tests judge a cycle by what the getters publish.
    void run() { (void)controller->runLaneMatching(candidates, &position, 0); }
    /// Three lanes of 44 m northwards from (10, 50), lane group 7, connections 10.. to 20..
    void loadRoad(uint8_t tag = 1, uint16_t from = 10, uint16_t to = 20)
    {
        pool = {lmSegment(tag, {laneGroup(7, 3, from, to)})};
        (void)controller->transformSegmentsToLMStructure(pool, 1, 0);
    }

    // The provider is declared before the controller that holds a pointer to it, so it is built
    // first and destroyed last.
    LaneDataProvider provider;
    std::unique_ptr<LaneMatchingController> controller = std::make_unique<LaneMatchingController>(&provider);
    std::vector<LMSegment> pool;
    std::vector<PositionCandidate> candidates;
    EnhancedPosition position;
};

// Writes the stamps in the given order, oldest first, and leaves writeIndex one past the newest
// entry. writeIndex is not wrapped here, so a test that fills the ring has to set it to 0 itself.
CameraInputData ringWith(const std::vector<uint32_t>& stamps)
{
    CameraInputData ring;
    for (uint32_t stamp : stamps) {
        CameraInputData::CameraData& entry = ring.entry(ring.writeIndex);
        entry.timeStamp = stamp;
        entry.lanes.assign(4, CameraInputData::CameraLane());
        // The stamp doubles as the first lane's lateral offset, so a test can see from the
        // converted line which frame was taken. This works for stamps up to 32767, as the offset
        // becomes a signed 16-bit number.
        entry.lanes[0].value1 = static_cast<uint16_t>(stamp);
        ++ring.writeIndex;
        ++ring.fill;
    }
    return ring;
}

}  // namespace ctltest
using namespace ctltest;

TEST_F(ControllerTest, CameraFrameWalkTakesTheNewestFrameAtMost100UnitsOld)
{
    struct Case {
        std::vector<uint32_t> stamps;
        uint32_t now;
        bool taken;
        int16_t offset;  // the taken frame's lateral offset (its stamp)
    };
    // With the step at 1000, a frame of 900 is exactly 100 units old and still taken, while 899 is
    // one unit too old.
    const std::vector<Case> cases = {
        {{900}, 1000, true, 900},
        {{899}, 1000, false, 0},
        // A frame stamped after the step is passed over for an older one.
        {{950, 1010}, 1000, true, 950},
        {{950, 960, 1001, 1002}, 1000, true, 960},
        {{800, 850}, 1000, false, 0},
    };
    for (const Case& c : cases) {
        // All cases run on one controller. A case without a usable frame must therefore also empty
        // the camera lines that the case before left, which the size check of 0 confirms.
        EXPECT_EQ(c.taken, controller->setCameraLaneData(ringWith(c.stamps), c.now)) << c.stamps.back();
        ASSERT_EQ(c.taken ? 1u : 0u, controller->cameraLines().size());
        if (c.taken) {
            EXPECT_EQ(c.offset, controller->cameraLines()[0][0].lateralOffset);
        }
    }
}

TEST_F(ControllerTest, CameraFrameWalkEndsOnAFullRingAndOnIndicesOutOfRange)
{
    // Fifteen frames stamped 10 are far too old for the step at 5000, so the walk meets no usable
    // frame and has to end by its own bounds.
    CameraInputData ring = ringWith(std::vector<uint32_t>(15, 10));
    // The write index has wrapped to 0, so the newest entry is the last one of the ring and the
    // walk must step backwards across the start.
    ring.writeIndex = 0;
    ring.oldestIndex = 1;
    EXPECT_FALSE(controller->setCameraLaneData(ring, 5000));
    ring.oldestIndex = 99;  // never met: the walk still ends after the ring
    EXPECT_FALSE(controller->setCameraLaneData(ring, 5000));
    ring.oldestIndex = 1;
    // Only the entry at oldestIndex is fresh, 50 units old. Finding it shows that the walk
    // includes the oldest entry and does not give up at the first frame that is too old.
    ring.entry(1).timeStamp = 4950;
    EXPECT_TRUE(controller->setCameraLaneData(ring, 5000));
}

TEST(CameraLaneLineTest, UnsignedCurvatureAndOffsetBecomeSigned)
{
    // The camera's fields are unsigned but carry two's-complement values: 0xFFFFFFF6 is 2^32 - 10
    // and reads as -10, and 0xFC18 is 64536, which less 65536 gives -1000. The two codes cross
    // over: code2 becomes the marking type and code1 the colour.
    CameraInputData::CameraLane lane;
    lane.code2 = 1;
    lane.code1 = 3;
    lane.value4 = 0xFFFFFFF6u;  // -10
    lane.value5 = 0xFFFFFFFFu;
    lane.value1 = 0xFC18;  // -1000 mm: 1 m to the right
    lane.value2 = 900;
    const CameraLaneLine line = toCameraLaneLine(lane);
    EXPECT_EQ(1, line.markingType);
    EXPECT_EQ(3, line.colour);
    EXPECT_EQ(-10, line.curvature);
    EXPECT_EQ(-1, line.curvatureRate);
    EXPECT_EQ(-1000, line.lateralOffset);
    EXPECT_EQ(900, line.quality);
    // Neither this nor the next value is set in the test's input.
    EXPECT_EQ(255, line.lineId);
    EXPECT_EQ(10, line.reserved2);
}

TEST_F(ControllerTest, AnEmptyCandidateListChangesNothingPublished)
{
    // The first cycle publishes something to compare with, as an empty controller could not show
    // whether the second run changed it.
    at(10.0 + kLaneDeg, 50.0002, 1000);
    run();
    const int32_t state = controller->getLaneMatchResult().state;
    const CandidateLaneData before = controller->getLaneResult();
    const std::size_t published = controller->getCandidates().candidates.size();
    // Only the candidates go; the enhanced position stays valid. The empty list alone must end the
    // cycle before it publishes.
    candidates.clear();
    run();
    EXPECT_EQ(state, controller->getLaneMatchResult().state);
    EXPECT_EQ(published, controller->getCandidates().candidates.size());
    EXPECT_EQ(before.position, controller->getLaneResult().position);
    EXPECT_EQ(before.positionValid, controller->getLaneResult().positionValid);
}

TEST_F(ControllerTest, WithoutMapTheVehiclePositionIsPublishedAndAnInvalidPositionKeepsTheFrame)
{
    // No road is loaded, so the match fails, yet the vehicle position is still published as valid,
    // in the lane block and in the single candidate alike.
    at(10.0 + kLaneDeg, 50.0002, 1000);
    run();
    ASSERT_EQ(FAILED_NO_MAP, controller->getLaneMatchResult().state);
    const CandidateLaneData first = controller->getLaneResult();
    EXPECT_EQ(1, first.positionValid);
    EXPECT_EQ(1, first.linkFlagClear);  // no segments
    EXPECT_NEAR(50.0002, first.position.getLatitudeInDegrees(), 1e-5);
    ASSERT_EQ(1u, controller->getCandidates().candidates.size());
    EXPECT_EQ(first.position, controller->getCandidates().candidates[0].laneData.position);

    // The vehicle moves 0.0001 degrees north, about 11 m, and its candidate is marked invalid. If
    // the new point were used, the comparison with the first position below would fail.
    at(10.0 + kLaneDeg, 50.0003, 1100);
    candidates[0].positionValid = 0;
    run();
    EXPECT_EQ(FAILED_NO_POSITION_INFO, controller->getLaneMatchResult().state);
    // The block is filled from the frame as the previous cycle left it.
    EXPECT_EQ(first.position, controller->getLaneResult().position);
    // The flag describes the position kept from the cycle before, so it stays 1 although this
    // cycle's candidate was invalid.
    EXPECT_EQ(1, controller->getLaneResult().positionValid);
}

TEST_F(ControllerTest, TheFifthNoMapCycleWithSegmentsMaintainsTheSegmentsAndResetsTheCounter)
{
    // Segments must be present for this upkeep; the counter then rises by one with each cycle that
    // finds no map lane.
    loadRoad();
    ASSERT_EQ(1u, controller->segments().size());
    EXPECT_FALSE(controller->hasNoSegments());
    // Far away from the road: no map lane crosses the ortho line.
    for (uint32_t k = 1; k <= 4; ++k) {
        at(11.0, 51.0, 1000 + 100 * k);
        run();
        EXPECT_EQ(FAILED_NO_MAP, controller->getLaneMatchResult().state);
        EXPECT_EQ(k, controller->noMapCount());
    }
    // The segment is ahead and detached; the upkeep drops it once it is older than 30000.
    at(11.0, 51.0, 40000);
    // This is the fifth no-map cycle in a row. It runs the upkeep and sets the counter back to 0
    // instead of letting it reach 5.
    run();
    EXPECT_EQ(0u, controller->noMapCount());
    EXPECT_TRUE(controller->segments().empty());
    EXPECT_TRUE(controller->hasNoSegments());
    // Starts as false, so a true value can only come from the call.
    bool refresh = false;
    controller->getRefreshFlag(refresh);
    EXPECT_TRUE(refresh);
}

TEST_F(ControllerTest, ATransformationHandsTheSegmentsOverAndABrokenPoolIsLogged)
{
    // Collecting starts before the valid road is loaded. The single line expected further down
    // thus also proves that the good transformation logged nothing.
    LmLines lines(exceptionLogger());
    loadRoad();
    EXPECT_EQ(0, controller->getTransformResult());
    EXPECT_EQ(1u, controller->getSegments().size());
    std::vector<LMSegment> broken = {lmSegment(2, {laneGroup(7, 1, 10, 20)})};
    // The last boundary item gets the type that refers to a next item, but nothing follows it. The
    // conversion throws, and the controller catches and logs it.
    broken[0].laneGroups[0].boundaryItems.back().type = LMBoundaryItem::kNextItemBoundaries;
    (void)controller->transformSegmentsToLMStructure(broken, 1, 0);
    ASSERT_EQ(1u, lines.lines().size());
    // Only the start of the line is compared, because the rest is the exception's own text.
    EXPECT_EQ(0u, lines.lines()[0].find("Error|LaneMatching Controller  :  transformSegmentsToLMStructure Caught exc.: "))
        << lines.lines()[0];
}

namespace ctltest {

/// Segments of the lane model for the lane block: three lanes of 44 m in segment 1, two in segment 2.
class LaneBlockTest : public ::testing::Test {
protected:
    // Builds the segments with the converter directly, without a controller. Lane k of segment 1
    // leads from connection 10 + k to 20 + k, and no lane of segment 2 starts there, so at first
    // the lanes of segment 1 have no successor. Whoever changes the list later must hand it to the
    // provider again.
    LaneBlockTest()
    {
        std::vector<LMSegment> pool = {lmSegment(1, {laneGroup(7, 3, 10, 20)}, 1),
                                       lmSegment(2, {laneGroup(8, 2, 30, 40, 5, 10.01)}, 2)};
        dlm::SegmentConverter converter;
        (void)converter.transformSegments(pool, segments.list, 1, 0);
        provider.setSegments(segments.list);
    }
    // Makes the result of a match on a given lane, by position in the lists. The vehicle is put on
    // the second point of the centre line, about 11 m from its start, so the distance travelled is
    // neither zero nor the full length.
    LaneMatchResult resultOn(std::size_t segment, std::size_t lane, int32_t state = FULL_MATCH)
    {
        LaneMatchResult r = initialLaneMatchResult();
        const dlm::Lane& l = *segments.list.at(segment)->lanes.at(lane);
        r.state = state;
        r.probability = 0.8;
        r.laneInfo = l.getLaneInfo();
        // Overrides the converted lane's own type, so that the published type code is known
        // whatever the fixture supplies.
        r.laneInfo.laneType = 2;
        const geos::geom::Coordinate& p = l.centreLine->getCoordinateN(1);
        r.laneLongitude = p.x;
        r.laneLatitude = p.y;
        r.lateralPosition = 0.25;
        r.vehiclePosition.heading = 12.3456;
        return r;
    }

    Segments segments;
    LaneDataProvider provider;
    // 7 is neither of the two values the look-ahead check writes, so it shows whether the check
    // ran at all.
    uint8_t refresh = 7;
};

}  // namespace ctltest
using namespace ctltest;

TEST_F(LaneBlockTest, AFullMatchFillsTheLaneBlockAndMovesTheSegmentStates)
{
    // The other segment starts as the current one and is named as the previous one. The match on
    // the first segment must hand the role over: the new one becomes current, the old one behind.
    segments.list[1]->state = dlm::Segment::kCurrent;
    const uint64_t previous = segments.list[1]->id;
    const CandidateLaneData d = laneDataOf(resultOn(0, 1), previous, provider, refresh);
    EXPECT_EQ(1, d.LaneIndex);
    EXPECT_EQ(1, d.laneDataValid);
    EXPECT_EQ(0u, d.laneDataSource);
    EXPECT_EQ(3, d.NumberOfLanes);
    EXPECT_EQ(7, d.LaneGroupId);
    EXPECT_EQ(1u, d.StartToEnd);
    EXPECT_EQ(segments.list[0]->roadFeatureId, d.roadFeatureId);
    EXPECT_EQ(1, d.positionValid);
    // The heading counts in thousandths of a degree and is cut, not rounded: 12.3456 gives 12345,
    // where rounding would give 12346.
    EXPECT_EQ(12345, d.Heading.getCount());
    EXPECT_DOUBLE_EQ(0.8, d.probability);
    EXPECT_EQ(2u, d.laneCount);  // lane type 2
    // Centimetres: 0.25 m and 0.75 m; about 11.1 m from the lane's first point.
    EXPECT_EQ(25, d.firstDistance.getCount());
    EXPECT_EQ(75, d.secondDistance.getCount());
    EXPECT_NEAR(1112, d.DistTravelledOnLane.getCount(), 3);
    // The share of the lane travelled, in percent, taken from whole metres: 11.12 m counts as 11,
    // so a lane of 44 m gives about 25.0 and not 25.3.
    EXPECT_NEAR(11.0 * 100.0 / segments.list[0]->lanes[1]->length, d.lastValue, 1e-3);
    EXPECT_EQ(dlm::Segment::kCurrent, segments.list[0]->state);
    EXPECT_EQ(dlm::Segment::kBehind, segments.list[1]->state);
    // A 44 m lane runs the look-ahead check: no segment holds a lane from connection 21.
    EXPECT_EQ(1, refresh);
}

TEST_F(LaneBlockTest, TheLookAheadCheckClearsTheFlagWhenASuccessorLaneExists)
{
    // The new segment's lanes start at connections 20, 21 and 22. Lane 0 of the first segment ends
    // at 20, so it now has a successor and the flag is cleared to 0.
    std::vector<LMSegment> next = {lmSegment(3, {laneGroup(9, 3, 20, 30)})};
    dlm::SegmentConverter converter;
    (void)converter.transformSegments(next, segments.list, 0, 0);
    // The provider must be given the list again before the check, or the new segment might not be
    // found.
    provider.setSegments(segments.list);
    (void)laneDataOf(resultOn(0, 0), 0, provider, refresh);
    EXPECT_EQ(0, refresh);
}

TEST_F(LaneBlockTest, StatesWithoutALaneOrWithoutSegments)
{
    // A bad fit names no lane, but the segment passed as the previous one must still move from
    // current to behind.
    segments.list[0]->state = dlm::Segment::kCurrent;
    LaneMatchResult bad = resultOn(0, 0, NO_MATCH_BAD_FIT);
    // Without a lane the published position comes from the vehicle, so a number in both
    // coordinates is what makes it valid.
    bad.vehiclePosition.latitude = 50.0001;
    bad.vehiclePosition.longitude = 10.0;
    CandidateLaneData d = laneDataOf(bad, segments.list[0]->id, provider, refresh);
    EXPECT_EQ(CandidateLaneData::kNoLane, d.LaneIndex);
    EXPECT_EQ(0, d.laneDataValid);
    EXPECT_EQ(1, d.positionValid);
    EXPECT_EQ(dlm::Segment::kBehind, segments.list[0]->state);
    // Still the starting value: without a matched lane the look-ahead check is not run.
    EXPECT_EQ(7, refresh);

    // With the vehicle position gone too, and a provider without segments, the block has neither a
    // position nor a link.
    bad.vehiclePosition.latitude = kNaN;
    bad.vehiclePosition.longitude = kNaN;
    LaneDataProvider empty;
    d = laneDataOf(bad, 0, empty, refresh);
    EXPECT_EQ(0, d.positionValid);
    EXPECT_EQ(1, d.linkFlagClear);
    // 5 is what laneTypeCode returns for types outside its table. It appears although the result
    // still carries lane type 2, since the state has no lane.
    EXPECT_EQ(5u, d.laneCount);
    EXPECT_EQ(2u, d.laneDataSource);
}

TEST(LaneCodeTest, MarkingLaneTypeAndLaneChangeTables)
{
    // Entry type - 1 belongs to marking type 1 to 21. Types 12 and 19 share code 17, so a code
    // cannot always be turned back into its type.
    const std::vector<uint8_t> codes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 11, 19, 16, 14, 15, 18, 17, 12, 13};
    for (int32_t type = 1; type <= 21; ++type) {
        EXPECT_EQ(codes[static_cast<std::size_t>(type - 1)], markingTypeCode(type)) << type;
    }
    // Types just outside the table on both sides, and far from it, must fall to the common code 25
    // instead of reading past its ends.
    for (int32_t type : {0, 22, -1, 99}) {
        EXPECT_EQ(25, markingTypeCode(type));
    }
    EXPECT_EQ(0u, laneTypeCode(1));
    EXPECT_EQ(2u, laneTypeCode(2));
    EXPECT_EQ(1u, laneTypeCode(3));
    EXPECT_EQ(5u, laneTypeCode(0));
    EXPECT_EQ(5u, laneTypeCode(4));

    struct Case {
        int32_t left, right;
        uint8_t orientation;
        std::pair<uint8_t, uint8_t> flags;
    };
    // In these cases a left marking of 1 and a right marking of 2 each set a flag. With
    // orientation 1 the pair is left, right; with 0 it is swapped. So {4, 2} gives {0, 1} for
    // orientation 1 and {1, 0} for 0, while {2, 1} sets neither.
    const std::vector<Case> cases = {
        {1, 2, 0, {1, 1}}, {1, 2, 1, {1, 1}}, {4, 2, 1, {0, 1}}, {4, 2, 0, {1, 0}},
        {1, 4, 1, {1, 0}}, {1, 4, 0, {0, 1}}, {2, 1, 0, {0, 0}}, {4, 4, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        // The orientation is cast to int because a uint8_t would be printed as a character.
        EXPECT_EQ(c.flags, laneChangeFlags(c.left, c.right, c.orientation)) << c.left << c.right << int{c.orientation};
    }
}

TEST(LaneMessageTest, LaneNumbersCountFromTheLeftWithALaneAndFromTheRightOtherwise)
{
    // With a lane the number is count - index: index 1 of 4 lanes gives 3, and index 0 gives 4. In
    // the other states it is index + 1, so the same index 1 gives 2. With no lanes the text is
    // empty, which also keeps the 255 index out of it.
    EXPECT_EQ("Candidate Matched on Lane 3 of 4 lanes", laneMessage(FULL_MATCH, 1, 4));
    EXPECT_EQ("Candidate Matched on Lane 4 of 4 lanes", laneMessage(CONSTRUCTION_SITE, 0, 4));
    EXPECT_EQ("Candidate Matched on Lane 2 of 4 lanes", laneMessage(NO_MATCH_BAD_FIT, 1, 4));
    EXPECT_EQ("Candidate Matched on Lane 1 of 3 lanes", laneMessage(FAILED_NO_MAP, 0, 3));
    EXPECT_EQ("", laneMessage(NO_MATCH_BAD_FIT, 255, 0));
}

TEST(LogTextTest, LaneAndCameraTexts)
{
    auto details = std::make_unique<LaneMatchDetails>();
    // Both helpers append at mapCount, so the order of the calls below is the order of the
    // crossings along the ortho line, which is what the text depends on.
    auto boundary = [&](int32_t marking) {
        MapIntersectionInfo& c = details->mapCrossings[details->mapCount++];
        c.kind = MapIntersectionInfo::kBoundary;
        c.boundaryType = marking;
    };
    auto lane = [&](uint64_t segment, uint64_t id, int32_t type) {
        MapIntersectionInfo& c = details->mapCrossings[details->mapCount++];
        c.kind = MapIntersectionInfo::kCentreLine;
        c.laneInfo.segmentId = segment;
        c.laneInfo.laneId = id;
        c.laneInfo.laneType = type;
    };
    // Another segment's lane first (skipped), then three lanes of segment 100, the vehicle in the
    // second, then a lane of a third segment that ends the text.
    boundary(4);
    lane(200, 201, 1);
    boundary(1);
    boundary(3);  // follows a boundary: not written
    lane(100, 101, 2);
    boundary(2);
    // Lane 102 is the result's lane, so it is written as @ instead of by its type.
    lane(100, 102, 1);
    boundary(8);
    lane(100, 103, 9);
    boundary(13);
    lane(300, 301, 1);
    // Comes after the lane that ends the text, so it must leave no trace.
    boundary(14);
    LaneMatchResult result = initialLaneMatchResult();
    result.laneInfo.segmentId = 100;
    result.laneInfo.laneId = 102;
    EXPECT_EQ("\\  < : @ # ? l", laneText(*details, result));

    auto camera = [&](double offset, int32_t marking, int32_t colour) {
        // Appends at bvCount; setting the count to 0 starts a new set, and each call fills the
        // three fields it needs again.
        BvLineIntersection& c = details->bvCrossings[details->bvCount++];
        c.lateralOffset = offset;
        c.markingType = marking;
        c.colour = colour;
    };
    // The line on the positive side is added first but written last: the text runs from negative
    // to positive offsets, with @ for the vehicle between them.
    camera(1.7, 2, 3);
    camera(-1.8, 1, 1);
    EXPECT_EQ("|W @ :Y", cameraText(*details));
    // Added last, yet written first, as its offset is the lowest. Codes outside the table show as
    // ?, and neighbouring lines on one side are set apart by four spaces whatever their distance.
    camera(-5.3, 11, 9);
    EXPECT_EQ("}?    |W @ :Y", cameraText(*details));
    details->bvCount = 0;
    // Without a line on the negative side the text opens with the vehicle mark.
    camera(1.0, 0, 0);
    camera(2.0, 4, 4);
    EXPECT_EQ(" @ \\N    ]U", cameraText(*details));
    details->bvCount = 0;
    // With lines on the negative side only, no vehicle mark is written at all.
    camera(-1.0, 6, 2);
    EXPECT_EQ("lR", cameraText(*details));
}

TEST_F(ControllerTest, APublishedCycleLogsItsTextsAndTheStateName)
{
    LmLines lines(cycleLogger());
    at(10.0 + kLaneDeg, 50.0002, 1000);
    run();
    // The lines are compared as a whole, so their number and order count as well. No road and no
    // camera lines are given, which leaves both result texts empty and the third line bare.
    const std::vector<std::string> expected = {"Info|TimeStamp = 1000\n",
                                               "Info|Lane Result =              Camera Result = \n", "Info|",
                                               "Info|FAILED_NO_MAP"};
    EXPECT_EQ(expected, lines.lines());
}

namespace ctltest {

/// A data provider whose segment list cannot be read once armed.
class BrokenProvider : public LaneDataProvider {
public:
    // Throws only once broken is set. Until then it must work normally, because the controller
    // reads the segments while the road is being loaded.
    std::vector<dlm::Segment*> getSegments() const override
    {
        if (broken) {
            throw std::runtime_error("provider broken");
        }
        return LaneDataProvider::getSegments();
    }
    bool broken = false;
};

/// A controller whose step of the given name throws ("<step> broken"); the lane-match calculation
/// can report a given status instead of its own.
class ThrowingController : public LaneMatchingController {
public:
    using LaneMatchingController::LaneMatchingController;

    // Compared with the name each overridden step passes to fail(). Empty, or a name no step uses,
    // lets all steps run normally.
    std::string throwIn;
    int32_t status = 0;

private:
    // Called first in each step, so a step that throws has done none of its own work and the
    // controller goes on with what the cycle before left.
    void fail(const char* step) const
    {
        if (throwIn == step) {
            throw std::runtime_error(std::string(step) + " broken");
        }
    }
    int startPositionCalculator(uint64_t timeStamp) override
    {
        fail("startPositionCalculator");
        return LaneMatchingController::startPositionCalculator(timeStamp);
    }
    void startBVLineTransformer() override
    {
        fail("startBVLineTransformer");
        LaneMatchingController::startBVLineTransformer();
    }
    void startLaneMatchCalculation() override
    {
        fail("startLaneMatchCalculation");
        LaneMatchingController::startLaneMatchCalculation();
        // Replaces the status after the real calculation has run. This steers the cycle into a
        // branch that it would not reach by itself, as these tests supply no camera lines.
        if (status != 0) {
            workingFrame().details.status = status;
        }
    }
    void startMapOnlyMatchCalculator() override
    {
        fail("startMapOnlyMatchCalculator");
        LaneMatchingController::startMapOnlyMatchCalculator();
    }
    void findAndEvaluatePCPs() override
    {
        fail("findAndEvaluatePCPs");
        LaneMatchingController::findAndEvaluatePCPs();
    }
};

}  // namespace ctltest

TEST(ControllerStepTest, EachStepsExceptionIsLoggedWithItsNameAndTheCycleGoesOnAsItsStepSays)
{
    // Needed for the findAndEvaluatePCPs row: the evaluation is entered only when the calculation
    // reports usable camera lines.
    constexpr int32_t kUsable = LaneMatchDetails::kCameraLinesUsable;
    struct Case {
        const char* step;
        int32_t status;        ///< the calculation's status (0: its own)
        bool farFromTheRoad;   ///< the cycle before is a no-map one
        bool brokenProvider;
        bool published;        ///< the cycle publishes its candidates and lane block
        int32_t state;         ///< the published state; -1 not looked at
    };
    // Each row names the step that throws and what the cycle must still deliver. The last row uses
    // the name of the whole cycle, which matches no step, so there the exception comes from the
    // provider instead.
    const Case cases[] = {
        // The position is lost: nothing is published.
        {"startPositionCalculator", 0, false, false, false, 0},
        // The camera lines are lost: the map-only match still finds the lane.
        {"startBVLineTransformer", 0, false, false, true, MAP_ONLY_MATCH},
        // No new details: the status of the cycle before decides; no lane without the map match.
        {"startLaneMatchCalculation", 0, false, false, true, 0},
        {"startLaneMatchCalculation", 0, true, false, true, FAILED_NO_MAP},
        {"startMapOnlyMatchCalculator", 0, false, false, true, 0},
        {"findAndEvaluatePCPs", kUsable, false, false, true, 0},
        // Outside the guarded steps (the lane block reads the provider's segments): the cycle ends.
        {"runLaneMatching", 0, false, true, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Provider and controller are new for each row, so neither counters nor published data
        // leak from one row into the next.
        BrokenProvider provider;
        ThrowingController controller(&provider);
        // One lane: the map alone finds it.
        const std::vector<LMSegment> pool = {lmSegment(1, {laneGroup(7, 1, 10, 20)})};
        ASSERT_EQ(1, controller.transformSegmentsToLMStructure(pool, 1, 0));
        std::vector<PositionCandidate> candidates(1);
        EnhancedPosition position;
        // In the lane, or a degree away from it.
        auto cycle = [&](double lon, uint32_t t) {
            // Only the candidate gets the time stamp; the enhanced position keeps its default. The
            // stamp in the log and in the published candidate therefore comes from the candidate.
            candidates[0].positionValid = 1;
            candidates[0].position = GeoPosition(50.0002, lon);
            candidates[0].timeStamp = t;
            position.drPosition = candidates[0].position;
            position.gnssPosition = position.drPosition;
            position.drPositionValid = 1;
            position.gnssPositionValid = 1;
            position.drSpeed = zel::common::units::Speed(1000);
            position.gnssSpeed = position.drSpeed;
            (void)controller.runLaneMatching(candidates, &position, 0);
        };
        // Gives the controller a no-map status to fall back on. When the calculation then throws,
        // that old status decides, and the state is FAILED_NO_MAP although the vehicle is now in
        // the lane.
        if (c.farFromTheRoad) {
            cycle(11.0, 900);
            ASSERT_EQ(FAILED_NO_MAP, controller.getLaneMatchResult().state);
        }
        // Taken before the faulty cycle, so that rows that publish nothing can be checked against
        // the data they must leave alone.
        const std::size_t publishedBefore = controller.getCandidates().candidates.size();
        const CandidateLaneData blockBefore = controller.getLaneResult();
        // The faults are armed only now, after the road is loaded and any earlier cycle has run;
        // otherwise the preparation itself would fail.
        controller.throwIn = c.step;
        controller.status = c.status;
        provider.broken = c.brokenProvider;

        // Collecting starts after the preparation, so both lists hold lines of the faulty cycle
        // only.
        LmLines exceptions(exceptionLogger());
        LmLines cycleLines(cycleLogger());
        // Half a lane width from the edge puts the vehicle in the middle of the single lane.
        cycle(10.0 + 0.5 * kLaneDeg, 1000);

        const std::vector<std::string> expected = {std::string("Error|LaneMatching Controller  :  ") + c.step +
                                                   " Caught exc.: " + (c.brokenProvider ? "provider broken" : std::string(c.step) + " broken") + "\n"};
        // Compared as a whole: exactly one error line per cycle, with the step's name and the
        // exception's text.
        EXPECT_EQ(expected, exceptions.lines());
        const std::vector<std::string> logged = cycleLines.lines();
        ASSERT_FALSE(logged.empty());
        // The time stamp is logged before the guarded steps run, so it appears in each row, even
        // when the cycle ends early.
        EXPECT_EQ("Info|TimeStamp = 1000\n", logged.front());
        if (c.state >= 0) {
            EXPECT_EQ(c.state, controller.getLaneMatchResult().state);
        }
        if (c.published) {
            ASSERT_EQ(1u, controller.getCandidates().candidates.size());
            EXPECT_EQ(1000u, controller.getCandidates().candidates[0].timeStamp);
            // A published cycle closes its log with the state name, so this also shows that it ran
            // to its end.
            EXPECT_EQ(std::string("Info|") + stateName(c.state), logged.back());
        } else {
            EXPECT_EQ(publishedBefore, controller.getCandidates().candidates.size());
            EXPECT_EQ(blockBefore.position, controller.getLaneResult().position);
            EXPECT_EQ(blockBefore.positionValid, controller.getLaneResult().positionValid);
        }
        if (std::string(c.step) == "startPositionCalculator") {
            // Losing the position ends the cycle at once: the log has the time stamp and the
            // state, but no lane or camera texts.
            EXPECT_EQ((std::vector<std::string>{"Info|TimeStamp = 1000\n", "Info|FAILED_NO_POSITION_INFO\n"}), logged);
        }
        // The controller works on in the next cycle (which finds the lane unless the cycle before
        // was a no-map one).
        controller.throwIn.clear();
        controller.status = 0;
        provider.broken = false;
        cycle(10.0 + 0.5 * kLaneDeg, 1100);
        // The same collector is still running, so an unchanged list means that the recovered cycle
        // logged no further error.
        EXPECT_EQ(expected, exceptions.lines());
        EXPECT_EQ(1u, controller.getCandidates().candidates.size());
        EXPECT_EQ(c.farFromTheRoad ? FAILED_NO_MAP : MAP_ONLY_MATCH, controller.getLaneMatchResult().state);
    }
}
