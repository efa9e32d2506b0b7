// Map-matcher segments built from the map: properties, nodes, shape, turn angles and flows; the
// slot check, the identifier text and the probability lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "utlist.h"
#include "vpdrive/roadnetwork.h"
#include "plshapemap.h"
#include "vptestcontext.h"
#include "zel/pos/vp/pl/vpsegmentaccessor.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vppldbg.h"
#include "zel/pos/vp/vpplmapprovider.h"
#include "zel/pos/vp/vpplprob.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplutil.h"

using namespace vp_test;
using plshape::ShapeMap;
using vpdrive::RoadNetwork;
namespace mwi = zel::nav::middleware::interface::types;

namespace {

// Builds PL segments with a created PL; destroys what it built.
class SegmentFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, nullptr)); }
    // Order matters here: the segments go first, through the same PL that counted them, then the
    // count has to be back at zero, and the PL is destroyed last.
    void TearDown() override
    {
        for (PLSegment* s : built) {
            EXPECT_EQ(0, vpPLSegDestroy(ctx.hMem, s, &pl));
        }
        EXPECT_EQ(0, pl.liveSegmentCount);
        EXPECT_EQ(0, vpPLDestroy(&pl));
    }

    // A refused creation is recorded as a test failure and yields nullptr, so callers still have
    // to assert on the result before using it. Just the segments made here are entered in `built`;
    // a test that calls vpPLSegCreate itself has to clean up what it gets.
    PLSegment* create(const IVPSegmentAccessor& accessor)
    {
        PLSegment* s = nullptr;
        EXPECT_EQ(0, vpPLSegCreate(&pl, &accessor, &s));
        if (s != nullptr) {
            built.push_back(s);
        }
        return s;
    }

    // Records are numbered from 1, and -1 asks for the last one. The expectation does not stop the
    // test, so after a failed lookup the result is nullptr and a caller that dereferences it
    // crashes.
    PLSubSeg* subSeg(PLSegment* s, int32_t i)
    {
        PLSubSeg* p = nullptr;
        EXPECT_TRUE(vpPLSegGetSubSeg(s, i, &p)) << i;
        return p;
    }

    // Declared before `pl` so that it is destroyed after it: the PL is created with this context's
    // utilities.
    VPTestContext ctx;
    PL pl{nullptr};
    std::vector<PLSegment*> built;
};

// Segments of the road network of the test support.
class NetworkSegments : public SegmentFixture {
protected:
    void SetUp() override
    {
        // The network is installed as the map before the PL exists, so that later segment creation
        // finds map data behind it.
        network.install();
        SegmentFixture::SetUp();
    }

    // The accessor lives just for this call, while the segment stays until TearDown; the segment
    // therefore has to carry its own copy of what it needs. A number without an accessor gives
    // nullptr, hence the assertions in the tests.
    PLSegment* link(int number)
    {
        std::unique_ptr<IVPSegmentAccessor> accessor = network.getSegmentAccessor(RoadNetwork::linkId(number), 1);
        return accessor ? create(*accessor) : nullptr;
    }

    RoadNetwork network;
};

