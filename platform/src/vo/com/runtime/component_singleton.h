// The communication runtime of the process: thread pools, service finder and transport. Made once,
// first in main, destroyed last; binding objects that outlive it stay safe to use and destroy.
#pragma once

#include "vo/com/runtime/runtime_settings.h"
#include "vo/com/runtime/service_finder.h"
#include "vo/com/runtime/thread_pool_factory.h"

#include <chrono>
#include <memory>
#include <string>

namespace vo::com::runtime {

/// What the binding objects keep of the runtime; it outlives the runtime while they hold it.
struct Runtime_core {
    std::shared_ptr<Thread_pool_factory> pools;
    std::shared_ptr<transport::Transport> transport;
    std::shared_ptr<Service_finder> finder;
    Runtime_settings::Clock clock;
};

class Component_singleton {
public:
    /// `name` names the application to the platform; `deployment` asks for a deployment read from
    /// the platform's configuration, which the stand-in does not have (the flag is kept only).
    /// Throws Illegal_state_exception while another runtime exists.
    Component_singleton(std::string name, bool deployment, Runtime_settings settings = {});
    /// Closes the transport (pending calls fail with 0xFF) and stops the thread pools.
    ~Component_singleton();
    Component_singleton(const Component_singleton&) = delete;
    Component_singleton& operator=(const Component_singleton&) = delete;

    /// These throw Illegal_state_exception when no runtime exists.
    static std::shared_ptr<Thread_pool_factory> get_thread_pool_factory();
    static std::shared_ptr<Service_finder> get_service_finder();
    static std::shared_ptr<Runtime_core> core();

    const std::string& name() const noexcept { return m_name; }

private:
    std::string m_name;
    std::shared_ptr<Runtime_core> m_core;
};

}  // namespace vo::com::runtime
