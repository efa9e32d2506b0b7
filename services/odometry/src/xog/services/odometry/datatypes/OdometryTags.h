// The tag-table accessors of the odometry record types: each table built once,
// on first use.
#pragma once

#include "xog/services/odometry/datatypes/DT_accelerations_struct.h"
#include "xog/services/odometry/datatypes/DT_additionalVehicleMotionInformations_struct.h"
#include "xog/services/odometry/datatypes/DT_angularRates_struct.h"
#include "xog/services/odometry/datatypes/DT_pose2D_struct.h"
#include "xog/services/odometry/datatypes/DT_speeds_struct.h"
#include "xog/services/odometry/datatypes/DT_velocities_struct.h"
#include "xog/services/odometry/datatypes/DT_wheelCorrections_struct.h"

#include "xog/services/common/tlv/TlvTag.h"

namespace xog::services::odometry::datatypes {

/// The tag table of `DT_accelerations_struct`.
tlv::TagList accelerationsTags();
/// The tag table of `DT_additionalVehicleMotionInformations_struct`.
tlv::TagList additionalVehicleMotionInformationsTags();
/// The tag table of `DT_angularRates_struct`.
tlv::TagList angularRatesTags();
/// The tag table of `DT_pose2D_struct`.
tlv::TagList pose2DTags();
/// The tag table of `DT_speeds_struct`.
tlv::TagList speedsTags();
/// The tag table of `DT_velocities_struct`.
tlv::TagList velocitiesTags();
/// The tag table of `DT_wheelCorrections_struct`.
tlv::TagList wheelCorrectionsTags();

}  // namespace xog::services::odometry::datatypes
