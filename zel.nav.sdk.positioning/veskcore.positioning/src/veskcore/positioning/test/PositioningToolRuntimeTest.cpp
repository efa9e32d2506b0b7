#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "MemoryWrapper.h"
#include "ToolFixture.h"
#include "uterr.h"
#include "zel/pos/vp/vpangvelproc.h"
#include "veskcore/positioning/IOPoolRegistry.h"
#include "veskcore/positioning/IOWrapper.h"
#include "veskcore/positioning/RNFWrapper.h"
#include "zel/common/logging/LogBackEnd.h"
#include "zel/common/logging/LogEvent.h"
#include "zel/common/logging/LogWriter.h"
#include "vptest/hostcontext.h"

namespace veskcore {
namespace {

using test::MemoryWrapper;
using test::ToolFixture;
using Bytes = std::vector<std::uint8_t>;

/// The messages of the tool's logger while it lives.
class ToolLog {
public:
    ToolLog() : m_pSink(std::make_shared<Sink>()), m_pWriter(zel::common::logging::Logger(PositioningTool::kLoggerName).getWriter())
    {
        m_Saved = m_pWriter->getBackEnds();
        m_pWriter->addBackEnd(m_pSink, zel::common::logging::LogLevel::All);
    }
    ~ToolLog()
    {
        m_pWriter->clearBackEnds();
        for (const auto& entry : m_Saved) {
            m_pWriter->addBackEnd(entry.first, entry.second);
        }
    }
    /// Index of the first message containing the text; -1 when none.
    int find(const std::string& text) const
    {
        for (std::size_t i = 0; i < m_pSink->messages.size(); ++i) {
            if (m_pSink->messages[i].find(text) != std::string::npos) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

private:
    class Sink : public zel::common::logging::LogBackEnd {
    public:
        void log(const zel::common::logging::LogEvent& event) override { messages.push_back(event.message); }
        void write(const std::string&) override {}
        void close() override {}
        std::vector<std::string> messages;
    };
    std::shared_ptr<Sink> m_pSink;
    std::shared_ptr<zel::common::logging::LogWriter> m_pWriter;
    std::vector<zel::common::logging::LogWriter::Entry> m_Saved;
};

/// The message of the newest record of an error list ("" when none).
std::string newestError(utErrList_o* hList)
{
    int32_t code = 0;
    utErrRecord_t* record = nullptr;
    if (utErrGetCount(hList) <= 0 || utErrGetCode(hList, 0, &code) < 0 || utErrGetRecord(hList, code, &record) < 0 ||
        record->pszMessage == nullptr) {
        return "";
    }
    return record->pszMessage;
}

/// The generation in the epilogue of an RNF image with header.
Uint32 storedGeneration(const Bytes& image)
{
    const std::size_t at = image.size() - 2 - 14 - 4;
    return static_cast<Uint32>(image[at]) | static_cast<Uint32>(image[at + 1]) << 8 |
           static_cast<Uint32>(image[at + 2]) << 16 | static_cast<Uint32>(image[at + 3]) << 24;
}

/// A default image file read through the plain file wrapper (identifier 6) and the stored image
/// in memory behind the RNF container, registered as the application registers them.
class RuntimeTest : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        ASSERT_TRUE(defaultFile.setFileName(scratch.file("vp_default.rnf")));
        defaultFile.setWrapperId(6);
    }
    void TearDown() override
    {
        unregisterIOPool(kPoolRuntimeRestore);
        unregisterIOPool(kPoolRuntimeSave);
        unregisterIOPool(kPoolDILOutput);
        ToolFixture::TearDown();
    }
    void registerPools()
    {
        ASSERT_TRUE(registerIOPool(&restorePool, kPoolRuntimeRestore));
        ASSERT_TRUE(registerIOPool(&savePool, kPoolRuntimeSave));
    }
    /// Writes the default image file from an engine built from the system file.
    void writeDefaultImage()
    {
        PositioningTool writer;
        Error error;
        writer.initialize(&config, &error);
        ASSERT_TRUE(error.isOk());
        IOPool pool{&defaultFile};
        ASSERT_TRUE(registerIOPool(&pool, kPoolRuntimeSave));
        ASSERT_EQ(writer.saveRuntimeGeneration(0, writer.getRuntimeUtilities()), 0);
        unregisterIOPool(kPoolRuntimeSave);
        writer.destroySystem(&error);
        ASSERT_TRUE(scratch.exists("vp_default.rnf"));
    }
    /// A tool built from the system file saves the stored image with the generation.
    void writeStoredImage(Uint32 generation)
    {
        PositioningTool writer;
        Error error;
        writer.initialize(&config, &error);
        ASSERT_TRUE(error.isOk());
        IOPool pool{&rnf};
        ASSERT_TRUE(registerIOPool(&pool, kPoolRuntimeSave));
        writer.saveRuntimeInformation(generation, &error);
        EXPECT_TRUE(error.isOk()) << error.getNativeCode();
        unregisterIOPool(kPoolRuntimeSave);
        writer.destroySystem(&error);
        ASSERT_EQ(storedGeneration(stored.store), generation);
    }

