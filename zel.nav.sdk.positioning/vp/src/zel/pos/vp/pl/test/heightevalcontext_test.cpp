// The height evaluators on a whole engine: the map matcher's context reads its cycle, and a
// cycle of both evaluators keeps every candidate.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "utlist.h"
#include "vptest/enginedrive.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/pl/elevatedroadeval.h"
#include "zel/pos/vp/pl/slopedataeval.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegment.h"

namespace {

// Steps a whole engine so that the map matcher holds real candidates, then checks that a height
// evaluation context reads its values from the map matcher's state and writes its exchange flag
// back there. After that both height evaluators run on the same live candidate list. The helper
// takes a snapshot of the candidate pointers, at positions 1 up to the list size, so the list can
// be compared before and after.
std::vector<PLOutCandidate*> entries(utList_o* hList)
{
    std::vector<PLOutCandidate*> out;
    for (int32_t i = 1; i <= utListSize(hList); ++i) {
        out.push_back(vpHeightEvalCandidate(hList, i));
    }
    return out;
}

TEST(HeightEvalOnTheEngine, TheContextReadsTheMapMatchersCycle)
{
    vptest::EngineDrive engine;
    ASSERT_EQ(0, engine.build());
    for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(0, engine.step());
    }
    PL& pl = engine.system().pl;
    PLHeightEvalContext context(&pl, pl.hPOCandidates);
    EXPECT_EQ(pl.hPOCandidates, context.candidates());
    EXPECT_EQ(vpPLOnRoad(pl.onOffRoad), context.isOnRoad());
    EXPECT_EQ(pl.flData.dr.i32Lon, context.drPosition().i32Lon);
    EXPECT_EQ(pl.flData.dr.i32Lat, context.drPosition().i32Lat);
    EXPECT_DOUBLE_EQ(engine.system().fl.kf.pressure.dCycleHeightChangeFiltered, context.pressure().heightChange);
    context.setBestCandExchanged(true);
    EXPECT_EQ(1, pl.candidateExchanged);
    EXPECT_TRUE(context.isBestCandExchanged());
    context.setBestCandExchanged(false);
    EXPECT_EQ(0, pl.candidateExchanged);

    // The evaluators further down need a filled list, so an empty one stops the test here instead
    // of passing with nothing compared.
    const PLOutCandidate* best = vpHeightEvalCandidate(pl.hPOCandidates, 1);
    ASSERT_NE(nullptr, best);
    ASSERT_NE(nullptr, best->segment);
    EXPECT_EQ(best->segment, context.findSegment(best->segmentID));
    // A default-constructed id belongs to no segment, so the lookup has to answer null.
    EXPECT_EQ(nullptr, context.findSegment(VPDBId()));

    std::vector<PLOutCandidate*> before = entries(pl.hPOCandidates);
    SlopeDataEval slope;
    ElevatedRoadEval elevated;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0, slope.evaluate(&pl, pl.hPOCandidates));
        EXPECT_EQ(0, elevated.evaluate(&pl, pl.hPOCandidates));
    }
    std::vector<PLOutCandidate*> after = entries(pl.hPOCandidates);
    // Sorting by pointer takes the order out of the comparison: the evaluators may rearrange
    // candidates, but a lost, added or doubled one still shows.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
}

}  // namespace
