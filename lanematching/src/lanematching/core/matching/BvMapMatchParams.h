// BvMapMatchParams: the weights of the camera-line to map-boundary costs and the marking-type
// cost table (row: camera marking type, column: map marking type).
#pragma once

#include <array>
#include <cstdint>

namespace zel::nav::sdk::positioning::lanematching::core::matching {

inline constexpr std::size_t kCameraMarkingTypes = 12;
inline constexpr std::size_t kMapMarkingTypes = 26;
using MarkingTypeCosts = std::array<std::array<double, kMapMarkingTypes>, kCameraMarkingTypes>;

/// The table: 3.0 but where a camera type matches map types.
MarkingTypeCosts defaultMarkingTypeCosts();

struct BvMapMatchParams {
    double distanceWeight = 6.0;
    double typeWeight = 1.0;
    double angleWeight = 40.0;
    double orderWeight = 20.0;
    double fifthScalar = 2.0;  ///< not read
    double acceptanceFactor = 15.0;
    double rejectionPenalty = 5.0;
    int32_t positionCostMode = 1;
    double shiftWeight = 2.0;
    double weightExponent = -1.6;
    MarkingTypeCosts markingTypeCosts = defaultMarkingTypeCosts();
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::matching