    IOWrapper defaultFile;
    MemoryWrapper stored{"kiro"};
    RNFWrapper rnf{&stored, true, RNFWrapper::kDefaultHeader, RNFWrapper::kDefaultTrailer};
    IOPool restorePool{&defaultFile, &rnf};
    IOPool savePool{&rnf};
};

TEST_F(RuntimeTest, NewestStoredImageWinsAndTheNextSaveIsItsSuccessor)
{
    writeDefaultImage();
    writeStoredImage(5);
    registerPools();
    ToolLog log;
    ASSERT_TRUE(initialize()) << lastError.getCode();
    EXPECT_TRUE(tool->isRuntimeRestored());
    EXPECT_EQ(tool->getRestoredGeneration(), 5u);
    EXPECT_EQ(tool->getRestoredPoolId(), 2u);
    EXPECT_EQ(tool->getGeneration(), 5u);
    EXPECT_NE(tool->getPL(), nullptr);
    const int first = log.find("PositioningToolNew:  Try to restore runtime from kiro generation: 5");
    ASSERT_GE(first, 0);
    EXPECT_GE(log.find("PositioningToolNew: Successfully restored runtime from kiro generation: 5"), first);
    EXPECT_EQ(log.find("Try to restore runtime from " + scratch.file("vp_default.rnf")), -1);

    Error error;
    tool->saveRuntimeInformation(true, &error);
    EXPECT_TRUE(error.isOk());
    EXPECT_EQ(storedGeneration(stored.store), 6u);
    EXPECT_EQ(tool->getGeneration(), 6u);
    EXPECT_GE(log.find("PositioningTool::saveRuntimeInformation - result: 0"), 0);
}

TEST_F(RuntimeTest, DamagedStoredImageFallsBackToTheDefault)
{
    writeDefaultImage();
    writeStoredImage(5);
    stored.store[stored.store.size() - 1] ^= 0x5A;  // the check sum no longer matches
    registerPools();
    ToolLog log;
    ASSERT_TRUE(initialize());
    EXPECT_TRUE(tool->isRuntimeRestored());
    EXPECT_EQ(tool->getRestoredGeneration(), 0u);
    EXPECT_GE(log.find("PositioningTool: Wrapper kiro not usable."), 0);
    EXPECT_GE(log.find("Successfully restored runtime from " + scratch.file("vp_default.rnf") + " generation: 0"), 0);
}

TEST_F(RuntimeTest, FailedRestoreThenTheSystemFileLeavesTheErrorClean)
{
    registerPools();  // neither the default file nor a stored image exists
    ToolLog log;
    ASSERT_TRUE(initialize()) << lastError.getCode();
    EXPECT_FALSE(tool->isRuntimeRestored());
    EXPECT_EQ(tool->getRestoredPoolId(), 0u);
    EXPECT_NE(tool->getPL(), nullptr);
    EXPECT_NE(tool->getFL(), nullptr);
    EXPECT_GE(log.find("PositioningTool: Restoring runtime failed"), 0);

    Error error;
    tool->restoreRuntimeIfNeeded(&error);
    EXPECT_EQ(error.getCode(), 30);
}

TEST_F(RuntimeTest, SaveWithoutPoolAdvancesTheGeneration)
{
    ASSERT_TRUE(initialize());
    const Uint32 before = tool->getGeneration();
    Error error;
    tool->saveRuntimeInformation(true, &error);
    EXPECT_EQ(error.getCode(), 29);
    EXPECT_EQ(newestError(tool->getRuntimeUtilities().hErrList), "Saving runtime failed (no data has been saved)");
    EXPECT_EQ(tool->getGeneration(), before + 1);
}

TEST_F(RuntimeTest, GenerationOverflowWritesNothing)
{
    registerPools();
    ASSERT_TRUE(initialize());
    Error error;
    tool->saveRuntimeInformation(0xFFFFFFFFu, &error);
    ASSERT_TRUE(error.isOk());
    const Bytes image = stored.store;
    tool->saveRuntimeInformation(true, &error);
    EXPECT_EQ(error.getCode(), 29);
    EXPECT_EQ(newestError(tool->getRuntimeUtilities().hErrList), "Generation overflow");
    EXPECT_EQ(stored.store, image);
}

TEST_F(RuntimeTest, LearnedValuesComeBackFromTheStoredImage)
{
    registerPools();
    ASSERT_TRUE(initialize());
    Error error;
    tool->calculate(&error);
    VPSpeedFilterState_t& left = tool->getFL()->kf.aWheels[1];
    left.dDpp = 2.05;
    left.i16LearnLevel = 2;
    left.i16LearnCount = 9;
    tool->saveRuntimeInformation(true, &error);
    ASSERT_TRUE(error.isOk());
    tool->destroySystem(&error);

    PositioningTool again;
    again.initialize(&config, &error);
    ASSERT_TRUE(error.isOk());
    ASSERT_TRUE(again.isRuntimeRestored());
    Sint32 dpp = 0;
    std::int16_t level = 0;
    std::int16_t count = 0;
    again.getDistPerPulse(1, &dpp, &level, &count);
    EXPECT_EQ(dpp, 2050);
    EXPECT_EQ(level, 2);
    again.destroySystem(&error);
}

TEST_F(RuntimeTest, ASavedImageCarriesItsStorageGeneration)
{
    registerPools();
    ASSERT_TRUE(initialize());
    auto* gyro = dynamic_cast<ZEL::CGyroProcessor*>(tool->getGyroProcessor());
    ASSERT_NE(gyro, nullptr);
    gyro->current.ui8Valid = 1;  // the vehicle record goes into the image with the generation
    Error error;
    tool->saveRuntimeInformation(Uint32{0x0BEE}, &error);
    ASSERT_TRUE(error.isOk());
    EXPECT_EQ(storedGeneration(stored.store), 0x0BEEu);
    // SYSINFO payload: version 2, the generation's low 16 bits, machine order
    const Uint32 version = ZEL::SYSINFO_PAYLOAD_VERSION;
    const std::uint16_t generation = 0x0BEE;
    Bytes expected(sizeof version + sizeof generation);
    std::memcpy(expected.data(), &version, sizeof version);
    std::memcpy(expected.data() + sizeof version, &generation, sizeof generation);
    EXPECT_NE(std::search(stored.store.begin(), stored.store.end(), expected.begin(), expected.end()),
              stored.store.end());
}

TEST_F(RuntimeTest, CommandMarkersGoIntoARunningRecording)
{
    MemoryWrapper record{"dil"};
    IOPool output{&record};
    ASSERT_TRUE(registerIOPool(&output, kPoolDILOutput));
    ASSERT_TRUE(initialize());
    EXPECT_EQ(tool->recordCommandBegin(3), 0);  // no recording: nothing written
    Error error;
    tool->startDILRecording(&error);
    ASSERT_TRUE(error.isOk());
    ASSERT_TRUE(tool->isDILRecordRunning());
    EXPECT_EQ(tool->recordCommandBegin(0x01020304), 1);
    EXPECT_EQ(tool->recordCommandEnd(0x01020304), 1);
    EXPECT_EQ(tool->stopDILRecording(&error), 0);
    EXPECT_FALSE(tool->isDILRecordRunning());
    const Bytes begin = {25, 1, 4, 0, 4, 3, 2, 1, 25, 2, 4, 0, 4, 3, 2, 1};
    EXPECT_NE(std::search(record.store.begin(), record.store.end(), begin.begin(), begin.end()), record.store.end());
}

TEST_F(RuntimeTest, RecordingAndPlaybackNeedTheirWrappers)
{
    ASSERT_TRUE(initialize());
    Error error;
    tool->startDILRecording(&error);  // no pool 9: nothing starts, no error
    EXPECT_TRUE(error.isOk());
    EXPECT_FALSE(tool->isDILRecordRunning());
    tool->openDILPlayback(&error);
    EXPECT_EQ(error.getCode(), 34);
    const auto* info = dynamic_cast<const StandardErrorInfo*>(error.getInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getParameters(), (WStringList{L"Retrieving I/O wrapper failed."}));
    EXPECT_FALSE(tool->playStep(static_cast<VPCandidate*>(nullptr), nullptr));
}


TEST_F(RuntimeTest, ImageTheEngineRefusesFallsBackToTheNextOne)
{
    writeDefaultImage();
    {
        // A verified container whose payload is no engine image.
        vptest::HostContext host;
        ASSERT_TRUE(rnf.attach(true, host.utilities()));
        rnf.setGeneration(9);
        ASSERT_EQ(utIOOpen(rnf.getIO(), UT_IO_MODE_WRITE), 0);
        ASSERT_EQ(utIOWriteBlock(rnf.getIO(), "\x05\x00\x06\x00garbage!", 1, 12), 12);
        ASSERT_EQ(utIOClose(rnf.getIO()), 0);
        ASSERT_TRUE(rnf.detach());
    }
    registerPools();
    ToolLog log;
    ASSERT_TRUE(initialize());
    EXPECT_GE(log.find("Try to restore runtime from kiro generation: 9"), 0);
    EXPECT_TRUE(tool->isRuntimeRestored());
    EXPECT_EQ(tool->getRestoredGeneration(), 0u);
    EXPECT_EQ(tool->getGeneration(), 9u);  // the next save goes above the refused image
    EXPECT_NE(tool->getPL(), nullptr);
}

TEST_F(RuntimeTest, EqualGenerationsKeepThePoolOrder)
{
    writeDefaultImage();
    writeStoredImage(0);
    registerPools();
    ToolLog log;
    ASSERT_TRUE(initialize());
    const int file = log.find("Try to restore runtime from " + scratch.file("vp_default.rnf") + " generation: 0");
    ASSERT_GE(file, 0);
    EXPECT_EQ(log.find("Try to restore runtime from kiro"), -1);  // the first one restored
    EXPECT_EQ(tool->getRestoredGeneration(), 0u);
}

/// A drive recorded through the DIL output pool and played back through the playback wrapper.
class PlaybackTest : public test::DriveFixture {
protected:
    /// The best candidate of a calculation: latitude, longitude (1e-5 degree) and heading (degree).
    using Position = std::array<Sint32, 3>;
    /// What a calculation without a best candidate shows.
    static constexpr Position kNone{0, 0, -1000};
    /// One played step: its time, the best candidate it carries and the one of the calculation after it.
    struct Step {
        Uint32 time;
        Position recorded;
        Position calculated;
    };

