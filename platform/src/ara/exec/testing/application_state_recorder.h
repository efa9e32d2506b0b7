// Test hook of execution management: records the states the application reports.
#pragma once

#include "ara/exec/application_state.h"

#include <chrono>
#include <cstddef>
#include <vector>

namespace ara::exec::testing {

struct StateReport {
    ApplicationState state;
    std::chrono::nanoseconds time;  ///< the platform time base's time of the report
};

/// While alive, every report of any ApplicationClient is recorded here, in order.
/// Only one recorder may be alive at a time (a second one throws std::logic_error).
class ApplicationStateRecorder {
public:
    ApplicationStateRecorder();
    ~ApplicationStateRecorder();
    ApplicationStateRecorder(const ApplicationStateRecorder&) = delete;
    ApplicationStateRecorder& operator=(const ApplicationStateRecorder&) = delete;

    std::vector<StateReport> reports() const;
    /// The reported states alone, in order.
    std::vector<ApplicationState> states() const;
    /// Waits until at least `count` reports are recorded or `limit` has passed; true when they are.
    bool waitForReports(std::size_t count, std::chrono::milliseconds limit) const;
};

}  // namespace ara::exec::testing
