// Segment evaluation: projection onto the shape, the probe slots and the GPS evaluation lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "messagesink.h"
#include "plshapemap.h"
#include "vptestcontext.h"
#include "zel/common/logging/LogBackEnd.h"
#include "zel/common/logging/LogEvent.h"
#include "zel/common/logging/LogWriter.h"
#include "zel/pos/vp/vplogger.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplsegeval.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplslot.h"

using namespace vp_test;
using plshape::ShapeMap;

namespace {

// One straight link of six points on a single latitude, 100 longitude units apart and running
// east, from 1100000 to 1100500. With a shape this simple, the projections and distances below can
// be worked out by hand.
class SegmentEvaluation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, nullptr));
        for (int i = 0; i < 6; ++i) {
            // The points are filled in before the segment is created from the map, and each point
            // needs its entry in attributes.
            map.points.push_back({1100000 + 100 * i, 4800000});
            map.attributes.push_back(0);
        }
        const ShapeMap::Accessor accessor(37000, true);
        ASSERT_EQ(0, vpPLSegCreate(&pl, &accessor, &segment));
    }
    void TearDown() override
    {
        // The segment goes first, because destroying it still needs the matcher.
        EXPECT_EQ(0, vpPLSegDestroy(ctx.hMem, segment, &pl));
        EXPECT_EQ(0, vpPLDestroy(&pl));
    }

    // The covariance is a 2 by 2 matrix stored in a row: a variance of 4 on each axis and no
    // correlation between them.
    static FLPositionInfo at(int32_t lon, int32_t lat)
    {
        FLPositionInfo p;
        p.i32Lon = lon;
        p.i32Lat = lat;
        p.adCovariance[0] = p.adCovariance[3] = 4.0;
        p.adCovariance[1] = p.adCovariance[2] = 0.0;
        return p;
    }

    VPTestContext ctx;
    PL pl{nullptr};
    ShapeMap map;
    PLSegment* segment = nullptr;
};

// The position lies 150 units past the end. The foot is held at the last point and the distance
// along the link at length - 1, so it stays inside the link; the probability of such a match is 0.
TEST_F(SegmentEvaluation, APositionBeyondTheLastPointProjectsOntoIt)
{
    const FLPositionInfo beyond = at(1100650, 4800000);
    PLSegPosEval eval;
    ASSERT_EQ(0, vpplEvaluateSegment(&pl, &beyond, segment, &eval));
    EXPECT_EQ(segment->length - 1, eval.m_DistPosFromLeftNode);
    // The projected point is latitude first, the reverse of the order in which at takes its
    // arguments.
    EXPECT_EQ(4800000, eval.projectedPoint[0]);
    EXPECT_EQ(1100500, eval.projectedPoint[1]);
    EXPECT_NEAR(11173, eval.m_DistPosToSegment, 5);
    EXPECT_EQ(0, eval.m_ProbSegmentPos);
}

TEST_F(SegmentEvaluation, APositionBesideTheLinkProjectsAcrossIt)
{
    const FLPositionInfo beside = at(1100250, 4800001);
    PLSegPosEval eval;
    ASSERT_EQ(0, vpplEvaluateSegment(&pl, &beside, segment, &eval));
    EXPECT_EQ(1100250, eval.projectedPoint[1]);
    EXPECT_EQ(4800000, eval.projectedPoint[0]);
    // One latitude unit is about 111 cm. Along the link a longitude unit is shorter, about 74.5 cm
    // at 48 degrees, so 250 units give 18622.
    EXPECT_NEAR(111, eval.m_DistPosToSegment, 2);
    EXPECT_NEAR(18622, eval.m_DistPosFromLeftNode, 10);
    EXPECT_EQ(90000, eval.subSegHeading);
    // Score (1/4 · 1) · 512 = 128.
    EXPECT_EQ(903, eval.m_ProbSegmentPos);
}

// A link shorter than the span of 512 is covered whole: the span shrinks to 300 and the probes
// start at the two ends, 0 and 300, wherever on the link the match lies.
TEST_F(SegmentEvaluation, ProbesOfAShortSegment)
{
    segment->length = 300;
    PLSegPosEval eval;
    for (int32_t d : {0, 100, 299}) {
        eval.m_DistPosFromLeftNode = d;
        PLSlot l2r;
        PLSlot r2l;
        int32_t span = 0;
        vpplProbeSlots(&pl, segment, &eval, &l2r, &r2l, &span);
        EXPECT_EQ(300, span);
        EXPECT_EQ(0, l2r.distance) << d;
        EXPECT_EQ(300, r2l.distance) << d;
        EXPECT_EQ(PL_PROBE_SLOT_ID, l2r.slotId);
        EXPECT_EQ(SLOT_XFERFOR, r2l.slotType);
        EXPECT_EQ(512, r2l.probability);
    }
    segment->length = 10000;
    eval.m_DistPosFromLeftNode = 9800;
    PLSlot l2r;
    PLSlot r2l;
    int32_t span = 0;
    vpplProbeSlots(&pl, segment, &eval, &l2r, &r2l, &span);
    EXPECT_EQ(512, span);
    // From 9800 a span of 512 would pass the end at 10000, so the left-to-right probe is pulled
    // back to 9488. The right-to-left probe has room enough towards the left node and stays at
    // 9800.
    EXPECT_EQ(10000 - 512, l2r.distance);
    EXPECT_EQ(9800, r2l.distance);
}

