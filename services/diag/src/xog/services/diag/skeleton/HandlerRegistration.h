// Registers the wire-form handlers of the calls with a skeleton: Cancel and Read of a
// data-identifier skeleton, InitMonitor of a diagnostic monitor.
#pragma once

#include "xog/services/diag/did/DidInterface.h"
#include "xog/services/diag/skeleton/MethodCallHandling.h"
#include "xog/services/diag/wire/RequestDecoding.h"

#include "vo/dm/dem/skeleton/diagnostic_monitor_skeleton.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace diagnosisService::calls {

/// Registers Cancel and Read of a data-identifier skeleton with the handlers of the wire form.
template <typename Skeleton>
void registerDidHandlers(Skeleton& skeleton)
{
    using Interface = typename Skeleton::InterfaceType;
    using xog::services::diag::did::MetaInfo;
    using vo::com::cpp_binding::skeleton::Reply_function;
    using zu::com::runtime::Serialized_payload;
    const auto decode = [](const Serialized_payload& request) {
        return xog::services::diag::wire::decodeMetaInfo(request.data(), request.size());
    };
    const auto trace = [](const MetaInfo& map) { return nlohmann::json(map); };
    skeleton.registerCancelHandler(
        Interface::Cancel::kIndex,
        [&skeleton, decode, trace](std::uint16_t callId, Reply_function reply, const Serialized_payload& request) {
            calls::handleCall<void>({skeleton.impl().port(), Interface::Cancel::kIndex, callId}, std::move(reply),
                                    request, 0, decode, trace, [&skeleton](const MetaInfo& map) {
                                        return skeleton.Cancel(map);
                                    });
        });
    skeleton.registerReadHandler(
        Interface::Read::kIndex,
        [&skeleton, decode, trace](std::uint16_t callId, Reply_function reply, const Serialized_payload& request) {
            calls::handleCall<typename Interface::Read::Output>(
                {skeleton.impl().port(), Interface::Read::kIndex, callId}, std::move(reply), request,
                Interface::kReplySize, decode, trace, [&skeleton](const MetaInfo& map) { return skeleton.Read(map); });
        });
}

/// Registers InitMonitor (method 0) of a monitor skeleton; it calls the skeleton's InitMonitor.
void registerInitMonitorHandler(vo::dm::dem::skeleton::DiagnosticMonitorSkeleton& skeleton);

}  // namespace diagnosisService::calls
