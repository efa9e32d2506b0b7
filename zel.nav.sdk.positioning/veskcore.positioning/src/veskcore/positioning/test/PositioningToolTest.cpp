/*
 * Drives the positioning tool through its life: making and destroying the utility contexts,
 * building the engine from a system file, taking in time stamps and messages, and calculating. The
 * fixture supplies the tool, its configuration and the last error; initialize() builds an engine,
 * and without one the getters give neutral values and calculate() reports code 9. The drive tests
 * replay a drive up to a given time and then compare the tool's cached results with the engine's
 * own candidates and fields. The lane-match processor factory is set on the class and not on one
 * tool, so a test that changes it has to clear it again.
 */
#include "veskcore/positioning/PositioningTool.h"

#include <gtest/gtest.h>

#include "lanematching/processor/LaneMatchProcessor.h"

#include "ToolFixture.h"
#include "veskcore/positioning/Candidate.h"
#include "utmemory.h"
#include "veskcore/positioning/PositioningErrorInfo.h"
#include "vptest/recordingdoubles.h"
#include "zel/pos/vp/records/camerasensormsg.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vppl.h"

namespace veskcore {
namespace {

using test::ToolFixture;

struct ContextShape {
    char tag;
    uint32_t limit;
    bool hasLock;
};

// Checks one utility context: its memory pool's tag and limit, an error list of four records with
// traces, and whether it has a semaphore. Only the low byte of the pool's tag is compared. The
// trace names the context in a failure, since the same checks run for three of them.
void expectContext(const utUtilities_t& context, const ContextShape& shape, const char* name)
{
    SCOPED_TRACE(name);
    ASSERT_NE(context.hMem, nullptr);
    utMemStats_t stats{};
    ASSERT_EQ(utMemGetStats(context.hMem, &stats), 0);
    EXPECT_EQ(static_cast<char>(stats.ui32Tag & 0xFF), shape.tag);
    EXPECT_EQ(stats.ui32Limit, shape.limit);
    ASSERT_NE(context.hErrList, nullptr);
    EXPECT_EQ(context.hErrList->ui16MaxRecords, 4u);
    EXPECT_NE(context.hErrList->iWithTraces, 0);
    EXPECT_EQ(context.hSem != nullptr, shape.hasLock);
}

/// The code of the cause of the error's info (0 without one).
Sint32 causeCode(const Error& error)
{
    const ErrorInfo* info = error.getInfo();
    return info != nullptr && info->getCause() != nullptr ? info->getCause()->getCode() : 0;
}

// --- set-up ---

TEST_F(ToolFixture, CreateSystemMakesTheContextsOnceAndAgainAfterDestroy)
{
    EXPECT_FALSE(tool->isSystemCreated());
    Error error;
    // The second round shows that destroySystem() leaves nothing behind that keeps createSystem()
    // from building everything anew.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(tool->createSystem(&error), 0);
        ASSERT_TRUE(tool->isSystemCreated());
        expectContext(tool->getEngineUtilities(), {100, 0x200000, true}, "engine");
        expectContext(tool->getConfigUtilities(), {1, 0, true}, "configuration");
        expectContext(tool->getRuntimeUtilities(), {1, 0, true}, "runtime");
        EXPECT_EQ(tool->getSystem().GetSignature(), VP_SIG_SYSTEM);

        // A copy of the handles, so that the repeated createSystem() can be shown to keep the same
        // pool and semaphore instead of replacing them.
        const utUtilities_t first = tool->getEngineUtilities();
        ASSERT_EQ(tool->createSystem(&error), 0);  // no-op
        EXPECT_EQ(tool->getEngineUtilities().hMem, first.hMem);
        EXPECT_EQ(tool->getEngineUtilities().hSem, first.hSem);

        tool->destroySystem(&error);
        EXPECT_TRUE(error.isOk());
        EXPECT_FALSE(tool->isSystemCreated());
        EXPECT_EQ(tool->getEngineUtilities().hMem, nullptr);
        EXPECT_EQ(tool->getSystem().GetSignature(), VP_SIG_NONE);
    }
}

TEST_F(ToolFixture, BuildFromTheSystemFileLooksUpTheObjects)
{
    ASSERT_TRUE(initialize()) << lastError.getCode();
    EXPECT_FALSE(tool->isRuntimeRestored());
    ASSERT_NE(tool->getPL(), nullptr);
    ASSERT_NE(tool->getFL(), nullptr);
    // The pointers lead into the tool's own system object, so they are valid only as long as that
    // system is.
    EXPECT_EQ(tool->getPL(), &tool->getSystem().pl);
    EXPECT_EQ(tool->getFL(), &tool->getSystem().fl);
    EXPECT_TRUE(tool->isStarting());  // nothing valid seen yet
    EXPECT_EQ(tool->getSensorMode(), 1);
}

TEST_F(ToolFixture, LaneMatchProcessorComesFromTheFactory)
{
    // By default the HD lane-match processor, handed to the map matcher.
    ASSERT_TRUE(initialize());
    EXPECT_NE(std::dynamic_pointer_cast<zel::nav::sdk::positioning::lanematching::LaneMatchProcessor>(
                  tool->getLaneMatchProcessor()),
              nullptr);
    EXPECT_EQ(tool->getPL()->laneMatchProcessor, tool->getLaneMatchProcessor());

    // A factory that yields an empty pointer does not make initialize() fail; the tool prints a
    // notice and goes on without a processor. Each initialize() asks the current factory again,
    // which is why the test can switch factories on one tool.
    PositioningTool::setLaneMatchProcessorFactory([] { return PositioningTool::LaneMatchProcessorPtr(); });
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(initialize());
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Lane Match Processor is not initialized!"),
              std::string::npos);
    EXPECT_EQ(tool->getLaneMatchProcessor(), nullptr);

