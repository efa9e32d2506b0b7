// The skeleton side of the data-identifier and InitMonitor calls: decode the request, call the
// implementation, answer from its future with code 0, the application error's code, or 0x80 when
// the request could not be decoded or the call failed; with the binding's traces.
#pragma once

#include "xog/services/diag/wire/OutputEncoding.h"

#include "ara/log/common.h"
#include "vo/com/cpp_binding/application_error_exception.h"
#include "vo/com/cpp_binding/incident.h"
#include "vo/com/cpp_binding/shared_payload.h"
#include "vo/com/cpp_binding/skeleton/method_impl_base.h"
#include "vo/com/cpp_binding/skeleton/pport.h"
#include "zu/com/future.h"
#include "zu/com/runtime/serialized_payload.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

namespace diagnosisService::calls {

inline constexpr std::uint8_t kCompleted = 0x00;
inline constexpr std::uint8_t kNotOk = 0x80;
inline constexpr int kNoReplyFunctionError = 10;

/// Where a call came in: the port, the method and the call id, for the traces.
struct CallSite {
    vo::com::cpp_binding::skeleton::Pport& port;
    std::uint16_t methodId;
    std::uint16_t callId;
};

/// "Method_call_request_err" with error code 10: the request came without a reply function.
void traceMissingReply(const CallSite& site);
/// "Method_call_request_process" at verbose level with one entry of `type`.
void traceRequest(const CallSite& site, const char* type, const nlohmann::json& value);
/// "Method_call_response_tx" at debug level; `data` of `type` when `type` is not null.
void traceResponse(const CallSite& site, std::uint8_t code, const char* type, const nlohmann::json& data);
/// "Exception: " and the error's text, or the text for a null one.
std::string exceptionText(const std::exception& error);

/// Answers one request. `decode(request)` gives the argument (raising std::exception on bad
/// bytes), `traceArgument(argument)` its trace value, `call(argument)` the implementation's future;
/// `replySize` is the room of the Read reply buffer.
template <typename Output, typename Decode, typename TraceArgument, typename Call>
void handleCall(const CallSite& site, vo::com::cpp_binding::skeleton::Reply_function reply,
                const zu::com::runtime::Serialized_payload& request, std::size_t replySize, Decode decode,
                TraceArgument traceArgument, Call call)
{
    using vo::com::cpp_binding::trace_enabled;
    using vo::com::cpp_binding::skeleton::Method_impl_base;
    if (!reply) {
        traceMissingReply(site);
        return;
    }
    try {
        auto argument = decode(request);
        if (trace_enabled(ara::log::LogLevel::kVerbose)) {
            traceRequest(site, "undefined_type", traceArgument(argument));
        }
        zu::com::Future<Output> future = call(argument);
        future.then([site, reply, replySize](zu::com::Future<Output> done) {
            auto buffer = vo::com::cpp_binding::get_shared_payload(std::is_void_v<Output> ? 0 : replySize);
            try {
                if constexpr (std::is_void_v<Output>) {
                    done.get();
                    traceResponse(site, kCompleted, nullptr, {});
                } else {
                    const Output output = done.get();
                    xog::services::diag::wire::encodeOutput(output, *buffer);
                    if (trace_enabled(ara::log::LogLevel::kDebug)) {
                        traceResponse(site, kCompleted, "generated_type", xog::services::diag::wire::traceOutput(output));
                    }
                }
            } catch (const vo::com::cpp_binding::Application_error_exception& error) {
                auto errorBuffer = vo::com::cpp_binding::get_shared_payload(replySize);
                error.serialize(*errorBuffer);
                if (trace_enabled(ara::log::LogLevel::kDebug)) {
                    traceResponse(site, error.error_code(), "string", exceptionText(error));
                }
                Method_impl_base::reply_method(reply, errorBuffer, error.error_code());
                return;
            }
            Method_impl_base::reply_method(reply, buffer, kCompleted);
        });
    } catch (const std::exception& error) {
        if (trace_enabled(ara::log::LogLevel::kVerbose)) {
            traceRequest(site, "string", error.what());
        }
        Method_impl_base::reply_method(reply, {}, kNotOk);
    }
}

}  // namespace diagnosisService::calls
