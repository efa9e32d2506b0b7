// Record blocks of the map matcher and their playback readers, and the distance corrections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utlist.h"
#include "vptestcontext.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplcycle.h"
#include "zel/pos/vp/vpplio.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegment.h"

using namespace vp_test;

namespace {

// Turns the recorded characters into unsigned bytes. With a signed char, values from 0x80 up would
// compare as negative numbers.
std::vector<uint8_t> bytesOf(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Fixture for the record blocks. The matcher writes into a memory output, so a test can compare
// the exact bytes and hand them straight back to the playback readers. The distance corrections
// use the same matcher and its candidate list.
class PLRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, VP_PL_SECTION_NAME));
        pl.recordFile = out.hIO;
    }
    void TearDown() override
    {
        // The handle belongs to the memory output, so it is detached before the matcher is
        // destroyed.
        pl.recordFile = nullptr;
        EXPECT_EQ(0, vpPLDestroy(&pl));
    }

    PLOutCandidate& candidate(int32_t i)
    {
        void* pItem = nullptr;
        EXPECT_LE(0, utListGetItem(pl.hPOCandidates, i, &pItem));
        return *static_cast<PLOutCandidate*>(pItem);
    }

    VPTestContext ctx;
    // Declared after ctx because it uses the utilities of ctx; members are destroyed in reverse
    // order, so the utilities outlive it.
    MemoryOutput out{&ctx.utilities};
    PL pl{nullptr};
};

// Fixes the byte layout of both blocks: a 16-bit type and a 16-bit payload length, both
// little-endian, then the payload.
TEST_F(PLRecord, MarkerAndSyncFrameBlocks)
{
    ASSERT_EQ(0, vpPLWriteFilePLMarker(&pl, 0x01020304, 0x0A0B0C0D));
    ASSERT_EQ(0, vpPLWriteSyncFrame(&pl));
    // Block 18 has 9 payload bytes: the kind 0, then the second argument (the time stamp), then
    // the first one (the GPS time). The stored order is thus the reverse of the call. Block 22 has
    // 8 bytes, the same four-byte pattern twice.
    const std::vector<uint8_t> expected = {18,   0,    9,    0,    0,    0x0D, 0x0C, 0x0B, 0x0A, 0x04, 0x03, 0x02,
                                           0x01, 22,   0,    8,    0,    0x0C, 0x00, 0x0D, 0x0E, 0x0C, 0x00, 0x0D,
                                           0x0E};
    EXPECT_EQ(expected, bytesOf(out.bytes()));
}

TEST_F(PLRecord, ACycleRecordsItsSyncFrameMarkerAndBothDataSamples)
{
    pl.recordVersion = 257;
    ASSERT_EQ(0, CalcCurrentPosition(&pl, 777, 5000, nullptr));
    const std::vector<uint8_t> b = bytesOf(out.bytes());
    // ... and, at the end of the cycle, the best candidate (block 17 without a link id).
    ASSERT_EQ(12u + 13u + 2u * 37u + 4u + 54u, b.size());
    EXPECT_EQ(17, b[12 + 13 + 2 * 37]);
    EXPECT_EQ(22, b[0]);
    EXPECT_EQ(18, b[12]);
    // 5000 is 0x1388, so its low byte 0x88 comes first. Four header bytes and the kind byte stand
    // before it.
    EXPECT_EQ(0x88, b[12 + 4 + 1]);  // 5000 ms
    EXPECT_EQ(0x09, b[12 + 4 + 5]);  // GPS time 777
    EXPECT_EQ(23, b[25]);
    EXPECT_EQ(23, b[25 + 37]);
}

