// Map-matcher transfers across nodes on the test road network: dead ends, the repeat guard, the
// accumulated turn, entering against the allowed direction, pending probability at a node and
// the turn limit between links of different type.
#include <gtest/gtest.h>

#include <vector>

#include "utlist.h"
#include "vpdrive/roadnetwork.h"
#include "vptestcontext.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplsegx.h"
#include "zel/pos/vp/vpplslotupdate.h"
#include "zel/pos/vp/vpplxslt.h"

using namespace vp_test;
using vpdrive::RoadNetwork;

namespace {

class Transfers : public ::testing::Test {
protected:
    void SetUp() override
    {
        network.setSegmentAdder(vpPLPoolAddPLSeg);
        network.install();
        ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, nullptr));
        pl.cycleTime = 5000;
    }
    void TearDown() override { EXPECT_EQ(0, vpPLDestroy(&pl)); }

    PLSegment* seg(int link)
    {
        int32_t hint = 0;
        PLSegment* s = nullptr;
        EXPECT_EQ(0, vpPoolFindOrAddPLSeg(&pl, &hint, &s, VPDBId(RoadNetwork::linkId(link))));
        return s;
    }
    PLSlot* put(PLSegment* s, int32_t d, int32_t distance, int32_t prob)
    {
        PLSlot* p = nullptr;
        EXPECT_EQ(0, vpPLSlotCreate(ctx.hMem, &p, prob, distance, SLOT_SLOT));
        EXPECT_GT(utListInsertHandle(s->slotList[d], -1, p), 0);
        EXPECT_GE(utListSort(s->slotList[d], vpPLSlotCompareDistances_CB), 0);
        return p;
    }
    static std::vector<PLSlot*> slots(const PLSegment* s, int32_t d)
    {
        std::vector<PLSlot*> v;
        for (int32_t i = 1; i <= utListSize(s->slotList[d]); ++i) {
            void* p = nullptr;
            utListGetItem(s->slotList[d], i, &p);
            v.push_back(static_cast<PLSlot*>(p));
        }
        return v;
    }
    PLXfer* xferTo(PLSegment* s, int node, const PLSegment* target)
    {
        PLXfer* x = nullptr;
        EXPECT_EQ(0, vpplFindSuccessorXferBySegID(&pl, s->xferList[node], target, &x));
        return x;
    }

    VPTestContext ctx;
    RoadNetwork network;
    PL pl{nullptr};
};

TEST_F(Transfers, ADeadEndLosesTheSlotsThatPassIt)
{
    PLSegment* s = seg(1);
    s->nodeId[PL_NODE_RIGHT] = RoadNetwork::nodeId(99);  // a node the map knows nothing about
    put(s, VP_LEFT_TO_RIGHT, s->length - 600, 300);
    put(s, VP_LEFT_TO_RIGHT, s->length - 100, 400);
    ASSERT_EQ(0, vpPLSegTransferAllPerDirection(&pl, s, VP_LEFT_TO_RIGHT, 0, true));
    const std::vector<PLSlot*> left = slots(s, VP_LEFT_TO_RIGHT);
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(300, left[0]->probability);
    EXPECT_EQ(1, utListSize(pl.lPool));
}

// A segment whose slots run in one direction only: the node step reads the first and the last slot
// of both directions, and an empty direction is no error.
TEST_F(Transfers, TheNodeStepOverADirectionWithoutSlotsRecordsNoError)
{
    PLSegment* s = seg(1);
    put(s, VP_RIGHT_TO_LEFT, 100, 300);
    ASSERT_EQ(0, utListSize(s->slotList[VP_LEFT_TO_RIGHT]));
    const uint32_t before = utErrGetCount(ctx.hErr);
    EXPECT_GE(vpPLSegConvolveXfer_CB(pl.lPool, s, &pl, nullptr), 0);
    EXPECT_EQ(before, utErrGetCount(ctx.hErr)) << ctx.host.newestError();
}

TEST_F(Transfers, ASlotHandedOverTwiceInOneCycleIsNotHandedAThirdTime)
{
    PLSegment* a = seg(1);
    put(a, VP_LEFT_TO_RIGHT, a->length + 20, 500);
    ASSERT_EQ(0, vpPLSegTransferAllPerDirection(&pl, a, VP_LEFT_TO_RIGHT, 0, true));
    PLSegment* b = seg(2);
    std::vector<PLSlot*> onB = slots(b, VP_LEFT_TO_RIGHT);
    ASSERT_EQ(1u, onB.size());
    EXPECT_EQ(1u, onB[0]->transferCount);
    // The slot reaches the end of the next link within the same cycle: a second hand-over.
    onB[0]->distance = b->length + 20;
    ASSERT_EQ(0, vpPLSegTransferAllPerDirection(&pl, b, VP_LEFT_TO_RIGHT, 0, true));
    PLSegment* c = seg(3);
    std::vector<PLSlot*> onC = slots(c, VP_LEFT_TO_RIGHT);
    ASSERT_EQ(1u, onC.size());
    EXPECT_EQ(2u, onC[0]->transferCount);
    // A third time in the same cycle it stays where it is.
    onC[0]->distance = c->length + 20;
    ASSERT_EQ(0, vpPLSegTransferAllPerDirection(&pl, c, VP_LEFT_TO_RIGHT, 0, true));
    EXPECT_EQ(1u, slots(c, VP_LEFT_TO_RIGHT).size());
    EXPECT_EQ(0, vpPoolFindPLSeg(&pl, pl.lPool, VPDBId(RoadNetwork::linkId(5))));
    // In the next cycle the guard lets it go again.
    pl.cycleTime += 1000;
    slots(c, VP_LEFT_TO_RIGHT)[0]->distance = c->length + 20;
    ASSERT_EQ(0, vpPLSegTransferAllPerDirection(&pl, c, VP_LEFT_TO_RIGHT, 0, true));
    EXPECT_TRUE(slots(c, VP_LEFT_TO_RIGHT).empty());
}