using vp_test::MessageSink;

TEST_F(SegmentEvaluation, TheGPSEvaluationWritesItsLinesOnTheVPLogger)
{
    using zel::common::logging::LogLevel;
    auto sink = std::make_shared<MessageSink>();
    const std::shared_ptr<zel::common::logging::LogWriter>& writer =
        zel::pos::vp::vpLoggerInstance().getLogger().getWriter();
    // A copy of the back ends, taken before the sink is added so that it does not contain the
    // sink. The writer belongs to the one VP logger, so the list is put back at the end for the
    // tests that follow.
    const auto backEnds = writer->getBackEnds();
    writer->addBackEnd(sink, LogLevel::Info);  // the rating's debug notes are not the evaluation's lines
    pl.bProbUpdate = 1;
    PLFLData fl;
    fl.drPosValid = 1;
    fl.drPosCopy[0] = 1100250;
    fl.drPosCopy[1] = 4800000;
    fl.drInfo[0] = fl.drInfo[2] = 0.25f;
    fl.drHdgValid = 1;
    fl.drHdg = 90000;
    fl.drHdgVarW = 1.0e8;
    const FLPositionInfo gps = at(1100250, 4800000);
    // The record matters, not only its contents: the same evaluation into gpsEvalRecord writes
    // lines, into drEvalRecord it does not.
    PLSegPosEval& eval = segment->gpsEvalRecord;
    ASSERT_EQ(0, vpplEvaluateSegment(&pl, &gps, segment, &eval));
    EXPECT_EQ(0, calcSegProb(&pl, segment, &eval, &fl));
    EXPECT_EQ(VP_LEFT_TO_RIGHT, eval.m_BestTravelDir);
    EXPECT_EQ(512, eval.m_ProbSegmentPPoint);
    EXPECT_EQ(512, eval.span);
    // One line for each travel direction, the left-to-right slot first; the second also carries
    // the direction chosen.
    ASSERT_EQ(2u, sink->messages.size());
    EXPECT_NE(std::string::npos, sink->messages[0].find("calcSegProb GPS pPLSeg: "));
    EXPECT_NE(std::string::npos, sink->messages[0].find(" SlotL2R "));
    EXPECT_NE(std::string::npos, sink->messages[1].find(" SlotR2L "));
    EXPECT_NE(std::string::npos, sink->messages[1].find(" m_BestTravelDir: "));

    // A DR evaluation writes nothing; an evaluation without distance is refused.
    PLSegPosEval& dr = segment->drEvalRecord;
    ASSERT_EQ(0, vpplEvaluateSegment(&pl, &gps, segment, &dr));
    EXPECT_EQ(0, calcSegProb(&pl, segment, &dr, &fl));
    EXPECT_EQ(2u, sink->messages.size());
    dr.m_DistPosFromLeftNode = VP_INVALID_VALUE;
    // The result is 0 even when the distance is refused, so only the error text tells the two
    // cases apart.
    EXPECT_EQ(0, calcSegProb(&pl, segment, &dr, &fl));
    EXPECT_EQ("INVALID_DISTANCE == pPLSeg->m_DistPosFromLeftNode", ctx.host.newestError());
    writer->clearBackEnds();
    for (const auto& entry : backEnds) {
        writer->addBackEnd(entry.first, entry.second);
    }
}

// The call returns 0 here as well. A caller has to recognise the missing shape by the lateral
// distance, which is the largest 32-bit value, and must not use the foot, which keeps what it held
// before (7).
TEST_F(SegmentEvaluation, ALinkWithoutShapeHasNoLocus)
{
    segment->flag12 = 1;
    VPFixedLatLon_t foot{7, 7};
    int32_t lateral = 0;
    int32_t along = 0;
    int32_t index = 0;
    const VPFixedLatLon_t p{4800000, 1100250};
    EXPECT_EQ(0, vpplDistanceToLocus(segment, &p, &foot, &lateral, ctx.hErr, &along, &index));
    EXPECT_EQ(2147483647, lateral);
    EXPECT_EQ(7, foot.i32Lat);
}

}  // namespace
