// A provided method (or field getter/setter): the binding hands each request to its handler,
// which answers through reply_method.
#pragma once

#include "zu/com/runtime/serialized_payload.h"

#include <cstdint>
#include <functional>

namespace vo::com::cpp_binding::skeleton {

/// Sends the reply of one request; only the first reply counts. Empty when the caller wants none.
using Reply_function = std::function<void(std::uint8_t code, zu::com::runtime::Serialized_payload payload)>;

class Pport;

class Method_impl_base {
public:
    /// Registers with `port` under `method_id`; `answered_in_every_mode`: the method is answered
    /// also by a dispatcher that dispatches nothing itself (a field getter answered from its buffer).
    Method_impl_base(Pport& port, std::uint16_t method_id, bool answered_in_every_mode = false);
    virtual ~Method_impl_base();
    Method_impl_base(const Method_impl_base&) = delete;
    Method_impl_base& operator=(const Method_impl_base&) = delete;

    virtual void method_call_handler(std::uint16_t call_id, Reply_function reply,
                                     const zu::com::runtime::Serialized_payload& request) = 0;

    /// Sends `payload` with `code` through `reply`; nothing when `reply` is empty.
    static void reply_method(const Reply_function& reply, zu::com::runtime::Serialized_payload payload,
                             std::uint8_t code);

    std::uint16_t method_id() const noexcept { return m_methodId; }
    bool answered_in_every_mode() const noexcept { return m_everyMode; }
    Pport& port() const noexcept { return m_port; }

private:
    Pport& m_port;
    const std::uint16_t m_methodId;
    const bool m_everyMode;
};

/// A method of the generated form whose requests go to a handler given at construction.
template <typename M>
class Method_impl : public Method_impl_base {
public:
    using Handler = std::function<void(std::uint16_t call_id, Reply_function reply,
                                       const zu::com::runtime::Serialized_payload& request)>;

    Method_impl(Pport& port, std::uint16_t method_id, Handler handler)
        : Method_impl_base(port, method_id), m_handler(std::move(handler))
    {
    }

    void method_call_handler(std::uint16_t call_id, Reply_function reply,
                             const zu::com::runtime::Serialized_payload& request) override
    {
        m_handler(call_id, std::move(reply), request);
    }

private:
    Handler m_handler;
};

}  // namespace vo::com::cpp_binding::skeleton
