/*
 * Handles monitor initialisation for one diagnostic event by calling back into the owning service.
 * setService() has to run before a request arrives, since the handled reasons dereference that
 * pointer.
 */
#include "xog/services/diag/service/DiagnosticMonitorServiceSkelImpl.h"

#include "xog/services/diag/service/diagnosisServiceImpl.h"

#include "ara/log/logging.h"

#include <string>

namespace diagnosisService {

namespace {

using vo::dm::types::InitMonitorReasonType;

constexpr const char* kInitMonitorText = "DiagnosticMonitor::InitMonitor for service ";
constexpr const char* kClearText = ") reason is kClear";
constexpr const char* kRestartText = ") reason is kRestart OR kReenabled";

}  // namespace

// The base gets the id as decimal text, so 0x83D100 becomes instance "8638720". A later
// setDfccId() changes the id used in calls and logs, but not this instance name.
DiagnosticMonitorServiceSkelImpl::DiagnosticMonitorServiceSkelImpl(DFCCId id)
    : DiagnosticMonitorSkeleton(std::to_string(id), vo::com::cpp_binding::Method_call_processing_mode::kParallel),
      dfccId(id)
{
}

zu::com::Future<void> DiagnosticMonitorServiceSkelImpl::InitMonitor(InitMonitorReasonType reason)
{
    // Leaves the parenthesis open; the reason texts close it.
    const auto head = [this] { return kInitMonitorText + std::to_string(dfccId) + "(" + dfccName(dfccId); };
    switch (reason) {
    case InitMonitorReasonType::kClear:
        service->getLogger().LogInfo() << head() + kClearText;
        // Clearing comes first so that the report follows the reset.
        service->clearMonitor(dfccId);
        service->reportStatusChange(dfccId);
        break;
    case InitMonitorReasonType::kRestart:
    case InitMonitorReasonType::kReenabled:
        service->getLogger().LogInfo() << head() + kRestartText;
        service->reportStatusChange(dfccId);
        break;
    default:
        break;
    }
    // Unhandled reasons also complete successfully.
    return zu::com::make_ready_future();
}

}  // namespace diagnosisService