// Slots the repeat guard holds back stay inside their segment, their span ending at the node they
// could not pass, in every direction and sense: the slot update of the cycle finds the shape under
// them and the next cycle hands them over. A slot far past a short link used to stay there.
TEST_F(Transfers, SlotsTheRepeatGuardHoldsBackStayInsideTheirSegment)
{
    PLSegment* c = seg(3);
    const int32_t len = c->length;
    const int32_t k = pl.slotLength;
    struct Case {
        int32_t d;
        bool forward;
        int32_t distance;  // well past the node the slot leaves through
        int32_t expected;
    };
    const Case cases[] = {
        {VP_LEFT_TO_RIGHT, true, 2 * len + 700, len - k},
        {VP_RIGHT_TO_LEFT, true, -len - 700, k},
        {VP_RIGHT_TO_LEFT, false, 2 * len + 700, len},
        {VP_LEFT_TO_RIGHT, false, -len - 700, 0},
    };
    for (const Case& t : cases) {
        PLSlot* p = put(c, t.d, t.distance, 500);
        p->timeStamp = pl.cycleTime;
        p->transferCount = 2;
        ASSERT_EQ(0, vpPLSegTransferAllPerDirection(&pl, c, t.d, 0, t.forward));
        const std::vector<PLSlot*> held = slots(c, t.d);
        ASSERT_EQ(1u, held.size()) << t.d << t.forward;
        EXPECT_EQ(t.expected, held[0]->distance) << t.d << t.forward;
        EXPECT_EQ(500, held[0]->probability);
        ASSERT_EQ(0, vpPLSegClearProbItems(c, &pl, 1));
    }
}

TEST_F(Transfers, AnAccumulatedTurnAbove270DegreesStopsTheFlow)
{
    PLSegment* a = seg(1);
    put(a, VP_LEFT_TO_RIGHT, a->length + 20, 500);
    ASSERT_EQ(0, vpPLSegGetSuccessors(&pl, a, PL_NODE_RIGHT, 0));
    PLSegment* north = seg(4);
    PLXfer* intoNorth = xferTo(a, PL_NODE_RIGHT, north);
    ASSERT_NE(nullptr, intoNorth);
    ASSERT_LT(intoNorth->turnAngle, -45000);  // a left turn
    intoNorth->pending.probability = 77;
    intoNorth->pending.distance = -300;
    ASSERT_EQ(0, vpPLSegTransferAllPerDirection(&pl, a, VP_LEFT_TO_RIGHT, -200000, true));
    EXPECT_TRUE(slots(north, VP_RIGHT_TO_LEFT).empty());
    EXPECT_TRUE(slots(north, VP_LEFT_TO_RIGHT).empty());
    EXPECT_EQ(0, intoNorth->pending.probability);
    EXPECT_EQ(1u, slots(seg(2), VP_LEFT_TO_RIGHT).size());  // straight on it still flows
}