    void TearDown() override
    {
        unregisterIOPool(kPoolDILOutput);
        unregisterIOPool(kPoolRuntimeRestore);
        unregisterIOPool(kPoolRuntimeSave);
        unregisterIOWrapper(kWrapperDILPlayback);
        DriveFixture::TearDown();
    }
    /// Rebuilds the tool from an image of its own engine, as the application's tool restores its
    /// stored image at every start.
    void standOnOwnImage()
    {
        ASSERT_TRUE(registerIOPool(&imagePool, kPoolRuntimeRestore));
        ASSERT_TRUE(registerIOPool(&imagePool, kPoolRuntimeSave));
        ASSERT_TRUE(initialize());
        Error error;
        tool->saveRuntimeInformation(true, &error);
        ASSERT_TRUE(error.isOk()) << error.getNativeCode();
        ASSERT_TRUE(initialize());
        ASSERT_TRUE(tool->isRuntimeRestored());
    }
    /// The tool's best candidate when its last calculation ran at t.
    Position candidateAt(Uint32 t)
    {
        Sint32 latitude = 0, longitude = 0, heading = 0;
        Uint32 time = 0;
        return tool->getLastCandidateInfo(latitude, longitude, heading, time) && time == t
                   ? Position{latitude, longitude, heading}
                   : kNone;
    }
    /// Records the drive's calculations, one a second up to `seconds` after its start; the live best
    /// candidate of each by its time.
    std::map<Uint32, Position> record(uint32_t seconds)
    {
        std::map<Uint32, Position> live;
        EXPECT_TRUE(registerIOPool(&output, kPoolDILOutput));
        tool->updateTimestamp(driveConfig.startTimeMs);
        Error error;
        tool->startDILRecording(&error);
        EXPECT_TRUE(tool->isDILRecordRunning());
        for (uint32_t t = driveConfig.startTimeMs; t <= driveConfig.startTimeMs + seconds * 1000; t += 1000) {
            runUntil(t);
            live[t] = candidateAt(t);
        }
        EXPECT_EQ(tool->stopDILRecording(&error), 0);
        return live;
    }
    /// A new build of the tool plays the recording back, calculating after each step as the data
    /// processor does.
    std::vector<Step> play()
    {
        std::vector<Step> steps;
        source.store = recorded.store;
        EXPECT_TRUE(registerIOWrapper(&source, kWrapperDILPlayback));
        config.setPositioningToolMode(kModePlaybackDIL);
        EXPECT_TRUE(initialize());
        Error error;
        tool->openDILPlayback(&error);
        EXPECT_TRUE(error.isOk()) << error.getCode() << " " << error.getNativeCode();
        modeAfterOpen = tool->getSensorMode();
        VPCandidate candidate;
        while (steps.size() < 1000 && tool->playStep(&candidate, nullptr)) {
            const Uint32 t = tool->getLastTimestamp();
            const Position carried{candidate.position[1] / 100, candidate.position[0] / 100,
                                   candidate.HeadingFromFL / 1000};
            tool->calculate(&error);
            EXPECT_TRUE(error.isOk()) << error.getNativeCode();
            steps.push_back({t, carried, candidateAt(t)});
        }
        tool->closeDILPlayback(&error);
        return steps;
    }

