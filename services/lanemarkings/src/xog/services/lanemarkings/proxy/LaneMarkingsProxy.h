// The proxy of the LaneMarkings service: its port and its two fields.
#pragma once

#include "xog/services/lanemarkings/LaneMarkings.h"

#include "ara/com/internal/proxy/field.h"
#include "ara/com/internal/proxy/proxy.h"

namespace xog::services::lanemarkings::proxy {

class LaneMarkingsProxy : public ara::com::internal::proxy::Proxy<LaneMarkings> {
public:
    explicit LaneMarkingsProxy(const Handle_type& handle) : Proxy(handle), lines(port()), scenarios(port()) {}

    ara::com::internal::proxy::Field<LaneMarkings::lines> lines;
    ara::com::internal::proxy::Field<LaneMarkings::scenarios> scenarios;
};

}  // namespace xog::services::lanemarkings::proxy
