// The map matcher's runtime block: the save of its runtime types, the restore table, the restore
// of the candidates on the same map, a map of another version, and refused blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "imageblocks.h"
#include "utlist.h"
#include "vptest/enginedrive.h"
#include "vptestcontext.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/vpdiag.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vppldatabase_nds.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplruntime.h"

using namespace vp_test;

namespace {

/// Offsets of the block: the database version record and the curvature count.
constexpr size_t kDbVersionAt = 7;
// One count byte, followed from offset 35 by that many pairs of two 32-bit numbers. If the layout
// before it changes, both offsets have to move with it.
constexpr size_t kPairCountAt = 34;
const VPVersionInfo_t kCurrent{0x0101, 0};

// Returns the block cut to the length that the save reports. Without pResult the save must
// succeed; with it, the caller gets the result code and judges it. The buffer has 2048 bytes
// whatever max says, so the bytes can be copied out even when max is refused as too small.
Bytes save(PL& pl, const utUtilities_t& utilities, uint8_t type, int* pResult = nullptr, uint16_t max = 2048)
{
    RawMemBuffer buffer;
    EXPECT_EQ(0, buffer.Create(&utilities, 1, 2048));
    uint16_t n = 0;
    const int rc = vpPLSaveRunTime(&pl, type, max, &buffer, &n);
    if (pResult != nullptr) {
        *pResult = rc;
    } else {
        EXPECT_EQ(0, rc);
    }
    return Bytes(buffer.GetBlock(), buffer.GetBlock() + n);
}

// Hands the block over with its exact size, so a shortened block looks to the restore like a
// truncated one. Tests that do not care about the file version get the current one.
int restore(PL& pl, const utUtilities_t& utilities, const Bytes& block, const VPVersionInfo_t& version = kCurrent)
{
    RawMemBuffer buffer;
    EXPECT_EQ(0, buffer.Assign(&utilities, block.data(), static_cast<uint32_t>(block.size())));
    return vpPLRestoreRuntime(&pl, &buffer, static_cast<uint16_t>(block.size()), 0, &version);
}

// The reference leads into the matcher's live list, so a later restore or step changes what it
// shows. Tests that compare before and after copy the candidate first.
const PLOutCandidate& runtimeCandidate(PL& pl, int32_t i)
{
    void* p = nullptr;
    EXPECT_LE(0, utListGetItem(pl.hPOCandidates, i, &p));
    return *static_cast<const PLOutCandidate*>(p);
}

// A matcher without map or drive, enough for those parts of the block that do not depend on
// candidates.
class PLRuntimeBare : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, VP_PL_SECTION_NAME)); }
    void TearDown() override { EXPECT_EQ(0, vpPLDestroy(&pl)); }

    VPTestContext ctx;
    PL pl{nullptr};
};

// The version byte is written before the type is looked at, so a refused type still leaves a block
// of one byte. The caller has to go by the result code and not by the length.
TEST_F(PLRuntimeBare, TypeTwoWritesOnlyTheVersionByte)
{
    int rc = 0;
    const Bytes b = save(pl, ctx.utilities, 2, &rc);
    EXPECT_EQ(0x9014u, NumberOf(rc));
    EXPECT_EQ("RuntimeType Invalid", ctx.host.newestError());
    EXPECT_EQ((Bytes{6}), b);
}

// Type 0 adds up samples in groups of four to keep the block small, while type 1 writes each
// sample as its own pair.
TEST_F(PLRuntimeBare, CurvatureSamplesInTheWindowAsPairs)
{
    CMBufInit(&pl.cmBuf);
    for (int i = 0; i < 40; ++i) {
        pl.cmBuf.samples[i].distance = 300;
        pl.cmBuf.samples[i].headingChange = 10;
    }
    // All 40 samples count as written, more than the window takes. At 300 cm each, 33 samples
    // reach 9900 and the 34th passes 10000, so six stay out.
    pl.cmBuf.current = 40;
    struct Pair {
        int32_t distance;
        int32_t second;
    };
    auto pairsOf = [](const Bytes& b) {
        std::vector<Pair> pairs(b[kPairCountAt]);
        // The pairs begin at the odd offset 35, so they are copied out and not read through a cast
        // pointer, which would be misaligned.
        std::memcpy(pairs.data(), b.data() + kPairCountAt + 1, pairs.size() * sizeof(Pair));
        return pairs;
    };
    // The window of 10000 cm takes 34 samples: eight sums of four and a remainder of two.
    const std::vector<Pair> minimal = pairsOf(save(pl, ctx.utilities, 0));
    ASSERT_EQ(9u, minimal.size());
    for (size_t i = 0; i < 8; ++i) {
        // 4 times 300 and 4 times 10; the remainder of two samples gives 600 and 20.
        EXPECT_EQ(1200, minimal[i].distance) << i;
        EXPECT_EQ(40, minimal[i].second) << i;
    }
    EXPECT_EQ(600, minimal[8].distance);
    EXPECT_EQ(20, minimal[8].second);
    const std::vector<Pair> full = pairsOf(save(pl, ctx.utilities, 1));
    ASSERT_EQ(34u, full.size());
    EXPECT_EQ(300, full[33].distance);
}

