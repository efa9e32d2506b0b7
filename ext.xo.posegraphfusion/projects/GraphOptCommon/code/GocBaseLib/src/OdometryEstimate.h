// Relative odometry motion of one sample: (forward, lateral, heading change) in [-pi, pi).
#pragma once

#include "NormalizedEstimate.h"

namespace goc {

class OdometryEstimate : public BaseEstimateNormMPiToPi {
public:
    using BaseEstimateNormMPiToPi::BaseEstimateNormMPiToPi;
    OdometryEstimate() = default;
};

}  // namespace goc
