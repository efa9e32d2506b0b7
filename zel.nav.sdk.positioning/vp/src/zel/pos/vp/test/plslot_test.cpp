// Slots: creation and ids, and the slot update against the fusion layer's position and heading.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plshapemap.h"
#include "utlist.h"
#include "vptestcontext.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vplogger.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplslot.h"
#include "zel/pos/vp/vpplslotupdate.h"

using namespace vp_test;
using plshape::ShapeMap;

namespace {

// A straight link east of six shape points (about 372 m) and a slot far from both nodes.
class SlotUpdateTest : public ::testing::Test {
protected:
    // Probability updates are switched on here because the tests expect changed probabilities; one
    // test switches them off again.
    void SetUp() override
    {
        ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, nullptr));
        pl.bProbUpdate = 1;
        for (int i = 0; i < 6; ++i) {
            map.points.push_back({1100000 + 100 * i, 4800000});
            map.attributes.push_back(0);
        }
    }
    void TearDown() override
    {
        if (segment != nullptr) {
            EXPECT_EQ(0, vpPLSegDestroy(ctx.hMem, segment, &pl));
        }
        EXPECT_EQ(0, vpPLDestroy(&pl));
    }

    void build(uint16_t lanes = 1, bool bForwardOnly = false)
    {
        // 37000 is close to what the shape measures, five pieces of about 7449 or 37245 in all.
        const ShapeMap::Accessor accessor(37000, true, lanes);
        ASSERT_EQ(0, vpPLSegCreate(&pl, &accessor, &segment));
        if (bForwardOnly) {
            // The accessor makes every link passable both ways, so the one-way link is made on the
            // finished segment. Left to right stays open.
            segment->allowedRightToLeft = 0;
        }
    }

    // The FL on the link at the slot, heading `heading`; the context position is the FL's.
    void atSlot(int32_t heading)
    {
        fl.drPosValid = 1;
        fl.drPosCopy[0] = 1100200;
        fl.drPosCopy[1] = 4800000;
        // These are weights, not variances: a deviation of 2 units counts 2 * 2 * 1 = 4. The
        // middle entry, which couples both axes, is 0.
        fl.drInfo[0] = fl.drInfo[2] = 1.0f;
        fl.drInfo[1] = 0.0f;
        fl.drHdgValid = 1;
        fl.drHdg = heading;
        // 1.0e8 is the square of 10 degrees in thousandths, so a deviation of 20 degrees weighs
        // 4.0e8 / 1.0e8 = 4.
        fl.drHdgVarW = 1.0e8;
        ctx2.pl = &pl;
        ctx2.segment = segment;
        // One slot length. Direction and heading tolerance are not set here and keep what a test
        // gave them earlier.
        ctx2.span = 512;
        ctx2.position[0] = fl.drPosCopy[0];
        ctx2.position[1] = fl.drPosCopy[1];
    }

    PLSlot slotAt(int32_t distance, int32_t probability, uint32_t id = 9)
    {
        // The slot is a plain local value that is never put into the segment's lists, so the
        // update has to work from the slot and its context alone.
        PLSlot slot;
        vpPLSlotPosInit(&slot, 1);
        slot.slotId = id;
        slot.slotType = SLOT_SLOT;
        slot.distance = distance;
        slot.probability = probability;
        return slot;
    }

    VPTestContext ctx;
    PL pl{nullptr};
    ShapeMap map;
    PLSegment* segment = nullptr;
    PLFLData fl;
    SlotUpdateCtx ctx2;
};

TEST_F(SlotUpdateTest, ASpanOfZeroOrLessEndsWithProbabilityZero)
{
    build();
    atSlot(90000);
    // A slot without a positive length covers no road. The call still reports success and just
    // sets the probability to 0.
    for (int32_t span : {0, -512}) {
        PLSlot slot = slotAt(15000, 1000);
        ctx2.span = span;
        EXPECT_EQ(0, SlotUpdate(&slot, &ctx2, &fl, false));
        EXPECT_EQ(0, slot.probability);
    }
}