// The block itself is good and only the version handed in differs. The cold-start flag is set to 0
// first, so a restore that touched it would show.
TEST_F(PLRuntimeBare, AFileVersionWithoutARestoreRestoresNothing)
{
    const Bytes b = save(pl, ctx.utilities, 1);
    pl.bColdStart = 0;
    EXPECT_EQ(-1, restore(pl, ctx.utilities, b, VPVersionInfo_t{7, 0}));
    EXPECT_EQ(0, pl.bColdStart);
}

// The reported length is the size needed, 20 being the maximum refused, so a caller can get a
// larger buffer and try again.
TEST_F(PLRuntimeBare, APayloadAboveItsMaximumTellsTheSizeNeeded)
{
    int rc = 0;
    const Bytes b = save(pl, ctx.utilities, 1, &rc, 20);
    EXPECT_EQ(0x900Du, NumberOf(rc));
    EXPECT_EQ("PLRuntime not allocated adequate runtime length", ctx.host.newestError());
    EXPECT_GT(b.size(), 20u);
}

// A whole engine driven for 25 steps, so the matcher has real candidates to save. SetUp insists on
// a first candidate with a probability; without one, the comparisons in the tests would pass on
// empty records.
class PLRuntimeDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, drive.build());
        for (int i = 0; i < 25; ++i) {
            ASSERT_EQ(0, drive.step());
        }
        ASSERT_GT(runtimeCandidate(pl(), 1).Probability, 0);
    }
    PL& pl() { return drive.system().pl; }
    const utUtilities_t& utilities() { return drive.host().utilities(); }

    vptest::EngineDrive drive;
};

TEST_F(PLRuntimeDrive, CandidatesComeBackOnTheSameMap)
{
    // A copy, because the restore rewrites the list that runtimeCandidate refers to.
    const PLOutCandidate best = runtimeCandidate(pl(), 1);
    const Bytes b = save(pl(), utilities(), 1);
    VPDBVersion stored{};
    std::memcpy(&stored, b.data() + kDbVersionAt, sizeof stored);
    ASSERT_TRUE(vpPLDBVersionIsValid(&stored));
    ASSERT_EQ(0, restore(pl(), utilities(), b));
    const PLOutCandidate& again = runtimeCandidate(pl(), 1);
    EXPECT_GT(again.Probability, 0);
    EXPECT_EQ(best.segmentID, again.segmentID);
    EXPECT_EQ(best.Direction, again.Direction);
    EXPECT_NEAR(best.DistFromLeftNode, again.DistFromLeftNode, 600);
    // One more step shows that the restored segments and candidates can be worked with and do not
    // only look right.
    EXPECT_EQ(0, drive.step());
    EXPECT_GT(runtimeCandidate(pl(), 1).Probability, 0);
}

TEST_F(PLRuntimeDrive, AnotherMapVersionStartsOffRoadWithoutCandidates)
{
    Bytes b = save(pl(), utilities(), 1);
    // Changing one byte of the stored map version is enough. An exclusive-or with a value other
    // than 0 changes the byte whatever it was, so the versions are sure to differ.
    b[kDbVersionAt] ^= 0x5A;
    (void)vpplSetOnOffRoadState(&pl().onOffRoad, PL_ROAD_ON);
    // Both the live state and the saved one say "on road", so the "off road" found below can come
    // only from the version mismatch.
    b[kDbVersionAt - 2] = PL_ROAD_ON;  // the saved internal state
    ASSERT_EQ(0, restore(pl(), utilities(), b));
    EXPECT_EQ("Dbase versions mismatch", drive.host().newestError());
    EXPECT_EQ(PL_ROAD_OFF, pl().onOffRoad.InternalState);
    EXPECT_EQ(0, pl().onOffRoad.IsOnRoad);
    // No runtimeCandidate on the map: at most the dead-reckoned one that off road keeps.
    EXPECT_FALSE(runtimeCandidate(pl(), 1).segmentID.isValid());
    EXPECT_EQ(0, utListSize(pl().lPool));
}

