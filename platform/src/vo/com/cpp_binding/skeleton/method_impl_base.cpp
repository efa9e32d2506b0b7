/*
 * Ties a provided method's registration to its lifetime. The port keeps a plain pointer to it, so
 * the port must outlive the method.
 */
#include "vo/com/cpp_binding/skeleton/method_impl_base.h"

#include "vo/com/cpp_binding/skeleton/pport.h"

namespace vo::com::cpp_binding::skeleton {

Method_impl_base::Method_impl_base(Pport& port, std::uint16_t method_id, bool answered_in_every_mode)
    : m_port(port), m_methodId(method_id), m_everyMode(answered_in_every_mode)
{
    // The derived part is not built yet; registration needs just the address and method_id(),
    // which is already set.
    port.register_method(*this);
}

Method_impl_base::~Method_impl_base() { m_port.deregister_method(*this); }

void Method_impl_base::reply_method(const Reply_function& reply, zu::com::runtime::Serialized_payload payload,
                                    std::uint8_t code)
{
    if (reply) {
        reply(code, std::move(payload));
    }
}

}  // namespace vo::com::cpp_binding::skeleton
