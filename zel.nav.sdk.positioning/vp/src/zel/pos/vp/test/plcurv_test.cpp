// Curvature metric of the map matcher: the track ring, the comparison walk along a segment's shape
// and the cycle's delta entries read through the fusion layer's table.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "utlist.h"
#include "utmemory.h"
#include "vpdrive/roadnetwork.h"
#include "vptestcontext.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplcurv.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplsegment.h"

using namespace vp_test;
using vpdrive::RoadNetwork;

namespace {

DRDeltaInfo delta(int32_t dist, int32_t change, int32_t stamp = 0)
{
    DRDeltaInfo d{};
    d.i32TimeStamp = stamp;
    d.i32Distance = dist;
    d.i32HeadingChange = change;
    d.dHeadingChange = change * 1.7453293e-4;
    return d;
}

TEST(CurvatureRing, ASampleClosesOnceBothSumsPassTheirBounds)
{
    struct Case {
        int32_t dist;
        int32_t change;
        bool closes;
    };
    const Case cases[] = {{250, 350, true}, {150, 350, false}, {250, 250, false}, {-250, -350, true}};
    for (const Case& c : cases) {
        CMBuf buf;
        CMBufInit(&buf);
        CMBufAdd(&buf, delta(c.dist, c.change, 7));
        if (c.closes) {
            EXPECT_EQ(1, buf.current) << c.dist;
            EXPECT_EQ(0, buf.samples[0].distance);  // the closed sample keeps the sums before the entry
            EXPECT_EQ(7u, buf.samples[0].timeStamp);
            EXPECT_EQ(c.dist, buf.samples[1].distance);
            EXPECT_EQ(c.change, buf.samples[1].headingChange);
        } else {
            EXPECT_EQ(0, buf.current) << c.dist;
            EXPECT_EQ(c.dist, buf.samples[0].distance);
            EXPECT_EQ(c.change, buf.samples[0].headingChange);
        }
        EXPECT_EQ(0, buf.oldest);
    }
}

TEST(CurvatureRing, AFullRingDropsItsOldestAndPrevWrapsToTheLastSlot)
{
    CMBuf buf;
    CMBufInit(&buf);
    for (int i = 0; i < PL_CM_BUF_SIZE + 2; ++i) {
        CMBufAdd(&buf, delta(300, 400, i));
    }
    EXPECT_EQ((PL_CM_BUF_SIZE + 2) % PL_CM_BUF_SIZE, buf.current);
    EXPECT_EQ(buf.current + 1, buf.oldest);
    EXPECT_EQ(PL_CM_BUF_SIZE - 1, CMBufPrev(&buf, 0));
    EXPECT_EQ(-1, CMBufPrev(&buf, buf.oldest));
    CMBuf copy;
    CMBufCopy(&copy, &buf);
    EXPECT_EQ(buf.oldest, copy.oldest);
    EXPECT_EQ(buf.current, copy.current);
}

TEST(CurvatureRing, HeadingDifferencesFoldIntoHalfATurn)
{
    EXPECT_EQ(-17000, CMFoldHeading(19000));
    EXPECT_EQ(17000, CMFoldHeading(-19000));
    EXPECT_EQ(18000, CMFoldHeading(18000));
    EXPECT_EQ(-18000, CMFoldHeading(-18000));
}

// A PL whose segment is a hand-made shape and whose track ring is filled by the test.
class CurvatureMetric : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, VP_PL_SECTION_NAME));
        ASSERT_LE(0, utListCreate(&segment.subSegList, &pl.poolUtilities, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                  nullptr));
    }
    void TearDown() override
    {
        (void)utListDestroy(segment.subSegList);
        segment.subSegList = nullptr;
        EXPECT_EQ(0, vpPLDestroy(&pl));
    }

    // Shape points as {end distance, heading of the piece ending there}; the list owns them.
    void shape(const std::vector<std::pair<int32_t, int32_t>>& points)
    {
        for (const auto& p : points) {
            void* pMemory = nullptr;
            ASSERT_LE(0, utMemAlloc(pl.utilities.hMem, 1, sizeof(PLSubSeg), &pMemory));
            auto* pSub = new (pMemory) PLSubSeg();
            pSub->endDist = p.first;
            pSub->heading = p.second;
            ASSERT_LE(0, utListInsertHandle(segment.subSegList, -1, pSub));
        }
    }

    int32_t metric(int32_t piece, int32_t direction, int32_t limit = 171000000)
    {
        CMWalk walk;
        walk.sample = pl.cmBuf.current;
        walk.maxDist = 10000;
        EXPECT_EQ(0, CMComputeMetric(&state, &pl, &segment, piece, 0, direction, &walk, limit, 0));
        return walk.metric;
    }

    VPTestContext ctx;
    PL pl{nullptr};
    PLSegment segment;
    CMState state;
};