TEST_F(PLRuntimeDrive, AnEmptyCandidateRecordEndsTheList)
{
    const Bytes full = save(pl(), utilities(), 1);
    // Takes the 34 bytes before the pair count and builds the rest by hand: no pairs, three empty
    // records of four 0xFF bytes, then the trailer.
    Bytes b(full.begin(), full.begin() + kPairCountAt);
    b.push_back(0);  // no curvature pairs
    for (int i = 0; i < 3; ++i) {
        b.insert(b.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    }
    // The trailer after the empty records still names the remembered segment.
    const VPDBId id = runtimeCandidate(pl(), 1).segmentID;
    // The bytes 7, 0, 0, 0 are the distance as a little-endian 32-bit number, found again as
    // totalDistance below. The segment id follows as 9 bytes of domain and 6 of link.
    Bytes trailer = {2, 0, 12, 0, 7, 0, 0, 0};
    trailer.insert(trailer.end(), id.domainId.data(), id.domainId.data() + 9);
    trailer.insert(trailer.end(), id.linkId.data(), id.linkId.data() + 6);
    b.insert(b.end(), trailer.begin(), trailer.end());
    ASSERT_EQ(0, restore(pl(), utilities(), b));
    EXPECT_FALSE(runtimeCandidate(pl(), 1).segmentID.isValid());
    EXPECT_EQ(7, pl().onOffRoad.totalDistance);
    // The remembered segment is put back into the L pool although no candidate names it, so the
    // end of the candidate list must not end the reading of the block.
    EXPECT_LT(0, vpPoolFindPLSeg(&pl(), pl().lPool, id));
}

// The restore empties the pools before it puts the candidates back: when that fails (a link the map
// does not have), no runtimeCandidate may still name a segment of the emptied pools, and the next cycle
// runs on.
TEST_F(PLRuntimeDrive, ARestoreThatFailsAfterEmptyingThePoolsLeavesNoCandidateOnThem)
{
    Bytes b = save(pl(), utilities(), 1);
    const VPDBId id = runtimeCandidate(pl(), 1).segmentID;
    Bytes saved(id.domainId.data(), id.domainId.data() + 9);
    saved.insert(saved.end(), id.linkId.data(), id.linkId.data() + 6);
    // Finds the saved id by its 15 bytes, so the test does not depend on how many curvature pairs
    // stand before the candidates.
    const auto at = std::search(b.begin(), b.end(), saved.begin(), saved.end());
    ASSERT_NE(at, b.end());
    at[9 + 5] = 0xEE;  // the last byte of the link id: no link of the drive's map
    EXPECT_GT(0, restore(pl(), utilities(), b));
    for (int32_t i = 1; i <= PL_CANDIDATE_COUNT; ++i) {
        // The candidates hold raw pointers to segments; one left from before the restore would
        // point to a destroyed segment in the next cycle.
        EXPECT_EQ(nullptr, runtimeCandidate(pl(), i).segment) << i;
    }
    // The failure path must also give the lock back, or the next step would run with it still
    // held.
    EXPECT_EQ(0, drive.host().objectLock().depth());
    EXPECT_EQ(0, drive.step());
}

TEST_F(PLRuntimeDrive, AShortBlockIsRefusedAndChangesNothing)
{
    const Bytes full = save(pl(), utilities(), 1);
    const PLOutCandidate best = runtimeCandidate(pl(), 1);
    // The cuts fall after the version byte, within the fixed part, and 40 bytes past the pair
    // count, at offset 75. Each must be refused before anything is changed, since all three run on
    // the same matcher and compare with the same candidate.
    for (size_t n : {size_t{1}, size_t{20}, kPairCountAt + 1 + 40}) {
        const int rc = restore(pl(), utilities(), Bytes(full.begin(), full.begin() + n));
        EXPECT_EQ(0x900Fu, NumberOf(rc)) << n;
        EXPECT_EQ(best.Probability, runtimeCandidate(pl(), 1).Probability) << n;
        EXPECT_EQ(0, drive.host().objectLock().depth()) << n;
    }
}

}  // namespace
