// One diagnostic monitor instance of the diagnosis service: InitMonitor clears or re-reports the
// monitor's verdict; the service sends its MonitorAction events.
#pragma once

#include "xog/services/diag/service/DFCCId.h"

#include "vo/dm/dem/skeleton/diagnostic_monitor_skeleton.h"
#include "zu/com/future.h"

namespace diagnosisService {

class diagnosisServiceImpl;

class DiagnosticMonitorServiceSkelImpl : public vo::dm::dem::skeleton::DiagnosticMonitorSkeleton {
public:
    /// Instance: the id in decimal; parallel method calls.
    explicit DiagnosticMonitorServiceSkelImpl(DFCCId id);

    /// kClear: clear, then report; kRestart and kReenabled: report; any other reason: nothing.
    zu::com::Future<void> InitMonitor(vo::dm::types::InitMonitorReasonType reason) override;

    void setService(diagnosisServiceImpl* owner) noexcept { service = owner; }
    void setDfccId(DFCCId id) noexcept { dfccId = id; }

private:
    diagnosisServiceImpl* service = nullptr;
    DFCCId dfccId;
};

}  // namespace diagnosisService
