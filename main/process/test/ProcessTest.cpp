// The pos process as a child: its start, its signals, its end and its exit codes.
#include "PosChild.h"

#include "ara/stm/request_socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace process_testing {
namespace {

constexpr const char* kEndLines[] = {"destroying app.", "delay before destroying runtime.", "destroying runtime.",
                                     "exiting main."};

/// True when the pieces appear in the text in this order.
template <typename Pieces>
bool inOrder(const std::string& text, const Pieces& pieces)
{
    std::size_t at = 0;
    for (const auto& item : pieces) {
        const std::string piece(item);
        at = text.find(piece, at);
        if (at == std::string::npos) {
            return false;
        }
        at += piece.size();
    }
    return true;
}

constexpr const char* kSignalLine = "posApplication::signalHandler, received sigId =";
constexpr const char* kStorageFile = "POS_Key_Value_Port.json";

/// Writes the storage file of the child with these boolean keys.
void writeStorage(const PosChild& pos, const std::vector<std::pair<std::string, bool>>& keys)
{
    std::ofstream file(pos.storageFolder() / kStorageFile);
    file << "{\"formatVersion\": 1, \"values\": {";
    const char* separator = "";
    for (const auto& [key, value] : keys) {
        file << separator << "\"" << key << "\": {\"type\": \"bool\", \"value\": " << (value ? "true" : "false") << "}";
        separator = ", ";
    }
    file << "}}";
}

/// Starts the child and waits until its application runs.
void startRunning(PosChild& pos)
{
    pos.start();
    ASSERT_TRUE(pos.waitForState("kRunning")) << pos.log();
}

/// Ends the child with SIGTERM and expects the orderly end.
void expectOrderlyEnd(PosChild& pos)
{
    pos.signal(SIGTERM);
    EXPECT_EQ(pos.waitForExit(), 0) << pos.log();
    EXPECT_TRUE(inOrder(pos.log(), kEndLines)) << pos.log();
}

TEST(PosProcess, SigtermEndsTheRunInOrderWithExitCodeZero)
{
    PosChild pos;
    pos.start();
    ASSERT_TRUE(pos.waitForState("kRunning")) << pos.log();
    ASSERT_TRUE(pos.waitForLog("POS application started. Version")) << pos.log();
    pos.signal(SIGTERM);
    EXPECT_EQ(pos.waitForExit(), 0) << pos.log();
    const std::string log = pos.log();
    EXPECT_TRUE(inOrder(log, kEndLines)) << log;
    EXPECT_NE(log.find("posApplication::signalHandler, received sigId = 15 , starting gracefull shutdown procedure"),
              std::string::npos)
        << log;
    EXPECT_TRUE(pos.waitForState("kTerminating", 0ms));
    EXPECT_EQ(log.find("Close POS application with return code"), std::string::npos);
}

TEST(PosProcess, AThrowingApplicationConstructorEndsWithCode104)
{
    PosChild pos;
    // Test builds of the state-management stand-in refuse this instance: the application's last
    // member, its state-management client, throws.
    pos.setEnvironment("POS_STM_REFUSED_INSTANCE", "POS__KIRO1_Sys_Adaptive_01_instance1");
    pos.start();
    EXPECT_EQ(pos.waitForExit(), 104) << pos.log();
    const std::string log = pos.log();
    const std::vector<std::string> fatal = {
        "Fatal error in application, not handled exception caught: ",
        "state management refuses the component POS__KIRO1_Sys_Adaptive_01_instance1",
        " Exiting application with return value ", "104 ."};
    EXPECT_TRUE(inOrder(log, fatal)) << log;
    EXPECT_EQ(log.find("destroying app."), std::string::npos);
    EXPECT_EQ(log.find("kRunning"), std::string::npos);
}

TEST(PosProcess, SigusrOneThenTwoForbidsThenAllowsStoringAndTheRunGoesOn)
{
    PosChild pos;
    startRunning(pos);
    pos.signal(SIGUSR1);
    ASSERT_TRUE(pos.waitForLog("Database: storing forbidden")) << pos.log();
    pos.signal(SIGUSR2);
    ASSERT_TRUE(pos.waitForLog("Database: storing allowed")) << pos.log();
    const std::string log = pos.log();
    const std::vector<std::string> order = {
        "received sigId = 10 , switching to state 'kPrepSD'", "componentStateChangeRequest newState =  kPrepSD",
        "Database: storing forbidden", "received sigId = 12 , switching to state 'kOn'",
        "componentStateChangeRequest newState =  kOn", "Database: storing allowed"};
    EXPECT_TRUE(inOrder(log, order)) << log;
    EXPECT_TRUE(pos.running());
    EXPECT_EQ(log.find("destroying app."), std::string::npos);
    expectOrderlyEnd(pos);
}

TEST(PosProcess, TheRequestSocketCarriesOutBothStatesWithTheirConfirmations)
{
    PosChild pos;
    const std::string folder = (pos.folder() / "stm").string();
    pos.setEnvironment(ara::stm::kRequestSocketFolderVariable, folder);
    startRunning(pos);
    const std::string socket = folder + "/" + ara::stm::kRequestSocketName;
    EXPECT_EQ(ara::stm::sendStateRequest(socket, "kPrepSD"), "confirmed kPrepSD seq 1 result 0") << pos.log();
    EXPECT_EQ(ara::stm::sendStateRequest(socket, "kOff"), "refused: only kOn and kPrepSD are taken");
    EXPECT_EQ(ara::stm::sendStateRequest(socket, "kOn"), "confirmed kOn seq 2 result 0") << pos.log();
    EXPECT_TRUE(inOrder(pos.log(), std::vector<std::string>{"Database: storing forbidden", "Database: storing allowed"}));
    expectOrderlyEnd(pos);
    EXPECT_FALSE(std::filesystem::exists(socket));
}

TEST(PosProcess, ASignalAfterTheApplicationIsGoneDoesNothing)
{
    PosChild pos;
    startRunning(pos);
    pos.signal(SIGTERM);
    ASSERT_TRUE(pos.waitForLog("delay before destroying runtime.")) << pos.log();
    pos.signal(SIGUSR1);
    pos.signal(SIGINT);
    EXPECT_EQ(pos.waitForExit(), 0) << pos.log();
    EXPECT_EQ(pos.countInLog(kSignalLine), 1u) << pos.log();
    EXPECT_EQ(pos.countInLog("componentStateChangeRequest"), 0u) << pos.log();
    EXPECT_TRUE(inOrder(pos.log(), kEndLines)) << pos.log();
}

TEST(PosProcess, ADamagedStorageFileIsKeptAsideWithOneWarningAndTheDefaultsRun)
{
    PosChild pos;
    { std::ofstream(pos.storageFolder() / kStorageFile) << "{\"formatVersion\": 1, \"values\": {\"zavEnabled\": "; }
    startRunning(pos);
    ASSERT_TRUE(pos.waitForLog("ZAV submodule is disabled and will not be started")) << pos.log();
    const std::string log = pos.log();
    std::string keptAs;
    for (const auto& entry : std::filesystem::directory_iterator(pos.storageFolder())) {
        if (entry.path().filename().string().rfind("POS_Key_Value_Port.json.damaged-", 0) == 0) {
            keptAs = entry.path().string();
        }
    }
    ASSERT_FALSE(keptAs.empty());
    const std::string damaged = (pos.storageFolder() / kStorageFile).string();
    const std::vector<std::string> warning = {"warn: Storage file damaged: ", damaged + ": ", "; kept as " + keptAs,
                                              "; a new storage starts in its place: every setting is at its default"};
    EXPECT_TRUE(inOrder(log, warning)) << log;
    EXPECT_EQ(pos.countInLog("Storage file damaged: "), 1u) << log;
    EXPECT_EQ(log.find("initdata-Key_Value_Port.json file should be fixed"), std::string::npos) << log;
    expectOrderlyEnd(pos);
    // The run's storage is a new one: the next start finds no damaged file.
    EXPECT_TRUE(std::filesystem::exists(keptAs));
}

TEST(PosProcess, HangupQuitAndInterruptEndTheRunLikeTerminate)
{
    for (const int number : {SIGHUP, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(number);
        PosChild pos;
        startRunning(pos);
        pos.signal(number);
        EXPECT_EQ(pos.waitForExit(), 0) << pos.log();
        const std::string log = pos.log();
        EXPECT_TRUE(inOrder(log, kEndLines)) << log;
        EXPECT_NE(log.find(std::string(kSignalLine) + " " + std::to_string(number) +
                           " , starting gracefull shutdown procedure"),
                  std::string::npos)
            << log;
    }
}

TEST(PosProcess, ATerminateBeforeTheApplicationExistsEndsTheRunOnceItIsBuilt)
{
    PosChild pos;
    pos.start();
    // The banner comes before the communication runtime, the storage and the application.
    ASSERT_TRUE(pos.waitForLog("POS application started. Version", 1, kWaitLimit)) << pos.log();
    pos.signal(SIGTERM);
    EXPECT_EQ(pos.waitForExit(), 0) << pos.log();
    const std::string log = pos.log();
    EXPECT_TRUE(inOrder(log, kEndLines)) << log;
    EXPECT_NE(log.find(std::string(kSignalLine) + " 15 , starting gracefull shutdown procedure"), std::string::npos)
        << log;
}

// A supervisor that starts pos with the process signals blocked closes the loader's window: an end
// signal sent at the exec waits for the signal thread and ends the run in order.
TEST(PosProcess, AnEndSignalAtTheExecOfAPosStartedWithTheSignalsBlockedEndsTheRunInOrder)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        PosChild pos;
        pos.start(true);
        pos.signal(signal);
        EXPECT_EQ(pos.waitForExit(), 0) << "signal " << signal << ": " << pos.log();
        const std::string log = pos.log();
        EXPECT_TRUE(inOrder(log, kEndLines)) << log;
        EXPECT_NE(log.find(std::string(kSignalLine) + " " + std::to_string(signal)), std::string::npos) << log;
    }
}

