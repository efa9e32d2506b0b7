// Map-matcher position setting and map events: what a reset renews, the keep flag of the modes,
// the same map opened twice and a different map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utlist.h"
#include "vpdrive/roadnetwork.h"
#include "vptestcontext.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vppldatabase_nds.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplsetpos.h"

using namespace vp_test;
using vpdrive::RoadNetwork;

namespace {

// A fusion layer of fixed results: the DR position 2 m north of link 1, heading east.
struct FakeFL {
    // The functions are static and ignore the FL pointer because they are entered as plain
    // callbacks in a PL that was created without a fusion layer.
    static int drPosition(FL*, FLPositionInfo* p, int32_t* pReset)
    {
        *p = FLPositionInfo{1100200, 4800002, {4.0, 0.0, 0.0, 4.0}};
        *pReset = 0;
        // Counts how often the PL fetches the position; the tests use it to tell whether the
        // fusion layer data was renewed.
        ++reads;
        return 0;
    }
    static int heading(FL*, int32_t* h, double* v)
    {
        *h = 90000;
        *v = 1.0e6;
        return 0;
    }
    static int vehicleState(FL*, uint16_t, int32_t lon, int32_t, int32_t, int32_t mode)
    {
        // Longitude and mode are kept as one text, such as "1100300/2", so that a whole sequence
        // of calls can be compared at once.
        calls.push_back(std::to_string(lon) + "/" + std::to_string(mode));
        return 0;
    }
    // Shared by all tests because the callbacks have no object to store into; SetUp resets both.
    static int reads;
    static std::vector<std::string> calls;
};
int FakeFL::reads = 0;
std::vector<std::string> FakeFL::calls;

class SetPosition : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Gives the network the PL's own function for putting the segments it finds into a pool.
        // The tests that expect a filled lPool after a search rely on it.
        network.setSegmentAdder(vpPLPoolAddPLSeg);
        network.install();
        ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, nullptr));
        pl.flCallBacks.pfGetDRPosition = FakeFL::drPosition;
        pl.flCallBacks.pfGetDRHeading = FakeFL::heading;
        pl.flCallBacks.pfSetVehicleState = FakeFL::vehicleState;
        pl.maxSearchRadius = 20000;
        FakeFL::reads = 0;
        FakeFL::calls.clear();
    }
    void TearDown() override
    {
        // The record file is detached first, so that destroying the PL has no file left to deal
        // with; the output itself belongs to the fixture.
        pl.recordFile = nullptr;
        EXPECT_EQ(0, vpPLDestroy(&pl));
    }

    // Candidates are numbered from 1. The reference points into the PL's list, so a test can
    // change a candidate in place and later see whether the PL has overwritten it.
    PLOutCandidate& candidate(int32_t i)
    {
        void* p = nullptr;
        EXPECT_LE(0, utListGetItem(pl.hPOCandidates, i, &p));
        return *static_cast<PLOutCandidate*>(p);
    }
    int32_t poolSize(utList_o* hPool) { return utListSize(hPool); }
    // Number of database-change blocks (type 23, kind 1) in the record file.
    int changeBlocks()
    {
        const std::string b = out.bytes();
        int n = 0;
        // Each block has a header of four bytes, with the type in byte 0 and the payload length in
        // bytes 2 and 3, low byte first. The kind is the first payload byte. The bytes are made
        // unsigned before they are joined, since a negative char would spoil the length: 4 and 1
        // give 260, and the next block starts 264 bytes on.
        for (size_t i = 0; i + 8 <= b.size();) {
            const size_t len = static_cast<uint8_t>(b[i + 2]) | static_cast<uint8_t>(b[i + 3]) << 8;
            n += b[i] == 23 && b[i + 4] == 1 ? 1 : 0;
            i += 4 + len;
        }
        return n;
    }

    VPTestContext ctx;
    RoadNetwork network;
    MemoryOutput out{&ctx.utilities};
    PL pl{nullptr};
};

TEST_F(SetPosition, WithoutResetOnlyTheFusionLayerDataAndTheCountersAreRenewed)
{
    ASSERT_EQ(0, vpPLPoolAddPLSeg(&pl, RoadNetwork::linkId(6), pl.lPool));
    // Segment, probability, road state and time are set to recognisable values beforehand. A reset
    // would replace the first three; without it they have to survive the call.
    candidate(1).Probability = 777;
    pl.onOffRoad.InternalState = PL_ROAD_ON;
    pl.prevCycleTime = 4000;
    ASSERT_EQ(0, vpPLSetPosition(&pl, 0, 1100300, 4800001, 90000, 2, 0));
    EXPECT_EQ(1, vpPLGetSetPositionCount(&pl));
    EXPECT_EQ(2, pl.setPositionMode);
    // The time of the position setting is taken from the previous cycle time.
    EXPECT_EQ(4000, pl.setPositionTime);
    EXPECT_EQ((std::vector<std::string>{"1100300/2"}), FakeFL::calls);
    EXPECT_EQ(1, FakeFL::reads);
    EXPECT_EQ(1, pl.flData.drPosValid);
    EXPECT_EQ(pl.flData.dr.i32Lat, pl.flDataRaw.dr.i32Lat);
    EXPECT_EQ(1, poolSize(pl.lPool));
    EXPECT_EQ(777, candidate(1).Probability);
    EXPECT_EQ(PL_ROAD_ON, pl.onOffRoad.InternalState);
}

