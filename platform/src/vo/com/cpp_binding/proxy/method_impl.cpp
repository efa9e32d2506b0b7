/*
 * Records replies whose payload could not be deserialised; the caller's future gets its exception
 * separately, whether or not this trace is written.
 */
#include "vo/com/cpp_binding/proxy/method_impl.h"

namespace vo::com::cpp_binding::proxy::detail {

namespace {

constexpr const char* kReplyErrorIncident = "Method_call_response_deserialize_exception";

}  // namespace

void trace_reply_error(const transport::Instance_address& address, std::uint16_t method, const char* text)
{
    // Checked first, so a disabled level costs no building of the JSON record.
    if (trace_enabled(ara::log::LogLevel::kError)) {
        Incident(kReplyErrorIncident)
            .service(address.service)
            .instance(address.instance)
            .add("method_id", method)
            .data("string", text)
            .write(ara::log::LogLevel::kError);
    }
}

}  // namespace vo::com::cpp_binding::proxy::detail
