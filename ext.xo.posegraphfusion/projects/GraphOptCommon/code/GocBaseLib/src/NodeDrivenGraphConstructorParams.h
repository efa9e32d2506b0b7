// Parameters of the node-driven graph constructor: sources, sample ages and time alignment.
#pragma once

#include "BaseGraphConstructorParams.h"

#include <cstdint>

namespace goc::lib {

class NodeDrivenGraphConstructorParams : public BaseGraphConstructorParams {
public:
    ~NodeDrivenGraphConstructorParams() override = default;

    bool useOdometryForNodes = false;      ///< carry the previous vertex forward by odometry
    std::int32_t odometrySrcsCnt = 1;      ///< at most 10
    std::int32_t globalPoseSrcsCnt = 1;    ///< at most 10
    double maxOdometrySampleAge_s = 10.0;  ///< seconds a buffered odometry sample is kept
    double maxGlobalPoseSampleAge_s = 10.0;
    std::int32_t globalPoseTimeAlignment = 1;  ///< 0 none, 1 pair interpolation, 2 nearest node
};

}  // namespace goc::lib