TEST_F(SetPosition, AResetSeedsTheLPoolAroundThePositionAndOnlyMode3DropsTheCandidateStates)
{
    struct Case {
        int32_t mode;
        int32_t state;
    };
    // The second number is the candidate state expected after the reset: mode 3 clears it to 0,
    // modes 1 and 0 leave it at 1.
    for (const Case& c : {Case{3, 0}, Case{1, 1}, Case{0, 1}}) {
        ASSERT_EQ(0, vpPLPoolAddPLSeg(&pl, RoadNetwork::linkId(6), pl.gpsPool));
        pl.onOffRoad.InternalState = PL_ROAD_ON;
        ASSERT_EQ(0, vpPLSetPosition(&pl, 0, 1100200, 4800002, 90000, c.mode, 1)) << c.mode;
        EXPECT_EQ(PL_ROAD_OFF, pl.onOffRoad.InternalState);
        EXPECT_GT(poolSize(pl.lPool), 0);
        EXPECT_EQ(1, poolSize(pl.gpsPool));  // the GPS pool stays
        const PLOutCandidate& best = candidate(1);
        // The fake position lies just beside link 1 and heads along it, so that link has to win
        // the search.
        EXPECT_EQ(VPDBId(RoadNetwork::linkId(1)), best.segmentID) << c.mode;
        EXPECT_GT(best.Probability, 0) << c.mode;
        EXPECT_EQ(c.state, best.state) << c.mode;
        // Emptied by hand because the reset leaves this pool alone; the next round again expects
        // exactly one segment in it.
        ASSERT_EQ(0, vpPLPoolClear(&pl, pl.gpsPool));
    }
}

TEST_F(SetPosition, TheSameMapTwiceRecordsTheChangeAndKeepsThePoolsADifferentMapReseedsThem)
{
    // Recording starts before the first map update, so that its change block is counted too.
    ASSERT_EQ(0, vpPLBeginWriteFile(&pl, out.hIO, 257));
    ASSERT_EQ(0, vpPLUpdateDatabase(&pl));
    EXPECT_EQ(1, pl.bUseDbase);
    EXPECT_EQ(1, changeBlocks());
    EXPECT_TRUE(vpPLDBVersionIsValid(&pl.dbVersion));
    // Link 6 serves as a marker in both pools: finding it after the second update shows that the
    // pools were kept.
    ASSERT_EQ(0, vpPLPoolAddPLSeg(&pl, RoadNetwork::linkId(6), pl.lPool));
    ASSERT_EQ(0, vpPLPoolAddPLSeg(&pl, RoadNetwork::linkId(6), pl.gpsPool));
    pl.onOffRoad.InternalState = PL_ROAD_ON;
    ASSERT_EQ(0, vpPLUpdateDatabase(&pl));
    EXPECT_EQ(2, changeBlocks());
    EXPECT_EQ(1, poolSize(pl.lPool));
    EXPECT_EQ(1, poolSize(pl.gpsPool));
    EXPECT_EQ(PL_ROAD_ON, pl.onOffRoad.InternalState);
    // Neither the first opening nor the repeated one asked the fusion layer for a position.
    EXPECT_EQ(0, FakeFL::reads);

    // Another version text is enough to make the PL treat this as a different map.
    network.setVersionText("POS test network 2");
    // Copied before the update, which overwrites dbVersion. Afterwards the old version has to be
    // found in prevDbVersion.
    const VPDBVersion before = pl.dbVersion;
    ASSERT_EQ(0, vpPLUpdateDatabase(&pl));
    EXPECT_EQ(3, changeBlocks());
    EXPECT_EQ(0, poolSize(pl.gpsPool));
    // Both pools are emptied, but just the lPool is filled again, from a search around the fusion
    // layer's position.
    EXPECT_GT(vpPoolFindPLSeg(&pl, pl.lPool, VPDBId(RoadNetwork::linkId(1))), 0);  // searched again
    EXPECT_EQ(PL_ROAD_OFF, pl.onOffRoad.InternalState);
    EXPECT_EQ(1, pl.bProbUpdate);
    EXPECT_TRUE(vpPLDBVersionEqual(&before, &pl.prevDbVersion));
    EXPECT_FALSE(vpPLDBVersionEqual(&before, &pl.dbVersion));
}

TEST_F(SetPosition, ClosingTheMapEmptiesThePoolsAndKeepsMapUse)
{
    ASSERT_EQ(0, vpPLUpdateDatabase(&pl));
    ASSERT_EQ(0, vpPLPoolAddPLSeg(&pl, RoadNetwork::linkId(1), pl.lPool));
    ASSERT_EQ(0, vpPLPoolAddPLSeg(&pl, RoadNetwork::linkId(6), pl.gpsPool));
    candidate(1).Probability = 500;
    pl.onOffRoad.InternalState = PL_ROAD_ON;
    pl.bProbUpdate = 1;
    ASSERT_EQ(0, vpPLReleaseDatabase(&pl));
    EXPECT_EQ(0, poolSize(pl.lPool));
    EXPECT_EQ(0, poolSize(pl.gpsPool));
    // A probability of -1 marks a candidate without content, unlike 0, which is a possible result.
    EXPECT_EQ(-1, candidate(1).Probability);
    EXPECT_EQ(PL_ROAD_OFF, pl.onOffRoad.InternalState);
    EXPECT_EQ(0, pl.bProbUpdate);
    EXPECT_EQ(1, pl.bUseDbase);
    // Closing the map fetches the fusion layer data once.
    EXPECT_EQ(1, FakeFL::reads);
    EXPECT_EQ(VP_ERR_SIG_PL, NumberOf(vpPLReleaseDatabase(nullptr)));
}

}  // namespace
