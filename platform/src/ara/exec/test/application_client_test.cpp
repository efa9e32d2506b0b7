/*
 * Checks the path of a state report from ApplicationClient to the recorder, the log and the state
 * file, including an unset variable and a file that cannot be opened. The helpers set up and
 * remove the environment variable and the file, so the tests do not depend on each other's
 * leftovers. In each test that uses the file, StateFile comes before the client, because the
 * client reads the variable in its constructor.
 */
#include "ara/exec/application_client.h"
#include "ara/exec/testing/application_state_recorder.h"
#include "ara/log/capture.h"
#include "ara/time/manual_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using ara::exec::ApplicationClient;
using ara::exec::ApplicationState;
using ara::exec::testing::ApplicationStateRecorder;
using ara::log::LogLevel;

namespace {

// A file that cannot be opened gives an empty list, the same as an empty file.
std::vector<std::string> fileLines(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Sets the state file variable for one test and removes the variable and the file afterwards.
class StateFile {
public:
    explicit StateFile(std::string path) : m_path(std::move(path))
    {
        // The client appends, so lines left by an earlier run would otherwise be counted with the
        // new ones.
        std::remove(m_path.c_str());
        ::setenv(ara::exec::kStateFileVariable, m_path.c_str(), 1);
    }
    ~StateFile()
    {
        ::unsetenv(ara::exec::kStateFileVariable);
        std::remove(m_path.c_str());
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

TEST(ApplicationClient, RunningAndTerminatingAreRecordedInOrderInMemoryAndInTheFile)
{
    StateFile stateFile(::testing::TempDir() + "exec_states.txt");
    ara::time::testing::ManualTime clock;
    ara::log::testing::CaptureSink sink;
    ApplicationStateRecorder recorder;

    ApplicationClient client;
    clock.setMilliseconds(1000);
    client.ReportApplicationState(ApplicationState::kRunning);
    clock.setMilliseconds(2500);
    client.ReportApplicationState(ApplicationState::kTerminating);

    // Reporting is synchronous, so both reports are already there and a limit of 0 is enough.
    ASSERT_TRUE(recorder.waitForReports(2, std::chrono::milliseconds(0)));
    const auto reports = recorder.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].state, ApplicationState::kRunning);
    // Report times are in nanoseconds; chrono converts units when comparing, so 1000 ms equals
    // 1,000,000,000 ns.
    EXPECT_EQ(reports[0].time, std::chrono::milliseconds(1000));
    EXPECT_EQ(reports[1].state, ApplicationState::kTerminating);
    EXPECT_EQ(reports[1].time, std::chrono::milliseconds(2500));
    EXPECT_EQ(fileLines(stateFile.path()), (std::vector<std::string>{"kRunning", "kTerminating"}));
    EXPECT_EQ(sink.texts("AEXM"),
              (std::vector<std::string>{"ReportApplicationState kRunning", "ReportApplicationState kTerminating"}));
}

TEST(ApplicationClient, WithoutTheSettingNoFileIsWrittenAndReportsAreStillRecorded)
{
    ::unsetenv(ara::exec::kStateFileVariable);
    ApplicationStateRecorder recorder;
    ApplicationClient client;
    client.ReportApplicationState(ApplicationState::kRunning);
    EXPECT_EQ(recorder.states(), std::vector<ApplicationState>{ApplicationState::kRunning});
}

TEST(ApplicationClient, UnwritableStateFileIsLoggedAndTheReportStillCounts)
{
    // An ofstream does not create directories, so opening the file fails as long as this folder
    // does not exist.
    StateFile stateFile(::testing::TempDir() + "no_such_folder/exec_states.txt");
    ara::log::testing::CaptureSink sink;
    ApplicationStateRecorder recorder;
    ApplicationClient client;
    client.ReportApplicationState(ApplicationState::kRunning);
    EXPECT_EQ(recorder.states(), std::vector<ApplicationState>{ApplicationState::kRunning});
    // The expected text has one blank before the path, because the log joins the arguments of a
    // statement with a blank.
    EXPECT_EQ(sink.count("AEXM", LogLevel::kError, "cannot append the application state to " + stateFile.path()),
              1u);
}

TEST(ApplicationStateRecorder, RecordsOnlyWhileAliveAndAllowsOneAtATime)
{
    ApplicationClient client;
    client.ReportApplicationState(ApplicationState::kRunning);  // no recorder: not kept
    ApplicationStateRecorder recorder;
    // The constructor throws, so no destructor runs for the second recorder and the first one goes
    // on recording.
    EXPECT_THROW(ApplicationStateRecorder(), std::logic_error);
    EXPECT_TRUE(recorder.states().empty());
    // Nothing was reported since the recorder started, so the wait runs out after 1 ms.
    EXPECT_FALSE(recorder.waitForReports(1, std::chrono::milliseconds(1)));
    // The enum has a fixed underlying type, so 7 is a valid value of it although no enumerator has
    // it.
    EXPECT_STREQ(ara::exec::applicationStateName(static_cast<ApplicationState>(7)), "unknown");
}

}  // namespace
