// A found service instance: its interface name, its instance text and the transport that reaches it.
#pragma once

#include "zu/com/runtime/instance_id.h"

#include <memory>
#include <string>
#include <utility>

namespace vo::com::transport {
class Transport;
}

namespace zu::com::runtime {

class Service_handle {
public:
    Service_handle(std::string service, std::string instance, std::weak_ptr<vo::com::transport::Transport> transport)
        : m_service(std::move(service)), m_instance(std::move(instance)), m_transport(std::move(transport))
    {
    }

    const std::string& service() const noexcept { return m_service; }
    Instance_id get_instance_id() const { return Instance_id(m_instance); }
    const std::string& instance() const noexcept { return m_instance; }
    /// The transport, or null once the runtime that owned it has gone.
    std::shared_ptr<vo::com::transport::Transport> transport() const { return m_transport.lock(); }

private:
    std::string m_service;
    std::string m_instance;
    std::weak_ptr<vo::com::transport::Transport> m_transport;
};

}  // namespace zu::com::runtime
