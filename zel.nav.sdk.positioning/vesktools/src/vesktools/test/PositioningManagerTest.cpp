#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "ara/time/manual_time.h"
#include "EngineDouble.h"
#include "veskcore/positioning/Error.h"
#include "vesktools/ManagerRegistry.h"
#include "vesktools/PositioningData.h"
#include "vesktools/RealSensorPositioningManager.h"

namespace vesktools {
namespace {

using testing::CountingSensorManager;
using testing::eventually;
using testing::Pipeline;

TEST(PositioningManagerTest, StartBeforeInitIsErrorFortySevenAndStopsNothing)
{
    Pipeline p;
    veskcore::Error error;
    EXPECT_FALSE(p.manager->start(&error));
    EXPECT_EQ(error.getCategory(), 7);
    EXPECT_EQ(error.getCode(), 47);
    EXPECT_FALSE(p.manager->isStarted());
    EXPECT_FALSE(p.processor().isRunning());
    EXPECT_FALSE(p.manager->requestRuntimeSave());
    p.manager->stop(&error);  // not started: nothing happens
    EXPECT_EQ(p.sensors.stops, 0);
}

TEST(PositioningManagerTest, InitRefusesAMissingConfigurationAndASensorManagerThatFails)
{
    Pipeline p;
    veskcore::Error error;
    EXPECT_FALSE(p.manager->init(nullptr, &p.sensors, &error));
    EXPECT_EQ(error.getCode(), 45);
    EXPECT_FALSE(p.manager->isInitialised());

    p.sensors.initSucceeds = false;
    auto* config = new veskcore::PositioningConfig();
    EXPECT_FALSE(p.manager->init(config, &p.sensors, &error));
    EXPECT_EQ(error.getCode(), 46);
    EXPECT_EQ(p.manager->getConfig(), config);  // taken once it passed its check
    EXPECT_EQ(p.manager->getSensorManager(), nullptr);
    EXPECT_EQ(p.sensors.stopped, 1);  // the failed sensor manager was shut down

    CountingSensorManager other;
    EXPECT_TRUE(p.manager->init(new veskcore::PositioningConfig(), &other, &error));
    EXPECT_TRUE(error.isOk());
    EXPECT_TRUE(p.manager->isInitialised());
    EXPECT_EQ(p.manager->getConfig()->getName(), veskcore::PositioningConfig().getName());
    p.manager->shutdown(&error);
}

TEST(PositioningManagerTest, StartStopAndRuntimeSaveRequests)
{
    Pipeline p;
    p.config->setSaveRuntimeFileEnabled(true);
    ASSERT_TRUE(p.start());
    EXPECT_TRUE(p.manager->isStarted());
    EXPECT_EQ(p.sensors.started, 1);
    EXPECT_TRUE(eventually([&] { return p.manager->getState() == kStateRunning; }));
    EXPECT_TRUE(p.manager->requestRuntimeSave());

    veskcore::Error error;
    p.manager->stop(&error);
    EXPECT_FALSE(p.manager->isStarted());
    EXPECT_EQ(p.sensors.stops, 1);
    EXPECT_FALSE(p.manager->requestRuntimeSave());
    p.manager->stop(&error);
    EXPECT_EQ(p.sensors.stops, 1);
    // A record of a stopped manager is deleted, not queued.
    p.manager->publish(new PositioningData());
    EXPECT_EQ(p.manager->getPublisher().getQueueSize(), 0u);

    ASSERT_TRUE(p.manager->start(&error));
    EXPECT_EQ(p.sensors.started, 2);
    EXPECT_TRUE(p.calculateOnce());
}

/// A sensor manager whose stop waits for a sensor thread that reads the manager's configuration,
/// as a playback timer does when the file has ended.
class ReadingOnStopSensorManager : public CountingSensorManager {
public:
    void onStop(veskcore::Error* pError) override
    {
        CountingSensorManager::onStop(pError);
        read = std::async(std::launch::async, [this] { (void)manager->getConfig(); });
        readInTime = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    }
    PositioningManager* manager = nullptr;
    std::future<void> read;
    bool readInTime = false;
};

TEST(PositioningManagerTest, AStopWaitsForItsSensorsWithoutHoldingTheManager)
{
    ReadingOnStopSensorManager sensors;
    RealSensorPositioningManager manager(std::make_unique<testing::EngineDouble>());
    sensors.manager = &manager;
    veskcore::Error error;
    ASSERT_TRUE(manager.init(new veskcore::PositioningConfig(), &sensors, &error));
    ASSERT_TRUE(manager.start(&error));
    manager.stop(&error);
    sensors.read.wait();
    EXPECT_EQ(sensors.stops, 1);
    EXPECT_TRUE(sensors.readInTime);
    EXPECT_FALSE(manager.isStarted());
    manager.shutdown(&error);
}

TEST(PositioningManagerTest, ThreadPrioritiesByNumber)
{
    Pipeline p;
    ASSERT_TRUE(p.start());
    veskcore::Error error;
    p.manager->setThreadPriority(0, false, 7, &error);
    p.manager->setThreadPriority(1, true, 9, &error);
    p.manager->setThreadPriority(2, false, 4, &error);
    EXPECT_TRUE(error.isOk());
    EXPECT_EQ(p.manager->getThreadPriority(0, false, &error), 7);
    EXPECT_EQ(p.manager->getThreadPriority(1, true, &error), 9);
    EXPECT_EQ(p.manager->getThreadPriority(2, false, &error), 4);
    EXPECT_EQ(p.processor().getPriority(), 7);
    EXPECT_EQ(p.manager->getThreadPriority(3, false, &error), 0);
    EXPECT_EQ(error.getCode(), 49);
    error.clear();
    p.manager->setThreadPriority(-1, false, 1, &error);
    EXPECT_EQ(error.getCode(), 49);
}

// The operations without effect leave a running pipeline as it is: still started, the same
// priorities, no error, and it still calculates.
TEST(PositioningManagerTest, SuspendAffinityAndStackSizeChangeNothing)
{
    Pipeline p;
    ASSERT_TRUE(p.start());
    veskcore::Error error;
    p.manager->setThreadPriority(0, false, 7, &error);
    p.manager->suspend(&error);
    p.manager->setThreadAffinity(0x1);
    p.manager->setThreadStackSize(65536);
    EXPECT_TRUE(error.isOk());
    EXPECT_TRUE(p.manager->isStarted());
    EXPECT_EQ(p.sensors.stops, 0);
    EXPECT_EQ(p.manager->getThreadPriority(0, false, &error), 7);
    EXPECT_TRUE(p.calculateOnce());
}

TEST(PositioningManagerTest, ListenersTakeTheirMask)
{
    Pipeline p;
    testing::KeepingListener unseen;
    p.manager->addListener(&unseen, true, 4);  // no bit in common with the publisher's 3
    p.manager->addListener(nullptr, false, 1);
    EXPECT_EQ(unseen.getListenerMask(), 4);
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.calculateOnce());
    EXPECT_EQ(unseen.count(), 0u);
    p.manager->removeListener(&p.listener);
    p.manager->addListener(&unseen, false, 1);
    p.processor().triggerPositionCalculation();
    EXPECT_TRUE(eventually([&] { return unseen.count() == 1; }));
}

/// The state after each pass follows the sensor manager: time-out first, then the playback state.
TEST(PositioningManagerTest, TheStateFollowsTheSensorManager)
{
    ara::time::testing::ManualTime time(1000000000);
    Pipeline p;
    p.config->setSensorTimeoutMillis(5000);
    ASSERT_TRUE(p.start());
    struct Step {
        std::int64_t advanceMs;
        veskcore::Sint32 playback;
        veskcore::Sint32 state;
    };
    const Step steps[] = {
        {0, kPlaybackIdle, kStateRunning},          {0, kPlaybackFailed, kStatePlaybackFailed},
        {0, kPlaybackFinished, kStatePlaybackCompleted}, {0, kPlaybackPlaying, kStatePlaybackCompleted},
        {0, kPlaybackIdle, kStateRunning},          {5000, kPlaybackIdle, kStateRunning},
        {1, kPlaybackIdle, kStateSensorTimeout},
    };
    for (const Step& step : steps) {
        time.advanceMilliseconds(step.advanceMs);
        p.sensors.setPlaybackState(step.playback);  // a state but 1 requests a calculation itself
        ASSERT_TRUE(p.calculateOnce());
        EXPECT_TRUE(eventually([&] { return p.manager->getState() == step.state; }))
            << step.advanceMs << " " << step.playback << ": " << p.manager->getState();
    }
    // A record carries the state the passes before it left.
    ASSERT_TRUE(p.calculateOnce());
    EXPECT_EQ(p.listener.seen().back().status, kStateSensorTimeout);
}

}  // namespace
}  // namespace vesktools
