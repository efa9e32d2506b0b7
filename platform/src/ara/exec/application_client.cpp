/*
 * Passes each reported state to three places in turn: the log, the in-memory ReportLog and, if one
 * is set, the state file. The file name is read once, when the client is constructed, so a later
 * change of the variable does not affect that client.
 */
#include "ara/exec/application_client.h"

#include "ara/exec/detail/report_log.h"
#include "ara/log/logging.h"

#include <cstdlib>
#include <fstream>

namespace ara::exec {

const char* const kStateFileVariable = "POS_EXEC_STATE_FILE";

namespace {

constexpr const char* kContextId = "AEXM";
constexpr const char* kContextDescription = "Execution management";

ara::log::Logger& context()
{
    static ara::log::Logger& logger = ara::log::CreateLogger(kContextId, kContextDescription);
    return logger;
}

struct StateName {
    ApplicationState state;
    const char* name;
};

constexpr StateName kStateNames[] = {
    {ApplicationState::kRunning, "kRunning"},
    {ApplicationState::kTerminating, "kTerminating"},
};

}  // namespace

const char* applicationStateName(ApplicationState state) noexcept
{
    for (const auto& entry : kStateNames) {
        if (entry.state == state) {
            return entry.name;
        }
    }
    return "unknown";
}

ApplicationClient::ApplicationClient()
{
    // getenv returns null for an unset variable, and a std::string must not be assigned null.
    if (const char* file = std::getenv(kStateFileVariable)) {
        m_stateFile = file;
    }
}

void ApplicationClient::ReportApplicationState(ApplicationState state)
{
    const char* name = applicationStateName(state);
    context().LogInfo() << "ReportApplicationState" << name;
    detail::ReportLog::instance().add(state);
    if (m_stateFile.empty()) {
        return;
    }
    // Opened anew in append mode for each report, so earlier lines stay and no file is held open
    // between reports.
    std::ofstream file(m_stateFile, std::ios::app);
    file << name << '\n';
    // Flushing first makes a failed write show in the stream state tested next.
    file.flush();
    if (!file) {
        context().LogError() << "cannot append the application state to" << m_stateFile;
    }
}

}  // namespace ara::exec
