// The mode and lane-processing check: the configuration from the two files and the switch.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "zel/nav/sdk/positioning/LaneMatchingType.h"
#include "zel/nav/sdk/positioning/frontend/PlaybackIniConfig.h"
#include "zel/nav/sdk/positioning/frontend/VPConfigCheckThread.h"
#include "zel/nav/sdk/positioning/frontend/test/SdkLogCapture.h"

namespace {

using namespace zel::nav::sdk::positioning;

// Each test gets its own temporary directory with paths for a mode file and a lane file, plus one
// playback file that really exists. The lane matching type is read and set through free functions
// and so outlives a test; it is put back to 0 before and after each one, because a leftover
// non-zero value would keep the next test's lane file from being read.
class ModeCheckTest : public ::testing::Test {
protected:
    ModeCheckTest()
    {
        // mkdtemp replaces the six X characters in place, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/sdk32modeXXXXXX";
        m_Dir = ::mkdtemp(pattern);
        // Only the paths are set here. Neither ini file exists until a test calls write, which is
        // how a test gets the "no files" case.
        files.modeFile = m_Dir + "/vpmode.ini";
        files.laneFile = m_Dir + "/laneprocessing.ini";
        playback = m_Dir + "/drive.dil";
        write(playback, "DIL");
        setLaneMatchingType(0);
    }
    ~ModeCheckTest() override
    {
        setLaneMatchingType(0);
        // rmdir removes only an empty directory, so the files go first. Unlinking one that the
        // test did not create just fails, and that result is ignored.
        for (const std::string& f : {files.modeFile, files.laneFile, playback}) {
            ::unlink(f.c_str());
        }
        ::rmdir(m_Dir.c_str());
    }

    static void write(const std::string& path, const std::string& text, mode_t mode = 0644)
    {
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and the file closed before chmod runs. chmod then sets the exact permission bits, which
        // the umask would otherwise reduce, for example 0666 to 0644.
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
    }

    bool update(bool* pModeRequested = nullptr)
    {
        // The same config object is passed on every call, so within one test a later update starts
        // from what the earlier one left.
        return updateConfigPerPlaybackIniFile(config, files.modeFile.c_str(), files.laneFile, pModeRequested);
    }