TEST_F(CurvatureMetric, AStraightTrackOnAStraightRoadRatesZero)
{
    shape({{0, 0}, {20000, 0}});
    for (int i = 0; i < 20; ++i) {
        CMBufAdd(&pl.cmBuf, delta(1000, 0));
    }
    EXPECT_EQ(0, metric(2, VP_LEFT_TO_RIGHT));
    EXPECT_EQ(1, state.calls);
}

TEST_F(CurvatureMetric, ATrackShorterThanTheDistanceIsScaledToIt)
{
    shape({{0, 0}, {20000, 0}});
    CMBufAdd(&pl.cmBuf, delta(1000, 0));
    CMBufAdd(&pl.cmBuf, delta(1000, 1000));
    CMBufAdd(&pl.cmBuf, delta(1000, 0));
    // 10 degrees over the 1000 cm of the oldest compared stretch, 2000 cm of track: scaled to 10000.
    EXPECT_EQ(1000000 / 2000 * 10000, metric(2, VP_LEFT_TO_RIGHT));
}

TEST_F(CurvatureMetric, ARoadBendBehindThePlaceIsComparedWithTheTrack)
{
    // The second piece turns by 190 degrees, which the road change takes as -170.
    shape({{0, 0}, {1000, 0}, {5000, 190000}});
    CMBufAdd(&pl.cmBuf, delta(3000, 0));
    CMBufAdd(&pl.cmBuf, delta(3000, 400));
    CMBufAdd(&pl.cmBuf, delta(0, 0));
    // 4 degrees over the first 1000 cm, then 166 degrees over 2000 cm until the track ends at
    // 3000 cm: (400 x 1000 + 16600 x 2000) / 3000 x 10000.
    EXPECT_EQ((400 * 1000 + 16600 * 2000) / 3000 * 10000, metric(2, VP_LEFT_TO_RIGHT));
    EXPECT_EQ(4, state.iterations);
}

TEST_F(CurvatureMetric, TheWalkStopsOnceTheLimitIsPassed)
{
    shape({{0, 0}, {20000, 0}});
    for (int i = 0; i < 20; ++i) {
        CMBufAdd(&pl.cmBuf, delta(1000, 1000));
    }
    const int32_t m = metric(2, VP_LEFT_TO_RIGHT, 1000000);
    EXPECT_GT(m, 1000000);
    EXPECT_LT(m, 10000000);
}

TEST_F(CurvatureMetric, WalkingTowardsTheLeftNodeAddsTheRoadChanges)
{
    // Driven left to right through a right bend of 10 degrees; the track turned the same way.
    shape({{0, 0}, {5000, 0}, {10000, 10000}});
    CMBufAdd(&pl.cmBuf, delta(5000, 0));
    CMBufAdd(&pl.cmBuf, delta(5000, 1000));
    CMBufAdd(&pl.cmBuf, delta(5000, 0));
    EXPECT_EQ(0, metric(3, VP_RIGHT_TO_LEFT, 171000000));
    // Walked the other way the same bend turns against the track.
    EXPECT_LT(0, metric(2, VP_LEFT_TO_RIGHT, 171000000));
}

// The fusion layer's delta entries of a cycle as the callback table hands them over.
std::vector<DRDeltaInfo> g_deltas;

int fakeDeltas(FL*, DRDeltaInfo** ppDeltas, int32_t* pCount)
{
    *ppDeltas = g_deltas.data();
    *pCount = static_cast<int32_t>(g_deltas.size());
    return 0;
}

TEST_F(CurvatureMetric, TheCycleEntriesFillTheRingAndSumUp)
{
    pl.flCallBacks.pfGetDRDeltaInfo = fakeDeltas;
    g_deltas = {delta(100, -200, 10), delta(120, 150, 20), delta(90, -300, 30)};
    ASSERT_EQ(0, vpPLCurvMetric(&pl));
    EXPECT_EQ(650, pl.curvHeadingChangeSum);
    EXPECT_EQ(1, pl.cmBuf.current);  // 220 cm and -50 stay open, then -350 with 310 cm closes
    DRDeltaInfo sum{};
    ASSERT_EQ(0, vpplAccumulateDeltaInfo(&pl, &sum));
    EXPECT_EQ(310, sum.i32Distance);
    EXPECT_EQ(-350, sum.i32HeadingChange);
    EXPECT_EQ(30, sum.i32TimeStamp);
    EXPECT_NEAR(-350 * 1.7453293e-4, sum.dHeadingChange, 1e-9);
    g_deltas.clear();
}

