#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "ara/time/manual_time.h"
#include "EngineDouble.h"
#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/PositioningConfig.h"
#include "vesktools/CalcPositionMessage.h"
#include "vesktools/DILSensorManager.h"
#include "vesktools/ManagerRegistry.h"
#include "vesktools/SensorManager.h"

namespace vesktools {
namespace {

using testing::CountingSensorManager;

/// Counts what the sensor manager hands it.
class CountingProcessor : public IDataProcessor {
public:
    void triggerPositionCalculation() override { ++triggers; }
    void handleMessage(const ISensorMessage* pMsg, veskcore::Error*, veskcore::Sint32 origin) override
    {
        ++messages;
        lastType = pMsg->getMsgType();
        lastOrigin = origin;
    }
    void setGyroProcessor(IPosProcessor*) override {}

    int triggers = 0;
    int messages = 0;
    int lastType = 0;
    veskcore::Sint32 lastOrigin = 0;
};

/// A player thread that only notes that it ran and waits for its stop.
class IdlePlayer : public veskcore::Thread {
public:
    explicit IdlePlayer(SensorManager& owner) : veskcore::Thread(L"player", nullptr), m_Owner(owner) {}
    ~IdlePlayer() override
    {
        requestStop();
        (void)join(5000, nullptr);
    }
    void run() override
    {
        m_Owner.setPlaybackState(kPlaybackPlaying);
        while (!isStopRequested()) {
            veskcore::Thread::sleep(1, nullptr);
        }
    }

protected:
    SensorManager& m_Owner;
};

TEST(SensorManagerTest, InitNeedsConfigurationAndDataProcessor)
{
    CountingSensorManager sensors;
    CountingProcessor processor;
    veskcore::PositioningConfig config;
    veskcore::Error error;
    EXPECT_FALSE(sensors.init(nullptr, &processor, &error));
    EXPECT_EQ(error.getCode(), 50);
    error.clear();
    EXPECT_FALSE(sensors.init(&config, nullptr, &error));
    EXPECT_EQ(error.getCode(), 50);
    EXPECT_TRUE(sensors.init(&config, &processor, &error));
    EXPECT_EQ(sensors.initialised, 1);
    EXPECT_FALSE(sensors.isPlayerMode());
}

TEST(SensorManagerTest, MessagesAndRequestsReachTheProcessorAsFresh)
{
    CountingSensorManager sensors;
    CountingProcessor processor;
    const CalcPositionMessage request;
    sensors.handleMessage(&request);  // no processor yet: dropped
    sensors.setDataProcessor(&processor);
    sensors.triggerPositionCalculation();
    EXPECT_EQ(processor.messages, 1);
    EXPECT_EQ(processor.lastType, CalcPositionMessage::kMsgType);
    EXPECT_EQ(processor.lastOrigin, kFreshMessage);

    sensors.setPlaybackState(kPlaybackFinished);
    EXPECT_EQ(processor.triggers, 1);
    sensors.setPlaybackState(kPlaybackPlaying);
    EXPECT_EQ(processor.triggers, 1);
    EXPECT_EQ(sensors.getPlaybackState(), kPlaybackPlaying);
    sensors.setPlaybackState(kPlaybackFailed);
    EXPECT_EQ(processor.triggers, 2);
}

TEST(SensorManagerTest, TheTimeOutIsCountedInMilliseconds)
{
    ara::time::testing::ManualTime time(1000000000);
    CountingSensorManager sensors;
    CountingProcessor processor;
    EXPECT_TRUE(sensors.isSensorTimeout());  // no configuration
    veskcore::PositioningConfig config;
    veskcore::Error error;
    ASSERT_TRUE(sensors.init(&config, &processor, &error));

    config.setSensorTimeoutMillis(5000);
    const CalcPositionMessage request;
    sensors.handleMessage(&request);
    time.advanceMilliseconds(5000);
    EXPECT_FALSE(sensors.isSensorTimeout());
    time.advanceMilliseconds(1);
    EXPECT_TRUE(sensors.isSensorTimeout());
    sensors.handleMessage(&request);
    EXPECT_FALSE(sensors.isSensorTimeout());

    config.setSensorTimeoutMillis(0);
    time.advanceMilliseconds(1000000);
    EXPECT_FALSE(sensors.isSensorTimeout());
}

TEST(SensorManagerTest, RawPlaybackRunsThePlayerInPlaceOfTheSensors)
{
    SensorManager::setPlayerFactory(
        [](SensorManager& owner, const std::wstring&) { return std::make_unique<IdlePlayer>(owner); });
    CountingSensorManager sensors;
    CountingProcessor processor;
    veskcore::PositioningConfig config;
    config.setPositioningToolMode(veskcore::kModePlaybackRaw);
    veskcore::Error error;
    ASSERT_TRUE(sensors.init(&config, &processor, &error));
    EXPECT_TRUE(sensors.isPlayerMode());
    EXPECT_EQ(sensors.initialised, 0);
    ASSERT_NE(sensors.getPlayer(), nullptr);

    sensors.setSensorThreadPriority(true, 12, &error);
    EXPECT_EQ(sensors.getSensorThreadPriority(true, &error), 12);
    sensors.start(&error);
    ASSERT_TRUE(testing::eventually([&] { return sensors.getPlaybackState() == kPlaybackPlaying; }));
    sensors.stop(&error);
    EXPECT_FALSE(sensors.getPlayer()->isRunning());

    sensors.setPlaybackState(kPlaybackFinished);
    sensors.start(&error);  // a finished playback does not start again
    EXPECT_FALSE(sensors.getPlayer()->isRunning());
    EXPECT_EQ(sensors.started, 0);

    const int triggers = processor.triggers;
    sensors.shutdownSensors(&error);
    EXPECT_EQ(processor.triggers, triggers);  // idle again without a calculation
    EXPECT_EQ(sensors.getPlayer(), nullptr);
    EXPECT_EQ(sensors.getPlaybackState(), kPlaybackIdle);
    EXPECT_EQ(sensors.getSensorThreadPriority(false, &error), 0);
    EXPECT_EQ(error.getCode(), 50);
    SensorManager::setPlayerFactory(nullptr);
}

/// A playing player that notes, when it is first asked to stop, whether its owner was still a
/// whole DIL sensor manager: the player calls back into it until it has ended.
class OwnerCheckingPlayer : public IdlePlayer {
public:
    explicit OwnerCheckingPlayer(SensorManager& owner) : IdlePlayer(owner) {}
    ~OwnerCheckingPlayer() override
    {
        requestStop();
        (void)join(5000, nullptr);
    }
    void requestStop() override
    {
        if (!stopSeen.exchange(true)) {
            ownerWholeAtStop = dynamic_cast<DILSensorManager*>(&m_Owner) != nullptr;
        }
        veskcore::Thread::requestStop();
    }