    ModeCheckFiles files;
    std::string playback;
    veskcore::PositioningConfig config;
    sdktest::SdkLogCapture log{{"sdk.Positioning"}};

private:
    std::string m_Dir;
};

TEST_F(ModeCheckTest, TheStartPresetKeepsTheOtherFields)
{
    // Two values that the start preset treats differently: the runtime file has to survive it,
    // while tool mode 4 has to be replaced by 1.
    config.setRuntimeFile(L"runtime.bin");
    config.setPositioningToolMode(4);
    // A false result means that the files requested nothing. The configuration has still been
    // changed to the start preset, as the next checks show.
    EXPECT_FALSE(update()) << "no files";
    EXPECT_EQ(L"vp.ini", config.getConfigFile());
    EXPECT_EQ(1u, config.getPositioningToolMode());
    EXPECT_EQ(1000u, config.getTimerIntervalMillis());
    EXPECT_TRUE(config.isSaveRuntimeFileEnabled());
    EXPECT_TRUE(config.isRecordDILFileEnabled());
    EXPECT_TRUE(config.isExtraFlag());
    EXPECT_EQ(L"runtime.bin", config.getRuntimeFile());
    EXPECT_TRUE(log.messages().empty()) << "nothing is logged for missing files";
}

TEST_F(ModeCheckTest, DILIntervalIsClamped)
{
    struct Case {
        const char* line;
        veskcore::Uint32 interval;
        bool result;
    };
    // The interval is limited to 100 to 5000 ms: 50 becomes 100, 9000 becomes 5000 and 250 stays.
    // Without the line, the preset's 1000 remains and the result is false, although the mode still
    // changes to 2 as in the other cases.
    for (const Case& c : {Case{"UpdateTimeMS=50\n", 100, true}, Case{"UpdateTimeMS=9000\n", 5000, true},
                          Case{"UpdateTimeMS=250\n", 250, true}, Case{"", 1000, false}}) {
        write(files.modeFile, "[DILPLAYBACK]\nAbsoluteFilePath=" + playback + "\nDoLoop=1\n" + c.line);
        // Starts as true so that the last case proves the function writes false, and does not
        // merely leave the variable alone.
        bool bRequested = true;
        EXPECT_EQ(c.result, update(&bRequested)) << c.line;
        EXPECT_EQ(c.result, bRequested);
        EXPECT_EQ(c.interval, config.getTimerIntervalMillis()) << c.line;
        EXPECT_EQ(2u, config.getPositioningToolMode());
        EXPECT_FALSE(config.isRecordDILFileEnabled());
        EXPECT_FALSE(config.isSaveRuntimeFileEnabled());
        EXPECT_TRUE(config.isDoLoop());
        EXPECT_EQ(std::wstring(playback.begin(), playback.end()), config.getDILSourceFile());
    }
    // One line per pass makes four, so the pass that returns false is logged as well.
    EXPECT_EQ(4u, log.count("updateConfigPerPlaybackIniFile - used vpmode"));
    EXPECT_EQ(4u, log.count("PFile exits"));
    EXPECT_EQ(4u, log.count("IniFile good"));
}

TEST_F(ModeCheckTest, DILBeforeNMEAAndAMissingDILFileRefuses)
{
    // Both sections name an existing file and differ only in the interval, so 200 instead of 300
    // shows that the DIL section won.
    write(files.modeFile, "[DILPLAYBACK]\nAbsoluteFilePath=" + playback +
                              "\nUpdateTimeMS=200\n[NMEAPLAYBACK]\nAbsoluteFilePath=" + playback +
                              "\nUpdateTimeMS=300\n");
    EXPECT_TRUE(update());
    EXPECT_EQ(2u, config.getPositioningToolMode());
    EXPECT_EQ(200u, config.getTimerIntervalMillis());
    EXPECT_FALSE(config.isDoLoop());

    // The NMEA section is still usable here. A DIL section whose file is missing ends the request
    // without falling through to it, and the mode goes back to 1.
    write(files.modeFile, "[DILPLAYBACK]\nAbsoluteFilePath=" + playback +
                              ".missing\nUpdateTimeMS=200\n[NMEAPLAYBACK]\nAbsoluteFilePath=" + playback +
                              "\nUpdateTimeMS=300\n");
    EXPECT_FALSE(update());
    EXPECT_EQ(1u, config.getPositioningToolMode());

    write(files.modeFile, "[NMEAPLAYBACK]\nAbsoluteFilePath=" + playback + "\nUpdateTimeMS=300\nDoLoop=0\n");
    EXPECT_TRUE(update());
    EXPECT_EQ(4u, config.getPositioningToolMode());
    EXPECT_EQ(300u, config.getTimerIntervalMillis());
    // The count covers all three updates, so a single line also proves that the first two never
    // got as far as using the NMEA section.
    EXPECT_EQ(1u, log.count("PFile NMEA exits"));
    EXPECT_EQ(1u, log.count("updateConfigPerPlaybackIniFile - NMEA - used vpmode"));
}

TEST_F(ModeCheckTest, LaneMatchingTypeIsReadWhileItIsZero)
{
    write(files.laneFile, "[LANEMATCHING]\nLaneMatchingType=3\n");
    // A null mode file leaves just the lane file to process, so the result now tells whether a
    // lane matching type was taken from it.
    EXPECT_TRUE(updateConfigPerPlaybackIniFile(config, nullptr, files.laneFile));
    EXPECT_EQ(3, getLaneMatchingType());
    EXPECT_EQ(1u, log.count(" HDLaneMatching is Active"));
    EXPECT_EQ(1u, log.count(" SDLaneMatching is Active"));
    EXPECT_EQ(1u, log.count("updateConfigPerPlaybackIniFile LaneActivation Entry"));
    EXPECT_EQ(1u, log.count("laneIniFile is good"));

    // The type is already 3, so the new value 1 is ignored and the call reports no change. It
    // takes a reset to 0 before the file counts again.
    write(files.laneFile, "[LANEMATCHING]\nLaneMatchingType=1\n");
    EXPECT_FALSE(updateConfigPerPlaybackIniFile(config, nullptr, files.laneFile)) << "set once";
    EXPECT_EQ(3, getLaneMatchingType());

    setLaneMatchingType(0);
    // 65539 is 65536 + 3, and 3 is expected: only the low 16 bits of the number are kept.
    write(files.laneFile, "[LANEMATCHING]\nLaneMatchingType=65539\n");
    EXPECT_TRUE(updateConfigPerPlaybackIniFile(config, nullptr, files.laneFile));
    EXPECT_EQ(3, getLaneMatchingType());

    setLaneMatchingType(0);
    write(files.laneFile, "[LANEMATCHING]\nOther=1\n");
    EXPECT_FALSE(updateConfigPerPlaybackIniFile(config, nullptr, files.laneFile));
    EXPECT_EQ(0, getLaneMatchingType());
}

TEST_F(ModeCheckTest, FilesOthersMayWriteAreIgnored)
{
    // 0666 lets group and others write, 0620 only the group. Either is enough for the file to be
    // refused, and the refusal is logged once per file.
    write(files.laneFile, "[LANEMATCHING]\nLaneMatchingType=2\n", 0666);
    write(files.modeFile, "[DILPLAYBACK]\nAbsoluteFilePath=" + playback + "\nUpdateTimeMS=200\n", 0620);
    EXPECT_FALSE(update());
    EXPECT_EQ(0, getLaneMatchingType());
    EXPECT_EQ(1u, config.getPositioningToolMode());
    EXPECT_EQ(2u, log.count("not a regular file of this user or root, or writable by others"));
}

/// Records what the check does to the component.
class RecordingControl : public IPositioningControl {
public:
    bool initPos(const veskcore::PositioningConfig& config) override
    {
        // The mode number goes into the entry so that a test can tell a requested start ("initPos
        // 2") from the fallback ("initPos 1").
        calls.push_back("initPos " + std::to_string(config.getPositioningToolMode()));
        return true;
    }
    bool startPos() override
    {
        calls.push_back("startPos");
        // With no scripted results each start succeeds. Otherwise one result is used up per call,
        // so {false, true} fails the first start and lets the second succeed.
        return startResults.empty() ? true : take();
    }
    bool stopPos() override
    {
        calls.push_back("stopPos");
        return true;
    }
    bool requestActiveRuntimeSave() override
    {
        calls.push_back("save");
        return hasManager;
    }
    veskcore::PositioningConfig getFallbackConfig() const override { return veskcore::PositioningConfig(); }
    void returnToLive() override
    {
        calls.push_back("returnToLive");
        // Posted after the call has been recorded, so a test that waits on the semaphore finds the
        // entry in place.
        returned.post();
    }