TEST_F(SlotUpdateTest, AgreeingSlotKeepsItsProbability)
{
    build();
    atSlot(90000);
    PLSlot slot = slotAt(15000, 1000);
    EXPECT_EQ(0, SlotUpdate(&slot, &ctx2, &fl, false));
    // Full agreement is a factor of 1024 / 1024, so 1000 stays 1000 and probDeduct is 1. The
    // update also adds the slot to the sums of its segment.
    EXPECT_EQ(1000, slot.probability);
    EXPECT_EQ(1024, ctx2.bestProb);
    EXPECT_EQ(1024, ctx2.cmFactor);
    EXPECT_EQ(90000, ctx2.bestHeading);
    EXPECT_FLOAT_EQ(1.0f, slot.probDeduct);
    EXPECT_EQ(1000, segment->probSum);
    EXPECT_EQ(1, segment->drEvalRecord.positiveSlots);
    EXPECT_EQ(512, segment->drEvalRecord.m_ProbSegment);

    // The other direction: the same, heading turned.
    atSlot(270000);
    ctx2.direction = VP_RIGHT_TO_LEFT;
    // Right to left a slot reaches back from its distance, so 15512 with a span of 512 covers the
    // same stretch as the forward slot at 15000.
    PLSlot back = slotAt(15512, 1000);
    EXPECT_EQ(0, SlotUpdate(&back, &ctx2, &fl, false));
    EXPECT_EQ(1000, back.probability);
}

TEST_F(SlotUpdateTest, WithoutProbabilityUpdateTheSlotKeepsItsValue)
{
    build();
    // 40 degrees off the road, which would lower the probability if updates were on. The heading
    // is still evaluated, as lastHdgProb shows, but the result is not applied and probDeduct is
    // -1.
    atSlot(130000);
    pl.bProbUpdate = 0;
    PLSlot slot = slotAt(15000, 1000);
    EXPECT_EQ(0, SlotUpdate(&slot, &ctx2, &fl, false));
    EXPECT_EQ(1000, slot.probability);
    EXPECT_FLOAT_EQ(-1.0f, slot.probDeduct);
    EXPECT_GT(1024.0f, slot.lastHdgProb);
}

TEST_F(SlotUpdateTest, HeadingDeviationsAgainstToleranceAndDeadBand)
{
    build();
    // The deviation is map heading minus fusion layer heading, and the sign of the tolerance picks
    // the side it covers. Beyond it, 20 degrees weigh 4, times 512 gives score 2048 and
    // probability 256, and 1000 * 256 / 1024 = 250.
    const struct {
        int32_t flHeading;
        int32_t tolerance;
        int32_t expected;
    } cases[] = {
        {94000, 0, 1000},       // under 5°: 1024
        {70000, 25000, 1000},   // +20° inside the tolerance on its side
        {110000, 25000, 250},   // -20° on the other side: 4e8 / 1e8 → score 2048 → 256
        {110000, 0, 250},
        {110000, -25000, 1000},
    };
    for (const auto& c : cases) {
        atSlot(c.flHeading);
        // The context is shared by all cases, so the tolerance is set anew each time, even when it
        // is 0.
        ctx2.headingTolerance = c.tolerance;
        PLSlot slot = slotAt(15000, 1000);
        EXPECT_EQ(0, SlotUpdate(&slot, &ctx2, &fl, false));
        EXPECT_EQ(c.expected, slot.probability) << c.flHeading << " " << c.tolerance;
    }
}

TEST_F(SlotUpdateTest, AnOffsetPositionLosesProbability)
{
    build();
    atSlot(90000);
    fl.drPosCopy[1] += 2;  // 2 units north: score (1·4)·512 = 2048
    PLSlot slot = slotAt(15000, 1024);
    EXPECT_EQ(0, SlotUpdate(&slot, &ctx2, &fl, false));
    EXPECT_EQ(256, slot.probability);
}

TEST_F(SlotUpdateTest, AgainstTheAllowedDirection)
{
    for (uint16_t lanes : {uint16_t(1), uint16_t(2)}) {
        build(lanes, true);
        atSlot(270000);
        ctx2.direction = VP_RIGHT_TO_LEFT;
        PLSlot slot = slotAt(15512, 1024);
        EXPECT_EQ(0, SlotUpdate(&slot, &ctx2, &fl, false));
        // Driving against the one-way direction costs a factor of about 0.8 on a single lane, 1024
        // to 819, and about 0.32 on two lanes, 1024 to 327.
        EXPECT_EQ(lanes == 1 ? 819 : 327, slot.probability) << lanes;
        EXPECT_EQ(0, vpPLSegDestroy(ctx.hMem, segment, &pl));
        // Each round builds its own segment into the same member. It is destroyed here and the
        // pointer cleared, so that TearDown does not destroy the last one again.
        segment = nullptr;
    }
}

