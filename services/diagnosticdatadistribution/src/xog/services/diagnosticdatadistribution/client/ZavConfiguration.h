// The pose-graph fusion configuration decoded from adaptation record 1501. The six input fields
// and `useMarginalization` keep the received byte: 0 is off, any other value on (2 stays 2).
#pragma once

#include <cstdint>

namespace diagDataDistClient {

struct ZavConfiguration {
    std::uint8_t useMarginalization = 0;
    std::uint8_t globalPoseTimeAlignment = 0;
    std::uint8_t numAbsolutePoseSources = 0;
    std::uint8_t odometrySources = 0;
    std::uint8_t numOptimizerIterations = 0;
    std::uint8_t optimizationAlgorithm = 0;
    std::uint8_t cameraOdometryInput = 0;
    std::uint8_t laneMarkingsInput = 0;
    std::uint8_t odometryInput = 0;
    std::uint8_t mapInput = 0;
    std::uint8_t gnssInput = 0;
    std::uint8_t cameraPositionInput = 0;
    float sigmaBoundaryForOutliers = 0.0f;
    std::uint8_t verbosity = 0;
    std::uint16_t intervalLengthOptimizableVertices = 0;
    std::uint32_t maxNumOptimizableVertices = 0;
};

}  // namespace diagDataDistClient
