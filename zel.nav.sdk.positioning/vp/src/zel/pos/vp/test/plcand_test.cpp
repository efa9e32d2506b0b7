// Map-matcher candidate output: reading the list, the candidate order, the list initialisation,
// the spread and the best-candidate block of the record file in its four formats.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "utlist.h"
#include "vpdrive/roadnetwork.h"
#include "vptestcontext.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplcand.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplsegment.h"

using namespace vp_test;
using vpdrive::RoadNetwork;

namespace {

// The tests work on a fresh PL over a test road network: seg brings links into the pool, entry and
// fillEntry write the PL's own candidate list, and the result of the called function is then
// checked. Reading an entry answers into the caller's VPCandidate, while the spread goes to
// pl.candSpread and a record block to pl.lastCandidate. The block tests encode a sample or build
// older layouts byte by byte, and use values left by an earlier read to show what a later one
// clears or keeps.
class Candidates : public ::testing::Test {
protected:
    void SetUp() override
    {
        network.setSegmentAdder(vpPLPoolAddPLSeg);
        network.install();
        ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, nullptr));
    }
    void TearDown() override { EXPECT_EQ(0, vpPLDestroy(&pl)); }

    // The list counts from 1, and the pointer leads to the list's own record, so a write through
    // it changes what the next call on the PL reads.
    PLOutCandidate* entry(int32_t i)
    {
        void* p = nullptr;
        utListGetItem(pl.hPOCandidates, i, &p);
        return static_cast<PLOutCandidate*>(p);
    }
    PLSegment* seg(int link)
    {
        int32_t hint = 0;
        PLSegment* s = nullptr;
        EXPECT_EQ(0, vpPoolFindOrAddPLSeg(&pl, &hint, &s, VPDBId(RoadNetwork::linkId(link))));
        return s;
    }
    // Gives the entry both the segment pointer and the id, and sets position and outputPosition
    // alike. drPosValid is not touched, so a test that needs it sets it itself.
    void fillEntry(PLOutCandidate* e, PLSegment* s, int32_t prob)
    {
        e->state = 1;
        e->segment = s;
        e->segmentID = VPDBId(s->linkId);
        e->segmentLength = s->length;
        e->Probability = prob;
        e->Direction = 0;
        e->DistFromLeftNode = 1234;
        e->HeadingFromSegment = 90000;
        e->HeadingFromFL = 91000;
        e->DistanceFromFL = 800;
        e->speedFromFL = 1300;
        e->outputPosition[0] = e->position[0] = 1100100;
        e->outputPosition[1] = e->position[1] = 4800001;
    }

    VPTestContext ctx;
    RoadNetwork network;
    PL pl{nullptr};
};

TEST_F(Candidates, AnIndexBeyondTheListGivesTheInitialRecord)
{
    VPCandidate c;
    // Values that differ from the initial ones show that the call overwrites the record. Index 31
    // is the first beyond the list and still returns 0, whereas a null output is an error.
    c.Probability = 77;
    c.state = 5;
    EXPECT_EQ(0, vpPLGetCandidate(&pl, 31, &c));
    EXPECT_EQ(-1, c.Probability);
    EXPECT_EQ(0, c.state);
    EXPECT_EQ(2, c.Direction);
    EXPECT_FALSE(c.segmentID.isValid());
    EXPECT_LT(vpPLGetCandidate(&pl, 1, nullptr), 0);
}

