// Map-matcher segment pools: adding links, clearing, look-up from index hints, find-or-add,
// forgetting destroyed segments, sequence numbers and the ordered insertion.
#include <gtest/gtest.h>

#include <vector>

#include "utlist.h"
#include "vpdrive/roadnetwork.h"
#include "vptestcontext.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vppldatabase_nds.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplsegx.h"
#include "zel/pos/vp/vpplxslt.h"

using namespace vp_test;
using vpdrive::RoadNetwork;

namespace {

// Each test gets a fresh map matcher on a small synthetic road network, and each ends with the
// same leak check. Tests put links into pl.lPool or pl.gpsPool through add, change the segments or
// the position data directly, call one pool function and look at the lists it leaves behind. Pool
// positions count from 1 throughout, so 0 is free to mean "not found".
class PoolFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The network reports the links it finds by calling this adder, so a rectangle search
        // fills a pool by the same route as the tests' own add. It is set and the network
        // installed before vpPLCreate, so the matcher never runs without a map behind it.
        network.setSegmentAdder(vpPLPoolAddPLSeg);
        network.install();
        ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, nullptr));
    }
    // gtest runs this also after a test body left early through an ASSERT, so whatever segments a
    // test left in the pools are destroyed here.
    void TearDown() override
    {
        EXPECT_EQ(0, vpPLDestroy(&pl));
        // Destroying the matcher must bring the count of segments down to exactly zero. pl is a
        // plain member of the fixture, so its fields can still be read after vpPLDestroy.
        EXPECT_EQ(0, pl.liveSegmentCount);
    }

    int add(utList_o* hPool, int link) { return vpPLPoolAddPLSeg(&pl, RoadNetwork::linkId(link), hPool); }
    // The index counts from 1, and an index the list refuses gives nullptr. The pointer belongs to
    // the pool: it must not be used after the segment is removed or the pool is cleared.
    PLSegment* at(utList_o* hPool, int32_t i)
    {
        void* p = nullptr;
        return utListGetItem(hPool, i, &p) < 0 ? nullptr : static_cast<PLSegment*>(p);
    }
    static VPDBId id(int link) { return VPDBId(RoadNetwork::linkId(link)); }

    // Links 1 and 6 in the L pool, rated from a DR position on link 1 heading east.
    void rateLinksOneAndSixFromADrPosition()
    {
        // These two ASSERTs fix the order the callers rely on: link 1 is item 1 and link 6 is item
        // 2. A fatal failure here only leaves this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(0, add(pl.lPool, 1));
        ASSERT_EQ(0, add(pl.lPool, 6));
        PLFLData& fl = pl.flData;
        fl.drPosValid = 1;
        fl.dr = FLPositionInfo{1100200, 4800002, {4.0, 0.0, 0.0, 4.0}};
        // The DR position is held twice, in fl.dr and in drPosCopy, both as longitude then
        // latitude. The two must be set alike, or the rating works from two different places.
        fl.drPosCopy[0] = 1100200;
        fl.drPosCopy[1] = 4800002;
        fl.drInfo[0] = fl.drInfo[2] = 0.25f;
        fl.drHdgValid = 1;
        // Headings are in thousandths of a degree, so 90000 is due east, the direction stated for
        // link 1.
        fl.drHdg = 90000;
        fl.drHdgVarW = 1.0e8;
        pl.bProbUpdate = 1;
        ASSERT_EQ(0, vpPLPoolUpdateSegmentProbs(&pl, 0));
    }

    VPTestContext ctx;
    RoadNetwork network;
    PL pl{nullptr};
};

