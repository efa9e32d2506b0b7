// The whole engine on the test network: the order of the candidate evaluators in a calculation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vptest/enginedrive.h"
#include "vptest/recordingdoubles.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/vpplout.h"

namespace {

std::vector<std::string> cycleCalls(const vptest::CallLog& log)
{
    std::vector<std::string> out;
    for (const std::string& e : log.entries()) {
        if (e.rfind("eval.", 0) == 0) {
            out.push_back(e);
        }
    }
    return out;
}

TEST(EngineCycle, TheEvaluatorHooksRunInTheirOrderAndTheHookClearsTheExchangeFlag)
{
    vptest::EngineDrive engine;
    ASSERT_EQ(0, engine.build());
    for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(0, engine.step());
    }
    vptest::CallLog log;
    vptest::RecordingEvaluatorObserver observer(log);
    PL& pl = engine.system().pl;
    pl.candidateExchanged = 1;
    ASSERT_EQ(0, engine.step());
    EXPECT_EQ((std::vector<std::string>{"eval.window(0)", "eval.gpsReorder(0)", "eval.mapErrorState(0)",
                                        "eval.slope(0)", "eval.elevatedRoad(0)"}),
              cycleCalls(log));
    EXPECT_EQ(0, pl.candidateExchanged);
    // Without pressure data the evaluator hook stops after the map-error state evaluator.
    log.clear();
    PressureSensorProcessor& pressure = engine.system().fl.kf.pressure;
    pressure.ui8Available = 0;
    pressure.i32UpdateCount = 0;
    pressure.cycles.ui16Samples = 0;
    ASSERT_EQ(0, vpPLEvaluatorHook(&pl));
    EXPECT_EQ((std::vector<std::string>{"eval.mapErrorState(0)"}), cycleCalls(log));
}

}  // namespace