    vptest::CallLog calls;
    // The lambda holds calls by reference, so this factory must be replaced before calls goes out
    // of scope; the next one does that.
    PositioningTool::setLaneMatchProcessorFactory(
        [&calls] { return std::make_shared<vptest::RecordingLaneMatchProcessor>(calls); });
    ASSERT_TRUE(initialize());
    EXPECT_NE(tool->getLaneMatchProcessor(), nullptr);
    EXPECT_EQ(tool->getPL()->laneMatchProcessor, tool->getLaneMatchProcessor());

    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit the factory's type.
    PositioningTool::setLaneMatchProcessorFactory([]() -> PositioningTool::LaneMatchProcessorPtr {
        throw std::runtime_error("no lanes");
    });
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(initialize());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Positioning Tool: initializeInternal Caught exc.: no lanes\n"
                       "Lane Match Processor is not initialized!\n"),
              std::string::npos);
    EXPECT_EQ(tool->getLaneMatchProcessor(), nullptr);
    EXPECT_EQ(tool->getPL()->laneMatchProcessor, nullptr);  // the map matcher runs without one
    // The factory would otherwise outlive this test and throw in the later ones.
    PositioningTool::setLaneMatchProcessorFactory(nullptr);
}

TEST_F(ToolFixture, RefusedSystemFileLeavesNoEngineUntilAGoodBuild)
{
    struct Case {
        const char* what;
        bool longName;
        std::string text;
        Sint32 cause;  // 0: stopped without a code of its own
    };
    const Case cases[] = {
        {"name too long", true, "", 0},
        {"missing file", false, "", 8},
        {"malformed section", false, "[VP System\nGPS = x\n", 8},
    };
    // Each refusal is followed by a good build. From the second case on the tool therefore starts
    // with a working engine, and the null getPL() shows that a refused file also drops the engine
    // built before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Tested first because this case has an empty text too and would otherwise be taken for
        // the missing file.
        if (c.longName) {
            config.setConfigFile(std::wstring(300, L'n'));
        } else if (c.text.empty()) {
            config.setConfigFile(StringUtil::toWide(scratch.file("absent.ini")));
        } else {
            useSystemFile(c.text);
        }
        // The result is left unchecked on purpose of the table: what counts is that no engine
        // remains, and the codes are compared only where a cause is given.
        initialize();
        EXPECT_EQ(tool->getPL(), nullptr);
        if (c.cause != 0) {
            // The errors are nested: the outer one carries 5, and the reason, 8, is found only
            // through the cause of its info.
            EXPECT_EQ(lastError.getCode(), 5);
            EXPECT_EQ(causeCode(lastError), c.cause);
        }
        Error error;
        tool->calculate(&error);
        EXPECT_EQ(error.getCode(), 9);

        useSystemFile(test::standardSystemFile());
        ASSERT_TRUE(initialize()) << lastError.getCode();
        ASSERT_NE(tool->getPL(), nullptr);
        Error calc;
        tool->calculate(&calc);
        EXPECT_TRUE(calc.isOk()) << calc.getCode();
    }
}