TEST_F(SlotUpdateTest, AProbeSlotLeavesTheSegmentSums)
{
    build();
    atSlot(90000);
    // The special slot id is what marks a probe. Its result goes to gpsEvalRecord and leaves
    // probSum and drEvalRecord untouched, so that trying out a place does not change the segment's
    // standing.
    PLSlot probe = slotAt(15000, 512, PL_PROBE_SLOT_ID);
    probe.slotType = SLOT_XFERFOR;
    EXPECT_EQ(0, SlotUpdate(&probe, &ctx2, &fl, false));
    EXPECT_EQ(512, probe.probability);
    EXPECT_EQ(0, segment->probSum);
    EXPECT_EQ(0, segment->drEvalRecord.positiveSlots);
    EXPECT_EQ(0, segment->drEvalRecord.m_ProbSegment);
    EXPECT_EQ(512, segment->gpsEvalRecord.m_ProbSegment);
}

class LineSink : public zel::common::logging::LogBackEnd {
public:
    // Level and text are copied, so they can be checked after the logging call has ended.
    void log(const zel::common::logging::LogEvent& event) override { lines.emplace_back(event.level, event.message); }
    void write(const std::string&) override {}
    void close() override {}
    std::vector<std::pair<zel::common::logging::LogLevel, std::string>> lines;
};

TEST_F(SlotUpdateTest, AProbeOfFullAgreementIsNotedInTheDebugLogNotOnStandardOutput)
{
    using zel::common::logging::LogLevel;
    const auto& writer = zel::pos::vp::vpLoggerInstance().getLogger().getWriter();
    // The logger is shared by the whole process. Its back ends are copied before the sink is
    // added, so that restoring them later does not bring the sink back.
    const auto backEnds = writer->getBackEnds();
    auto sink = std::make_shared<LineSink>();
    writer->addBackEnd(sink, LogLevel::Debug);
    build();
    atSlot(90000);
    PLSlot probe = slotAt(15000, 512, PL_PROBE_SLOT_ID);
    probe.slotType = SLOT_XFERFOR;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(0, SlotUpdate(&probe, &ctx2, &fl, false));
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    // Restored before the assertions below, because a failing ASSERT leaves the test at once and
    // would leave the sink in the shared logger. The shared pointer keeps the collected lines
    // alive.
    writer->clearBackEnds();
    for (const auto& entry : backEnds) {
        writer->addBackEnd(entry.first, entry.second);
    }
    ASSERT_EQ(512, segment->gpsEvalRecord.m_ProbSegment);
    // The sink was already listening during build(), so a single line also means that building the
    // segment logged nothing.
    ASSERT_EQ(1u, sink->lines.size());
    EXPECT_EQ(LogLevel::Debug, sink->lines[0].first);
    EXPECT_NE(std::string::npos, sink->lines[0].second.find("SlotUpdate: m_ProbSegment 512"));
}

TEST_F(SlotUpdateTest, PitchAndHeightOfTheSlope)
{
    // Set before build(), since the slopes are read when the segment is created: 20 per mille at
    // each of the six points.
    map.attributes.assign(6, vpPackShapePointAttributes(1, 0, 1, 20));
    build();
    atSlot(90000);
    fl.height.pitchValid = 1;
    fl.height.pitch = 900;
    fl.height.pitchVarCopy = 1.0;
    fl.height.heightValid = 1;
    fl.height.height = 321;
    PLSlot slot = slotAt(15000, 1000);
    EXPECT_EQ(0, SlotUpdate(&slot, &ctx2, &fl, false));
    // With a slope both heading fields of the slot end up with 900, the pitch value, and not with
    // the road's 90000.
    EXPECT_EQ(900, slot.mapHeading);
    EXPECT_EQ(1024, slot.probability3D);
    EXPECT_EQ(321, slot.flHeight);
    EXPECT_EQ(900, slot.flHeading);
    EXPECT_EQ(1, slot.gradeType);
    PLSubSeg* p = nullptr;
    // Record 3 ends at about 14898, the last shape point before the slot at 15000. The remaining
    // 102 climb 102 * 20 / 1000 = 2, which is added to the height stored at that point.
    ASSERT_TRUE(vpPLSegGetSubSeg(segment, 3, &p));
    EXPECT_EQ(p->height + (15000 - p->endDist) * 20 / 1000, slot.mapRelativeHeight);
}

