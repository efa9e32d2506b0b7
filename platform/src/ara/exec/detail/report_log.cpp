/*
 * Keeps timestamped state reports between startRecording and stopRecording, and drops reports
 * outside that span. One mutex guards the flag and the list; add wakes the waiters in waitFor.
 */
#include "ara/exec/detail/report_log.h"

#include "ara/time/slave_time_base.h"

#include <stdexcept>

namespace ara::exec::detail {

ReportLog& ReportLog::instance()
{
    static ReportLog* const log = new ReportLog();  // intentionally never destroyed
    return *log;
}

void ReportLog::add(ApplicationState state)
{
    // Read before locking, so the mutex is not held during the call to the time base.
    const auto now = ara::time::SynchronizedSlaveTimeBase().GetCurrentTime();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_recording) {
        m_reports.push_back(testing::StateReport{state, now});
        m_changed.notify_all();
    }
}

void ReportLog::startRecording()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_recording) {
        // Thrown before the list is cleared, so the running recording keeps its reports.
        throw std::logic_error("an application state recorder is already alive");
    }
    m_recording = true;
    m_reports.clear();
}

void ReportLog::stopRecording()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recording = false;
    m_reports.clear();
}

std::vector<testing::StateReport> ReportLog::reports() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reports;
}

bool ReportLog::waitFor(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before waiting, so a limit of 0 simply asks whether enough reports
    // are there, and spurious wakeups do no harm.
    return m_changed.wait_for(lock, limit, [&] { return m_reports.size() >= count; });
}

}  // namespace ara::exec::detail
