// The evaluator set: construction and teardown order, the resets of the map matcher's creation,
// the gates of the evaluators in the probability update, and the confidence codes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "evaluatortest.h"
#include "vptest/recordingdoubles.h"
#include "zel/pos/vp/pl/vpplevaluators.h"
#include "zel/pos/vp/vpplfusion.h"
#include "zel/pos/vp/vpplout.h"

namespace {

using evaltest::EvaluatorTest;

std::vector<std::string>& events()
{
    static std::vector<std::string> log;
    return log;
}

/// An evaluator that records what is done to it under its name.
template <char Name>
struct Recorder {
    Recorder() { events().push_back(std::string(1, Name) + "+"); }
    ~Recorder() { events().push_back(std::string(1, Name) + "-"); }
    void reset() { events().push_back(std::string(1, Name) + " reset"); }
};

using RecordingSet = VPPLEvaluatorSet<Recorder<'E'>, Recorder<'S'>, Recorder<'M'>, Recorder<'X'>>;

TEST(EvaluatorSet, BuiltInItsOrderAndTornDownInReverse)
{
    events().clear();
    {
        RecordingSet set;
        set.reset();
    }
    const std::vector<std::string> expected = {"E+",      "S+",      "M+", "X+", "E reset", "S reset",
                                               "M reset", "X reset", "X-", "M-", "S-",      "E-"};
    EXPECT_EQ(expected, events());
    EXPECT_EQ(&vpPLEvaluators().mapErrorState, &vpPLMapErrorStateEval());
    EXPECT_EQ(&vpPLEvaluators().elevated, &vpPLElevatedRoadEval());
}

class EvaluatorRun : public EvaluatorTest {
protected:
    /// The two hooks of the probability update and the calls they make.
    std::vector<std::string> run(int expectedResult = 0)
    {
        log.clear();
        EXPECT_EQ(expectedResult, vpPLWindowHook(&pl) < 0 ? -1 : 0);
        EXPECT_EQ(expectedResult, vpPLEvaluatorHook(&pl) < 0 ? -1 : 0);
        return log.entries();
    }

    vptest::CallLog log;
    vptest::RecordingEvaluatorObserver observer{log};
};

TEST_F(EvaluatorRun, WithoutPressureDataOnlyTheMapErrorStateRunsOfTheHeightEvaluators)
{
    place(1, seg(2), 600);
    pl.candidateExchanged = 1;
    EXPECT_EQ((std::vector<std::string>{"eval.window(0)", "eval.mapErrorState(0)"}), run());
    EXPECT_EQ(0, pl.candidateExchanged);  // cleared before the height evaluators
    fl.kf.pressure.ui8Available = 1;
    EXPECT_EQ((std::vector<std::string>{"eval.window(0)", "eval.mapErrorState(0)", "eval.slope(0)",
                                        "eval.elevatedRoad(0)"}),
              run());
}

TEST_F(EvaluatorRun, AnEmptyListSkipsTheMapErrorUpdateAndTheHeightEvaluators)
{
    fl.kf.pressure.ui8Available = 1;
    keepEntries(0);
    EXPECT_TRUE(run().empty());
}

TEST_F(EvaluatorRun, WithoutAFusionLayerTheHeightEvaluatorsDoNotRun)
{
    pl.flCallBacks.hFL = nullptr;
    EXPECT_EQ((std::vector<std::string>{"eval.window(0)"}), run());
    pl.flCallBacks.hFL = &fl;
}

TEST_F(EvaluatorRun, AMissingCandidateListFailsTheStep)
{
    utList_o* hList = pl.hPOCandidates;
    pl.hPOCandidates = nullptr;
    EXPECT_TRUE(run(-1).empty());
    pl.hPOCandidates = hList;
    EXPECT_TRUE(recorded("hPOCandidates is NULL"));
}

TEST_F(EvaluatorRun, CreatingTheMapMatcherResetsTheEvaluatorsAndTheReorder)
{
    // The map-error state evaluator counts GNSS, the window fills, the reorder remembers.
    pl.flData.gpsTime = 1000;
    place(1, seg(2), 600);
    EXPECT_EQ(0, vpPLWindowHook(&pl));
    EXPECT_EQ(0, vpPLEvaluatorHook(&pl));
    EXPECT_TRUE(vpPLMapErrorStateEval().isGnssRecent());
    EXPECT_EQ(1, vpPLMapErrorEval().getEntryCount());
    const GPSDOPMsg_t good = [] {
        GPSDOPMsg_t q;
        q.ui32FixType = 3;
        q.aui16Dop[4] = 1000;
        return q;
    }();
    pl.bestGPSSeg = seg(4);
    ASSERT_EQ(0, pl.gpsReorder.checkAndReorderCandidatesByGPS(pl.bestGPSSeg, pl.hPOCandidates, &good));
    ASSERT_TRUE(pl.gpsReorder.getLastSegment().isValid());

    EXPECT_EQ(0, vpPLDestroy(&pl));
    ASSERT_EQ(0, vpPLCreate(&pl, &host.utilities(), nullptr, nullptr));
    EXPECT_FALSE(vpPLMapErrorStateEval().isGnssRecent());
    EXPECT_EQ(0, vpPLMapErrorEval().getEntryCount());
    EXPECT_FALSE(pl.gpsReorder.getLastSegment().isValid());
    EXPECT_EQ(0, pl.gpsReorder.getLastSuperSegment());
    EXPECT_FALSE(pl.gpsReorder.isSwapPending());
}

// The confidence codes of the height evaluators' answers. The slope evaluator never confirms, so
// of its codes only 777 can appear and 444 is never given.
TEST(EvaluatorSet, TheConfidenceCodesWhileTheSlopeEvaluatorNeverConfirms)
{
    vpPLResetEvaluators();
    EXPECT_FALSE(vpPLSlopeDataEval().isConfirmed());
    struct Case {
        PLEvaluatorFlags f;  // exchanged by an evaluator, decision, elevated exchange, forced,
                             // confirmed, slope active, slope result
        int32_t expected;
    };
    const Case cases[] = {
        {{false, true, false, false, false, false, false}, 50},   // no exchange, decision
        {{false, false, true, false, false, true, true}, 600},    // no exchange, no decision
        {{true, true, false, true, false, true, true}, 50},       // forced counts as no exchange
        {{true, false, true, false, false, false, true}, 888},    // the elevated exchange without a decision
        {{true, false, false, false, false, false, true}, 777},   // a slope result while not active
        {{true, true, false, false, false, false, true}, 777},
        {{true, true, false, false, false, true, true}, 50},      // active: the decision's code
        {{true, false, false, false, false, true, true}, 600},
        {{true, false, false, false, false, false, false}, 600},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, vpplEvaluatorSeparation(c.f, 600))
            << c.f.exchangeFlag << c.f.decision << c.f.exchanged << c.f.forced << c.f.active << c.f.result;
    }
    std::set<int32_t> seen;
    for (int bits = 0; bits < 64; ++bits) {
        const PLEvaluatorFlags f{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0,
                                 false,           (bits & 16) != 0, (bits & 32) != 0};
        seen.insert(vpplEvaluatorSeparation(f, 600));
    }
    EXPECT_EQ((std::set<int32_t>{50, 600, 777, 888}), seen);
}

}  // namespace
