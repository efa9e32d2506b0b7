// The SDK's result records besides the candidates: dead-reckoned state, wheel-sensor status and
// the learned calculation values.
#pragma once

#include <cstdint>

#include "zel/common/units/Angle.h"
#include "zel/common/units/Distance.h"
#include "zel/common/units/Speed.h"
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"

namespace zel::nav::sdk::positioning {

struct DRData {
    zel::nav::middleware::interface::types::GeoPosition position;
    zel::common::units::Distance altitude;
    zel::common::units::Angle heading;
    zel::common::units::Speed speed;
    zel::common::units::Speed velocityNorth;  ///< speed x cos(heading)
    zel::common::units::Speed velocityEast;   ///< speed x sin(heading)
    zel::common::units::Speed velocityUp;
    zel::common::units::Speed speedDeviation;
    zel::common::units::Angle headingDeviation;
    zel::common::units::Distance reservedDistance1;
    zel::common::units::Distance reservedDistance2;
    std::int32_t positionAccuracy = 0;        ///< cm
    std::int64_t timeStamp = 0;               ///< ms since 1970
    std::uint64_t latency = 0;                ///< ms
    std::int32_t source = 0;                  ///< 0, 1 or 2
};

struct SensorStatusData {
    enum Wheel { kFrontLeft = 0, kFrontRight = 1, kRearLeft = 2, kRearRight = 3, kWheels = 4 };

    struct WheelStatus {
        std::uint16_t calibrationCounter = 0;
        float calibrationValue = 0.0f;
        std::int32_t unitState = 0;       ///< 0, 1 or 2
        std::int32_t processorState = 2;  ///< 0, 1 or 2
    };

    float header[3] = {0.0f, 0.0f, 0.0f};
    WheelStatus wheels[kWheels];
};

struct CalculationInfo {
    std::int32_t distancePerPulse = 0;  ///< learned distance per pulse x 1000
    std::uint16_t learnLevel = 0;
};

}  // namespace zel::nav::sdk::positioning