TEST_F(CurvatureMetric, WithoutAFusionLayerTheCycleHasNoEntries)
{
    pl.flCallBacks.pfGetDRDeltaInfo = nullptr;
    pl.curvHeadingChangeSum = 99;
    EXPECT_EQ(0, vpPLCurvMetric(&pl));
    EXPECT_EQ(0, pl.curvHeadingChangeSum);
    DRDeltaInfo sum{};
    sum.i32Distance = 5;
    EXPECT_EQ(0, vpplAccumulateDeltaInfo(&pl, &sum));
    EXPECT_EQ(0, sum.i32Distance);
}

}  // namespace

namespace {

// The walk into the predecessors on the test network: link 3 runs east into the corner at node 4,
// link 5 leaves it northwards.
class CurvatureAcrossNodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        network.setSegmentAdder(vpPLPoolAddPLSeg);
        network.install();
        ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, nullptr));
        int32_t hint = 0;
        ASSERT_EQ(0, vpPoolFindOrAddPLSeg(&pl, &hint, &north, VPDBId(RoadNetwork::linkId(5))));
        ASSERT_NE(nullptr, north);
    }
    void TearDown() override { EXPECT_EQ(0, vpPLDestroy(&pl)); }

    // The track: 30 m east, a turn of `turn` (1/100 degree) over 5 m, then 10 m north.
    void track(int32_t turn)
    {
        CMBufAdd(&pl.cmBuf, delta(3000, 0));
        CMBufAdd(&pl.cmBuf, delta(500, turn));
        CMBufAdd(&pl.cmBuf, delta(1000, 0));
    }

    // The metric of a place 10 m north of the corner, walking back towards it.
    int32_t metricNearCorner()
    {
        const bool bCornerLeft = north->nodeId[PL_NODE_LEFT] == RoadNetwork::nodeId(4);
        PLSubSeg* pSecond = nullptr;
        PLSubSeg* pLast = nullptr;
        PLSubSeg* pBeforeLast = nullptr;
        EXPECT_TRUE(vpPLSegGetSubSeg(north, 2, &pSecond));
        const int32_t n = utListSize(north->subSegList);
        EXPECT_TRUE(vpPLSegGetSubSeg(north, n, &pLast));
        EXPECT_TRUE(vpPLSegGetSubSeg(north, n - 1, &pBeforeLast));
        CMWalk walk;
        walk.sample = pl.cmBuf.current;
        walk.maxDist = 10000;
        // Offsets that put the place 1000 cm from the corner node.
        const int32_t piece = bCornerLeft ? 2 : n;
        const int32_t offset = bCornerLeft ? 1000 - pSecond->endDist
                                           : 1000 - (pLast->endDist - pBeforeLast->endDist);
        EXPECT_EQ(0, CMComputeMetric(&state, &pl, north, piece, offset, bCornerLeft ? VP_RIGHT_TO_LEFT : VP_LEFT_TO_RIGHT,
                                     &walk, 171000000, 1));
        return walk.metric;
    }

    VPTestContext ctx;
    RoadNetwork network;
    PL pl{nullptr};
    PLSegment* north = nullptr;
    CMState state;
};

TEST_F(CurvatureAcrossNodes, ALeftTurnIntoTheCornerMatchesTheRoadBehindIt)
{
    track(-9000);
    const int32_t matched = metricNearCorner();
    EXPECT_GE(utListSize(pl.lPool), 2);  // the road behind the corner came into the pool
    EXPECT_GT(state.calls, 1);
    EXPECT_LT(matched, 1000000);
}

TEST_F(CurvatureAcrossNodes, ARightTurnDoesNotMatchTheCorner)
{
    track(9000);
    EXPECT_GT(metricNearCorner(), 50000000);  // half a turn apart over the 30 m before the corner
}

TEST_F(CurvatureAcrossNodes, FarIntoTheDriveNoTransferListIsBuiltForTheWalk)
{
    track(-9000);
    pl.travelledTotal = PL_CM_TRAVEL_LIMIT;
    EXPECT_EQ(171000000, metricNearCorner());
    EXPECT_EQ(1, utListSize(pl.lPool));
}

}  // namespace
