// Base of a generated service proxy: owns the required port to one found instance.
#pragma once

#include "vo/com/cpp_binding/interface_description.h"
#include "vo/com/cpp_binding/proxy/proxy_impl.h"
#include "vo/com/cpp_binding/proxy/rport.h"

#include <memory>

namespace ara::com::internal::proxy {

// Builds the required port from the found instance's handle and the description of Service, and
// hands it out by reference. A proxy field keeps a pointer to that port. As a base class member
// the port is destroyed after the members of a derived proxy, so it outlives them.
template <typename Service>
class Proxy : public vo::com::cpp_binding::proxy::Proxy_impl<Service> {
public:
    using Handle_type = zu::com::runtime::Service_handle;

    explicit Proxy(const Handle_type& handle)
        : m_port(std::make_unique<vo::com::cpp_binding::proxy::Rport>(
              handle, vo::com::cpp_binding::description_of<Service>()))
    {
    }
    virtual ~Proxy() = default;
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    vo::com::cpp_binding::proxy::Rport& port() noexcept { return *m_port; }

private:
    std::unique_ptr<vo::com::cpp_binding::proxy::Rport> m_port;
};

}  // namespace ara::com::internal::proxy
