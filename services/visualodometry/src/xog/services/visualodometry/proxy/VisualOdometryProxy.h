// The proxy of the VisualOdometry service: its port and its two fields.
#pragma once

#include "xog/services/visualodometry/VisualOdometry.h"

#include "ara/com/internal/proxy/field.h"
#include "ara/com/internal/proxy/proxy.h"

namespace xog::services::visualodometry::proxy {

class VisualOdometryProxy : public ara::com::internal::proxy::Proxy<VisualOdometry> {
public:
    explicit VisualOdometryProxy(const Handle_type& handle)
        : Proxy(handle), anchorPoints(port()), visualPositions(port())
    {
    }

    ara::com::internal::proxy::Field<VisualOdometry::anchorPoints> anchorPoints;
    ara::com::internal::proxy::Field<VisualOdometry::visualPositions> visualPositions;
};

}  // namespace xog::services::visualodometry::proxy