// --- time stamps and calculation ---

TEST_F(ToolFixture, TimeStampsMoveForwardOrToANewBase)
{
    struct Step {
        Uint32 given;
        Uint32 expected;
    };
    // Each step builds on the stamp left by the one before. A small step back is ignored, a large
    // one is taken as a new base; the limit lies between 3000 and 6000. After the base has moved
    // to 4000, 9000 counts as forward although it is below the earlier 10000.
    const Step steps[] = {
        {10000, 10000}, {0, 10000},  // 0 is ignored
        {7000, 10000},               // 3000 back: ignored
        {4000, 4000},                // 6000 back: a new time base
        {9000, 9000},   {9000, 9000},
    };
    for (const Step& s : steps) {
        tool->updateTimestamp(s.given);
        EXPECT_EQ(tool->getLastTimestamp(), s.expected) << s.given;
    }
}

TEST_F(ToolFixture, CalculateBeforeInitializeReportsNineAndKeepsTheCaches)
{
    Error error;
    tool->calculate(&error);
    EXPECT_EQ(error.getCategory(), 7);
    EXPECT_EQ(error.getCode(), 9);
    EXPECT_EQ(error.getNativeCode(), 0);
    // Preset to values other than 0, so the zeros checked below prove that the getters write their
    // outputs even when they have nothing to report.
    Sint32 lat = -1, lon = -1, heading = -1;
    Uint32 time = 1;
    EXPECT_FALSE(tool->getLastCandidateInfo(lat, lon, heading, time));
    EXPECT_EQ(time, 0u);
    tool->getGPSPositionInfo(lat, lon, heading);
    EXPECT_EQ(lat, 0);
    EXPECT_EQ(lon, 0);
    double variance = 0, scale = 0;
    std::int16_t norm = 0;
    EXPECT_FALSE(tool->getAVScaleInfo(variance, scale, norm, time));
    EXPECT_EQ(tool->getLastCalculationTime(), 0u);
    // Here -1 and not 0 stands for no distance, since 0 would be a possible distance.
    EXPECT_EQ(tool->getCandidateGpsDistance(), -1);
    // Not starting without an engine, whereas a freshly built engine does report starting until it
    // has seen something valid.
    EXPECT_FALSE(tool->isStarting());
}

TEST_F(ToolFixture, GpsTimeMessagesSetTheGpsTime)
{
    ASSERT_TRUE(initialize());
    GPSTimeMsg time;
    // Both message types move the time stamp, but only the time message carries the GPS time. A
    // null message is ignored without an error.
    time.m_msg.ui32TimeStamp = 12000;
    time.m_msg.ui32TowMillis = 345000;
    Error error;
    tool->processMessage(&time, &error);
    EXPECT_EQ(tool->getLastTimestamp(), 12000u);
    EXPECT_EQ(tool->getGPSTime(), 345000u);
    GPSPositionMsg position;
    position.m_msg.ui32TimeStamp = 13000;
    tool->processMessage(&position, &error);
    EXPECT_EQ(tool->getLastTimestamp(), 13000u);
    EXPECT_EQ(tool->getGPSTime(), 345000u);  // another type leaves it
    tool->processMessage(nullptr, &error);
    EXPECT_TRUE(error.isOk());
}

