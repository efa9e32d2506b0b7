// Fuzz target: a payload decoded as the sample of every field of the Odometry
// service; what decodes is written again and reads back to the same bytes.
#include "xog/services/odometry/Odometry.h"
#include "xog/services/odometry/datatypes/OdometryTags.h"

#include "xog/services/common/tlv/TlvRoundTrip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace xog::services::odometry::datatypes;
    xog::services::common::tlv::checkRoundTrips<DT_accelerations_struct, DT_additionalVehicleMotionInformations_struct,
                                                DT_angularRates_struct, DT_pose2D_struct, DT_speeds_struct,
                                                DT_velocities_struct, DT_wheelCorrections_struct>(data, size);
    return 0;
}