TEST_F(Candidates, AnEmptyBestEntryGivesTheDRPositionAndAMissingMatchStateZero)
{
    pl.flData.drPosValid = 1;
    pl.flData.drPosCopy[0] = 1100555;
    pl.flData.drPosCopy[1] = 4800444;
    // Entry 1 has no segment, so the position has to come from pl.flData. Its state of 1 must come
    // back as 0, since a match state is given out only with a valid segment id.
    entry(1)->drPosValid = 1;
    entry(1)->state = 1;
    VPCandidate c;
    ASSERT_EQ(0, vpPLGetCandidate(&pl, 1, &c));
    EXPECT_EQ(1100555, c.position[0]);
    EXPECT_EQ(4800444, c.position[1]);
    EXPECT_EQ(0, c.state);
    EXPECT_EQ(1, c.segmentFlagA);
    // A filled entry with a domain keeps its state; without a valid domain it is 0.
    PLSegment* s = seg(1);
    fillEntry(entry(2), s, 500);
    entry(2)->drPosValid = 1;
    ASSERT_EQ(0, vpPLGetCandidate(&pl, 2, &c));
    EXPECT_EQ(1, c.state);
    EXPECT_EQ(1100100, c.position[0]);
    EXPECT_EQ(s->length, c.segmentLength);
    // Only the id is cleared while the segment pointer stays, so the drop to state 0 depends on
    // the id alone.
    entry(2)->segmentID = VPDBId();
    ASSERT_EQ(0, vpPLGetCandidate(&pl, 2, &c));
    EXPECT_EQ(0, c.state);
}

TEST_F(Candidates, EqualProbabilitiesOrderByTheSegmentsProbability)
{
    PLSegment* a = seg(1);
    PLSegment* b = seg(2);
    a->probSum = 100;
    b->probSum = 300;
    PLOutCandidate x;
    PLOutCandidate y;
    x.Probability = y.Probability = 50;
    x.segment = a;
    y.segment = b;
    EXPECT_LT(vpPLCandidateCompare(&x, &y), 0);
    EXPECT_GT(vpPLCandidateCompare(&y, &x), 0);
    // A tie with a segment missing on one side stays a tie, as there is no second probSum to
    // compare. A differing probability decides before the segments matter: 50 against 51 is
    // negative even with y's segment null.
    y.segment = nullptr;
    EXPECT_EQ(0, vpPLCandidateCompare(&x, &y));
    y.Probability = 51;
    EXPECT_LT(vpPLCandidateCompare(&x, &y), 0);
}

TEST_F(Candidates, TheListInitialisationTakesTheFusionLayerValues)
{
    PLFLData fl;
    fl.drHdgValid = 1;
    fl.drHdg = 45000;
    // A speed marked invalid must not reach the entries: they get VP_INVALID_VALUE and not 999.
    fl.speedValid = 0;
    fl.speed = 999;
    fl.distValid = 1;
    fl.dist = 650;
    fl.drPosValid = 1;
    fl.drPosCopy[0] = 1100001;
    fl.drPosCopy[1] = 4800002;
    ASSERT_EQ(0, vpPOCandListInit(&pl, &fl));
    for (int32_t i : {1, 30}) {
        const PLOutCandidate* e = entry(i);
        EXPECT_EQ(45000, e->HeadingFromFL);
        EXPECT_EQ(VP_INVALID_VALUE, e->speedFromFL);
        EXPECT_EQ(650, e->DistanceFromFL);
        EXPECT_EQ(1100001, e->outputPosition[0]);
        EXPECT_EQ(4800002, e->position[1]);
        EXPECT_EQ(1, e->drPosValid);
        EXPECT_EQ(-1, e->Probability);
    }
}

TEST_F(Candidates, TheSpreadNeedsTwoCandidatesOffRoadAndAConversionFactor)
{
    PLSegment* s = seg(1);
    fillEntry(entry(1), s, 1000);
    pl.onOffRoad.IsOnRoad = 0;
    ASSERT_EQ(0, calcPOCandListAvgPosition(&pl));
    EXPECT_EQ(0, pl.candSpread.valid);
    EXPECT_EQ(-1.0f, pl.candSpread.latSpread);
    EXPECT_EQ(-1.0f, pl.candSpread.lonSpread);
    // Two candidates 10 units apart along latitude.
    fillEntry(entry(2), s, 1000);
    entry(2)->position[1] += 10;
    // The factor fits the entries' latitude of about 48 degrees, whose cosine is 0.669. The 10
    // units between them, in 1/100000 degree, are about 11 m.
    pl.cosLat = 0.669f;
    ASSERT_EQ(0, calcPOCandListAvgPosition(&pl));
    EXPECT_EQ(1, pl.candSpread.valid);
    EXPECT_GT(pl.candSpread.latSpread, 0.0f);
    // With a zero factor the call fails and also takes back the valid flag of the preceding
    // success, so no earlier spread stays marked as valid.
    pl.cosLat = 0.0f;
    const int code = calcPOCandListAvgPosition(&pl);
    EXPECT_EQ(0x9010u, NumberOf(code));
    EXPECT_EQ(0, pl.candSpread.valid);
}

