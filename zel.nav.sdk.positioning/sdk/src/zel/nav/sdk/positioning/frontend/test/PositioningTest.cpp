// The Positioning component over managers whose engine is scripted: life cycle, commands, map
// events and the results handed to the SDK listeners.
#include <gtest/gtest.h>

#include <algorithm>

#include "vesktools/ManagerRegistry.h"
#include "vesktools/test/EngineDouble.h"
#include "zel/nav/sdk/positioning/frontend/Positioning.h"
#include "zel/nav/sdk/positioning/frontend/test/CountingListener.h"
#include "zel/nav/sdk/positioning/frontend/test/SdkLogCapture.h"

namespace {

using namespace zel::nav::sdk::positioning;
using vesktools::testing::EngineDouble;
using vesktools::testing::eventually;

// Logged for a failed initPos and again for a failed startPos, so a start that fails in both steps
// counts two.
constexpr const char* kInitFailed = "PosSysSrv: Failed to init. positioning in POS-HX!!";

// Runs the real Positioning component with an EngineDouble behind each mode's manager. Tests
// either start it and wait for the engine to react, or call newPositioningData directly, in which
// case the listener's counters can be compared exactly and at once.
class PositioningTest : public ::testing::Test {
protected:
    PositioningTest()
    {
        // These paths do not exist, so the check thread finds no request that could switch the
        // mode in the middle of a test.
        files.modeFile = "/nonexistent/sdk32/vpmode.ini";
        files.laneFile = "/nonexistent/sdk32/laneprocessing.ini";
        positioning = std::make_unique<Positioning>(files, [this](std::int32_t mode) {
            auto pTool = std::make_unique<EngineDouble>();
            if (mode == LIVE) {
                // A plain observer pointer: ownership leaves with the returned unique_ptr, so it
                // must not be used once the component has destroyed that engine.
                pLiveEngine = pTool.get();
            }
            return pTool;
        });
        positioning->getPositionProvider().addListener(&listener);
    }

    /// The active configuration switched to a mode without starting it.
    void activate(std::int32_t mode)
    {
        veskcore::PositioningConfig config;
        applyStartPreset(config);
        config.setPositioningToolMode(static_cast<veskcore::Uint32>(mode));
        // The result is ignored on purpose, because initPos returns false for a playback mode even
        // though the mode becomes the active one.
        positioning->initPos(config);
    }