// Output whose reader has gone (a closed terminal, a pipe into a pager that quit) fails its writes
// and ends nothing: SIGPIPE killed pos at its first line.
TEST(PosProcess, AnOutputWhoseReaderHasGoneLeavesTheRunGoingAndItsEndInOrder)
{
    PosChild pos;
    pos.start(false, true);
    ASSERT_TRUE(pos.waitForState("kRunning"));
    EXPECT_TRUE(pos.running());
    pos.signal(SIGTERM);
    EXPECT_EQ(pos.waitForExit(), 0);
    EXPECT_TRUE(pos.waitForState("kTerminating", 0ms));
}

// A time base a hundred times slower than real time (a replay at 0.01, which the time base takes)
// stretches the run's cycles, not its end: the pose-graph thread's sleep of a cycle, or of the
// wait while the pose graph is off, ends with the stop.
TEST(PosProcess, ASlowTimeBaseDoesNotHoldUpTheEnd)
{
    for (const bool poseGraph : {false, true}) {
        SCOPED_TRACE(poseGraph ? "pose graph on" : "pose graph off");
        PosChild pos;
        pos.setEnvironment("POS_TIME_RATE", "0.01");
        writeStorage(pos, {{"zavEnabled", poseGraph}});
        startRunning(pos);
        ASSERT_TRUE(pos.waitForLog(poseGraph ? "setting calculation interval to "
                                             : "ZAV submodule is disabled and will not be started"))
            << pos.log();
        expectOrderlyEnd(pos);  // within the wait limit: the sleeps took 50 and 100 s
    }
}

