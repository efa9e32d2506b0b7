// The proxy of the required time-master service.
#pragma once

#include "xog/services/time/proxy/Time.h"

#include "ara/com/internal/proxy/field.h"
#include "ara/com/internal/proxy/proxy.h"

namespace xog::services::time::proxy {

class TimeProxy : public ara::com::internal::proxy::Proxy<Time> {
public:
    // The base class is constructed before the members, so port() can be called here to attach
    // both fields to the same port.
    explicit TimeProxy(const Handle_type& handle) : Proxy(handle), timeSettings(port()), times(port()) {}

    ara::com::internal::proxy::Field<Time::timeSettings> timeSettings;
    ara::com::internal::proxy::Field<Time::times> times;
};

}  // namespace xog::services::time::proxy