TEST_F(PLRecord, FusionLayerSampleIs29BytesInANestedRecord)
{
    PLFLData d;
    // Longitude comes first in this array, but the record stores latitude first. The check of the
    // first four sample bytes below therefore expects 4800000, which is 0x00493E00.
    d.drPosCopy[0] = 1100000;
    d.drPosCopy[1] = 4800000;
    d.drPosValid = 1;
    d.drHdg = 90000;
    d.drHdgValid = 1;
    // Its valid flag is left unset on purpose, as is the one for the speed, to show that the value
    // is written anyway and the flag byte alone says whether it counts.
    d.prevDrHdg = 89000;
    d.dist = -250;
    d.distValid = 1;
    d.speed = 1400;
    ASSERT_EQ(0, vpPLRecordFLData(&pl, &d));
    const std::vector<uint8_t> b = bytesOf(out.bytes());
    ASSERT_EQ(4u + 4u + PL_FL_DATA_SIZE, b.size());
    // The outer block 23 is 33 bytes long: a nested header of 4 with type 0 and length 29, then
    // the sample itself.
    EXPECT_EQ((std::vector<uint8_t>{23, 0, 33, 0, 0, 0, 29, 0}), std::vector<uint8_t>(b.begin(), b.begin() + 8));
    const std::vector<uint8_t> sample(b.begin() + 8, b.end());
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x3E, 0x49, 0x00}), std::vector<uint8_t>(sample.begin(), sample.begin() + 4));
    EXPECT_EQ(1, sample[8]);                    // DR position valid
    EXPECT_EQ(0, sample[18]);                   // previous heading not valid
    // The distance takes bytes 19 to 22. -250 is 0xFFFFFF06, so the sign shows in the last of
    // them.
    EXPECT_EQ(0xFF, sample[22]);                // -250 little-endian, top byte
    EXPECT_EQ(1, sample[23]);                   // distance valid
    EXPECT_EQ(0, sample[28]);                   // speed not valid

    // Played back: the nested record is read and passed over.
    EXPECT_EQ(0, vpPLReadDBChange(&pl, b.data() + 4, 0, static_cast<uint16_t>(b.size() - 4)));
}

TEST_F(PLRecord, DatabaseChangeHoldsBothVersionRecords)
{
    VPDBVersion a{};
    VPDBVersion v{};
    vpPLDBVersionFromText("map 1", &v);
    ASSERT_EQ(0, vpPLRecordDBVersionChange(&pl, &a, &v));
    const std::vector<uint8_t> b = bytesOf(out.bytes());
    ASSERT_EQ(8u + 2 * VPDB_VERSION_SIZE, b.size());
    // Nested type 1 marks a version change. Its 10 bytes are two records of 5, and 4 more for the
    // nested header make 14.
    EXPECT_EQ((std::vector<uint8_t>{23, 0, 14, 0, 1, 0, 10, 0}), std::vector<uint8_t>(b.begin(), b.begin() + 8));
    // The valid flag is the last byte of each version record, so it sits at 8 + 4 = 12 for the old
    // one and 13 + 4 = 17 for the new one.
    EXPECT_EQ(0, b[12]);  // the previous record not valid
    EXPECT_EQ(1, b[17]);  // the new one valid
    EXPECT_EQ(0, vpPLReadDBChange(&pl, b.data() + 4, 0, static_cast<uint16_t>(b.size() - 4)));
}

TEST_F(PLRecord, AMarkerWithoutTimeStampReplaysOneSecondAfterTheCycle)
{
    pl.cycleTime = 50000;
    // Time stamp 0 stands for a missing one and is replaced by the cycle time plus 1000. The GPS
    // time in the last four bytes is 0x10 = 16.
    const uint8_t payload[] = {0, 0, 0, 0, 0, 0x10, 0, 0, 0};
    const uint8_t* p = payload;
    uint32_t stamp = 0;
    int32_t gps = 0;
    ASSERT_EQ(0, vpPLReadFilePLMarker(&pl, &p, sizeof payload, 0, &stamp, &gps));
    EXPECT_EQ(51000u, stamp);
    EXPECT_EQ(16, gps);
    // The reader moves the pointer past the payload, so the next block can be read from there.
    EXPECT_EQ(payload + sizeof payload, p);

    // A stamp that isn't 0, here 0x20 = 32, is taken as it stands, and the cycle time plays no
    // part.
    const uint8_t recorded[] = {0, 0x20, 0, 0, 0, 0, 0, 0, 0};
    p = recorded;
    ASSERT_EQ(0, vpPLReadFilePLMarker(&pl, &p, sizeof recorded, 0, &stamp, &gps));
    EXPECT_EQ(32u, stamp);
}

