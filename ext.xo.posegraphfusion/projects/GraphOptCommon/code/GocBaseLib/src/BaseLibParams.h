// Everything that configures one instance of the pose-graph fusion library.
#pragma once

#include "GraphMaintainerParams.h"
#include "NodeDrivenGraphConstructorParams.h"

#include <cstdint>

namespace goc::lib {

class BaseLibParams : public virtual NodeDrivenGraphConstructorParams, public virtual GraphMaintainerParams {
public:
    /// The values an object holds before any stored setting is applied.
    BaseLibParams() = default;
    ~BaseLibParams() override = default;

    /// The values the application runs with when its storage holds no pose-graph keys.
    static BaseLibParams applicationDefaults();

    std::uint64_t maxNumOptimizableVerticesUserDefined = 50;  ///< 0 is invalid
    double timingControllerTarget = 20.0;                     ///< divided by 1000 before use
    std::int64_t intervalLengthOptimVertices_us = 20000;      ///< must be above 0
    bool extrapolateWithVelocity = false;
    std::int32_t numOptimizerIterations = 2;  ///< must be above 0
};

/// The library's own check: at most 10 sources of each kind, a vertex limit, a positive vertex
/// interval and at least one optimiser iteration.
bool areLibParamsValid(const BaseLibParams& params);

}  // namespace goc::lib