    ModeCheckFiles files;
    sdktest::SdkLogCapture log{{"sdk.Positioning"}};
    EngineDouble* pLiveEngine = nullptr;
    sdktest::CountingListener listener;
    // Declared last and therefore destroyed first, while the listener, the log capture and the
    // engine pointer it refers to still exist.
    std::unique_ptr<Positioning> positioning;
};

TEST_F(PositioningTest, StatesNameAndVersion)
{
    // -1 is none of the states expected in these tests (0 after a failed start, 1 when stopped, 2
    // when running), so a getter that wrote nothing would be noticed.
    std::int32_t state = -1;
    EXPECT_TRUE(positioning->getState(state).isSuccess());
    EXPECT_EQ(1, state);

    // The component keeps its fixed name; setting another one has no effect.
    positioning->setName("something else");
    std::string name;
    EXPECT_TRUE(positioning->getName(name).isSuccess());
    EXPECT_EQ("Positioning", name);
    SdkVersion version;
    positioning->getVersion(version);
    EXPECT_EQ(0, version.major);
    EXPECT_EQ(0, version.minor);
    EXPECT_EQ(1, version.patch);
    // The live engine already exists before start(), so the factory has run by then.
    ASSERT_NE(nullptr, pLiveEngine);

    EXPECT_EQ(0, positioning->start().getCode());
    positioning->getState(state);
    EXPECT_EQ(2, state);
    EXPECT_EQ(0u, log.count(kInitFailed));

    EXPECT_TRUE(positioning->stop().isSuccess());
    positioning->getState(state);
    EXPECT_EQ(1, state);
    // All three managers are shut down on stop, although only live mode was used.
    for (const char* mode : {"PLAYBACK_DIL", "PLAYBACK_NMEA", "LIVE"}) {
        EXPECT_EQ(1u, log.count(std::string("PosSysSrv: pre pPM.shutdown ") + mode)) << mode;
        EXPECT_EQ(1u, log.count(std::string("PosSysSrv: post pPM.shutdown ") + mode)) << mode;
    }
    const std::vector<std::string> lines = log.messages();
    const auto at = [&lines](const std::string& text) {
        // A text that is not found would give the index past the end. The counts above have
        // already shown that each line is present, so the comparisons below are meaningful.
        return std::find(lines.begin(), lines.end(), text) - lines.begin();
    };
    // Each shutdown has to finish before the next begins, in the order DIL, NMEA, LIVE.
    EXPECT_LT(at("PosSysSrv: post pPM.shutdown PLAYBACK_DIL"), at("PosSysSrv: pre pPM.shutdown PLAYBACK_NMEA"));
    EXPECT_LT(at("PosSysSrv: post pPM.shutdown PLAYBACK_NMEA"), at("PosSysSrv: pre pPM.shutdown LIVE"));
}

TEST_F(PositioningTest, APlaybackModeWithoutItsFileDoesNotStart)
{
    // The configuration names no DIL source file, so there is nothing to play back.
    veskcore::PositioningConfig dil;
    applyStartPreset(dil);
    dil.setPositioningToolMode(PLAYBACK_DIL);
    EXPECT_FALSE(positioning->initPos(dil)) << "a playback mode is never a successful init";
    EXPECT_FALSE(positioning->startPos());
    // One line from initPos and one from startPos.
    EXPECT_EQ(2u, log.count(kInitFailed));
    const auto& messageListener = dynamic_cast<ZELSensorMessageListener&>(positioning->getSensorMessageListener());
    EXPECT_FALSE(messageListener.isEnabled()) << "records are dropped in playback modes";
}

TEST_F(PositioningTest, AStartWithoutALiveManagerFails)
{
    // Takes the live manager out of the registry without destroying it, so that the component
    // fails to find it. The pointer is kept to put it back at the end.
    vesktools::PositioningManager* pLive = vesktools::unregisterManager(LIVE);
    ASSERT_NE(nullptr, pLive);
    EXPECT_EQ(0x10100000, positioning->start().getCode());
    std::int32_t state = -1;
    positioning->getState(state);
    EXPECT_EQ(0, state);
    EXPECT_EQ(2u, log.count(kInitFailed)) << "initPos and StartPos";
    EXPECT_FALSE(positioning->requestRuntimeSave());
    EXPECT_EQ(0x10000000, positioning->resetLearningValues().getCode());
    EXPECT_EQ(1u, log.count("Factory reset was not sucessfull"));
    // Stopping after a failed start succeeds, and the map events below also return true with no
    // manager to receive them.
    EXPECT_TRUE(positioning->stop().isSuccess());
    EXPECT_TRUE(positioning->openDB(nullptr, nullptr, nullptr, nullptr, "v"));
    EXPECT_TRUE(positioning->closeDB(true));
    // Restores the registry to what the component's constructor set up, so that its destructor
    // finds the live manager again.
    vesktools::registerManager(pLive, LIVE);
}

TEST_F(PositioningTest, CommandsAndMapEventsReachTheLiveEngine)
{
    ASSERT_TRUE(positioning->start().isSuccess());
    EXPECT_TRUE(positioning->resetLearningValues().isSuccess());
    EXPECT_TRUE(positioning->resetLearningValues().isSuccess());
    EXPECT_EQ(2u, log.count("Factory reset was sucessfull"));
    // Commands reach the engine with a delay, so the test polls. It asks for at least two, since
    // only a lower bound is certain.
    EXPECT_TRUE(eventually([this] { return pLiveEngine->commands.load() >= 2; }));

    // Closing is accepted although no database was opened, and it leads to both a release and a
    // save in the engine.
    EXPECT_TRUE(positioning->closeDB(true)) << "before any open";
    EXPECT_TRUE(eventually([this] { return pLiveEngine->databaseReleases.load() >= 1; }));
    EXPECT_TRUE(eventually([this] { return pLiveEngine->saves.load() >= 1; })) << "the save byte";
    EXPECT_EQ(1u, log.count("Positioning::closeDB"));

    EXPECT_TRUE(positioning->openDB(nullptr, nullptr, nullptr, nullptr, "map"));
    EXPECT_TRUE(eventually([this] { return pLiveEngine->databaseUpdates.load() >= 1; }));
    EXPECT_EQ(1u, log.count("Positioning::openDB"));
    EXPECT_TRUE(positioning->requestRuntimeSave());
    positioning->stop();
}

TEST_F(PositioningTest, AGnssFixBecomesCandidatesForTheListeners)
{
    ASSERT_TRUE(positioning->start().isSuccess());
    GNSSMessage fix;
    fix.m_GNSSData.FixType = 3;
    fix.m_SensorCommonData.MsgContentValidInfo = 0x3F;
    positioning->getSensorMessageListener().onNewMessage(fix);
    // One fix has to yield at least two candidates, counted over the lists delivered so far.
    EXPECT_TRUE(eventually([this] { return listener.candidates.load() >= 2; }));
    EXPECT_TRUE(eventually([this] { return listener.infoRecords.load() >= 1; }));
    // These two are read without waiting, which relies on their being delivered before the info
    // record that the line above waits for.
    EXPECT_GE(listener.drRecords.load(), 1);
    EXPECT_GE(listener.statusRecords.load(), 1);
    EXPECT_GE(pLiveEngine->getMessageTypes().size(), 5u);
    positioning->stop();
    // The count is taken after stop(), so a result that was still under way during the stop does
    // not disturb the comparison.
    const int lists = listener.candidateLists.load();
    positioning->getSensorMessageListener().onNewMessage(fix);
    EXPECT_EQ(lists, listener.candidateLists.load()) << "detached after stop";
}

/// A result of the given status with or without candidates.
vesktools::PositioningData result(veskcore::Sint32 status, bool withCandidates)
{
    vesktools::PositioningData data;
    data.setStatus(status);
    if (withCandidates) {
        // The store is passed on as a raw pointer and not released here. Without candidates, data
        // has no store at all, which is a different case from an empty one.
        auto* pStore = new vesktools::CandidateStore();
        pStore->add(veskcore::Candidate(vesktools::testing::engineCandidate(40)));
        data.setCandidates(pStore);
    }
    return data;
}

TEST_F(PositioningTest, ThePositionTraceOnlyForCandidates)
{
    positioning->newPositioningData(result(0, false));
    // Listeners get a list even when it is empty: one list with no candidates in it. The other
    // three records are delivered once as well.
    EXPECT_EQ(1, listener.candidateLists.load());
    EXPECT_EQ(0, listener.candidates.load());
    EXPECT_EQ(1, listener.drRecords.load());
    EXPECT_EQ(1, listener.statusRecords.load());
    EXPECT_EQ(1, listener.infoRecords.load());
    EXPECT_EQ(0u, log.count("POSTRACE"));

    positioning->newPositioningData(result(0, true));
    EXPECT_EQ(1, listener.candidates.load());
    const std::string line = log.find("POSTRACE POSDATA (0,0) POSBESTMMCAND 0 (");
    // The searched text sits inside the line; this checks that the performance prefix stands at
    // its very start.
    EXPECT_EQ(0u, line.find("[PERF:0x")) << line;
    EXPECT_EQ(0u, log.count("Playback running")) << "live mode";
}

TEST_F(PositioningTest, PlaybackRunningEveryFifthResultOutsideLive)
{
    activate(PLAYBACK_DIL);
    for (int i = 0; i < 11; ++i) {
        positioning->newPositioningData(result(0, false));
    }
    // The first result is logged and then every fifth after it, so of results 0 to 10 the numbers
    // 0, 5 and 10 give three lines. Counting up to five before logging would give two.
    EXPECT_EQ(3u, log.count("PosSysSrv: newPositioningData Playback running"));
}

TEST_F(PositioningTest, ACompletedPlaybackReturnsToLiveOnTheCheckThread)
{
    ASSERT_TRUE(positioning->start().isSuccess());
    // Status 3 marks the playback as completed.
    positioning->newPositioningData(result(3, true));
    EXPECT_GE(listener.candidates.load(), 1) << "the record is still delivered";
    EXPECT_EQ(1u, log.count("PosSysSrv: pre  newPositioningData/PLAYBACK_COMPLETED"));
    // The restart happens on the check thread and not inside newPositioningData, so the closing
    // line is polled for while the opening one above is there at once.
    EXPECT_TRUE(eventually([this] { return log.count("PosSysSrv: post newPositioningData/StartPos") == 1; }));
    std::int32_t state = 0;
    positioning->getState(state);
    EXPECT_EQ(2, state);
    positioning->stop();
}

TEST_F(PositioningTest, ASecondStartRunsTheCheckAgain)
{
    ASSERT_TRUE(positioning->start().isSuccess());
    positioning->stop();
    ASSERT_TRUE(positioning->start().isSuccess());
    // The check thread ended with the first stop. If the second start did not run it again, this
    // request would never be handled and the wait below would time out. It also shows that a
    // completed status needs no candidates to take effect.
    positioning->newPositioningData(result(3, false));
    EXPECT_TRUE(eventually([this] { return log.count("PosSysSrv: post newPositioningData/StartPos") == 1; }));
    positioning->stop();
}

TEST(PositioningRegistry, TheDestructorRemovesItsManagers)
{
    // Created outside the inner scope so that it still captures what the destructor logs.
    sdktest::SdkLogCapture log({"sdk.Positioning"});
    {
        Positioning positioning(ModeCheckFiles{"/nonexistent/a", "/nonexistent/b"},
                                [](std::int32_t) { return std::make_unique<EngineDouble>(); });
        // The managers are registered by the constructor, before any start.
        EXPECT_NE(nullptr, vesktools::findManager(LIVE));
    }
    // The registry outlives the component, so an entry left behind would point to a destroyed
    // manager.
    for (std::int32_t mode : {LIVE, PLAYBACK_DIL, PLAYBACK_NMEA}) {
        EXPECT_EQ(nullptr, vesktools::findManager(mode)) << mode;
    }
    EXPECT_EQ(1u, log.count("PosSysSrv: delManager LIVE"));
    EXPECT_EQ(1u, log.count("PosSysSrv: delManager PLAYBACK_DIL"));
    EXPECT_EQ(1u, log.count("PosSysSrv: delManager PLAYBACK_NMEA"));
}

}  // namespace
