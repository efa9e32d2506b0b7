// GPS reorder: the two-cycle exchange, the GDOP limits, the closer test, the exchange of equal
// and unequal probabilities, the super-segment rule and the detail record.
#include <gtest/gtest.h>

#include "evaluatortest.h"
#include "zel/pos/vp/pl/vpgpsreorder.h"

namespace {

using evaltest::EvaluatorTest;
using vpdrive::RoadNetwork;
using evaltest::VPLogCapture;

GPSDOPMsg_t quality(uint32_t ui32Fix, uint16_t ui16Gdop)
{
    GPSDOPMsg_t q;
    q.ui32FixType = ui32Fix;
    q.aui16Dop[4] = ui16Gdop;
    return q;
}

class GpsReorder : public EvaluatorTest {
protected:
    void SetUp() override
    {
        EvaluatorTest::SetUp();
        head = seg(2);
        alt = seg(4);
        other = seg(6);
        head->sequence = 1;
        alt->sequence = 2;
        other->sequence = 3;
        gnss(head, 1000);
        gnss(alt, 700);
        gnss(other, 5000);
    }
    static void gnss(PLSegment* s, int32_t d) { s->gpsEvalRecord.m_DistPosToSegment = d; }
    /// Head on link 2, the alternative on link 4 next to the GNSS position.
    void arrange(int32_t i32HeadProb = 600, int32_t i32AltProb = 500)
    {
        place(1, head, i32HeadProb);
        place(2, alt, i32AltProb);
    }
    int32_t run() { return reorder.checkAndReorderCandidatesByGPS(alt, pl.hPOCandidates, &good); }