TEST_F(NetworkSegments, PropertiesNodesAndShapeOfALink)
{
    PLSegment* s = link(2);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(PL_SEG_LIVE, s->state);
    EXPECT_EQ(1, pl.liveSegmentCount);
    EXPECT_EQ(RoadNetwork::linkId(2), s->linkId);
    std::ostringstream text;
    text << RoadNetwork::linkId(2);
    // The text kept in the segment has to equal what streaming the identifier gives.
    EXPECT_EQ(text.str(), s->linkIdText);
    EXPECT_EQ(RoadNetwork::nodeId(2), s->nodeId[PL_NODE_LEFT]);
    EXPECT_EQ(RoadNetwork::nodeId(3), s->nodeId[PL_NODE_RIGHT]);
    EXPECT_EQ(1, s->allowedLeftToRight);
    EXPECT_EQ(1, s->allowedRightToLeft);
    EXPECT_EQ(4, s->laneCount);
    // Four lanes of 300 plus a fixed 700 make 1900. The junction width checked further down comes
    // to the same value.
    EXPECT_EQ(4 * 300 + 700, s->roadWidth);
    EXPECT_EQ(8, s->speedClass);
    EXPECT_EQ(1, s->roadCategory);
    EXPECT_EQ(1024, s->matchWeight);
    EXPECT_EQ(1, s->isType1);
    EXPECT_EQ(1, s->node1IsLinkStart);
    EXPECT_EQ(1, s->hasSlopeData);
    EXPECT_EQ(2u, s->laneCountRanges.size());
    EXPECT_EQ(RoadNetwork::lengthOf(2), s->length);

    // Node 2: links 1, 2 and the one-way 4 leaving north; node 3: links 2, 3 and the one-way 11
    // leaving south.
    EXPECT_EQ(3, s->succCount[PL_NODE_LEFT]);
    EXPECT_EQ(3, s->exitCount[PL_NODE_LEFT]);
    EXPECT_EQ(3u, vpPLSegGetSlotList(s, 0).size());
    EXPECT_EQ(3, s->succCount[PL_NODE_RIGHT]);
    EXPECT_EQ(4 * 300 + 700, s->junctionWidth[PL_NODE_LEFT]);

    // Five shape points 100 units apart, east, climbing 30 per mille.
    const int32_t n = utListSize(s->subSegList);
    ASSERT_EQ(5, n);
    const PLSubSeg* first = subSeg(s, 1);
    // Each record describes the piece that ends at its point. The first record is just the
    // starting point, so its distance and height are 0 and its heading is invalid.
    EXPECT_EQ(first, s->firstSubSeg);
    EXPECT_EQ(0, first->endDist);
    EXPECT_EQ(VP_INVALID_VALUE, first->heading);
    EXPECT_EQ(0, first->height);
    int32_t prevEnd = 0;
    int32_t prevHeight = 0;
    for (int32_t i = 2; i <= n; ++i) {
        const PLSubSeg* p = subSeg(s, i);
        // endDist counts from the start of the link, so the length of one piece is the difference
        // of two neighbours. 100 units of longitude at this latitude are about 74.5 m, or 7449 in
        // the centimetres used here; the margin of 10 leaves room for the geometry.
        const int32_t piece = p->endDist - prevEnd;
        EXPECT_NEAR(7449, piece, 10) << i;
        EXPECT_EQ(90000, p->heading) << i;
        EXPECT_EQ(30, vpPLSubSegGetSlope(p));
        // The height is summed piece by piece with integer division, so the expectation follows
        // the same steps. A piece of 7449 adds 7449 * 30 / 1000 = 223; four of them give 892,
        // whereas one division over the total of 29796 would give 893.
        EXPECT_EQ(prevHeight + piece * 30 / 1000, p->height) << i;
        prevEnd = p->endDist;
        prevHeight = p->height;
    }
    // Index -1 fetches the last record, whose end distance has to be the link length exactly.
    EXPECT_EQ(s->length, vpPLSubSegGetEndDist(subSeg(s, -1)));
    EXPECT_EQ(0, s->headingChangeSum);
    // A valid pointer is put in beforehand to show that a failed lookup leaves the caller's
    // pointer alone. Both ends are tried: n + 1 lies behind the last record, and 0 is refused
    // because counting starts at 1.
    PLSubSeg* untouched = s->firstSubSeg;
    EXPECT_FALSE(vpPLSegGetSubSeg(s, n + 1, &untouched));
    EXPECT_EQ(first, untouched);
    EXPECT_FALSE(vpPLSegGetSubSeg(s, 0, &untouched));
}