TEST_F(SlotUpdateTest, BestSlotOfTheCycleAndClearingTheSlots)
{
    build();
    atSlot(90000);
    PLSlot* low = nullptr;
    PLSlot* high = nullptr;
    ASSERT_EQ(0, vpPLSlotCreate(ctx.hMem, &low, 100, 1000, SLOT_SLOT));
    ASSERT_EQ(0, vpPLSlotCreate(ctx.hMem, &high, 300, 2000, SLOT_SLOT));
    ASSERT_LE(0, utListInsertHandle(segment->slotList[0], -1, low));
    ASSERT_LE(0, utListInsertHandle(segment->slotList[1], -1, high));
    vpPLSegUpdateBestSlot(segment, low, &ctx2);
    // The better slot replaces the first one although it comes without a context; the weaker one
    // offered afterwards changes nothing.
    vpPLSegUpdateBestSlot(segment, high, nullptr);
    vpPLSegUpdateBestSlot(segment, low, nullptr);
    PLSlot* best = nullptr;
    SlotUpdateCtx* bestCtx = nullptr;
    vpPLSegGetBestSlot(segment, &best, &bestCtx);
    ASSERT_NE(nullptr, best);
    EXPECT_EQ(300, best->probability);
    // A null context leaves the stored one in place, so this is still the copy of the first call's
    // values.
    EXPECT_EQ(512, bestCtx->span);
    // The distances are averaged by probability: (100 * 1000 + 300 * 2000) / 400 = 1750.
    EXPECT_EQ(1750, vpPLSlotMergeDist(low, 2000, 300));

    segment->probSum = 400;
    segment->drEvalRecord.m_ProbSegment = 77;
    EXPECT_EQ(0, vpPLSegClearProbItems(segment, &pl, 1));
    EXPECT_EQ(0, utListSize(segment->slotList[0]));
    EXPECT_EQ(0, utListSize(segment->slotList[1]));
    EXPECT_EQ(0, segment->probSum);
    EXPECT_EQ(0, segment->drEvalRecord.m_ProbSegment);
    vpPLSegGetBestSlot(segment, &best, &bestCtx);
    // The best slot has to be forgotten along with the lists, or it would still refer to a slot
    // that is no longer in the segment.
    EXPECT_EQ(nullptr, best);

    std::ostringstream line;
    PLSlot dumped = slotAt(15000, 1000);
    vpPLSlotDump(&dumped, line);
    // Position 0 means that the dump starts with this text; what follows it is left open.
    EXPECT_EQ(0u, line.str().find(" Probability: 1000 Distance: 15000 SlotID: 9 SlotType: 2 TS: 0"));
}

TEST(PLSlotRecords, IdsCountFromTheCreation)
{
    VPTestContext ctx;
    PL pl(nullptr);
    ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, nullptr));
    void* pItem = nullptr;
    ASSERT_LE(0, utListGetItem(pl.hPOCandidates, 1, &pItem));
    // Creating the PL makes its candidates, and each of them takes a slot id, from 1 to 30. The
    // numbering begins at 1 again even if other tests have created slots before.
    EXPECT_EQ(1u, static_cast<PLOutCandidate*>(pItem)->slot.slotId);
    ASSERT_LE(0, utListGetItem(pl.hPOCandidates, PL_CANDIDATE_COUNT, &pItem));
    EXPECT_EQ(30u, static_cast<PLOutCandidate*>(pItem)->slot.slotId);
    PLSlot* slot = nullptr;
    ASSERT_EQ(0, vpPLSlotCreate(ctx.hMem, &slot, 77, 1234, SLOT_SLOTTMP));
    // The next slot continues after the candidates, although vpPLSlotCreate is not given the PL.
    EXPECT_EQ(31u, slot->slotId);
    EXPECT_EQ(SLOT_SLOTTMP, slot->slotType);
    EXPECT_EQ(1024, slot->probability3D);
    EXPECT_EQ(VP_INVALID_VALUE, slot->flHeight);
    // This slot is in no list, so the test destroys it itself.
    EXPECT_EQ(0, vpPLSlotDestroy(ctx.hMem, slot));
    EXPECT_EQ(0, vpPLDestroy(&pl));
}

}  // namespace
