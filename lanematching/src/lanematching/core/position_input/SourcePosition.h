// SourcePosition and PositionPredictor: a position sample of one source and the predictor's
// smoothing and blending values.
#pragma once

#include <cstdint>

#include "lanematching/LaneMatchRecords.h"

namespace zel::nav::sdk::positioning::lanematching::core::position_input {

struct SourcePosition {
    double longitude = 0.0;  ///< degrees
    double latitude = 0.0;   ///< degrees
    double heading = 0.0;    ///< compass degrees
    double speed = 0.0;      ///< metres per second
    int64_t timestamp = 0;   ///< milliseconds; 0: never set
};

struct PositionPredictor {
    double headingOffset = kNaN;  ///< smoothed heading(source 1) - heading(source 3), (-180, 180]
    double offsetWeight = 0.9;    ///< weight of the previous offset
    double blendExponent = 1.0;
    double blendFactor = 0.0;     ///< share of the track projection in the position
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::position_input
