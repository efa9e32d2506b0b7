/*
 * Binds a proxy to one found service instance by fetching the transport and the runtime core once,
 * at construction. The index checks compare against the counts in the interface description and
 * throw rather than return a result.
 */
#include "vo/com/cpp_binding/proxy/rport.h"

#include "vo/com/exceptions.h"

#include <string>

namespace vo::com::cpp_binding::proxy {

namespace {

constexpr const char* kConstructedIncident = "Service_proxy_constructed";

}  // namespace

Rport::Rport(const zu::com::runtime::Service_handle& handle, Interface_description description)
    : m_address{handle.service(), handle.instance()},
      m_transport(handle.transport()),
      m_core(runtime::Component_singleton::core()),
      m_description(description)
{
    // Runs after the member initialisers, so an exception from core() comes before this one.
    if (!m_transport) {
        throw Service_not_available_exception();
    }
    if (trace_enabled(ara::log::LogLevel::kInfo)) {
        incident(kConstructedIncident).write(ara::log::LogLevel::kInfo);
    }
}

void Rport::check_event(std::uint16_t index) const
{
    // Indexes count from 0: with 3 events, 0 to 2 pass and 3 throws.
    if (index >= m_description.events) {
        throw Invalid_argument_exception("No event " + std::to_string(index) + " in " + m_address.service);
    }
}

void Rport::check_method(std::uint16_t index) const
{
    if (index >= m_description.methods) {
        throw Invalid_argument_exception("No method " + std::to_string(index) + " in " + m_address.service);
    }
}

Incident Rport::incident(const char* id) const
{
    Incident result(id);
    result.service(m_address.service).instance(m_address.instance);
    return result;
}

}  // namespace vo::com::cpp_binding::proxy