TEST_F(NetworkSegments, TurnAnglesAtNodes)
{
    PLSegment* west = link(1);
    PLSegment* middle = link(2);
    PLSegment* east = link(3);
    PLSegment* north = link(4);
    PLSegment* corner = link(5);
    ASSERT_TRUE(west && middle && east && north && corner);
    int32_t angle = 0;
    // Angles are in thousandths of a degree, negative to the left and positive to the right.
    // Arriving eastwards on link 1, going straight on gives 0 and turning north gives -90000.
    EXPECT_EQ(0, vpPLSegGetTurnAngleToSucc(west, &pl, middle, &angle));
    EXPECT_EQ(0, angle);
    EXPECT_EQ(0, vpPLSegGetTurnAngleToSucc(west, &pl, north, &angle));
    EXPECT_EQ(-90000, angle);
    EXPECT_EQ(0, vpPLSegGetTurnAngleToSucc(east, &pl, corner, &angle));
    EXPECT_EQ(-90000, angle);
    // The same corner driven the other way: south along link 5, then west on link 3, from 180 to
    // 270 degrees, which is a right turn of +90000.
    EXPECT_EQ(0, vpPLSegGetTurnAngleToSucc(corner, &pl, east, &angle));
    EXPECT_EQ(90000, angle);
    EXPECT_EQ(0, vpPLSegGetTurnAngleToSucc(west, &pl, west, &angle));
    // Turning back onto the same link is a half turn, where +180000 and -180000 mean the same; the
    // test accepts either sign.
    EXPECT_EQ(180000, std::abs(angle));
    // Links 1 and 3 are separated by link 2. Without a shared node there is no angle, so the call
    // returns a negative value and leaves its text in the error list.
    EXPECT_GT(0, vpPLSegGetTurnAngleToSucc(west, &pl, east, &angle));
    EXPECT_EQ("Seg. no common node", ctx.host.newestError());

    int a = -1;
    int b = -1;
    EXPECT_EQ(1, vpDBSegGetCommonNode(west, middle, &a, &b));
    EXPECT_EQ(PL_NODE_RIGHT, a);
    EXPECT_EQ(PL_NODE_LEFT, b);
    // Both outputs are preset to a value that is no node index, so that an untouched output can be
    // told from a written one.
    a = b = 7;
    EXPECT_EQ(0, vpDBSegGetCommonNode(west, east, &a, &b));
    EXPECT_EQ(7, a);
}

TEST_F(NetworkSegments, RefinedTurnAngleAndItsSmoothedHeading)
{
    PLSegment* east = link(3);
    PLSegment* corner = link(5);  // north from node 4, its left node
    ASSERT_TRUE(east && corner);
    int32_t angle = 0;
    int32_t record[3] = {};
    // On the links as built the angle is the plain one, record[0] stays invalid because no mean
    // was formed, and record[2] holds the road width unchanged.
    EXPECT_EQ(0, vpPLSegRefineTurnAngle(east, &pl, corner, true, &angle, record));
    EXPECT_EQ(-90000, angle);
    EXPECT_EQ(VP_INVALID_VALUE, record[0]);
    EXPECT_EQ(corner->roadWidth, record[2]);

    // A short first piece north-west, then north: the mean of the first 100 m is nearer the
    // arriving heading than the first piece is.
    east->isType1 = 0;
    // The records are edited in place: piece 2 now ends at 2000 (20 m) and heads 315 degrees,
    // piece 3 heads north. Arriving at 90 degrees, the first piece alone gives 315 - 90 = 225,
    // which is -135 as a signed turn.
    subSeg(corner, 2)->endDist = 2000;
    subSeg(corner, 2)->heading = 315000;
    subSeg(corner, 3)->heading = 0;
    EXPECT_EQ(0, vpPLSegRefineTurnAngle(east, &pl, corner, true, &angle, record));
    EXPECT_EQ(-135000, angle);
    // North enters as 360000, not 0, so that it lies beside 315000; with 0 the mean would point to
    // about 63 degrees. The sum 630000000 + 2880000000 no longer fits 32 bits, hence the LL
    // factors. Divided by 10001 and truncated it gives 350964.
    const int32_t mean = static_cast<int32_t>((2000LL * 315000 + 8000LL * 360000) / 10001);
    EXPECT_EQ(mean, record[0]);
    EXPECT_EQ(0, record[1]);
    // The mean is also written back into the records that contributed to it, here pieces 2 and 3,
    // while the returned angle above still follows the first piece.
    EXPECT_EQ(mean, subSeg(corner, 2)->smoothHeading);
    EXPECT_EQ(mean, subSeg(corner, 3)->smoothHeading);
    // The width is stretched by 1 / sin 45 degrees, about 1.41, and truncated: a width of 1900
    // would become 2687.
    EXPECT_EQ(static_cast<int32_t>(corner->roadWidth / std::sin(45.0 * 3.14159265358979 / 180.0)), record[2]);
}