    static inline std::atomic<bool> stopSeen{false};
    static inline std::atomic<bool> ownerWholeAtStop{false};
};

TEST(SensorManagerTest, APlayingPlayerEndsBeforeItsManagerIsTakenApart)
{
    SensorManager::setPlayerFactory(
        [](SensorManager& owner, const std::wstring&) { return std::make_unique<OwnerCheckingPlayer>(owner); });
    OwnerCheckingPlayer::stopSeen = false;
    auto sensors = std::make_unique<DILSensorManager>(200);
    CountingProcessor processor;
    veskcore::PositioningConfig config;
    config.setPositioningToolMode(veskcore::kModePlaybackRaw);
    veskcore::Error error;
    ASSERT_TRUE(sensors->init(&config, &processor, &error));
    sensors->start(&error);
    ASSERT_TRUE(testing::eventually([&] { return sensors->getPlaybackState() == kPlaybackPlaying; }));
    sensors.reset();
    EXPECT_TRUE(OwnerCheckingPlayer::stopSeen.load());
    EXPECT_TRUE(OwnerCheckingPlayer::ownerWholeAtStop.load());
    SensorManager::setPlayerFactory(nullptr);
}

TEST(SensorManagerTest, AStateIsForwardedToTheManagerOfTheMode)
{
    testing::Pipeline p;
    ASSERT_TRUE(registerManager(p.manager.get(), veskcore::kModePlaybackNMEA));
    CountingSensorManager sensors;
    sensors.forwardState(kStatePlaybackCompleted, veskcore::kModePlaybackNMEA);
    EXPECT_EQ(p.manager->getState(), kStatePlaybackCompleted);
    sensors.forwardState(kStatePlaybackFailed, veskcore::kModePlaybackDIL);  // none registered
    EXPECT_EQ(p.manager->getState(), kStatePlaybackCompleted);
    EXPECT_EQ(unregisterManager(veskcore::kModePlaybackNMEA), p.manager.get());
}

}  // namespace
}  // namespace vesktools