// A camera frame arrives after the fix its calculation matches; its time stamp, taken on arrival,
// dated the best candidate up to a second of the drive after the fix.
TEST_F(ToolFixture, ACameraFrameDoesNotDateTheCalculation)
{
    ASSERT_TRUE(initialize());
    Error error;
    GPSPositionMsg position;
    position.m_msg.ui32TimeStamp = 13000;
    tool->processMessage(&position, &error);
    zel::pos::vp::CameraSensorMessage camera;
    // By the forward rule of updateTimestamp() 13900 would be accepted after 13000, so the stamp
    // can only stay because processMessage() leaves out camera messages.
    camera.m_msg.ui32TimeStamp = 13900;
    tool->processMessage(&camera, &error);
    EXPECT_EQ(tool->getLastTimestamp(), 13000u);
    position.m_msg.ui32TimeStamp = 14000;
    tool->processMessage(&position, &error);
    EXPECT_EQ(tool->getLastTimestamp(), 14000u);
}

using DriveTest = test::DriveFixture;

TEST_F(DriveTest, CalculationsFillTheCaches)
{
    ASSERT_TRUE(initialize());
    runUntil(driveConfig.startTimeMs + 20000);
    EXPECT_EQ(tool->getLastCalculationTime(), driveConfig.startTimeMs + 20000);
    Sint32 lat = 0, lon = 0, heading = 0;
    Uint32 time = 0;
    ASSERT_TRUE(tool->getLastCandidateInfo(lat, lon, heading, time));
    EXPECT_EQ(time, tool->getLastCalculationTime());
    Sint32 gpsLat = 0, gpsLon = 0, gpsHeading = 0;
    tool->getGPSPositionInfo(gpsLat, gpsLon, gpsHeading);
    EXPECT_NE(gpsLat, 0);
    EXPECT_NE(gpsLon, 0);
    VPCandidate best;
    ASSERT_TRUE(tool->getEngineCandidate(1, best));
    // The cached position is 100 times coarser than the engine's, and the engine's array holds
    // longitude at index 0 and latitude at index 1.
    EXPECT_EQ(best.position[1], lat * 100);
    EXPECT_EQ(best.position[0], lon * 100);
    Candidate framework;
    ASSERT_TRUE(tool->getEngineCandidate(1, framework));
    EXPECT_EQ(framework.getLatitude(), best.position[1]);
    EXPECT_EQ(framework.getLongitude(), best.position[0]);
    // The framework candidate replaces a probability of 0 or less by its invalid marker, so it
    // cannot be compared with the engine's value directly.
    EXPECT_EQ(framework.getProbability(), best.Probability > 0 ? best.Probability : Candidate::kInvalidProbability);
    // The call succeeds even for an index past the list and overwrites best with an empty
    // candidate. A caller has to look at Probability, not at the return value, to learn whether
    // there is one.
    ASSERT_TRUE(tool->getEngineCandidate(99, best));  // beyond the list: no candidate
    EXPECT_LT(best.Probability, 1);
    Sint32 distance = 0, delta = 0;
    tool->getDistanceInfo(distance, delta);
    EXPECT_GT(distance, 0);
}

TEST_F(DriveTest, TheCandidateConfidenceIsTheMapMatchersOwn)
{
    EXPECT_EQ(tool->getCandidateConfidence(), 0);  // no engine yet
    ASSERT_TRUE(initialize());
    runUntil(driveConfig.startTimeMs + 30000);
    PL& pl = *tool->getPL();
    // On road on a single road the fusion decision has a clear best candidate.
    EXPECT_GT(pl.m_CandidateConfidence, 0);
    EXPECT_LE(pl.m_CandidateConfidence, 1000);
    EXPECT_EQ(tool->getCandidateConfidence(), pl.m_CandidateConfidence);
    // Written straight into the engine with no calculation in between: the getter must read the
    // live field and not a cached copy.
    pl.m_CandidateConfidence = 777;  // an evaluator's code
    EXPECT_EQ(tool->getCandidateConfidence(), 777);
}

}  // namespace
}  // namespace veskcore
