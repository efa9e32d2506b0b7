// Shared state of the execution-management stand-in: where reports go while a recorder lives.
#pragma once

#include "ara/exec/testing/application_state_recorder.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace ara::exec::detail {

class ReportLog {
public:
    /// The process-wide log; never destroyed.
    static ReportLog& instance();

    void add(ApplicationState state);

    void startRecording();
    void stopRecording();
    std::vector<testing::StateReport> reports() const;
    bool waitFor(std::size_t count, std::chrono::milliseconds limit) const;

private:
    ReportLog() = default;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_recording = false;
    std::vector<testing::StateReport> m_reports;
};

}  // namespace ara::exec::detail
