// CoreFunctionParams: the cross-section and map-crossing settings of a lane-matching cycle.
#pragma once

namespace zel::nav::sdk::positioning::lanematching::core::central {

struct CoreFunctionParams {
    double orthoLength = 30.0;        ///< metres
    double orthoOffset = 1.0;         ///< metres ahead of the vehicle
    double bufferDistance = 0.00001;  ///< degrees
    double maxAngle = 20.0;           ///< degrees
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::central
