/*
 * Binds the InitMonitor call of a diagnostic monitor skeleton to the shared handleCall, which
 * decodes the reason byte, passes it to the skeleton and answers from the future it returns.
 */
#include "xog/services/diag/skeleton/HandlerRegistration.h"

namespace diagnosisService::calls {

void registerInitMonitorHandler(vo::dm::dem::skeleton::DiagnosticMonitorSkeleton& skeleton)
{
    using vo::com::cpp_binding::skeleton::Reply_function;
    using vo::dm::types::InitMonitorReasonType;
    using zu::com::runtime::Serialized_payload;
    constexpr std::uint16_t kMethod = vo::dm::dem::DiagnosticMonitor::InitMonitor::kIndex;
    // The handler keeps a reference to the skeleton, so the skeleton must outlive every call that
    // reaches it.
    skeleton.registerInitMonitorHandler(
        kMethod, [&skeleton](std::uint16_t callId, Reply_function reply, const Serialized_payload& request) {
            // The reply size is 0 because InitMonitor has no output to encode.
            calls::handleCall<void>(
                {skeleton.impl().port(), kMethod, callId}, std::move(reply), request, 0,
                [](const Serialized_payload& r) {
                    return xog::services::diag::wire::decodeInitMonitorReason(r.data(), r.size());
                },
                [](InitMonitorReasonType reason) { return nlohmann::json(static_cast<unsigned>(reason)); },
                [&skeleton](InitMonitorReasonType reason) { return skeleton.InitMonitor(reason); });
        });
}

}  // namespace diagnosisService::calls
