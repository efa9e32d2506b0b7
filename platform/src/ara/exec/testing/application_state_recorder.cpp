/*
 * Opens a recording in the process-wide ReportLog on construction and ends it on destruction; the
 * queries in between read that log. The recorder itself holds no data.
 */
#include "ara/exec/testing/application_state_recorder.h"

#include "ara/exec/detail/report_log.h"

namespace ara::exec::testing {

ApplicationStateRecorder::ApplicationStateRecorder() { detail::ReportLog::instance().startRecording(); }

// Ending the recording also clears it, so results must be fetched while the recorder is alive.
ApplicationStateRecorder::~ApplicationStateRecorder() { detail::ReportLog::instance().stopRecording(); }

std::vector<StateReport> ApplicationStateRecorder::reports() const { return detail::ReportLog::instance().reports(); }

std::vector<ApplicationState> ApplicationStateRecorder::states() const
{
    std::vector<ApplicationState> states;
    for (const auto& report : reports()) {
        states.push_back(report.state);
    }
    return states;
}

bool ApplicationStateRecorder::waitForReports(std::size_t count, std::chrono::milliseconds limit) const
{
    return detail::ReportLog::instance().waitFor(count, limit);
}

}  // namespace ara::exec::testing
