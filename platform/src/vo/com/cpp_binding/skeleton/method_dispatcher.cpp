/*
 * Passes a port's requests to a method processor between start() and stop(). Starting readies the
 * processor before the port learns of this dispatcher, and stopping goes the other way round.
 */
#include "vo/com/cpp_binding/skeleton/method_dispatcher.h"

#include "vo/com/cpp_binding/skeleton/pport.h"

namespace vo::com::cpp_binding::skeleton {

Method_dispatcher::Method_dispatcher(Pport& port, std::unique_ptr<Method_processor> processor)
    : m_port(port), m_processor(std::move(processor))
{
}

Method_dispatcher::~Method_dispatcher() { stop(); }

void Method_dispatcher::start()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started) {
            m_processor->start();
        }
        m_started = true;
    }
    m_port.set_dispatcher(this);
}

void Method_dispatcher::stop()
{
    // Waits until no request is being handed over, so none can reach the processor through this
    // dispatcher after the stop below.
    m_port.set_dispatcher(nullptr);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started) {
            return;
        }
        m_started = false;
    }
    m_processor->stop();
}

void Method_dispatcher::dispatch(Method_impl_base& method, std::uint16_t call_id, Reply_function reply,
                                 const zu::com::runtime::Serialized_payload& request)
{
    // Reply and request are copied because the call may run after this returns; the method is held
    // by reference and must outlive it.
    auto call = [&method, call_id, reply, request] { method.method_call_handler(call_id, reply, request); };
    if (!m_processor->dispatch(call) && method.answered_in_every_mode()) {
        call();
    }
}

}  // namespace vo::com::cpp_binding::skeleton
