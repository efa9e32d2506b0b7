// The proxy of the required GNSS service.
#pragma once

#include "xog/services/gnss/proxy/GNSS.h"

#include "ara/com/internal/proxy/field.h"
#include "ara/com/internal/proxy/proxy.h"

namespace xog::services::gnss::proxy {

// Needs a handle of a found GNSS service; a field can be used for as long as this proxy lives.
class GNSSProxy : public ara::com::internal::proxy::Proxy<GNSS> {
public:
    // The base is built from the handle first, because port() belongs to it; the three fields then
    // bind to that one port in declaration order.
    explicit GNSSProxy(const Handle_type& handle)
        : Proxy(handle), posGnssSatInfos(port()), positions(port()), positionsQuality(port())
    {
    }

    ara::com::internal::proxy::Field<GNSS::posGnssSatInfos> posGnssSatInfos;
    ara::com::internal::proxy::Field<GNSS::positions> positions;
    ara::com::internal::proxy::Field<GNSS::positionsQuality> positionsQuality;
};

}  // namespace xog::services::gnss::proxy
