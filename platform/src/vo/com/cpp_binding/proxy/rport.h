// Required port: a proxy's link to one found service instance over the runtime's transport.
#pragma once

#include "vo/com/cpp_binding/incident.h"
#include "vo/com/cpp_binding/interface_description.h"
#include "vo/com/runtime/component_singleton.h"
#include "vo/com/transport/transport.h"
#include "zu/com/runtime/service_handle.h"

#include <memory>

namespace vo::com::cpp_binding::proxy {

class Rport {
public:
    /// Throws Service_not_available_exception when the handle's runtime has gone and
    /// Illegal_state_exception when no runtime exists.
    Rport(const zu::com::runtime::Service_handle& handle, Interface_description description);
    Rport(const Rport&) = delete;
    Rport& operator=(const Rport&) = delete;

    const transport::Instance_address& address() const noexcept { return m_address; }
    const std::shared_ptr<transport::Transport>& transport() const noexcept { return m_transport; }
    const std::shared_ptr<runtime::Runtime_core>& core() const noexcept { return m_core; }
    Interface_description description() const noexcept { return m_description; }

    /// Throws Invalid_argument_exception when the description has no event `index`.
    void check_event(std::uint16_t index) const;
    /// Throws Invalid_argument_exception when the description has no method `index`.
    void check_method(std::uint16_t index) const;

    /// Header of an incident about this port: its service and instance.
    Incident incident(const char* id) const;

private:
    transport::Instance_address m_address;
    std::shared_ptr<transport::Transport> m_transport;
    std::shared_ptr<runtime::Runtime_core> m_core;
    Interface_description m_description;
};

}  // namespace vo::com::cpp_binding::proxy
