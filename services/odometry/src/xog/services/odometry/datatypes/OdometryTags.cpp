/*
 * Gives callers the tag table of each odometry record type without naming the template behind it.
 * Every accessor just forwards to tlv::getTagList for its record and keeps no state here, so the
 * tables change with the tlvLayout functions.
 */
#include "xog/services/odometry/datatypes/OdometryTags.h"

namespace xog::services::odometry::datatypes {

tlv::TagList accelerationsTags()
{
    return tlv::getTagList<DT_accelerations_struct>();
}
tlv::TagList additionalVehicleMotionInformationsTags()
{
    return tlv::getTagList<DT_additionalVehicleMotionInformations_struct>();
}
tlv::TagList angularRatesTags()
{
    return tlv::getTagList<DT_angularRates_struct>();
}
tlv::TagList pose2DTags()
{
    return tlv::getTagList<DT_pose2D_struct>();
}
tlv::TagList speedsTags()
{
    return tlv::getTagList<DT_speeds_struct>();
}
tlv::TagList velocitiesTags()
{
    return tlv::getTagList<DT_velocities_struct>();
}
tlv::TagList wheelCorrectionsTags()
{
    return tlv::getTagList<DT_wheelCorrections_struct>();
}

}  // namespace xog::services::odometry::datatypes
