// Decoding velocities notifications of every member present.
#include "xog/services/odometry/datatypes/OdometryTags.h"

#include "xog/services/common/tlv/TlvDecodeBench.h"

namespace {

using namespace xog::services::odometry::datatypes;

void BM_DecodeVelocities(benchmark::State& state)
{
    // All five members are set so that the sample is a full record. The two zero enum values still
    // count as present, because an optional holding 0 is not empty.
    DT_velocities_struct v;
    v.velocityType = DT_velocities_velocityType_enum(0);
    v.timestamp = 5000000;
    v.velocity = 12.5f;
    v.velocityVariance = 0.25f;
    v.confidence = DT_velocities_confidence_enum(0);
    xog::services::common::tlv::benchDecode(state, v);
}
BENCHMARK(BM_DecodeVelocities)->Arg(1)->Arg(100);

}  // namespace
