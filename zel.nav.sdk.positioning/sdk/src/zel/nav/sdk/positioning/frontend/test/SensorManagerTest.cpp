// The live sensor manager: its states, the hand-over while started and the fallback requests.
#include <gtest/gtest.h>

#include "ara/time/manual_time.h"
#include "veskcore/positioning/Error.h"
#include "vesktools/CalcPositionMessage.h"
#include "zel/nav/sdk/positioning/frontend/ZELSensorManager.h"
#include "zel/nav/sdk/positioning/frontend/ZELSensorMessageListener.h"
#include "zel/nav/sdk/positioning/frontend/test/ProcessorDouble.h"
#include "zel/nav/sdk/positioning/frontend/test/SdkLogCapture.h"
#include "zel/pos/vp/vpgps.h"

namespace {

using namespace zel::nav::sdk::positioning;

// Drives a ZELSensorManager with a recording processor and a manual clock, and checks what reaches
// the processor in which state. The playback state is 0 at construction, 1 after initSensors, 2
// after startSensors, 3 after onStop and 4 after stopSensors; messages and calculation requests
// are handed on in state 2 and dropped in the other states tried. The processor lists message
// types in order of arrival, with kCalc for a calculation request. One test stops the timer thread
// and runs its steps itself, so it needs no real waiting.
constexpr int kCalc = vesktools::CalcPositionMessage::kMsgType;

class SensorManagerTest : public ::testing::Test {
protected:
    SensorManagerTest()
    {
        clock.setMilliseconds(50000);
        manager.setDataProcessor(&processor);
    }

    // Declared before the manager, as is the processor, so both outlive it: members are destroyed
    // in reverse order, and the manager is given a pointer to the processor.
    ara::time::testing::ManualTime clock;
    sdktest::ProcessorDouble processor;
    ZELSensorManager manager;
    veskcore::Error error;
};

TEST_F(SensorManagerTest, StatesAndHandOverOnlyWhileStarted)
{
    EXPECT_EQ(0, manager.getPlaybackState());
    EXPECT_EQ(nullptr, manager.getSensorDataExchanger());
    const GPSDOPMsg dop;
    manager.handleMessage(&dop);
    EXPECT_TRUE(processor.received().empty());

    EXPECT_TRUE(manager.initSensors(&error));
    EXPECT_EQ(1, manager.getPlaybackState());
    EXPECT_NE(nullptr, manager.getSensorDataExchanger());
    manager.handleMessage(&dop);
    EXPECT_TRUE(processor.received().empty()) << "not started";

    EXPECT_TRUE(manager.startSensors(&error));
    EXPECT_TRUE(error.isOk());
    EXPECT_EQ(2, manager.getPlaybackState());
    // Either flag will do, as the new thread may not have reached its running state yet.
    EXPECT_TRUE(manager.getTimer().hasStarted() || manager.getTimer().isRunning());
    manager.handleMessage(&dop);
    manager.triggerPositionCalculation();
    EXPECT_EQ((std::vector<int>{1, kCalc}), processor.received());

    manager.onStop(&error);
    EXPECT_EQ(3, manager.getPlaybackState());
    manager.handleMessage(&dop);
    manager.triggerPositionCalculation();
    EXPECT_EQ(2u, processor.received().size());

    EXPECT_TRUE(manager.startSensors(&error)) << "a second start starts no second timer";
    EXPECT_EQ(2, manager.getPlaybackState());
    manager.handleMessage(&dop);
    EXPECT_EQ(3u, processor.received().size());

    manager.stopSensors(&error);
    EXPECT_EQ(4, manager.getPlaybackState());
}

TEST_F(SensorManagerTest, FallbackRequestsAreDroppedAfterOnStop)
{
    manager.initSensors(&error);
    manager.startSensors(&error);
    ZELSensorTimerThread& timer = manager.getTimer();
    timer.requestStop();  // its steps are driven here, on the manual time
    // Without the join the thread could still run a step of its own and add a request to the list.
    timer.join(ZELSensorTimerThread::kJoinTimeOutMs, &error);
    manager.triggerPositionCalculation();  // the timer starts over from now
    clock.advanceMilliseconds(1200);
    // The first kCalc is the trigger above; the second comes from this step, 1200 ms of manual
    // time later.
    EXPECT_EQ(852u, timer.fallbackStep());
    EXPECT_EQ((std::vector<int>{kCalc, kCalc}), processor.received());

    manager.onStop(&error);
    for (int i = 0; i < 3; ++i) {
        clock.advanceMilliseconds(1100);
        timer.fallbackStep();
    }
    EXPECT_EQ(2u, processor.received().size()) << "the timer keeps waking, nothing reaches the processor";
}

TEST_F(SensorManagerTest, ThreadPrioritiesAreTheTimers)
{
    // The flag selects one of two separately kept priorities; both can be set before initSensors.
    manager.setThreadPriority(true, 7, &error);
    manager.setThreadPriority(false, 3, &error);
    EXPECT_EQ(7, manager.getThreadPriority(true, &error));
    EXPECT_EQ(3, manager.getThreadPriority(false, &error));
    manager.shutdownSensors(&error);
    EXPECT_TRUE(manager.getTimer().isStopRequested());
}

// shutdownSensors leaves a stop request on the timer, so the next start has to clear it and bring
// the thread up again.
TEST_F(SensorManagerTest, AStartAfterAShutdownRunsTheTimerAgain)
{
    manager.initSensors(&error);
    manager.startSensors(&error);
    manager.onStop(&error);
    manager.shutdownSensors(&error);
    manager.startSensors(&error);
    EXPECT_TRUE(error.isOk());
    EXPECT_FALSE(manager.getTimer().isStopRequested());
    EXPECT_TRUE(manager.getTimer().isRunning());
}

TEST_F(SensorManagerTest, AGnssRecordThroughTheListener)
{
    ZELSensorMessageListener listener(nullptr);
    listener.attachSensorManager(&manager);
    manager.initSensors(&error);
    manager.startSensors(&error);
    GNSSMessage fix;
    fix.m_GNSSData.FixType = 3;
    fix.m_SensorCommonData.MsgContentValidInfo = 0x3F;
    listener.onNewMessage(fix);
    // Five engine messages, then the request; the listener's null time provider does not hold them
    // up.
    EXPECT_EQ((std::vector<int>{2, 1, 4, 5, 3, kCalc}), processor.received());
    EXPECT_FALSE(manager.getTimer().isRepeating());
}

}  // namespace
