// The proxy of the Odometry service: its port and its seven fields in interface order.
#pragma once

#include "xog/services/odometry/Odometry.h"

#include "ara/com/internal/proxy/field.h"
#include "ara/com/internal/proxy/proxy.h"

namespace xog::services::odometry::proxy {

class OdometryProxy : public ara::com::internal::proxy::Proxy<Odometry> {
public:
    // The base class is constructed before any member, which is what allows port() to be called in
    // the field initialisers.
    explicit OdometryProxy(const Handle_type& handle)
        : Proxy(handle), accelerations(port()), additionalVehicleMotionInformations(port()), angularRates(port()),
          pose2D(port()), speeds(port()), velocities(port()), wheelCorrections(port())
    {
    }

    // Members are initialised in the order declared here, whatever the initialiser list says, so
    // keep the two in step when adding a field. They are destroyed in reverse order, before the
    // Proxy base from which they obtained the port.
    ara::com::internal::proxy::Field<Odometry::accelerations> accelerations;
    ara::com::internal::proxy::Field<Odometry::additionalVehicleMotionInformations> additionalVehicleMotionInformations;
    ara::com::internal::proxy::Field<Odometry::angularRates> angularRates;
    ara::com::internal::proxy::Field<Odometry::pose2D> pose2D;
    ara::com::internal::proxy::Field<Odometry::speeds> speeds;
    ara::com::internal::proxy::Field<Odometry::velocities> velocities;
    ara::com::internal::proxy::Field<Odometry::wheelCorrections> wheelCorrections;
};

}  // namespace xog::services::odometry::proxy