TEST_F(NetworkSegments, FlowAndWrongWayAtBothNodes)
{
    PLSegment* west = link(1);
    PLSegment* north = link(4);   // one way from node 2 (its left node) to node 5
    PLSegment* south = link(11);  // one way from node 3 (its right node) south to node 11
    PLSegment* middle = link(2);
    ASSERT_TRUE(west && north && south && middle);
    // The node argument is where driving starts. Link 4 may be entered at node 2, so that is not
    // the wrong way; starting at node 5 is.
    EXPECT_FALSE(vpPLSegIsWrongWayFromNode(north, RoadNetwork::nodeId(2)));
    EXPECT_TRUE(vpPLSegIsWrongWayFromNode(north, RoadNetwork::nodeId(5)));
    // Here the node argument is the destination, so the answers are the mirror image of the
    // wrong-way test: towards node 5 is allowed, towards node 2 is not.
    EXPECT_TRUE(vpPLSegCanLeaveTowardsNode(north, RoadNetwork::nodeId(5)));
    EXPECT_FALSE(vpPLSegCanLeaveTowardsNode(north, RoadNetwork::nodeId(2)));
    // Node 11 lies south-west of node 3: its left node is 11, its right node 3.
    EXPECT_EQ(RoadNetwork::nodeId(3), south->nodeId[PL_NODE_RIGHT]);
    // This link is allowed from its right node to its left one, the opposite of link 4, so the
    // pair covers both direction flags.
    EXPECT_FALSE(vpPLSegIsWrongWayFromNode(south, RoadNetwork::nodeId(3)));
    EXPECT_TRUE(vpPLSegIsWrongWayFromNode(south, RoadNetwork::nodeId(11)));

    EXPECT_TRUE(vpPLSegSameFlowAtNode(ctx.hErr, west, north));
    EXPECT_TRUE(vpPLSegSameFlowAtNode(ctx.hErr, middle, south));
    // A one-way link entering the node and a one-way link leaving it share no flow; two links
    // that both lead away from it do.
    PLSegment* bEast = link(7);  // one way node 8 → node 9, B road
    PLSegment* bWest = link(6);
    ASSERT_TRUE(bEast && bWest);
    // The flag is changed on the built segment, not in the map, to get a one-way link in the
    // wanted direction.
    bWest->allowedRightToLeft = 0;  // now only towards node 8
    EXPECT_FALSE(vpPLSegSameFlowAtNode(ctx.hErr, bWest, bEast));
    // The first direction is opened again before the other is closed; with both flags at 0 the
    // link could not be driven at all and the case would test something else.
    bWest->allowedRightToLeft = 1;
    bWest->allowedLeftToRight = 0;  // now only away from node 8
    EXPECT_TRUE(vpPLSegSameFlowAtNode(ctx.hErr, bWest, bEast));
    EXPECT_FALSE(vpPLSegSameFlowAtNode(ctx.hErr, west, bEast));
}

TEST_F(NetworkSegments, RectangleTestLooksAtShapePointsOnly)
{
    PLSegment* s = link(1);  // points every 100 units from lon 1100000 to 1100400 on lat 4800000
    ASSERT_NE(nullptr, s);
    // Preset to 7 so that the 0 expected below proves that the function wrote a result.
    int32_t flag = 7;
    // The order is smallest longitude, smallest latitude, largest longitude, largest latitude.
    // This rectangle lies across the road between the points 1100000 and 1100100, yet contains
    // neither, so the answer is 0.
    const int32_t between[4] = {1100010, 4799990, 1100090, 4800010};
    EXPECT_EQ(0, vpPLSegmentIntersectsSRectangle(s, &flag, between));
    EXPECT_EQ(0, flag);
    // The point 1100100 / 4800000 is exactly the lower left corner, so the border counts as
    // inside. The next point, at 1100200, is already outside.
    const int32_t onPoint[4] = {1100100, 4800000, 1100150, 4800010};
    EXPECT_EQ(0, vpPLSegmentIntersectsSRectangle(s, &flag, onPoint));
    EXPECT_EQ(1, flag);
}