    MemoryWrapper image{"image"};
    IOPool imagePool{&image};
    MemoryWrapper recorded{"dil"};
    IOPool output{&recorded};
    MemoryWrapper source{"dil"};
    Sint32 modeAfterOpen = 0;
};

TEST_F(PlaybackTest, EveryPlayedStepGivesTheLiveBestCandidateAgain)
{
    // Through the GNSS outage (40 s to 52 s after the start) and the first corners.
    standOnOwnImage();
    const std::map<Uint32, Position> live = record(60);
    ASSERT_NE(live.at(driveConfig.startTimeMs + 1000), live.at(driveConfig.startTimeMs + 60000));
    const std::vector<Step> steps = play();
    // A step runs from one calculation's marker to the next: the last calculation has none after it.
    ASSERT_EQ(steps.size() + 1, live.size());
    Uint32 expected = driveConfig.startTimeMs;
    for (const Step& step : steps) {
        EXPECT_EQ(step.time, expected);
        EXPECT_EQ(step.recorded, live.at(step.time)) << step.time;
        EXPECT_EQ(step.calculated, live.at(step.time)) << step.time;
        expected += 1000;
    }
    EXPECT_EQ(steps.front().recorded, kNone);  // the first calculation had no candidate yet
}

TEST_F(PlaybackTest, AnEngineBuiltFromItsSystemFileReplaysFromTheGNSSOnlyStartOfItsImage)
{
    // A fresh engine with wheels not yet calibrated fuses; the recording starts with its image, and an
    // image restored without calibrated wheels forces GNSS-only operation until they are calibrated.
    ASSERT_TRUE(initialize());
    ASSERT_FALSE(tool->isRuntimeRestored());
    EXPECT_EQ(tool->getSensorMode(), 1);
    const std::map<Uint32, Position> live = record(20);
    const std::vector<Step> steps = play();
    EXPECT_EQ(modeAfterOpen, 2);
    ASSERT_EQ(steps.size() + 1, live.size());
    for (const Step& step : steps) {
        EXPECT_EQ(step.recorded, live.at(step.time)) << step.time;  // the steps carry what was recorded
    }
    // The calculations differ: the live run has no heading, the replay takes the GNSS one.
    const Uint32 first = driveConfig.startTimeMs + 1000;
    ASSERT_EQ(steps[1].time, first);
    EXPECT_EQ(live.at(first)[2], -1000);
    EXPECT_NE(steps[1].calculated[2], -1000);
}

TEST_F(PlaybackTest, ARecordedDriveReplaysStepByStep)
{
    MemoryWrapper record{"dil"};
    IOPool output{&record};
    ASSERT_TRUE(registerIOPool(&output, kPoolDILOutput));
    ASSERT_TRUE(initialize());
    tool->updateTimestamp(driveConfig.startTimeMs);
    Error error;
    tool->startDILRecording(&error);
    ASSERT_TRUE(tool->isDILRecordRunning());
    runUntil(driveConfig.startTimeMs + 10000);
    Sint32 lat = 0, lon = 0, heading = 0;
    Uint32 time = 0;
    ASSERT_TRUE(tool->getLastCandidateInfo(lat, lon, heading, time));
    ASSERT_EQ(tool->stopDILRecording(&error), 0);
    ASSERT_FALSE(record.store.empty());

    MemoryWrapper source{"dil"};
    source.store = record.store;
    ASSERT_TRUE(registerIOWrapper(&source, kWrapperDILPlayback));
    config.setPositioningToolMode(kModePlaybackDIL);
    ASSERT_TRUE(initialize());
    tool->openDILPlayback(&error);
    ASSERT_TRUE(error.isOk()) << error.getCode() << " " << error.getNativeCode();
    int steps = 0;
    VPCandidate candidate;
    Uint32 playTime = 0;
    VPCandidate last;
    while (steps < 100 && tool->playStep(&candidate, &playTime)) {
        last = candidate;
        ++steps;
    }
    EXPECT_GE(steps, 5);
    EXPECT_LT(steps, 100);
    EXPECT_EQ(tool->getPlayTime(), playTime);
    EXPECT_EQ(last.position[1], lat * 100);  // the live run's last best candidate, in 1e-7 degree
    EXPECT_EQ(last.position[0], lon * 100);

    // A new build closes the playback first.
    tool->openDILPlayback(&error);
    ASSERT_TRUE(error.isOk());
    ASSERT_TRUE(initialize());
    EXPECT_FALSE(tool->playStep(static_cast<VPCandidate*>(nullptr), nullptr));
}

}  // namespace
}  // namespace veskcore
