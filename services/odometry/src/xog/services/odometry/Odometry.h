// The required service Odometry (interface version 3.0): seven fields, each a vector of one
// odometry record type, numbered in alphabetical order.
#pragma once

#include "xog/services/odometry/datatypes/OdometryTags.h"

#include "xog/services/common/event/TlvField.h"
#include "xog/services/common/tlv/TlvInstances.h"

#include <cstdint>

namespace xog::services::odometry {

struct Odometry {
    static constexpr const char* kName = "xog::services::odometry::Odometry";
    // One event for each of the seven field structs below, whose indexes have to stay below this
    // count.
    static constexpr std::uint16_t kEventCount = 7;
    static constexpr std::uint16_t kMethodCount = 7;

    // Passes the one index to TlvField twice, so a field uses the same number in both places:
    // accelerations, for example, becomes TlvField<DT_accelerations_struct, 0, 0>.
    template <typename Element, std::uint16_t Index> using Field = common::TlvField<Element, Index, Index>;

    // A derived struct instead of an alias gives the field a type of its own, which can be named
    // as Odometry::accelerations. The index constant comes from the datatypes headers, where it
    // stands beside the record's member table.
    struct accelerations : Field<datatypes::DT_accelerations_struct, datatypes::kAccelerationsEventIndex> {};
    struct additionalVehicleMotionInformations : Field<datatypes::DT_additionalVehicleMotionInformations_struct,
                                                       datatypes::kAdditionalVehicleMotionInformationsEventIndex> {};
    struct angularRates : Field<datatypes::DT_angularRates_struct, datatypes::kAngularRatesEventIndex> {};
    struct pose2D : Field<datatypes::DT_pose2D_struct, datatypes::kPose2DEventIndex> {};
    struct speeds : Field<datatypes::DT_speeds_struct, datatypes::kSpeedsEventIndex> {};
    struct velocities : Field<datatypes::DT_velocities_struct, datatypes::kVelocitiesEventIndex> {};
    struct wheelCorrections : Field<datatypes::DT_wheelCorrections_struct, datatypes::kWheelCorrectionsEventIndex> {};
};

}  // namespace xog::services::odometry

// The codec of their elements is generated once, in Odometry.cpp.
XOG_TLV_EXTERN_ELEMENT(xog::services::odometry::datatypes::DT_accelerations_struct);
// This list and the instantiations in Odometry.cpp name the same seven record types and have to
// change together.
XOG_TLV_EXTERN_ELEMENT(xog::services::odometry::datatypes::DT_additionalVehicleMotionInformations_struct);
XOG_TLV_EXTERN_ELEMENT(xog::services::odometry::datatypes::DT_angularRates_struct);
XOG_TLV_EXTERN_ELEMENT(xog::services::odometry::datatypes::DT_pose2D_struct);
XOG_TLV_EXTERN_ELEMENT(xog::services::odometry::datatypes::DT_speeds_struct);
XOG_TLV_EXTERN_ELEMENT(xog::services::odometry::datatypes::DT_velocities_struct);
XOG_TLV_EXTERN_ELEMENT(xog::services::odometry::datatypes::DT_wheelCorrections_struct);