TEST_F(NetworkSegments, MapHeadingVariance)
{
    PLSegment* s = link(1);
    ASSERT_NE(nullptr, s);
    // A leftover value, to show that setting the heading variance also clears the probability sum.
    s->probSum = 5;
    vpPLSegSetMapHeadingVar(s, &pl);
    // Variances are squares of thousandths of a degree: 4.0e8 is 20 degrees squared, the default
    // checked below, and 9.0e8 is 30 degrees squared, together 1.3e9.
    EXPECT_FLOAT_EQ(4.0e8f + 9.0e8f, s->mapHeadingVar);
    EXPECT_EQ(0, s->probSum);
    // With 1 as second argument 3.6e9, 60 degrees squared, is taken off. The result is -2.3e9, so
    // callers have to expect a negative value from this function.
    EXPECT_FLOAT_EQ(4.0e8f + 9.0e8f - 3.6e9f, vpPLSegGetMapHeadingVar(s, 1));
    EXPECT_FLOAT_EQ(4.0e8f, vpPLDefaultMapHeadingVar(&pl));
    // The default is also available without a PL.
    EXPECT_FLOAT_EQ(4.0e8f, vpPLDefaultMapHeadingVar(nullptr));
    int32_t heading = 0;
    vpPLSegHeadingAtDist(s, 100, &heading);
    EXPECT_EQ(90000, heading);
    // The end of the link no longer belongs to it: a distance equal to the length has no heading,
    // so valid distances stay below s->length.
    vpPLSegHeadingAtDist(s, s->length, &heading);
    EXPECT_EQ(VP_INVALID_VALUE, heading);
}

class ShapeSegments : public SegmentFixture {
protected:
    void SetUp() override { SegmentFixture::SetUp(); }
    // The map registers itself as map provider when the fixture is constructed, before SetUp runs,
    // and takes itself out when the fixture is destroyed, after TearDown. Tests fill in the points
    // before they create a segment.
    ShapeMap map;
};

// Dropping the repeated point would leave a single record, too few for a segment. The second
// record is therefore kept and moved by one unit in both coordinates. Its distance cannot come
// from the shape, so it takes the link length, 1234, and its heading is 0.
TEST_F(ShapeSegments, TwoIdenticalPointsKeepBothRecords)
{
    map.points = {{1100000, 4800000}, {1100000, 4800000}};
    map.attributes = {0, 0};
    PLSegment* s = create(ShapeMap::Accessor(1234, true));
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(2, utListSize(s->subSegList));
    const PLSubSeg* second = subSeg(s, 2);
    EXPECT_EQ(1234, second->endDist);
    EXPECT_EQ(0, second->heading);
    EXPECT_EQ(1100001, second->longitude);
    EXPECT_EQ(4800001, second->latitude);
    EXPECT_EQ(1234, s->length);
    // A node without successor entries.
    EXPECT_EQ(0, s->succCount[PL_NODE_LEFT]);
    // Without successors no width can be found for the junction, and the field holds the invalid
    // value instead of 0.
    EXPECT_EQ(VP_INVALID_VALUE, s->junctionWidth[PL_NODE_RIGHT]);
    EXPECT_TRUE(vpPLSegGetSlotList(s, 1).empty());
}

TEST_F(ShapeSegments, TwoIdenticalPointsAtTheLargestCoordinateAreNudgedInwards)
{
    // Adding one unit here would overflow the 32-bit coordinate, so the second point moves down
    // instead, from 2147483647 to 2147483646.
    map.points = {{INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MAX}};
    map.attributes = {0, 0};
    PLSegment* s = create(ShapeMap::Accessor(1234, true));
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(2, utListSize(s->subSegList));
    EXPECT_EQ(INT32_MAX - 1, subSeg(s, 2)->longitude);
    EXPECT_EQ(INT32_MAX - 1, subSeg(s, 2)->latitude);
}