    bool take()
    {
        // The value must be copied before the erase, and the vector must not be empty; startPos
        // checks that before calling.
        const bool b = startResults.front();
        startResults.erase(startResults.begin());
        return b;
    }

    std::vector<std::string> calls;
    std::vector<bool> startResults;
    bool hasManager = true;
    zel::common::system::Semaphore returned{0};
};

TEST_F(ModeCheckTest, ARequestWhoseFileCannotBeRemovedIsNotApplied)
{
    RecordingControl control;
    VPConfigCheckThread thread(control, files);
    write(files.modeFile, "[DILPLAYBACK]\nAbsoluteFilePath=" + playback + "\nUpdateTimeMS=200\n");
    // check() is called directly on the test's thread, and the thread object is never started, so
    // the results can be read without waiting.
    thread.check();
    EXPECT_EQ(1u, log.count("VPModeIniFile could not be deleted. DilPlayback will not start"));
    EXPECT_TRUE(control.calls.empty());

    ::unlink(files.modeFile.c_str());
    write(files.laneFile, "[LANEMATCHING]\nLaneMatchingType=1\n");
    thread.check();
    EXPECT_EQ(1, getLaneMatchingType());
    EXPECT_TRUE(control.calls.empty()) << "a lane file alone does not restart positioning";
}

TEST_F(ModeCheckTest, ARemovedRequestRestartsInThatModeOrFallsBack)
{
    RecordingControl control;
    std::vector<std::string> removed;
    // The injected remover reports success but leaves the file on disk. That is why the second
    // check() below finds the same request again without a new write.
    VPConfigCheckThread thread(control, files, [&removed](const std::string& path) {
        removed.push_back(path);
        return true;
    });
    write(files.modeFile, "[DILPLAYBACK]\nAbsoluteFilePath=" + playback + "\nUpdateTimeMS=200\n");
    thread.check();
    EXPECT_EQ(std::vector<std::string>{files.modeFile}, removed);
    // The order matters: the runtime data is saved while positioning still runs, and the new
    // configuration is applied only after the stop.
    EXPECT_EQ((std::vector<std::string>{"save", "stopPos", "initPos 2", "startPos"}), control.calls);
    EXPECT_EQ(1u, log.count("new config parsed"));
    EXPECT_EQ(1u, log.count("pPosMan->store"));
    EXPECT_EQ(1u, log.count("StartPos successfully"));

    control.calls.clear();
    // A failed save changes the logged line but does not hold up the restart.
    control.hasManager = false;
    control.startResults = {false, true};
    thread.check();
    // After the failed start the fallback is initialised straight away, without a second stopPos.
    EXPECT_EQ((std::vector<std::string>{"save", "stopPos", "initPos 2", "startPos", "initPos 1", "startPos"}),
              control.calls);
    EXPECT_EQ(1u, log.count("pPosMan == 0"));
    EXPECT_EQ(1u, log.count("StartPos failed"));
    EXPECT_EQ(1u, thread.getConfig().getPositioningToolMode()) << "the fallback configuration";
}

TEST_F(ModeCheckTest, TheThreadRunsTheReturnToLiveAndStopsOnRequest)
{
    RecordingControl control;
    VPConfigCheckThread thread(control, files);
    EXPECT_EQ("ODN4VPConfig", thread.getName());
    thread.start();
    thread.requestReturnToLive();
    ASSERT_TRUE(control.returned.timedWait(10000));
    thread.requestStop();
    // The recorded calls have no lock, so they are compared only after the thread has been joined.
    thread.join();
    EXPECT_TRUE(thread.isStopRequested());
    EXPECT_EQ(std::vector<std::string>{"returnToLive"}, control.calls);
}

}  // namespace
