// Hands a port's incoming method calls to its processor while started.
#pragma once

#include "vo/com/cpp_binding/skeleton/method_impl_base.h"
#include "vo/com/cpp_binding/skeleton/method_processors.h"

#include <memory>
#include <mutex>

namespace vo::com::cpp_binding::skeleton {

class Pport;

class Method_dispatcher {
public:
    Method_dispatcher(Pport& port, std::unique_ptr<Method_processor> processor);
    ~Method_dispatcher();
    Method_dispatcher(const Method_dispatcher&) = delete;
    Method_dispatcher& operator=(const Method_dispatcher&) = delete;

    void start();
    /// Calls not yet started are dropped (they stay unanswered); running ones are waited for.
    void stop();

    /// Runs a call of `method`: through the processor, or at once on this thread when the
    /// processor dispatches nothing and the method is answered in every mode.
    void dispatch(Method_impl_base& method, std::uint16_t call_id, Reply_function reply,
                  const zu::com::runtime::Serialized_payload& request);

private:
    Pport& m_port;
    std::unique_ptr<Method_processor> m_processor;
    std::mutex m_mutex;
    bool m_started = false;
};

}  // namespace vo::com::cpp_binding::skeleton