// Adding a link that the pool already holds succeeds with 0 and changes nothing, so a caller need
// not check first. The rule holds per pool: link 1 gets one segment in the L pool and another in
// the GPS pool.
TEST_F(PoolFixture, AddTakesEachLinkOnceAndClearDestroysEverySegment)
{
    EXPECT_EQ(0, add(pl.lPool, 1));
    EXPECT_EQ(0, add(pl.lPool, 2));
    EXPECT_EQ(0, add(pl.lPool, 1));
    EXPECT_EQ(0, add(pl.gpsPool, 1));
    EXPECT_EQ(2, utListSize(pl.lPool));
    EXPECT_EQ(1, utListSize(pl.gpsPool));
    // Two segments in the L pool and one in the GPS pool: the count covers both pools, and the
    // refused duplicate of link 1 leaves no segment behind.
    EXPECT_EQ(3, pl.liveSegmentCount);
    EXPECT_EQ(2, vpPoolFindPLSeg(&pl, pl.lPool, id(2)));
    EXPECT_EQ(0, vpPoolFindPLSeg(&pl, pl.lPool, id(3)));

    EXPECT_EQ(0, vpPLPoolClear(&pl, pl.lPool));
    EXPECT_EQ(0, utListSize(pl.lPool));
    // Clearing the L pool takes the count from 3 to 1. The segment left is link 1 of the GPS pool,
    // which TearDown then destroys.
    EXPECT_EQ(1, pl.liveSegmentCount);
    EXPECT_EQ(0, vpPLPoolClear(&pl, pl.lPool));  // empty pool
}

TEST_F(PoolFixture, RectangleSearchFillsThePoolThroughTheAdder)
{
    // The order is smallest longitude, smallest latitude, largest longitude, largest latitude. The
    // band is 900 units long and only 20 high, so it follows the east-west road of links 1 and 2.
    const int32_t rect[4] = {1100000, 4799990, 1100900, 4800010};
    EXPECT_EQ(0, vpPLPoolAddPLSegsInRect(&pl, rect, pl.lPool));
    // A lower bound, because other links that touch the rectangle may come in as well; the two
    // that must be there are looked up by id.
    EXPECT_GE(utListSize(pl.lPool), 2);
    EXPECT_GT(vpPoolFindPLSeg(&pl, pl.lPool, id(1)), 0);
    EXPECT_GT(vpPoolFindPLSeg(&pl, pl.lPool, id(2)), 0);
}

// The hint is read as the place to start and written back as the place found. A search that finds
// nothing is no error: it returns 0 with hint 0 and a null segment. Only a null hint pointer gives
// a negative result.
TEST_F(PoolFixture, FindFromIndexSearchesBackwardsThenForwardsAndAHintBeyondStartsAtTheLast)
{
    for (int link : {1, 2, 3, 4}) {
        ASSERT_EQ(0, add(pl.lPool, link));
    }
    struct Case {
        int link;
        int32_t hint;
        int32_t expected;
    };
    // Links 1 to 4 stand at positions 1 to 4. Hint 99 is past the end and starts at 4; link 1 from
    // hint 3 is met going backwards; link 4 from hint 2 needs the forward pass after the backward
    // one failed; hint 0 still finds link 3; link 12 is in no position.
    for (const Case& c : {Case{4, 99, 4}, Case{1, 3, 1}, Case{4, 2, 4}, Case{3, 0, 3}, Case{12, 2, 0}}) {
        PLSegment* s = nullptr;
        int32_t hint = c.hint;
        EXPECT_EQ(0, vpPLPoolFindSegFromIndex(&pl, id(c.link), &s, &hint));
        EXPECT_EQ(c.expected, hint) << c.link;
        EXPECT_EQ(c.expected == 0, s == nullptr);
    }
    PLSegment* s = nullptr;
    EXPECT_LT(vpPLPoolFindSegFromIndex(&pl, id(1), &s, nullptr), 0);
}

