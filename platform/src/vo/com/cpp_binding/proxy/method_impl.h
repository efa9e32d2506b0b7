// A proxy method (or field getter/setter) of the generated form (README): a call sends the
// serialised arguments and returns a future that the one reply completes.
#pragma once

#include "vo/com/cpp_binding/incident.h"
#include "vo/com/cpp_binding/proxy/rport.h"
#include "vo/com/cpp_binding/reply_errors.h"
#include "vo/com/exceptions.h"
#include "zu/com/future.h"
#include "zu/com/runtime/serialized_payload.h"

#include <exception>
#include <memory>
#include <type_traits>

namespace vo::com::cpp_binding::proxy {

namespace detail {

template <typename M, typename = void>
struct Has_error_factory : std::false_type {};
template <typename M>
struct Has_error_factory<M, std::void_t<decltype(M::make_error(std::uint8_t{}, std::declval<const zu::com::runtime::Serialized_payload&>()))>>
    : std::true_type {};

/// Incident of a reply that could not be read.
void trace_reply_error(const transport::Instance_address& address, std::uint16_t method, const char* text);

}  // namespace detail

template <typename M>
class Method_impl {
public:
    using Output = typename M::Output;

    explicit Method_impl(Rport& port) : m_port(port) { port.check_method(M::kIndex); }

    /// Throws Service_not_available_exception at once when the instance is not offered; the
    /// future holds the output, the application error of the reply's code, or the binding's
    /// exception for that code (a reply that cannot be read gives Transport_exception 0x8A).
    template <typename... Args>
    zu::com::Future<Output> operator()(const Args&... args)
    {
        const auto& transport = m_port.transport();
        if (!transport->is_available(m_port.address())) {
            throw Service_not_available_exception();
        }
        transport::Bytes request;
        if constexpr (sizeof...(Args) > 0) {
            M::serialize_request(request, args...);
        }
        auto promise = std::make_shared<zu::com::Promise<Output>>();
        auto future = promise->get_future();
        const auto& address = m_port.address();
        transport->request(address, M::kIndex, std::move(request),
                           [promise, address](std::uint8_t code, transport::Bytes bytes) {
                               complete(*promise, address, code, zu::com::runtime::Serialized_payload(std::move(bytes)));
                           });
        return future;
    }

private:
    static void complete(zu::com::Promise<Output>& promise, const transport::Instance_address& address, std::uint8_t code,
                         const zu::com::runtime::Serialized_payload& payload)
    {
        if (code != transport::kOk) {
            if constexpr (detail::Has_error_factory<M>::value) {
                try {
                    if (auto error = M::make_error(code, payload)) {
                        promise.set_exception(std::move(error));
                        return;
                    }
                } catch (...) {
                    promise.set_exception(std::current_exception());
                    return;
                }
            }
            promise.set_exception(reply_code_error(code));
            return;
        }
        if constexpr (std::is_void_v<Output>) {
            promise.set_value();
        } else {
            try {
                promise.set_value(M::deserialize_reply(payload));
            } catch (const std::exception& e) {
                detail::trace_reply_error(address, M::kIndex, e.what());
                promise.set_exception(reply_code_error(transport::kMalformedMessage));
            }
        }
    }

    Rport& m_port;
};

}  // namespace vo::com::cpp_binding::proxy
