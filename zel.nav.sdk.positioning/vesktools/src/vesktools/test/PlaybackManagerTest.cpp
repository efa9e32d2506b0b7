/*
 * Tests playback of recorded NMEA and DIL sources, first at the sensor managers alone and then
 * through whole positioning managers. A timer tick makes the sensor manager hand its messages to a
 * data processor and request a calculation; at the end of the record the manager registered for
 * the mode goes to completed, or starts over when looping is set. The first tests call the ticks
 * by hand under a period too long to fire, which gives exact event lists. The pipeline tests run a
 * real 5 ms timer and wait for a condition instead.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "EngineDouble.h"
#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/PositioningConfig.h"
#include "vesktools/CalcPositionMessage.h"
#include "vesktools/DILPositioningManager.h"
#include "vesktools/DILSensorManager.h"
#include "vesktools/ManagerRegistry.h"
#include "vesktools/NMEAPositioningManager.h"
#include "vesktools/NMEASensorManager.h"

namespace vesktools {
namespace {

using veskcore::Error;
using veskcore::Sint32;
using testing::eventually;

const std::string kFirstFix = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\n";
const std::string kSecondFix = "$GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\n";
/// A period the timer never reaches within a test: its ticks are driven by hand.
constexpr veskcore::Uint32 kNoTicksMs = 3600000;
constexpr Sint32 kFastTicksMs = 5;

/// What the sensor manager hands on, in order: a message's type, or 0 for a calculation request.
class RecordingProcessor : public IDataProcessor {
public:
    void triggerPositionCalculation() override { add(0); }
    // Only the type is kept, so the recorded list shows order and number of messages but not their
    // contents.
    void handleMessage(const ISensorMessage* pMsg, Error*, Sint32) override { add(pMsg->getMsgType()); }
    void setGyroProcessor(IPosProcessor*) override {}
    std::vector<int> events()
    {
        // The timer can add events from its own thread while a test reads, so the list is copied
        // under the lock.
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }

private:
    void add(int event)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.push_back(event);
    }
    std::mutex m_Mutex;
    std::vector<int> m_Events;
};

/// Ticks by hand.
template <typename Manager>
class TickedSensorManager : public Manager {
public:
    // The 5 ms given here is only the starting period; init() replaces it with the one from the
    // configuration. The using-declaration makes onTimer() callable from a test.
    TickedSensorManager() : Manager(kFastTicksMs) {}
    using Manager::onTimer;
};

/// The engine double with a DIL record of a given number of steps, and the GNSS-only switch.
class PlaybackEngine : public testing::EngineDouble {
public:
    // Each open refills the steps, so a looping playback gets the full record again.
    void openDILPlayback(Error*) override
    {
        ++opens;
        stepsLeft = steps;
    }
    void closeDILPlayback(Error*) override { ++closes; }
    // fetch_sub returns the value before the subtraction: with 3 steps the calls see 3, 2, 1 and
    // succeed, the fourth sees 0 and fails. Later calls go on failing until the record is opened
    // again.
    bool playStep(veskcore::Candidate*, veskcore::Uint32*) override { return stepsLeft.fetch_sub(1) > 0; }
    Sint32 setGPSOnlyMode(bool on) override
    {
        gpsOnly = on;
        return 1;
    }

    int steps = 3;
    // Atomic, like the fields below, because the playback's threads change them while the test
    // reads.
    std::atomic<int> stepsLeft{0};
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<bool> gpsOnly{false};
};

class PlaybackTest : public ::testing::Test {
protected:
    // Registrations outlive the objects of a test, so both modes are freed here for the next one;
    // the results are ignored since a mode may not be registered.
    void TearDown() override
    {
        (void)unregisterManager(veskcore::kModePlaybackDIL);
        (void)unregisterManager(veskcore::kModePlaybackNMEA);
        std::remove(path.c_str());
    }
    void writeFile(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::wstring widePath() const { return std::wstring(path.begin(), path.end()); }
    // The caller owns the returned configuration until a manager's init() accepts it; after a
    // refusal the caller still has to delete it.
    veskcore::PositioningConfig* makeConfig(veskcore::Uint32 mode, bool loop, veskcore::Uint32 periodMs)
    {
        auto* config = new veskcore::PositioningConfig();
        config->setPositioningToolMode(mode);
        config->setDILSourceFile(widePath());
        config->setDoLoop(loop);
        config->setTimerIntervalMillis(periodMs);
        // Ten minutes, far longer than any of these tests runs.
        config->setRuntimeInfoSaveIntervalMillis(600000);
        return config;
    }

    std::string path = "/tmp/vesktools_playback_" + std::to_string(::getpid()) + ".txt";
    veskcore::PositioningConfig config;
    RecordingProcessor processor;
};

TEST_F(PlaybackTest, NMEATicksHandPositionDOPAndVelocityThenOneRequest)
{
    writeFile(kFirstFix + "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\n" + kSecondFix);
    config.setPositioningToolMode(veskcore::kModePlaybackNMEA);
    config.setDILSourceFile(widePath());
    config.setTimerIntervalMillis(kNoTicksMs);
    TickedSensorManager<NMEASensorManager> sensors;
    Error error;
    ASSERT_TRUE(sensors.init(&config, &processor, &error));
    ASSERT_TRUE(sensors.startSensors(&error));
    EXPECT_TRUE(sensors.isRunning());
    // The period comes from the configuration, not from the 5 ms of the constructor.
    EXPECT_EQ(sensors.getTimer()->getPeriod(), static_cast<Sint32>(kNoTicksMs));
    EXPECT_EQ(sensors.getSensorDataExchanger(), nullptr);
    EXPECT_FALSE(sensors.isSensorTimeout());

    testing::Pipeline nmea;
    // At the end of the file the sensors look up the manager by mode, so one has to be registered
    // before the third tick.
    ASSERT_TRUE(registerManager(nmea.manager.get(), veskcore::kModePlaybackNMEA));
    sensors.onTimer();
    sensors.onTimer();
    // Each tick reads one RMC sentence and gives its position (2), DOP (1) and velocity (5), then
    // a request (0). The GGA in between is skipped without using up a tick.
    EXPECT_EQ(processor.events(), (std::vector<int>{2, 1, 5, 0, 2, 1, 5, 0}));
    // The end of the file completes the playback of the mode's manager and still requests.
    sensors.onTimer();
    EXPECT_EQ(processor.events().back(), 0);
    // The tick at the end of the file adds a request but no messages: 8 + 1 = 9.
    EXPECT_EQ(processor.events().size(), 9u);
    EXPECT_EQ(nmea.manager->getState(), kStatePlaybackCompleted);

    // A new start reads the file from its beginning.
    ASSERT_TRUE(sensors.startSensors(&error));
    sensors.onTimer();
    // One more full tick adds four events, 9 + 4 = 13, which shows that the file is read from the
    // top again.
    EXPECT_EQ(processor.events().size(), 13u);
    sensors.stopSensors(&error);
    EXPECT_FALSE(sensors.isRunning());
    // A tick that comes after the stop must leave the list as it is.
    sensors.onTimer();
    EXPECT_EQ(processor.events().size(), 13u);
}

TEST_F(PlaybackTest, AnNMEAFileThatCannotBeOpenedLeavesTheSensorsStopped)
{
    config.setPositioningToolMode(veskcore::kModePlaybackNMEA);
    config.setDILSourceFile(L"/tmp/vesktools_playback_missing.txt");
    config.setTimerIntervalMillis(kFastTicksMs);
    TickedSensorManager<NMEASensorManager> sensors;
    Error error;
    // The missing file does not trouble init(); the sensors open it only in startSensors(), which
    // then fails.
    ASSERT_TRUE(sensors.init(&config, &processor, &error));
    EXPECT_FALSE(sensors.startSensors(&error));
    EXPECT_FALSE(sensors.isRunning());
    EXPECT_FALSE(sensors.getTimer()->isRunning());
    sensors.onTimer();
    // Ten periods give a timer that was wrongly left running time to show itself.
    veskcore::Thread::sleep(10 * kFastTicksMs, nullptr);
    EXPECT_TRUE(processor.events().empty());
}

TEST_F(PlaybackTest, DILTicksRequestOnlyWhileRunning)
{
    config.setPositioningToolMode(veskcore::kModePlaybackDIL);
    config.setTimerIntervalMillis(kNoTicksMs);
    TickedSensorManager<DILSensorManager> sensors;
    Error error;
    ASSERT_TRUE(sensors.init(&config, &processor, &error));
    // A tick between init() and the start must not request anything.
    sensors.onTimer();
    EXPECT_TRUE(processor.events().empty());
    ASSERT_TRUE(sensors.startSensors(&error));
    sensors.onTimer();
    sensors.onTimer();
    EXPECT_EQ(processor.events(), (std::vector<int>{0, 0}));
    sensors.stop(&error);  // the manager's stop pauses the timer
    EXPECT_FALSE(sensors.isRunning());
    EXPECT_FALSE(sensors.getTimer()->isRunning());
    sensors.onTimer();
    EXPECT_EQ(processor.events().size(), 2u);

    // The flag selects one of two priorities that are kept apart, so setting the second leaves the
    // first at 7.
    sensors.setThreadPriority(true, 7, &error);
    sensors.setThreadPriority(false, 3, &error);
    EXPECT_EQ(sensors.getThreadPriority(true, &error), 7);
    EXPECT_EQ(sensors.getThreadPriority(false, &error), 3);
}

/// A playback manager over the double, registered for its mode, with a listener.
template <typename Manager, typename Sensors>
class PlaybackPipeline {
public:
    // The registry gets a bare pointer while this object keeps the ownership. EXPECT is used
    // because a fatal assertion cannot be used in a constructor.
    explicit PlaybackPipeline(Sint32 mode) : m_Mode(mode) { EXPECT_TRUE(registerManager(manager.get(), mode)); }
    ~PlaybackPipeline()
    {
        Error error;
        // The manager is stopped first, then unregistered and only then destroyed, so the registry
        // does not hold a pointer to a destroyed manager.
        manager->stop(&error);
        (void)unregisterManager(m_Mode);
        manager.reset();
    }
    bool start(veskcore::PositioningConfig* pConfig)
    {
        Error error;
        // On success the manager has taken the configuration. The listener is added before the
        // start so that it sees the statuses from the beginning.
        if (!manager->init(pConfig, &sensors, &error)) {
            return false;
        }
        manager->addListener(&listener, false, PositioningListener::kDefaultMask);
        return manager->start(&error) && error.isOk();
    }
    std::vector<Sint32> statuses()
    {
        std::vector<Sint32> out;
        for (const auto& seen : listener.seen()) {
            out.push_back(seen.status);
        }
        return out;
    }

    Sensors sensors{kFastTicksMs};
    testing::KeepingListener listener;
    // The manager owns the engine; this pointer is for looking at it and is valid only while the
    // manager lives. It must stay declared before the manager, whose initializer uses it.
    PlaybackEngine* engine = new PlaybackEngine();
    std::unique_ptr<Manager> manager = std::make_unique<Manager>(std::unique_ptr<veskcore::PositioningTool>(engine));

private:
    Sint32 m_Mode;
};

using NMEAPipeline = PlaybackPipeline<NMEAPositioningManager, NMEASensorManager>;
using DILPipeline = PlaybackPipeline<DILPositioningManager, DILSensorManager>;

/// The statuses after the first completed one.
std::vector<Sint32> afterCompletion(const std::vector<Sint32>& statuses)
{
    std::vector<Sint32> out;
    bool completed = false;
    for (const Sint32 status : statuses) {
        // Once set, the flag stays set, so any other status after the completion lands in the
        // result and makes the comparison in the tests fail.
        completed = completed || status == kStatePlaybackCompleted;
        if (completed) {
            out.push_back(status);
        }
    }
    return out;
}

TEST_F(PlaybackTest, NMEAPlaybackFeedsTheEngineInGnssOnlyModeAndEndsCompleted)
{
    writeFile(kFirstFix + kSecondFix);
    NMEAPipeline p(veskcore::kModePlaybackNMEA);
    ASSERT_TRUE(p.start(makeConfig(veskcore::kModePlaybackNMEA, false, kFastTicksMs)));
    EXPECT_TRUE(p.engine->gpsOnly);
    // Waiting for several statuses after the end lets further ticks pass, which would reveal a
    // return to another state.
    ASSERT_TRUE(eventually([&] { return afterCompletion(p.statuses()).size() >= 5; }));
    const std::vector<Sint32> done = afterCompletion(p.statuses());
    EXPECT_EQ(done, std::vector<Sint32>(done.size(), kStatePlaybackCompleted));
    EXPECT_EQ(p.manager->getState(), kStatePlaybackCompleted);
    // Each sentence's three messages in their order (the ticks between the sensors' first start
    // and the manager's own may read the file once more).
    std::vector<int> gnss;
    // Calculation messages are mixed in with the GNSS ones and depend on timing, so they are left
    // out before the order is checked.
    for (const int type : p.engine->getMessageTypes()) {
        if (type != CalcPositionMessage::kMsgType) {
            gnss.push_back(type);
        }
    }
    // Two sentences of three messages each are the least that must arrive; a repeated reading adds
    // further groups of three.
    ASSERT_GE(gnss.size(), 6u);
    ASSERT_EQ(gnss.size() % 3, 0u);
    for (std::size_t i = 0; i < gnss.size(); i += 3) {
        EXPECT_EQ(std::vector<int>(gnss.begin() + i, gnss.begin() + i + 3), (std::vector<int>{2, 1, 5})) << i;
    }
}

TEST_F(PlaybackTest, NMEAPlaybackWithLoopStartsAgainFromTheFirstSentence)
{
    writeFile(kFirstFix);
    NMEAPipeline p(veskcore::kModePlaybackNMEA);
    ASSERT_TRUE(p.start(makeConfig(veskcore::kModePlaybackNMEA, true, kFastTicksMs)));
    const int builds = p.engine->initializations;
    // The file holds one sentence, so three position messages mean that it was read at least three
    // times.
    ASSERT_TRUE(eventually([&] {
        std::size_t positions = 0;
        for (const int type : p.engine->getMessageTypes()) {
            positions += type == 2 ? 1 : 0;
        }
        return positions >= 3;
    }));
    EXPECT_GT(p.engine->initializations, builds);
    // A stop while the timer keeps completing and restarting ends in time and restarts nothing.
    Error error;
    p.manager->stop(&error);
    // The count is taken after stop() has returned; it must not move during the next 20 periods.
    const std::size_t messages = p.engine->getMessageTypes().size();
    veskcore::Thread::sleep(20 * kFastTicksMs, nullptr);
    EXPECT_EQ(p.engine->getMessageTypes().size(), messages);
    EXPECT_FALSE(p.manager->isStarted());
}

TEST_F(PlaybackTest, DILPlaybackEndsCompletedWithoutLoop)
{
    // The engine double counts steps and does not read the file, so its contents do not matter.
    writeFile("dil");
    DILPipeline p(veskcore::kModePlaybackDIL);
    ASSERT_TRUE(p.start(makeConfig(veskcore::kModePlaybackDIL, false, kFastTicksMs)));
    EXPECT_EQ(p.engine->opens, 1);
    ASSERT_TRUE(eventually([&] { return afterCompletion(p.statuses()).size() >= 5; }));
    const std::vector<Sint32> done = afterCompletion(p.statuses());
    EXPECT_EQ(done, std::vector<Sint32>(done.size(), kStatePlaybackCompleted));
    EXPECT_EQ(p.manager->getState(), kStatePlaybackCompleted);
    // Without looping the end of the record must not open it a second time.
    EXPECT_EQ(p.engine->opens, 1);
    Error error;
    p.manager->stop(&error);
    EXPECT_EQ(p.engine->closes, 1);
}

TEST_F(PlaybackTest, DILPlaybackWithLoopOpensTheRecordAgain)
{
    writeFile("dil");
    DILPipeline p(veskcore::kModePlaybackDIL);
    ASSERT_TRUE(p.start(makeConfig(veskcore::kModePlaybackDIL, true, kFastTicksMs)));
    // The first open comes from the start, the other two from repeated playback.
    ASSERT_TRUE(eventually([&] { return p.engine->opens >= 3; }));
    Error error;
    p.manager->stop(&error);
    const int opens = p.engine->opens;
    veskcore::Thread::sleep(20 * kFastTicksMs, nullptr);
    EXPECT_EQ(p.engine->opens, opens);
}

TEST_F(PlaybackTest, AnNMEAFileGoneBeforeTheStartLeavesThePlaybackStopped)
{
    writeFile(kFirstFix);
    NMEAPipeline p(veskcore::kModePlaybackNMEA);
    Error error;
    ASSERT_TRUE(p.manager->init(makeConfig(veskcore::kModePlaybackNMEA, false, kFastTicksMs), &p.sensors, &error));
    // The file is there for the check in init() and gone when the sensors try to open it, so the
    // failure comes only at the start.
    std::remove(path.c_str());
    p.manager->start(&error);
    EXPECT_FALSE(p.sensors.isRunning());
    EXPECT_FALSE(p.sensors.getTimer()->isRunning());
    EXPECT_NE(p.manager->getState(), kStateRunning);
    // Gives the manager's threads time to finish their work; even then the state must not turn to
    // running.
    veskcore::Thread::sleep(20 * kFastTicksMs, nullptr);
    EXPECT_NE(p.manager->getState(), kStateRunning) << "once the data processor has built its engine";
    for (const int type : p.engine->getMessageTypes()) {
        EXPECT_EQ(type, CalcPositionMessage::kMsgType);
    }
}

TEST_F(PlaybackTest, APlaybackSourceThatIsNoFileStartsNothing)
{
    NMEAPipeline p(veskcore::kModePlaybackNMEA);
    veskcore::PositioningConfig* pConfig = makeConfig(veskcore::kModePlaybackNMEA, false, kFastTicksMs);
    pConfig->setDILSourceFile(L"/tmp");
    Error error;
    // A directory is refused already in init(), with code 45, so the following start has nothing
    // to run.
    EXPECT_FALSE(p.manager->init(pConfig, &p.sensors, &error));
    EXPECT_EQ(error.getCode(), 45);
    delete pConfig;  // refused, not taken
    EXPECT_FALSE(p.manager->start(&error));
    EXPECT_FALSE(p.sensors.isRunning());
}

}  // namespace
}  // namespace vesktools