// The first call finds an empty pool, adds link 5 and writes its position 1 into the hint. The
// second call starts again from hint 0 and must return the same segment, not a second one for the
// same link.
TEST_F(PoolFixture, FindOrAddAppendsAMissingLinkAndCountsItsKey)
{
    int32_t hint = 0;
    PLSegment* s = nullptr;
    ASSERT_EQ(0, vpPoolFindOrAddPLSeg(&pl, &hint, &s, id(5)));
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(1, hint);
    PLSegment* again = nullptr;
    hint = 0;
    ASSERT_EQ(0, vpPoolFindOrAddPLSeg(&pl, &hint, &again, id(5)));
    EXPECT_EQ(s, again);
    EXPECT_EQ(1, utListSize(pl.lPool));
    EXPECT_LT(vpPoolFindOrAddPLSeg(&pl, nullptr, &s, id(5)), 0);
    // A link the map does not know fails without adding anything.
    VPDBId unknown;
    hint = 0;
    // The failure must come before the pool grows: a segment left behind for an unknown link would
    // show as a second item below.
    EXPECT_LT(vpPoolFindOrAddPLSeg(&pl, &hint, &s, unknown), 0);
    EXPECT_EQ(1, utListSize(pl.lPool));
}

TEST_F(PoolFixture, ALinkThatContinuesAnotherInheritsItsSequence)
{
    // Node 4 joins only links 3 and 5: the corner continues the road.
    ASSERT_EQ(0, add(pl.lPool, 3));
    ASSERT_EQ(0, add(pl.lPool, 5));
    ASSERT_EQ(0, add(pl.lPool, 12));
    const PLSegment* a = at(pl.lPool, 1);
    const PLSegment* b = at(pl.lPool, 2);
    const PLSegment* c = at(pl.lPool, 3);
    EXPECT_EQ(a->sequence, b->sequence);
    // Link 12 is the contrast. Without it, a pool that gave every segment one and the same number
    // would pass the check above.
    EXPECT_NE(a->sequence, c->sequence);
}

// The matcher keeps raw pointers to segments in many fields, and destroying a segment must reset
// each that points to it. A new field of this kind needs the same reset, and a line here, or it
// will dangle after the next clear.
TEST_F(PoolFixture, ADestroyedSegmentLeavesNoReferenceBehind)
{
    ASSERT_EQ(0, add(pl.lPool, 1));
    PLSegment* s = at(pl.lPool, 1);
    // A marker value: when the best GPS segment goes, its probability is kept in bestGPSProbMemo,
    // so 77 must be found there although the segment no longer exists.
    s->gpsEvalRecord.m_ProbSegment = 77;
    pl.bestGPSSeg = pl.prevBestGPSSeg = pl.runnerUpGPSSeg = s;
    pl.onRoadBestSeg[1] = pl.exchangeSeg[0] = s;
    pl.prevBest.segment = s;
    // This reference is held by link id and not by pointer, so the clear has to make the id
    // invalid instead of setting null.
    pl.dbId = id(1);
    ASSERT_EQ(0, vpPLPoolClear(&pl, pl.lPool));
    EXPECT_EQ(nullptr, pl.bestGPSSeg);
    EXPECT_EQ(77, pl.bestGPSProbMemo);
    EXPECT_EQ(nullptr, pl.prevBestGPSSeg);
    EXPECT_EQ(nullptr, pl.runnerUpGPSSeg);
    EXPECT_EQ(nullptr, pl.onRoadBestSeg[1]);
    EXPECT_EQ(nullptr, pl.exchangeSeg[0]);
    EXPECT_EQ(nullptr, pl.prevBest.segment);
    EXPECT_FALSE(pl.dbId.isValid());
}

// Items are {value, tag}; larger values go first.
struct Item {
    int value;
    int tag;
};
// A positive result means that a is larger and belongs nearer the front. The result is a plain
// difference, so values must stay small enough for the subtraction not to overflow.
int byValue(const void* a, const void* b)
{
    return static_cast<const Item*>(a)->value - static_cast<const Item*>(b)->value;
}

std::vector<int> tags(utList_o* hList)
{
    std::vector<int> out;
    for (int32_t i = 1; i <= utListSize(hList); ++i) {
        void* p = nullptr;
        utListGetItem(hList, i, &p);
        out.push_back(static_cast<Item*>(p)->tag);
    }
    return out;
}

