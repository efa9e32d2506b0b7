// Test support: GNSS positions and odometry motions as the clients hand them on.
#pragma once

#include "xog/services/gnss/datatypes/DT_positions_struct.h"
#include "xog/services/odometry/client/MotionStruct.h"

#include <cstdint>
#include <optional>

namespace app_testing {

inline xog::services::gnss::datatypes::DT_positions_struct gnssAt(double lat, double lon,
                                                                 std::optional<float> course = std::nullopt,
                                                                 std::uint32_t seconds = 1000)
{
    using xog::services::gnss::datatypes::ValueType;
    xog::services::gnss::datatypes::DT_positions_struct p;
    p.latitude = lat;
    p.latitudeValueType = ValueType::PhysicalValue;
    p.longitude = lon;
    p.longitudeValueType = ValueType::PhysicalValue;
    p.preciseLocalTimeSeconds = seconds;
    p.preciseLocalTimeSecondsValueType = ValueType::PhysicalValue;
    p.preciseLocalTimeNanoseconds = 0u;
    p.preciseLocalTimeNanosecondsValueType = ValueType::PhysicalValue;
    if (course) {
        p.yawAngle = *course;
        p.yawAngleValueType = ValueType::PhysicalValue;
    }
    return p;
}

inline odometryClient::MotionStruct motionAt(std::uint64_t timeUs, float velocity, double x = 0.0)
{
    odometryClient::MotionStruct m;
    m.timestamp = timeUs;
    m.velocities.timestamp = timeUs;
    m.velocities.velocity = velocity;
    m.velocities.velocityVariance = 0.01f;
    m.pose2D.timestamp = timeUs;
    m.pose2D.positionX = x;
    m.pose2D.positionXVariance = 0.01f;
    return m;
}

}  // namespace app_testing
