// The proxy of the Lvm2 service: its port and its eight fields.
#pragma once

#include "xog/services/lvm2/Lvm2.h"

#include "ara/com/internal/proxy/field.h"
#include "ara/com/internal/proxy/proxy.h"

namespace xog::services::lvm2::proxy {

class Lvm2Proxy : public ara::com::internal::proxy::Proxy<Lvm2> {
public:
    // The base is constructed from the handle before any member, which is why port() can already
    // be called for each field in the initialiser list. All eight fields are built on the port of
    // this one proxy.
    explicit Lvm2Proxy(const Handle_type& handle)
        : Proxy(handle),
          automatedParkingLayer(port()),
          dynamicContentLayer(port()),
          egoPositionLayer(port()),
          laneLayer(port()),
          linkLayerLongRange(port()),
          linkLayerShortRange(port()),
          positioningObjectsLayer(port()),
          timezoneInformation(port())
    {
    }

    // Initialisation follows the order of declaration here, whatever the order of the
    // constructor's list, so a new field goes to the same place in both.
    ara::com::internal::proxy::Field<Lvm2::automatedParkingLayer> automatedParkingLayer;
    ara::com::internal::proxy::Field<Lvm2::dynamicContentLayer> dynamicContentLayer;
    ara::com::internal::proxy::Field<Lvm2::egoPositionLayer> egoPositionLayer;
    ara::com::internal::proxy::Field<Lvm2::laneLayer> laneLayer;
    ara::com::internal::proxy::Field<Lvm2::linkLayerLongRange> linkLayerLongRange;
    ara::com::internal::proxy::Field<Lvm2::linkLayerShortRange> linkLayerShortRange;
    ara::com::internal::proxy::Field<Lvm2::positioningObjectsLayer> positioningObjectsLayer;
    ara::com::internal::proxy::Field<Lvm2::timezoneInformation> timezoneInformation;
};

}  // namespace xog::services::lvm2::proxy