TEST_F(PLRecord, BadOrShortMarkersAreErrors)
{
    const uint8_t kind1[] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t* p = kind1;
    uint32_t stamp = 7;
    int32_t gps = 0;
    EXPECT_EQ(VP_ERR_SIG_PL, NumberOf(vpPLReadFilePLMarker(&pl, &p, sizeof kind1, 0, &stamp, &gps)));
    // The time stamp output keeps its old value of 7 when the kind is refused.
    EXPECT_EQ(7u, stamp);
    p = kind1;
    EXPECT_EQ(VP_ERR_FILE, NumberOf(vpPLReadFilePLMarker(&pl, &p, 5, 0, &stamp, &gps)));
    // Even on this error the pointer goes to the end of the short block, past the 5 bytes it was
    // said to have.
    EXPECT_EQ(kind1 + 5, p);
}

TEST_F(PLRecord, SyncFrameReaderStopsAtTheFirstDifferentByte)
{
    const uint8_t good[] = {0x0C, 0x00, 0x0D, 0x0E, 0x0C, 0x00, 0x0D, 0x0E};
    const uint8_t* p = good;
    EXPECT_EQ(0, vpPLReadSyncFrame(&pl, &p, sizeof good, 0));
    EXPECT_EQ(good + 8, p);
    // The third byte differs. The reader has consumed it when it stops, hence the pointer at bad +
    // 3.
    const uint8_t bad[] = {0x0C, 0x00, 0x0F, 0x0E, 0x0C, 0x00, 0x0D, 0x0E};
    p = bad;
    EXPECT_EQ(1, vpPLReadSyncFrame(&pl, &p, sizeof bad, 0));
    EXPECT_EQ(bad + 3, p);
    p = good;
    // All five bytes match the pattern, but the frame is incomplete. The answer is 1, no match,
    // and not an error code.
    EXPECT_EQ(1, vpPLReadSyncFrame(&pl, &p, 5, 0));  // a short block never matches
    EXPECT_EQ(good + 5, p);
}

TEST_F(PLRecord, ADataSampleShorterThanItsRecordIsPassedOver)
{
    // The nested header promises 29 bytes but only three follow. Playback goes on with result 0.
    const uint8_t shortSample[] = {0, 0, 29, 0, 1, 2, 3};
    EXPECT_EQ(0, vpPLReadDBChange(&pl, shortSample, 0, sizeof shortSample));
    // Three bytes can't even hold the nested header of four, and this is a real error.
    EXPECT_EQ(VP_ERR_FILE, NumberOf(vpPLReadDBChange(&pl, shortSample, 0, 3)));
}

// Two candidates lie on the same link. The fix is 25 units from the best one and only 5 from the
// other, so the correction moves along the link towards the nearer one.
TEST_F(PLRecord, GpsCorrectionFromANearerCandidateOnTheSameLink)
{
    pl.distCorrectThreshold = 1600;
    PLOutCandidate& b = candidate(1);
    b.state = 1;
    b.Probability = 40000;
    b.speedFromFL = 1000;
    b.Direction = 0;
    b.DistFromLeftNode = 1000;
    b.segmentLength = 10000;
    b.position[0] = 1100000;
    b.position[1] = 4800000;
    PLOutCandidate& r = candidate(2);
    // Copies all fields first, so that the two candidates differ only in what is set afterwards.
    r = b;
    r.Probability = 20000;
    r.DistFromLeftNode = 3500;
    r.position[1] = 4800020;  // about 22 m north
    FLPositionInfo g{1100000, 4800025, {4.0, 0.0, 0.0, 4.0}};
    int32_t corr = 0;
    ASSERT_EQ(0, vpplComputeDistanceCorrection(&pl, &g, &corr));
    // 3500 - 1000 = 2500, positive because the nearer candidate lies ahead in the direction of
    // travel.
    EXPECT_EQ(2500, corr);
    EXPECT_EQ(0, pl.distanceCorrection[PL_CORR_GPS_BEYOND]);
    // Driving the other way the nearer candidate lies behind: no correction.
    b.Direction = r.Direction = 1;
    corr = 0;
    ASSERT_EQ(0, vpplComputeDistanceCorrection(&pl, &g, &corr));
    EXPECT_EQ(0, corr);
    // A poor GNSS position corrects nothing.
    b.Direction = r.Direction = 0;
    // The variance goes from 4 to 10000, while the geometry is again the one that gave 2500.
    g.adCovariance[0] = 10000.0;
    ASSERT_EQ(0, vpplComputeDistanceCorrection(&pl, &g, &corr));
    EXPECT_EQ(0, corr);
    // Without a place for the result the call must return a negative error code.
    EXPECT_GT(0, vpplComputeDistanceCorrection(&pl, &g, nullptr));
}

