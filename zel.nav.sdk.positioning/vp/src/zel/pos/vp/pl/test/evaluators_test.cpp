// The candidate evaluators without their analyses: they change nothing, answer false, and the
// common reset and the GPS reorder's reset bring them back to their start state.
#include <gtest/gtest.h>

#include "zel/pos/vp/pl/vpgpsreorder.h"
#include "zel/pos/vp/pl/vpplevaluators.h"

namespace {

// The evaluators are called with null arguments, and their return codes, flags and entry count are
// checked; a GPS reorder object gets the same treatment. The evaluator accessors hand out one
// object for the whole process, so state can pass from test to test, which is why the first test
// begins with a reset.
TEST(Evaluators, ChangeNothingAndAnswerFalse)
{
    vpPLResetEvaluators();
    EXPECT_EQ(0, vpPLMapErrorEval().update(nullptr, nullptr));
    EXPECT_EQ(0, vpPLMapErrorStateEval().evaluate(nullptr, nullptr));
    EXPECT_EQ(0, vpPLSlopeDataEval().evaluate(nullptr, nullptr));
    EXPECT_EQ(0, vpPLElevatedRoadEval().evaluate(nullptr, nullptr));

    // Null input is no error: the calls above return 0 and each flag must still read as it did
    // after the reset.
    EXPECT_FALSE(vpPLElevatedRoadEval().getDecision());
    EXPECT_FALSE(vpPLElevatedRoadEval().isBestCandidateExchanged());
    EXPECT_FALSE(vpPLElevatedRoadEval().isForcedExchange());
    EXPECT_FALSE(vpPLElevatedRoadEval().hasLevelChangeCandidate());
    EXPECT_FALSE(vpPLSlopeDataEval().isConfirmed());
    EXPECT_FALSE(vpPLSlopeDataEval().isActive());
    EXPECT_FALSE(vpPLSlopeDataEval().getResultFlag());
    EXPECT_FALSE(vpPLMapErrorStateEval().isActive());
    EXPECT_FALSE(vpPLMapErrorStateEval().hasCorrection());
    EXPECT_EQ(0, vpPLMapErrorEval().getEntryCount());
}

TEST(Evaluators, OneObjectOfEachForTheProcess)
{
    // Equal addresses prove that repeated calls reach the same object, so state set through one
    // call is seen by the next.
    EXPECT_EQ(&vpPLElevatedRoadEval(), &vpPLElevatedRoadEval());
    EXPECT_EQ(&vpPLSlopeDataEval(), &vpPLSlopeDataEval());
    EXPECT_EQ(&vpPLMapErrorStateEval(), &vpPLMapErrorStateEval());
    EXPECT_EQ(&vpPLMapErrorEval(), &vpPLMapErrorEval());
}

TEST(GpsReorder, WithoutABestGnssSegmentNothingChanges)
{
    VPGPSReorder reorder;
    EXPECT_FALSE(reorder.getLastSegment().isValid());
    EXPECT_EQ(0, reorder.getLastSuperSegment());
    EXPECT_FALSE(reorder.isSwapPending());
    GPSDOPMsg_t quality;
    // With no best GNSS segment the call returns 0 even though the candidate list is null too, and
    // the remembered state stays empty.
    EXPECT_EQ(0, reorder.checkAndReorderCandidatesByGPS(nullptr, nullptr, &quality));
    EXPECT_FALSE(reorder.isSwapPending());
}

}  // namespace