TEST_F(Transfers, EnteringAgainstTheAllowedDirectionCostsTheOneWayFee)
{
    // Link 8 ends at node 5, where the one-way link 4 may only be left.
    PLSegment* ring = seg(8);
    PLSegment* oneWay = seg(4);
    ASSERT_EQ(716, pl.oneWayEntryFactor);
    struct Case {
        uint8_t attr23;
        uint8_t typeA;
        int32_t slotExpected;
        int32_t pendingExpected;
    };
    for (const Case& c : {Case{0, 0, 1000 * 716 / 1024, 1000 * 716 / 1024},
                          Case{1, 0, 1000 * 716 / 1024, 1000 * 644 / 1024}, Case{0, 1, -1, 0}}) {
        ASSERT_EQ(0, vpPLSegClearProbItems(oneWay, &pl, 1));
        oneWay->attr23 = c.attr23;
        oneWay->typeA = c.typeA;
        put(ring, VP_LEFT_TO_RIGHT, ring->length + 20, 1000);  // the span starts 20 cm past the node
        ASSERT_EQ(0, vpPLSegGetSuccessors(&pl, ring, PL_NODE_RIGHT, 0));
        PLXfer* x = xferTo(ring, PL_NODE_RIGHT, oneWay);
        ASSERT_NE(nullptr, x);
        EXPECT_EQ(716, x->entryFactor);
        x->pending.probability = 1000;
        x->pending.distance = -300;
        pl.cycleTime += 1000;
        ASSERT_EQ(0, vpPLSegTransferAllPerDirection(&pl, ring, VP_LEFT_TO_RIGHT, 0, true));
        const std::vector<PLSlot*> arrived = slots(oneWay, VP_RIGHT_TO_LEFT);
        if (c.slotExpected < 0) {
            EXPECT_TRUE(arrived.empty());
        } else {
            ASSERT_EQ(1u, arrived.size());
            EXPECT_EQ(c.slotExpected, arrived[0]->probability);
            EXPECT_EQ(oneWay->length - 20, arrived[0]->distance);
        }
        EXPECT_EQ(c.pendingExpected, x->pending.probability);
        // The two-way ring east takes the whole slot.
        PLSegment* east = seg(9);
        ASSERT_FALSE(slots(east, VP_RIGHT_TO_LEFT).empty() && slots(east, VP_LEFT_TO_RIGHT).empty());
        ASSERT_EQ(0, vpPLSegClearProbItems(east, &pl, 1));
        ASSERT_EQ(0, vpPLSegClearProbItems(ring, &pl, 1));
    }
}

TEST_F(Transfers, ASlotHalfPastTheNodeWaitsInThePendingSlotAndTheRatingSplitsIt)
{
    PLSegment* a = seg(1);
    put(a, VP_LEFT_TO_RIGHT, a->length - 256, 600);
    ASSERT_EQ(0, vpPLSegTransferAllPerDirection(&pl, a, VP_LEFT_TO_RIGHT, 0, true));
    PLSegment* b = seg(2);
    EXPECT_TRUE(slots(b, VP_LEFT_TO_RIGHT).empty());
    EXPECT_TRUE(slots(a, VP_LEFT_TO_RIGHT).empty());
    PLXfer* x = xferTo(a, PL_NODE_RIGHT, b);
    ASSERT_NE(nullptr, x);
    EXPECT_EQ(600, x->pending.probability);
    EXPECT_EQ(-256, x->pending.distance);
    // Without a probability update the rating keeps the mass and splits it by the span.
    for (PLSegment* s : {a, b}) {
        s->probSum = 0;
    }
    pl.bProbUpdate = 0;
    ASSERT_EQ(0, UpdateCandidatesByXfer_CB(pl.lPool, a, &pl, nullptr));
    EXPECT_EQ(600, x->pending.probability);
    // Each of the three transfers at node 2 (straight on, left, U-turn) rates its half before
    // the node on link 1; the U-turn's other half comes back onto link 1 as well.
    EXPECT_EQ(3 * 300 + 300, a->probSum);
    EXPECT_EQ(300, b->probSum);
}

TEST_F(Transfers, ASharpTurnIntoALinkOfOtherTypeIsStoredAs45Degrees)
{
    // Node 6 joins the two-way links 5, 9 and 12; link 12 leaves it turned by 120 degrees.
    PLSegment* in = seg(5);
    PLSegment* other = seg(12);
    seg(9);
    PLSubSeg* leaving = nullptr;
    ASSERT_TRUE(vpPLSegGetSubSeg(other, 2, &leaving));
    leaving->heading = 120000;
    other->typeA = 1;
    ASSERT_EQ(0, vpPLSegGetSuccessors(&pl, in, PL_NODE_RIGHT, 0));
    PLXfer* x = xferTo(in, PL_NODE_RIGHT, other);
    ASSERT_NE(nullptr, x);
    EXPECT_EQ(45000, x->turnAngle);
    EXPECT_EQ(-4500, x->turnTenth);
    EXPECT_EQ(3, utListSize(in->xferList[PL_NODE_RIGHT]));
}

TEST_F(Transfers, TheTurnExtremesNearANodeReachThroughShortSuccessors)
{
    PLSegment* a = seg(1);
    ASSERT_EQ(0, vpPLSegGetSuccessors(&pl, a, PL_NODE_RIGHT, 0));
    PLSegment* b = seg(2);
    b->maxLeftTurn[PL_NODE_RIGHT] = -150000;
    b->maxRightTurn[PL_NODE_RIGHT] = 20000;
    int32_t left = -10000;
    int32_t right = 10000;
    // Link 2 is far longer than 15 m: its far node does not count.
    pl.visitedSet.clear();
    ASSERT_EQ(0, vpPLFindMaxAngles(&pl, a, PL_NODE_RIGHT, 200, &left, &right));
    EXPECT_EQ(-10000, left);
    // A short link 2 lets its far node's extremes through.
    b->length = 1000;
    pl.visitedSet.clear();
    ASSERT_EQ(0, vpPLFindMaxAngles(&pl, a, PL_NODE_RIGHT, 200, &left, &right));
    EXPECT_EQ(-150000, left);
    EXPECT_EQ(20000, right);
}

}  // namespace