// Starts from the initial record so that fields not set below are defined. The flag decides
// whether the id is valid, and with it the length of the encoded block.
VPCandidate sample(bool bWithDomain)
{
    VPCandidate c;
    vpPLCandidateInit(&c);
    c.state = 1;
    c.travelValue = 2;
    c.DistFromLeftNode = 4321;
    c.Direction = 1;
    c.Probability = 60000;
    c.position[0] = 1100123;
    c.position[1] = 4800456;
    c.HeadingFromSegment = 270000;
    c.HeadingFromFL = 268000;
    c.DistanceFromFL = 900;
    c.speedFromFL = 1250;
    if (bWithDomain) {
        c.segmentID = VPDBId(RoadNetwork::linkId(3));
    }
    return c;
}

TEST_F(Candidates, TheCurrentFormatRoundTripsWithItsIdentifier)
{
    // Both passes use the same PL and the one with an id runs first, so the second also shows that
    // reading a block without an id clears the recorded one.
    for (bool bDomain : {true, false}) {
        const VPCandidate c = sample(bDomain);
        uint8_t buffer[PL_BEST_CANDIDATE_LINK_SIZE] = {};
        const uint16_t n = vpPLEncodeBestCandidate(c, buffer);
        EXPECT_EQ(bDomain ? PL_BEST_CANDIDATE_LINK_SIZE : PL_BEST_CANDIDATE_SIZE, n);
        EXPECT_EQ(20, buffer[0]);
        ASSERT_EQ(0, vpPLReadBestCandidate(&pl, buffer, n, 257, 0));
        VPCandidate back;
        ASSERT_EQ(0, GetRecordedBestCandidate(&pl, &back));
        EXPECT_EQ(c.DistFromLeftNode, back.DistFromLeftNode);
        EXPECT_EQ(c.Direction, back.Direction);
        EXPECT_EQ(c.Probability, back.Probability);
        EXPECT_EQ(c.position[0], back.position[0]);
        EXPECT_EQ(c.position[1], back.position[1]);
        EXPECT_EQ(c.HeadingFromSegment, back.HeadingFromSegment);
        EXPECT_EQ(c.speedFromFL, back.speedFromFL);
        EXPECT_EQ(c.segmentID, back.segmentID);
        EXPECT_EQ(bDomain, back.segmentID.isValid());
    }
}

// Payload builder of the older formats.
struct Payload {
    std::vector<uint8_t> bytes;
    Payload& u8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    Payload& i32(int32_t v)
    {
        // Copies the value's bytes as they lie in memory, without padding and in the byte order of
        // the machine.
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + 4);
        return *this;
    }
    Payload& zeros(size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
};

