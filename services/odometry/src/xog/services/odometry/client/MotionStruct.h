// The merged odometry record: one element of each of the four subscribed fields, all with the
// same time stamp, handed to the application's odometry consumer.
#pragma once

#include "xog/services/odometry/datatypes/OdometryTags.h"

#include <cstdint>

namespace odometryClient {

struct MotionStruct {
    std::uint64_t timestamp = 0;  // microseconds
    xog::services::odometry::datatypes::DT_velocities_struct velocities;
    xog::services::odometry::datatypes::DT_angularRates_struct angularRates;
    xog::services::odometry::datatypes::DT_pose2D_struct pose2D;
    xog::services::odometry::datatypes::DT_additionalVehicleMotionInformations_struct
        additionalVehicleMotionInformations;
};

}  // namespace odometryClient