// The insertion halves the range it searches, so the place of an equal item depends on where the
// search meets it. Met as a probe, the new item goes before it; met as the last single element
// left, it goes after. Equal items therefore do not keep the order in which they were added.
TEST_F(PoolFixture, OrderedInsertionPutsAnEqualProbeBeforeAndAnEqualLastOneAfter)
{
    utList_o* hList = nullptr;
    // No callbacks are given, so the list only holds pointers. The items live in the array on the
    // stack below and must outlive their stay in the list.
    ASSERT_EQ(0, utListCreate(&hList, &pl.poolUtilities, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
    Item items[] = {{50, 1}, {30, 2}, {10, 3}, {30, 4}, {10, 5}, {60, 6}, {5, 7}};
    // 50; 50 30; 50 30 10; the 30 meets the 30 at probe 2 and goes before it.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(0, vpInsertInOrderedList(ctx.hErr, &items[i], hList, byValue));
    }
    EXPECT_EQ((std::vector<int>{1, 4, 2, 3}), tags(hList));
    // The 10 narrows to the last single element, an equal one: after it.
    ASSERT_EQ(0, vpInsertInOrderedList(ctx.hErr, &items[4], hList, byValue));
    EXPECT_EQ((std::vector<int>{1, 4, 2, 3, 5}), tags(hList));
    // The last two inserts test the ends: 60 is larger than everything and becomes the first item,
    // 5 is smaller than everything and becomes the last.
    ASSERT_EQ(0, vpInsertInOrderedList(ctx.hErr, &items[5], hList, byValue));
    ASSERT_EQ(0, vpInsertInOrderedList(ctx.hErr, &items[6], hList, byValue));
    EXPECT_EQ((std::vector<int>{6, 1, 4, 2, 3, 5, 7}), tags(hList));
    // The list does not own the items.
    while (utListSize(hList) > 0) {
        void* p = nullptr;
        utListRemoveItem(hList, 1, &p);
    }
    EXPECT_GE(utListDestroy(hList), 0);
}

// Puts a slot straight into the segment's list for direction d, without the probability update
// that normally does so. It does not touch probSum or the candidates, so a test that needs them to
// agree must set them itself. The pointer returned is good only while the list keeps the slot.
PLSlot* putSlot(VPTestContext& ctx, PLSegment* s, int32_t d, int32_t distance, int32_t prob)
{
    PLSlot* p = nullptr;
    EXPECT_EQ(0, vpPLSlotCreate(ctx.hMem, &p, prob, distance, SLOT_SLOT));
    EXPECT_GT(utListInsertHandle(s->slotList[d], -1, p), 0);
    return p;
}

// The candidate list is expected to hold item i already, since the result of the look-up is not
// checked. The pointer leads to the live candidate, so writing through it changes the matcher's
// state.
PLOutCandidate* candidate(PL& pl, int32_t i)
{
    void* p = nullptr;
    utListGetItem(pl.hPOCandidates, i, &p);
    return static_cast<PLOutCandidate*>(p);
}

// The factor is 2^26 divided by the total, in units of 1/1024, and is at least 1. It is applied
// alike to slots, candidates and the total, which keeps their proportions.
TEST_F(PoolFixture, NormalisationScalesToTheFixedTotalAndDropsWhatFallsBelowTheFloor)
{
    ASSERT_EQ(0, add(pl.lPool, 1));
    PLSegment* s = at(pl.lPool, 1);
    PLSlot* big = putSlot(ctx, s, 0, 1000, 3000);
    putSlot(ctx, s, 0, 2000, 63);
    // 4096 is the total used below and not the sum of the two slots (3063); it shows that the call
    // with a total of 0 leaves the field alone.
    s->probSum = 4096;
    candidate(pl, 1)->Probability = 3000;
    candidate(pl, 2)->Probability = 63;
    // Nothing to normalise without a total.
    pl.totalProb = 0;
    ASSERT_EQ(0, vpPLPoolCalcTotalProbAndNormalize(&pl));
    EXPECT_EQ(3000, big->probability);
    EXPECT_EQ(4096, s->probSum);
    // 2^26 / 4096 = 16384: probabilities times 16.
    pl.totalProb = 4096;
    ASSERT_EQ(0, vpPLPoolCalcTotalProbAndNormalize(&pl));
    EXPECT_EQ(65536, pl.totalProb);
    EXPECT_EQ(4096, pl.prevTotalProb);
    // 3000 times 16. The small slot becomes 63 times 16 = 1008, which is high enough to stay, so
    // both slots are still in the list.
    EXPECT_EQ(48000, big->probability);
    EXPECT_EQ(2, utListSize(s->slotList[0]));
    EXPECT_EQ(48000, candidate(pl, 1)->Probability);
    EXPECT_EQ(48000, pl.bestCandProb);
    EXPECT_EQ(64, pl.candThreshold);
    EXPECT_EQ(48000 + 1008, pl.candProbSum);
    // Above 2^26 the factor is 1: every probability is divided by 1024 and the small slot goes.
    pl.totalProb = 67108865;
    // The best candidate probability is set back by hand, so the 48000 of the pass before does not
    // carry over into this one.
    pl.bestCandProb = 0;
    big->probability = 100000;
    ASSERT_EQ(0, vpPLPoolCalcTotalProbAndNormalize(&pl));
    // 100000 / 1024 is 97 in whole numbers. The small slot, now 1008, comes to 0 and is removed,
    // which leaves one slot.
    EXPECT_EQ(97, big->probability);
    EXPECT_EQ(1, utListSize(s->slotList[0]));
}

// A segment at or below the threshold first loses its slots and its probability but stays in the
// pool. It is removed only when its age, the cycle counter measured from its stamp, reaches four,
// so a link that drops out briefly need not be built again.
TEST_F(PoolFixture, ALowSegmentIsEmptiedForThreeCyclesAndRemovedAtFourAlsoAcrossTheWrap)
{
    struct Case {
        uint16_t stamp;
        uint16_t counter;
        bool removed;
    };
    // Ages 3 and 4 on either side of the limit. Across the wrap the age counts as if one value
    // were passed over: from 0xFFFD, counter 1 is still the third step and 2 the fourth, where
    // plain 16-bit subtraction would give 4 and 5.
    for (const Case& c : {Case{100, 103, false}, Case{100, 104, true}, Case{0xFFFD, 1, false},
                          Case{0xFFFD, 2, true}}) {
        ASSERT_EQ(0, add(pl.lPool, 1));
        ASSERT_EQ(0, add(pl.lPool, 2));
        PLSegment* s = at(pl.lPool, 1);
        putSlot(ctx, s, 0, 1000, 5);
        // Exactly the threshold, so the case also shows that equal counts as low. The second
        // segment, at 500, is far above it and must survive every case.
        s->probSum = 5;
        s->cycleStamp = c.stamp;
        s->drEvalRecord.m_ProbSegment = 0;
        at(pl.lPool, 2)->probSum = 500;
        pl.cycleCounter = c.counter;
        const int32_t threshold = 5;
        ASSERT_EQ(0, vpPLPoolRemoveLowProbPLSegs(&pl, &threshold));
        EXPECT_EQ(c.removed ? 1 : 2, utListSize(pl.lPool)) << c.stamp << " " << c.counter;
        if (!c.removed) {
            EXPECT_EQ(0, utListSize(s->slotList[0]));
            EXPECT_EQ(0, s->probSum);
        }
        // Adding takes each link once, so without this clear the next case would go on with the
        // segments and stamps of this one.
        ASSERT_EQ(0, vpPLPoolClear(&pl, pl.lPool));
    }
}

// One latitude unit is about 1.11 m. The steps below are therefore 10 units for 11 m, 18 for 20 m,
// 30 for 33 m and 85 for just under 95 m, each chosen to fall on one side of a limit.
TEST_F(PoolFixture, AFarGpsPositionSearchesTheGpsPoolOnlyAfterMovingAndWhenFarEnough)
{
    ASSERT_EQ(0, add(pl.lPool, 1));
    PLFLData& fl = pl.flData;
    fl.drPosValid = 1;
    fl.dr = FLPositionInfo{1100200, 4800000, {1.0, 0.0, 0.0, 1.0}};
    fl.drPosCopy[0] = 1100200;
    fl.drPosCopy[1] = 4800000;
    // 95 m north of the DR position, on the parallel road B's latitude band.
    const int32_t gpsLat = 4800000 + 85;
    fl.gps = FLPositionInfo{1100200, gpsLat, {40000.0, 0.0, 0.0, 40000.0}};
    pl.bProbUpdate = 1;
    ASSERT_TRUE(pl.isDatabaseUsable());
    // Moved less than 15 m since the last GPS-pool search: nothing happens.
    pl.gpsRect.valid = 1;
    pl.gpsRect.centre[0] = 1100200;
    pl.gpsRect.centre[1] = gpsLat - 10;
    ASSERT_EQ(0, vpPLPoolUpdateSegmentProbs(&pl, 1));
    EXPECT_EQ(0, utListSize(pl.gpsPool));
    // The remembered centre is the sign of a search: it moves to the GPS position when one is made
    // and keeps its old value when not.
    EXPECT_EQ(gpsLat - 10, pl.gpsRect.centre[1]);
    // Moved 20 m: the pool around the GPS position is searched and remembered.
    pl.gpsRect.centre[1] = gpsLat - 18;
    ASSERT_EQ(0, vpPLPoolUpdateSegmentProbs(&pl, 1));
    EXPECT_EQ(gpsLat, pl.gpsRect.centre[1]);
    // 89 units are about 99 m, so the rectangle reaches roughly 100 m south of the GPS position.
    EXPECT_EQ(gpsLat - 89, pl.gpsRect.rect[1]);
    // Closer than 40 m it is left alone however far the GPS moved.
    fl.gps.i32Lat = 4800000 + 30;
    pl.gpsRect.centre[1] = 4800000 + 60;
    ASSERT_EQ(0, vpPLPoolUpdateSegmentProbs(&pl, 1));
    EXPECT_EQ(4800000 + 60, pl.gpsRect.centre[1]);
    // Without a remembered search nothing is searched below 100 m.
    pl.gpsRect = PLGpsRect();
    fl.gps.i32Lat = gpsLat;
    ASSERT_EQ(0, vpPLPoolUpdateSegmentProbs(&pl, 1));
    EXPECT_EQ(0, pl.gpsRect.valid);
    // The DR rating of the L pool ran every time.
    EXPECT_NE(VP_INVALID_VALUE, at(pl.lPool, 1)->drEvalRecord.m_DistPosFromLeftNode);
}

// The slots that were in the segment are replaced by a single one in the best travel direction of
// the DR rating. The two slots put in here, one per direction, must both be gone.
TEST_F(PoolFixture, SettingAPositionLeavesOneSlotPerSegmentAndRanksTheMatches)
{
    ASSERT_NO_FATAL_FAILURE(rateLinksOneAndSixFromADrPosition());
    PLSegment* a = at(pl.lPool, 1);
    putSlot(ctx, a, 0, 100, 999);
    putSlot(ctx, a, 1, 5000, 999);
    ASSERT_EQ(0, vpPLPoolDeleteSlotsAndXferAndReplaceByZEL(&pl, 1));
    // The direction is taken from the rating and not fixed in the test; the ASSERT keeps it a
    // valid index for slotList before it is used as one.
    const int32_t d = a->drEvalRecord.m_BestTravelDir;
    ASSERT_TRUE(d == 0 || d == 1);
    EXPECT_EQ(1, utListSize(a->slotList[d]));
    EXPECT_EQ(0, utListSize(a->slotList[1 - d]));
    const PLOutCandidate* best = candidate(pl, 1);
    EXPECT_EQ(VPDBId(RoadNetwork::linkId(1)), best->segmentID);
    EXPECT_EQ(1, best->state);
    // Candidate probabilities are on another scale than the rating: 1024 there is 100 here, so a
    // rating of 512 would give 50. The sum below is turned back the other way, times 1024 and
    // divided by 100.
    EXPECT_EQ(a->drEvalRecord.m_ProbSegmentPPoint * 100 / 1024, best->Probability);
    EXPECT_EQ(best->Probability, pl.bestCandProb);
    EXPECT_EQ(pl.totalProb * 1024 / 100, pl.prevCandProbSum);
    EXPECT_FLOAT_EQ(1.0f, pl.probRatio);
}

// A segment that the DR rating did not reach in this cycle has no matched point: it offers no
// candidate (which would sit at the unset point, latitude 0 and longitude -10 degrees).
TEST_F(PoolFixture, SettingAPositionOffersNoCandidateOfASegmentWithoutADrMatch)
{
    ASSERT_NO_FATAL_FAILURE(rateLinksOneAndSixFromADrPosition());
    // Takes back the DR rating of link 6 only, so it stays in the pool next to a rated link 1. The
    // rule must hold for both values of the flag, hence the loop.
    vpPLSegResetCycle(at(pl.lPool, 2));
    for (const uint8_t keep : {uint8_t{0}, uint8_t{1}}) {
        ASSERT_EQ(0, vpPLPoolDeleteSlotsAndXferAndReplaceByZEL(&pl, keep));
        EXPECT_EQ(VPDBId(RoadNetwork::linkId(1)), candidate(pl, 1)->segmentID);
        for (int32_t i = 1; i <= PL_CANDIDATE_COUNT; ++i) {
            const PLOutCandidate* c = candidate(pl, i);
            EXPECT_NE(VPDBId(RoadNetwork::linkId(6)), c->segmentID) << i;
            EXPECT_NE(VP_INVALID_VALUE, c->outputPosition[0]) << i;
        }
    }
}

// A segment whose update fails (here: a shape without points under its slots and under the
// probability pending at its node) loses its probability for the cycle; the pass goes on and the
// other segments still give the candidates. The failure used to fail the whole calculation.
TEST_F(PoolFixture, ASegmentWhoseUpdateFailsIsDroppedForTheCycleAndTheOthersGoOn)
{
    ASSERT_NO_FATAL_FAILURE(rateLinksOneAndSixFromADrPosition());
    PLSegment* good = at(pl.lPool, 1);
    PLSegment* broken = at(pl.lPool, 2);
    putSlot(ctx, good, VP_LEFT_TO_RIGHT, good->drEvalRecord.m_DistPosFromLeftNode, 600);
    putSlot(ctx, broken, VP_LEFT_TO_RIGHT, 1000, 700);
    // Creates the transfers at the right node, so that there is one to carry the pending
    // probability. With both a slot and a pending entry, the failure is met on each of the two
    // ways into the segment.
    ASSERT_EQ(0, vpPLSegGetSuccessors(&pl, broken, PL_NODE_RIGHT, 0));
    PLXfer* x = vpPLXferAt(broken->xferList[PL_NODE_RIGHT], 1);
    ASSERT_NE(nullptr, x);
    x->pending.probability = 300;
    x->pending.distance = -100;
    // The real shape is kept aside, since the segment still needs it when the fixture destroys the
    // matcher.
    utList_o* shape = broken->subSegList;
    ASSERT_GE(utListCreate(&broken->subSegList, &pl.poolUtilities, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    // The result is kept and checked only after the shape is back. An ASSERT here would leave the
    // test at once, with the empty list still in the segment and the real shape lost.
    const int iResult = vpPLPoolUpdateProbsAndPLOut(&pl);
    EXPECT_GE(utListDestroy(broken->subSegList), 0);
    broken->subSegList = shape;
    ASSERT_EQ(0, iResult);
    EXPECT_EQ(0, utListSize(broken->slotList[VP_LEFT_TO_RIGHT]));
    // The pending probability is cleared together with the slots; if it stayed, it would come into
    // the segment again in a later cycle.
    EXPECT_EQ(0, x->pending.probability);
    EXPECT_EQ(1, utListSize(good->slotList[VP_LEFT_TO_RIGHT]));
    EXPECT_EQ(VPDBId(RoadNetwork::linkId(1)), candidate(pl, 1)->segmentID);
}

// The network, counting the node queries made of it.
class CountedNetwork : public RoadNetwork {
public:
    std::unique_ptr<IDBNodeQuery> createDBNodeQuery() override
    {
        // Counts the making of a query object, which stands for one question to the map. The
        // answer itself comes unchanged from the base class.
        ++queries;
        return RoadNetwork::createDBNodeQuery();
    }
    int queries = 0;
};

// During a calculation a node's successors are asked of the map once and given again as they came;
// outside one, and after it, every ask goes to the map.
TEST(SuccessorMemo, ANodeIsAskedOncePerCalculation)
{
    VPTestContext ctx;
    CountedNetwork network;
    network.install();
    PL pl{nullptr};
    ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, nullptr));
    const auto node = RoadNetwork::nodeId(2);
    SuccessorInfoList direct;
    const int iDirect = vpPLGetSuccessorInfo(&pl, node, &direct);
    ASSERT_GT(direct.size(), 1u);
    EXPECT_EQ(1, network.queries);

    vpPLSetSuccessorMemo(&pl, true);
    SuccessorInfoList first;
    SuccessorInfoList again;
    SuccessorInfoList other;
    EXPECT_EQ(iDirect, vpPLGetSuccessorInfo(&pl, node, &first));
    EXPECT_EQ(iDirect, vpPLGetSuccessorInfo(&pl, node, &again));
    (void)vpPLGetSuccessorInfo(&pl, RoadNetwork::nodeId(3), &other);
    // One direct ask before the memo, one for node 2 and one for node 3. The answer from before
    // the memo was switched on is not reused, and the second ask for node 2 adds nothing.
    EXPECT_EQ(3, network.queries);
    ASSERT_EQ(direct.size(), again.size());
    for (std::size_t i = 0; i < direct.size(); ++i) {
        EXPECT_EQ(direct[i].linkId, again[i].linkId);
        EXPECT_EQ(direct[i].node1Id, again[i].node1Id);
        EXPECT_EQ(direct[i].node2Id, again[i].node2Id);
        EXPECT_EQ(direct[i].angleAtNode1, again[i].angleAtNode1);
        EXPECT_EQ(direct[i].angleAtNode2, again[i].angleAtNode2);
        EXPECT_EQ(direct[i].width, again[i].width);
        EXPECT_EQ(direct[i].passableFromNode1, again[i].passableFromNode1);
        EXPECT_EQ(direct[i].passableFromNode2, again[i].passableFromNode2);
    }
    // Switching the memo off also empties it, so answers cannot outlive the calculation they were
    // fetched for.
    vpPLSetSuccessorMemo(&pl, false);
    EXPECT_TRUE(pl.successorMemo.empty());
    SuccessorInfoList after;
    (void)vpPLGetSuccessorInfo(&pl, node, &after);
    EXPECT_EQ(4, network.queries);
    EXPECT_EQ(0, vpPLDestroy(&pl));
}

TEST(PoolHelpers, SlotStartDistanceAroundAMatchedDistance)
{
    struct Case {
        int32_t d, dir, expected;
    };
    // The start lies half the span of 512, so 256, before or after the matched distance: 1000
    // gives 744 or 1256. A start below 0 becomes 1 (100 - 256), while exactly 0 stays 0. A start
    // past the length becomes length - 1 (9800 + 256 gives 9999). Any direction other than 0 and
    // 1, here 2, returns the distance unchanged.
    for (const Case& c : {Case{100, 0, 1}, Case{256, 0, 0}, Case{1000, 0, 744}, Case{1000, 1, 1256},
                          Case{9800, 1, 9999}, Case{700, 2, 700}}) {
        EXPECT_EQ(c.expected, vpPLSlotStartDist(c.d, c.dir, 512, 10000)) << c.d << " " << c.dir;
    }
}

}  // namespace