TEST_F(Candidates, OlderFormatsReadWithoutIdentifierOrSpeed)
{
    // Format 1 of a version-256 file: a 10-byte legacy identifier that is skipped.
    Payload f1;
    // The distance 777 starts at byte 13, after 3 single bytes and the 10 of the identifier. The
    // block ends with 300 for DistanceFromFL and has no field for the speed, which therefore reads
    // as invalid.
    f1.u8(1).u8(1).u8(2).zeros(10).i32(777).u8(0).i32(5000).i32(1100010).i32(4800020).i32(1000).i32(2000).i32(300);
    // A valid id is planted first, so that finding it invalid afterwards shows the read has
    // cleared it.
    pl.lastCandidate.segmentID = VPDBId(RoadNetwork::linkId(1));
    ASSERT_EQ(0, vpPLReadBestCandidate(&pl, f1.bytes.data(), static_cast<uint16_t>(f1.bytes.size()), 256, 0));
    EXPECT_FALSE(pl.lastCandidate.segmentID.isValid());
    EXPECT_EQ(777, pl.lastCandidate.DistFromLeftNode);
    EXPECT_EQ(5000, pl.lastCandidate.Probability);
    EXPECT_EQ(300, pl.lastCandidate.DistanceFromFL);
    EXPECT_EQ(VP_INVALID_VALUE, pl.lastCandidate.speedFromFL);
    // Format 0: an 8-byte probability whose low half counts.
    Payload f0;
    // The probability takes bytes 18 to 25 with -1 as its upper half, and 6000 comes out only if
    // that half is ignored. The position then starts at byte 26 instead of 22.
    f0.u8(0).u8(1).u8(2).zeros(10).i32(778).u8(1).i32(6000).i32(-1).i32(1100011).i32(4800021).i32(1).i32(2).i32(3);
    ASSERT_EQ(0, vpPLReadBestCandidate(&pl, f0.bytes.data(), static_cast<uint16_t>(f0.bytes.size()), 256, 0));
    EXPECT_EQ(6000, pl.lastCandidate.Probability);
    EXPECT_EQ(1100011, pl.lastCandidate.position[0]);
    EXPECT_EQ(1, pl.lastCandidate.Direction);
    // Format 2 of a version-254 file: DistFromLeftNode sits 2 bytes before the identifier's end.
    Payload f2;
    // With 8 identifier bytes the distance starts at byte 11 instead of 13, and a last number,
    // 1500, supplies the speed.
    f2.u8(2).u8(1).u8(2).zeros(8).i32(779).u8(1).i32(7000).i32(1100012).i32(4800022).i32(4).i32(5).i32(6).i32(1500);
    ASSERT_EQ(0, vpPLReadBestCandidate(&pl, f2.bytes.data(), static_cast<uint16_t>(f2.bytes.size()), 254, 0));
    EXPECT_EQ(779, pl.lastCandidate.DistFromLeftNode);
    EXPECT_EQ(7000, pl.lastCandidate.Probability);
    EXPECT_EQ(1500, pl.lastCandidate.speedFromFL);
}

TEST_F(Candidates, ABlockTooShortForItsFormatLeavesTheRecordedCandidate)
{
    const VPCandidate c = sample(true);
    uint8_t buffer[PL_BEST_CANDIDATE_LINK_SIZE] = {};
    const uint16_t n = vpPLEncodeBestCandidate(c, buffer);
    ASSERT_EQ(0, vpPLReadBestCandidate(&pl, buffer, n, 257, 0));
    VPCandidate other = sample(false);
    // The truncated block carries probability 1, so a partial read that reached the record would
    // replace the 60000 read before.
    other.Probability = 1;
    uint8_t shorter[PL_BEST_CANDIDATE_LINK_SIZE] = {};
    const uint16_t m = vpPLEncodeBestCandidate(other, shorter);
    for (uint16_t cut : {uint16_t(0), uint16_t(1), uint16_t(20), uint16_t(m - 1)}) {
        const int code = vpPLReadBestCandidate(&pl, shorter, cut, 257, 0);
        EXPECT_EQ(0x900Fu, NumberOf(code)) << cut;
        EXPECT_EQ(60000, pl.lastCandidate.Probability);
        EXPECT_EQ(c.segmentID, pl.lastCandidate.segmentID);
    }
    // The link id is read only when the domain says so, and must fit as well.
    const int code = vpPLReadBestCandidate(&pl, buffer, static_cast<uint16_t>(n - 2), 257, 0);
    EXPECT_EQ(0x900Fu, NumberOf(code));
}

}  // namespace