TEST_F(PLRecord, PlausibilityIsTheBestCandidatesDistanceFromTheFix)
{
    // -1000000 is the answer for "can't tell", far away from any real distance.
    EXPECT_EQ(-1000000, vpPLIsPositionPlausible(&pl));  // no GPS time
    pl.flData.gpsTime = 1000;
    pl.flData.gps = FLPositionInfo{1100000, 4800000, {4.0, 0.0, 0.0, 4.0}};
    EXPECT_EQ(-1000000, vpPLIsPositionPlausible(&pl));  // no best candidate
    PLOutCandidate& b = candidate(1);
    b.state = 1;
    b.Probability = 60000;
    b.position[0] = b.outputPosition[0] = 1100000;
    b.position[1] = b.outputPosition[1] = 4800010;
    const int32_t d = vpPLIsPositionPlausible(&pl);
    // Ten units of 1e-5 degree of latitude are about 11.13 m, so the result is in centimetres.
    EXPECT_NEAR(1113, d, 5);
    // The fix and the candidate are still there; a GPS time of 0 alone makes the fix unusable.
    pl.flData.gpsTime = 0;
    EXPECT_EQ(-1000000, vpPLIsPositionPlausible(&pl));
}

// Both corrections start from the same error along the link: DR foot point 2000 minus candidate
// 2501 is -501, so the candidate is too far ahead.
TEST_F(PLRecord, RoundaboutAndAlongLinkCorrections)
{
    PLSegment s;
    s.length = 10000;
    s.typeA = 1;
    s.succCount[PL_NODE_RIGHT] = 3;
    s.drEvalRecord.m_DistPosFromLeftNode = 2000;
    PLOutCandidate& b = candidate(1);
    b.state = 1;
    b.segment = &s;
    b.Direction = 0;
    b.DistFromLeftNode = 2501;
    int32_t r = 0;
    ASSERT_EQ(0, vpplComputeDistanceCorrectionRoundAbout(&pl, &r));
    EXPECT_EQ(-501, r);

    PLFLData d;
    d.distValid = 1;
    struct Case {
        int32_t direction;
        int32_t driven;
        int32_t onRoad;
        int32_t expected;
    };
    // The error of 501 doubled is 1002, just between the two driven distances. For 1000 the
    // correction is a full driven distance, for 1200 only the error itself. Direction 1 turns the
    // sign, because forward then means towards the left node.
    const Case cases[] = {
        {0, 1000, 6000, -1000},  // |2e| = 1002 >= 1000: the driven distance with the sign of e'
        {1, 1000, 6000, 1000},
        {0, 1200, 6000, -501},
        {0, 1200, 5000, 0},      // not yet far enough on the road
    };
    for (const Case& c : cases) {
        b.Direction = c.direction;
        b.DistFromLeftNode = c.direction == 0 ? 2501 : 2501;
        // In direction 1 the link ends at its left node, so that end needs the same successor
        // count as the right one.
        s.succCount[PL_NODE_LEFT] = 3;
        d.dist = c.driven;
        // Starts from 7 so that the expected 0 shows the function really writes its result.
        int32_t a = 7;
        ASSERT_EQ(0, vpplDistanceCorrectionOnLink(&b, c.onRoad, &d, &a));
        EXPECT_EQ(c.expected, a) << c.direction << " " << c.driven;
    }
    // The segment is a local variable, while the candidate list lives on until TearDown, so the
    // pointer must not stay behind.
    b.segment = nullptr;
}

}  // namespace