// A storage folder that is not there is made, with a warning naming it: every setting then
// starts at its default, and the log says why.
TEST(PosProcess, AMissingStorageFolderIsNamedInAWarning)
{
    PosChild pos;
    std::filesystem::remove_all(pos.storageFolder());
    startRunning(pos);
    const std::string warning = "warn: Storage folder not found, made it empty, every setting starts at its default: " +
                                pos.storageFolder().string();
    EXPECT_EQ(pos.countInLog(warning), 1u) << pos.log();
    EXPECT_TRUE(std::filesystem::is_directory(pos.storageFolder()));
    expectOrderlyEnd(pos);
}

// A deployment that never ends (a device) is refused at its bound, naming the file, and the run
// ends at once with the start-up's failure; a SIGTERM sent meanwhile does not wait for it.
TEST(PosProcess, AnEndlessDeploymentFileIsRefusedAtItsBound)
{
    PosChild pos;
    pos.setEnvironment("POS_SOMEIP_DEPLOYMENT", "/dev/zero");
    pos.start();
    ASSERT_TRUE(pos.waitForLog("POS application started. Version")) << pos.log();
    pos.signal(SIGTERM);
    EXPECT_EQ(pos.waitForExit(), 104) << pos.log();
    EXPECT_EQ(pos.countInLog("SOME/IP deployment: /dev/zero: larger than 1048576 bytes"), 1u) << pos.log();
}

