#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "veskcore/positioning/Error.h"
#include "vesktools/SensorDataExchanger.h"
#include "vesktools/SensorDataPlayer.h"
#include "vesktools/SensorManager.h"

namespace vesktools {
namespace {

using veskcore::Error;
using veskcore::Sint32;

/// What the player did, in order: "state N", "pause N", "record type/time/length/first byte".
using Events = std::vector<std::string>;

class RecordingExchanger : public SensorDataExchanger {
public:
    explicit RecordingExchanger(Events& events) : SensorDataExchanger(nullptr), m_Events(events) {}
    void consumeRecord(std::uint32_t type, std::uint32_t timeStamp, std::uint32_t length,
                       const std::uint8_t* pPayload, Error*) override
    {
        m_Events.push_back("record " + std::to_string(type) + "/" + std::to_string(timeStamp) + "/" +
                           std::to_string(length) + "/" + std::to_string(pPayload[0]));
        ++m_Records;
    }
    std::atomic<int> m_Records{0};

private:
    Events& m_Events;
};

class PlayerSensorManager : public SensorManager {
public:
    SensorDataExchanger* getSensorDataExchanger() override { return m_pExchanger; }
    bool initSensors(Error*) override { return true; }
    void stopSensors(Error*) override {}
    bool startSensors(Error*) override { return true; }
    void onStop(Error*) override {}
    Sint32 getThreadPriority(bool, Error*) override { return 0; }
    void setThreadPriority(bool, Sint32, Error*) override {}

    SensorDataExchanger* m_pExchanger = nullptr;
};

/// Records its states and pauses instead of sleeping.
class ScriptedPlayer : public SensorDataPlayer {
public:
    ScriptedPlayer(SensorManager* pManager, const std::wstring& name, Events& events)
        : SensorDataPlayer(pManager, name), m_Events(events)
    {
    }

protected:
    void pause(Sint32 ms) override { m_Events.push_back("pause " + std::to_string(ms)); }
    void reportState(Sint32 state) override
    {
        m_Events.push_back("state " + std::to_string(state));
        SensorDataPlayer::reportState(state);
    }

private:
    Events& m_Events;
};

class SensorDataPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { manager.m_pExchanger = &exchanger; }
    void TearDown() override { std::remove(path.c_str()); }

    std::wstring widePath() const { return std::wstring(path.begin(), path.end()); }

    /// Records of (type, time stamp, payload length), each payload filled with its type, written
    /// by the exchanger that live runs record with.
    void record(const std::vector<std::array<std::uint32_t, 3>>& records)
    {
        struct Writer : SensorDataExchanger {
            Writer() : SensorDataExchanger(nullptr) {}
            void consumeRecord(std::uint32_t, std::uint32_t, std::uint32_t, const std::uint8_t*, Error*) override {}
        } file;
        Error error;
        file.open(widePath(), &error);
        ASSERT_TRUE(error.isOk());
        for (const auto& r : records) {
            const std::vector<std::uint8_t> payload(r[2], static_cast<std::uint8_t>(r[0]));
            file.writeRecord(r[0], r[1], r[2], payload.data(), &error);
        }
        file.close(&error);
        ASSERT_TRUE(error.isOk());
    }
    void appendBytes(const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
    }
    Events play()
    {
        ScriptedPlayer player(&manager, widePath(), events);
        player.run();
        return events;
    }

    std::string path = "/tmp/vesktools_player_" + std::to_string(::getpid()) + ".raw";
    Events events;
    RecordingExchanger exchanger{events};
    PlayerSensorManager manager;
};

TEST_F(SensorDataPlayerTest, RecordsAreHandedOnWithTheirRecordedSpacing)
{
    record({{7, 1000, 2}, {8, 1000, 1}, {9, 1500, 3}, {10, 1200, 1}, {11, 0x7FFFFFFF, 1}});
    EXPECT_EQ(play(), (Events{"state 1", "record 7/1000/2/7", "record 8/1000/1/8", "pause 500", "record 9/1500/3/9",
                              "record 10/1200/1/10", "pause 2147482447", "record 11/2147483647/1/11", "state 3"}));
    EXPECT_EQ(manager.getPlaybackState(), 3);
}

TEST_F(SensorDataPlayerTest, EmptyAndMissingFiles)
{
    record({});
    EXPECT_EQ(play(), (Events{"state 1", "state 3"}));
    events.clear();
    std::remove(path.c_str());
    EXPECT_EQ(play(), (Events{"state 1", "state 2"}));
    EXPECT_EQ(manager.getPlaybackState(), 2);
}

TEST_F(SensorDataPlayerTest, UnusableRecordsEndThePlayback)
{
    struct Case {
        const char* name;
        std::string tail;  ///< bytes after one good record
    };
    const auto header = [](std::uint32_t type, std::uint32_t time, std::uint32_t length) {
        const std::uint32_t words[] = {type, time, length};
        return std::string(reinterpret_cast<const char*>(words), sizeof words);
    };
    const Case cases[] = {
        {"length 0", header(2, 10, 0) + "xy"},
        {"negative length", header(2, 10, 0xFFFFFFF0u) + "xy"},
        {"length beyond the file", header(2, 10, 100) + "xy"},
        {"header cut short", header(2, 10, 1).substr(0, 7)},
        {"payload cut short", header(2, 10, 3) + "xy"},
    };
    for (const Case& c : cases) {
        events.clear();
        record({{5, 0, 1}});
        appendBytes(c.tail);
        EXPECT_EQ(play(), (Events{"state 1", "record 5/0/1/5", "state 3"})) << c.name;
    }
}

TEST_F(SensorDataPlayerTest, WithoutExchangerThePlaybackFails)
{
    record({{5, 0, 1}});
    manager.m_pExchanger = nullptr;
    {
        testing::LogCapture log(SensorDataPlayer::kLoggerName);
        EXPECT_EQ(play(), (Events{"state 1", "state 2"}));
        EXPECT_EQ(log.containing("no sensor-data exchanger").size(), 1u);
    }
    // A directory opens but cannot be read.
    manager.m_pExchanger = &exchanger;
    events.clear();
    ScriptedPlayer player(&manager, L"/tmp", events);
    player.run();
    EXPECT_EQ(events, (Events{"state 1", "state 2"}));
}

TEST_F(SensorDataPlayerTest, AStopEndsTheWaitForTheNextRecord)
{
    record({{5, 0, 1}, {6, 3600000, 1}});
    SensorDataPlayer player(&manager, widePath());
    Error error;
    player.start(&error);
    ASSERT_TRUE(error.isOk());
    for (int i = 0; i < 2000 && exchanger.m_Records.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    player.requestStop();
    ASSERT_TRUE(player.join(5000, nullptr));
    EXPECT_EQ(exchanger.m_Records.load(), 1);
    EXPECT_EQ(manager.getPlaybackState(), 3);
}

}  // namespace
}  // namespace vesktools
