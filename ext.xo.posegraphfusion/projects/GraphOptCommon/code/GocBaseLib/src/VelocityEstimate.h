// Estimated velocity: forward and lateral speed and the yaw rate, kept in [-pi, pi).
#pragma once

#include "NormalizedEstimate.h"

namespace goc {

class VelocityEstimate : public BaseEstimateNormMPiToPi {
public:
    using BaseEstimateNormMPiToPi::BaseEstimateNormMPiToPi;
    VelocityEstimate() = default;
};

}  // namespace goc
