// CameraLaneLine: one lane line of a camera frame as lane matching receives it (a polynomial in
// the vehicle's frame with its codes and quality).
#pragma once

#include <cstdint>
#include <vector>

namespace zel::nav::sdk::positioning::lanematching {

struct CameraLaneLine {
    static constexpr uint8_t kNoLine = 255;

    uint8_t markingType = 7;
    uint8_t colour = 5;
    int32_t curvature = 0;      ///< 0.00001 per metre
    int32_t curvatureRate = 0;  ///< 0.000001 per square metre
    uint16_t quality = 50;      ///< thousandths; 0: unusable
    uint8_t lineId = kNoLine;
    uint16_t reserved1 = 0;
    int16_t lateralOffset = 0;  ///< millimetres, positive to the left
    int32_t reserved2 = 10;
};

/// The lines of one camera frame.
using CameraLaneLines = std::vector<CameraLaneLine>;

}  // namespace zel::nav::sdk::positioning::lanematching