// With POS_LOG_FILE the platform log goes to that file, set aside at its size, no more files kept
// than the count.
TEST(PosProcess, TheLogFilesKeepToTheirSizeAndCount)
{
    PosChild pos;
    const std::filesystem::path file = pos.folder() / "platform.log";
    pos.setEnvironment("POS_LOG_FILE", file.string());
    pos.setEnvironment("POS_LOG_FILE_SIZE", "4096");
    pos.setEnvironment("POS_LOG_FILES", "3");
    startRunning(pos);
    pos.signal(SIGTERM);
    EXPECT_EQ(pos.waitForExit(), 0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(pos.folder())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("platform.log", 0) == 0) {
            names.push_back(name);
            EXPECT_LE(entry.file_size(), 4096u) << name;  // the run's lines are shorter than a file
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"platform.log", "platform.log.1", "platform.log.2"}));
    std::ifstream newest(file);
    const std::string last((std::istreambuf_iterator<char>(newest)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(inOrder(last, std::vector<std::string>{"delay before destroying runtime.", "exiting main."})) << last;
    EXPECT_EQ(pos.log().find("exiting main."), std::string::npos) << "the log goes to its file, not to standard error";
}

TEST(PosProcess, ADamagedEngineFileIsNamedWithItsLineAndTheRunGoesOn)
{
    PosChild pos;
    writeStorage(pos, {{"sdkPositioningEnabled", true}});
    std::ofstream(pos.folder() / "vp.ini") << "[VP System]\nGPS = Trimble GPS\n\n[VP SYS\n\n[VP PL]\n\n[VP FL]\n\n"
                                              "[VP DIL]\n\n[Trimble GPS]\nVPBUFFERSIZE = 50\n";
    startRunning(pos);
    ASSERT_TRUE(pos.waitForLog("enter phmClientImpl::init()")) << pos.log();
    const std::string log = pos.log();
    const std::string line = "Engine configuration file not read, the engine is not built: vp.ini: line 4: "
                             "section header without ']': [VP SYS";
    EXPECT_EQ(pos.countInLog(line), 1u) << log;
    EXPECT_TRUE(pos.running());
    expectOrderlyEnd(pos);
}

TEST(PosProcess, WithoutTheEngineConfigurationTheSdkReportsItsFailedStartAndTheRunGoesOn)
{
    PosChild pos;
    writeStorage(pos, {{"sdkPositioningEnabled", true}});
    ASSERT_FALSE(std::filesystem::exists(pos.folder() / "vp.ini"));
    startRunning(pos);
    ASSERT_TRUE(pos.waitForLog("ZAV submodule is disabled and will not be started")) << pos.log();
    const std::string log = pos.log();
    const std::vector<std::string> order = {"SDKPositioning is enabled.", "PosSysSrv: pre  initPos",
                                            "PosSysSrv: Failed to init. positioning in POS-HX!!",
                                            "PosSysSrv: post StartPos", "enter phmClientImpl::init()"};
    EXPECT_TRUE(inOrder(log, order)) << log;
    EXPECT_EQ(pos.countInLog("Engine configuration file not read, the engine is not built: vp.ini: file not found"),
              1u)
        << log;
    EXPECT_TRUE(pos.running());
    expectOrderlyEnd(pos);
    EXPECT_NE(pos.log().find("Positioning::closeDB"), std::string::npos);
}

TEST(PosProcess, TheEnginesOwnErrorOutputReachesTheLog)
{
    PosChild pos;
    writeStorage(pos, {{"sdkPositioningEnabled", true}});
    // Well formed, but a key the engine refuses in its section.
    std::ofstream(pos.folder() / "vp.ini") << "[VP System]\nGPS = Trimble GPS\n[VP SYS]\n[VP PL]\n[VP FL]\n"
                                              "[VP DIL]\nVPBUFFERSIZE = 10\n[Trimble GPS]\nVPBUFFERSIZE = 50\n";
    startRunning(pos);
    ASSERT_TRUE(pos.waitForLog("enter phmClientImpl::init()")) << pos.log();
    EXPECT_NE(pos.log().find("VPEH error:"), std::string::npos) << pos.log();
    expectOrderlyEnd(pos);
}

}  // namespace
}  // namespace process_testing
