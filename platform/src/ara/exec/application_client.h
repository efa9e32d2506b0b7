// Execution management's client in the application: the application reports its states here.
#pragma once

#include "ara/exec/application_state.h"

#include <string>

namespace ara::exec {

/// Environment variable naming a file to which every report is appended as one line (the
/// state's name), so that a test running the whole process can follow its states.
extern const char* const kStateFileVariable;

class ApplicationClient {
public:
    /// Reads the state file setting; an unset or empty variable means no file.
    ApplicationClient();
    ApplicationClient(const ApplicationClient&) = delete;
    ApplicationClient& operator=(const ApplicationClient&) = delete;

    /// Logs the report, hands it to a live ApplicationStateRecorder and appends it to the state
    /// file. A file that cannot be written is logged as an error; the report itself never fails.
    void ReportApplicationState(ApplicationState state);

private:
    std::string m_stateFile;
};

}  // namespace ara::exec
