/*
 * Writes the trace incidents that handleCall emits around a call, and builds the text for a caught
 * error. The incidents come from the port of the call site and carry its method id; request and
 * response also carry the call id, so the two can be matched in the trace.
 */
#include "xog/services/diag/skeleton/MethodCallHandling.h"

namespace diagnosisService::calls {

namespace {

constexpr const char* kRequestProcessIncident = "Method_call_request_process";
constexpr const char* kRequestErrIncident = "Method_call_request_err";
constexpr const char* kResponseTxIncident = "Method_call_response_tx";
constexpr const char* kExceptionPrefix = "Exception: ";
constexpr const char* kNullWhatText = "what() returned null ptr";

}  // namespace

void traceMissingReply(const CallSite& site)
{
    if (!vo::com::cpp_binding::trace_enabled(ara::log::LogLevel::kError)) {
        return;
    }
    site.port.incident(kRequestErrIncident)
        .add("method_id", site.methodId)
        .add("error_code", kNoReplyFunctionError)
        .write(ara::log::LogLevel::kError);
}

// The level is not checked here: handleCall asks for verbose first, so the JSON value is not even
// built when tracing is off.
void traceRequest(const CallSite& site, const char* type, const nlohmann::json& value)
{
    site.port.incident(kRequestProcessIncident)
        .add("method_id", site.methodId)
        .add("call_id", site.callId)
        .data(type, value)
        .write(ara::log::LogLevel::kVerbose);
}

void traceResponse(const CallSite& site, std::uint8_t code, const char* type, const nlohmann::json& data)
{
    if (!vo::com::cpp_binding::trace_enabled(ara::log::LogLevel::kDebug)) {
        return;
    }
    auto incident = site.port.incident(kResponseTxIncident);
    incident.add("method_id", site.methodId).add("call_id", site.callId).add("error_code", code);
    // A completed void call passes a null type and is traced without a data entry.
    if (type != nullptr) {
        incident.data(type, data);
    }
    incident.write(ara::log::LogLevel::kDebug);
}

std::string exceptionText(const std::exception& error)
{
    // Building a string from a null pointer is undefined, so a null text is replaced before it is
    // appended.
    const char* text = error.what();
    return std::string(kExceptionPrefix) + (text != nullptr ? text : kNullWhatText);
}

}  // namespace diagnosisService::calls