    VPGPSReorder reorder;
    GPSDOPMsg_t good = quality(3, 1000);
    PLSegment* head = nullptr;
    PLSegment* alt = nullptr;
    PLSegment* other = nullptr;
};

TEST_F(GpsReorder, ASingleCandidateLeavesListAndMembersUntouched)
{
    keepEntries(1);
    PLOutCandidate* c = place(1, head, 600);
    EXPECT_EQ(0, run());
    EXPECT_EQ(c, candidate(1));
    EXPECT_EQ(600, c->Probability);
    EXPECT_FALSE(reorder.getLastSegment().isValid());
    EXPECT_EQ(0, reorder.getLastSuperSegment());
    EXPECT_FALSE(reorder.isSwapPending());
}

TEST_F(GpsReorder, AWinSetsSwapPendingAndTheNextWinExchanges)
{
    VPLogCapture log;
    arrange();
    PLOutCandidate* b = candidate(1);
    PLOutCandidate* a = candidate(2);
    EXPECT_EQ(0, run());
    EXPECT_TRUE(reorder.isSwapPending());
    EXPECT_EQ(VPDBId(alt->linkId), reorder.getLastSegment());
    EXPECT_EQ(2, reorder.getLastSuperSegment());
    EXPECT_EQ(b, candidate(1));
    EXPECT_EQ(0u, log.count("-> Swap candidates!"));

    EXPECT_EQ(0, run());
    EXPECT_EQ(1u, log.count("-> Swap candidates!"));
    EXPECT_EQ(a, candidate(1));  // the record moves to the head with the head's probability
    EXPECT_EQ(b, candidate(2));
    EXPECT_EQ(600, a->Probability);
    EXPECT_EQ(500, b->Probability);
    EXPECT_TRUE(reorder.isSwapPending());
    EXPECT_EQ(VPDBId(alt->linkId), reorder.getLastSegment());

    // The new head lies on the best GNSS segment but a swap is pending: no shortcut; the former
    // head does not win, so the cycle ends idle on the head's segment.
    gnss(alt, 100);
    EXPECT_EQ(0, run());
    EXPECT_FALSE(reorder.isSwapPending());
    EXPECT_EQ(VPDBId(alt->linkId), reorder.getLastSegment());
    // Now the head on its GNSS segment ends the examination at once.
    EXPECT_EQ(0, run());
    EXPECT_EQ(1u, log.count("Best candidate is on best GPS segment."));
}

TEST_F(GpsReorder, AFixTooPoorForTheReorderRemembersTheHead)
{
    arrange();
    ASSERT_EQ(0, run());
    ASSERT_TRUE(reorder.isSwapPending());
    const GPSDOPMsg_t poor = quality(3, 6000);
    EXPECT_EQ(0, reorder.checkAndReorderCandidatesByGPS(alt, pl.hPOCandidates, &poor));
    EXPECT_FALSE(reorder.isSwapPending());
    EXPECT_EQ(VPDBId(head->linkId), reorder.getLastSegment());
    EXPECT_EQ(1, reorder.getLastSuperSegment());
    // Without a best GNSS segment nothing changes.
    EXPECT_EQ(0, reorder.checkAndReorderCandidatesByGPS(nullptr, pl.hPOCandidates, &good));
    EXPECT_EQ(VPDBId(head->linkId), reorder.getLastSegment());
}

TEST_F(GpsReorder, TheGdopLimitsByFixTypeAndSwapPending)
{
    struct Case {
        uint32_t fix;
        uint16_t gdop;
        bool pending;
        bool accepted;
    };
    const Case cases[] = {
        {3, 3499, false, true}, {3, 3500, false, false}, {2, 2499, false, true}, {2, 2500, false, false},
        {1, 100, false, false}, {0, 0, false, false},    {1, 4999, true, true},  {3, 4999, true, true},
        {2, 4999, true, true},  {3, 5000, true, false},  {0, 100, true, false},
    };
    VPGPSReorder pending;
    arrange();
    ASSERT_EQ(0, pending.checkAndReorderCandidatesByGPS(alt, pl.hPOCandidates, &good));
    ASSERT_TRUE(pending.isSwapPending());
    for (const Case& c : cases) {
        const GPSDOPMsg_t q = quality(c.fix, c.gdop);
        EXPECT_EQ(c.accepted, (c.pending ? pending : reorder).verifyGpsSignal(&q))
            << c.fix << " " << c.gdop << " " << c.pending;
    }
    VPLogCapture log;
    const GPSDOPMsg_t refused = quality(3, 3500);
    EXPECT_FALSE(reorder.verifyGpsSignal(&refused));
    EXPECT_FALSE(reorder.verifyGpsSignal(nullptr));
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ(1u, log.count(" --- verifyGpsSignal ---  GDOP [3500] to high for GPS fix type 3"));
}

TEST_F(GpsReorder, TheAlternativeMustLieClearlyCloserAndWithinTenMetres)
{
    struct Case {
        int32_t dB;
        int32_t dA;
        bool onBest;
        bool wins;
    };
    const Case cases[] = {
        {1000, 700, false, true},   // 1000 > 875 and 300 > 150
        {800, 700, false, false},   // 100 is not above 150
        {800, 700, true, false},    // on the best segment but not closer: the record says nok
        {5000, 1000, false, false}, // 1000 cm is too far
        {5000, 1000, true, false},
        {1000, 999, true, false},   // 1000 is not above 1248.75
        {2000, 999, true, true},
    };
    place(1, head, 600);
    PLOutCandidate* a = place(2, alt, 590);
    a->Direction = 0;
    for (const Case& c : cases) {
        gnss(head, c.dB);
        gnss(alt, c.dA);
        EXPECT_EQ(c.wins, reorder.reorderByGPS(candidate(1), a, c.onBest ? alt : other))
            << c.dB << " " << c.dA << " " << c.onBest;
    }
}

TEST_F(GpsReorder, EqualProbabilitiesExchangeTheRecordsContents)
{
    arrange(500, 500);
    PLOutCandidate* b = candidate(1);
    PLOutCandidate* a = candidate(2);
    ASSERT_EQ(0, run());
    ASSERT_EQ(0, run());
    EXPECT_EQ(b, candidate(1));  // the records stay, their contents change places
    EXPECT_EQ(alt, b->segment);
    EXPECT_EQ(head, a->segment);
    EXPECT_EQ(VPDBId(alt->linkId), reorder.getLastSegment());  // the winner's segment
    EXPECT_EQ(2, reorder.getLastSuperSegment());
}

TEST_F(GpsReorder, ACandidateOnTheHeadsSuperSegmentIsNotChosenButRaisesTheLimit)
{
    VPLogCapture log;
    PLSegment* s3 = seg(1);
    PLSegment* s4 = seg(3);
    place(1, head, 600);
    place(2, s3, 590);
    place(3, s4, 580);
    PLOutCandidate* fourth = place(4, alt, 570);
    s3->sequence = head->sequence;
    s4->sequence = head->sequence;
    gnss(s3, 100);
    gnss(s4, 100);
    EXPECT_EQ(0, run());
    EXPECT_EQ(2u, log.count("Best candidate and GPS candidate have same super segment"));
    EXPECT_TRUE(reorder.isSwapPending());  // candidate 4 was examined and won
    EXPECT_EQ(VPDBId(alt->linkId), reorder.getLastSegment());
    EXPECT_EQ(fourth, candidate(4));

    // On other super segments, far apart in probability, candidate 4 is not examined.
    VPGPSReorder fresh;
    s3->sequence = 7;
    s4->sequence = 8;
    candidate(2)->Probability = 100;
    candidate(3)->Probability = 90;
    fourth->Probability = 80;
    gnss(s3, 5000);
    gnss(s4, 5000);
    EXPECT_EQ(0, fresh.checkAndReorderCandidatesByGPS(alt, pl.hPOCandidates, &good));
    EXPECT_FALSE(fresh.isSwapPending());
    EXPECT_EQ(VPDBId(head->linkId), fresh.getLastSegment());
}

TEST_F(GpsReorder, TheDetailRecordOfAnEvaluation)
{
    VPLogCapture log;
    arrange();
    ASSERT_EQ(0, run());
    EXPECT_EQ(1u, log.count("reorderByGPS: ok \n  /_ Hdg: 0 deg  /_ Prob: 18 %  Best-Cand-Prob: 600  New-Cand-Prob: 500"
                            "  Dist best cand: 1000 cm  Dist current cand: 700 cm\n Cand has best GPS segment."
                            " | Cand has closer GPS segment. | The road will change. | -\n Best-GPS-Seg: "));

    // Not closer and not on the best segment: no evaluation.
    log.clear();
    gnss(alt, 950);
    VPGPSReorder fresh;
    EXPECT_EQ(0, fresh.checkAndReorderCandidatesByGPS(other, pl.hPOCandidates, &good));
    EXPECT_EQ(1u, log.count("Alternative candidate has no advantage. "));
    EXPECT_EQ(0u, log.count("reorderByGPS: "));

    // On the best segment but not closer: the record is written and says nok.
    log.clear();
    EXPECT_EQ(0, fresh.checkAndReorderCandidatesByGPS(alt, pl.hPOCandidates, &good));
    EXPECT_EQ(1u, log.count("reorderByGPS: nok \n"));
    EXPECT_EQ(1u, log.count("\n Cand has best GPS segment. | - | - | -\n"));  // link 2 meets link 4
}

TEST(GpsReorderHelpers, ProbabilityDifferenceAndHeadingDisadvantage)
{
    EXPECT_EQ(18, VPGPSReorder::probDiffPercent(600, 500));
    EXPECT_EQ(0, VPGPSReorder::probDiffPercent(500, 500));
    EXPECT_EQ(1000000, VPGPSReorder::probDiffPercent(0, 500));
    EXPECT_EQ(1000000, VPGPSReorder::probDiffPercent(500, -1));
    EXPECT_EQ(10000, VPGPSReorder::headingDisadvantage(90000, 90000, 100000));
    EXPECT_EQ(0, VPGPSReorder::headingDisadvantage(90000, 100000, 95000));
    EXPECT_EQ(30000, VPGPSReorder::headingDisadvantage(350000, 0, 30000));  // 10 and 40 degrees across north
}

TEST_F(GpsReorder, TheSuccessorTestsAtTheNodeACandidateComesFrom)
{
    PLOutCandidate* b = place(1, head, 600, 0);  // link 2 from node 2
    PLOutCandidate* a = place(2, alt, 500, 0);   // link 4 from node 2
    EXPECT_TRUE(VPGPSReorder::sharesSuccessorNode(b, a));
    PLOutCandidate* c = place(3, other, 400, 0);  // road B, not connected
    EXPECT_FALSE(VPGPSReorder::sharesSuccessorNode(b, c));
    EXPECT_FALSE(VPGPSReorder::sharesSuccessorNode(b, nullptr));

    // The last segment, link 1, meets link 4 at node 2.
    place(1, seg(1), 600);
    place(2, alt, 590);
    gnss(seg(1), 100);
    ASSERT_EQ(0, reorder.checkAndReorderCandidatesByGPS(seg(1), pl.hPOCandidates, &good));
    ASSERT_EQ(VPDBId(RoadNetwork::linkId(1)), reorder.getLastSegment());
    EXPECT_TRUE(reorder.isLastSegmentSuccessorOf(a));
    EXPECT_FALSE(reorder.isLastSegmentSuccessorOf(c));
    EXPECT_FALSE(reorder.isLastSegmentSuccessorOf(nullptr));
}

}  // namespace