TEST_F(ShapeSegments, RepeatedMiddlePointIsDroppedAndReported)
{
    map.points = {{1100000, 4800000}, {1100000, 4800000}, {1100100, 4800000}};
    map.attributes = {0, 0, 0};
    // Link 1 has four pieces of 100 units, so a quarter of its length suits the single piece that
    // remains here and the length check has nothing to correct.
    PLSegment* s = create(ShapeMap::Accessor(RoadNetwork::lengthOf(1) / 4, true));
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(2, utListSize(s->subSegList));
    EXPECT_EQ(1100100, subSeg(s, 2)->longitude);
    // The heading runs between the two different points; the repeated one has no influence on it.
    EXPECT_EQ(90000, subSeg(s, 2)->heading);
}

TEST_F(ShapeSegments, WarningsOfEqualPointsAndLength)
{
    map.points = {{1100000, 4800000}, {1100000, 4800000}, {1100100, 4800000}};
    map.attributes = {0, 0, 0};
    // 100 is far from the roughly 7449 that the shape measures. In such a conflict the shape wins,
    // and the segment length becomes the end distance of the last record.
    PLSegment* s = create(ShapeMap::Accessor(100, true));
    ASSERT_NE(nullptr, s);
    const int32_t shapeLength = subSeg(s, -1)->endDist;
    EXPECT_NEAR(7449, shapeLength, 10);
    EXPECT_EQ(shapeLength, s->length);
    EXPECT_EQ("Segment length differs with last SubSeg", ctx.host.newestError());
    // The length message is the newest entry, so at least one other was recorded before it during
    // this creation.
    EXPECT_GE(ctx.host.errorCount(), 2);
}

TEST_F(ShapeSegments, ARepeatedLastPointLeavesTheLengthOfTheLastRecord)
{
    map.points = {{1100000, 4800000}, {1100100, 4800000}, {1100100, 4800000}};
    map.attributes = {0, 0, 0};
    // This time the repeated point is the last one. Once it is dropped, the length has to come
    // from the last record that remains, not from the dropped point nor from the accessor's 100.
    PLSegment* s = create(ShapeMap::Accessor(100, true));
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(2, utListSize(s->subSegList));
    EXPECT_EQ(subSeg(s, -1)->endDist, s->length);
    EXPECT_EQ("Segment length differs with last SubSeg", ctx.host.newestError());
}

TEST_F(ShapeSegments, SlopesOfAReversedLinkAndItsLastAttributeWord)
{
    // Digitised from the right node: point i carries the attribute word i + 1, the last point
    // the query's last word.
    map.points = {{1100000, 4800000}, {1100100, 4800000}, {1100200, 4800000}};
    // Word 0 with its slope of -40 must not appear in the result: point 0 reads word 1 (25), point
    // 1 reads word 2 (10), and point 2 reads word 2 again because there is no word 3.
    map.attributes = {vpPackShapePointAttributes(1, 2, 1, -40), vpPackShapePointAttributes(1, 3, 2, 25),
                      vpPackShapePointAttributes(1, 1, 0, 10)};
    PLSegment* s = create(ShapeMap::Accessor(RoadNetwork::lengthOf(1) / 2, false));
    ASSERT_NE(nullptr, s);
    // The map notes each index it is asked for. This proves that the shift by one is held back at
    // the last point and does not read past the three words.
    for (int32_t index : map.requested) {
        EXPECT_LT(index, 3);
    }
    EXPECT_EQ(25, vpPLSubSegGetSlope(subSeg(s, 1)));
    EXPECT_EQ(10, vpPLSubSegGetSlope(subSeg(s, 2)));
    EXPECT_EQ(10, vpPLSubSegGetSlope(subSeg(s, 3)));
    EXPECT_EQ(2, vpPLSubSegGetGradeType(subSeg(s, 1)));
    EXPECT_EQ(3, vpPLSubSegGetZLevel(subSeg(s, 1)));
    const int32_t piece = subSeg(s, 2)->endDist;
    // The slope of the point where a piece starts applies to that piece: 25 per mille from record
    // 1, not the 10 stored in record 2. A piece of 7449 climbs 186.
    EXPECT_EQ(piece * 25 / 1000, subSeg(s, 2)->height);
    EXPECT_EQ(3, s->zKey[1]);
    EXPECT_EQ(0, s->zKey[0]);
}

