// The codec and received-sample trace of the seven odometry fields, generated here once for every
// user of the interface.
#include "xog/services/odometry/Odometry.h"

XOG_TLV_INSTANTIATE_ELEMENT(xog::services::odometry::datatypes::DT_accelerations_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::odometry::datatypes::DT_additionalVehicleMotionInformations_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::odometry::datatypes::DT_angularRates_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::odometry::datatypes::DT_pose2D_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::odometry::datatypes::DT_speeds_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::odometry::datatypes::DT_velocities_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::odometry::datatypes::DT_wheelCorrections_struct);
