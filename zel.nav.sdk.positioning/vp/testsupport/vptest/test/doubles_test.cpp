// Recording doubles of lane matching write their calls into one log in call order.
#include <gtest/gtest.h>

#include "zel/common/system/MutexGuard.h"
#include "vptest/recordingdoubles.h"

namespace {

using vptest::CallLog;

// Processor and observer hold a reference to the same log, so calls on two separate objects end up
// interleaved in one list that can be compared as a whole.
TEST(RecordingDoubles, OneLogInCallOrder)
{
    CallLog log;
    vptest::RecordingLaneMatchProcessor processor(log);
    vptest::RecordingSdLmObserver observer(log);
    SdLmController controller;

    vp::lanematching::ILaneMatchProcessor& lmp = processor;
    lmp.clearCandidates();
    {
        zel::common::system::MutexGuard guard(lmp.getMutex());
        // runCycle takes no argument, yet its entry reads "sdlm.runCycle(500)": the value reported
        // there is the timestamp set here.
        controller.setTimestamp(500);
        zel::nav::sdk::positioning::CameraInputData camera;
        camera.fill = 3;
        lmp.setCameraLaneData(camera, 500);
        lmp.setCandidateDirection(1);
        lmp.runLaneMatching(0);
        controller.runCycle();
        // Starts as true so that the check below proves the double wrote its own default, false.
        bool refresh = true;
        lmp.getRefreshFlag(refresh);
        EXPECT_FALSE(refresh);
        lmp.getLaneResult().laneDataValid = 1;
    }
    EXPECT_EQ(3u, processor.cameraFill);
    EXPECT_EQ(1, processor.laneResult.laneDataValid);
    const std::vector<std::string> expected = {
        "lmp.clearCandidates",         "lmp.getMutex",          "sdlm.setTimestamp(500)", "lmp.setCameraLaneData(500)",
        "lmp.setCandidateDirection(1)", "lmp.runLaneMatching(0)", "sdlm.runCycle(500)",     "lmp.getRefreshFlag",
        "lmp.getLaneResult"};
    EXPECT_EQ(expected, log.entries());
}

TEST(RecordingDoubles, TheObserverLeavesWithItsScope)
{
    CallLog log;
    {
        vptest::RecordingSdLmObserver observer(log);
    }
    // The controller runs only after the observer's destructor, so an observer still installed
    // would leave an entry in the log.
    SdLmController controller;
    controller.runCycle();
    EXPECT_TRUE(log.entries().empty());
}

}  // namespace