TEST_F(ShapeSegments, ALinkWithoutTwoPointsIsRefused)
{
    map.points = {{1100000, 4800000}};
    map.attributes = {0};
    PLSegment* s = nullptr;
    const ShapeMap::Accessor accessor(100, true);
    // The creation returns a negative code, from which NumberOf takes the error number. The output
    // pointer stays null, so there is nothing to destroy.
    EXPECT_EQ(VP_ERR_VALUE, NumberOf(vpPLSegCreate(&pl, &accessor, &s)));
    EXPECT_EQ(nullptr, s);
    map.points.clear();
    // For a link without points just the failure is required, not a particular error number.
    EXPECT_GT(0, vpPLSegCreate(&pl, &accessor, &s));
    // Three points at one place leave a single record.
    map.points.assign(3, {1100000, 4800000});
    map.attributes.assign(3, 0);
    // Unlike two equal points, which are kept by moving the second, three equal points are not
    // rescued.
    EXPECT_EQ(VP_ERR_VALUE, NumberOf(vpPLSegCreate(&pl, &accessor, &s)));
    // Refused creations must not be counted as live segments, or the count would never return to
    // zero.
    EXPECT_EQ(0, pl.liveSegmentCount);
}

// Slot lists of a long segment for the slot check.
class SlotChecks : public ShapeSegments {
protected:
    // Puts the distances into the lists exactly as given and in the given order, including
    // negative and overlapping ones that the slot check has to find. Index 0 is the left-to-right
    // list, index 1 the right-to-left list.
    PLSegment* withSlots(std::vector<int32_t> leftToRight, std::vector<int32_t> rightToLeft)
    {
        map.points = {{1100000, 4800000}, {1100100, 4800000}};
        map.attributes = {0, 0};
        PLSegment* s = create(ShapeMap::Accessor(RoadNetwork::lengthOf(1) / 4, true));
        for (int dir = 0; dir < 2; ++dir) {
            for (int32_t d : dir == 0 ? leftToRight : rightToLeft) {
                PLSlot* slot = nullptr;
                EXPECT_EQ(0, vpPLSlotCreate(ctx.hMem, &slot, 100, d, SLOT_SLOT));
                EXPECT_LE(0, utListInsertHandle(s->slotList[dir], -1, slot));
            }
        }
        return s;
    }
};

TEST_F(SlotChecks, ViolationsAreReportedWithTheirText)
{
    // A slot is 512 long. Left to right it starts at its distance, so 0 is the smallest valid
    // value; right to left it reaches back from its distance, so 100 is too small and 512 is
    // valid. Neighbours need a gap of at least 512: 300 and 400 overlap, exactly 512 does not. A
    // negative distance gives one text for a lone slot and another when a second slot follows.
    const struct {
        std::vector<int32_t> l2r;
        std::vector<int32_t> r2l;
        bool found;
        const char* text;
    } cases[] = {
        {{0, 300}, {}, true, " SlotCheck: LtoR: overlapping"},
        {{}, {100}, true, " SlotCheck: RtoL: Dist not ok "},
        {{-5}, {}, true, " SlotCheck: LtoR: Dist not ok "},
        {{-5, 600}, {}, true, " SlotCheck: LtoR: Dist < 0 "},
        {{}, {600, 1000}, true, " SlotCheck: RtoL: overlapping"},
        {{0, 512, 1024}, {512, 1024}, false, nullptr},
    };
    for (const auto& c : cases) {
        PLSegment* s = withSlots(c.l2r, c.r2l);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(c.found, SlotCheck(&pl, s));
        if (c.text != nullptr) {
            EXPECT_EQ(c.text, ctx.host.newestError());
        }
    }
    PLSegment* s = withSlots({}, {});
    // The pointers are cleared after the lists are destroyed, so that neither the check nor the
    // later destruction of the segment reaches a freed list. A segment without lists counts as
    // free of violations.
    utListDestroy(s->slotList[0]);
    utListDestroy(s->slotList[1]);
    s->slotList[0] = s->slotList[1] = nullptr;
    EXPECT_FALSE(SlotCheck(&pl, s));
}

// Before slots are combined only their places are checked: slots closer than a slot length are
// what the combination merges, no fault, and leave no error record; the full check still finds them.
TEST_F(SlotChecks, PositionsAloneLeaveOverlapsToTheCombination)
{
    const struct {
        std::vector<int32_t> l2r;
        std::vector<int32_t> r2l;
        bool misplaced;
        bool overlapping;
    } cases[] = {
        {{0, 300}, {}, false, true},
        {{}, {600, 1000}, false, true},
        {{-5, 600}, {}, true, false},
        {{}, {100}, true, false},
        {{0, 512, 1024}, {512, 1024}, false, false},
    };
    for (const auto& c : cases) {
        PLSegment* s = withSlots(c.l2r, c.r2l);
        ASSERT_NE(nullptr, s);
        // The list is emptied in each round, so that the error count below belongs to this case
        // alone.
        ASSERT_GE(utErrClear(ctx.host.utilities().hErrList), 0);
        EXPECT_EQ(c.misplaced, SlotCheckPositions(&pl, s));
        EXPECT_EQ(c.misplaced, ctx.host.errorCount() > 0);
        // The full check comes last because it writes error records itself; before the count was
        // read it would have spoiled the result for overlaps.
        EXPECT_EQ(c.misplaced || c.overlapping, SlotCheck(&pl, s));
    }
}

TEST(PLProbability, LookupOfScores)
{
    // The table belongs to the caller and has to be initialised before the first lookup.
    // Probabilities run from 0 to 1024. Negative scores count as full agreement, and from 32767 on
    // the result is 0. The rule changes at 1024: score 1023 gives 376 but 1024 gives 512, so the
    // probability does not fall steadily across that border.
    int32_t table[PL_PROB_TABLE_SIZE];
    vpPLProbLookupInitTable(table);
    const struct {
        int32_t score;
        int32_t prob;
    } cases[] = {{0, 1024}, {1, 1023},   {32, 992},   {512, 621},  {1023, 376}, {1024, 512},
                 {2048, 256}, {32767, 0}, {32768, 0}, {1 << 30, 0}, {-5, 1024}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.prob, vpPLProbLookupTable(table, c.score)) << c.score;
    }
    // Converting a double that does not fit an integer is undefined in C++, so huge values,
    // infinity and NaN are all mapped to the limit first. Values within range are truncated, not
    // rounded: 32767.9 becomes 32767.
    EXPECT_EQ(PL_SCORE_LIMIT, vpPLScoreFromReal(1e30));
    EXPECT_EQ(PL_SCORE_LIMIT, vpPLScoreFromReal(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(PL_SCORE_LIMIT, vpPLScoreFromReal(std::nan("")));
    EXPECT_EQ(32767, vpPLScoreFromReal(32767.9));
    // 0.05 * 1024 is 51.2, truncated to 51.
    EXPECT_EQ(51, vpPLProbFromDouble(0.05));
}

TEST(PLIdentifierText, IntoTheCallersBuffer)
{
    const VPDBId id(RoadNetwork::linkId(3));
    std::ostringstream expected;
    expected << RoadNetwork::linkId(3);
    EXPECT_EQ(expected.str(), vpPLDBIdText(id));
    // Room for seven characters and the terminating zero. A longer text is cut and still
    // terminated, and the function returns the caller's buffer.
    char buffer[8];
    EXPECT_EQ(buffer, vpPLDBIdText(id, buffer, sizeof buffer));
    EXPECT_EQ(expected.str().substr(0, 7), std::string(buffer));
}

}  // namespace
